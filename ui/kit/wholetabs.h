// Keeps a tab bar that scrolls from showing a tab in part. A row of whole captions too wide for
// its bar scrolls so that the current tab is whole, and wherever that leaves the row, the tab at
// its far end is cut; what is left of its caption reads as a word of its own ("g Rules" of
// "Highlighting Rules"). The bar's scroll position is Qt's own and cannot be made to stop at a
// tab's edge, so the bar paints as it does and the part of any tab it shows cut is painted over
// with the bar's background: the row shows whole tabs only, the scroll buttons say there are
// more, and a click where the cut tab lies still brings it up, as its tooltip still names it.
#pragma once

#include <QObject>
#include <QRect>

class QTabBar;

class WholeTabsOnly final : public QObject {
    Q_OBJECT
public:
    // Watches bar's painting; bar owns the watcher.
    static void Install(QTabBar* bar);
    // The part of bar that tabs are painted in: all of it but its scroll buttons.
    static QRect TabArea(const QTabBar& bar);
    // Whether tab index of bar lies partly outside the tab area, so that it is painted over.
    static bool IsCut(const QTabBar& bar, int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WholeTabsOnly(QTabBar* bar);
};
