// Test-only tool: shows the main frame on the current display, lets it read traffic for a few
// seconds and saves a picture of the window.
// Usage: test_frame_screenshot OUT.png [SECONDS] [menu[:SUBMENU]]
// With "menu", two rows are selected and the grid's context menu is opened on the second one as a
// right click opens it; the picture is then of the whole screen, menu included. With a sub-menu's
// title after the colon, that sub-menu is opened too.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <cstdio>

#include "AppSettings.h"
#include "frame/MainFrame.h"
#include "grid/GridStream.h"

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
        else
            shown = frame.grab().save(out) ? 1 : 0;
    }
    return shown ? 0 : 1;
}
