// Test-only tool: shows the main frame on the current display, lets it follow live traffic for a
// few seconds (the Traffic Meter draws it), then selects rows of the Stream grid and brings each
// chart pane to the front in turn, saving one picture of the window per pane.
// Usage: chart_panes_screenshot OUT_PREFIX [SECONDS] [ROWS] [black]
// Writes OUT_PREFIX-1006.png ... OUT_PREFIX-1010.png for ROWS selected rows (default 40), and
// OUT_PREFIX-1006-one.png with one row selected (the Timeline's phase rows), and
// OUT_PREFIX-tooltip.png: the screen while the tooltip of the Timeline's third bar is up.
#include <QApplication>
#include <QDeadlineTimer>
#include <QHelpEvent>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeView>
#include <cstdio>
#include <cstdlib>

#include "../support/screenshot_tool_support.h"
#include "AppSettings.h"
#include "ChartPanes.h"
#include "frame/FrameIds.h"
#include "frame/MainFrame.h"
#include "grid/GridStream.h"
#include "kit/dockpane.h"
#include "pane/PaneToolsBase.h"

namespace {

using testsupport::PumpFor;

void SelectRows(CMainFrame& frame, int from, int count) {
    QTreeView* view = frame.StreamGrid()->Grid->View();
    const QAbstractItemModel* model = view->model();
    const int last = std::min(model->rowCount(), from + count) - 1;
    if (last < from) return;
    view->setCurrentIndex(model->index(from, 0));
    view->selectionModel()->select(
        QItemSelection(model->index(from, 0), model->index(last, model->columnCount() - 1)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool Save(CMainFrame& frame, const QString& path) {
    PumpFor(600);
    const bool ok = frame.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.toLocal8Bit().constData());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT_PREFIX [SECONDS] [ROWS]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    testsupport::ScratchProfile profile;
    AppSettings settings;
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 6;
    const int rows = argc > 3 ? std::atoi(argv[3]) : 40;
    const bool black = argc > 4 && QByteArray(argv[4]) == "black";
    bool ok = true;
    {
        CMainFrame frame(settings);
        if (!frame.Create()) return 1;
        frame.resize(1500, 950);
        if (black) frame.ApplyTheme(FrameId::CmdThemeBlack);
        frame.show();
        PumpFor(seconds * 1000);
        SelectRows(frame, 0, rows);
        for (int id = 1006; id <= 1010; ++id) {
            frame.Pane(id)->show();
            frame.Pane(id)->raise();
            ok = Save(frame, QString("%1-%2.png").arg(prefix).arg(id)) && ok;
        }
        // The tooltip of a bar, as resting the pointer on it shows it.
        frame.Pane(1006)->raise();
        PumpFor(400);
        if (auto* host = dynamic_cast<CPaneToolsBase<CChartTimelineDlg>*>(
                frame.Pane(1006)->widget())) {
            QTreeView* view = host->Dialog.View();
            const QPoint at = view->visualRect(view->model()->index(2, 1)).center();
            QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(view->viewport(), &help);
            PumpFor(500);
            const QString path = QString("%1-tooltip.png").arg(prefix);
            ok = QGuiApplication::primaryScreen()->grabWindow(0).save(path) && ok;
            std::printf("wrote %s\n", path.toLocal8Bit().constData());
        }
        SelectRows(frame, 3, 1);
        ok = Save(frame, QString("%1-1006-one.png").arg(prefix)) && ok;
    }
    return ok ? 0 : 1;
}
