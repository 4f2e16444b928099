// Test-only tool: the main window reading live traffic with the Filtering Rules pane open, and the
// rule editor opened by "Create Filtering Rule" on a transaction of the traffic.
// Usage: test_filter_screenshot EDITOR.png PANE.png [SECONDS [SECONDS_AFTER]]
// EDITOR.png is the screen while the editor is open after SECONDS of traffic; OK is then pressed,
// and PANE.png is the window SECONDS_AFTER later (let the replay come round to the rule's host),
// with the new rule in the pane and the filtered count growing.
#include <QApplication>
#include <QDeadlineTimer>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "AppSettings.h"
#include "CaptureStore.h"
#include "HttpFilterRuleDlg.h"
#include "RulePanes.h"
#include "frame/FrameIds.h"
#include "frame/MainFrame.h"
#include "grid/GridStream.h"
#include "kit/dockpane.h"
#include "kit/ribboncommands.h"

namespace {

void Pump(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s EDITOR.png PANE.png [SECONDS]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    QTemporaryDir profile;
    QCoreApplication::setOrganizationName("Quorvane");
    QCoreApplication::setApplicationName("TracewellPro");
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profile.path());
    RegisterRulePanes();
    AppSettings settings;
    settings.ApplyDefaults();
    bool editorSaved = false, paneSaved = false;
    {
        CMainFrame frame(settings);
        if (!frame.Create()) return 1;
        frame.resize(1500, 900);
        frame.show();
        Pump((argc > 3 ? std::atoi(argv[3]) : 3) * 1000);
        frame.Commands()->Action(FrameId::StatusFiltered)->trigger();  // F5: the pane
        Pump(500);
        // Room for the whole list: the pane shares its dock column with two others.
        if (DockPane* pane = frame.Pane(1012)) frame.resizeDocks({pane}, {330}, Qt::Vertical);
        // The fifth transaction of the traffic, focused.
        CaptureStore& store = frame.Store();
        if (store.Items().size() < 5) return 1;
        frame.StreamGrid()->SelectItem(store.Items()[4]->Id, false);
        Pump(300);
        QTimer::singleShot(800, [&] {
            auto* editor = qobject_cast<CHttpFilterRuleDlg*>(QApplication::activeModalWidget());
            if (!editor) return;
            editorSaved = QGuiApplication::primaryScreen()->grabWindow(0).save(argv[1]);
            editor->OkButton()->click();
            if (editor->isVisible()) editor->reject();
        });
        frame.Commands()->Action(FrameId::CmdCreateFilteringRule)->trigger();
        Pump((argc > 4 ? std::atoi(argv[4]) : 3) * 1000);
        paneSaved = frame.grab().save(QString::fromLocal8Bit(argv[2]));
    }
    return editorSaved && paneSaved ? 0 : 1;
}
