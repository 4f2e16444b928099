#include <QApplication>

#include "EngineSettingsDlg.h"
#include "GridExportCommands.h"
#include "SettingsSender.h"
#include "TracewellProApp.h"
#include "URLConvertDlg.h"
#include "app/ProductInfo.h"
#include "app/TerminationSignals.h"
#include "features/ReportView.h"
#include "features/RulePanes.h"
#include "frame/MainFrame.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Ties the windows to the menu entry, so that the desktop shows its name and icon for them.
    QGuiApplication::setDesktopFileName(QStringLiteral("tracewell"));
    // Installed before anything opens a kernel object, so that a signal at any later moment ends
    // the program through its normal shut-down.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::Received, &application,
                     &QCoreApplication::quit);
    RegisterRulePanes();
    CTracewellProApp app(
        GlobalAppSettings(),
        FrameMainWindowFactory([](FrameViews& views, auto frame) { AddReportView(views, frame); }));
    int code = 0;
    if (app.InitInstance()) {
        if (auto* frame = qobject_cast<CMainFrame*>(app.MainWindow())) {
            AddGridExports(frame->Seams());
            AddUrlTextConverter(frame->Seams());
            AddEngineSettings(frame->Seams(), GlobalAppSettings());
        }
        code = app.ExitInstance(QApplication::exec());
    }
    // The last documents (the rules of a pane closed with the window) go out before the
    // channel is let go.
    CloseSettingsChannel();
    return code;
}
