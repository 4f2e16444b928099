// Test-only tool: the main window reading live traffic, with the TCP/IP Redirector editor made
// from the focused transaction, the pane with the new rule (and the status bar showing the
// redirector on), and the HTTP Engine Settings dialog.
// Usage: redirector_screenshot EDITOR.png PANE.png DIALOG.png [SECONDS]
// SECONDS of traffic come first (default 3); the fifth transaction is then focused.
#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "../support/screenshot_tool_support.h"
#include "AppSettings.h"
#include "CaptureStore.h"
#include "EngineSettingsDlg.h"
#include "TcpRedirectorDlg.h"
#include "TcpRedirectorRuleDlg.h"
#include "features/RulePanes.h"
#include "frame/FrameIds.h"
#include "frame/MainFrame.h"
#include "grid/GridStream.h"
#include "kit/dockpane.h"
#include "kit/ribboncommands.h"

namespace {

bool GrabScreen(const char* path) {
    return QGuiApplication::primaryScreen()->grabWindow(0).save(path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s EDITOR.png PANE.png DIALOG.png [SECONDS]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    testsupport::ScratchProfile profile;
    // The browser-caching notice has been seen: the pictures show the rule, not the notice.
    QSettings().setValue("Settings/App/TcpRedirector", 1);
    RegisterRulePanes();
    AppSettings settings;
    settings.ApplyDefaults();
    TcpRedirectorRule kept;
    kept.Name = "API to staging";
    kept.App = "Chrome";
    kept.FromAddress = 0x0A010203;
    kept.FromPort = 443;
    kept.ToAddress = 0xC0A80014;
    kept.ToPort = 8443;
    kept.Enabled = 0;
    settings.TcpRedirectors.push_back(kept);
    bool editorSaved = false, paneSaved = false, dialogSaved = false;
    {
        CMainFrame frame(settings);
        if (!frame.Create()) return 1;
        AddEngineSettings(frame.Seams(), settings);
        frame.resize(1500, 900);
        frame.show();
        testsupport::PumpFor((argc > 4 ? std::atoi(argv[4]) : 3) * 1000);
        CaptureStore& store = frame.Store();
        if (store.Items().size() < 5) return 1;
        frame.StreamGrid()->SelectItem(store.Items()[4]->Id, false);
        testsupport::PumpFor(300);
        QTimer::singleShot(800, [&] {
            auto* editor = qobject_cast<CTcpRedirectorRuleDlg*>(QApplication::activeModalWidget());
            if (!editor) return;
            editorSaved = GrabScreen(argv[1]);
            editor->OkButton()->click();
            if (editor->isVisible()) editor->reject();
        });
        frame.Commands()->Action(FrameId::CmdCreateTcpRedirectorRule)->trigger();
        if (DockPane* pane = frame.Pane(CTcpRedirectorDlg::kPaneId))
            frame.resizeDocks({pane}, {330}, Qt::Vertical);
        testsupport::PumpFor(1500);
        paneSaved = frame.grab().save(QString::fromLocal8Bit(argv[2]));

        QTimer::singleShot(800, [&] {
            auto* dialog = qobject_cast<CEngineSettingsDlg*>(QApplication::activeModalWidget());
            if (!dialog) return;
            dialogSaved = GrabScreen(argv[3]);
            dialog->reject();
        });
        frame.Commands()->Action(FrameId::CmdEngineSettings)->trigger();
    }
    return editorSaved && paneSaved && dialogSaved ? 0 : 1;
}
