// Test-only tool: shows the main frame on the current display, lets it read traffic for a few
// seconds and saves a picture of the window. Usage: test_frame_screenshot OUT.png [SECONDS]
#include <QApplication>
#include <QDeadlineTimer>
#include <QPixmap>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>

#include "AppSettings.h"
#include "frame/MainFrame.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [SECONDS]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    QTemporaryDir profile;
    QCoreApplication::setOrganizationName("Quorvane");
    QCoreApplication::setApplicationName("TracewellPro");
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profile.path());
    AppSettings settings;
    int shown = 0;
    {
        CMainFrame frame(settings);
        if (!frame.Create()) return 1;
        frame.resize(1500, 900);
        frame.show();
        QDeadlineTimer deadline((argc > 2 ? std::atoi(argv[2]) : 3) * 1000);
        while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        shown = frame.grab().save(QString::fromLocal8Bit(argv[1])) ? 1 : 0;
    }
    return shown ? 0 : 1;
}
