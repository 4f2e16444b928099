// Test-only tool: shows the main frame with its report view on the current display, lets it read
// traffic for a few seconds, opens the Reports tab and saves a picture of the window, and when
// asked, the report printed to a PDF file. Usage: report_screenshot OUT.png [SECONDS] [OUT.pdf]
#include <QApplication>
#include <QDeadlineTimer>
#include <QPixmap>
#include <QPrinter>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "../support/screenshot_tool_support.h"
#include "AppSettings.h"
#include "ReportCtrl.h"
#include "features/ReportView.h"
#include "frame/MainFrame.h"

namespace {
using testsupport::PumpFor;
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [SECONDS] [OUT.pdf]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    testsupport::ScratchProfile profile;
    AppSettings settings;
    int done = 0;
    {
        CMainFrame* created = nullptr;
        FrameViews views;
        AddReportView(views, [&created] { return created; });
        CMainFrame frame(settings, std::move(views));
        created = &frame;
        if (!frame.Create()) return 1;
        frame.resize(1500, 900);
        frame.show();
        PumpFor((argc > 2 ? std::atoi(argv[2]) : 3) * 1000);
        frame.MainTabs()->setCurrentIndex(2);
        PumpFor(1000);
        done = frame.grab().save(QString::fromLocal8Bit(argv[1])) ? 1 : 0;
        if (argc > 3) {
            auto* report = qobject_cast<CReportCtrl*>(frame.MainView(173));
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromLocal8Bit(argv[3]));
            if (report) {
                report->ChoosePageOrientation(printer);
                report->PrintTo(printer);
            }
        }
        frame.Shutdown();
    }
    return done ? 0 : 1;
}
