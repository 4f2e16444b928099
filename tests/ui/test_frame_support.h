// Shared set-up of the widget and main frame tests: one QApplication, and a profile in a fresh
// temporary folder for every test, so that no test reads the user's profile or another test's
// values.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "../support/test_support.h"
#include "AppSettings.h"
#include "seams/FrameViews.h"

class CMainFrame;

// The application is made on first use and destroyed when the tests end, before the process's
// static destructors run (Qt's own statics are gone by then).
class TestAppEnvironment : public ::testing::Environment {
public:
    static QApplication& App() {
        if (!s_app) {
            static int argc = 1;
            static char name[] = "test_frame";
            static char* argv[] = {name, nullptr};
            // Never a real display, also when the test is run by hand from a desktop session.
            qputenv("QT_QPA_PLATFORM", "offscreen");
            s_app = new QApplication(argc, argv);
        }
        return *s_app;
    }
    void TearDown() override {
        delete s_app;
        s_app = nullptr;
    }

private:
    static inline QApplication* s_app = nullptr;
};

inline QApplication& TestApp() {
    static ::testing::Environment* const registered =
        ::testing::AddGlobalTestEnvironment(new TestAppEnvironment);
    (void)registered;
    return TestAppEnvironment::App();
}

// Waits for a child's line with the Qt loop running: the engine's records are handed over to
// this thread, so a wait that stopped the loop would wait for itself.
inline testsupport::AwaitOptions InQtLoop() {
    testsupport::AwaitOptions options;
    options.pump = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); };
    return options;
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(m_profileDir.isValid());
        QCoreApplication::setOrganizationName("Quorvane");
        QCoreApplication::setApplicationName("TracewellPro");
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_profileDir.path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_profileDir.path());
        // The profile really is the temporary one: a value written here is read back there.
        QSettings probe;
        ASSERT_TRUE(probe.fileName().startsWith(m_profileDir.path()))
            << probe.fileName().toStdString();
    }

    // The widget tests share this fixture without the program's library: the frame is made only
    // where a test includes frame/MainFrame.h and calls this.
    template <class Frame = CMainFrame>
    std::unique_ptr<Frame> MakeFrame(FrameViews views = {}) {
        if (!views.trayAvailable) views.trayAvailable = [] { return false; };
        auto frame = std::make_unique<Frame>(m_settings, std::move(views));
        EXPECT_TRUE(frame->Create());
        return frame;
    }

    static bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
        QDeadlineTimer deadline(timeoutMs);
        while (!done()) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    QTemporaryDir m_profileDir;
    AppSettings m_settings;
};
