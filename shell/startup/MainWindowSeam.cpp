/*
 * Builds the two window factories that the start-up calls with the settings: a plain tabbed window
 * with a Help page and an About box, and the main frame. The frame factory shares a guarded frame
 * pointer with the Help page callbacks and the views hook. That pointer is filled once the frame
 * is constructed and reads null after the frame is destroyed. Only after Create succeeds are
 * About, the find commands and the image checks attached.
 */
#include "MainWindowSeam.h"

#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QTabWidget>

#include "AppSettings.h"
#include "app/AboutDlg.h"
#include "app/BackstagePageHelp.h"
#include "app/ProductInfo.h"
#include "app/StringTable.h"
#include "find/FindCommands.h"
#include "find/FindTextDlg.h"
#include "frame/MainFrame.h"
#include "kit/ribboncommands.h"
#include "views/ContentViews.h"
#include "views/ImageViewer.h"

namespace {

constexpr int kAboutCommand = 57664;

// exec blocks until the dialog closes, so the dialog can live on the stack.
void RunAbout(QWidget* parent) {
    CAboutDlg about(parent);
    about.exec();
}

}  // namespace

MainWindowFactory PlaceholderMainWindowFactory() {
    return [](AppSettings& settings) -> std::unique_ptr<QMainWindow> {
        auto window = std::make_unique<QMainWindow>();
        window->setObjectName("PlaceholderMainWindow");
        window->setWindowTitle(QString::fromUtf8(LoadStringText(128).c_str()));
        auto* tabs = new QTabWidget(window.get());
        auto* traffic = new QLabel("The traffic views are not part of this build yet.", tabs);
        traffic->setAlignment(Qt::AlignCenter);
        tabs->addTab(traffic, "Stream");
        auto* help = new CBackstagePageHelp(settings, tabs);
        tabs->addTab(help, "Help");
        window->setCentralWidget(tabs);
        QMenu* menu = window->menuBar()->addMenu("&Help");
        QMainWindow* w = window.get();
        // The window is the context object, so these connections end with it; the label and page
        // are owned by the tabs.
        menu->addAction("Settings and &Help", w, [tabs, help] { tabs->setCurrentWidget(help); });
        menu->addAction("&About Tracewell", w, [w] { RunAbout(w); });
        window->resize(1000, 680);
        return window;
    };
}

MainWindowFactory FrameMainWindowFactory(FrameViewsHook addViews) {
    return [addViews](AppSettings& settings) -> std::unique_ptr<QMainWindow> {
        // The Help page is made when the backstage first shows it, after the frame exists.
        auto framePointer = std::make_shared<QPointer<CMainFrame>>();
        FrameViews views;
        // Settings is captured by reference: it must outlive every Help page made later.
        views.helpPage = [&settings, framePointer](QWidget* parent) -> QWidget* {
            auto* page = new CBackstagePageHelp(settings, parent);
            page->SetResetPanes([framePointer] {
                if (CMainFrame* frame = *framePointer) frame->ResetPanes();
            });
            page->SetSettingsReplaced([framePointer] {
                if (CMainFrame* frame = *framePointer) frame->SettingsReplaced();
            });
            return page;
        };
        if (addViews) addViews(views, [framePointer]() -> CMainFrame* { return *framePointer; });
        auto frame = std::make_unique<CMainFrame>(settings, std::move(views));
        *framePointer = frame.get();
        // The frame is destroyed here and the start-up fails.
        if (!frame->Create()) return nullptr;
        CMainFrame* f = frame.get();
        f->Commands()->Attach(kAboutCommand, [f] { RunAbout(f); });
        FindCommands::Install(f->Seams(), f);
        f->Seams().IsImageContent = [](const HttpItem& item) {
            return IsImageContent(item.ResponseHeader);
        };
        f->Seams().LoadItemImage = [](const HttpItem& item) {
            return LoadItemImage(item.ResponseHeader, item.ResponseContent).image;
        };
        CFindTextDlg::Install();
        return frame;
    };
}
