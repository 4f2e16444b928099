#include "kit/reportmodel.h"

#include <QAccessible>
#include <QFont>
#include <QPersistentModelIndex>
#include <algorithm>
#include <map>
#include <string_view>
// After the public headers, which it needs.
#include <QtCore/private/qabstractitemmodel_p.h>

#include "kit/reportsort.h"

namespace {

const ReportModel::RowList kNoRows;

// Group values are looked up by the text in place, without a string made for each row.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Sorting ignores the case of ASCII letters only, as a byte compare of folded texts does.
void FoldAscii(std::string& text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
}

// For every insertion that is not an append, Qt looks at each persistent index of the model (the
// view's expanded rows, the selection, the focus) and asks the model for its parent, to find the
// ones that move down. With a thousand folders open and a thousand insertions in a batch, that
// is a million questions a batch. Only indexes right under a parent that rows go into can move,
// so the others sit the batch out of Qt's list and go back when it ends. Each is held
// meanwhile, so that none is freed while out of the list.
//
// While they are out, Qt's views cannot tell them persistent: the report view asks its set of
// expanded rows itself, and lays every row out again on any insertion it does not place. An
// index made during the batch for one of those rows and kept would be a second one for the same
// row in Qt's list; nothing that runs on an insertion keeps one (the selection makes them only
// under the parent that rows go into), and one is reported.
class SetAsidePersistentIndexes {
public:
    SetAsidePersistentIndexes(QAbstractItemModel& model,
                              const std::function<bool(const QModelIndex&)>& mayMove)
        : m_d(static_cast<QAbstractItemModelPrivate*>(QObjectPrivate::get(&model))) {
        auto& indexes = m_d->persistent.indexes;
        for (auto it = indexes.cbegin(); it != indexes.cend(); ++it) {
            if (!mayMove(it.key())) m_held.emplace_back(it.key());
        }
        for (const QPersistentModelIndex& held : m_held) {
            const auto it = indexes.constFind(held);
            if (it == indexes.cend()) continue;
            m_aside.push_back(it.value());
            indexes.erase(it);
        }
        // Qt walks the whole table for each insertion, the free slots as well.
        if (!m_aside.empty()) indexes.squeeze();
    }
    ~SetAsidePersistentIndexes() {
        auto& indexes = m_d->persistent.indexes;
        for (QPersistentModelIndexData* data : m_aside) {
            if (indexes.contains(data->index)) {
                qWarning(
                    "ReportModel: a second persistent index was made for a row during an "
                    "insertion");
            }
            indexes.insert(data->index, data);
        }
        // Released only now that Qt's list holds them again.
        m_held.clear();
    }
    SetAsidePersistentIndexes(const SetAsidePersistentIndexes&) = delete;
    SetAsidePersistentIndexes& operator=(const SetAsidePersistentIndexes&) = delete;

private:
    QAbstractItemModelPrivate* m_d;
    std::vector<QPersistentModelIndex> m_held;
    std::vector<QPersistentModelIndexData*> m_aside;
};

}  // namespace

ReportModel::ReportModel(const IReportCells& cells, QObject* parent)
    : QAbstractItemModel(parent), m_cells(cells) {}

int ReportModel::AddColumn(const ReportControlColumn& column) {
    m_columns.push_back(column);
    m_imageSlot.push_back(column.HasImage ? m_imageSlots++ : -1);
    return static_cast<int>(m_columns.size()) - 1;
}

int ReportModel::ColumnIndexById(int id) const {
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].Id == id) return static_cast<int>(i);
    }
    return -1;
}

uint32_t ReportModel::AddRecord(uint32_t itemData, uint32_t parent, int index) {
    const auto record = static_cast<uint32_t>(m_records.size());
    if (parent != kNone && parent >= m_records.size()) parent = kNone;
    m_records.push_back(Record{itemData, parent});
    if (parent != kNone) m_records[parent].Flags |= kHasChildren;
    RowList& siblings = parent == kNone ? m_topRecords : m_recordChildren[parent];
    if (index < 0 || static_cast<size_t>(index) >= siblings.size()) {
        NotePendingPlace(parent, siblings.size(), record);
        siblings.push_back(record);
    } else {
        NotePendingPlace(parent, static_cast<size_t>(index), record);
        siblings.insert(static_cast<size_t>(index), record);
    }
    m_images.resize(m_images.size() + static_cast<size_t>(m_imageSlots), int8_t{-1});
    m_tooltips.resize(m_tooltips.size() + static_cast<size_t>(m_imageSlots), 0);
    m_pending.push_back(record);
    if (parent == kNone) m_topOrderValid = false;
    return record;
}

void ReportModel::NotePendingPlace(uint32_t parent, size_t index, uint32_t record) {
    PendingPlaces& places = m_pendingPlaces[parent];
    if (places.GaveUp) return;
    if (places.At.size() == kPendingPlacesKept) {
        places.At = {};
        places.GaveUp = true;
        return;
    }
    const auto at = std::lower_bound(places.At.begin(), places.At.end(), index,
                                     [](const auto& place, size_t i) { return place.first < i; });
    for (auto later = at; later != places.At.end(); ++later) ++later->first;
    places.At.insert(at, {static_cast<uint32_t>(index), record});
}

const ReportModel::RowList& ReportModel::Children(uint32_t record) const {
    if (record == kNone) return m_topRecords;
    const auto it = m_recordChildren.find(record);
    return it == m_recordChildren.end() ? kNoRows : it->second;
}

void ReportModel::SetExpanded(uint32_t record, bool expanded) {
    if (record >= m_records.size()) return;
    if (expanded) {
        m_records[record].Flags |= kExpanded;
    } else {
        m_records[record].Flags &= static_cast<uint8_t>(~kExpanded);
    }
}

void ReportModel::SetHidden(uint32_t record) {
    if (record >= m_records.size() || IsHidden(record)) return;
    m_records[record].Flags |= kHidden;
    m_relayout = true;
}

bool ReportModel::SetCellImage(uint32_t record, int column, int image, std::string_view tooltip) {
    if (record >= m_records.size() || column < 0 || column >= ColumnCount()) return false;
    const int slot = m_imageSlot[static_cast<size_t>(column)];
    if (slot < 0) return false;
    const size_t at = record * static_cast<size_t>(m_imageSlots) + static_cast<size_t>(slot);
    m_images[at] = static_cast<int8_t>(image < 0 || image > 127 ? -1 : image);
    uint32_t index = 0;
    if (!tooltip.empty()) {
        if (m_tooltipPool[m_lastTooltip] != tooltip) {
            const auto [it, added] = m_tooltipIndex.emplace(
                std::string(tooltip), static_cast<uint32_t>(m_tooltipPool.size()));
            if (added) m_tooltipPool.emplace_back(tooltip);
            m_lastTooltip = it->second;
        }
        index = m_lastTooltip;
    }
    if (index < kTooltipElsewhere) {
        m_tooltips[at] = static_cast<uint8_t>(index);
        m_farTooltips.erase(at);
    } else {
        m_tooltips[at] = kTooltipElsewhere;
        m_farTooltips[at] = index;
    }
    return true;
}

int ReportModel::CellImage(uint32_t record, int column) const {
    if (record >= m_records.size() || column < 0 || column >= ColumnCount()) return -1;
    const int slot = m_imageSlot[static_cast<size_t>(column)];
    if (slot < 0) return -1;
    return m_images[record * static_cast<size_t>(m_imageSlots) + static_cast<size_t>(slot)];
}

std::string ReportModel::CellTooltip(uint32_t record, int column) const {
    if (record >= m_records.size() || column < 0 || column >= ColumnCount()) return {};
    const int slot = m_imageSlot[static_cast<size_t>(column)];
    if (slot < 0) return {};
    const size_t at = record * static_cast<size_t>(m_imageSlots) + static_cast<size_t>(slot);
    const uint8_t index = m_tooltips[at];
    if (index != kTooltipElsewhere) return m_tooltipPool[index];
    const auto far = m_farTooltips.find(at);
    return far == m_farTooltips.end() ? std::string() : m_tooltipPool[far->second];
}

void ReportModel::NoteChanged(uint32_t record) {
    if (record >= m_records.size()) return;
    m_changed.push_back(record);
    m_topOrderValid = false;
    if (m_filterBegun) m_filterRetest.push_back(record);
}

std::string ReportModel::CellCaption(uint32_t record, int column) const {
    if (record >= m_records.size() || column < 0 || column >= ColumnCount()) return {};
    return ReportCellCaption(m_cells.GetCell(record, column));
}

// ---- quick filter

void ReportModel::BeginFilter() {
    m_filterBegun = true;
    m_filterRetest.clear();
}

void ReportModel::AbandonFilter() {
    m_filterBegun = false;
    m_filterRetest.clear();
}

void ReportModel::SetFilter(RecordFilter filter, const std::vector<bool>* matches) {
    m_filterBegun = false;
    std::vector<uint32_t> retest = std::move(m_filterRetest);
    m_filterRetest.clear();
    m_filter = std::move(filter);
    constexpr auto kFilterBits = static_cast<uint8_t>(kNoMatch | kFilteredOut);
    if (!m_filter) {
        for (Record& r : m_records) r.Flags &= static_cast<uint8_t>(~kFilterBits);
        m_relayout = true;
        return;
    }
    for (uint32_t r = 0; r < m_records.size(); ++r) {
        const bool known = matches && r < matches->size();
        const bool match = known ? (*matches)[r] : m_filter(r);
        m_records[r].Flags =
            static_cast<uint8_t>((m_records[r].Flags & ~kFilterBits) | (match ? 0 : kNoMatch));
    }
    for (uint32_t r : retest) {
        if (r >= m_records.size()) continue;
        m_records[r].Flags =
            static_cast<uint8_t>((m_records[r].Flags & ~kNoMatch) | (m_filter(r) ? 0 : kNoMatch));
    }
    // A child's index is always above its parent's, so one pass from the last record up lets
    // every record know about the records below it.
    std::vector<bool> childShown(m_records.size(), false);
    for (size_t i = m_records.size(); i-- > 0;) {
        Record& r = m_records[i];
        const bool shown = !(r.Flags & kHidden) && (!(r.Flags & kNoMatch) || childShown[i]);
        if (!shown) r.Flags |= kFilteredOut;
        if (shown && r.Parent != kNone) childShown[r.Parent] = true;
    }
    m_relayout = true;
}

bool ReportModel::UpdateFilteredUp(uint32_t record) {
    bool changed = false;
    for (uint32_t r = record; r != kNone; r = m_records[r].Parent) {
        Record& rec = m_records[r];
        bool shown = !(rec.Flags & kHidden) && !(rec.Flags & kNoMatch);
        if (!shown && !(rec.Flags & kHidden)) {
            for (uint32_t child : Children(r)) {
                if (!Excluded(child)) {
                    shown = true;
                    break;
                }
            }
        }
        const bool was = !(rec.Flags & kFilteredOut);
        if (shown == was) break;
        if (shown) {
            rec.Flags &= static_cast<uint8_t>(~kFilteredOut);
        } else {
            rec.Flags |= kFilteredOut;
        }
        changed = true;
    }
    return changed;
}

bool ReportModel::RefilterPending() {
    if (!m_filter) return false;
    bool relayout = false;
    // New records first, children before parents, so that a parent sees its new children.
    std::vector<uint32_t> fresh = m_pending;
    std::sort(fresh.begin(), fresh.end(), std::greater<>());
    for (uint32_t r : fresh) {
        Record& rec = m_records[r];
        rec.Flags = static_cast<uint8_t>(rec.Flags & ~(kNoMatch | kFilteredOut));
        if (!m_filter(r)) rec.Flags |= kNoMatch;
        bool shown = !(rec.Flags & kHidden) && !(rec.Flags & kNoMatch);
        for (uint32_t child : Children(r)) shown = shown || !Excluded(child);
        if (!shown) rec.Flags |= kFilteredOut;
        // A matching record below a folder the filter had taken away brings the folder back.
        if (shown && rec.Parent != kNone && UpdateFilteredUp(rec.Parent)) relayout = true;
    }
    for (uint32_t r : m_changed) {
        Record& rec = m_records[r];
        const uint8_t before = rec.Flags;
        rec.Flags = static_cast<uint8_t>((rec.Flags & ~kNoMatch) | (m_filter(r) ? 0 : kNoMatch));
        if (rec.Flags != before && UpdateFilteredUp(r)) relayout = true;
    }
    return relayout;
}

std::vector<uint32_t> ReportModel::RecordsInRowOrder() const {
    std::vector<uint32_t> out;
    out.reserve(m_records.size());
    // Depth first, without recursion: referrer chains can be thousands of rows deep.
    std::vector<std::pair<uint32_t, size_t>> stack{{kRoot, 0}};
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        const bool hasRows =
            node == kRoot || (node & kGroupBit) || (m_records[node].Flags & kHasRows);
        const RowList& rows = hasRows ? NodeRows(node) : kNoRows;
        if (next >= rows.size()) {
            stack.pop_back();
            continue;
        }
        const uint32_t child = rows[next++];
        if (!(child & kGroupBit)) out.push_back(child);
        stack.emplace_back(child, 0);
    }
    return out;
}

void ReportModel::RemoveAllRecords() {
    beginResetModel();
    m_records.clear();
    m_topRecords.clear();
    m_recordChildren.clear();
    m_images.clear();
    m_tooltips.clear();
    m_farTooltips.clear();
    m_tooltipPool.assign(1, std::string());
    m_tooltipIndex.clear();
    m_lastTooltip = 0;
    m_rootRows.clear();
    m_nodeRows.clear();
    m_staleRows.clear();
    m_rootRowsStale = false;
    m_groups.clear();
    m_recordRows = false;
    m_pending.clear();
    m_pendingPlaces.clear();
    m_changed.clear();
    m_filterRetest.clear();
    m_topOrder.clear();
    m_topOrderValid = false;
    m_rootRowsComplete = m_sortColumn >= 0 && m_groupColumns.empty();
    m_relayout = false;
    endResetModel();
}

// ---- nodes

const ReportModel::RowList& ReportModel::NodeRows(uint32_t node) const {
    if (node == kRoot) return m_rootRows;
    const auto it = m_nodeRows.find(node);
    return it == m_nodeRows.end() ? kNoRows : it->second;
}

ReportModel::RowList& ReportModel::MutableNodeRows(uint32_t node) {
    if (node == kRoot) return m_rootRows;
    if (!(node & kGroupBit)) {
        m_records[node].Flags |= kHasRows;
        m_recordRows = true;
    }
    return m_nodeRows[node];
}

uint32_t ReportModel::NodeParent(uint32_t node) const {
    if (node & kGroupBit) return m_groups[node & ~kGroupBit].VisParent;
    return m_records[node].VisParent;
}

int32_t ReportModel::NodeRow(uint32_t node) const {
    if (node & kGroupBit) return m_groups[node & ~kGroupBit].VisRow;
    const Record& record = m_records[node];
    if (RowNumberStale(record)) RenumberRows(record.VisParent, m_staleRows.at(record.VisParent));
    return record.VisRow;
}

bool ReportModel::RowNumberStale(const Record& record) const {
    // Asked for every row the view or a persistent index looks at: the parent's flag answers
    // without a look-up in the usual case of fresh numbers.
    const bool maybe =
        record.VisParent == kRoot
            ? m_rootRowsStale
            : !(record.VisParent & kGroupBit) && (m_records[record.VisParent].Flags & kStaleRows);
    if (!maybe || record.VisRow < 0) return false;
    const auto it = m_staleRows.find(record.VisParent);
    return it != m_staleRows.end() && static_cast<size_t>(record.VisRow) >= it->second;
}

void ReportModel::NoteRowsMoved(uint32_t node, size_t from) {
    const auto [it, added] = m_staleRows.emplace(node, from);
    if (!added) it->second = std::min(it->second, from);
    SetRowsStale(node, true);
}

void ReportModel::SetRowsStale(uint32_t node, bool stale) const {
    if (node == kRoot) {
        m_rootRowsStale = stale;
    } else if (!(node & kGroupBit)) {
        auto& flags = const_cast<ReportModel&>(*this).m_records[node].Flags;
        flags = static_cast<uint8_t>(stale ? flags | kStaleRows : flags & ~kStaleRows);
    }
}

void ReportModel::RenumberRows(uint32_t node, size_t from) const {
    // The numbers are a cache of each row's place, kept fresh lazily, so a const look-up may
    // refresh them.
    auto& self = const_cast<ReportModel&>(*this);
    const RowList& rows = NodeRows(node);
    auto row = rows.begin() + static_cast<std::ptrdiff_t>(from);
    for (size_t i = from; i < rows.size(); ++i, ++row) {
        self.SetNodePlace(*row, node, static_cast<int32_t>(i));
    }
    m_staleRows.erase(node);
    SetRowsStale(node, false);
}

void ReportModel::SetNodePlace(uint32_t node, uint32_t parent, int32_t row) {
    if (node & kGroupBit) {
        m_groups[node & ~kGroupBit].VisParent = parent;
        m_groups[node & ~kGroupBit].VisRow = row;
    } else {
        m_records[node].VisParent = parent;
        m_records[node].VisRow = row;
    }
}

QModelIndex ReportModel::IndexOfNode(uint32_t node, int column) const {
    if (node == kRoot) return {};
    const int32_t row = NodeRow(node);
    if (row < 0) return {};
    return createIndex(row, column, static_cast<quintptr>(node));
}

QModelIndex ReportModel::IndexOfRecord(uint32_t record, int column) const {
    if (record >= m_records.size() || column < 0 || column >= ColumnCount()) return {};
    return IndexOfNode(record, column);
}

uint32_t ReportModel::RecordOfIndex(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this) return kNone;
    const auto node = static_cast<uint32_t>(index.internalId());
    return (node & kGroupBit) ? kNone : node;
}

// ---- sorting

namespace {
// How far ahead of the row in hand its values are asked for, in two steps: an item comes into
// the cache while the texts of the items some rows before it come in, so that the misses overlap.
constexpr size_t kItemAhead = 16, kTextAhead = 8;
}  // namespace

ReportModel::SortKey ReportModel::KeyOf(uint32_t record, int column) const {
    SortKey key;
    const ReportCell cell = m_cells.GetCell(record, column);
    if (const auto* number = std::get_if<CXTPReportRecordItemNumberUvo>(&cell)) {
        key.Number = true;
        key.Num = number->GetValue();
    } else if (const auto* text = std::get_if<CXTPReportRecordItemTextUvo>(&cell)) {
        // Folded once here, so that comparisons are plain byte compares.
        key.Text = text->GetValue();
        FoldAscii(key.Text);
    }
    return key;
}

int ReportModel::CompareKeys(const SortKey& a, const SortKey& b) {
    if (a.Number != b.Number) return a.Number ? -1 : 1;
    if (a.Number) {
        // NaN sorts as equal to everything rather than breaking the strict weak order.
        if (a.Num < b.Num) return -1;
        if (b.Num < a.Num) return 1;
        return 0;
    }
    const int c = a.Text.compare(b.Text);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool ReportModel::Less(uint32_t a, uint32_t b) const {
    const int c = CompareKeys(KeyOf(a, m_sortColumn), KeyOf(b, m_sortColumn));
    if (c != 0) return m_sortOrder == Qt::AscendingOrder ? c < 0 : c > 0;
    return false;
}

void ReportModel::SortRecords(std::vector<uint32_t>& records) const {
    if (m_sortColumn < 0 || records.size() < 2) return;
    // Keys are taken once per record: a comparison must not go back to the item store.
    const int column = m_sortColumn;
    auto add = [this, &records, column](ReportSortKeys& keys, size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            if (i + kItemAhead < end) m_cells.PrefetchSortValue(records[i + kItemAhead], column, 0);
            if (i + kTextAhead < end) m_cells.PrefetchSortValue(records[i + kTextAhead], column, 1);
            const uint32_t r = records[i];
            double value = 0;
            if (m_cells.SortNumber(r, column, &value)) {
                keys.AddNumber(value);
                continue;
            }
            if (const std::optional<std::string_view> text = m_cells.SortText(r, column)) {
                keys.AddText(*text);
                continue;
            }
            const ReportCell cell = m_cells.GetCell(r, column);
            if (const auto* number = std::get_if<CXTPReportRecordItemNumberUvo>(&cell)) {
                keys.AddNumber(number->GetValue());
            } else if (const auto* text = std::get_if<CXTPReportRecordItemTextUvo>(&cell)) {
                keys.AddText(text->GetValue());
            } else {
                keys.AddText({});
            }
        }
    };
    const ReportSortKeys keys =
        ReportSortKeys::Gather(records.size(), m_cells.SortValuesFromAnyThread(), add);
    const std::vector<uint32_t> order = keys.Order(m_sortOrder == Qt::AscendingOrder);
    std::vector<uint32_t> sorted(records.size());
    for (size_t i = 0; i < order.size(); ++i) sorted[i] = records[order[i]];
    records = std::move(sorted);
}

// ---- building rows

std::vector<uint32_t> ReportModel::VisibleChildren(uint32_t record) const {
    std::vector<uint32_t> out;
    for (uint32_t child : Children(record)) {
        if (!Excluded(child)) out.push_back(child);
    }
    return out;
}

void ReportModel::PlaceRows(uint32_t node, std::vector<uint32_t> records,
                            std::vector<uint32_t>& expand, bool sorted) {
    // Depth-first without recursion: referrer chains can be thousands of rows deep.
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> work;
    work.emplace_back(node, std::move(records));
    while (!work.empty()) {
        auto [parent, rows] = std::move(work.back());
        work.pop_back();
        if (!sorted || parent != node) SortRecords(rows);
        for (size_t i = 0; i < rows.size(); ++i) {
            SetNodePlace(rows[i], parent, static_cast<int32_t>(i));
            if (m_records[rows[i]].Flags & kHasChildren) {
                std::vector<uint32_t> children = VisibleChildren(rows[i]);
                if (!children.empty()) {
                    if (IsExpanded(rows[i])) expand.push_back(rows[i]);
                    work.emplace_back(rows[i], std::move(children));
                }
            }
        }
        RowList& target = MutableNodeRows(parent);
        target.insert(target.size(), rows.begin(), rows.end());
    }
}

void ReportModel::PlaceGroups(uint32_t node, const std::vector<uint32_t>& records, size_t level,
                              std::vector<uint32_t>& expand, bool sorted) {
    const int column = m_groupColumns[level];
    // The records are visited in the order they came when they are many: records in another
    // column's order would visit the items in no order at all, where the order they came is
    // about the order the items lie in memory. A large column is read by several threads, each
    // with groups of its own, merged in its part's order afterwards.
    std::vector<uint32_t> visit;  // positions in records
    visit.reserve(records.size());
    if (records.size() >= 4096 && records.size() * 4 >= m_records.size()) {
        std::vector<uint32_t> positionOf(m_records.size(), kNone);
        for (size_t i = 0; i < records.size(); ++i)
            positionOf[records[i]] = static_cast<uint32_t>(i);
        for (uint32_t position : positionOf) {
            if (position != kNone) visit.push_back(position);
        }
    } else {
        for (size_t i = 0; i < records.size(); ++i) visit.push_back(static_cast<uint32_t>(i));
    }
    struct PartGroups {
        std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>> ByValue;
        std::vector<const std::string*> Values;
        std::vector<size_t> FirstMember;  // the position in records of the group's first record
    };
    const size_t parts = ReportWorkParts(visit.size(), m_cells.SortValuesFromAnyThread());
    std::vector<PartGroups> partGroups(parts);
    std::vector<uint32_t> localGroup(visit.size());  // per visit: the group in its part
    ReportRunParts(visit.size(), parts, [&](size_t part, size_t begin, size_t end) {
        PartGroups& own = partGroups[part];
        uint32_t last = 0;  // neighbouring rows mostly share their group
        for (size_t k = begin; k < end; ++k) {
            if (k + kItemAhead < end)
                m_cells.PrefetchSortValue(records[visit[k + kItemAhead]], column, 0);
            if (k + kTextAhead < end)
                m_cells.PrefetchSortValue(records[visit[k + kTextAhead]], column, 1);
            const size_t i = visit[k];
            const uint32_t r = records[i];
            // A text kept as it stands is its own caption: read in place, no cell is built.
            const std::optional<std::string_view> text = m_cells.SortText(r, column);
            std::string caption;
            if (!text) caption = ReportCellCaption(m_cells.GetCell(r, column));
            const std::string_view value = text ? *text : std::string_view(caption);
            if (own.Values.empty() || *own.Values[last] != value) {
                auto it = own.ByValue.find(value);
                if (it == own.ByValue.end()) {
                    const auto id = static_cast<uint32_t>(own.Values.size());
                    it = own.ByValue.emplace(std::string(value), id).first;
                    own.Values.push_back(&it->first);
                    own.FirstMember.push_back(i);
                }
                last = it->second;
            }
            localGroup[k] = last;
            own.FirstMember[last] = std::min(own.FirstMember[last], i);
        }
    });
    std::unordered_map<std::string_view, uint32_t> byValue;
    std::vector<Group> groups;
    std::vector<size_t> firstMember;
    std::vector<uint32_t> groupOf(records.size());
    for (size_t part = 0; part < parts; ++part) {
        const PartGroups& own = partGroups[part];
        std::vector<uint32_t> global(own.Values.size());
        for (size_t g = 0; g < own.Values.size(); ++g) {
            const auto [it, added] =
                byValue.emplace(*own.Values[g], static_cast<uint32_t>(groups.size()));
            if (added) {
                groups.push_back(Group{column, *own.Values[g], {}, node, 0, 0});
                firstMember.push_back(own.FirstMember[g]);
            }
            global[g] = it->second;
            firstMember[it->second] = std::min(firstMember[it->second], own.FirstMember[g]);
        }
        const size_t begin = visit.size() * part / parts, end = visit.size() * (part + 1) / parts;
        for (size_t k = begin; k < end; ++k) groupOf[visit[k]] = global[localGroup[k]];
    }
    // Each group's key is the raw value of its first record in the rows' order, and groups that
    // compare equal keep the order of their first records, however the values were read.
    std::vector<std::vector<uint32_t>> members(groups.size());
    for (size_t g = 0; g < groups.size(); ++g)
        groups[g].Key = m_cells.GetCell(records[firstMember[g]], column);
    for (size_t i = 0; i < records.size(); ++i) {
        ++groups[groupOf[i]].Count;
        members[groupOf[i]].push_back(records[i]);
    }
    // Groups follow their column's sort direction when that column is sorted, else ascending.
    const bool descending = m_sortColumn == column && m_sortOrder == Qt::DescendingOrder;
    std::vector<size_t> order(groups.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return firstMember[a] < firstMember[b]; });
    auto keyOf = [](const ReportCell& cell) {
        SortKey key;
        if (const auto* n = std::get_if<CXTPReportRecordItemNumberUvo>(&cell)) {
            key.Number = true;
            key.Num = n->GetValue();
        } else if (const auto* t = std::get_if<CXTPReportRecordItemTextUvo>(&cell)) {
            key.Text = t->GetValue();
            FoldAscii(key.Text);
        }
        return key;
    };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const int c = CompareKeys(keyOf(groups[a].Key), keyOf(groups[b].Key));
        return descending ? c > 0 : c < 0;
    });
    RowList& rows = MutableNodeRows(node);
    for (size_t i : order) {
        const auto id = static_cast<uint32_t>(m_groups.size()) | kGroupBit;
        groups[i].VisRow = static_cast<int32_t>(rows.size());
        m_groups.push_back(std::move(groups[i]));
        rows.push_back(id);
    }
    // rows may be invalidated by the map's growth below; work from the ids.
    const std::vector<uint32_t> ids(NodeRows(node).end() - static_cast<long>(order.size()),
                                    NodeRows(node).end());
    for (size_t k = 0; k < order.size(); ++k) {
        if (level + 1 < m_groupColumns.size()) {
            PlaceGroups(ids[k], members[order[k]], level + 1, expand, sorted);
        } else {
            PlaceRows(ids[k], std::move(members[order[k]]), expand, sorted);
        }
    }
}

void ReportModel::BuildAllRows(std::vector<uint32_t>& expand) {
    // The top records in sort order, kept while no record comes or changes: a new filter,
    // hidden rows or a grouping then lay out without sorting a million keys again (the records
    // of a group keep their order in it).
    const bool useTopOrder = m_sortColumn >= 0;
    if (useTopOrder && !m_topOrderValid) {
        if (m_rootRowsComplete && m_changed.empty()) {
            // The rows on show hold every top record in this order already; only the
            // records that came since are placed.
            m_topOrder.assign(m_rootRows.begin(), m_rootRows.end());
            std::vector<uint32_t> fresh;
            for (uint32_t r : m_pending) {
                if (m_records[r].Parent == kNone && m_records[r].VisRow < 0) fresh.push_back(r);
            }
            SortRecords(fresh);
            for (uint32_t r : fresh) {
                const auto at =
                    std::upper_bound(m_topOrder.begin(), m_topOrder.end(), r,
                                     [this](uint32_t a, uint32_t b) { return Less(a, b); });
                m_topOrder.insert(at, r);
            }
        } else {
            m_topOrder.assign(m_topRecords.begin(), m_topRecords.end());
            SortRecords(m_topOrder);
        }
        m_topOrderValid = true;
    }
    for (Record& record : m_records) {
        record.VisParent = kRoot;
        record.VisRow = -1;
        record.Flags &= static_cast<uint8_t>(~(kHasRows | kStaleRows));
    }
    m_recordRows = false;
    m_rootRows.clear();
    m_nodeRows.clear();
    m_staleRows.clear();
    m_rootRowsStale = false;
    m_groups.clear();
    std::vector<uint32_t> top;
    top.reserve(m_topRecords.size());
    if (useTopOrder) {
        for (uint32_t r : m_topOrder) {
            if (!Excluded(r)) top.push_back(r);
        }
        m_rootRowsComplete = m_groupColumns.empty() && top.size() == m_topRecords.size();
        if (m_groupColumns.empty()) {
            PlaceRows(kRoot, std::move(top), expand, true);
        } else {
            PlaceGroups(kRoot, top, 0, expand, true);
        }
    } else {
        m_rootRowsComplete = false;
        for (uint32_t r : m_topRecords) {
            if (!Excluded(r)) top.push_back(r);
        }
        if (m_groupColumns.empty()) {
            PlaceRows(kRoot, std::move(top), expand);
        } else {
            PlaceGroups(kRoot, top, 0, expand, false);
        }
    }
    m_pending.clear();
    m_pendingPlaces.clear();
    m_changed.clear();
    m_relayout = false;
}

QString ReportModel::GroupPath(uint32_t group) const {
    QString path;
    for (uint32_t node = group; node != kRoot && (node & kGroupBit); node = NodeParent(node)) {
        const Group& g = m_groups[node & ~kGroupBit];
        path.prepend(QString::number(g.Column) + QChar(0x1f) + QString::fromStdString(g.Value) +
                     QChar(0x1e));
    }
    return path;
}

void ReportModel::Relayout() {
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    struct Identity {
        uint32_t Record;
        QString Group;
        int Column;
    };
    std::vector<Identity> identities;
    identities.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex& index : before) {
        const auto node = static_cast<uint32_t>(index.internalId());
        if (node & kGroupBit) {
            identities.push_back({kNone, GroupPath(node), index.column()});
        } else {
            identities.push_back({node, {}, index.column()});
        }
    }
    std::vector<uint32_t> expand;
    BuildAllRows(expand);
    std::map<QString, uint32_t> groupsByPath;
    bool anyGroup = false;
    for (const Identity& id : identities) anyGroup = anyGroup || id.Record == kNone;
    if (anyGroup) {
        for (size_t g = 0; g < m_groups.size(); ++g) {
            const auto node = static_cast<uint32_t>(g) | kGroupBit;
            groupsByPath.emplace(GroupPath(node), node);
        }
    }
    QModelIndexList after;
    after.reserve(before.size());
    for (const Identity& id : identities) {
        if (id.Record != kNone) {
            after.push_back(IndexOfNode(id.Record, id.Column));
        } else {
            const auto it = groupsByPath.find(id.Group);
            after.push_back(it == groupsByPath.end() ? QModelIndex()
                                                     : IndexOfNode(it->second, id.Column));
        }
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
    if (!expand.empty()) emit ExpandRecords(expand);
}

// True when a changed record's row no longer sits where the sort order or its group says.
bool ReportModel::ChangedNeedRelayout() const {
    if (m_sortColumn < 0 && m_groupColumns.empty()) return false;
    for (uint32_t r : m_changed) {
        const Record& record = m_records[r];
        if (record.VisRow < 0) continue;
        if (m_sortColumn >= 0) {
            const RowList& rows = NodeRows(record.VisParent);
            const auto row = static_cast<size_t>(NodeRow(r));
            if (row > 0 && Less(r, rows[row - 1])) return true;
            if (row + 1 < rows.size() && Less(rows[row + 1], r)) return true;
        }
        for (uint32_t node = record.VisParent; node != kRoot; node = NodeParent(node)) {
            if (!(node & kGroupBit)) continue;
            const Group& g = m_groups[node & ~kGroupBit];
            // Only top-level records are grouped; the group's value is the top record's.
            uint32_t top = r;
            while (m_records[top].Parent != kNone) top = m_records[top].Parent;
            if (ReportCellCaption(m_cells.GetCell(top, g.Column)) != g.Value) return true;
        }
    }
    return false;
}

void ReportModel::EmitChanged(size_t firstNew) {
    std::vector<uint32_t> changed = std::move(m_changed);
    m_changed.clear();
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    // The changed rows by parent and row. Under a parent whose rows are on show, a row whose
    // number waits to be renumbered gets it here, with the rows after it: a few steps a row,
    // where telling the view that a long range of shown rows changed costs far more, as the view
    // measures each row of the range (up to a second when a batch landed high in a million
    // rows). Under a collapsed row, whose rows the view does not show, renumbering a long list
    // at every batch would cost more than the view's look at them.
    struct Place {
        uint32_t Parent;
        int32_t Row;
        bool operator<(const Place& other) const {
            return Parent != other.Parent ? Parent < other.Parent : Row < other.Row;
        }
    };
    std::vector<Place> places;
    std::vector<uint32_t> staleFolded;
    places.reserve(changed.size());
    for (uint32_t r : changed) {
        // A new row is painted from its record anyway; telling the view that it changed would
        // cost a search of the view's rows for each.
        if (r >= firstNew) break;
        const Record& record = m_records[r];
        if (record.VisRow < 0) continue;
        const uint32_t parent = record.VisParent;
        if (parent != kRoot && !(parent & kGroupBit) && !IsExpanded(parent) &&
            RowNumberStale(record)) {
            staleFolded.push_back(parent);
            continue;
        }
        places.push_back({parent, NodeRow(r)});
    }
    std::sort(places.begin(), places.end());
    // Rows near each other are told of as one range: the view searches its list of shown rows
    // once a notification, a long walk for a row far from the last one it looked at, so a batch
    // of changes to the newest rows of a million costs one search instead of one each.
    constexpr int32_t kNearRows = 64;
    const int last = ColumnCount() - 1;
    for (size_t i = 0; i < places.size();) {
        size_t j = i + 1;
        while (j < places.size() && places[j].Parent == places[i].Parent &&
               places[j].Row - places[j - 1].Row <= kNearRows) {
            ++j;
        }
        const QModelIndex parent = IndexOfNode(places[i].Parent);
        if (places[i].Parent == kRoot || parent.isValid()) {
            emit dataChanged(index(places[i].Row, 0, parent),
                             index(places[j - 1].Row, last, parent));
        }
        i = j;
    }
    // A collapsed row's rows change from its first stale one down.
    std::sort(staleFolded.begin(), staleFolded.end());
    staleFolded.erase(std::unique(staleFolded.begin(), staleFolded.end()), staleFolded.end());
    for (uint32_t parent : staleFolded) {
        const auto count = static_cast<int>(NodeRows(parent).size());
        const auto stale = m_staleRows.find(parent);
        const int first = stale == m_staleRows.end() ? 0 : static_cast<int>(stale->second);
        const QModelIndex parentIndex = IndexOfNode(parent);
        if (first >= count || !parentIndex.isValid()) continue;
        emit dataChanged(index(first, 0, parentIndex), index(count - 1, last, parentIndex));
    }
}

// Inserts the pending records' rows in place, one insertion per run of neighbouring rows, however
// many runs a batch makes: laying every row out again instead would cost a million steps a batch.
void ReportModel::InsertPending() {
    const size_t firstNew = m_records.size() - m_pending.size();
    // Pending records whose parent has no row yet are placed with that parent's subtree.
    std::map<uint32_t, std::vector<uint32_t>> byParent;
    for (uint32_t r : m_pending) {
        if (Excluded(r) && m_records[r].Parent == kNone) m_rootRowsComplete = false;
        if (Excluded(r) || m_records[r].VisRow >= 0) continue;
        const uint32_t parent = m_records[r].Parent;
        if (parent == kNone) {
            byParent[kRoot].push_back(r);
        } else if (m_records[parent].VisRow >= 0) {
            byParent[parent].push_back(r);
        }
    }
    struct Run {
        uint32_t Parent;
        size_t Position;
        std::vector<uint32_t> Records;
    };
    std::vector<Run> runs;
    for (auto& [parent, fresh] : byParent) {
        const RowList& rows = NodeRows(parent);
        std::vector<std::pair<size_t, uint32_t>> placed;
        if (m_sortColumn >= 0) {
            SortRecords(fresh);
            if (rows.empty() || !Less(fresh.front(), rows.back())) {
                // The usual case of a live capture sorted by time: the whole batch goes after
                // the last row, which one comparison tells.
                for (uint32_t r : fresh) placed.emplace_back(rows.size(), r);
            } else {
                const bool ascending = m_sortOrder == Qt::AscendingOrder;
                for (uint32_t r : fresh) {
                    const SortKey key = KeyOf(r, m_sortColumn);
                    const auto at = std::upper_bound(
                        rows.begin(), rows.end(), key, [&](const SortKey& k, uint32_t row) {
                            const int c = CompareKeys(k, KeyOf(row, m_sortColumn));
                            return ascending ? c < 0 : c > 0;
                        });
                    placed.emplace_back(static_cast<size_t>(at - rows.begin()), r);
                }
            }
        } else {
            const RowList& siblings = Children(parent == kRoot ? kNone : parent);
            const bool atTail = siblings.size() >= fresh.size() &&
                                std::equal(fresh.begin(), fresh.end(),
                                           siblings.end() - static_cast<long>(fresh.size()));
            if (atTail) {
                for (uint32_t r : fresh) placed.emplace_back(rows.size(), r);
            } else {
                const bool allShown = rows.size() + fresh.size() == siblings.size();
                const auto kept = m_pendingPlaces.find(parent);
                if (allShown && kept != m_pendingPlaces.end() && !kept->second.GaveUp &&
                    kept->second.At.size() == fresh.size()) {
                    // Every older sibling has its row and every new one goes in: a new record
                    // has as many rows above it as older siblings stand before it.
                    size_t newerAbove = 0;
                    for (const auto& [index, r] : kept->second.At)
                        placed.emplace_back(index - newerAbove++, r);
                } else {
                    // The new records are the last ones made, so a glance at the number tells
                    // them apart; and when the rows hold every older sibling, which they do
                    // unless the filter or hiding took some away, the walk reads no record.
                    size_t shown = 0;
                    for (uint32_t s : siblings) {
                        if (s >= firstNew) {
                            if (!Excluded(s)) placed.emplace_back(shown, s);
                        } else if (allShown || m_records[s].VisRow >= 0) {
                            ++shown;
                        }
                    }
                }
            }
        }
        std::stable_sort(placed.begin(), placed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [position, r] : placed) {
            if (!runs.empty() && runs.back().Parent == parent && runs.back().Position == position) {
                runs.back().Records.push_back(r);
            } else {
                runs.push_back(Run{parent, position, {r}});
            }
        }
    }
    // Persistent indexes that no insertion of the batch can move: not right under a parent that
    // rows go in above others. A run at the top level could be answered by a view laying out
    // every row, which makes indexes of them all; and a few runs are not worth it.
    std::optional<SetAsidePersistentIndexes> aside;
    std::vector<uint32_t> movingParents;
    for (const Run& run : runs) {
        if (run.Position < NodeRows(run.Parent).size()) movingParents.push_back(run.Parent);
    }
    std::sort(movingParents.begin(), movingParents.end());
    movingParents.erase(std::unique(movingParents.begin(), movingParents.end()),
                        movingParents.end());
    constexpr size_t kRunsWorthSettingAside = 8;
    if (movingParents.size() >= kRunsWorthSettingAside &&
        !std::binary_search(movingParents.begin(), movingParents.end(), kRoot) &&
        !QAccessible::isActive()) {
        m_indexesAside = true;
        aside.emplace(*this, [&](const QModelIndex& index) {
            if (index.model() != this) return true;
            const auto node = static_cast<uint32_t>(index.internalId());
            return std::binary_search(movingParents.begin(), movingParents.end(), NodeParent(node));
        });
    }
    std::vector<uint32_t> expand;
    // From the last run back, so that the positions computed above stay valid.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        const QModelIndex parentIndex = IndexOfNode(run->Parent);
        const auto first = static_cast<int>(run->Position);
        const int last = first + static_cast<int>(run->Records.size()) - 1;
        beginInsertRows(parentIndex, first, last);
        RowList& rows = MutableNodeRows(run->Parent);
        rows.insert(static_cast<size_t>(first), run->Records.begin(), run->Records.end());
        for (int row = first; row <= last; ++row) {
            SetNodePlace(rows[static_cast<size_t>(row)], run->Parent, row);
        }
        if (static_cast<size_t>(last) + 1 < rows.size()) {
            NoteRowsMoved(run->Parent, static_cast<size_t>(first));
        }
        for (uint32_t r : run->Records) {
            std::vector<uint32_t> children = VisibleChildren(r);
            if (children.empty()) continue;
            if (IsExpanded(r)) expand.push_back(r);
            PlaceRows(r, std::move(children), expand);
        }
        endInsertRows();
        if (run->Parent != kRoot && !(run->Parent & kGroupBit) && IsExpanded(run->Parent)) {
            expand.push_back(run->Parent);
        }
    }
    aside.reset();
    m_indexesAside = false;
    m_pending.clear();
    m_pendingPlaces.clear();
    if (!runs.empty()) emit InsertionsDone();
    if (!expand.empty()) emit ExpandRecords(expand);
}

void ReportModel::Populate() {
    // Records are only ever appended, and every one waits in m_pending until this call.
    const size_t firstNew = m_records.size() - m_pending.size();
    if (RefilterPending()) m_relayout = true;
    if (!m_relayout && m_groupColumns.empty() && !ChangedNeedRelayout()) {
        if (!m_pending.empty()) InsertPending();
        EmitChanged(firstNew);
        return;
    }
    Relayout();
}

void ReportModel::SetSort(int column, Qt::SortOrder order) {
    if (column >= ColumnCount() || (column >= 0 && !m_columns[column].Sortable)) return;
    m_sortColumn = column < 0 ? -1 : column;
    m_sortOrder = order;
    m_topOrderValid = false;
    m_rootRowsComplete = false;
    Relayout();
}

void ReportModel::sort(int column, Qt::SortOrder order) { SetSort(column, order); }

void ReportModel::SetGroupColumns(std::vector<int> columns) {
    std::vector<int> valid;
    for (int c : columns) {
        if (c >= 0 && c < ColumnCount() &&
            std::find(valid.begin(), valid.end(), c) == valid.end()) {
            valid.push_back(c);
        }
    }
    m_groupColumns = std::move(valid);
    Relayout();
}

// ---- QAbstractItemModel

QModelIndex ReportModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= ColumnCount()) return {};
    if (parent.isValid() && (parent.model() != this || parent.column() != 0)) return {};
    const uint32_t node = parent.isValid() ? static_cast<uint32_t>(parent.internalId()) : kRoot;
    const RowList& rows = NodeRows(node);
    if (static_cast<size_t>(row) >= rows.size()) return {};
    return createIndex(row, column, static_cast<quintptr>(rows[static_cast<size_t>(row)]));
}

QModelIndex ReportModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    return IndexOfNode(NodeParent(static_cast<uint32_t>(child.internalId())));
}

int ReportModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(m_rootRows.size());
    if (parent.column() != 0) return 0;
    const auto node = static_cast<uint32_t>(parent.internalId());
    if (!(node & kGroupBit) && !(m_records[node].Flags & kHasRows)) return 0;
    return static_cast<int>(NodeRows(node).size());
}

bool ReportModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

int ReportModel::columnCount(const QModelIndex&) const { return ColumnCount(); }

QVariant ReportModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.model() != this) return {};
    const auto node = static_cast<uint32_t>(index.internalId());
    const int column = index.column();
    if (node & kGroupBit) {
        const Group& g = m_groups[node & ~kGroupBit];
        if (column != 0) return {};
        if (role == Qt::DisplayRole) {
            return QStringLiteral("%1: %2 (%3)")
                .arg(m_columns[static_cast<size_t>(g.Column)].Caption,
                     QString::fromUtf8(g.Value.data(), static_cast<qsizetype>(g.Value.size())))
                .arg(g.Count);
        }
        if (role == Qt::FontRole) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    }
    switch (role) {
        case Qt::DisplayRole: {
            const std::string text = ReportCellCaption(m_cells.GetCell(node, column));
            return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        }
        case SortRole: {
            const ReportCell cell = m_cells.GetCell(node, column);
            if (const auto* n = std::get_if<CXTPReportRecordItemNumberUvo>(&cell)) {
                return n->GetValue();
            }
            if (const auto* t = std::get_if<CXTPReportRecordItemTextUvo>(&cell)) {
                return QString::fromUtf8(t->GetValue().data(),
                                         static_cast<qsizetype>(t->GetValue().size()));
            }
            return {};
        }
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(m_columns[static_cast<size_t>(column)].Alignment |
                                       Qt::AlignVCenter);
        case Qt::ForegroundRole: {
            QColor color;
            bool bold = false;
            if (m_cells.GetCellStyle(node, column, &color, &bold)) return color;
            return {};
        }
        case Qt::FontRole: {
            QColor color;
            bool bold = false;
            if (!m_cells.GetCellStyle(node, column, &color, &bold) || !bold) return {};
            QFont font;
            font.setBold(true);
            return font;
        }
        case Qt::DecorationRole: {
            const int image = CellImage(node, column);
            if (image >= 0 && image < m_icons.size()) return m_icons[image];
            return {};
        }
        case Qt::ToolTipRole: {
            const std::string tip = CellTooltip(node, column);
            if (tip.empty()) return {};
            return QString::fromUtf8(tip.data(), static_cast<qsizetype>(tip.size()));
        }
        case ItemDataRole:
            return static_cast<qulonglong>(m_records[node].ItemData);
        default:
            return {};
    }
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount()) return {};
    const ReportControlColumn& column = m_columns[static_cast<size_t>(section)];
    if (role == Qt::DisplayRole) return column.Caption;
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(column.Alignment | Qt::AlignVCenter);
    }
    return {};
}

Qt::ItemFlags ReportModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    const auto node = static_cast<uint32_t>(index.internalId());
    // Said of a row without rows below it for as long as that holds: the view then skips its
    // look-ups of expanded and hidden rows for it, a million times in each layout. A flat
    // report answers without reading the record at all.
    if (!(node & kGroupBit) && (!m_recordRows || !(m_records[node].Flags & kHasRows))) {
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
