// Test-only tool: shows the main frame on the current display with the Diagrams tab in front,
// lets it follow live traffic for a few seconds in one chart style and saves a picture of the
// screen (so a tooltip window is in it). With "hover", the pointer rests on the first sector,
// bar, segment or point before the picture is taken.
// Usage: charts_screenshot OUT.png STYLE [SECONDS] [hover]
// [nolegend|nolabels|horizontal|noscroll]...
#include <QAbstractBarSeries>
#include <QApplication>
#include <QAreaSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QDeadlineTimer>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <cstdio>
#include <cstring>

#include "../support/screenshot_tool_support.h"
#include "AppSettings.h"
#include "ChartsDlg.h"
#include "frame/MainFrame.h"

namespace {

using testsupport::PumpFor;

// A point inside the first shape of the chart, in scene coordinates.
QPointF FirstShape(QChart* chart) {
    for (QAbstractSeries* series : chart->series()) {
        if (auto* pie = qobject_cast<QPieSeries*>(series)) {
            if (pie->slices().isEmpty() || pie->slices()[0]->label().isEmpty()) continue;
            const QRectF area = chart->plotArea();
            const double r = std::min(area.width(), area.height()) * pie->pieSize() / 2;
            // The middle of the largest sector.
            QPieSlice* largest = pie->slices()[0];
            for (QPieSlice* slice : pie->slices())
                if (slice->value() > largest->value()) largest = slice;
            const double angle = (largest->startAngle() + largest->angleSpan() / 2) * M_PI / 180;
            return QPointF(area.center().x() + std::sin(angle) * r * 0.8,
                           area.center().y() - std::cos(angle) * r * 0.8);
        }
        if (auto* bars = qobject_cast<QAbstractBarSeries*>(series)) {
            for (QBarSet* set : bars->barSets())
                if (set->count() && set->at(0) > 0)
                    return chart->mapToPosition(QPointF(0, set->at(0) / 2), series);
        }
        if (auto* area = qobject_cast<QAreaSeries*>(series)) {
            const QPointF p = area->upperSeries()->at(area->upperSeries()->count() / 2);
            return chart->mapToPosition(QPointF(p.x(), p.y() / 2), series);
        }
    }
    return chart->plotArea().center();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT.png STYLE [SECONDS] [hover] [switches]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    testsupport::ScratchProfile profile;
    AppSettings settings;
    bool hover = false;
    int shown = 0;
    {
        CMainFrame frame(settings);
        if (!frame.Create()) return 1;
        frame.resize(1500, 900);
        frame.move(0, 0);
        frame.show();
        CChartsDlg* charts = frame.ChartsView();
        if (!charts) return 1;
        ChartSettings& s = charts->Settings();
        s.ChartStyle = std::atoi(argv[2]);
        // Area charts group by time; the others by domain, as the gallery leaves them.
        s.X1 = s.ChartStyle >= 30 ? 4 : 0;
        for (int i = 4; i < argc; ++i) {
            if (!std::strcmp(argv[i], "hover")) hover = true;
            if (!std::strcmp(argv[i], "nolegend")) s.ShowLegend = 0;
            if (!std::strcmp(argv[i], "nolabels")) s.ShowLabels = 0;
            if (!std::strcmp(argv[i], "horizontal")) s.Horizontally = 1;
            if (!std::strcmp(argv[i], "noscroll")) s.NoScrolling = 1;
            if (!std::strncmp(argv[i], "y1=", 3)) s.Y1 = std::atoi(argv[i] + 3);
            if (!std::strncmp(argv[i], "x2=", 3)) s.X2 = std::atoi(argv[i] + 3);
        }
        frame.MainTabs()->setCurrentIndex(3);
        PumpFor((argc > 3 ? std::atoi(argv[3]) : 3) * 1000);
        if (hover && charts->Chart()) {
            QChartView* view = charts->Viewer();
            const QPoint at = view->mapFromScene(FirstShape(charts->Chart()));
            QCursor::setPos(view->viewport()->mapToGlobal(at));
            QTest::mouseMove(view->viewport(), at);
            PumpFor(1500);
            QWidget* under = QApplication::widgetAt(QCursor::pos());
            std::printf("pointer at %d,%d over %s (viewport %d)\n", QCursor::pos().x(),
                        QCursor::pos().y(), under ? under->metaObject()->className() : "nothing",
                        view->viewport()->underMouse());
            std::printf("tooltip %s: %s\n", QToolTip::isVisible() ? "shown" : "hidden",
                        QToolTip::text().toUtf8().constData());
        }
        // The Diagrams page and a margin below it, where a tooltip may hang out.
        const QRect page(charts->mapToGlobal(QPoint(0, 0)), charts->size());
        const QPixmap picture =
            frame.screen()->grabWindow(0, page.x(), page.y(), page.width(), page.height() + 60);
        shown = picture.save(QString::fromLocal8Bit(argv[1])) ? 1 : 0;
        std::printf("style %d: %d labels, %d series, view port %.3f+%.3f, %d draws\n", s.ChartStyle,
                    s.LabelCount(), s.SeriesCount(), charts->ViewPortLeft(),
                    charts->ViewPortWidth(), charts->DrawCount());
    }
    return shown ? 0 : 1;
}
