// The base of the five chart panes: a report whose last column draws bars, rebuilt from scratch
// for every selection the frame pushes, with three footer rows of totals pinned below the body
// and the body sorted by the last column.
//
// A row of one transaction (a URL row) keeps its transaction id, its place in the list of items
// shown and the number its bar shows; its URL, icon, bar and tooltips are made from the item when
// the view asks for them, so that a hundred thousand rows cost a few megabytes. The frame empties
// every pane, hidden ones too, before it frees the items. Rows of groups, phases and totals are
// few and keep their cells. A large selection is taken in slices over several turns of the event
// loop, the report showing "..." meanwhile.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChartPaneData.h"
#include "ChartReportItems.h"
#include "kit/reportcells.h"
#include "kit/reportcontrol.h"
#include "pane/PaneBaseDlg.h"

class ChartBarDelegate;

struct ChartCell {
    enum class Kind : uint8_t { Empty, Text, Number, Bar };
    Kind CellKind = Kind::Empty;
    std::string Text;  // a text cell's caption
    CXTPReportRecordItemNumberUvo Number;
    int Icon = -1;  // index into the pane's icons, -1: none
    std::string Tooltip;
    std::unique_ptr<CChartReportRecordItem> Bar;

    std::string Caption() const;
};

struct ChartRow {
    static constexpr uint32_t kNoItem = UINT32_MAX;
    uint32_t ItemId = 0;           // the row's transaction; 0 for group, phase and footer rows
    uint32_t Item = kNoItem;       // a URL row's place in the items shown; kNoItem for other rows
    int64_t Key = 0;               // a URL row's bar value, what its last column is sorted by
    std::vector<ChartCell> Cells;  // empty for a URL row: its cells are made when shown

    bool IsUrlRow() const { return Item != kNoItem; }
};

// What a rebuild puts into the report at once.
struct ChartContent {
    struct Column {
        QString Caption;
        int Width;  // initial proportion of the report's width
    };
    std::vector<Column> Columns;
    std::vector<ChartRow> Body;
    std::vector<ChartRow> Footer;
};

// The report's rows: the body, sortable by any column, then the footer rows, which never move.
class ChartReportModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    using Column = ChartContent::Column;
    using Bar = std::unique_ptr<CChartReportRecordItem>;

    explicit ChartReportModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // The report shows content over items (the list URL rows point into), its body ordered by
    // the column when there is one (sortColumn -1: as given); views see one reset.
    void Replace(ChartContent content, std::vector<HttpItem*> items, int sortColumn,
                 Qt::SortOrder order);
    // Makes the bar of a URL row when it is drawn.
    void SetUrlBar(std::function<Bar(const HttpItem& item, const ChartRow& row)> bar) {
        m_urlBar = std::move(bar);
    }
    // Gives the tooltip of a bar cell that has none of its own (item null for rows of no
    // single transaction).
    void SetBarTooltip(std::function<std::string(const HttpItem* item, const ChartRow&)> tooltip) {
        m_barTooltip = std::move(tooltip);
    }

    const std::vector<Column>& Columns() const { return m_content.Columns; }
    const std::vector<ChartRow>& Body() const { return m_content.Body; }
    const std::vector<ChartRow>& Footer() const { return m_content.Footer; }
    const std::vector<HttpItem*>& Items() const { return m_items; }
    // The transaction of a URL row; nullptr for any other row.
    const HttpItem* ItemOf(const ChartRow& row) const;
    // The row behind a model row, body first, then footer; nullptr past the end.
    const ChartRow* RowAt(int row) const;
    // A kept cell; nullptr for the cells of a URL row, which are made when shown.
    const ChartCell* CellAt(const QModelIndex& index) const;
    // The bar of a bar cell: a kept one, or one made into made for a URL row; nullptr for any
    // other cell.
    const CChartReportRecordItem* BarAt(const QModelIndex& index, Bar& made) const;
    // Each cell's text as the row shows it: captions, and the bars' texts beside them.
    std::vector<std::string> RowTexts(int row) const;
    bool IsFooter(int row) const { return row >= static_cast<int>(m_content.Body.size()); }
    void SetIcons(QList<QIcon> icons) { m_icons = std::move(icons); }
    void SetFooterColour(QColor colour) { m_footerColour = colour; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    // Body row numbers in their sorted order.
    std::vector<uint32_t> SortedOrder(int column, Qt::SortOrder order) const;
    void ApplyOrder(const std::vector<uint32_t>& order);
    int CompareRows(const ChartRow& a, const ChartRow& b, size_t column) const;

    std::function<Bar(const HttpItem&, const ChartRow&)> m_urlBar;
    std::function<std::string(const HttpItem*, const ChartRow&)> m_barTooltip;
    ChartContent m_content;
    std::vector<HttpItem*> m_items;
    QList<QIcon> m_icons;
    QColor m_footerColour{0x626262};
};

class CChartsBaseDlg : public CPaneBaseDlg {
    Q_OBJECT
public:
    static constexpr const char* kEmptyText = "Select one or more items from Stream or Structure.";
    // Shown while a large selection is being taken in.
    static constexpr const char* kFillingText = "...";
    // Items taken in per turn of the event loop; a selection of at most this many is shown at
    // once.
    static constexpr size_t kSliceItems = 16384;

    // onDoubleClick gets the transaction id of a double-clicked row that has one.
    explicit CChartsBaseDlg(std::function<void(uint32_t id)> onDoubleClick = {},
                            QWidget* parent = nullptr);
    ~CChartsBaseDlg() override;

    void InitDialog() override;
    void ShowItem(HttpItem* item) override;
    void ShowItems(const std::vector<HttpItem*>& items) override;
    void ApplyColors() override;

    void Rebuild(const std::vector<HttpItem*>& items);
    // A large selection is still being taken in.
    bool Filling() const { return m_fillTimer.isActive(); }

    ChartReportModel& Model() { return m_model; }
    ReportTreeView* View() const { return m_view; }
    // Of the selection shown.
    const ChartTotals& Totals() const { return m_totals; }

protected:
    // Adds the pane's rows for items[begin, end) of a non-empty selection (entries may be null),
    // and its columns with the first slice; the slices come in order.
    virtual void FillRows(const std::vector<HttpItem*>& items, size_t begin, size_t end) = 0;
    // Adds what needs every item first, after the last slice.
    virtual void FinishRows() {}
    // The order of the last column.
    virtual bool SortIncreasing() const = 0;
    // The bar of a URL row, made when it is drawn (m_totals are those of the rows shown).
    virtual ChartReportModel::Bar UrlBar(const HttpItem& item, const ChartRow& row) const {
        (void)item;
        (void)row;
        return nullptr;
    }
    // The tooltip of a row's bar, built when it is shown; item is null for a row of no single
    // transaction.
    virtual std::string BarTooltip(const HttpItem* item, const ChartRow& row) const {
        (void)item;
        (void)row;
        return {};
    }

    void AddColumn(const char* caption, int width) {
        m_building.Columns.push_back({caption, width});
    }
    // A row whose first cell is the URL of items[index] with its category's icon, and whose bar
    // shows key.
    void AddUrlRow(const HttpItem& item, size_t index, int64_t key);
    ChartRow& AddRow() { return m_building.Body.emplace_back(); }
    void AddFooterRow(const char* caption, const char* format, double value);

    ChartTotals m_totals;

private:
    void FillSlice();
    void FinishRebuild();
    void FitColumns();
    bool eventFilter(QObject* watched, QEvent* event) override;

    ChartReportModel m_model;
    // The selection being taken in, its rows and totals so far.
    std::vector<HttpItem*> m_fillItems;
    size_t m_filled = 0;
    size_t m_fillSelected = 0;  // entries that are not null
    ChartContent m_building;
    ChartTotalsSum m_fillTotals;
    QTimer m_fillTimer;
    QPointer<ReportTreeView> m_view;
    ChartBarDelegate* m_delegate = nullptr;
    int m_delegateColumn = -1;
    std::function<void(uint32_t)> m_onDoubleClick;
};
