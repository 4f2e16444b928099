// Shared by the test-only tools that picture the program on a display: a profile of their own in
// a temporary folder (the user's profile is never read or changed) and a way to let the program
// run for a while.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSettings>
#include <QTemporaryDir>

namespace testsupport {

// Points the program's profile at a fresh temporary folder for the tool's lifetime.
class ScratchProfile {
public:
    ScratchProfile() {
        QCoreApplication::setOrganizationName("Quorvane");
        QCoreApplication::setApplicationName("TracewellPro");
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_folder.path());
    }

private:
    QTemporaryDir m_folder;
};

// Runs the event loop for ms milliseconds.
inline void PumpFor(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace testsupport
