#include "wholetabs.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTabBar>
#include <QToolButton>

WholeTabsOnly::WholeTabsOnly(QTabBar* bar) : QObject(bar) {}

void WholeTabsOnly::Install(QTabBar* bar) {
    if (!bar || bar->findChild<WholeTabsOnly*>(QString(), Qt::FindDirectChildrenOnly)) return;
    bar->installEventFilter(new WholeTabsOnly(bar));
}

QRect WholeTabsOnly::TabArea(const QTabBar& bar) {
    // The scroll buttons are the bar's own tool buttons; Qt paints no tab under them.
    QRegion area(bar.rect());
    for (QToolButton* button :
         bar.findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (button->isVisible()) area -= button->geometry();
    // The buttons stand together at one end: what is left is one rectangle.
    return area.boundingRect();
}

bool WholeTabsOnly::IsCut(const QTabBar& bar, int index) {
    if (!bar.isTabVisible(index)) return false;
    const QRect tab = bar.tabRect(index);
    const QRect area = TabArea(bar);
    return tab.intersects(area) && !area.contains(tab);
}

bool WholeTabsOnly::eventFilter(QObject* watched, QEvent* event) {
    auto* bar = qobject_cast<QTabBar*>(watched);
    if (!bar || event->type() != QEvent::Paint) return false;
    // The bar paints first, whole; event() does not pass this filter again.
    static_cast<QObject*>(bar)->event(event);
    const QRect area = TabArea(*bar);
    QPainter painter(bar);
    for (int i = 0; i < bar->count(); ++i)
        if (IsCut(*bar, i))
            painter.fillRect(bar->tabRect(i) & area, bar->palette().color(bar->backgroundRole()));
    return true;
}
