/*
 * Keeps one QAction per numeric id, owned by the registry as QObject parent, with a separate map
 * of handlers. Add creates each action disabled; its triggered signal looks up the handler at that
 * moment, runs it if any, then emits Triggered(id). Attach stores a handler and enables the
 * action, so widgets made earlier from the same action start working without being rebuilt.
 */
#include "ribboncommands.h"

CommandRegistry::CommandRegistry(QObject* parent) : QObject(parent) {}

QAction* CommandRegistry::Add(int id, const QString& caption, const QString& tooltip,
                              const QIcon& icon) {
    auto it = m_actions.find(id);
    QAction* action = nullptr;
    if (it == m_actions.end()) {
        action = new QAction(this);
        // The id stored in the action's data is what IdOf reads back.
        action->setData(id);
        action->setEnabled(false);
        // The handler is looked up at trigger time, not connection time, so a later Attach or a
        // replaced handler takes effect. Triggered is emitted even when no handler exists.
        connect(action, &QAction::triggered, this, [this, id] {
            auto h = m_handlers.find(id);
            if (h != m_handlers.end() && h->second) h->second();
            emit Triggered(id);
        });
        m_actions.emplace(id, action);
    } else {
        action = it->second;
    }
    // Adding an id again overwrites caption and tooltip, but replaces the icon only when a
    // non-null one is given.
    action->setText(caption);
    // An empty tooltip falls back to the caption, while the status tip stays empty.
    action->setToolTip(tooltip.isEmpty() ? caption : tooltip);
    action->setStatusTip(tooltip);
    if (!icon.isNull()) action->setIcon(icon);
    return action;
}

QAction* CommandRegistry::Action(int id) const {
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

void CommandRegistry::Attach(int id, std::function<void()> handler) {
    QAction* action = Action(id);
    if (!action) action = Add(id, QString::number(id), {});
    // A second Attach replaces the earlier handler.
    m_handlers[id] = std::move(handler);
    action->setEnabled(true);
}

void CommandRegistry::SetEnabled(int id, bool enabled) {
    if (QAction* action = Action(id)) action->setEnabled(enabled);
}

bool CommandRegistry::IsEnabled(int id) const {
    QAction* action = Action(id);
    return action && action->isEnabled();
}

std::vector<QAction*> CommandRegistry::Actions() const {
    std::vector<QAction*> out;
    out.reserve(m_actions.size());
    // std::map iterates in key order, so actions come out sorted by ascending id.
    for (const auto& [id, action] : m_actions) out.push_back(action);
    return out;
}

int CommandRegistry::IdOf(const QAction* action) const {
    // Returns 0 for nullptr, and for an action whose data holds no int.
    return action ? action->data().toInt() : 0;
}
