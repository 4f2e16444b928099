// Test-only tool: shows the main frame (report view included) on the current display, lets it
// read traffic for a few seconds, brings up the Diagrams or the Reports tab and its ribbon tab,
// drives the ribbon as a user would and saves a picture of the screen (open drop-downs included).
// Usage: ribbon_screenshot OUT.png diagrams|reports [SECONDS] [step]...
// Steps, in order: style=N (click the gallery item of chart style N), combo=ID:TEXT (choose an
// entry of a ribbon combo box), click=ID (press a ribbon button or check box), color=ID:RRGGBB
// (click a swatch of a colour pop-up's selector), pick=ID (choose a drop-down entry), menu=ID
// (open a button's drop-down last).
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../support/screenshot_tool_support.h"
#include "AppSettings.h"
#include "ChartsDlg.h"
#include "features/ReportView.h"
#include "frame/MainFrame.h"
#include "kit/ribbonbar.h"
#include "kit/ribboncommands.h"

namespace {

using testsupport::PumpFor;

QAbstractButton* RibbonButton(CMainFrame& frame, int id) {
    if (QToolButton* b = frame.Ribbon()->Button(id)) return b;
    for (QAbstractButton* b : frame.Ribbon()->findChildren<QAbstractButton*>())
        if (b->property("commandId").toInt() == id) return b;
    return nullptr;
}

bool Step(CMainFrame& frame, const char* step) {
    RibbonBar* ribbon = frame.Ribbon();
    if (!std::strncmp(step, "style=", 6)) {
        const int style = std::atoi(step + 6);
        for (int id = 33344; id <= 33348; ++id) {
            QListWidget* list = ribbon->Gallery(id);
            for (int i = 0; list && i < list->count(); ++i) {
                if (list->item(i)->data(Qt::UserRole).toInt() != style) continue;
                emit list->itemClicked(list->item(i));
                return true;
            }
        }
        return false;
    }
    if (!std::strncmp(step, "combo=", 6)) {
        const int id = std::atoi(step + 6);
        const char* text = std::strchr(step, ':');
        QComboBox* combo = ribbon->Combo(id);
        if (!combo || !text) return false;
        const int index = combo->findText(QString::fromUtf8(text + 1));
        if (index < 0) return false;
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        return true;
    }
    if (!std::strncmp(step, "click=", 6)) {
        QAbstractButton* b = RibbonButton(frame, std::atoi(step + 6));
        if (!b) return false;
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
        return true;
    }
    if (!std::strncmp(step, "color=", 6)) {
        const int id = std::atoi(step + 6);
        const char* rgb = std::strchr(step, ':');
        QWidget* selector = ribbon->findChild<QWidget*>(QStringLiteral("ColorSelector%1").arg(id));
        if (!selector || !rgb) return false;
        const int wanted = static_cast<int>(std::strtol(rgb + 1, nullptr, 16));
        for (QToolButton* swatch : selector->findChildren<QToolButton*>())
            if (swatch->property("chartColor").toInt() == wanted) {
                swatch->click();
                return true;
            }
        return false;
    }
    if (!std::strncmp(step, "pick=", 5)) {  // a drop-down entry, as a click on it runs it
        QAction* action = frame.Commands()->Action(std::atoi(step + 5));
        if (!action || !action->isEnabled()) return false;
        action->trigger();
        return true;
    }
    if (!std::strncmp(step, "menu=", 5)) {
        QToolButton* b = ribbon->Button(std::atoi(step + 5));
        if (!b || !b->menu()) return false;
        // Popped up, not run: the tool keeps its own loop going.
        b->menu()->popup(b->mapToGlobal(QPoint(0, b->height())));
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT.png diagrams|reports [SECONDS] [step]...\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    testsupport::ScratchProfile profile;
    AppSettings settings;
    bool saved = false;
    {
        CMainFrame* created = nullptr;
        FrameViews views;
        AddReportView(views, [&created] { return created; });
        CMainFrame frame(settings, std::move(views));
        created = &frame;
        if (!frame.Create()) return 1;
        frame.resize(1560, 960);
        frame.move(0, 0);
        frame.show();
        PumpFor((argc > 3 ? std::atoi(argv[3]) : 3) * 1000);
        frame.MainTabs()->setCurrentIndex(std::strcmp(argv[2], "reports") ? 3 : 2);
        PumpFor(800);
        for (int i = 4; i < argc; ++i) {
            if (!Step(frame, argv[i])) std::fprintf(stderr, "step failed: %s\n", argv[i]);
            PumpFor(800);
        }
        if (CChartsDlg* charts = frame.ChartsView()) {
            const ChartSettings& s = charts->Settings();
            std::printf("style %d X1 %d X2 %d Y1 %d legend %d labels %d noscroll %d "
                        "background %06X legend colour %06X, %d labels %d series\n",
                        s.ChartStyle, s.X1, s.X2, s.Y1, s.ShowLegend, s.ShowLabels, s.NoScrolling,
                        s.ClrBackground, s.ClrLegend, s.LabelCount(), s.SeriesCount());
        }
        saved = frame.screen()->grabWindow(0, 0, 0, 1560, 960).save(QString::fromLocal8Bit(argv[1]));
        QApplication::closeAllWindows();
        frame.Shutdown();
    }
    return saved ? 0 : 1;
}
