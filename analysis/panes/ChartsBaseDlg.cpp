/*
 * Builds the chart panes' report: a flat table model over a body and a footer, a delegate that
 * paints bars in the last column, and the dialog that fills both from a selection. ShowItems and
 * ShowItem lead to Rebuild, which runs FillSlice at once or on a zero-interval timer; each slice
 * adds to the totals and lets the subclass's FillRows add columns and rows to m_building.
 * FinishRebuild then adds the footer rows and hands the content and the item list to the model,
 * sorted by the last column, and moves the delegate onto that column. URL rows hold only an index
 * and an id, and ItemOf checks that id on every lookup.
 */
#include "ChartsBaseDlg.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>
#include <utility>

#include "HttpHelpersContentType.h"
#include "HttpItem.h"
#include "grid/GridIcons.h"
#include "kit/reportcontrol.h"

namespace {
// The footer text grey used under the white theme.
constexpr QRgb kFooterText = 0x626262;  // on white

// A grey between the text and the base on the darker themes, where the white theme's grey
// would hardly show.
QColor FooterColour(const QColor& text, const QColor& base) {
    // Each channel is three parts text to one part base; with white text on a black base every
    // channel is (255*3+0)/4 = 191.
    return QColor((text.red() * 3 + base.red()) / 4, (text.green() * 3 + base.green()) / 4,
                  (text.blue() * 3 + base.blue()) / 4);
}
constexpr QRgb kWhiteGridLine = 0xEBEBEB;

// Cells of different kinds compare equal, so the stable sorts leave such pairs in their earlier
// order. Number cells compare by value, text cells by std::string's byte order.
int CompareCells(const ChartCell& a, const ChartCell& b) {
    if (a.CellKind != b.CellKind) return 0;
    switch (a.CellKind) {
        case ChartCell::Kind::Bar:
            return a.Bar->Compare(*b.Bar);
        case ChartCell::Kind::Number: {
            const double x = a.Number.GetValue(), y = b.Number.GetValue();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        case ChartCell::Kind::Text:
            return a.Text.compare(b.Text) < 0 ? -1 : (a.Text == b.Text ? 0 : 1);
        default:
            return 0;
    }
}
}  // namespace

// The last column's cells: the view's own drawing (background, selection, grid lines), then the
// bar over it.
class ChartBarDelegate final : public QStyledItemDelegate {
public:
    // Keeps a reference to the model, so the model must outlive the delegate.
    ChartBarDelegate(const ChartReportModel& model, QObject* parent)
        : QStyledItemDelegate(parent), m_model(model) {}
    // Left invalid until ApplyColors sets it; while invalid no grid lines are drawn.
    QColor GridLine;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The base paint goes first so the bar lies over the background and selection.
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        if (GridLine.isValid()) {
            painter->setPen(QPen(GridLine, 1, Qt::SolidLine));
            const QRect r = option.rect;
            painter->drawLine(r.bottomLeft(), r.bottomRight());
            painter->drawLine(r.topRight(), r.bottomRight());
        }
        // Holds a bar made for a URL row until paint returns, which keeps the pointer from BarAt
        // valid while Draw runs.
        ChartReportModel::Bar made;
        if (const CChartReportRecordItem* bar = m_model.BarAt(index, made)) {
            // The bar's text reaches up to 85 pixels past its bar, so clipping keeps it inside
            // this cell; restore undoes the clip and pen.
            painter->setClipRect(option.rect);
            bar->Draw(*painter, option.rect, option.font);
        }
        painter->restore();
    }

    // Rows as tall as those with a 12-pixel icon, also in a pane whose rows have none (the
    // phases of one transaction): the bars stay the same thickness in every pane.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // With a 15-pixel font the row is 19 pixels; it is never below 16.
        size.setHeight(std::max(size.height(), std::max(option.fontMetrics.height(), 12) + 4));
        return size;
    }

private:
    const ChartReportModel& m_model;
};

// ---------------------------------------------------------------------------------------------

std::string ChartCell::Caption() const {
    // Bar and Empty cells have no caption; a bar's text comes from its own Text.
    if (CellKind == Kind::Text) return Text;
    if (CellKind == Kind::Number) return Number.GetCaption();
    return {};
}

void ChartReportModel::Replace(ChartContent content, std::vector<HttpItem*> items, int sortColumn,
                               Qt::SortOrder order) {
    // Sorting happens inside the reset, so views never see the body in its unsorted order.
    beginResetModel();
    m_content = std::move(content);
    m_items = std::move(items);
    if (sortColumn >= 0) ApplyOrder(SortedOrder(sortColumn, order));
    endResetModel();
}

const HttpItem* ChartReportModel::ItemOf(const ChartRow& row) const {
    // Rows of other kinds, places past the list, null entries and entries whose id differs from
    // the row's all give nullptr, so the row shows nothing rather than another transaction.
    if (!row.IsUrlRow() || row.Item >= m_items.size()) return nullptr;
    const HttpItem* item = m_items[row.Item];
    return item && item->Id == row.ItemId ? item : nullptr;
}

// Body rows come first, then footer rows: with 10 body and 3 footer rows, row 11 is Footer[1] and
// row 13 is nullptr.
const ChartRow* ChartReportModel::RowAt(int row) const {
    if (row < 0) return nullptr;
    const size_t r = static_cast<size_t>(row);
    const auto& body = m_content.Body;
    if (r < body.size()) return &body[r];
    // r is at least body.size() here, so the subtraction cannot wrap.
    if (r - body.size() < m_content.Footer.size()) return &m_content.Footer[r - body.size()];
    return nullptr;
}

const ChartCell* ChartReportModel::CellAt(const QModelIndex& index) const {
    if (!index.isValid()) return nullptr;
    const ChartRow* row = RowAt(index.row());
    if (!row || index.column() < 0 || static_cast<size_t>(index.column()) >= row->Cells.size())
        return nullptr;
    return &row->Cells[static_cast<size_t>(index.column())];
}

const CChartReportRecordItem* ChartReportModel::BarAt(const QModelIndex& index, Bar& made) const {
    // A kept cell answers even when it holds no bar. A URL row has no kept cells, so it falls
    // through.
    if (const ChartCell* cell = CellAt(index)) return cell->Bar.get();
    const ChartRow* row = index.isValid() ? RowAt(index.row()) : nullptr;
    // Only a URL row's second column gets a made bar.
    if (!row || index.column() != 1 || !m_urlBar) return nullptr;
    const HttpItem* item = ItemOf(*row);
    if (!item) return nullptr;
    // The caller's made owns the bar, so it must live as long as the returned pointer is used.
    made = m_urlBar(*item, *row);
    return made.get();
}

std::vector<std::string> ChartReportModel::RowTexts(int row) const {
    std::vector<std::string> texts;
    const ChartRow* r = RowAt(row);
    if (!r) return texts;
    // A URL row always gives two texts, its URL and its bar's text, each empty when missing.
    if (r->IsUrlRow()) {
        const HttpItem* item = ItemOf(*r);
        texts.push_back(item ? item->Url.str() : std::string());
        Bar made;
        const CChartReportRecordItem* bar = BarAt(index(row, 1), made);
        texts.push_back(bar ? bar->Text() : std::string());
        return texts;
    }
    for (const ChartCell& cell : r->Cells)
        texts.push_back(cell.Bar ? cell.Bar->Text() : cell.Caption());
    return texts;
}

int ChartReportModel::rowCount(const QModelIndex& parent) const {
    // A flat table: no index has children.
    return parent.isValid() ? 0 : static_cast<int>(m_content.Body.size() + m_content.Footer.size());
}

int ChartReportModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_content.Columns.size());
}

QVariant ChartReportModel::data(const QModelIndex& index, int role) const {
    const ChartRow* row = index.isValid() ? RowAt(index.row()) : nullptr;
    if (row && row->IsUrlRow()) {
        // The first cell shows the transaction's URL with its category's icon; the second is
        // the bar, drawn by the delegate.
        const HttpItem* item = ItemOf(*row);
        // Once the item is gone, every role of both cells is empty.
        if (!item) return {};
        const bool url = index.column() == 0;
        switch (role) {
            case Qt::DisplayRole:
                return url ? QString::fromUtf8(item->Url.data(),
                                               static_cast<qsizetype>(item->Url.size()))
                           : QVariant();
            case Qt::DecorationRole: {
                // The category is the icon's index; it shows only in the URL column and only when
                // the list has that many icons.
                const int icon = static_cast<int>(ContentCategoryOfItem(item));
                if (url && icon >= 0 && icon < m_icons.size()) return m_icons[icon];
                return {};
            }
            case Qt::ToolTipRole: {
                if (url) return QStringLiteral("Double-click to select");
                // The second cell's tooltip is rebuilt on each request from the pane's callback,
                // with the item.
                const std::string tip = m_barTooltip ? m_barTooltip(item, *row) : std::string();
                return tip.empty() ? QVariant() : QString::fromUtf8(tip.c_str());
            }
            default:
                return {};
        }
    }
    const ChartCell* cell = CellAt(index);
    switch (role) {
        case Qt::DisplayRole:
            // Bar cells show no display text; the delegate draws the bar and its text.
            if (!cell || cell->CellKind == ChartCell::Kind::Bar) return {};
            return QString::fromUtf8(cell->Caption().c_str());
        case Qt::DecorationRole:
            if (cell && cell->Icon >= 0 && cell->Icon < m_icons.size()) return m_icons[cell->Icon];
            return {};
        case Qt::ToolTipRole:
            if (!cell) return {};
            // Tooltip order: the bar's own, then the pane's callback with a null item, then the
            // cell's own tooltip.
            if (cell->Bar && !cell->Bar->Tooltip().empty())
                return QString::fromUtf8(cell->Bar->Tooltip().c_str());
            if (cell->Bar && m_barTooltip) {
                const std::string tip = m_barTooltip(nullptr, *row);
                return tip.empty() ? QVariant() : QString::fromUtf8(tip.c_str());
            }
            if (!cell->Tooltip.empty()) return QString::fromUtf8(cell->Tooltip.c_str());
            return {};
        case Qt::FontRole:
            // Footer rows are bold and drawn in the colour ApplyColors chose.
            if (IsFooter(index.row())) {
                QFont bold;
                bold.setBold(true);
                return bold;
            }
            return {};
        case Qt::ForegroundRole:
            if (IsFooter(index.row())) return m_footerColour;
            return {};
        default:
            return {};
    }
}

QVariant ChartReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        static_cast<size_t>(section) >= m_content.Columns.size())
        return {};
    return m_content.Columns[static_cast<size_t>(section)].Caption;
}

Qt::ItemFlags ChartReportModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Footer rows cannot be selected, so a selection holds only body rows.
    if (IsFooter(index.row())) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

int ChartReportModel::CompareRows(const ChartRow& a, const ChartRow& b, size_t column) const {
    if (a.IsUrlRow() && b.IsUrlRow()) {
        // URL rows order by URL in the first column and by Key in any other.
        if (column != 0) return CompareInt64(a.Key, b.Key);
        const HttpItem* x = ItemOf(a);
        const HttpItem* y = ItemOf(b);
        // A missing item compares equal to anything.
        if (!x || !y) return 0;
        const int cmp = x->Url.view().compare(y->Url.view());
        return cmp < 0 ? -1 : (cmp > 0 ? 1 : 0);
    }
    // A column past either row's cells compares equal.
    if (column >= a.Cells.size() || column >= b.Cells.size()) return 0;
    return CompareCells(a.Cells[column], b.Cells[column]);
}

std::vector<uint32_t> ChartReportModel::SortedOrder(int column, Qt::SortOrder order) const {
    const std::vector<ChartRow>& body = m_content.Body;
    // rows[i] becomes the body index to put at place i; an out-of-range column leaves them as
    // given.
    std::vector<uint32_t> rows(body.size());
    std::iota(rows.begin(), rows.end(), 0u);
    if (column < 0 || static_cast<size_t>(column) >= m_content.Columns.size()) return rows;
    const size_t c = static_cast<size_t>(column);
    const bool ascending = order == Qt::AscendingOrder;
    // A URL row's bar is in its second cell.
    auto barKey = [c](const ChartRow& row, int64_t* key) {
        if (row.IsUrlRow()) {
            *key = row.Key;
            return c == 1;
        }
        if (c >= row.Cells.size() || !row.Cells[c].Bar) return false;
        *key = row.Cells[c].Bar->SortKey();
        return true;
    };
    // A column of bar cells orders by their keys: sorted side by side in one array, a hundred
    // thousand rows sort without chasing a pointer per comparison.
    std::vector<std::pair<int64_t, uint32_t>> keys;
    keys.reserve(body.size());
    // Stops at the first row without a key, which forces the general path: with 1000 rows and a
    // text cell at row 500, keys holds 500 entries.
    for (uint32_t r : rows) {
        int64_t key = 0;
        if (!barKey(body[r], &key)) break;
        keys.emplace_back(key, r);
    }
    if (keys.size() == body.size()) {
        // Descending uses > rather than reversing, so equal keys keep their earlier order either
        // way.
        std::stable_sort(keys.begin(), keys.end(), [ascending](const auto& a, const auto& b) {
            return ascending ? a.first < b.first : a.first > b.first;
        });
        for (size_t i = 0; i < keys.size(); ++i) rows[i] = keys[i].second;
        return rows;
    }
    // The general path calls CompareRows on each comparison, with an ItemOf lookup per URL row.
    std::stable_sort(rows.begin(), rows.end(), [&](uint32_t a, uint32_t b) {
        const int cmp = CompareRows(body[a], body[b], c);
        return ascending ? cmp < 0 : cmp > 0;
    });
    return rows;
}

void ChartReportModel::ApplyOrder(const std::vector<uint32_t>& order) {
    std::vector<ChartRow> sorted;
    sorted.reserve(m_content.Body.size());
    // order must name each body index exactly once; a repeated index would take an already
    // moved-from row. The footer is left in place.
    for (uint32_t from : order) sorted.push_back(std::move(m_content.Body[from]));
    m_content.Body = std::move(sorted);
}

void ChartReportModel::sort(int column, Qt::SortOrder order) {
    // With nothing to sort, no layout signals are sent.
    if (column < 0 || static_cast<size_t>(column) >= m_content.Columns.size() ||
        m_content.Body.empty())
        return;
    emit layoutAboutToBeChanged();
    const std::vector<uint32_t> order_ = SortedOrder(column, order);
    // Inverts the order: order_ {2,0,1} gives newRowOf {1,2,0}, so old row 2 moves to row 0.
    std::vector<int> newRowOf(m_content.Body.size());
    for (size_t i = 0; i < order_.size(); ++i) newRowOf[order_[i]] = static_cast<int>(i);
    ApplyOrder(order_);
    // Persistent indexes (the selection, the current row) follow their rows.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex& index : before) {
        const int row = index.row();
        // The body size is unchanged, so footer rows keep their numbers.
        const int moved = IsFooter(row) ? row : newRowOf[static_cast<size_t>(row)];
        after.push_back(this->index(moved, index.column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

// ---------------------------------------------------------------------------------------------

CChartsBaseDlg::CChartsBaseDlg(std::function<void(uint32_t)> onDoubleClick, QWidget* parent)
    : CPaneBaseDlg(parent), m_onDoubleClick(std::move(onDoubleClick)) {
    // The callbacks capture this; the model is a member, so it never outlives them.
    m_model.SetIcons(MakeGridIcons());
    m_model.SetBarTooltip(
        [this](const HttpItem* item, const ChartRow& row) { return BarTooltip(item, row); });
    m_model.SetUrlBar(
        [this](const HttpItem& item, const ChartRow& row) { return UrlBar(item, row); });
    // Zero interval: each timeout takes one slice once pending events are handled, so the window
    // stays responsive between slices.
    m_fillTimer.setInterval(0);
    connect(&m_fillTimer, &QTimer::timeout, this, &CChartsBaseDlg::FillSlice);
}

CChartsBaseDlg::~CChartsBaseDlg() = default;

void CChartsBaseDlg::InitDialog() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new ReportTreeView(this);
    m_view->setObjectName("ChartReport");
    m_view->setProperty("controlId", 1065);
    m_view->setModel(&m_model);
    m_view->setRootIsDecorated(false);
    // Uniform heights hold because the delegate's sizeHint does not depend on the row.
    m_view->setUniformRowHeights(true);
    m_view->setAllColumnsShowFocus(true);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setIconSize(QSize(12, 12));
    m_view->setTextElideMode(Qt::ElideRight);
    // Columns are neither removed nor moved; a click on a header sorts by that column.
    QHeaderView* header = m_view->header();
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    m_view->setSortingEnabled(true);
    // Parented to the view; FinishRebuild puts it on the last column.
    m_delegate = new ChartBarDelegate(m_model, m_view);
    // Viewport resizes refit the columns, through eventFilter.
    m_view->viewport()->installEventFilter(this);
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        const ChartRow* row = m_model.RowAt(index.row());
        // Footer rows and rows with id 0 are ignored.
        if (row && row->ItemId != 0 && !m_model.IsFooter(index.row()) && m_onDoubleClick)
            m_onDoubleClick(row->ItemId);
    });
    layout->addWidget(m_view);
    RecreateBackground();
    ApplyColors();
}

void CChartsBaseDlg::ApplyColors() {
    if (!m_view) return;
    // Filling is true only while the fill timer runs.
    m_view->SetEmptyText(QString::fromUtf8(Filling() ? kFillingText : kEmptyText));
    // The light grid of the white theme would vanish on the darker bases of the others.
    const QColor grid =
        ThemeStyle == kWhiteTheme ? QColor(kWhiteGridLine) : m_view->palette().color(QPalette::Mid);
    m_view->SetGridLineColor(grid);
    m_delegate->GridLine = grid;
    // White under the white theme, else the program's own base; the texts are the program's.
    // Both are set on the view and its viewport: under the frame's style sheet the viewport
    // does not follow the view, and a dialog's palette keeps what it was made with.
    const QPalette program = QApplication::palette();
    QPalette p;
    p.setColor(QPalette::Base,
               ThemeStyle == kWhiteTheme ? QColor(Qt::white) : program.color(QPalette::Base));
    p.setColor(QPalette::Text, program.color(QPalette::Text));
    m_view->setPalette(p);
    m_view->viewport()->setPalette(p);
    m_model.SetFooterColour(
        ThemeStyle == kWhiteTheme
            ? QColor(kFooterText)
            : FooterColour(program.color(QPalette::Text), program.color(QPalette::Base)));
    m_view->viewport()->update();
}

void CChartsBaseDlg::ShowItem(HttpItem* item) {
    // A null item gives an empty selection, which clears the pane.
    ShowItems(item ? std::vector<HttpItem*>{item} : std::vector<HttpItem*>{});
}

void CChartsBaseDlg::ShowItems(const std::vector<HttpItem*>& items) { Rebuild(items); }

void CChartsBaseDlg::Rebuild(const std::vector<HttpItem*>& items) {
    // A fill in progress is dropped: timer stopped and all fill state reset.
    m_fillTimer.stop();
    m_fillItems = items;
    m_filled = 0;
    // When this is zero, FillRows is never called, so the report gets no columns, rows or footer.
    m_fillSelected = static_cast<size_t>(
        std::count_if(items.begin(), items.end(), [](const HttpItem* i) { return i != nullptr; }));
    m_building = {};
    m_fillTotals = {};
    // 16384 items are shown within this call; 16385 take two timer turns.
    if (items.size() <= kSliceItems) {
        FillSlice();
        return;
    }
    // The rows shown so far go at once: their items may be freed before the new rows are in.
    m_model.Replace({}, {}, -1, Qt::AscendingOrder);
    m_totals = {};
    if (m_view) m_view->SetEmptyText(QString::fromUtf8(kFillingText));
    m_fillTimer.start();
}

void CChartsBaseDlg::FillSlice() {
    const size_t begin = m_filled;
    // With 40000 items the slices are [0,16384), [16384,32768) and [32768,40000).
    const size_t end = std::min(m_fillItems.size(), begin + kSliceItems);
    for (size_t i = begin; i < end; ++i)
        if (const HttpItem* item = m_fillItems[i]) m_fillTotals.Add(*item);
    m_filled = end;
    if (m_fillSelected > 0 && end > begin) FillRows(m_fillItems, begin, end);
    // More remains: the timer stays active and calls again.
    if (end < m_fillItems.size()) return;
    m_fillTimer.stop();
    FinishRebuild();
}

void CChartsBaseDlg::FinishRebuild() {
    // Set before FinishRows and Replace, so UrlBar and the footer see the totals of the full
    // selection.
    m_totals = m_fillTotals.Totals();
    const double selected = static_cast<double>(m_fillSelected);
    if (selected > 0) {
        FinishRows();
        // "%.f" prints the count with no decimals.
        AddFooterRow("Selected Items", "%.f", selected);
        AddFooterRow("Total Time (sec)", "%.3f",
                     TimeDifference(m_totals.LastEnd, m_totals.FirstStart) / 1000.0);
        AddFooterRow("Total Size (kb)", "%.3f", m_totals.TotalSize / 1024.0);
    }
    const int columns = static_cast<int>(m_building.Columns.size());
    const Qt::SortOrder order = SortIncreasing() ? Qt::AscendingOrder : Qt::DescendingOrder;
    // std::exchange hands the content and items to the model and leaves both empty for the next
    // rebuild; with no columns the sort column is -1 and the body stays as given.
    m_model.Replace(std::exchange(m_building, {}), std::exchange(m_fillItems, {}), columns - 1,
                    order);
    m_filled = 0;
    m_fillTotals = {};
    if (!m_view) return;
    m_view->SetEmptyText(QString::fromUtf8(kEmptyText));
    // The previous last column goes back to the default delegate before the new one is set.
    if (m_delegateColumn >= 0) m_view->setItemDelegateForColumn(m_delegateColumn, nullptr);
    m_delegateColumn = columns - 1;
    if (m_delegateColumn >= 0) m_view->setItemDelegateForColumn(m_delegateColumn, m_delegate);
    // The rows are sorted already: the indicator only shows it.
    QHeaderView* header = m_view->header();
    // Blocked so the indicator change does not make the view sort the rows again.
    const bool blocked = header->blockSignals(true);
    header->setSortIndicator(columns > 0 ? columns - 1 : -1, order);
    header->blockSignals(blocked);
    FitColumns();
}

void CChartsBaseDlg::AddUrlRow(const HttpItem& item, size_t index, int64_t key) {
    // URL rows keep no cells; Item is the place in the list later handed to Replace.
    ChartRow& row = m_building.Body.emplace_back();
    row.ItemId = item.Id;
    row.Item = static_cast<uint32_t>(index);
    row.Key = key;
}

void CChartsBaseDlg::AddFooterRow(const char* caption, const char* format, double value) {
    ChartRow& row = m_building.Footer.emplace_back();
    // With three columns the caption stands in the second.
    if (m_building.Columns.size() == 3) row.Cells.emplace_back();
    ChartCell& text = row.Cells.emplace_back();
    text.CellKind = ChartCell::Kind::Text;
    text.Text = caption;
    ChartCell& number = row.Cells.emplace_back();
    number.CellKind = ChartCell::Kind::Number;
    // The footer shows the number's caption in the given format.
    number.Number = CXTPReportRecordItemNumberUvo(value, format);
}

// Columns share the width in their initial proportions, as the panes are narrow and the URL
// column would otherwise take it all.
void CChartsBaseDlg::FitColumns() {
    if (!m_view) return;
    const auto& columns = m_model.Columns();
    int total = 0;
    // Widths 300 and 100 over an 800-pixel viewport give 600 and 200; integer division can leave a
    // few pixels unused.
    for (const auto& c : columns) total += c.Width;
    const int width = m_view->viewport()->width();
    // No columns, or a viewport not yet laid out, leaves the widths alone.
    if (total <= 0 || width <= 0) return;
    for (size_t i = 0; i < columns.size(); ++i)
        m_view->header()->resizeSection(static_cast<int>(i), columns[i].Width * width / total);
}

bool CChartsBaseDlg::eventFilter(QObject* watched, QEvent* event) {
    // The event is always passed on, so refitting never consumes it.
    if (m_view && watched == m_view->viewport() && event->type() == QEvent::Resize) FitColumns();
    return CPaneBaseDlg::eventFilter(watched, event);
}
