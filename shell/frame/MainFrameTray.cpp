// The tray icon, its menu and minimising to it.
#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTimer>

#include "FrameIds.h"
#include "MainFrame.h"
#include "SystemTray.h"
#include "app/StringTable.h"
#include "kit/ribboncommands.h"
#include "kit/ribbonicons.h"

namespace {

QString StringText(unsigned id) { return QString::fromUtf8(LoadStringText(id).c_str()); }

}  // namespace

bool CMainFrame::TrayAvailable() const {
    return m_views.trayAvailable ? m_views.trayAvailable()
                                 : QSystemTrayIcon::isSystemTrayAvailable();
}

QSystemTrayIcon* CMainFrame::TrayIcon() const { return m_tray ? m_tray->Icon() : nullptr; }

QMenu* CMainFrame::CreateTrayMenu() {
    auto* menu = new QMenu("Tray", this);
    menu->setObjectName("TrayMenu");
    // The entries run the frame's own commands, so they do what the ribbon's do.
    const auto entry = [this, menu](int id, const char* text) {
        QAction* action = menu->addAction(text);
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] {
            if (QAction* command = m_commands->Action(id)) command->trigger();
        });
        return action;
    };
    QAction* open = entry(FrameId::CmdTrayOpen, "Open Tracewell");
    menu->setDefaultAction(open);  // shown bold; what a double click does
    QAction* minimize = entry(FrameId::CmdMinimizeToTray, "Minimize to Tray");
    minimize->setCheckable(true);
    menu->addSeparator();
    entry(FrameId::CmdAbout, "About...");
    entry(FrameId::CmdExit, "Exit");
    connect(menu, &QMenu::aboutToShow, this, [minimize] {
        minimize->setChecked(QSettings().value("Settings/App/MinimizeToTray", 1).toInt() != 0);
    });
    return menu;
}

void CMainFrame::CreateTrayIcon() {
    m_trayMenu = CreateTrayMenu();
    m_tray = new CSystemTray([this] { return TrayAvailable(); }, this);
    // Posted, as a command from the icon is: the click has finished before the window moves.
    connect(m_tray, &CSystemTray::DefaultCommand, this, [this] {
        QTimer::singleShot(0, this, [this] {
            if (QAction* open = m_commands->Action(FrameId::CmdTrayOpen)) open->trigger();
        });
    });
    // A window hidden in a notification area that went away would be out of reach.
    connect(m_tray, &CSystemTray::TrayGone, this, [this] {
        if (m_created && !m_shutDown && isHidden() && isMinimized()) show();
    });
    m_tray->Create(ProgramIcon(), m_trayMenu);
}

void CMainFrame::ShowStartupBalloon() {
    if (m_tray) m_tray->ShowBalloon(StringText(128), StringText(23380));
}

void CMainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized()) return;
    // Hidden from inside the state change the window manager would still be finishing the
    // minimise; hide once it is done.
    QTimer::singleShot(0, this, [this] { HideToTrayIfMinimized(); });
}

void CMainFrame::HideToTrayIfMinimized() {
    if (!isMinimized() || !isVisible()) return;
    QSettings profile;
    if (profile.value("Settings/App/MinimizeToTray", 1).toInt() == 0) return;
    // Without an icon on show a hidden window could never be brought back: stay minimised.
    if (!m_tray || !m_tray->IconShown() || !TrayAvailable()) return;
    hide();
}
