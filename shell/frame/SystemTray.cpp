#include "SystemTray.h"

#include <QMenu>
#include <QTimer>

namespace {

constexpr int kWatchIntervalMs = 2000;
constexpr int kBalloonMs = 10000;
constexpr int kBalloonTries = 10;
constexpr int kBalloonRetryMs = 300;

}  // namespace

CSystemTray::CSystemTray(std::function<bool()> available, QObject* parent)
    : QObject(parent), m_available(std::move(available)) {
    m_watch = new QTimer(this);
    m_watch->setInterval(kWatchIntervalMs);
    connect(m_watch, &QTimer::timeout, this, &CSystemTray::Poll);
}

CSystemTray::~CSystemTray() { RemoveIcon(); }

void CSystemTray::Create(const QIcon& icon, QMenu* menu) {
    m_image = icon;
    m_menu = menu;
    m_created = true;
    m_trayThere = m_available();
    if (m_trayThere)
        AddIcon();
    else
        AddPending = true;
    m_watch->start();
}

void CSystemTray::AddIcon() {
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(m_image, this);
        m_icon->setContextMenu(m_menu);
        connect(m_icon, &QSystemTrayIcon::activated, this, &CSystemTray::OnTrayNotification);
    } else if (m_icon->isVisible()) {
        // Taken off and put back: a panel that restarted forgets the icons it had.
        m_icon->hide();
    }
    m_icon->show();
    IconHidden = IconRemoved = AddPending = false;
    ++m_adds;
}

bool CSystemTray::ShowBalloon(const QString& title, const QString& text) {
    if (!m_icon || IconHidden || !QSystemTrayIcon::supportsMessages()) return false;
    const QRect place = m_icon->geometry();
    if (place.isEmpty() || place.topLeft().isNull()) {
        // Just added, the panel has not placed the icon yet, and a balloon would point at the
        // corner of the screen: it follows once the icon is in its place.
        if (m_balloonTries++ < kBalloonTries) {
            QTimer::singleShot(kBalloonRetryMs, this,
                               [this, title, text] { ShowBalloon(title, text); });
            return true;
        }
    }
    m_icon->showMessage(title, text, QSystemTrayIcon::NoIcon, kBalloonMs);
    return true;
}

void CSystemTray::OnTrayNotification(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
        emit DefaultCommand();
}

void CSystemTray::OnTaskbarCreated() {
    if (!m_created || (IconRemoved && !AddPending)) return;
    AddIcon();
}

void CSystemTray::Poll() {
    const bool there = m_available();
    const bool was = m_trayThere;
    m_trayThere = there;
    if (there && !was) {
        OnTaskbarCreated();
    } else if (!there && was && !IconHidden) {
        // The icon waits for the next notification area.
        IconHidden = true;
        AddPending = true;
        emit TrayGone();
    }
}

void CSystemTray::RemoveIcon() {
    m_watch->stop();
    AddPending = false;
    if (m_icon) m_icon->hide();
    IconHidden = IconRemoved = true;
}
