// A docking pane whose window is made the first time the pane is actually on show (a pane
// behind another tab of its group is not), through a factory given at construction.
#pragma once

#include <QDockWidget>
#include <functional>

class DockPane final : public QDockWidget {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*(QWidget* parent)>;

    DockPane(int id, const QString& caption, Factory factory, QWidget* parent);
    DockPane(const DockPane&) = delete;
    DockPane& operator=(const DockPane&) = delete;

    int Id() const { return m_id; }
    bool HasWindow() const { return widget() != nullptr; }
    // On show: open, and the current tab of its group when it has one. isVisible() is not
    // enough: a pane behind another tab of its group stays visible to Qt.
    bool IsOnShow() const { return m_onShow && isVisible(); }
    // Makes the window now when it does not exist yet.
    void EnsureWindow();

signals:
    // The pane asked for its window (made now or already there): the owner refreshes it.
    void WindowRequested(int id);

private:
    int m_id;
    Factory m_factory;
    bool m_onShow = false;  // as the last visibilityChanged said
};
