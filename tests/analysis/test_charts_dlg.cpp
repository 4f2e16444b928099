// The Diagrams window on the offscreen platform: which chart each style draws, scrolling over
// long series, tooltips under the pointer, live traffic, the filter dialog and the settings the
// window keeps.
#include <gtest/gtest.h>

#include <QAbstractBarSeries>
#include <QApplication>
#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QListWidget>
#include <QPieSeries>
#include <QPieSlice>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QValueAxis>

#include "ChartFiltersDlg.h"
#include "ChartsDlg.h"
#include "chart_test_items.h"
#include "kit/theme.h"

namespace {

QApplication& App() {
    static QTemporaryDir* profile = new QTemporaryDir;
    static int argc = 1;
    static char name[] = "test_charts_dlg";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing it down during static destruction races Qt's own globals.
    static QApplication* app = [] {
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profile->path());
        auto* a = new QApplication(argc, argv);
        QCoreApplication::setOrganizationName("QuorvaneTest");
        QCoreApplication::setApplicationName("ChartsTest");
        return a;
    }();
    return *app;
}

void Pump(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class ChartsDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        QSettings().clear();
    }
    // A shown window of the given size over list, in a style, grouped by domain.
    std::unique_ptr<CChartsDlg> Show(int style, int width = 800, int height = 500) {
        auto dlg = std::make_unique<CChartsDlg>(&list.items);
        dlg->resize(width, height);
        dlg->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        dlg->Settings().ChartStyle = style;
        dlg->Settings().X1 = style >= 30 ? GroupTime : GroupDomain;
        dlg->ApplyChartFilters();
        return dlg;
    }
    // n domains d00.com, d01.com, ... with i + 1 requests each.
    void AddDomains(int n) {
        for (int i = 0; i < n; ++i) {
            char host[16];
            std::snprintf(host, sizeof host, "d%02d.com", i);
            for (int k = 0; k <= i; ++k) list.Add({.host = host});
        }
    }
    ChartItemList list;
};

template <class T>
T* SeriesOf(QChart* chart) {
    if (!chart) return nullptr;
    T* found = nullptr;
    for (QAbstractSeries* s : chart->series())
        if (auto* t = qobject_cast<T*>(s)) found = t;  // the last: a pie's depth goes first
    return found;
}

TEST_F(ChartsDlgTest, EachFamilyDrawsItsChart) {
    list.Add({.host = "a.com", .contentType = "text/html"});
    list.Add({.host = "b.com", .contentType = "image/png", .startMs = 3000, .endMs = 4000});
    struct Case {
        int style;
        bool pie, bars, area;
        double hole;       // doughnut hole, pies only
        bool legendShown;  // with ShowLegend on
    } cases[] = {
        {1, true, false, false, 0, true},    {4, true, false, false, 0, true},
        {6, true, false, false, 0.25, true}, {8, true, false, false, 0.25, true},
        {16, false, true, false, 0, false},  {19, false, true, false, 0, false},
        {21, false, true, false, 0, true},   {24, false, true, false, 0, true},
        {31, false, false, true, 0, false},  {33, false, false, true, 0, false},
    };
    for (const Case& c : cases) {
        auto dlg = Show(c.style);
        QChart* chart = dlg->Chart();
        ASSERT_NE(chart, nullptr) << c.style;
        auto* pie = SeriesOf<QPieSeries>(chart);
        EXPECT_EQ(pie != nullptr, c.pie) << c.style;
        EXPECT_EQ(SeriesOf<QAbstractBarSeries>(chart) != nullptr, c.bars) << c.style;
        EXPECT_EQ(SeriesOf<QAreaSeries>(chart) != nullptr, c.area) << c.style;
        if (pie) {
            EXPECT_EQ(pie->holeSize(), c.hole) << c.style;
        }
        EXPECT_EQ(chart->legend()->isVisible(), c.legendShown) << c.style;
        // Pie and doughnut never scroll.
        EXPECT_EQ(dlg->Settings().Scrollable, c.pie ? 0 : 1) << c.style;
    }
    // Past the families nothing is built or drawn.
    EXPECT_EQ(Show(40)->Chart(), nullptr);
}

TEST_F(ChartsDlgTest, NoTransactionsNoChartAndNoScrollBar) {
    auto dlg = Show(16);
    EXPECT_EQ(dlg->Chart(), nullptr);
    EXPECT_FALSE(dlg->ScrollBar()->isVisible());
}

TEST_F(ChartsDlgTest, PieLegendNamesCategoriesAndLabelsCarryTheFigures) {
    list.Add({.host = "a.com"});
    list.Add({.host = "a.com"});
    list.Add({.host = "b.com"});
    auto dlg = Show(1);
    QPieSeries* pie = SeriesOf<QPieSeries>(dlg->Chart());
    ASSERT_NE(pie, nullptr);
    ASSERT_EQ(pie->count(), 2);
    EXPECT_EQ(pie->slices()[0]->label(), "a.com<br>67% (2 requests)") << "two lines";
    // Labels are placed once the chart is laid out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pie->slices()[0]->isLabelVisible(); }, 3000));
    const auto markers = dlg->Chart()->legend()->markers(pie);
    ASSERT_EQ(markers.size(), 2);
    EXPECT_EQ(markers[1]->label(), "b.com");

    dlg->Settings().ShowLabels = 0;
    dlg->Settings().ShowLegend = 0;
    dlg->DrawChart();
    pie = SeriesOf<QPieSeries>(dlg->Chart());
    EXPECT_FALSE(pie->slices()[0]->isLabelVisible());
    EXPECT_FALSE(dlg->Chart()->legend()->isVisible());
}

TEST_F(ChartsDlgTest, AreaOfTransactionsAllInOneSecondHasWidth) {
    // Every start within one second: the chart has one point, which alone would be an area
    // without width.
    for (int i = 0; i < 5; ++i) list.Add({.startMs = 1000 + 100 * i, .endMs = 1900});
    for (int style : {31, 33}) {
        auto dlg = Show(style);
        auto* area = SeriesOf<QAreaSeries>(dlg->Chart());
        ASSERT_NE(area, nullptr) << style;
        const QList<QPointF> upper = area->upperSeries()->points();
        ASSERT_GE(upper.size(), 2) << style;
        EXPECT_LT(upper.front().x(), upper.back().x()) << style;
        for (const QPointF& point : upper) EXPECT_GT(point.y(), 0) << style;
    }
}

TEST_F(ChartsDlgTest, DepthOfAPieTurnsWithItsSectors) {
    AddDomains(4);
    for (int style : {2, 3, 4, 6, 7, 8}) {
        auto dlg = Show(style);
        QList<QPieSeries*> pies;
        for (QAbstractSeries* series : dlg->Chart()->series())
            if (auto* pie = qobject_cast<QPieSeries*>(series)) pies << pie;
        ASSERT_EQ(pies.size(), 2) << style << ": a depth under the sectors";
        EXPECT_EQ(pies[0]->pieStartAngle(), pies[1]->pieStartAngle()) << style;
        EXPECT_EQ(pies[0]->pieEndAngle(), pies[1]->pieEndAngle()) << style;
        // Each depth piece lies under the sector of its own colour.
        for (int i = 0; i < pies[1]->count(); ++i) {
            EXPECT_EQ(pies[0]->slices()[i]->startAngle(), pies[1]->slices()[i]->startAngle())
                << style << " sector " << i;
        }
    }
}

TEST_F(ChartsDlgTest, ValueAxesShowPlainGroupedNumbers) {
    // About 12,000 requests' worth of one domain: a value axis in the tens of thousands.
    list.Add({.host = "big.com", .responseContentSize = 12000 * 1024});
    auto dlg = Show(16);
    dlg->Settings().Y1 = 1;  // sizes
    dlg->ApplyChartFilters();
    QChart* chart = dlg->Chart();
    ASSERT_NE(chart, nullptr);
    ASSERT_TRUE(chart->localizeNumbers());
    QValueAxis* values = nullptr;
    for (QAbstractAxis* axis : chart->axes())
        if (auto* v = qobject_cast<QValueAxis*>(axis)) values = v;
    ASSERT_NE(values, nullptr);
    EXPECT_GE(values->max(), 10000.0);
    EXPECT_EQ(values->labelFormat(), "%.0f");
    const QString label = chart->locale().toString(values->max(), 'f', 0);
    EXPECT_FALSE(label.contains('e')) << label.toStdString();
    EXPECT_TRUE(label.contains(chart->locale().groupSeparator())) << label.toStdString();
}

TEST_F(ChartsDlgTest, LegendsOfAnyLengthKeepEveryEntryReachableAndDistinct) {
    // Long names that differ only towards their ends, as content types do.
    const QString first = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    const QString second =
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    list.Add({.contentType = first.toStdString()});
    list.Add({.contentType = second.toStdString()});
    auto dlg = Show(1);
    dlg->Settings().X1 = GroupContentType;
    dlg->ApplyChartFilters();
    QPieSeries* pie = SeriesOf<QPieSeries>(dlg->Chart());
    ASSERT_NE(pie, nullptr);
    const auto markers = dlg->Chart()->legend()->markers(pie);
    ASSERT_EQ(markers.size(), 2);
    EXPECT_TRUE(dlg->Chart()->legend()->isVisible());
    EXPECT_FALSE(dlg->LegendList()->isVisible()) << "a short legend stays in the chart";
    EXPECT_NE(markers[0]->label(), markers[1]->label()) << markers[0]->label().toStdString();
    EXPECT_TRUE(markers[0]->label().endsWith("sheet")) << markers[0]->label().toStdString();

    // Forty domains: more entries than the chart is high. Every one is in the list beside it.
    list = ChartItemList();
    AddDomains(40);
    dlg->Settings().X1 = GroupDomain;
    dlg->ApplyChartFilters();
    EXPECT_FALSE(dlg->Chart()->legend()->isVisible());
    ASSERT_TRUE(dlg->LegendList()->isVisible());
    ASSERT_EQ(dlg->LegendList()->count(), 40);
    QStringList names;
    for (int i = 0; i < 40; ++i) names << dlg->LegendList()->item(i)->text();
    EXPECT_EQ(names.removeDuplicates(), 0);
    EXPECT_TRUE(names.contains("d00.com"));
    EXPECT_TRUE(names.contains("d39.com"));

    // A chart without a legend takes the list away.
    dlg->Settings().ShowLegend = 0;
    dlg->DrawChart();
    EXPECT_FALSE(dlg->LegendList()->isVisible());
}

TEST_F(ChartsDlgTest, LongBarSeriesScrollsAndNoScrollingShowsAll) {
    AddDomains(30);
    auto dlg = Show(16, 800);
    // About one label per 50 pixels: the viewer's width over 50 x (30 + 1).
    EXPECT_NEAR(dlg->ViewPortWidth(), dlg->Viewer()->width() / (50.0 * 31), 1e-9);
    EXPECT_TRUE(dlg->ScrollBar()->isVisible());
    auto categories = [&] {
        auto* axis = qobject_cast<QBarCategoryAxis*>(dlg->Chart()->axes(Qt::Horizontal).value(0));
        return axis ? axis->categories() : QStringList{};
    };
    const QStringList first = categories();
    EXPECT_EQ(first.value(0), "d00.com");
    EXPECT_LT(first.size(), 30);  // only the view port goes to the chart

    // Scrolling to the end brings the last domain into view.
    dlg->ScrollBar()->setValue(dlg->ScrollBar()->maximum());
    EXPECT_NEAR(dlg->ViewPortLeft() + dlg->ViewPortWidth(), 1.0, 1e-6);
    EXPECT_EQ(categories().value(categories().size() - 1), "d29.com");
    // The bars keep their values while scrolling: the last is d29.com's 30 requests.
    auto* bars = SeriesOf<QAbstractBarSeries>(dlg->Chart());
    double last = 0;
    for (QBarSet* set : bars->barSets()) last = std::max(last, set->at(set->count() - 1));
    EXPECT_EQ(last, 30);

    dlg->Settings().NoScrolling = 1;
    dlg->DrawChart();
    dlg->UpdateScrollBar();
    EXPECT_FALSE(dlg->ScrollBar()->isVisible());
    EXPECT_EQ(categories().size(), 30);
}

TEST_F(ChartsDlgTest, LongAreaSeriesScrolls) {
    for (int second = 0; second < 40; ++second)
        list.AddWithBytes({.startMs = 500'000 + second * 1000}, 1024);
    auto dlg = Show(31, 1000);
    EXPECT_EQ(dlg->Settings().LabelCount(), 40);
    EXPECT_LT(dlg->ViewPortWidth(), 1.0);
    EXPECT_TRUE(dlg->ScrollBar()->isVisible());
}

TEST_F(ChartsDlgTest, HoveringABarShowsItsTooltip) {
    list.Add({.host = "a.com"});
    list.Add({.host = "b.com"});
    list.Add({.host = "b.com"});
    auto dlg = Show(16);
    QChart* chart = dlg->Chart();
    auto* bars = SeriesOf<QAbstractBarSeries>(chart);
    ASSERT_NE(bars, nullptr);
    // The middle of b.com's bar, in the viewport's coordinates.
    const QPointF scene = chart->mapToPosition(QPointF(1, 1), bars);
    const QPoint at = dlg->Viewer()->mapFromScene(scene);
    QTest::mouseMove(dlg->Viewer()->viewport(), at);
    Pump(200);
    EXPECT_EQ(QToolTip::text(), "b.com\n2 requests");
}

TEST_F(ChartsDlgTest, TooltipsByFamily) {
    list.Add({.host = "a.com", .contentType = "text/html"});
    list.Add({.host = "a.com", .contentType = "image/png"});
    list.Add({.host = "b.com", .contentType = "image/png"});
    struct Case {
        int style, category, series;
        const char* text;
    } cases[] = {
        {1, 0, 0, "a.com\n67% (2 requests)"},
        {16, 1, 0, "b.com\n1 request"},
        // A stacked segment names its series, its category and its value on three lines.
        {21, 0, 1, "text/html\na.com\n1 request"},
        {21, 1, 1, "text/html\nb.com\n0 requests"},
        {21, 0, 5, ""},
        {16, 9, 0, ""},
    };
    for (const Case& c : cases) {
        auto dlg = Show(c.style);
        EXPECT_EQ(dlg->ToolTipFor(c.category, c.series), c.text) << c.style;
    }
}

TEST_F(ChartsDlgTest, FollowsLiveTrafficAFewTimesASecond) {
    list.Add({.host = "a.com"});
    auto dlg = Show(16);
    const int before = dlg->DrawCount();
    // Items arrive every 20 ms for a second.
    QElapsedTimer elapsed;
    elapsed.start();
    int added = 0;
    while (elapsed.elapsed() < 1000) {
        list.Add({.host = "b.com"});
        ++added;
        dlg->NoteItemsChanged();
        Pump(20);
    }
    Pump(600);  // the last rebuild
    const int draws = dlg->DrawCount() - before;
    EXPECT_GE(draws, 1);
    EXPECT_LE(draws, 4);
    ASSERT_EQ(dlg->Settings().Labels, (std::vector<std::string>{"a.com", "b.com"}));
    EXPECT_EQ(dlg->Settings().Values[1], added);

    // Hidden, it does not rebuild.
    dlg->hide();
    const int hiddenDraws = dlg->DrawCount();
    list.Add({.host = "c.com"});
    dlg->NoteItemsChanged();
    Pump(600);
    EXPECT_EQ(dlg->DrawCount(), hiddenDraws);

    // Cleared: the chart goes at once, before the items are freed.
    dlg->show();
    dlg->NoteItemsCleared();
    EXPECT_EQ(dlg->Chart(), nullptr);
    EXPECT_FALSE(dlg->RebuildRunning());
}

TEST_F(ChartsDlgTest, ClearingDuringASlicedRebuildStopsIt) {
    for (int i = 0; i < 200000; ++i) list.Add({.host = i % 2 ? "a.com" : "b.com"});
    auto dlg = Show(16);
    dlg->NoteItemsChanged();
    QDeadlineTimer deadline(5000);
    while (!dlg->RebuildRunning() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(dlg->RebuildRunning());
    dlg->NoteItemsCleared();
    list.items.clear();
    list.owned.clear();
    Pump(100);
    EXPECT_FALSE(dlg->RebuildRunning());
    EXPECT_EQ(dlg->Chart(), nullptr);
}

TEST_F(ChartsDlgTest, FilterDialogNarrowsTheChart) {
    list.Add({.host = "a.com", .user = "Admin"});
    list.Add({.host = "b.com", .user = "admin"});  // the same user in the list, any case
    list.Add({.host = "c.com", .user = "bob"});
    auto dlg = Show(16);
    QStringList users;
    dlg->RunFilterDialog = [&](CChartFiltersDlg& dialog) {
        for (int i = 0; i < dialog.Box(0)->count(); ++i) users << dialog.Box(0)->itemText(i);
        dialog.Box(0)->setCurrentIndex(2);  // bob
        dialog.Box(6)->setEditText("  User-Agent ");
        return true;
    };
    dlg->OnChartFilters();
    EXPECT_EQ(users, (QStringList{"All Users", "Admin", "bob"}));
    EXPECT_EQ(dlg->Filters().UserFilter, "bob");
    // Trimmed; with an empty value the header filter is not active and keeps its form.
    EXPECT_EQ(dlg->Filters().RequestParamName, "User-Agent");
    EXPECT_EQ(dlg->Settings().Labels, std::vector<std::string>{"c.com"});

    // Cancel changes nothing.
    dlg->RunFilterDialog = [](CChartFiltersDlg& dialog) {
        dialog.Box(0)->setCurrentIndex(0);
        return false;
    };
    dlg->OnChartFilters();
    EXPECT_EQ(dlg->Filters().UserFilter, "bob");

    // A filter nobody passes removes the chart.
    dlg->Filters().UserFilter = "nobody";
    dlg->ApplyChartFilters();
    EXPECT_EQ(dlg->Chart(), nullptr);
}

TEST_F(ChartsDlgTest, FilterDialogSelectsByPrefix) {
    list.Add({.user = "Admin", .app = "browser *64"});
    CChartFiltersDlg dialog(nullptr, &list.items);
    ChartFilterSet set;
    set.UserFilter = "adm";
    set.ResponseParamValue = "Is Empty";
    dialog.SetFilters(set);
    EXPECT_EQ(dialog.Box(0)->currentText(), "Admin");
    EXPECT_EQ(dialog.Box(1)->currentText(), "All Applications");
    const ChartFilterSet back = dialog.Filters();
    EXPECT_EQ(back.UserFilter, "Admin");
    EXPECT_EQ(back.ResponseParamValue, "Is Empty");
    EXPECT_EQ(back.RequestParamName, "");
}

TEST_F(ChartsDlgTest, SettingsAreSavedWhenTheWindowGoes) {
    {
        auto dlg = Show(22);
        EXPECT_EQ(dlg->Settings().ShowLegend, 1);  // the default, nothing saved yet
        dlg->Settings().Y1 = 3;
        dlg->Settings().NoScrolling = 1;
    }
    CChartsDlg again(&list.items);
    EXPECT_EQ(again.Settings().ChartStyle, 22);
    EXPECT_EQ(again.Settings().Y1, 3);
    EXPECT_EQ(again.Settings().NoScrolling, 1);
}

}  // namespace

namespace {

// A label's box as Qt Charts draws it for a slice: above the short line at the end of the
// slice's arm, running away from the pie. Worked out from the slice's own angles, not from
// the placement under test.
QRectF DrawnLabelBox(const QPieSlice& slice, QPointF centre, double radius) {
    QString text = slice.label();
    text.replace("<br>", "\n");
    const QStringList lines = text.split('\n');
    const QFontMetricsF metrics(slice.labelFont());
    double widest = 0;
    for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    double a = std::fmod(slice.startAngle() + slice.angleSpan() / 2 + 720, 360);
    if (a > 170 && a < 180) a = 170;
    if (a > 180 && a < 190) a = 190;
    const double rad = a * M_PI / 180;
    const QPointF end = centre + QPointF(std::sin(rad), -std::cos(rad)) * radius *
                                     (1 + slice.labelArmLengthFactor());
    // The text item's margin of 4 pixels round its text.
    const double width = widest + 8;
    const double height = metrics.height() * static_cast<double>(lines.size()) + 8;
    return QRectF(a < 180 ? end.x() : end.x() - width, end.y() - height, width, height);
}

}  // namespace

TEST_F(ChartsDlgTest, PieLabelsStayInsideTheChartAndClearOfThePie) {
    // Twelve domains of very different sizes: labels all round the pie, the long ones low.
    for (int i = 0; i < 12; ++i) {
        const std::string host = "cdn" + std::to_string(i) + ".example-shop.com";
        for (int k = 0; k < (i % 3 == 0 ? 20 : 2 + i); ++k) list.Add({.host = host});
    }
    const struct {
        int style;
        int width, height;
    } cases[] = {{1, 800, 500}, {2, 800, 500}, {4, 800, 500}, {5, 640, 360}, {3, 700, 700}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.style) + " at " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        auto dlg = Show(c.style, c.width, c.height);
        QChart* chart = dlg->Chart();
        ASSERT_NE(chart, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return chart->plotArea().width() > 0; }, 3000));
        Pump(50);
        QPieSeries* pie = SeriesOf<QPieSeries>(chart);
        ASSERT_NE(pie, nullptr);
        const QRectF plot = chart->plotArea();
        const double radius = 0.5 * pie->pieSize() * std::min(plot.width(), plot.height());
        // Qt Charts cuts a label short where it leaves the plot area, which lies beside the
        // legend.
        const QRectF inside = plot;
        if (chart->legend()->isVisible()) {
            EXPECT_LE(plot.right(), chart->legend()->geometry().left());
        }
        int shown = 0;
        std::vector<QRectF> boxes;
        for (QPieSlice* slice : pie->slices()) {
            if (!slice->isLabelVisible()) continue;
            ++shown;
            const QRectF box = DrawnLabelBox(*slice, plot.center(), radius);
            SCOPED_TRACE(slice->label().toStdString());
            EXPECT_TRUE(inside.contains(box))
                << "runs over the chart's edge: " << box.left() << "," << box.top() << " "
                << box.width() << "x" << box.height() << " in " << inside.left() << ","
                << inside.top() << " " << inside.width() << "x" << inside.height();
            // The nearest point of the box to the centre lies outside the pie.
            const double dx =
                std::max({box.left() - plot.center().x(), 0.0, plot.center().x() - box.right()});
            const double dy =
                std::max({box.top() - plot.center().y(), 0.0, plot.center().y() - box.bottom()});
            EXPECT_GT(std::hypot(dx, dy), radius) << "behind the pie";
            for (const QRectF& other : boxes) EXPECT_FALSE(other.intersects(box));
            boxes.push_back(box);
        }
        EXPECT_GE(shown, 3) << "the larger sectors keep their labels";
    }
}

TEST(SwatchEdge, EverySwatchStandsOutFromItsBackground) {
    const struct {
        QColor fill, background;
        bool unchanged;
    } cases[] = {
        {QColor(0xFFFDF0), Qt::white, false},  // near white on white
        {QColor(0xEDC948).lighter(135), Qt::white, false},
        {QColor(0x4E79A7), Qt::white, true},          // already stands out
        {QColor(0x2D2D2D), QColor(0x2D2D2D), false},  // dark on the dark theme's background
        {QColor(0x4E79A7).darker(140), QColor(0x1F1F1F), false},
        {Qt::white, Qt::white, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fill.name().toStdString() + " on " + c.background.name().toStdString());
        const QColor edge = SwatchEdge(c.fill, c.background);
        EXPECT_GE(ContrastRatio(edge, c.background), 3.0);
        EXPECT_EQ(edge == c.fill, c.unchanged);
    }
}

TEST_F(ChartsDlgTest, LegendSwatchesShowOnTheLegendsBackground) {
    // Forty entries: the palette comes round darker, then lighter; the lighter turn holds
    // colours close to white. Both legends, the chart's and the list beside it.
    for (int entries : {6, 40}) {
        SCOPED_TRACE(entries);
        list = ChartItemList();
        AddDomains(entries);
        auto dlg = Show(1);
        QPieSeries* pie = SeriesOf<QPieSeries>(dlg->Chart());
        ASSERT_NE(pie, nullptr);
        if (dlg->LegendList()->isVisible()) {
            const QColor background = dlg->LegendList()->palette().color(QPalette::Base);
            ASSERT_EQ(dlg->LegendList()->count(), entries);
            for (int i = 0; i < entries; ++i) {
                const QImage icon = dlg->LegendList()->item(i)->icon().pixmap(12, 12).toImage();
                EXPECT_GE(ContrastRatio(QColor(icon.pixel(0, 6)), background), 3.0) << i;
            }
        } else {
            const QColor background = dlg->Chart()->backgroundBrush().color();
            for (QLegendMarker* marker : dlg->Chart()->legend()->markers(pie))
                EXPECT_GE(ContrastRatio(marker->pen().color(), background), 3.0)
                    << marker->label().toStdString();
        }
    }
}
