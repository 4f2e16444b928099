// Rows inserted into the report view without laying out every row again.
//
// QTreeView keeps one entry per shown row. On an insertion at the top level or under an expanded
// row anywhere but after its last child, it drops them all and builds them again on the next
// turn of the event loop, asking the model about every shown row: at a million rows that is tens
// of milliseconds for every batch a live capture hands over, and a batch comes every 50 ms. A
// batch of the URL tree lands in a thousand folders at once, each an insertion of its own.
//
// Here the rows of a batch wait, wherever they go, and join the list when the batch ends: rows
// appended to the top level (the capture's usual case) at its end; top-level rows among the
// others of a list without child rows by moving the entries after the first new row down in
// place, without reading the entries above it; anything else in one pass that reads the list
// and one that moves its rows down in place to make room for the new ones. Anything unexpected,
// or any doubt about the list matching the model, takes QTreeView's own way.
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

// QTreeView finds each changed row of a range in its list of shown rows by a search that, for a
// row it does not show, reads the whole list: a range under a collapsed folder of thousands of
// leaves cost its length times the shown rows (tens of milliseconds a batch in a live capture,
// whose updates land in folders the user never opened). Such rows have nothing on show to
// repaint or measure, and the view keeps no editors, so the notice ends here; assistive tools
// still hear of it.
void ReportTreeView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                 const QList<int>& roles) {
    if (topLeft.isValid() && !RowsOnShow(topLeft.parent()) && !QAccessible::isActive() &&
        TreePrivate(this)->editorIndexHash.isEmpty()) {
        return;
    }
    QTreeView::dataChanged(topLeft, bottomRight, roles);
}

bool ReportTreeView::RowsOnShow(const QModelIndex& parent) const {
    if (!parent.isValid()) return true;
    const QTreeViewPrivate* d = TreePrivate(const_cast<ReportTreeView*>(this));
    // A layout to come lays every row out again: its own look decides.
    if (d->delayedPendingLayout || parent == rootIndex()) return true;
    for (QModelIndex above = parent; above.isValid() && above != rootIndex();
         above = above.parent()) {
        if (!d->isIndexExpanded(above)) return false;
    }
    return true;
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
    m_waitingAncestors.clear();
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
    if (rows.empty()) {
        // The merge walks down to the parent and passes over every other expanded row whole.
        for (QModelIndex above = parent; above.isValid(); above = above.parent())
            m_waitingAncestors.push_back(above.internalId());
    }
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
    } else if (m_waitingRows.size() == 1 && topRows != nullptr &&
               items.size() + static_cast<qsizetype>(topRows->size()) == topCount) {
        // Only top-level rows went in, some among the old ones, and no row shows rows of its
        // own (every old top row is one entry): the entries from the first new row on move down
        // in place. A batch that lands just above the last rows of a million, as one sorted by
        // time does when a transaction started before the last one shown, then moves those few
        // and reads none of the entries above them.
        const auto count = static_cast<qsizetype>(topRows->size());
        const qsizetype first = topRows->front();
        if (first > 0 && items[first - 1].index != m->index(first - 1, 0)) return false;
        QList<QTreeViewItem> added(count);
        for (qsizetype k = 0; k < count; ++k) {
            if (!newItem({}, (*topRows)[static_cast<size_t>(k)], -1, 0, &added[k])) return false;
        }
        for (qsizetype i = first; i < items.size(); ++i) {
            if (items[i].parentItem != -1 || items[i].expanded) return false;
        }
        qsizetype from = items.size() - 1;
        items.resize(items.size() + count);
        qsizetype k = count - 1;
        for (qsizetype row = items.size() - 1; k >= 0; --row) {
            if ((*topRows)[static_cast<size_t>(k)] == row) {
                items[row] = added[k--];
                continue;
            }
            QTreeViewItem moved = items[from--];
            moved.index = m->IndexMovedTo(moved.index, static_cast<int>(row));
            moved.hasMoreSiblings = true;
            items[row] = moved;
        }
        items.back().hasMoreSiblings = false;
        firstChanged = std::max<qsizetype>(first - 1, 0);
    } else {
        // Rows going in anywhere else: one pass over the list reads where each new row goes
        // and what changes in the rows already there, leaving the list as it is should the list
        // and the model disagree; then the list grows at its end and its rows move down into
        // their places from the last one back, the rows above the first new one not at all. A
        // shown row with nothing waiting below it is passed over whole.
        struct Parent {
            qsizetype OldItem, NewItem, End;  // End: one past its last descendant in the list
            const std::vector<int>* Waiting;
            size_t Next;  // the first of Waiting not yet placed
            int Row;      // the model row of its next child
            QModelIndex Index;
            uint Level;
            size_t AddedFrom;     // the new rows placed before it
            qsizetype LastOld;    // its last child in the list so far
            bool LastIsNew;       // a new row went in after LastOld
            qsizetype LastChild;  // in the merged list
        };
        struct Added {
            qsizetype Before;  // the row of the list that it goes in above (the list's size: last)
            QTreeViewItem Item;
        };
        struct Grown {
            qsizetype Item;
            uint Total;
        };
        std::sort(m_waitingAncestors.begin(), m_waitingAncestors.end());
        m_waitingAncestors.erase(std::unique(m_waitingAncestors.begin(), m_waitingAncestors.end()),
                                 m_waitingAncestors.end());
        std::vector<Added> added;
        std::vector<std::pair<qsizetype, int>> renumbered;  // row of the list, its new model row
        std::vector<std::pair<qsizetype, bool>> siblings;   // row of the list, more siblings
        std::vector<Grown> grown;                           // expanded rows with new rows below
        const QTreeViewItem* old = items.constData();
        const qsizetype oldSize = items.size();
        std::vector<Parent> open{{-1, -1, oldSize, topRows, 0, 0, {}, 0, 0, -1, false, -1}};
        qsizetype i = 0;
        while (!open.empty()) {
            Parent& p = open.back();
            const auto here = static_cast<qsizetype>(added.size()) + i;  // in the merged list
            if (p.Waiting != nullptr && p.Next < p.Waiting->size() &&
                (*p.Waiting)[p.Next] == p.Row) {
                Added row{i, {}};
                if (!newItem(p.Index, p.Row, static_cast<int>(p.NewItem), p.Level, &row.Item))
                    return false;
                firstChanged = std::min(firstChanged, p.LastChild >= 0 ? p.LastChild : here);
                p.LastChild = here;
                p.LastIsNew = true;
                added.push_back(row);
                ++p.Next;
                ++p.Row;
                continue;
            }
            if (i >= p.End) {
                // Rows the model does not have under the parent: the list was not what it seemed.
                if (p.Waiting != nullptr && p.Next < p.Waiting->size()) return false;
                if (p.LastIsNew) {
                    added.back().Item.hasMoreSiblings = false;
                    if (p.LastOld >= 0) siblings.emplace_back(p.LastOld, true);
                } else if (p.LastOld >= 0) {
                    siblings.emplace_back(p.LastOld, false);
                }
                if (p.OldItem >= 0 && added.size() > p.AddedFrom)
                    grown.push_back({p.OldItem, static_cast<uint>(here - p.NewItem - 1)});
                open.pop_back();
                continue;
            }
            const QTreeViewItem& item = old[i];
            if (item.parentItem != p.OldItem) return false;
            if (p.Next > 0) renumbered.emplace_back(i, p.Row);
            p.LastOld = i;
            p.LastIsNew = false;
            p.LastChild = here;
            ++p.Row;
            const qsizetype end = i + 1 + (item.expanded ? static_cast<qsizetype>(item.total) : 0);
            ++i;
            if (!item.expanded) continue;
            if (std::binary_search(m_waitingAncestors.begin(), m_waitingAncestors.end(),
                                   item.index.internalId())) {
                open.push_back({i - 1, here, end, waitingOf(item.index.internalId()), 0, 0,
                                item.index, item.level + 1u, added.size(), -1, false, -1});
            } else {
                i = end;  // no rows wait below it: its rows only move
            }
        }
        if (i != oldSize) return false;

        QTreeViewItem* rows = items.data();
        for (const auto& [at, row] : renumbered)
            rows[at].index = m->IndexMovedTo(rows[at].index, row);
        for (const auto& [at, more] : siblings) rows[at].hasMoreSiblings = more;
        for (const Grown& g : grown) {
            rows[g.Item].total = g.Total;
            rows[g.Item].hasChildren = true;
        }
        if (!added.empty()) {
            items.resize(oldSize + static_cast<qsizetype>(added.size()));
            rows = items.data();
            // An old row's parent moves down by the new rows above it.
            qsizetype cachedFrom = -2, cachedTo = -2;
            const auto movedTo = [&](qsizetype parent) {
                if (parent < 0 || parent < added.front().Before) return parent;
                if (parent != cachedFrom) {
                    const auto above = std::upper_bound(
                        added.begin(), added.end(), parent,
                        [](qsizetype at, const Added& a) { return at < a.Before; });
                    cachedFrom = parent;
                    cachedTo = parent + (above - added.begin());
                }
                return cachedTo;
            };
            qsizetype from = oldSize - 1;
            qsizetype to = oldSize + static_cast<qsizetype>(added.size()) - 1;
            for (auto a = added.rbegin(); a != added.rend(); ++a) {
                for (; from >= a->Before; --from, --to) {
                    rows[to] = rows[from];
                    rows[to].parentItem = static_cast<int>(movedTo(rows[to].parentItem));
                }
                rows[to--] = a->Item;
            }
        }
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
