// The frame as the reader of the "data" channel, with the replay engine as a real second
// process: records are handled inside the Qt loop, the frame can be destroyed while the engine
// is sending, and only one reader in the machine may attach.
#include <signal.h>
#include <unistd.h>

#include <QLabel>
#include <map>
#include <set>
#include <string>

#include "../support/test_support.h"
#include "CaptureStore.h"
#include "QVNSharedMem.h"
#include "frame/MainFrame.h"
#include "grid/GridStream.h"
#include "test_frame_support.h"

namespace {

void UseOwnNamespace(const char* test) {
    // Each ctest case is a process of its own; the pid keeps parallel runs of one case apart.
    setenv("TW_KOBJ_NAMESPACE",
           (std::string("frame-") + test + "-" + std::to_string(getpid())).c_str(), 1);
}

// A fresh channel object each time: one object caches its probe for a second.
bool ReaderAttached() {
    QVNSharedMemWriter probe("data", 5);
    return probe.IsReaderAttached() != FALSE;
}

std::string Har() { return std::string(TW_SHARED_DATA_DIR) + "/har/safari.har"; }

TEST_F(FrameTest, RecordsAreHandledInsideTheQtLoop) {
    UseOwnNamespace("loop");
    // The engine finishes a transaction only when the reader acknowledged each record, and the
    // reader acknowledges only after the GUI thread handled it: without the queue being drained
    // by the Qt loop, "sent" never comes.
    ChildProcess engine({TW_REPLAY_PATH, "--har", Har(), "--loop", "--count", "40", "--stay",
                         "--settings-dir", m_profileDir.path().toStdString()});
    ASSERT_TRUE(engine.started());
    ASSERT_EQ(engine.ReadLine().rfind("engine: ready", 0), 0u);
    auto frame = MakeFrame();
    std::string sent;
    ASSERT_TRUE(testsupport::AwaitLine(engine, "engine: sent", &sent, InQtLoop()));
    EXPECT_EQ(sent.rfind("engine: sent 40 transactions", 0), 0u) << sent;
    frame.reset();
    engine.Signal(SIGTERM);
    EXPECT_EQ(engine.Wait(), 0);
}

TEST_F(FrameTest, DestroyedWhileTheEngineIsSendingTheReaderDetachesCleanly) {
    UseOwnNamespace("destroy");
    ChildProcess engine({TW_REPLAY_PATH, "--har", Har(), "--loop", "--settings-dir",
                         m_profileDir.path().toStdString()});
    ASSERT_TRUE(engine.started());
    ASSERT_EQ(engine.ReadLine().rfind("engine: ready", 0), 0u);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto frame = MakeFrame();
        frame->show();
        ASSERT_TRUE(PumpUntil([] { return ReaderAttached(); }));
        // Let records flow; the engine sends without pause, so reader threads are waiting on
        // the GUI thread whenever it is not draining its queue, as at the destruction below.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        frame.reset();
        EXPECT_FALSE(ReaderAttached()) << "the engine would still wait for this reader";
    }
    // The engine noticed and carries on with the next reader: a console reader in a third
    // process attaches and gets records.
    ChildProcess console({TW_CONSOLE_PATH});
    ASSERT_TRUE(console.started());
    const std::string line = console.ReadLine(30000);
    EXPECT_FALSE(line.empty()) << "no record reached the next reader";
    console.Signal(SIGTERM);
    EXPECT_EQ(console.Wait(), 0);
    engine.Signal(SIGTERM);
    std::string sent;
    ASSERT_TRUE(testsupport::AwaitLine(engine, "engine: sent", &sent, InQtLoop()));
    EXPECT_EQ(engine.Wait(), 0);
}

TEST_F(FrameTest, WaitsForTheEngineAndTakesEachRunAsNewTransactions) {
    UseOwnNamespace("restart");
    auto frame = MakeFrame();
    frame->show();
    QLabel* waiting = frame->EngineStatus();
    EXPECT_TRUE(waiting->isVisible()) << "nothing tells the user why the window stays empty";
    EXPECT_EQ(waiting->text(), "Waiting for the capture engine");

    CaptureStore& store = frame->Store();
    for (size_t run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        // Each run numbers its transactions from 1 and ends by itself after the fifth.
        ChildProcess engine({TW_REPLAY_PATH, "--har", Har(), "--loop", "--count", "5",
                             "--settings-dir", m_profileDir.path().toStdString()});
        ASSERT_TRUE(engine.started());
        ASSERT_EQ(engine.ReadLine().rfind("engine: ready", 0), 0u);
        std::string sent;
        ASSERT_TRUE(testsupport::AwaitLine(engine, "engine: sent", &sent, InQtLoop()));
        EXPECT_EQ(sent.rfind("engine: sent 5 transactions", 0), 0u) << sent;
        EXPECT_EQ(engine.Wait(), 0);
        ASSERT_TRUE(PumpUntil([&] { return store.Items().size() == 5 * run; }))
            << store.Items().size();
        // The engine has gone: the reader lets go and says it waits again.
        ASSERT_TRUE(PumpUntil([&] { return waiting->isVisible(); }));
        EXPECT_FALSE(ReaderAttached());
    }
    ASSERT_TRUE(PumpUntil([&] { return frame->StreamGrid()->Grid->Model().rowCount() == 10; }));
    // Every transaction of both runs once, each complete: the second run's responses did not
    // land on the first run's rows.
    EXPECT_EQ(store.IdCount(), 10u);
    std::map<std::string, int> perUrl;
    for (const HttpItem* item : store.Items()) {
        ++perUrl[item->Url];
        EXPECT_FALSE(item->Status.empty()) << item->Id;
    }
    for (const auto& [url, count] : perUrl) EXPECT_EQ(count % 2, 0) << url;
    // The engine starts transactions on all of its slots at once, so each run's items come in
    // an order of their own: the runs are compared as sets.
    auto run = [&](size_t first) {
        std::multiset<std::pair<std::string, std::string>> items;
        for (size_t i = first; i < first + 5; ++i)
            items.emplace(store.Items()[i]->Url, store.Items()[i]->ResponseHeader);
        return items;
    };
    EXPECT_EQ(run(0), run(5));
}

TEST_F(FrameTest, OnlyOneReaderAttachesAcrossProcesses) {
    UseOwnNamespace("single");
    ChildProcess engine({TW_REPLAY_PATH, "--har", Har(), "--loop", "--rate", "200",
                         "--settings-dir", m_profileDir.path().toStdString()});
    ASSERT_TRUE(engine.started());
    ASSERT_EQ(engine.ReadLine().rfind("engine: ready", 0), 0u);
    {
        auto frame = MakeFrame();
        ASSERT_TRUE(PumpUntil([] { return ReaderAttached(); }));
        // A second reader while the frame is attached is refused and gets nothing.
        ChildProcess second({TW_CONSOLE_PATH});
        ASSERT_TRUE(second.started());
        // It gives up at once, without the frame's loop having to run.
        EXPECT_EQ(second.Wait(), 1);
        EXPECT_EQ(second.ReadLine(100), "") << "the refused reader printed records";
        EXPECT_TRUE(ReaderAttached());
    }
    // Once the frame is gone the same program attaches.
    ChildProcess third({TW_CONSOLE_PATH});
    ASSERT_TRUE(third.started());
    EXPECT_FALSE(third.ReadLine(30000).empty());
    third.Signal(SIGTERM);
    EXPECT_EQ(third.Wait(), 0);
    engine.Signal(SIGTERM);
    EXPECT_EQ(engine.Wait(), 0);
}

}  // namespace
