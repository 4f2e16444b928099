// Counts the events of one type that reach the objects it watches, for tests that show what a
// change no longer causes (a repaint, a layout) beside what it still does.
#pragma once

#include <QEvent>
#include <QObject>

class EventCount final : public QObject {
public:
    explicit EventCount(QEvent::Type type) : m_type(type) {}
    int count = 0;

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == m_type) ++count;
        return false;
    }

private:
    QEvent::Type m_type;
};
