// What the two request grids share: the report control with its icons and columns, the row
// lookups, selection, hiding, the icons of a row and the layout kept in the profile.
//
// Rows hold transaction ids; the cells are built from the item (looked up through ItemSource)
// when the view asks for them. New rows appear when RefreshKeepSelection rebuilds the rows, so a
// batch of AddItem calls becomes one insertion.
#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "HttpItem.h"
#include "grid/GridQuickFilter.h"
#include "grid/ItemSource.h"
#include "grid/RecordIndex.h"
#include "kit/reportcontrol.h"

class RowHighlighter;

// Column ids of the request grids (there is no column 2).
enum GridColumnId : int {
    COLUMN_ICON = 1,
    COLUMN_OFFSET = 3,
    COLUMN_DURATION = 4,
    COLUMN_SIZE = 5,
    COLUMN_USER = 6,
    COLUMN_APPLICATION = 7,
    COLUMN_METHOD = 8,
    COLUMN_URL = 9,
    COLUMN_DOMAIN = 10,
    COLUMN_IP_ADDRESS = 11,
    COLUMN_TYPE = 12,
    COLUMN_STATUS = 13,
    COLUMN_SPEED = 14,
};

// The report control inside a grid.
class CGrid final : public ReportControl {
    Q_OBJECT
public:
    using ReportControl::ReportControl;
};

class CGridControl : public QWidget, protected IReportCells {
    Q_OBJECT
public:
    static constexpr uint32_t kNoRow = ReportModel::kNone;
    static_assert(RecordIndex::kNone == kNoRow);
    // What an empty grid says: traffic is awaited, capture is paused, or no engine is there.
    static inline const char* kEmptyText =
        "There is no data yet. Please run your web browser and open a web site.";
    static inline const char* kEmptyPausedText =
        "There is no data yet. Capture is paused: press Start Capture to show new traffic.";
    static inline const char* kEmptyNoEngineText =
        "There is no data yet. Tracewell is waiting for the capture engine (the status bar says "
        "more).";
    // The empty text for the capture's state: without an engine nothing arrives whatever the
    // user does, so that is said first.
    static const char* EmptyTextFor(bool engineAttached, bool capturePaused);
    void ShowCaptureState(bool engineAttached, bool capturePaused);

    CGridControl(const ItemSource& items, int controlId, QWidget* parent);
    ~CGridControl() override;
    CGridControl(const CGridControl&) = delete;
    CGridControl& operator=(const CGridControl&) = delete;

    // firstTime: the session's first time (SessionStatistics::FirstTime), for the offsets.
    virtual void AddItem(const HttpItem* item, int64_t firstTime) = 0;
    // Redraws the item's row with its current values and icons.
    void UpdateItem(const HttpItem* item);
    virtual void SetTreeMode(int on) = 0;
    virtual void Clear();
    virtual void ResetLayout();
    virtual void CreateColumns() = 0;
    // The Status column's width: at least width, and room for "connection failed" in bold, the
    // longest status the program writes itself, in the grid's font.
    int StatusColumnWidth(int width) const;
    virtual void ResetColumns() = 0;
    // The model column of a column id; -1 when this grid has no such column.
    virtual int ColumnById(int id) const;

    int ControlId() const { return m_controlId; }
    void ApplyTheme(int theme);
    void SaveLayout();
    void LoadLayout();
    QString GetLayoutSection() const;
    // A text cell's value, any other cell's caption; empty without such a column or record.
    std::string GetCellText(uint32_t record, int columnId) const;
    // The record of a transaction id, kNoRow when the grid has none.
    uint32_t FindRow(uint32_t id) const;
    // The selected transactions in row order, a folder's below it; the walk stops once it has
    // more than limit of them, so that "exactly two?" costs three rows at most.
    std::vector<uint32_t> GetSelectedItemIds(size_t limit = SIZE_MAX) const;
    // Rows visited by selection walks since the grid was made, for the tests that make sure an
    // idle window does not walk a large selection.
    size_t SelectionRowsWalked() const { return m_selectionRowsWalked; }
    void SelectItem(uint32_t id, bool scroll);
    void SelectItems(const std::vector<uint32_t>& ids);
    // -1 when no row is focused or the focused row has no transaction. 64-bit so that every
    // 32-bit id stays distinct from -1.
    int64_t GetFocusedItemId() const;
    void RefreshKeepSelection(bool keepAll);
    bool UpdateConnectionIcon(const HttpItem* item);
    void UpdateTypeIcon(const HttpItem* item);
    bool SetCellIcon(const HttpItem* item, int image, int columnId, std::string_view tooltip);
    void HideSelectedItems();
    // Quick Find: the focus into the quick filter box, its text selected.
    void QuickFind();
    // Makes the record's row the focused and selected row; false when it has no row.
    bool SelectRecord(uint32_t record, bool scroll);
    // The caption of a record's cell in a model column, as the grid shows it.
    std::string GetCellCaption(uint32_t record, int column) const;
    // Where the grid looks its transactions up.
    const ItemSource& Items() const { return m_items; }
    // The rules that colour the cells (nullptr: none); it must outlive the grid or be unset.
    void SetHighlighter(const RowHighlighter* highlighter);
    // Every row takes the highlighter's current rules: the rows are repainted, not rebuilt.
    void RecolourRows();

    static uint32_t MakeRowKey(const HttpItem& item, std::string_view url);

    CGrid* Grid = nullptr;
    QList<QIcon> Icons;
    CGridQuickFilter* QuickFilter = nullptr;
    RecordIndex RecordsById;  // transaction id -> record
    int32_t TreeMode = 0;
    int IconColumn = -1;

signals:
    void SelectionChanged(int controlId);
    void FocusChanging(int controlId);

protected:
    // The subclass's constructor calls this once its own members exist, and its destructor
    // DestroyReport while they still do: the report asks the subclass for cells until it is gone.
    void CreateReport();
    void DestroyReport();
    ReportModel& Model() { return Grid->Model(); }
    const ReportModel& Model() const { return Grid->Model(); }
    int AddColumn(int id, const char* caption, int width, Qt::Alignment alignment,
                  bool hasImage = false);
    // Every column visible, in creation order, with the given widths (by creation index).
    void PlaceColumns(const std::vector<int>& widths);
    void WriteTreeMode();

    const ItemSource& m_items;

    bool GetCellStyle(uint32_t record, int column, QColor* color, bool* bold) const override;

private:
    const RowHighlighter* m_highlighter = nullptr;
    int m_controlId;
    mutable size_t m_selectionRowsWalked = 0;
};
