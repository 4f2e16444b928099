// How the application gets its main window: the start-up does not know which window class it
// makes, so the program can run with the main frame and the tests with a window that attaches
// to nothing.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>

class AppSettings;

// nullptr when the window cannot be built; the start-up then fails.
using MainWindowFactory = std::function<std::unique_ptr<QMainWindow>(AppSettings&)>;

// A plain window: a placeholder for the traffic views, and the Help page and About box reachable
// from its Help menu. It attaches no reader.
MainWindowFactory PlaceholderMainWindowFactory();
// CMainFrame, with the Help page in its backstage and the About command attached.
MainWindowFactory FrameMainWindowFactory();
