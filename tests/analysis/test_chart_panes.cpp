// The chart panes over small hand-made selections whose sizes, types, hosts and times are
// known: rows, bar texts, footers, sort order, tooltips, the bars as drawn, and double clicks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <climits>

#include "ChartPanes.h"
#include "ChartReportItems.h"
#include "chart_test_items.h"
#include "kit/reportcontrol.h"
#include "pane/PaneToolsBase.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "test_chart_panes";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Each row as its cells' texts: the caption of text and number cells, the bar's own text.
std::vector<std::vector<std::string>> Rows(CChartsBaseDlg& pane, bool footer = false) {
    const ChartReportModel& model = pane.Model();
    const int body = static_cast<int>(model.Body().size());
    const int first = footer ? body : 0;
    const int last = footer ? model.rowCount() : body;
    std::vector<std::vector<std::string>> out;
    for (int row = first; row < last; ++row) out.push_back(model.RowTexts(row));
    return out;
}

std::vector<std::string> Column(CChartsBaseDlg& pane, size_t column) {
    std::vector<std::string> out;
    for (const auto& row : Rows(pane)) out.push_back(column < row.size() ? row[column] : "");
    return out;
}

using Texts = std::vector<std::string>;

ChartItemSpec Spec(std::string host, std::string type, int64_t start, int64_t end) {
    ChartItemSpec spec;
    spec.host = std::move(host);
    spec.contentType = std::move(type);
    spec.startMs = start;
    spec.endMs = end;
    return spec;
}

// Five finished transactions and one unfinished one, with sizes in whole kilobytes.
struct Selection : ChartItemList {
    Selection() {
        Item(Spec("a.example", "image/png", 1000, 1250), 1024, 1);  // 250 ms
        Item(Spec("b.example", "text/html", 1100, 3500), 3072, 2);  // 2400 ms, ends last
        Item(Spec("a.example", "text/html", 1200, 1300), 1536, 3);  // 100 ms
        Item(Spec("", "", 1300, 1800), 512, 4);                     // no host, no type
        Item(Spec("www.a.example", "image/png", 2000, 2010), 2048, 5);
        Item(Spec("c.example", "text/css", 1500, 0), 9999, 6);  // unfinished
    }
    void Item(ChartItemSpec spec, int32_t bytes, uint32_t id) {
        HttpItem& item = AddWithBytes(spec, bytes);
        item.Id = id;
        item.ResponseContentType = spec.contentType;
        item.Url = "http://" + (spec.host.empty() ? std::string("[none]") : spec.host) + "/" +
                   std::to_string(id);
    }
};

// A pane hosted and shown as the frame hosts it; the selection arrives through CPaneBase.
template <class Pane>
struct Hosted {
    std::unique_ptr<CPaneToolsBase<Pane>> host;
    Pane& operator*() { return host->Dialog; }
    Pane* operator->() { return &host->Dialog; }
};

template <class Pane>
Hosted<Pane> Shown(const std::vector<HttpItem*>& items,
                   std::function<void(uint32_t)> onDoubleClick = {}) {
    App();
    Hosted<Pane> pane{std::make_unique<CPaneToolsBase<Pane>>(std::move(onDoubleClick))};
    EXPECT_TRUE(pane.host->Create(nullptr, "Chart", 1007));
    pane.host->resize(600, 400);
    pane.host->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(pane.host.get()));
    pane.host->ShowItems(items);
    return pane;
}

TEST(ChartPanesTest, EachPaneRowsSortOrderAndFooterOverOneSelection) {
    Selection s;
    const std::vector<std::vector<std::string>> footer = {
        {"Selected Items", "6"}, {"Total Time (sec)", "2.500"}, {"Total Size (kb)", "8.000"}};

    auto sizes = Shown<CChartSizesDlg>(s.items);
    EXPECT_EQ(Column(*sizes, 1), (Texts{"3.0 kb", "2.0 kb", "1.5 kb", "1.0 kb", "0.5 kb"}));
    EXPECT_EQ(Column(*sizes, 0),
              (Texts{"http://b.example/2", "http://www.a.example/5", "http://a.example/3",
                     "http://a.example/1", "http://[none]/4"}));
    EXPECT_EQ(Rows(*sizes, true), footer) << "the unfinished item counts only as selected";

    auto durations = Shown<CChartDurationsDlg>(s.items);
    EXPECT_EQ(Column(*durations, 1), (Texts{"2400 ms", "500 ms", "250 ms", "100 ms", "10 ms"}));
    EXPECT_EQ(Rows(*durations, true), footer);

    auto domains = Shown<CChartDomainsDlg>(s.items);
    // The "www." prefix is not removed: those are two hosts.
    EXPECT_EQ(Rows(*domains), (std::vector<Texts>{{"b.example", "3.0 kb (1)"},
                                                  {"a.example", "2.5 kb (2)"},
                                                  {"www.a.example", "2.0 kb (1)"},
                                                  {"[empty]", "0.5 kb (1)"}}));
    EXPECT_EQ(Rows(*domains, true), footer);

    auto types = Shown<CChartTypesDlg>(s.items);
    EXPECT_EQ(Rows(*types), (std::vector<Texts>{{"text/html", "4.5 kb (2)"},
                                                {"image/png", "3.0 kb (2)"},
                                                {"[empty]", "0.5 kb (1)"}}));

    auto timeline = Shown<CChartTimelineDlg>(s.items);
    std::vector<uint32_t> ids;
    for (const ChartRow& row : timeline->Model().Body()) ids.push_back(row.ItemId);
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3, 4, 5})) << "increasing start times";
    EXPECT_EQ(Rows(*timeline, true), footer);
    EXPECT_EQ(timeline->Model().Columns().size(), 2u);
    EXPECT_EQ(timeline->View()->header()->sortIndicatorSection(), 1);
}

TEST(ChartPanesTest, GroupBarsSpanToTheLargestGroup) {
    ChartItemList list;
    list.AddWithBytes(Spec("same.example", "text/html", 1000, 2000), 1024).Id = 1;
    list.AddWithBytes(Spec("same.example", "text/html", 1500, 1600), 3072).Id = 2;
    auto domains = Shown<CChartDomainsDlg>(list.items);
    ASSERT_EQ(domains->Model().Body().size(), 1u);
    const CChartReportRecordItem& bar = *domains->Model().Body()[0].Cells[1].Bar;
    EXPECT_EQ(bar.Text(), "4.0 kb (2)");
    EXPECT_EQ(bar.RangeEnd, bar.BarValue) << "the largest group fills the bar area";
    EXPECT_EQ(domains->Model().Body()[0].ItemId, 0u) << "a group row selects nothing";
}

// A selection larger than a slice: the pane answers at once with "...", takes the items in over
// several turns of the event loop, and only then shows rows that match a small selection's.
TEST(ChartPanesTest, LargeSelectionIsTakenInSlicesBehindThePlaceholder) {
    ChartItemList list;
    const size_t count = 2 * CChartsBaseDlg::kSliceItems + 3;
    for (size_t i = 0; i < count; ++i) {
        ChartItemSpec spec = Spec(i % 2 ? "a.example" : "b.example", "text/html", 1000,
                                  1000 + static_cast<int64_t>(i % 500));
        list.AddWithBytes(spec, 1024 + static_cast<int32_t>(i)).Id = static_cast<uint32_t>(i + 1);
    }
    list.items[7] = nullptr;  // an entry that may come null is skipped, not counted
    auto sizes = Shown<CChartSizesDlg>(list.items);
    auto domains = Shown<CChartDomainsDlg>(list.items);
    for (CChartsBaseDlg* pane :
         {static_cast<CChartsBaseDlg*>(&*sizes), static_cast<CChartsBaseDlg*>(&*domains)}) {
        EXPECT_TRUE(pane->Filling());
        EXPECT_EQ(pane->Model().rowCount(), 0) << "nothing half-filled is shown";
        EXPECT_EQ(pane->View()->EmptyText(), QString(CChartsBaseDlg::kFillingText));
    }
    int turns = 0;
    while ((sizes->Filling() || domains->Filling()) && turns < 1000) {
        QCoreApplication::processEvents();
        ++turns;
    }
    EXPECT_GE(turns, 2) << "taken in over several turns";
    ASSERT_FALSE(sizes->Filling());
    EXPECT_EQ(sizes->View()->EmptyText(), QString(CChartsBaseDlg::kEmptyText));
    ASSERT_EQ(sizes->Model().Body().size(), count - 1);
    const std::string largest = FormatChartText("%.1f kb", (1024.0 + count - 1) / 1024.0, 0);
    EXPECT_EQ(Rows(*sizes)[0], (Texts{"http://b.example/", largest})) << "largest first";
    EXPECT_EQ(Rows(*sizes, true)[0], (Texts{"Selected Items", std::to_string(count - 1)}));
    const auto groups = Rows(*domains);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0], (Texts{"b.example", "278578.0 kb (16386)"}));
    EXPECT_EQ(groups[1], (Texts{"a.example", "278560.0 kb (16384)"})) << "one item was null";

    // A new selection during a fill replaces it at once; an empty one empties the pane.
    sizes.host->ShowItems(list.items);
    EXPECT_TRUE(sizes->Filling());
    sizes.host->ShowItems({});
    EXPECT_FALSE(sizes->Filling());
    EXPECT_EQ(sizes->Model().rowCount(), 0);
    EXPECT_EQ(sizes->View()->EmptyText(), QString(CChartsBaseDlg::kEmptyText));
}

TEST(ChartPanesTest, OneTransactionGivesTheTimelineItsPhaseRows) {
    struct Case {
        const char* name;
        int32_t isClient;
        int64_t end;
        Texts numbers;
        Texts names;
    };
    const Case cases[] = {
        {"outgoing",
         1,
         2000,
         {"1", "3", "4", "5"},
         {"Connecting", "Sending", "Waiting", "Receiving"}},
        {"incoming", 0, 2000, {"5", "4", "3"}, {"Receiving", "Waiting", "Sending"}},
        {"unfinished", 1, 0, {}, {}},
    };
    for (const Case& c : cases) {
        ChartItemList list;
        HttpItem& item = list.Add(Spec("h.example", "text/html", 1000, c.end));
        item.IsClient = c.isClient;
        item.Id = 7;
        auto timeline = Shown<CChartTimelineDlg>(list.items);
        EXPECT_EQ(Column(*timeline, 0), c.numbers) << c.name;
        EXPECT_EQ(Column(*timeline, 1), c.names) << c.name;
        for (const ChartRow& row : timeline->Model().Body())
            EXPECT_EQ(row.ItemId, 0u) << c.name << ": phase rows select nothing";
        EXPECT_EQ(timeline->Model().Columns().size(), c.end ? 3u : 0u) << c.name;
    }
}

TEST(ChartPanesTest, EmptyAndUnknownSelectionsLeaveOnlyTheHint) {
    auto pane = Shown<CChartSizesDlg>({});
    EXPECT_EQ(pane->Model().rowCount(), 0);
    EXPECT_EQ(pane->View()->EmptyText(), CChartsBaseDlg::kEmptyText);
    // An id the grid still had but the store no longer has arrives as a null entry.
    pane->ShowItems({nullptr, nullptr});
    EXPECT_EQ(pane->Model().rowCount(), 0);
    pane->ShowItem(nullptr);
    EXPECT_EQ(pane->Model().rowCount(), 0);
    // Only unfinished items: the columns and the footer, with zero totals.
    ChartItemList list;
    list.Add(Spec("u.example", "text/html", 1000, 0));
    pane->ShowItems(list.items);
    EXPECT_TRUE(pane->Model().Body().empty());
    EXPECT_EQ(Rows(*pane, true), (std::vector<Texts>{{"Selected Items", "1"},
                                                     {"Total Time (sec)", "0.000"},
                                                     {"Total Size (kb)", "0.000"}}));
}

TEST(ChartPanesTest, TooltipsNameEveryPhaseAndTheOffset) {
    ChartItemList list;
    HttpItem& first = list.Add(Spec("a.example", "text/html", 1000, 1100));
    HttpItem& second = list.Add(Spec("a.example", "text/html", 1200, 1500));
    // second: connect 1190-1200 counts as its start, send 1200-1210, wait, receive 1300-1500.
    second.Times = {};
    second.Times.SendFirst = 1;
    second.Times.ConnectStart = 1190;
    second.Times.ConnectEnd = 1200;
    second.Times.SendStart = 1200;
    second.Times.SendEnd = 1210;
    second.Times.ReceiveStart = 1300;
    second.Times.ReceiveEnd = 1500;
    second.RequestContentSize = 2048;
    second.ResponseContentSize = 512;
    auto timeline = Shown<CChartTimelineDlg>(list.items);
    EXPECT_EQ(timeline->FormatTooltip(second),
              "Connecting: 10 ms\nSending: 10 ms\nWaiting: 90 ms\nReceiving: 200 ms\nTotal: "
              "310 ms\n-----\nOffset: 190 ms");
    // The rows show the same texts: the second row (later start) ends with its offset.
    const QAbstractItemModel* model = timeline->View()->model();
    EXPECT_EQ(model->index(1, 1).data(Qt::ToolTipRole).toString().toStdString(),
              timeline->FormatTooltip(second));
    EXPECT_EQ(model->index(0, 0).data(Qt::ToolTipRole).toString(), "Double-click to select");
    second.IsClient = 0;
    second.Times.SendFirst = 0;  // incoming: waiting runs from the receive end to sending
    EXPECT_EQ(CChartDurationsDlg::FormatTooltip(second),
              "Connecting: 10 ms\nReceiving: 200 ms\nWaiting: no waiting\nSending: 10 ms\n"
              "Total: 20 ms");
    (void)first;
    const std::string sizes = CChartSizesDlg::FormatTooltip(second);
    EXPECT_NE(sizes.find("Request Content: 2.000 kb\n"), std::string::npos) << sizes;
    EXPECT_NE(sizes.find("Response Content: 0.500 kb\n"), std::string::npos) << sizes;
    EXPECT_EQ(sizes.rfind("Request Header: ", 0), 0u) << sizes;
}

// Orders by the full 64-bit values. Comparing the low 32 bits of a difference put 4 GB before
// 1 byte, and a value of one sign before one of the other by the wrapped difference.
TEST(ChartPanesTest, BarCellsCompareWholeSixtyFourBitValues) {
    struct Case {
        const char* name;
        int64_t a, b;
        int expected;
    };
    const Case cases[] = {
        {"differ only above bit 31", int64_t{1} << 32, 1, 1},
        {"same low 32 bits", (int64_t{5} << 32) | 7, 7, 1},
        {"opposite signs, difference overflows", INT64_MIN, 1, -1},
        {"opposite signs, large positive", INT64_MAX, -1, 1},
        {"negative below positive", -5, 3, -1},
        {"equal", int64_t{1} << 40, int64_t{1} << 40, 0},
    };
    for (const Case& c : cases) {
        const CChartReportRecordItem a(c.a, 0, 0, 1, 0, "%.1f kb", "");
        const CChartReportRecordItem b(c.b, 0, 0, 1, 0, "%.1f kb", "");
        EXPECT_EQ(a.Compare(b), c.expected) << c.name;
        EXPECT_EQ(b.Compare(a), -c.expected) << c.name;
    }
    // Timeline cells by start time: epoch milliseconds 4 GB ms apart but equal in the low bits.
    TransactionTimes early, late;
    early.SendFirst = late.SendFirst = 1;
    early.ExcludeConnect = late.ExcludeConnect = 1;
    early.SendStart = 1'700'000'000'000;
    late.SendStart = early.SendStart + (int64_t{1} << 32);
    const CChartTimelineReportRecordItem e(early, 0, 1, "", 1), l(late, 0, 1, "", 1);
    EXPECT_LT(e.Compare(l), 0);
    EXPECT_GT(l.Compare(e), 0);
    const CChartReportRecordItem plain(1, 0, 0, 1, 0, "", "");
    EXPECT_EQ(e.Compare(plain), 0) << "cells of different kinds do not order";

    // And through a pane: a duration above 4 GB ms sorts first, not by its low bits (10).
    ChartItemList list;
    list.Add(Spec("long.example", "text/html", 1000, 1000 + (int64_t{1} << 32) + 10)).Id = 1;
    list.Add(Spec("short.example", "text/html", 1000, 1020)).Id = 2;
    auto durations = Shown<CChartDurationsDlg>(list.items);
    EXPECT_EQ(durations->Model().Body()[0].ItemId, 1u);
}

// Pixels of a cell drawn at 0,0 into a white image: where the given colour is.
struct Drawn {
    QImage image;
    explicit Drawn(const CChartReportRecordItem& cell, QSize size = {300, 20})
        : image(size, QImage::Format_RGB32) {
        App();
        image.fill(Qt::white);
        QPainter painter(&image);
        cell.Draw(painter, QRect(QPoint(0, 0), size), QApplication::font());
    }
    // First and last x of the colour on the middle line; -1 when absent.
    std::pair<int, int> Span(QRgb colour) const {
        int first = -1, last = -1;
        const int y = image.height() / 2;
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) != colour) continue;
            if (first < 0) first = x;
            last = x;
        }
        return {first, last};
    }
    bool HasText() const {  // any grey pixel of the text colour's family
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c != Qt::white && c.red() == c.green() && c.green() == c.blue()) return true;
            }
        return false;
    }
};

TEST(ChartPanesTest, BarsAndPhasesAreDrawnWhereTheirValuesSay) {
    using Cell = CChartTimelineReportRecordItem;
    // Range 0..2048, value 1024: the bar area is 2..220 (cell width 300 less 80), half filled.
    const CChartReportRecordItem half(1024, 0, 0, 2048, 0, "%.1f kb", "");
    const auto [left, right] = Drawn(half).Span(Cell::kPlainColour);
    EXPECT_EQ(left, 2);
    EXPECT_EQ(right, 2 + (300 - 80 - 2) / 2 - 1);
    // An empty range fills the whole bar area.
    const CChartReportRecordItem empty(5, 0, 0, 0, 0, "%.1f kb", "");
    EXPECT_EQ(Drawn(empty).Span(Cell::kPlainColour).second, 300 - 80 - 1);

    TransactionTimes t;
    t.SendFirst = 1;
    t.ExcludeConnect = 1;
    t.SendStart = 1000;
    t.SendEnd = 1000;      // sending takes no time: one pixel
    t.ReceiveStart = 900;  // before the send ends: no wait
    t.ReceiveEnd = 2000;
    t.ConnectStart = 950;
    t.ConnectEnd = 940;  // ends before it starts
    const Drawn sending(Cell(t, Cell::kSending, 1));
    const auto sendSpan = sending.Span(Cell::kSendColour);
    EXPECT_GE(sendSpan.first, 0);
    EXPECT_EQ(sendSpan.second, sendSpan.first) << "one pixel wide";
    EXPECT_TRUE(sending.HasText()) << "0 ms beside it";
    const Drawn waiting(Cell(t, Cell::kWaiting, 1));
    EXPECT_EQ(waiting.Span(Cell::kPlainColour).first, -1);
    EXPECT_TRUE(waiting.HasText()) << "no wait";
    const Drawn connecting(Cell(t, Cell::kConnecting, 1));
    EXPECT_EQ(connecting.Span(Cell::kConnectColour).first, -1);
    EXPECT_FALSE(connecting.HasText()) << "a connecting phase never says no wait";

    // Epoch milliseconds: the arithmetic must not overflow into a bar at the wrong place.
    TransactionTimes real;
    real.SendFirst = 1;
    real.ExcludeConnect = 1;
    real.SendStart = real.SendEnd = 1'700'000'000'000;
    real.ReceiveStart = real.SendStart + 100;
    real.ReceiveEnd = real.SendStart + 200;
    const Drawn whole(Cell(real, real.SendStart - 200, real.ReceiveEnd, "", 1));
    const auto receive = whole.Span(Cell::kReceiveColour);
    EXPECT_EQ(receive.first, 2 + (300 - 60 - 2) * 300 / 400);
    EXPECT_EQ(receive.second, 2 + (300 - 60 - 2) - 1);
}

TEST(ChartPanesTest, DoubleClickOnARowSelectsItsTransactionOnly) {
    Selection s;
    std::vector<uint32_t> selected;
    auto onDoubleClick = [&](uint32_t id) { selected.push_back(id); };
    auto sizes = Shown<CChartSizesDlg>(s.items, onDoubleClick);
    QTreeView* view = sizes->View();
    // What a user's double click delivers: press, release, double-click, release.
    auto doubleClick = [&](int row) {
        const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
    };
    doubleClick(0);
    EXPECT_EQ(selected, (std::vector<uint32_t>{2})) << "the largest transaction's id";
    doubleClick(static_cast<int>(sizes->Model().Body().size()));  // the first footer row
    EXPECT_EQ(selected.size(), 1u);

    auto domains = Shown<CChartDomainsDlg>(s.items, onDoubleClick);
    view = domains->View();
    doubleClick(0);
    EXPECT_EQ(selected.size(), 1u) << "a group row selects nothing";
}

TEST(ChartPanesTest, HeaderClickSortsAndFooterStaysBelow) {
    Selection s;
    auto sizes = Shown<CChartSizesDlg>(s.items);
    QHeaderView* header = sizes->View()->header();
    const int x = header->sectionViewportPosition(0) + header->sectionSize(0) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    EXPECT_EQ(Column(*sizes, 0).front(), "http://[none]/4") << "URLs in order";
    EXPECT_EQ(Rows(*sizes, true).front().front(), "Selected Items");
    const QAbstractItemModel* model = sizes->View()->model();
    EXPECT_EQ(model->index(model->rowCount() - 3, 0).data().toString(), "Selected Items");
}

}  // namespace

namespace {

// The white theme paints the report white; the others leave it the program's palette, also
// after a switch back and forth (a base set once would stay behind).
TEST(ChartPanesTest, ReportFollowsTheTheme) {
    Selection s;
    auto sizes = Shown<CChartSizesDlg>(s.items);
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    QApplication::setPalette(dark);
    auto base = [&] { return sizes->View()->viewport()->palette().color(QPalette::Base); };
    sizes.host->ApplyTheme(12, 4);
    EXPECT_EQ(base(), QColor(Qt::white));
    sizes.host->ApplyTheme(7, 9);
    EXPECT_EQ(base(), QColor(0x20, 0x20, 0x20));
    sizes.host->ApplyTheme(12, 4);
    EXPECT_EQ(base(), QColor(Qt::white));
    QApplication::setPalette(before);
}

}  // namespace
