// The chart panes and the Traffic Meter inside the main frame: the meter takes samples only while
// it is on show and forgets its time base on a clear; the chart panes follow the grid selection,
// a double click on a pane row selects that transaction in the grid, and the meter's axis labels
// stay readable in its short dock.
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QItemSelectionModel>
#include <QRegularExpression>
#include <QTest>
#include <QTreeView>
#include <set>

#include "ChartPanes.h"
#include "RealTimeChartViewer.h"
#include "frame/FrameCapture.h"
#include "frame/MainFrame.h"
#include "grid/GridStream.h"
#include "kit/dockpane.h"
#include "pane/PaneToolsBase.h"
#include "test_frame_support.h"
#include "transaction_block.h"

namespace {

class FrameChartPanesTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        frame = MakeFrame();
        frame->resize(1400, 900);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }
    void TearDown() override { frame.reset(); }

    // A finished transaction whose response body arrives in packets of these sizes.
    void Add(uint32_t id, std::vector<int32_t> packets, int64_t duration = 5) {
        const std::string url = "http://example.com/page" + std::to_string(id);
        const int64_t start = 1000 + 10 * static_cast<int64_t>(id);
        frame->OnRequestHeader(id, "user", "browser", 1, 1, "10.0.0.1:80", url,
                               "GET " + url + " HTTP/1.1\r\nHost: example.com\r\n\r\n", 0, 0,
                               Block(start, 0));
        int32_t total = 0;
        for (int32_t p : packets) total += p;
        frame->OnResponseHeader(id, "200", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n",
                                total, 0, Block(start, start + duration));
        for (int32_t p : packets) {
            const std::vector<uint8_t> body(static_cast<size_t>(p), 'x');
            frame->OnResponseContentPacket(id, body.data(), p);
        }
    }
    void Settle() {
        ASSERT_TRUE(PumpUntil([&] {
            const CaptureStore& s = frame->Store();
            return s.PendingNewCount() == 0 && s.PendingChangedCount() == 0 &&
                   !s.FlushScheduled() && !frame->Capture()->PlacingRows();
        }));
    }
    int32_t MeterKilobytes() {
        int32_t kb = 0;
        for (const TrafficMeterSlot& s : frame->Capture()->Meter().Slots()) kb += s.Kilobytes;
        return kb;
    }
    template <class Dlg>
    Dlg& PaneDialog(int id) {
        DockPane* dock = frame->Pane(id);
        dock->show();
        dock->raise();
        dock->EnsureWindow();
        auto* host = dynamic_cast<CPaneToolsBase<Dlg>*>(dock->widget());
        EXPECT_NE(host, nullptr);
        return host->Dialog;
    }

    std::unique_ptr<CMainFrame> frame;
};

TEST_F(FrameChartPanesTest, MeterCountsOnlyWhileOnShowAndStartsAgainAfterAClear) {
    DockPane* dock = frame->Pane(1005);
    dock->EnsureWindow();
    CRealTimeChartViewer* meter = frame->Capture()->TrafficMeterWindow();
    ASSERT_NE(meter, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return meter->isVisible(); }));

    Add(1, {4096, 2048, 1000});  // the last packet is under a kilobyte
    EXPECT_EQ(MeterKilobytes(), 6);

    dock->close();
    ASSERT_TRUE(PumpUntil([&] { return !meter->isVisible(); }));
    Add(2, {8192});
    dock->show();
    ASSERT_TRUE(PumpUntil([&] { return meter->isVisible(); }));
    EXPECT_EQ(MeterKilobytes(), 6) << "hidden traffic is not counted afterwards either";

    // The one-second tick draws what the meter holds.
    const int before = meter->RedrawCount();
    ASSERT_TRUE(PumpUntil([&] { return meter->RedrawCount() > before; }, 3000));
    EXPECT_EQ(meter->MeterValues()[0], 6);

    frame->Store().ClearAllItems();
    EXPECT_EQ(frame->Capture()->Meter().SlotCount(), 0);
    EXPECT_FALSE(frame->Capture()->Meter().HasTimeBase());
}

TEST_F(FrameChartPanesTest, PanesFollowTheSelectionAndADoubleClickSelectsInTheGrid) {
    Add(1, {1024}, 50);
    Add(2, {3072}, 300);
    Add(3, {2048}, 20);
    Settle();
    CChartDurationsDlg& durations = PaneDialog<CChartDurationsDlg>(1010);
    QTreeView* grid = frame->StreamGrid()->Grid->View();
    grid->selectAll();
    ASSERT_TRUE(PumpUntil([&] { return durations.Model().Body().size() == 3; }));
    std::vector<uint32_t> order;
    for (const ChartRow& row : durations.Model().Body()) order.push_back(row.ItemId);
    EXPECT_EQ(order, (std::vector<uint32_t>{2, 1, 3})) << "longest first";

    QTreeView* view = durations.View();
    const QPoint at = view->visualRect(view->model()->index(2, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(frame->StreamGrid()->GetFocusedItemId(), 3);
    EXPECT_EQ(frame->StreamGrid()->GetSelectedItemIds(), (std::vector<uint32_t>{3}));
    // The pane then follows the new selection: the one transaction.
    ASSERT_TRUE(PumpUntil([&] { return durations.Model().Body().size() == 1; }));

    // A clear leaves every chart pane empty, hidden ones included.
    CChartSizesDlg& sizes = PaneDialog<CChartSizesDlg>(1007);
    frame->Pane(1010)->raise();
    frame->Store().ClearAllItems();
    EXPECT_EQ(sizes.Model().rowCount(), 0);
    EXPECT_EQ(durations.Model().rowCount(), 0);
}

TEST_F(FrameChartPanesTest, OnlyThePaneOnShowFollowsTheSelection) {
    Add(1, {1024}, 50);
    Add(2, {3072}, 300);
    Add(3, {2048}, 20);
    Settle();
    // Two panes of one tab group, both with their windows; the Durations pane is the tab on
    // show, the Sizes pane is behind it.
    CChartSizesDlg& sizes = PaneDialog<CChartSizesDlg>(1007);
    CChartDurationsDlg& durations = PaneDialog<CChartDurationsDlg>(1010);
    ASSERT_TRUE(frame->tabifiedDockWidgets(frame->Pane(1010)).contains(frame->Pane(1007)));
    ASSERT_TRUE(PumpUntil([&] { return frame->Pane(1010)->IsOnShow(); }));
    EXPECT_FALSE(frame->Pane(1007)->IsOnShow());

    QTreeView* grid = frame->StreamGrid()->Grid->View();
    grid->selectAll();
    ASSERT_TRUE(PumpUntil([&] { return durations.Model().Body().size() == 3; }));
    // A second selection, followed to its end by the pane on show: whatever the first one set
    // going has run by then, so an empty pane behind is not merely a pane filled late.
    grid->selectionModel()->select(grid->model()->index(0, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_TRUE(PumpUntil([&] { return durations.Model().Body().size() == 1; }));
    EXPECT_EQ(sizes.Model().rowCount(), 0) << "a pane behind another tab is not filled";

    // Brought to the front, it catches up.
    frame->Pane(1007)->raise();
    ASSERT_TRUE(PumpUntil([&] { return sizes.Model().Body().size() == 1; }));
}

// The axis labels as the meter draws them; a label without room is cut to "...".
std::vector<QString> MeterLabels(CRealTimeChartViewer& meter) {
    std::vector<QString> labels;
    for (QGraphicsItem* item : meter.scene()->items()) {
        auto* text = qgraphicsitem_cast<QGraphicsTextItem*>(item);
        if (text && text->isVisible() && !text->toPlainText().isEmpty())
            labels.push_back(text->toPlainText());
    }
    return labels;
}

TEST_F(FrameTest, MeterAxisLabelsAreWholeAtTheWindowsFirstStartSize) {
    // The window as the program first opens it: the meter at its default height, the smallest
    // it can be.
    auto frame = MakeFrame();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    CRealTimeChartViewer* meter = frame->Capture()->TrafficMeterWindow();
    ASSERT_NE(meter, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return meter->isVisible(); }));
    ASSERT_LE(meter->height(), FrameCapture::kMeterMinimumHeight + 10);
    const int before = meter->RedrawCount();
    ASSERT_TRUE(PumpUntil([&] { return meter->RedrawCount() > before; }, 3000));
    QCoreApplication::processEvents();
    const std::vector<QString> labels = MeterLabels(*meter);
    ASSERT_GE(labels.size(), 4u) << "the axes' numbers";
    // Every label a whole number with its unit: seconds along the time axis, kilobytes per
    // second up the other.
    std::set<QString> units;
    const QRegularExpression numberAndUnit(QStringLiteral("^[0-9]+(\\.[0-9]+)? (s|KB/s)$"));
    for (const QString& label : labels) {
        SCOPED_TRACE(label.toStdString());
        EXPECT_FALSE(label.endsWith("...") || label.endsWith(QChar(0x2026)));
        const QRegularExpressionMatch match = numberAndUnit.match(label);
        EXPECT_TRUE(match.hasMatch());
        if (match.hasMatch()) units.insert(match.captured(2));
    }
    EXPECT_EQ(units, (std::set<QString>{"s", "KB/s"}));
}

}  // namespace
