// Rows inserted into the report view without laying out every row again.
//
// QTreeView keeps one entry per shown row. On an insertion at the top level or under an expanded
// row anywhere but after its last child, it drops them all and builds them again on the next
// turn of the event loop, asking the model about every shown row: at a million rows that is tens
// of milliseconds for every batch a live capture hands over, and a batch comes every 50 ms. A
// batch of the URL tree lands in a thousand folders at once, each an insertion of its own.
//
// Here the rows of a batch wait, wherever they go, and join the list when the batch ends: rows
// appended to the top level (the capture's usual case) at its end, anything else in one pass
// that copies the list with the new rows in their places. Anything unexpected, or any doubt
// about the list matching the model, takes QTreeView's own way.
#include <QAccessible>
#include <QTreeView>
#include <algorithm>
#include <climits>
#include <numeric>
// After the public headers, which it needs.
#include <QtWidgets/private/qtreeview_p.h>

#include "kit/reportcontrol.h"

namespace {

// The key of the top level among the parents whose rows wait; no index has it as internal id.
constexpr quintptr kTopLevel = ~quintptr{0};

QTreeViewPrivate* TreePrivate(QTreeView* view) {
    return static_cast<QTreeViewPrivate*>(QObjectPrivate::get(view));
}

}  // namespace

void ReportTreeView::rowsInserted(const QModelIndex& parent, int start, int end) {
    if (WaitRows(parent, start, end)) {
        QAbstractItemView::rowsInserted(parent, start, end);
        return;
    }
    // Every row is laid out instead when rows left waiting no longer match what the model
    // holds, or while the model keeps persistent indexes out of Qt's list, where Qt's own way
    // would take an expanded row for a collapsed one.
    const auto* m = qobject_cast<const ReportModel*>(model());
    if (m_waitingFrom >= 0 || (m != nullptr && m->IndexesSetAside())) {
        DropWaitingRows();
        scheduleDelayedItemsLayout();
    }
    QTreeView::rowsInserted(parent, start, end);
}

void ReportTreeView::reset() {
    DropWaitingRows();
    QTreeView::reset();
}

void ReportTreeView::doItemsLayout() {
    // A layout reads every row from the model, the waiting ones included.
    DropWaitingRows();
    QTreeView::doItemsLayout();
}

void ReportTreeView::DropWaitingRows() {
    m_waitingRows.clear();
    m_firstChildren.clear();
    m_waitingFrom = -1;
}

bool ReportTreeView::WaitRows(const QModelIndex& parent, int start, int end) {
    QTreeViewPrivate* d = TreePrivate(this);
    const auto* m = qobject_cast<const ReportModel*>(model());
    // A pending layout rebuilds the list anyway; hidden rows and assistive tools' row tables are
    // kept by Qt's own layout only.
    if (m == nullptr || d->delayedPendingLayout || start < 0 || end < start ||
        rootIndex().isValid() || !d->hiddenIndexes.isEmpty() || QAccessible::isActive()) {
        return false;
    }
    if (parent.isValid() && (parent.model() != m || parent.column() != 0)) return false;
    if (m_waitingFrom >= 0 && d->viewItems.size() != m_waitingFrom) return false;
    // The first rows take Qt's own layout, which also learns the rows' height from them.
    if (d->viewItems.isEmpty()) return false;

    if (m_waitingFrom < 0) {
        m_waitingFrom = d->viewItems.size();
        // Qt's own look-up finds an expanded row through the model's list of persistent
        // indexes, out of which the model may keep rows during a batch: the rows expanded when
        // the batch began are read from the view's set once instead.
        m_expandedIds.clear();
        for (const QPersistentModelIndex& index : std::as_const(d->expandedIndexes)) {
            if (index.isValid()) m_expandedIds.push_back(index.internalId());
        }
        std::sort(m_expandedIds.begin(), m_expandedIds.end());
    }

    const int count = end - start + 1;
    quintptr key = kTopLevel;
    if (parent.isValid()) {
        const bool expanded =
            !(m->flags(parent) & Qt::ItemNeverHasChildren) &&
            std::binary_search(m_expandedIds.begin(), m_expandedIds.end(), parent.internalId());
        if (!expanded) {
            // A collapsed row shows none of its rows; only its branch sign may come.
            if (m->rowCount(parent) == count) m_firstChildren.push_back(parent.internalId());
            return true;
        }
        key = parent.internalId();
    }
    // The rows that wait under the parent already move down with the new ones above them.
    std::vector<int>& rows = m_waitingRows[key];
    const auto at = std::lower_bound(rows.begin(), rows.end(), start);
    for (auto r = at; r != rows.end(); ++r) *r += count;
    const auto first = rows.insert(at, static_cast<size_t>(count), 0);
    std::iota(first, first + count, start);
    return true;
}

void ReportTreeView::PlaceWaitingRows() {
    if (m_waitingFrom < 0) return;
    QTreeViewPrivate* d = TreePrivate(this);
    if (d->delayedPendingLayout) {
        DropWaitingRows();  // the layout to come reads them from the model
        return;
    }
    const bool merged = d->viewItems.size() == m_waitingFrom && MergeWaitingRows();
    std::vector<quintptr> firstChildren = std::move(m_firstChildren);
    DropWaitingRows();
    if (!merged) {
        scheduleDelayedItemsLayout();
        return;
    }
    if (firstChildren.empty()) return;
    // Rare (a row shown collapsed that had no rows), so a search of the list will do.
    std::sort(firstChildren.begin(), firstChildren.end());
    bool branchSigns = false;
    for (QTreeViewItem& item : d->viewItems) {
        if (!item.hasChildren && !item.expanded &&
            std::binary_search(firstChildren.begin(), firstChildren.end(),
                               item.index.internalId())) {
            item.hasChildren = true;
            branchSigns = true;
        }
    }
    if (branchSigns) viewport()->update();
}

bool ReportTreeView::MergeWaitingRows() {
    QTreeViewPrivate* d = TreePrivate(this);
    const auto* m = qobject_cast<const ReportModel*>(model());
    if (m == nullptr) return false;
    QList<QTreeViewItem>& items = d->viewItems;
    const auto waitingOf = [this](quintptr key) -> const std::vector<int>* {
        const auto it = m_waitingRows.find(key);
        return it == m_waitingRows.end() || it->second.empty() ? nullptr : &it->second;
    };
    const auto newItem = [&](const QModelIndex& parent, int row, int parentItem, uint level,
                             QTreeViewItem* item) {
        item->index = m->index(row, 0, parent);
        item->parentItem = parentItem;
        item->level = level;
        item->spanning = isFirstColumnSpanned(row, parent);
        item->hasChildren = d->hasVisibleChildren(item->index);
        item->hasMoreSiblings = true;
        // An expanded new row would show its own rows as well, which only a layout finds.
        return item->index.isValid() && !(item->hasChildren && d->isIndexExpanded(item->index));
    };
    // The item from which rows look different: the sibling above the first new row goes on
    // with its branch line.
    qsizetype firstChanged = items.size();

    const std::vector<int>* topRows = waitingOf(kTopLevel);
    const int topCount = m->rowCount();
    if (m_waitingRows.size() == 1 && topRows != nullptr &&
        topRows->front() == topCount - static_cast<int>(topRows->size())) {
        // Only appended to the top level: the rows go after the last one as they are.
        qsizetype previous = items.size() - 1;
        while (previous >= 0 && items[previous].parentItem != -1)
            previous = items[previous].parentItem;
        const int before = topRows->front();
        if ((previous < 0) != (before == 0)) return false;
        if (previous >= 0 && items[previous].index != m->index(before - 1, 0)) return false;
        QList<QTreeViewItem> added(static_cast<qsizetype>(topRows->size()));
        for (size_t k = 0; k < topRows->size(); ++k) {
            if (!newItem({}, before + static_cast<int>(k), -1, 0,
                         &added[static_cast<qsizetype>(k)]))
                return false;
        }
        added.back().hasMoreSiblings = false;
        if (previous >= 0) items[previous].hasMoreSiblings = true;
        firstChanged = std::max<qsizetype>(previous, 0);
        items.append(added);
    } else {
        // One pass over the list: each shown parent's children in model order, the new rows
        // among the old ones, which take their new row numbers and their parents' new places.
        struct Parent {
            qsizetype OldItem, NewItem, End;  // End: one past its last descendant in the list
            const std::vector<int>* Waiting;
            size_t Next;  // the first of Waiting not yet placed
            int Row;      // the model row of its next child
            QModelIndex Index;
            uint Level;
            qsizetype LastChild;
        };
        size_t waiting = 0;
        for (const auto& [key, rows] : m_waitingRows) waiting += rows.size();
        QList<QTreeViewItem> out;
        out.reserve(items.size() + static_cast<qsizetype>(waiting));
        std::vector<Parent> open{{-1, -1, items.size(), topRows, 0, 0, {}, 0, -1}};
        qsizetype i = 0;
        while (!open.empty()) {
            Parent& p = open.back();
            if (p.Waiting != nullptr && p.Next < p.Waiting->size() &&
                (*p.Waiting)[p.Next] == p.Row) {
                QTreeViewItem item;
                if (!newItem(p.Index, p.Row, static_cast<int>(p.NewItem), p.Level, &item))
                    return false;
                firstChanged = std::min(firstChanged, p.LastChild >= 0 ? p.LastChild : out.size());
                p.LastChild = out.size();
                out.append(item);
                ++p.Next;
                ++p.Row;
                continue;
            }
            if (i >= p.End) {
                // Rows the model does not have under the parent: the list was not what it seemed.
                if (p.Waiting != nullptr && p.Next < p.Waiting->size()) return false;
                if (p.LastChild >= 0) out[p.LastChild].hasMoreSiblings = false;
                if (p.NewItem >= 0) {
                    out[p.NewItem].total = static_cast<uint>(out.size() - p.NewItem - 1);
                    if (p.LastChild >= 0) out[p.NewItem].hasChildren = true;
                }
                open.pop_back();
                continue;
            }
            QTreeViewItem item = items[i];
            if (item.parentItem != p.OldItem) return false;
            if (p.Next > 0) item.index = m->IndexMovedTo(item.index, p.Row);
            item.parentItem = static_cast<int>(p.NewItem);
            item.hasMoreSiblings = true;
            p.LastChild = out.size();
            ++p.Row;
            out.append(item);
            const qsizetype at = out.size() - 1;
            const qsizetype end = i + 1 + (item.expanded ? static_cast<qsizetype>(item.total) : 0);
            ++i;
            if (item.expanded) {
                open.push_back({i - 1, at, end, waitingOf(item.index.internalId()), 0, 0,
                                item.index, item.level + 1u, -1});
            }
        }
        if (i != items.size()) return false;
        items.swap(out);
    }

    d->updateScrollBars();  // the scroll range counts the rows
    if (firstChanged < items.size()) {
        // Rows wholly below the viewport change nothing on show.
        const int top = d->coordinateForItem(static_cast<int>(firstChanged));
        if (top < viewport()->height()) {
            viewport()->update(
                QRect(0, std::max(top, 0), viewport()->width(), viewport()->height()));
        }
    }
    return true;
}
