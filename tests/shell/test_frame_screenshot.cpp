// Test-only tool: shows the main frame on the current display, lets it read traffic for a few
// seconds and saves a picture of the window.
// Usage: test_frame_screenshot OUT.png [SECONDS] [menu[:SUBMENU] | details[:REQTAB,RESPTAB] |
//        many | image|json|xml[:REQTAB,RESPTAB] | longurl | tree | structure] [THEME]
// With "menu", two rows are selected and the grid's context menu is opened on the second one as a
// right click opens it; the picture is then of the whole screen, menu included. With a sub-menu's
// title after the colon, that sub-menu is opened too. With "details", a transaction with request
// cookies, URL parameters and a text response is selected, and the details panes show the tabs
// named after the colon (by caption; "Header" when none are named). With "many", six rows are
// selected and the details panes show their totals. With "image", "json" or "xml" the first
// transaction whose response is a decodable picture, a JSON body or an XML body is selected. With
// "longurl", the transaction with the longest URL is selected. With "tree", the Stream grid starts
// in its tree mode, each request under the row of the page its Referer names. With "structure",
// the Structure grid is shown with every row open while transactions keep coming. THEME is the
// id of a theme command (FrameIds.h) to start with instead of the white one.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <string>

#include "AppSettings.h"
#include "CaptureStore.h"
#include "HttpHelpers.h"
#include "frame/MainFrame.h"
#include "grid/GridStream.h"
#include "grid/GridStructure.h"
#include "kit/dockpane.h"
#include "pane/PaneHttpView.h"
#include "views/ContentViews.h"
#include "views/ImageViewer.h"

namespace {

// Selects the 3rd and 4th rows and right-clicks the 4th; saves the screen while the menu is open.
bool SaveWithContextMenu(CMainFrame& frame, const QString& out, const QString& submenu) {
    CGridStream* grid = frame.StreamGrid();
    if (!grid) return false;
    QTreeView* view = grid->Grid->View();
    const QAbstractItemModel* model = view->model();
    if (model->rowCount() < 4) return false;
    const QModelIndex third = model->index(2, 0), fourth = model->index(3, 0);
    view->setCurrentIndex(third);
    view->selectionModel()->select(fourth, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->selectionModel()->setCurrentIndex(fourth, QItemSelectionModel::NoUpdate);
    const QPoint at = view->visualRect(fourth).center() + QPoint(120, 0);
    bool saved = false;
    QTimer::singleShot(400, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || submenu.isEmpty()) return;
        for (QAction* a : menu->actions()) {
            if (a->text() != submenu) continue;
            menu->setActiveAction(a);
            QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
            QCoreApplication::sendEvent(menu, &right);
        }
    });
    QTimer::singleShot(800, [&] {
        saved = QGuiApplication::primaryScreen()->grabWindow(0).save(out);
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(view->viewport(), &event);  // returns when the menu closes
    return saved;
}

void Wait(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void ShowTab(CMainFrame& frame, int paneId, const QString& caption) {
    DockPane* dock = frame.Pane(paneId);
    auto* pane = dock ? dynamic_cast<CPaneHttpView*>(dock->widget()) : nullptr;
    if (!pane || !pane->TabControl) return;
    // A click, as the user chooses a tab: a tab the program selects does not stay selected.
    QTabBar* bar = pane->TabControl->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
        if (bar->tabText(i) != caption) continue;
        const QPointF at = bar->tabRect(i).center();
        const QPointF global = bar->mapToGlobal(at);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, global, Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(bar, &event);
        }
    }
}

// Selects the first transaction that has something in every tab a reader looks for, or the first
// whose response is of the kind asked for.
bool SaveWithDetails(CMainFrame& frame, const QString& out, const QString& tabs,
                     const QString& kind = {}) {
    CGridStream* grid = frame.StreamGrid();
    if (!grid) return false;
    uint32_t chosen = 0;
    auto wanted = [&kind](const HttpItem* item) {
        const std::string& h = item->ResponseHeader;
        if (kind == "image") return LoadItemImage(h, item->ResponseContent).IsValid();
        if (item->ResponseContent.empty()) return false;
        if (kind == "json") return IsJsonContent(h);
        if (kind == "xml") return IsXmlContent(h);
        const bool cookie = !GetHeaderValue(item->RequestHeader, "cookie").empty();
        return cookie && item->ExtraInfo.size() > 1 && IsTextContent(item->ResponseContent);
    };
    // Of the pictures, the largest: small ones are often white logos that vanish on white.
    qint64 largest = 0;
    for (const HttpItem* item : frame.Store().Items()) {
        if (kind == "image" && wanted(item)) {
            const QSize size =
                LoadItemImage(item->ResponseHeader, item->ResponseContent).image.size();
            if (qint64(size.width()) * size.height() > largest) {
                largest = qint64(size.width()) * size.height();
                chosen = item->Id;
            }
            continue;
        }
        if (kind != "image" && wanted(item)) {
            chosen = item->Id;
            break;
        }
    }
    if (chosen == 0) return false;
    // Room for the details panes to show more than a few rows.
    if (DockPane* request = frame.Pane(1002))
        frame.resizeDocks({request}, {frame.height() / 2}, Qt::Vertical);
    grid->SelectItem(chosen, true);
    Wait(500);
    const QStringList names = tabs.split(',');
    if (names.size() == 2) {
        ShowTab(frame, 1002, names[0]);
        ShowTab(frame, 1003, names[1]);
        Wait(500);
    }
    return frame.grab().save(out);
}

bool SaveWithMany(CMainFrame& frame, const QString& out) {
    CGridStream* grid = frame.StreamGrid();
    if (!grid) return false;
    std::vector<uint32_t> ids;
    for (const HttpItem* item : frame.Store().Items()) {
        ids.push_back(item->Id);
        if (ids.size() == 6) break;
    }
    if (ids.size() < 6) return false;
    if (DockPane* request = frame.Pane(1002))
        frame.resizeDocks({request}, {frame.height() / 2}, Qt::Vertical);
    grid->SelectItems(ids);
    Wait(500);
    return frame.grab().save(out);
}

// Turns to the Structure grid, opens every row in it and lets transactions come in for three
// seconds more, so that new leaves land among the open folders' rows; then saves the window.
bool SaveWithStructureOpen(CMainFrame& frame, const QString& out) {
    CGridStructure* grid = frame.StructureGrid();
    auto* tabs = frame.findChild<QTabWidget*>("MainTabs");
    if (!grid || !tabs) return false;
    tabs->setCurrentIndex(1);
    Wait(300);
    grid->Grid->View()->expandAll();
    Wait(3000);
    std::fprintf(stderr, "structure: scroll range up to %d\n",
                 grid->Grid->View()->verticalScrollBar()->maximum());
    return frame.grab().save(out);
}

// Selects the transaction with the longest URL and saves the window as it then is, its width
// included.
bool SaveWithLongestUrl(CMainFrame& frame, const QString& out) {
    CGridStream* grid = frame.StreamGrid();
    if (!grid) return false;
    const HttpItem* longest = nullptr;
    for (const HttpItem* item : frame.Store().Items())
        if (!longest || item->Url.size() > longest->Url.size()) longest = item;
    if (!longest) return false;
    std::fprintf(stderr, "longest URL: %zu characters; window %dx%d\n", longest->Url.size(),
                 frame.width(), frame.height());
    grid->SelectItem(longest->Id, true);
    Wait(500);
    std::fprintf(stderr, "after the selection: window %dx%d\n", frame.width(), frame.height());
    return frame.grab().save(out);
}

}  // namespace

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
    if (argc > 4) QSettings().setValue("Layout/Theme/CurrentTheme", std::atoi(argv[4]));
    if (argc > 3 && std::string(argv[3]) == "tree")
        QSettings().setValue("Layout/GridControl1000/TreeViewMode", 1);
    AppSettings settings;
    int shown = 0;
    {
        CMainFrame frame(settings);
        if (!frame.Create()) return 1;
        frame.resize(1500, 900);
        frame.show();
        QDeadlineTimer deadline((argc > 2 ? std::atoi(argv[2]) : 3) * 1000);
        while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const QString out = QString::fromLocal8Bit(argv[1]);
        const QString option = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
        if (option == "menu" || option.startsWith("menu:"))
            shown = SaveWithContextMenu(frame, out, option.mid(5)) ? 1 : 0;
        else if (option == "longurl")
            shown = SaveWithLongestUrl(frame, out) ? 1 : 0;
        else if (option == "many")
            shown = SaveWithMany(frame, out) ? 1 : 0;
        else if (option == "structure")
            shown = SaveWithStructureOpen(frame, out) ? 1 : 0;
        else if (option == "details" || option.startsWith("details:"))
            shown = SaveWithDetails(frame, out, option.mid(8)) ? 1 : 0;
        else if (const QString kind = option.section(':', 0, 0);
                 kind == "image" || kind == "json" || kind == "xml")
            shown = SaveWithDetails(frame, out, option.section(':', 1), kind) ? 1 : 0;
        else
            shown = frame.grab().save(out) ? 1 : 0;
    }
    return shown ? 0 : 1;
}
