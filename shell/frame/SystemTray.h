// The program's icon in the desktop's notification area, with its menu, its double click and
// the start-up balloon.
//
// Many Linux desktops have no notification area, and panels that have one come, go and restart
// while the program runs. None of that is an error: without a notification area the icon is
// simply not there, and the program works as it does with one. The availability is asked again
// every two seconds; when a notification area appears (the first one, or a restarted panel) the
// icon is added to it again with the same icon and menu, and when it goes, whoever hid a window
// in it is told, so that the window is not left where nobody can reach it.
#pragma once

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>

class QMenu;
class QTimer;

class CSystemTray final : public QObject {
    Q_OBJECT
public:
    // available: whether the desktop has a notification area at this moment.
    explicit CSystemTray(std::function<bool()> available, QObject* parent = nullptr);
    ~CSystemTray() override;
    CSystemTray(const CSystemTray&) = delete;
    CSystemTray& operator=(const CSystemTray&) = delete;

    // Adds the icon, without a tooltip, with menu as its context menu (not owned). Without a
    // notification area the add waits for one to appear.
    void Create(const QIcon& icon, QMenu* menu);
    // The balloon over the icon for 10 seconds, without an icon of its own; false when no icon
    // is shown or the desktop shows no balloons.
    bool ShowBalloon(const QString& title, const QString& text);
    // What a click on the icon does: a double click asks for the menu's default entry (and so
    // does a single activation, the only one that desktops speaking the D-Bus notifier protocol
    // report); everything else is left to the desktop (the context menu) or ignored.
    void OnTrayNotification(QSystemTrayIcon::ActivationReason reason);
    // A notification area appeared: the icon is added again, or for the first time when its add
    // was waiting.
    void OnTaskbarCreated();
    // Takes the icon away for good (at shut-down).
    void RemoveIcon();
    // Compares the notification area with the last look; runs on a timer.
    void Poll();

    // The icon once it was added; null until then.
    QSystemTrayIcon* Icon() const { return m_icon; }
    bool IconShown() const { return !IconHidden; }
    // How often the icon was put into a notification area.
    int AddCount() const { return m_adds; }

signals:
    // The icon was double-clicked: the menu's default entry is wanted.
    void DefaultCommand();
    // The notification area went away while the icon was in it.
    void TrayGone();

private:
    void AddIcon();

    std::function<bool()> m_available;
    QIcon m_image;
    QMenu* m_menu = nullptr;
    QSystemTrayIcon* m_icon = nullptr;
    QTimer* m_watch = nullptr;
    bool m_created = false;
    bool m_trayThere = false;
    bool IconHidden = true;
    bool IconRemoved = true;
    bool AddPending = false;
    int m_adds = 0;
    int m_balloonTries = 0;
};
