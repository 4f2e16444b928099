#include "kit/reportcontrol.h"

#include <QApplication>
#include <QDataStream>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr quint32 kStateMagic = 0x5457524C;  // "TWRL"
constexpr qint32 kStateVersion = 1;
constexpr int kMaxWidth = 100000;
const char* const kGroupHint = "Drag a column header here to group data by that column.";

QByteArray ColumnMime(int column) { return QByteArray::number(column); }

int MimeColumn(const QMimeData* mime, const char* format) {
    if (mime == nullptr || !mime->hasFormat(format)) return -1;
    bool ok = false;
    const int column = mime->data(format).toInt(&ok);
    return ok ? column : -1;
}

class GridLineDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QColor Color;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        if (!Color.isValid()) return;
        painter->save();
        painter->setPen(QPen(Color, 1, Qt::SolidLine));
        const QRect r = option.rect;
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->restore();
    }
};

}  // namespace

// ---- group-by box

ReportGroupBox::ReportGroupBox(ReportControl& report) : QWidget(&report), m_report(report) {
    setAcceptDrops(true);
    setFixedHeight(kHeight);
}

void ReportGroupBox::SetCompanion(QWidget* widget) {
    m_companion = widget;
    if (widget != nullptr) {
        widget->setParent(this);
        widget->show();
        PlaceCompanion();
    }
}

void ReportGroupBox::SetBackground(QColor color) {
    m_background = color;
    update();
}

void ReportGroupBox::SetFilterBand() {
    m_filterBand = true;
    setAcceptDrops(false);
    setFixedHeight(kFilterBandHeight);
    PlaceCompanion();
    update();
}

void ReportGroupBox::PlaceCompanion() {
    if (!m_companion) return;
    // A filter band: the whole band, inset 2 pixels on the left and 3 at the bottom.
    if (m_filterBand) {
        m_companion->setGeometry(2, 0, std::max(width() - 4, 0), kFilterBandHeight - 3);
        return;
    }
    // 176 x 24 at the right end, 3 pixels below the top edge.
    m_companion->setGeometry(width() - 176, 3, 176, 24);
}

void ReportGroupBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceCompanion();
}

std::vector<QRect> ReportGroupBox::ChipRects() const {
    std::vector<QRect> rects;
    int x = 6;
    const QFontMetrics metrics(font());
    for (int column : m_report.GroupColumns()) {
        const int w = metrics.horizontalAdvance(m_report.Model().Column(column).Caption) + 16;
        rects.emplace_back(x, 4, std::max(w, 40), kHeight - 8);
        x += rects.back().width() + 8;
    }
    return rects;
}

void ReportGroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_background.isValid() ? m_background : palette().window().color());
    if (m_filterBand) return;
    const std::vector<int>& groups = m_report.GroupColumns();
    if (groups.empty()) {
        painter.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
        painter.drawText(rect().adjusted(8, 0, -184, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         QString::fromLatin1(kGroupHint));
        return;
    }
    const std::vector<QRect> rects = ChipRects();
    for (size_t i = 0; i < rects.size(); ++i) {
        painter.setPen(palette().color(QPalette::Mid));
        painter.setBrush(palette().button());
        painter.drawRect(rects[i].adjusted(0, 0, -1, -1));
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(rects[i], Qt::AlignCenter, m_report.Model().Column(groups[i]).Caption);
    }
}

void ReportGroupBox::mousePressEvent(QMouseEvent* event) {
    m_pressedChip = -1;
    const std::vector<QRect> rects = ChipRects();
    for (size_t i = 0; i < rects.size(); ++i) {
        if (rects[i].contains(event->position().toPoint())) m_pressedChip = static_cast<int>(i);
    }
    m_pressPos = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void ReportGroupBox::mouseMoveEvent(QMouseEvent* event) {
    if (m_pressedChip < 0 || !(event->buttons() & Qt::LeftButton)) return;
    if ((event->position().toPoint() - m_pressPos).manhattanLength() <
        QApplication::startDragDistance()) {
        return;
    }
    const std::vector<int>& groups = m_report.GroupColumns();
    if (static_cast<size_t>(m_pressedChip) >= groups.size()) return;
    auto* mime = new QMimeData;
    mime->setData(ReportControl::kGroupMime,
                  ColumnMime(groups[static_cast<size_t>(m_pressedChip)]));
    m_pressedChip = -1;
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction);
}

void ReportGroupBox::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasFormat(ReportControl::kColumnMime)) event->acceptProposedAction();
}

void ReportGroupBox::dropEvent(QDropEvent* event) {
    const int column = MimeColumn(event->mimeData(), ReportControl::kColumnMime);
    if (column < 0) return;
    event->acceptProposedAction();
    m_report.AddGroupColumn(column);
}

// ---- header

ReportHeader::ReportHeader(ReportControl& report)
    : QHeaderView(Qt::Horizontal, &report), m_report(report) {
    setSectionsMovable(true);
    setSectionsClickable(true);
    setSortIndicatorShown(true);
    setStretchLastSection(false);
    setMinimumSectionSize(8);  // the icon column is 15 pixels wide
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

void ReportHeader::mousePressEvent(QMouseEvent* event) {
    m_pressPos = event->position().toPoint();
    m_pressedSection = event->button() == Qt::LeftButton ? logicalIndexAt(m_pressPos) : -1;
    QHeaderView::mousePressEvent(event);
}

void ReportHeader::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (m_pressedSection >= 0 && (event->buttons() & Qt::LeftButton) && pos.y() < -8) {
        // Dragged up out of the header: towards the group-by box. End the header's own
        // move first, where it started, so that it neither moves nor sorts the column.
        const int column = m_pressedSection;
        m_pressedSection = -1;
        QMouseEvent back(QEvent::MouseMove, m_pressPos, mapToGlobal(m_pressPos), Qt::NoButton,
                         Qt::LeftButton, event->modifiers());
        QHeaderView::mouseMoveEvent(&back);
        const QPoint away(-100000, -100000);
        QMouseEvent release(QEvent::MouseButtonRelease, away, mapToGlobal(away), Qt::LeftButton,
                            Qt::NoButton, event->modifiers());
        QHeaderView::mouseReleaseEvent(&release);
        auto* mime = new QMimeData;
        mime->setData(ReportControl::kColumnMime, ColumnMime(column));
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        drag->exec(Qt::MoveAction);
        return;
    }
    QHeaderView::mouseMoveEvent(event);
}

void ReportHeader::mouseReleaseEvent(QMouseEvent* event) {
    m_pressedSection = -1;
    QHeaderView::mouseReleaseEvent(event);
}

void ReportHeader::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasFormat(ReportControl::kGroupMime)) event->acceptProposedAction();
}

void ReportHeader::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasFormat(ReportControl::kGroupMime)) event->acceptProposedAction();
}

void ReportHeader::dropEvent(QDropEvent* event) {
    const int column = MimeColumn(event->mimeData(), ReportControl::kGroupMime);
    if (column < 0) return;
    event->acceptProposedAction();
    m_report.RemoveGroupColumn(column);
}

// ---- tree view

ReportTreeView::ReportTreeView(QWidget* parent) : QTreeView(parent) {
    setItemDelegate(new GridLineDelegate(this));
    // The scroll area lays its scroll bars out after every change of the vertical range, which
    // a live capture makes with every batch. Each layout raises both bars' containers, one above
    // the other in turn, and that repaints the horizontal bar, the vertical one and the ground
    // under both at every batch, most of what a repaint costs then. Only whether the vertical
    // bar is wanted changes the layout; when Qt's own wiring is not found, it stays.
    QScrollBar* bar = verticalScrollBar();
    if (QObject::disconnect(bar, SIGNAL(rangeChanged(int, int)), this,
                            SLOT(_q_showOrHideScrollBars()))) {
        connect(bar, &QScrollBar::rangeChanged, this, &ReportTreeView::VerticalRangeChanged,
                Qt::QueuedConnection);
    }
}

void ReportTreeView::VerticalRangeChanged() {
    const QScrollBar* bar = verticalScrollBar();
    const QWidget* container = bar->parentWidget();
    const bool wanted = bar->minimum() < bar->maximum();
    const bool transient = bar->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, bar);
    if (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && !transient && container &&
        container != this && wanted == !container->isHidden()) {
        return;
    }
    QMetaObject::invokeMethod(this, "_q_showOrHideScrollBars", Qt::DirectConnection);
}

void ReportTreeView::SetGridLineColor(QColor color) {
    static_cast<GridLineDelegate*>(itemDelegate())->Color = color;
    viewport()->update();
}

void ReportTreeView::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    if (model() == nullptr || model()->rowCount() > 0 || m_emptyText.isEmpty()) return;
    // Rows that the quick filter or hiding took away are there all the same: the text that says
    // nothing has come yet would be wrong.
    if (const auto* report = qobject_cast<const ReportModel*>(model());
        report && report->RecordCount() > 0) {
        return;
    }
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    painter.drawText(viewport()->rect().adjusted(8, 16, -8, 0),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_emptyText);
}

// ---- control

ReportControl::ReportControl(const IReportCells& cells, QWidget* parent)
    : QWidget(parent), m_model(std::make_unique<ReportModel>(cells)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_groupBox = new ReportGroupBox(*this);
    m_view = new ReportTreeView(this);
    m_view->setHeader(new ReportHeader(*this));
    // The view's own sorting stays off: clicks sort the model on raw values through
    // OnSectionClicked. Taking the header made the view apply its (off) sorting to it, which
    // switched the header's clicks and arrow off again.
    Header()->setSectionsClickable(true);
    Header()->setSortIndicatorShown(true);
    m_view->setModel(m_model.get());
    Header()->setSortIndicator(m_model->SortColumn(), m_model->SortOrder());
    m_view->setUniformRowHeights(true);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setRootIsDecorated(false);
    m_view->setAllColumnsShowFocus(true);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setIconSize(QSize(12, 12));
    layout->addWidget(m_groupBox);
    layout->addWidget(m_view);

    connect(m_view->header(), &QHeaderView::sectionClicked, this, &ReportControl::OnSectionClicked);
    connect(m_model.get(), &ReportModel::InsertionsDone, m_view, &ReportTreeView::PlaceWaitingRows);
    connect(m_model.get(), &ReportModel::ExpandRecords, this, &ReportControl::OnExpandRecords);
    connect(m_model.get(), &QAbstractItemModel::layoutChanged, this, [this] { SpanGroupRows({}); });
    connect(m_view, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        const uint32_t record = m_model->RecordOfIndex(index);
        if (record != ReportModel::kNone) m_model->SetExpanded(record, true);
    });
    connect(m_view, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        const uint32_t record = m_model->RecordOfIndex(index);
        if (record != ReportModel::kNone) m_model->SetExpanded(record, false);
    });
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit SelectionChanged(); });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { emit FocusChanging(); });
    // A relayout (a filter, hidden rows) drops the selected rows that are no longer shown
    // without any selection notice from Qt, so the views that show the selection would keep
    // showing a row the list no longer has. The check is queued: the selection model updates
    // itself in its own handler of the same signal, which may run after this one.
    connect(m_model.get(), &QAbstractItemModel::layoutAboutToBeChanged, this,
            [this] { m_shownBefore = ShownSelection(); });
    connect(m_model.get(), &QAbstractItemModel::layoutChanged, this, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (ShownSelection() != m_shownBefore) emit SelectionChanged();
            },
            Qt::QueuedConnection);
    });
}

ReportControl::SelectionShape ReportControl::ShownSelection() const {
    SelectionShape shape;
    // Counted by ranges, not rows: a selection of every row is one range.
    for (const QItemSelectionRange& range : m_view->selectionModel()->selection())
        if (range.left() == 0) shape.Rows += range.height();
    shape.Current = m_model->RecordOfIndex(m_view->currentIndex());
    return shape;
}

ReportControl::~ReportControl() {
    // The view goes first: it still talks to the model while it is torn down.
    delete m_view;
    m_view = nullptr;
}

int ReportControl::AddColumn(const ReportControlColumn& column) {
    const int index = m_model->AddColumn(column);
    // A model reset makes the header pick up the new column.
    m_view->setModel(nullptr);
    m_view->setModel(m_model.get());
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit SelectionChanged(); });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { emit FocusChanging(); });
    // A new model shows the header's own default arrow (first column) though nothing is sorted.
    Header()->setSortIndicator(m_model->SortColumn(), m_model->SortOrder());
    for (int c = 0; c < m_model->ColumnCount(); ++c) {
        const ReportControlColumn& def = m_model->Column(c);
        Header()->setSectionResizeMode(
            c, def.AutoSize ? QHeaderView::Interactive : QHeaderView::Fixed);
        Header()->resizeSection(c, def.Width);
    }
    return index;
}

void ReportControl::SetColumnWidth(int column, int width) {
    Header()->resizeSection(column, std::clamp(width, 0, kMaxWidth));
}

void ReportControl::SetFitToWidth(bool fit) { Header()->setStretchLastSection(fit); }

void ReportControl::SetTreeColumn(int column) {
    m_treeColumn = column >= 0 && column < m_model->ColumnCount() ? column : -1;
    m_view->setTreePosition(m_treeColumn);
    UpdateDecoration();
}

void ReportControl::UpdateDecoration() {
    m_view->setRootIsDecorated(m_treeColumn >= 0 || !GroupColumns().empty());
}

void ReportControl::SortBy(int column, Qt::SortOrder order) {
    if (column >= m_model->ColumnCount() || (column >= 0 && !m_model->Column(column).Sortable)) {
        return;
    }
    m_model->SetSort(column, order);
    Header()->setSortIndicator(m_model->SortColumn(), m_model->SortOrder());
}

void ReportControl::OnSectionClicked(int column) {
    if (column >= 0 && column < m_model->ColumnCount() && m_model->Column(column).Sortable) {
        const bool flip =
            m_model->SortColumn() == column && m_model->SortOrder() == Qt::AscendingOrder;
        SortBy(column, flip ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
    // The header flips its indicator on any click; it shows the model's order.
    Header()->setSortIndicator(m_model->SortColumn(), m_model->SortOrder());
}

void ReportControl::SetGroupColumns(std::vector<int> columns) {
    // The spans of group rows that go away would stay behind in the view as dead entries, each
    // looked up again for every row of every later layout.
    SpanGroupRows({}, false);
    m_model->SetGroupColumns(std::move(columns));
    SpanGroupRows({});
    UpdateDecoration();
    m_groupBox->update();
}

void ReportControl::SpanGroupRows(const QModelIndex& parent, bool span) {
    // Group rows span the whole width: their caption would not fit the first column.
    if (GroupColumns().empty()) return;
    for (int row = 0; row < m_model->rowCount(parent); ++row) {
        const QModelIndex index = m_model->index(row, 0, parent);
        if (m_model->RecordOfIndex(index) != ReportModel::kNone) return;  // records from here
        m_view->setFirstColumnSpanned(row, parent, span);
        SpanGroupRows(index, span);
    }
}

void ReportControl::AddGroupColumn(int column) {
    std::vector<int> columns = GroupColumns();
    if (column < 0 || column >= m_model->ColumnCount() ||
        std::find(columns.begin(), columns.end(), column) != columns.end()) {
        return;
    }
    columns.push_back(column);
    SetGroupColumns(std::move(columns));
}

void ReportControl::RemoveGroupColumn(int column) {
    std::vector<int> columns = GroupColumns();
    columns.erase(std::remove(columns.begin(), columns.end(), column), columns.end());
    SetGroupColumns(std::move(columns));
}

void ReportControl::OnExpandRecords(const std::vector<uint32_t>& records) {
    for (uint32_t record : records) {
        const QModelIndex index = m_model->IndexOfRecord(record);
        if (index.isValid()) m_view->expand(index);
    }
}

QByteArray ReportControl::SaveState() const {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    const int count = m_model->ColumnCount();
    out << kStateMagic << kStateVersion << qint32(count);
    for (int c = 0; c < count; ++c) {
        out << qint32(Header()->visualIndex(c)) << qint32(Header()->sectionSize(c))
            << Header()->isSectionHidden(c);
    }
    out << qint32(m_model->SortColumn()) << qint32(m_model->SortOrder());
    out << qint32(GroupColumns().size());
    for (int c : GroupColumns()) out << qint32(c);
    return bytes;
}

bool ReportControl::LoadState(const QByteArray& state) {
    QDataStream in(state);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    qint32 version = 0, count = 0;
    in >> magic >> version >> count;
    const int columns = m_model->ColumnCount();
    if (in.status() != QDataStream::Ok || magic != kStateMagic || version != kStateVersion ||
        count != columns) {
        return false;
    }
    std::vector<qint32> visual(static_cast<size_t>(columns)), width(visual.size());
    std::vector<bool> hidden(visual.size());
    std::vector<bool> seen(visual.size(), false);
    for (int c = 0; c < columns; ++c) {
        bool h = false;
        in >> visual[static_cast<size_t>(c)] >> width[static_cast<size_t>(c)] >> h;
        hidden[static_cast<size_t>(c)] = h;
        const qint32 v = visual[static_cast<size_t>(c)];
        if (in.status() != QDataStream::Ok || v < 0 || v >= columns ||
            seen[static_cast<size_t>(v)] || width[static_cast<size_t>(c)] < 0 ||
            width[static_cast<size_t>(c)] > kMaxWidth) {
            return false;
        }
        seen[static_cast<size_t>(v)] = true;
    }
    qint32 sortColumn = -1, sortOrder = 0, groupCount = 0;
    in >> sortColumn >> sortOrder >> groupCount;
    if (in.status() != QDataStream::Ok || sortColumn < -1 || sortColumn >= columns ||
        (sortColumn >= 0 && !m_model->Column(sortColumn).Sortable) ||
        (sortOrder != Qt::AscendingOrder && sortOrder != Qt::DescendingOrder) || groupCount < 0 ||
        groupCount > columns) {
        return false;
    }
    std::vector<int> groups;
    for (qint32 i = 0; i < groupCount; ++i) {
        qint32 c = -1;
        in >> c;
        if (in.status() != QDataStream::Ok || c < 0 || c >= columns) return false;
        groups.push_back(c);
    }
    if (!in.atEnd()) return false;

    // Every value checked: apply. Visual positions are set from the first slot up.
    std::vector<int> byVisual(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c)
        byVisual[static_cast<size_t>(visual[static_cast<size_t>(c)])] = c;
    for (int v = 0; v < columns; ++v) {
        Header()->moveSection(Header()->visualIndex(byVisual[static_cast<size_t>(v)]), v);
    }
    for (int c = 0; c < columns; ++c) {
        SetColumnWidth(c, width[static_cast<size_t>(c)]);
        Header()->setSectionHidden(c, hidden[static_cast<size_t>(c)]);
    }
    SetGroupColumns(groups);
    SortBy(sortColumn, static_cast<Qt::SortOrder>(sortOrder));
    return true;
}

QString ReportControl::SelectedRowsText() const {
    // Rows in display order: compare their paths of row numbers from the top level down.
    auto path = [](QModelIndex index) {
        std::vector<int> rows;
        for (; index.isValid(); index = index.parent()) rows.push_back(index.row());
        std::reverse(rows.begin(), rows.end());
        return rows;
    };
    std::vector<std::pair<std::vector<int>, QModelIndex>> rows;
    for (const QModelIndex& row : m_view->selectionModel()->selectedRows(0)) {
        if (m_model->RecordOfIndex(row) == ReportModel::kNone) continue;
        rows.emplace_back(path(row), row);
    }
    std::sort(rows.begin(), rows.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int> columns;
    const QHeaderView* header = Header();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (column < 0 || header->isSectionHidden(column)) continue;
        if (m_model->Column(column).Caption.isEmpty()) continue;  // the icon column
        columns.push_back(column);
    }
    QString text;
    for (const auto& [unused, row] : rows) {
        QStringList cells;
        for (int column : columns)
            cells << m_model->data(row.siblingAtColumn(column), Qt::DisplayRole).toString();
        text += cells.join(QLatin1Char('\t'));
        text += QLatin1Char('\n');
    }
    return text;
}
