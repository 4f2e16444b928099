#include <QApplication>
#include <QPointer>
#include <cstdio>
#include <string_view>

#include "CaptureStore.h"
#include "EngineSettingsDlg.h"
#include "GridExportCommands.h"
#include "SettingsSender.h"
#include "ToolsRuleDialog.h"
#include "TracewellProApp.h"
#include "URLConvertDlg.h"
#include "app/ProductInfo.h"
#include "app/TerminationSignals.h"
#include "features/ReportView.h"
#include "features/RulePanes.h"
#include "frame/MainFrame.h"

namespace {

// --help and --version are answered before Qt starts, so that they work without a display.
// -1: neither was asked for.
int AnswerInformationOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--version" || a == "-v") {
            std::printf("%s\n", GetProductTitle().c_str());
            return 0;
        }
        if (a == "--help" || a == "-h") {
            std::printf(
                "usage: TracewellUI [Qt options]\n\n"
                "Shows the HTTP and HTTPS traffic of the programs on this computer, as the\n"
                "capture engine (or tw_replay standing in for it) sends it, and the rules that\n"
                "change it. Only one TracewellUI or TracewellApi client reads the traffic at a\n"
                "time.\n\n"
                "  -h, --help      show this help and exit\n"
                "  -v, --version   show the version and exit\n\n"
                "Qt's own options apply too, for example -platform offscreen.\n\n"
                "Environment:\n"
                "  PROGRAMDATA        the folder that holds TracewellPro/settings.xml\n"
                "  TW_KOBJ_NAMESPACE  the namespace of the engine's named objects\n\n"
                "More in the manual (Help > Manual) and in man TracewellUI.\n");
            return 0;
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (const int answered = AnswerInformationOptions(argc, argv); answered >= 0) return answered;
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
            // The rule editors offer the programs of the capture first.
            SetCapturedApplicationsSource([frame = QPointer<CMainFrame>(frame)] {
                return frame ? frame->Store().ApplicationNames() : std::vector<std::string>{};
            });
        }
        code = app.ExitInstance(QApplication::exec());
    }
    // The last documents (the rules of a pane closed with the window) go out before the
    // channel is let go.
    SetCapturedApplicationsSource(nullptr);
    CloseSettingsChannel();
    return code;
}
