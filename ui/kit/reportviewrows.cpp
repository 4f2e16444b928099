// Rows appended to the report view without laying out every row again.
//
// QTreeView keeps one entry per shown row. On any insertion at the top level or under an expanded
// row it drops them all and builds them again on the next turn of the event loop: at a million
// rows that is tens of milliseconds for every batch a live capture hands over, and a batch comes
// every 50 ms. Rows appended after the last child of the top level or of an expanded row (the
// capture's usual case) are added to that list in place here; anything else, or any doubt about
// the list matching the model, takes QTreeView's own way.
#include <QAccessible>
#include <QTreeView>
// After the public headers, which it needs.
#include <QtWidgets/private/qtreeview_p.h>

#include "kit/reportcontrol.h"

void ReportTreeView::rowsInserted(const QModelIndex& parent, int start, int end) {
    if (!AppendViewRows(parent, start, end)) {
        QTreeView::rowsInserted(parent, start, end);
        return;
    }
    QAbstractItemView::rowsInserted(parent, start, end);
}

bool ReportTreeView::AppendViewRows(const QModelIndex& parent, int start, int end) {
    auto* d = static_cast<QTreeViewPrivate*>(QObjectPrivate::get(this));
    QAbstractItemModel* m = model();
    // A pending layout rebuilds the list anyway; hidden rows and assistive tools' row tables are
    // kept by Qt's own layout only.
    if (m == nullptr || d->delayedPendingLayout || start <= 0 || end < start ||
        rootIndex().isValid() || !d->hiddenIndexes.isEmpty() || QAccessible::isActive()) {
        return false;
    }
    if (parent.isValid() && (parent.model() != m || parent.column() != 0)) return false;
    if (end != m->rowCount(parent) - 1) return false;  // not an append

    QList<QTreeViewItem>& items = d->viewItems;
    int parentItem = -1;
    if (parent.isValid()) {
        // A collapsed parent shows none of its rows, and finding its entry is a search.
        if (!d->isIndexExpanded(parent)) return false;
        parentItem = d->viewIndex(parent);
        if (parentItem < 0 || !items[parentItem].expanded) return false;
    }
    const qsizetype pos = parentItem < 0
                              ? items.size()
                              : parentItem + 1 + static_cast<qsizetype>(items[parentItem].total);
    if (pos > items.size() || pos <= parentItem + 1) return false;
    // The row shown last under the parent, reached from the entry before the new ones up through
    // its parents: it must be the model's row just before the new ones.
    int previous = static_cast<int>(pos) - 1;
    while (previous >= 0 && items[previous].parentItem != parentItem)
        previous = items[previous].parentItem;
    if (previous < 0 || items[previous].index != m->index(start - 1, 0, parent)) return false;

    const int count = end - start + 1;
    const uint level = parentItem < 0 ? 0u : items[parentItem].level + 1u;
    d->insertViewItems(static_cast<int>(pos), count, QTreeViewItem());
    items[previous].hasMoreSiblings = true;
    for (int k = 0; k < count; ++k) {
        QTreeViewItem& item = items[pos + k];
        item.index = m->index(start + k, 0, parent);
        item.parentItem = parentItem;
        item.level = level;
        item.spanning = isFirstColumnSpanned(start + k, parent);
        item.hasMoreSiblings = k + 1 < count;
        item.hasChildren = d->hasVisibleChildren(item.index);
    }
    for (int i = parentItem; i > -1; i = items[i].parentItem) items[i].total += count;

    d->updateScrollBars();  // the scroll range counts the rows
    // Only the rows from the previous sibling down look different (its branch line goes on);
    // while the user looks at older rows, nothing on show changed.
    const int top = d->coordinateForItem(previous);
    if (top < viewport()->height()) {
        viewport()->update(QRect(0, std::max(top, 0), viewport()->width(), viewport()->height()));
    }
    return true;
}
