// The capture path end to end: the replay engine in a second process sends real captures, the
// frame's store keeps them and both grids show every transaction with the right cells.
#include <signal.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "../support/test_support.h"
#include "CaptureStore.h"
#include "FrameCapture.h"
#include "HarReader.h"
#include "HttpHelpersHeaders.h"
#include "frame/FrameIds.h"
#include "frame/MainFrame.h"
#include "grid/GridStream.h"
#include "grid/GridStructure.h"
#include "test_frame_support.h"
#include "transaction_block.h"

namespace {

// One namespace for the whole process: the layer fixes it at its first use, and the engines
// started later inherit the variable, so it must not change between tests of one run.
void UseOwnNamespace() {
    setenv("TW_KOBJ_NAMESPACE", ("capture-" + std::to_string(getpid())).c_str(), 1);
}

// Everything queued has reached the grids.
bool Settled(CMainFrame& frame) {
    const CaptureStore& store = frame.Store();
    return store.PendingNewCount() == 0 && store.PendingChangedCount() == 0 &&
           !store.FlushScheduled() && !frame.Capture()->PlacingRows();
}

// The transaction ids that have a row in a grid (folder and group rows carry none).
std::set<uint32_t> GridIds(CGridControl& grid) {
    const ReportModel& model = grid.Grid->Model();
    std::set<uint32_t> ids;
    for (uint32_t record = 0; record < model.RecordCount(); ++record)
        if (model.ItemData(record) != 0) ids.insert(model.ItemData(record));
    return ids;
}

std::set<uint32_t> StoreIds(CMainFrame& frame) {
    std::set<uint32_t> ids;
    for (const HttpItem* item : frame.Store().Items()) ids.insert(item->Id);
    return ids;
}

QString StatusText(CMainFrame& frame, int id) {
    QWidget* pane = frame.StatusPane(id);
    if (!pane || !pane->isVisibleTo(&frame)) return {};
    return pane->property("text").toString();
}

// Every row of a grid as the view walks it, depth first: each row's texts, indented by depth.
std::vector<std::string> ShownRows(CGridControl& grid) {
    const QAbstractItemModel& model = grid.Grid->Model();
    std::vector<std::string> rows;
    std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
        for (int r = 0; r < model.rowCount(parent); ++r) {
            std::string row(static_cast<size_t>(depth), ' ');
            for (int c = 0; c < model.columnCount(parent); ++c)
                row += model.index(r, c, parent).data().toString().toStdString() + "|";
            rows.push_back(row);
            walk(model.index(r, 0, parent), depth + 1);
        }
    };
    walk({}, 0);
    return rows;
}

// Requests of several hosts and paths, so the tree grid has folders to insert between; every
// fifth one answered before the flush and every seventh after it.
void FeedRequests(CaptureStore& store, uint32_t first, uint32_t count, bool answered) {
    for (uint32_t id = first; id < first + count; ++id) {
        const std::string host = "h" + std::to_string(id % 4) + ".example";
        const std::string path = "/p" + std::to_string(id % 3) + "/r" + std::to_string(id);
        store.OnRequestHeader(id, "user", "browser", 1, 1, "1.2.3.4:80", "http://" + host + path,
                              "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n", 0, 0,
                              Block(1000 + id, 0));
        if (answered ? id % 5 == 0 : id % 7 == 0)
            store.OnResponseHeader(id, answered ? "200" : "404",
                                   std::string("HTTP/1.1 ") + (answered ? "200" : "404") +
                                       " X\r\nContent-Type: text/html\r\n\r\n",
                                   0, 0, Block(1000 + id, 2000 + id));
    }
}

TEST_F(FrameTest, ALargeFlushPlacedOverSeveralTurnsLeavesTheGridsAsOneTurnWould) {
    // The reference: every row placed in the flush's own turn.
    std::vector<std::string> streamRows, treeRows;
    {
        auto frame = MakeFrame();
        frame->Capture()->SetPlacementSlice(INT64_MAX, SIZE_MAX);
        FeedRequests(frame->Store(), 1, 300, true);
        frame->Store().FlushPendingItems();
        ASSERT_TRUE(PumpUntil([&] { return !frame->Capture()->PlacingRows(); }));
        FeedRequests(frame->Store(), 1, 300, false);
        frame->Store().FlushPendingItems();
        ASSERT_TRUE(PumpUntil([&] { return Settled(*frame); }));
        frame->StructureGrid()->Grid->View()->expandAll();
        streamRows = ShownRows(*frame->StreamGrid());
        treeRows = ShownRows(*frame->StructureGrid());
        ASSERT_EQ(GridIds(*frame->StreamGrid()).size(), 300u);
    }
    auto frame = MakeFrame();
    FrameCapture& capture = *frame->Capture();
    capture.SetPlacementSlice(0, 7);
    FeedRequests(frame->Store(), 1, 300, true);
    frame->Store().FlushPendingItems();
    // Nothing in the flush itself; seven rows a turn on the turns after it.
    EXPECT_TRUE(capture.PlacingRows());
    EXPECT_TRUE(GridIds(*frame->StreamGrid()).empty());
    // Each turn's rows come once each, in the order the store handed them over, into both grids.
    auto expectPlacedInOrder = [&](const char* when) {
        const ReportModel& model = frame->StreamGrid()->Grid->Model();
        for (uint32_t record = 0; record < model.RecordCount(); ++record)
            ASSERT_EQ(model.ItemData(record), record + 1) << when;
        EXPECT_EQ(GridIds(*frame->StructureGrid()), GridIds(*frame->StreamGrid())) << when;
    };
    size_t turns = 0;
    while (GridIds(*frame->StreamGrid()).size() < 70) {
        ASSERT_LT(++turns, 1000u);
        QCoreApplication::processEvents();
        expectPlacedInOrder("while the first flush's rows go in");
    }
    EXPECT_GT(turns, 1u);
    // Changes to rows that wait, and rows handed over behind them.
    FeedRequests(frame->Store(), 1, 300, false);
    frame->Store().FlushPendingItems();
    ASSERT_TRUE(PumpUntil([&] { return Settled(*frame); }));
    expectPlacedInOrder("once every row is placed");
    frame->StructureGrid()->Grid->View()->expandAll();
    EXPECT_EQ(ShownRows(*frame->StreamGrid()), streamRows);
    EXPECT_EQ(ShownRows(*frame->StructureGrid()), treeRows);
}

// The engine waits for each record to be taken: a turn that places rows takes the records that
// come meanwhile, and they reach the rows placed before and after as if they had come between
// turns.
TEST_F(FrameTest, RecordsTakenWhileRowsArePlacedReachTheRowsAsBetweenTurns) {
    constexpr uint32_t kRows = 3000;
    std::vector<std::string> streamRows, treeRows;
    {
        auto frame = MakeFrame();
        frame->Capture()->SetRecordPump([] {});
        FeedRequests(frame->Store(), 1, kRows, true);
        frame->Store().FlushPendingItems();
        ASSERT_TRUE(PumpUntil([&] { return !frame->Capture()->PlacingRows(); }));
        FeedRequests(frame->Store(), 1, kRows, false);
        FeedRequests(frame->Store(), kRows + 1, 20, true);
        frame->Store().FlushPendingItems();
        ASSERT_TRUE(PumpUntil([&] { return Settled(*frame); }));
        frame->StructureGrid()->Grid->View()->expandAll();
        streamRows = ShownRows(*frame->StreamGrid());
        treeRows = ShownRows(*frame->StructureGrid());
    }
    auto frame = MakeFrame();
    FrameCapture& capture = *frame->Capture();
    // One turn for the whole flush, so that only the records taken inside it come between rows.
    capture.SetPlacementSlice(INT64_MAX, SIZE_MAX);
    int pumps = 0;
    uint32_t placedAtFirstPump = 0;
    capture.SetRecordPump([&] {
        if (pumps++ > 0) return;
        placedAtFirstPump = frame->StreamGrid()->Grid->Model().RecordCount();
        // Answers to rows already placed and to rows still waiting, and new transactions.
        FeedRequests(frame->Store(), 1, kRows, false);
        FeedRequests(frame->Store(), kRows + 1, 20, true);
    });
    FeedRequests(frame->Store(), 1, kRows, true);
    frame->Store().FlushPendingItems();
    QCoreApplication::processEvents();
    ASSERT_GT(pumps, 0);
    EXPECT_GT(placedAtFirstPump, 0u);
    EXPECT_LT(placedAtFirstPump, kRows);
    ASSERT_TRUE(PumpUntil([&] { return Settled(*frame); }));
    frame->StructureGrid()->Grid->View()->expandAll();
    EXPECT_EQ(GridIds(*frame->StreamGrid()), StoreIds(*frame));
    EXPECT_EQ(ShownRows(*frame->StreamGrid()), streamRows);
    EXPECT_EQ(ShownRows(*frame->StructureGrid()), treeRows);
}

TEST_F(FrameTest, AClearBetweenSlicesDropsTheWaitingRows) {
    auto frame = MakeFrame();
    FrameCapture& capture = *frame->Capture();
    capture.SetPlacementSlice(0, 10);
    FeedRequests(frame->Store(), 1, 100, true);
    frame->Store().FlushPendingItems();
    ASSERT_TRUE(capture.PlacingRows());
    frame->Store().ClearAllItems();
    EXPECT_FALSE(capture.PlacingRows());
    // The next session's rows, and nothing of the freed ones once the loop has run.
    FeedRequests(frame->Store(), 500, 25, true);
    frame->Store().FlushPendingItems();
    ASSERT_TRUE(PumpUntil([&] { return Settled(*frame); }));
    std::set<uint32_t> expected;
    for (const HttpItem* item : frame->Store().Items()) expected.insert(item->Id);
    ASSERT_EQ(expected.size(), 25u);
    EXPECT_EQ(GridIds(*frame->StreamGrid()), expected);
    EXPECT_EQ(GridIds(*frame->StructureGrid()), expected);
    EXPECT_EQ(frame->StreamGrid()->Grid->Model().RecordCount(), 25u);
}

TEST_F(FrameTest, ReplayedCapturesReachTheStoreAndBothGrids) {
    UseOwnNamespace();
    // chrome.har: a failed request, a 304 without Content-Type, versions written as h3 and
    // http/2.0; arcelormittal.com.har: Set-Cookie values joined by line breaks.
    for (const char* file : {"multiple-pages.har", "arcelormittal.com.har", "chrome.har"}) {
        SCOPED_TRACE(file);
        const std::string har = std::string(TW_SHARED_DATA_DIR) + "/har/" + file;
        HarContents expected = ReadHarFile(har);
        ASSERT_TRUE(expected.Ok) << expected.Error;
        ChildProcess engine(
            {TW_REPLAY_PATH, "--har", har, "--settings-dir", m_profileDir.path().toStdString()});
        ASSERT_EQ(engine.ReadLine().rfind("engine: ready", 0), 0u);
        auto frame = MakeFrame();
        frame->show();
        std::string sent;
        ASSERT_TRUE(testsupport::AwaitLine(engine, "engine: sent", &sent, InQtLoop()));
        ASSERT_TRUE(PumpUntil([&] { return Settled(*frame); }));
        EXPECT_EQ(engine.Wait(), 0);

        const CaptureStore& store = frame->Store();
        ASSERT_EQ(store.Items().size(), expected.Transactions.size()) << sent;
        CGridStream* stream = frame->StreamGrid();
        CGridStructure* tree = frame->StructureGrid();
        ASSERT_NE(stream, nullptr);
        ASSERT_NE(tree, nullptr);
        for (size_t i = 0; i < expected.Transactions.size(); ++i) {
            const ReplayTransaction& t = expected.Transactions[i];
            const uint32_t id = static_cast<uint32_t>(i + 1);  // the engine numbers from 1
            SCOPED_TRACE(t.Url);
            const HttpItem* item = store.FindItemById(id);
            ASSERT_NE(item, nullptr);
            const uint32_t row = stream->FindRow(id);
            ASSERT_NE(row, CGridControl::kNoRow) << "missing in the flat grid";
            EXPECT_NE(tree->FindRow(id), CGridControl::kNoRow) << "missing in the URL tree";
            // A failed request still shows what was asked, of whom, and for how long.
            EXPECT_EQ(stream->GetCellText(row, COLUMN_URL), t.Url);
            EXPECT_EQ(stream->GetCellText(row, COLUMN_METHOD),
                      t.RequestHeader.substr(0, t.RequestHeader.find(' ')));
            EXPECT_EQ(stream->GetCellText(row, COLUMN_IP_ADDRESS), t.IpAddr);
            EXPECT_EQ(item->Times.GetDurationMs(), t.Times.GetDurationMs());
            EXPECT_NE(item->Times.GetEndTime(), 0) << "the row's duration stays blank";
            if (t.Failed) {
                EXPECT_EQ(stream->GetCellText(row, COLUMN_STATUS), "connection failed");
                EXPECT_EQ(item->ConnectionFailed, 1);
                continue;
            }
            EXPECT_EQ(stream->GetCellText(row, COLUMN_STATUS), t.Status);
            EXPECT_EQ(item->ResponseContentType, GetHeaderValue(t.ResponseHeader, "content-type:"));
            if (std::string(file) == "chrome.har" && id == 1) {
                EXPECT_EQ(stream->GetCellText(row, COLUMN_TYPE), "text/html")
                    << "the HAR's mimeType for a response without Content-Type";
            }
            EXPECT_EQ(item->ResponseContent.empty(), t.ResponseBody.empty());
        }
        // The status bar follows within its redraw interval.
        const QString requests = QString("%1 Requests").arg(expected.Transactions.size());
        EXPECT_TRUE(PumpUntil([&] {
            return StatusText(*frame, FrameId::StatusRequests) == requests;
        })) << StatusText(*frame, FrameId::StatusRequests).toStdString();
    }
}

TEST_F(FrameTest, ClearDuringCaptureStartsAFreshSessionWithoutLosingTheGrids) {
    UseOwnNamespace();
    const std::string har = std::string(TW_SHARED_DATA_DIR) + "/har/safari.har";
    ChildProcess engine({TW_REPLAY_PATH, "--har", har, "--loop", "--settings-dir",
                         m_profileDir.path().toStdString()});
    ASSERT_EQ(engine.ReadLine().rfind("engine: ready", 0), 0u);
    auto frame = MakeFrame();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Rows in both grids, not only items in the store: a clear that forgot a grid shows only
        // when that grid had something to forget.
        ASSERT_TRUE(PumpUntil([&] {
            return GridIds(*frame->StreamGrid()).size() >= 20 &&
                   GridIds(*frame->StructureGrid()).size() >= 20;
        }));
        frame->Store().ClearAllItems();  // with the engine still sending
        EXPECT_TRUE(frame->Store().Items().empty());
        EXPECT_EQ(frame->Store().Statistics().FirstTime, 0);
        // No record is handled before the loop runs again, so both grids are empty now.
        EXPECT_TRUE(GridIds(*frame->StreamGrid()).empty());
        EXPECT_TRUE(GridIds(*frame->StructureGrid()).empty());
    }
    ASSERT_TRUE(PumpUntil([&] { return frame->Store().Items().size() >= 10; }));
    frame->Store().SetCapturePaused(true);  // stop the flow, then let the grids catch up
    ASSERT_TRUE(PumpUntil([&] { return Settled(*frame); }));
    // Every stored item has its row in each grid, and no row survived the clears without an item.
    const std::set<uint32_t> stored = StoreIds(*frame);
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(GridIds(*frame->StreamGrid()), stored);
    EXPECT_EQ(GridIds(*frame->StructureGrid()), stored);
    frame.reset();
    engine.Signal(SIGTERM);
    EXPECT_EQ(engine.Wait(), 0);
}

// A one-shot capture timer restarted again and again (the status timer at every record) fires
// its interval after the last restart, never sooner, and then once. Restarts span three
// intervals, so a timer that kept its first deadline would fire in the middle of them.
// Runs the loop's events for ms milliseconds or until done.
void PumpFor(int ms, const std::function<bool()>& done = [] { return false; }) {
    QElapsedTimer pumping;
    pumping.start();
    while (pumping.elapsed() < ms && !done()) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(FrameCaptureTimers, ARestartedTimerFiresItsIntervalAfterTheLastRestart) {
    TestApp();
    AppSettings settings;
    FrameCapture capture(settings, nullptr, nullptr);
    QElapsedTimer sinceRestart;
    std::vector<qint64> firedAfterMs;
    // With no grid the selection timer shows "no selection" in the panes at every firing.
    capture.SetPanes([&](bool) {
        firedAfterMs.push_back(sinceRestart.elapsed());
        return std::vector<CPaneBase*>{};
    });
    QElapsedTimer restarting;
    restarting.start();
    while (restarting.elapsed() < 150) {
        capture.SelectionChanged();
        sinceRestart.start();
        PumpFor(3);
    }
    PumpFor(5000, [&] { return !firedAfterMs.empty(); });
    ASSERT_FALSE(firedAfterMs.empty());
    PumpFor(120);  // a second firing would come within this
    // A loaded machine may hold the loop past an interval between restarts, which fires the
    // timer rightly; what must never happen is a firing sooner than the interval (50 ms, less
    // the few per cent a coarse timer may come early) after the restart before it.
    for (qint64 after : firedAfterMs) EXPECT_GE(after, 45);
    EXPECT_LE(firedAfterMs.size(), 1u + static_cast<size_t>(restarting.elapsed() / 50));
}

}  // namespace
