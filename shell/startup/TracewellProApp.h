// The application object: starts TracewellUI as the only reader of the capture feed, loads the
// settings, brings the profile up to this version, shows the main window and switches the
// engine's logger off; ends it again.
#pragma once

#include <QMainWindow>
#include <memory>

#include "MainWindowSeam.h"

class AppSettings;

class CTracewellProApp final {
public:
    CTracewellProApp(AppSettings& settings, MainWindowFactory makeMainWindow);
    ~CTracewellProApp();
    CTracewellProApp(const CTracewellProApp&) = delete;
    CTracewellProApp& operator=(const CTracewellProApp&) = delete;

    // False when the program must end without a window. Needs the QApplication.
    bool InitInstance();
    // Closes the main window; the exit code.
    int ExitInstance(int exitCode = 0);
    void OnAppAbout();

    QMainWindow* MainWindow() const { return m_mainWindow.get(); }

private:
    void UpdateProfileVersion();

    AppSettings& m_settings;
    MainWindowFactory m_makeMainWindow;
    std::unique_ptr<QMainWindow> m_mainWindow;
};
