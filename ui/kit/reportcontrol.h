// The report control: a tree view over a ReportModel with a group-by box above its header.
// Users select several rows, sort by clicking a header (on the cells' raw values), move and
// resize columns, and group rows by dragging a header into the group-by box (and ungroup by
// dragging a column back from the box onto the header). The right end of the group-by box holds
// a companion widget (the grids' quick filter).
#pragma once

#include <QByteArray>
#include <QColor>
#include <QHeaderView>
#include <QPointer>
#include <QTreeView>
#include <QWidget>
#include <memory>
#include <unordered_map>
#include <vector>

#include "kit/reportmodel.h"

class ReportControl;

class ReportGroupBox final : public QWidget {
    Q_OBJECT
public:
    explicit ReportGroupBox(ReportControl& report);
    void SetCompanion(QWidget* widget);
    QWidget* Companion() const { return m_companion; }
    void SetBackground(QColor color);
    // A band that holds only its companion across its width: no grouping, no hint.
    void SetFilterBand();
    static constexpr int kHeight = 30;
    static constexpr int kFilterBandHeight = 27;
    // Where each grouped column's chip is drawn, in group order.
    std::vector<QRect> ChipRects() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void PlaceCompanion();
    ReportControl& m_report;
    QPointer<QWidget> m_companion;
    QColor m_background;
    bool m_filterBand = false;
    int m_pressedChip = -1;
    QPoint m_pressPos;
};

class ReportHeader final : public QHeaderView {
    Q_OBJECT
public:
    explicit ReportHeader(ReportControl& report);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    ReportControl& m_report;
    int m_pressedSection = -1;
    QPoint m_pressPos;
};

class ReportTreeView final : public QTreeView {
    Q_OBJECT
public:
    explicit ReportTreeView(QWidget* parent);
    void SetEmptyText(QString text) { m_emptyText = std::move(text); }
    const QString& EmptyText() const { return m_emptyText; }
    void SetGridLineColor(QColor color);

    // Adds the rows that insertions left waiting to the view's own list of shown rows, all in
    // one pass over the list, and repaints when they are on show. The model calls for it when a
    // batch of insertions ends; nothing reads the list in between.
    void PlaceWaitingRows();

protected:
    void paintEvent(QPaintEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void reset() override;
    void doItemsLayout() override;

private:
    // Lays the scroll bars out when the vertical bar is to show or hide.
    void VerticalRangeChanged();
    // True when the rows went in under parent can wait for PlaceWaitingRows; false when the
    // view must lay out every row instead.
    bool WaitRows(const QModelIndex& parent, int start, int end);
    // Puts the waiting rows in their places in the list of shown rows; false when the list does
    // not match the model as expected (then nothing changed).
    bool MergeWaitingRows();
    void DropWaitingRows();
    // False when a row above parent's rows is collapsed, so that none of them is on show.
    bool RowsOnShow(const QModelIndex& parent) const;

    QString m_emptyText;
    // Parent (its index's internal id; kTopLevel for the top level) -> its rows that went in
    // since the last PlaceWaitingRows, ascending, in the model's present numbering.
    std::unordered_map<quintptr, std::vector<int>> m_waitingRows;
    // The internal ids of the parents in m_waitingRows and of every row above them; unsorted
    // until the merge.
    std::vector<quintptr> m_waitingAncestors;
    // Collapsed parents (their indexes' internal ids) whose first rows went in: their branch
    // sign shows from now on.
    std::vector<quintptr> m_firstChildren;
    // The expanded rows' internal ids when rows began to wait, ascending.
    std::vector<quintptr> m_expandedIds;
    // The length of the view's list when rows began to wait: a list changed meanwhile by
    // anything else is not merged into.
    qsizetype m_waitingFrom = -1;
};

class ReportControl : public QWidget {
    Q_OBJECT
public:
    static inline const char* kColumnMime = "application/x-tracewell-report-column";
    static inline const char* kGroupMime = "application/x-tracewell-report-group";

    ReportControl(const IReportCells& cells, QWidget* parent);
    ~ReportControl() override;

    ReportModel& Model() { return *m_model; }
    const ReportModel& Model() const { return *m_model; }
    ReportTreeView* View() const { return m_view; }
    QHeaderView* Header() const { return m_view->header(); }
    ReportGroupBox* GroupBox() const { return m_groupBox; }

    // Columns come from the model; this gives the header their widths and modes.
    int AddColumn(const ReportControlColumn& column);
    void SetColumnWidth(int column, int width);
    // The header stretches the last column to the window width.
    void SetFitToWidth(bool fit);
    void SetTreeColumn(int column);  // -1: no tree column
    int TreeColumn() const { return m_treeColumn; }

    void SortBy(int column, Qt::SortOrder order);  // -1: no sorting
    void SetGroupColumns(std::vector<int> columns);
    void AddGroupColumn(int column);
    void RemoveGroupColumn(int column);
    const std::vector<int>& GroupColumns() const { return m_model->GroupColumns(); }

    void Populate() { m_model->Populate(); }

    // The selected rows as text for the clipboard: one line per row in display order, the cell
    // captions of the visible columns that have a caption, in display order, separated by tabs.
    // Group rows are left out. Empty when no row is selected.
    QString SelectedRowsText() const;

    // The report's own layout: column order, widths, visibility, sorting and grouping. LoadState
    // changes nothing and returns false for data it cannot fully read.
    QByteArray SaveState() const;
    bool LoadState(const QByteArray& state);

signals:
    void SelectionChanged();
    void FocusChanging();

private:
    void OnSectionClicked(int column);
    void OnExpandRecords(const std::vector<uint32_t>& records);
    void UpdateDecoration();
    void SpanGroupRows(const QModelIndex& parent, bool span = true);
    struct SelectionShape {
        int Rows = 0;
        uint32_t Current = ReportModel::kNone;
        bool operator==(const SelectionShape&) const = default;
    };
    SelectionShape ShownSelection() const;

    std::unique_ptr<ReportModel> m_model;
    ReportGroupBox* m_groupBox;
    ReportTreeView* m_view;
    int m_treeColumn = -1;
    SelectionShape m_shownBefore;
};
