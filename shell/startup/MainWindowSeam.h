// How the application gets its main window: the start-up does not know which window class it
// makes, so the program can run with the main frame and the tests with a window that attaches
// to nothing.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>

#include "seams/FrameViews.h"

class AppSettings;
class CMainFrame;

// nullptr when the window cannot be built; the start-up then fails.
using MainWindowFactory = std::function<std::unique_ptr<QMainWindow>(AppSettings&)>;

// A plain window: a placeholder for the traffic views, and the Help page and About box reachable
// from its Help menu. It attaches no reader.
MainWindowFactory PlaceholderMainWindowFactory();
// Adds the views that the frame does not make itself; frame answers the frame once it
// exists (the views are made inside CMainFrame::Create).
using FrameViewsHook = std::function<void(FrameViews& views, std::function<CMainFrame*()> frame)>;
// CMainFrame, with the Help page in its backstage and the About command attached.
MainWindowFactory FrameMainWindowFactory(FrameViewsHook addViews = {});
