// The tray icon and minimising to it.
#include <QEvent>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTimer>

#include "MainFrame.h"
#include "kit/ribbonicons.h"

bool CMainFrame::TrayAvailable() const {
    return m_views.trayAvailable ? m_views.trayAvailable()
                                 : QSystemTrayIcon::isSystemTrayAvailable();
}

void CMainFrame::CreateTrayIcon() {
    // Many desktops have no notification area; the frame works without the icon then.
    if (!TrayAvailable()) return;
    m_trayIcon = new QSystemTrayIcon(MakeCommandIcon(128, "Tracewell", 16), this);
    m_trayIcon->setToolTip("Tracewell");
    connect(m_trayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
                    RestoreFromTray();
            });
    m_trayIcon->show();
}

void CMainFrame::ShowStartupBalloon() {
    if (!m_trayIcon || !m_trayIcon->isVisible() || !QSystemTrayIcon::supportsMessages()) return;
    m_trayIcon->showMessage(
        windowTitle().isEmpty() ? QStringLiteral("Tracewell") : windowTitle(),
        "The Tracewell window can be opened anytime by double clicking on the icon here",
        QSystemTrayIcon::NoIcon, 10000);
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
    if (!m_trayIcon || !m_trayIcon->isVisible() || !TrayAvailable()) return;
    hide();
}

void CMainFrame::RestoreFromTray() {
    showNormal();
    raise();
    activateWindow();
}
