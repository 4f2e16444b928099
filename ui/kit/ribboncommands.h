// Commands of the ribbon, the backstage and the accelerators, by numeric id. Each id has one
// QAction; widgets show it, handlers attach to it later without the ribbon being rebuilt. A
// command nobody has attached to stays disabled, so an unfinished feature cannot be clicked.
#pragma once

#include <QAction>
#include <QObject>
#include <functional>
#include <map>
#include <vector>

class CommandRegistry final : public QObject {
    Q_OBJECT
public:
    explicit CommandRegistry(QObject* parent = nullptr);
    CommandRegistry(const CommandRegistry&) = delete;
    CommandRegistry& operator=(const CommandRegistry&) = delete;

    // Creates the command (disabled) or, when it exists, updates its texts and icon.
    QAction* Add(int id, const QString& caption, const QString& tooltip, const QIcon& icon = {});
    // nullptr for an id that was never added.
    QAction* Action(int id) const;
    bool Contains(int id) const { return m_actions.count(id) != 0; }
    // Binds the handler that runs when the command is triggered and enables the command.
    // Attaching to an unknown id creates it with the id as caption, so nothing is lost.
    void Attach(int id, std::function<void()> handler);
    void SetEnabled(int id, bool enabled);
    bool IsEnabled(int id) const;
    std::vector<QAction*> Actions() const;
    int IdOf(const QAction* action) const;

signals:
    void Triggered(int id);

private:
    std::map<int, QAction*> m_actions;
    std::map<int, std::function<void()>> m_handlers;
};
