// The rows of the report control: records (one per transaction or folder, added by the grids and
// never removed one at a time) and the visible rows built from them by Populate, with the user's
// sorting, grouping and hidden records applied.
//
// The model keeps no cell text: it holds each record's item data (a transaction id, 0 for a folder)
// and asks IReportCells for a cell when the view paints it, so a million rows cost a few dozen
// bytes each. New records stay invisible until Populate, which inserts them with one
// beginInsertRows per contiguous run (usually one per batch); anything that moves existing rows
// (a new sort order, grouping, hidden records) is one layout change that carries the view's
// selection, focus and expanded rows across through persistent indexes.
#pragma once

#include <QAbstractItemModel>
#include <QColor>
#include <QIcon>
#include <QList>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kit/blocklist.h"
#include "kit/chunkedvector.h"
#include "kit/reportcells.h"

// One column of a report control. (Not the Reports tab's ReportColumn: two classes of one name
// in one program would share one copy constructor, and one of them would be copied wrongly.)
struct ReportControlColumn {
    int Id = 0;
    QString Caption;
    int Width = 100;
    Qt::Alignment Alignment = Qt::AlignLeft;
    bool Sortable = true;
    bool AutoSize = true;
    bool HasImage = false;  // its cells keep an image and a tooltip per row
};

class IReportCells {
public:
    // The cell of a record in a column (creation index); monostate for an empty cell.
    virtual ReportCell GetCell(uint32_t record, int column) const = 0;
    // A text colour and weight of their own for the cell (highlighted cells); false: the view's.
    virtual bool GetCellStyle(uint32_t record, int column, QColor* color, bool* bold) const {
        (void)record;
        (void)column;
        (void)color;
        (void)bold;
        return false;
    }
    // The raw value of a text cell without building the cell, so that sorting a million rows
    // copies no text twice; none when the cell is not a text kept as it stands (then sorting
    // asks GetCell). Valid until the record's item changes.
    virtual std::optional<std::string_view> SortText(uint32_t, int) const { return {}; }
    // The raw value of a number cell without building the cell; false when the cell is not a
    // number (then sorting asks SortText, then GetCell).
    virtual bool SortNumber(uint32_t, int, double*) const { return false; }
    // Asks the processor for the memory that SortText or SortNumber of the record will read, a
    // few records ahead of that call: a million items scattered over the heap are then read at
    // the memory's speed instead of waiting out its delay once per record. Step 0 comes first
    // (the record's item), step 1 some records later (what the item points to). A hint only.
    virtual void PrefetchSortValue(uint32_t, int, int) const {}
    // True when GetCell, SortText, SortNumber and PrefetchSortValue only read what stays as it
    // is while the GUI thread waits, so that several threads may read a large column's values at
    // once during a sort.
    virtual bool SortValuesFromAnyThread() const { return false; }

protected:
    ~IReportCells() = default;
};

class ReportModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    // The raw value that sorting compares: a double for number cells, the text for text cells.
    static constexpr int SortRole = Qt::UserRole + 1;
    // The record's item data (transaction id, 0 for a folder); absent on a group row.
    static constexpr int ItemDataRole = Qt::UserRole + 2;
    static constexpr uint32_t kNone = 0xFFFFFFFF;
    // A parent's children or a node's rows: tens of thousands under one folder of a large
    // capture, where a new one goes in among them.
    using RowList = BlockList<uint32_t>;

    explicit ReportModel(const IReportCells& cells, QObject* parent = nullptr);

    // Columns are created before the first record.
    int AddColumn(const ReportControlColumn& column);
    int ColumnCount() const { return static_cast<int>(m_columns.size()); }
    const ReportControlColumn& Column(int index) const {
        return m_columns[static_cast<size_t>(index)];
    }
    int ColumnIndexById(int id) const;
    void SetIcons(QList<QIcon> icons) { m_icons = std::move(icons); }
    const QList<QIcon>& Icons() const { return m_icons; }

    // A new record as the index-th child of parent (kNone: top level; index -1 or past the end:
    // last). Not visible until Populate.
    uint32_t AddRecord(uint32_t itemData, uint32_t parent = kNone, int index = -1);
    size_t RecordCount() const { return m_records.size(); }
    uint32_t ItemData(uint32_t record) const { return m_records[record].ItemData; }
    // The record's cell in a column, as the grid gives it to the view.
    ReportCell Cell(uint32_t record, int column) const { return m_cells.GetCell(record, column); }
    uint32_t Parent(uint32_t record) const { return m_records[record].Parent; }
    const RowList& Children(uint32_t record) const;
    void SetExpanded(uint32_t record, bool expanded);
    bool IsExpanded(uint32_t record) const { return m_records[record].Flags & kExpanded; }
    // Hidden records (and what is below them) leave the rows at the next Populate.
    void SetHidden(uint32_t record);
    bool IsHidden(uint32_t record) const { return m_records[record].Flags & kHidden; }
    // False when the column keeps no images.
    bool SetCellImage(uint32_t record, int column, int image, std::string_view tooltip);
    int CellImage(uint32_t record, int column) const;
    std::string CellTooltip(uint32_t record, int column) const;
    // Marks a record's cells as changed; the rows are refreshed (and re-sorted when needed) by
    // the next Populate.
    void NoteChanged(uint32_t record);
    // The caption of a record's cell, as the view shows it.
    std::string CellCaption(uint32_t record, int column) const;

    // The quick filter: while a filter is set, a record has a row only when the filter accepts
    // it or a record below it (so that a matching leaf keeps its folders). Records added or
    // changed later are tested by the next Populate. SetFilter tests every record at once; a
    // caller that tests a large report in slices calls BeginFilter first, so that records
    // changed meanwhile are tested again, then hands its results for the records [0, n) to
    // SetFilter. A null filter shows every record again. Rows change at the next Populate.
    using RecordFilter = std::function<bool(uint32_t record)>;
    void BeginFilter();
    // The slices were given up: the filter in force stays.
    void AbandonFilter();
    void SetFilter(RecordFilter filter, const std::vector<bool>* matches = nullptr);
    bool HasFilter() const { return static_cast<bool>(m_filter); }
    // Every record, parents before children, in the order of the rows (sorted and grouped),
    // folded rows included; records without a row are left out.
    std::vector<uint32_t> RecordsInRowOrder() const;
    void RemoveAllRecords();

    // Shows what changed since the last Populate.
    void Populate();
    // column -1: records in their own order.
    void SetSort(int column, Qt::SortOrder order);
    int SortColumn() const { return m_sortColumn; }
    Qt::SortOrder SortOrder() const { return m_sortOrder; }
    void SetGroupColumns(std::vector<int> columns);
    const std::vector<int>& GroupColumns() const { return m_groupColumns; }

    QModelIndex IndexOfRecord(uint32_t record, int column = 0) const;
    // True while a batch of insertions goes in with the persistent indexes it cannot move kept
    // out of Qt's list of them, where Qt's views do not find them.
    bool IndexesSetAside() const { return m_indexesAside; }
    // The same row's index at another row number: for a view that renumbers its own copies of
    // indexes after rows went in above them, without a look-up per row.
    QModelIndex IndexMovedTo(const QModelIndex& index, int row) const {
        return createIndex(row, index.column(), index.internalId());
    }
    // kNone for a group row or an invalid index.
    uint32_t RecordOfIndex(const QModelIndex& index) const;
    bool IsVisible(uint32_t record) const { return m_records[record].VisRow >= 0; }

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    // A batch of row insertions ended: a view that let rows wait places them now.
    void InsertionsDone();
    // After rows were placed: the records whose rows the view should show expanded.
    void ExpandRecords(const std::vector<uint32_t>& records);

private:
    static constexpr uint8_t kExpanded = 1;
    static constexpr uint8_t kHidden = 2;
    static constexpr uint8_t kHasRows = 4;       // its node has rows: spares the views a lookup
    static constexpr uint8_t kNoMatch = 8;       // the filter refuses the record itself
    static constexpr uint8_t kFilteredOut = 16;  // neither it nor a record below it matches
    static constexpr uint8_t kHasChildren = 32;  // records were added below it: spares a lookup
    static constexpr uint8_t kStaleRows = 64;    // its node is in m_staleRows: spares a lookup
    static constexpr uint32_t kGroupBit = 0x80000000;
    static constexpr uint32_t kRoot = kNone;  // the invisible root node

    struct Record {
        uint32_t ItemData;
        uint32_t Parent;
        uint32_t VisParent = kRoot;  // node: a record, a group (kGroupBit) or kRoot
        int32_t VisRow = -1;         // -1: no row
        uint8_t Flags = 0;
    };
    struct Group {
        int Column;
        std::string Value;  // the caption the rows share
        ReportCell Key;     // raw value of the first record, for ordering groups
        uint32_t VisParent;
        int32_t VisRow;
        uint32_t Count;
    };
    struct SortKey {
        bool Number = false;
        double Num = 0;
        std::string Text;
    };

    const RowList& NodeRows(uint32_t node) const;
    RowList& MutableNodeRows(uint32_t node);
    QModelIndex IndexOfNode(uint32_t node, int column = 0) const;
    uint32_t NodeParent(uint32_t node) const;
    // The node's row under its parent, renumbering the parent's rows first when an insertion
    // left them stale.
    int32_t NodeRow(uint32_t node) const;
    void SetNodePlace(uint32_t node, uint32_t parent, int32_t row);
    // rows were inserted at position `from` of node's rows: the rows after them keep their old
    // numbers until one of them is asked for.
    void NoteRowsMoved(uint32_t node, size_t from);
    void RenumberRows(uint32_t node, size_t from) const;
    void SetRowsStale(uint32_t node, bool stale) const;
    // The record's row number waits for its parent's rows to be renumbered.
    bool RowNumberStale(const Record& record) const;
    SortKey KeyOf(uint32_t record, int column) const;
    static int CompareKeys(const SortKey& a, const SortKey& b);
    bool Less(uint32_t a, uint32_t b) const;
    void SortRecords(std::vector<uint32_t>& records) const;
    std::vector<uint32_t> VisibleChildren(uint32_t record) const;
    bool Excluded(uint32_t record) const {
        return m_records[record].Flags & (kHidden | kFilteredOut);
    }
    // Sets kFilteredOut from kNoMatch for record and its parents; true when a flag changed.
    bool UpdateFilteredUp(uint32_t record);
    // Tests new and changed records against the filter; true when rows must be laid out anew.
    bool RefilterPending();
    // Gives node the rows of records and builds their subtrees; collects expanded records.
    // sorted: records are in sort order already (their children are sorted here).
    void PlaceRows(uint32_t node, std::vector<uint32_t> records, std::vector<uint32_t>& expand,
                   bool sorted = false);
    // sorted: records are in sort order already, and so each group's rows.
    void PlaceGroups(uint32_t node, const std::vector<uint32_t>& records, size_t level,
                     std::vector<uint32_t>& expand, bool sorted);
    void BuildAllRows(std::vector<uint32_t>& expand);
    QString GroupPath(uint32_t group) const;
    void Relayout();
    void InsertPending();
    bool ChangedNeedRelayout() const;
    // Records from firstNew on came with this Populate: their rows were just inserted.
    void EmitChanged(size_t firstNew);

    const IReportCells& m_cells;
    std::vector<ReportControlColumn> m_columns;
    QList<QIcon> m_icons;
    std::vector<int> m_imageSlot;  // per column: slot in the image arrays, or -1
    int m_imageSlots = 0;

    // Per record, in blocks: a million rows grow them without copying them.
    ChunkedVector<Record> m_records;
    RowList m_topRecords;
    std::unordered_map<uint32_t, RowList> m_recordChildren;
    ChunkedVector<int8_t> m_images;  // record * m_imageSlots + slot
    // Per image cell (as m_images) the index of its tooltip in m_tooltipPool. A grid's tooltips
    // are a handful of texts ("Outgoing connection", a few bookmark comments), so a byte a cell
    // holds the first ones; a cell whose text came later keeps kTooltipElsewhere and its index
    // in m_farTooltips.
    static constexpr uint8_t kTooltipElsewhere = 0xFF;
    ChunkedVector<uint8_t> m_tooltips;
    std::unordered_map<size_t, uint32_t> m_farTooltips;  // image cell -> index into the pool
    std::vector<std::string> m_tooltipPool{std::string()};
    std::unordered_map<std::string, uint32_t> m_tooltipIndex;
    // The tooltip set last: most rows take the same one as the row before, with no look-up.
    uint32_t m_lastTooltip = 0;

    RowList m_rootRows;
    std::unordered_map<uint32_t, RowList> m_nodeRows;
    // Node -> the first of its rows whose number may be stale: a batch inserted in the middle
    // of a million rows would otherwise renumber every later row once per insertion. A row is
    // stale when its number is at or past the mark, as insertions only push rows down.
    mutable std::unordered_map<uint32_t, size_t> m_staleRows;
    mutable bool m_rootRowsStale = false;  // the root node is in m_staleRows
    std::vector<Group> m_groups;
    bool m_recordRows = false;  // some record has rows below it (kHasRows)

    std::vector<uint32_t> m_pending;  // added since the last Populate
    // Parent (kRoot for the top level) -> where its pending records stand among its children,
    // ascending, kept up to date as later ones go in among them: so that placing them costs a
    // step each instead of a walk over every child, thousands in a folder of a large capture
    // and once a refresh. A parent that takes many at once gives up keeping them and is walked.
    struct PendingPlaces {
        std::vector<std::pair<uint32_t, uint32_t>> At;  // index among the children, record
        bool GaveUp = false;
    };
    static constexpr size_t kPendingPlacesKept = 256;
    std::unordered_map<uint32_t, PendingPlaces> m_pendingPlaces;
    void NotePendingPlace(uint32_t parent, size_t index, uint32_t record);
    std::vector<uint32_t> m_changed;
    bool m_relayout = false;

    std::vector<uint32_t> m_topOrder;  // every top record in sort order, while valid
    bool m_topOrderValid = false;
    // The root rows are every top record in sort order (no filter, hiding or grouping took any
    // away), as insertions in sort order keep them.
    bool m_rootRowsComplete = false;
    RecordFilter m_filter;
    bool m_filterBegun = false;
    std::vector<uint32_t> m_filterRetest;  // changed while a filter was being computed

    bool m_indexesAside = false;

    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    std::vector<int> m_groupColumns;
};
