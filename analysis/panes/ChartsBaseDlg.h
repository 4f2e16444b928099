// The base of the five chart panes: a report whose last column draws bars, rebuilt from scratch
// for every selection the frame pushes, with three footer rows of totals pinned below the body
// and the body sorted by the last column.
//
// Rows keep copies of what they show (texts, sizes, timing blocks) and the transaction id, never
// an item pointer: the frame frees the items on a clear without asking panes that are hidden.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>
#include <QPointer>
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
    const char* FixedTooltip = nullptr;  // a tooltip every row shares (kept once, not per row)
    std::unique_ptr<CChartReportRecordItem> Bar;

    std::string Caption() const;
};

struct ChartRow {
    uint32_t ItemId = 0;  // the row's transaction; 0 for group and phase rows
    std::vector<ChartCell> Cells;
    ChartItemFacts Facts;  // of the row's transaction, for its tooltip
    bool HasFacts = false;  // a row of one transaction (not a group's or a phase's)
};

// The report's rows: the body, sortable by any column, then the footer rows, which never move.
class ChartReportModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString Caption;
        int Width;  // initial proportion of the report's width
    };

    explicit ChartReportModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // Rows and columns are replaced between BeginRebuild and EndRebuild; views see one reset.
    void BeginRebuild();
    void EndRebuild();
    void AddColumn(QString caption, int width) { m_columns.push_back({std::move(caption), width}); }
    ChartRow& AddRow() { return m_body.emplace_back(); }
    ChartRow& AddFooterRow() { return m_footer.emplace_back(); }
    // Orders the body by the column's cells; rows that compare equal keep their order.
    void SortBody(int column, Qt::SortOrder order);
    // Gives the tooltip of a bar cell that has none of its own.
    void SetBarTooltip(std::function<std::string(const ChartRow&)> tooltip) {
        m_barTooltip = std::move(tooltip);
    }

    const std::vector<Column>& Columns() const { return m_columns; }
    const std::vector<ChartRow>& Body() const { return m_body; }
    const std::vector<ChartRow>& Footer() const { return m_footer; }
    // The row behind a model row, body first, then footer; nullptr past the end.
    const ChartRow* RowAt(int row) const;
    const ChartCell* CellAt(const QModelIndex& index) const;
    bool IsFooter(int row) const { return row >= static_cast<int>(m_body.size()); }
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

    std::function<std::string(const ChartRow&)> m_barTooltip;
    std::vector<Column> m_columns;
    std::vector<ChartRow> m_body;
    std::vector<ChartRow> m_footer;
    QList<QIcon> m_icons;
    QColor m_footerColour{0x626262};
};

class CChartsBaseDlg : public CPaneBaseDlg {
    Q_OBJECT
public:
    static constexpr const char* kEmptyText = "Select one or more items from Stream or Structure.";

    // onDoubleClick gets the transaction id of a double-clicked row that has one.
    explicit CChartsBaseDlg(std::function<void(uint32_t id)> onDoubleClick = {},
                            QWidget* parent = nullptr);
    ~CChartsBaseDlg() override;

    void InitDialog() override;
    void ShowItem(HttpItem* item) override;
    void ShowItems(const std::vector<HttpItem*>& items) override;
    void ApplyColors() override;

    void Rebuild(const std::vector<HttpItem*>& items);

    ChartReportModel& Model() { return m_model; }
    ReportTreeView* View() const { return m_view; }
    const ChartTotals& Totals() const { return m_totals; }

protected:
    // Adds the pane's columns and rows for a non-empty selection (entries may be null).
    virtual void FillRows(const std::vector<HttpItem*>& items) = 0;
    // The order of the last column.
    virtual bool SortIncreasing() const = 0;
    // The tooltip of a row's bar, built when it is shown.
    virtual std::string BarTooltip(const ChartRow& row) const {
        (void)row;
        return {};
    }

    void AddColumn(const char* caption, int width) { m_model.AddColumn(caption, width); }
    // A row whose first cell is the item's URL with its category's icon, followed by cell; the
    // row keeps the item's id and facts.
    void AddUrlRow(const HttpItem& item, std::unique_ptr<CChartReportRecordItem> cell);
    ChartRow& AddRow() { return m_model.AddRow(); }
    void AddFooterRow(const char* caption, const char* format, double value);

    ChartTotals m_totals;

private:
    void FitColumns();
    bool eventFilter(QObject* watched, QEvent* event) override;

    ChartReportModel m_model;
    QPointer<ReportTreeView> m_view;
    ChartBarDelegate* m_delegate = nullptr;
    int m_delegateColumn = -1;
    std::function<void(uint32_t)> m_onDoubleClick;
};
