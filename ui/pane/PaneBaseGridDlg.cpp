/*
 * Provides the rule list shared by rule panes. RuleListWidget is a three-column tree that draws
 * its own grid lines and per-row action buttons in column 2, and CPaneBaseGridDlg fills it and
 * turns clicks into rule operations. Top-level row 0 is the add row and rule i sits at row i + 1;
 * RuleRow, RuleRowCount and RuleIndexOf all depend on this. Each user change goes to a rule hook,
 * then SaveRules sends the settings and RulesChanged calls the status callback. m_filling is set
 * while rows are built, so the itemChanged signals this causes are not taken as the user toggling
 * a rule.
 */
#include "PaneBaseGridDlg.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "AppSettings.h"
#include "Rules.h"

namespace {

// The three button images: a green plus, a blue pencil and a red cross, drawn rather than
// loaded so they stay sharp at any device pixel ratio.
QPixmap ButtonImage(int action, qreal dpr) {
    // The pixmap is sized in device pixels (s times dpr), but after setDevicePixelRatio it is
    // painted in logical coordinates from 0 to s.
    const int s = RuleListWidget::kIconSize;
    QPixmap pixmap(QSize(s, s) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    // Transparent, so the row's background and selection show around the drawing.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (action) {
        case RuleListWidget::AddAction:
            p.setPen(QPen(QColor(0x2E9E3F), 2.4, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(QPointF(s / 2.0, 1.5), QPointF(s / 2.0, s - 1.5));
            p.drawLine(QPointF(1.5, s / 2.0), QPointF(s - 1.5, s / 2.0));
            break;
        case RuleListWidget::EditAction: {
            p.setPen(QPen(QColor(0x1F5FBF), 1.0));
            p.setBrush(QColor(0x3C7FE0));
            const QPointF body[] = {{8.5, 1.0}, {11.0, 3.5}, {4.0, 10.5}, {1.5, 8.0}};
            p.drawPolygon(body, 4);
            p.setBrush(QColor(0x1F5FBF));
            const QPointF tip[] = {{1.5, 8.0}, {4.0, 10.5}, {0.5, 11.5}};
            p.drawPolygon(tip, 3);
            break;
        }
        case RuleListWidget::DeleteAction:
            p.setPen(QPen(QColor(0xD23A2E), 2.4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(2.5, 2.5), QPointF(s - 2.5, s - 2.5));
            p.drawLine(QPointF(s - 2.5, 2.5), QPointF(2.5, s - 2.5));
            break;
        default:
            break;
    }
    return pixmap;
}

QList<int> ButtonsOf(const QTreeWidgetItem* item) {
    QList<int> actions;
    // The actions are stored as a QVariantList in column 2 under ButtonsRole. A row without that
    // data has no buttons.
    for (const QVariant& v : item->data(2, RuleListWidget::ButtonsRole).toList())
        actions.push_back(v.toInt());
    return actions;
}

}  // namespace

RuleListWidget::RuleListWidget(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
}

void RuleListWidget::SetGridLineColor(QColor color) {
    m_gridLine = color;
    viewport()->update();
}

QRect RuleListWidget::ButtonRect(QTreeWidgetItem* item, int button) const {
    // An index past the row's buttons, or a row that is not laid out (empty visual rect), gives a
    // null rect, which contains no point.
    if (!item || button < 0 || button >= ButtonsOf(item).size()) return {};
    const QRect row = visualItemRect(item);
    if (row.isEmpty()) return {};
    // Buttons start 2 px inside column 2, one after another with a 2 px gap: button 1 starts at
    // the column's x + 2 + kButtonSize + 2. Each is centred vertically in the row.
    const int left = header()->sectionViewportPosition(2) + 2 + button * (kButtonSize + 2);
    return QRect(left, row.top() + (row.height() - kButtonSize) / 2, kButtonSize, kButtonSize);
}

std::pair<QTreeWidgetItem*, int> RuleListWidget::ButtonAt(const QPoint& pos) const {
    QTreeWidgetItem* item = itemAt(pos);
    // A disabled list, as after AddMessageRow, has no clickable buttons.
    if (!item || !isEnabled()) return {nullptr, 0};
    const QList<int> actions = ButtonsOf(item);
    for (int i = 0; i < actions.size(); ++i)
        if (ButtonRect(item, i).contains(pos)) return {item, actions[i]};
    return {nullptr, 0};
}

void RuleListWidget::mousePressEvent(QMouseEvent* event) {
    m_afterDoubleClick = false;
    QTreeWidget::mousePressEvent(event);
}

void RuleListWidget::mouseReleaseEvent(QMouseEvent* event) {
    // The flag is read and cleared in one step, so only the release that ends a double click on a
    // button is skipped.
    const bool afterDoubleClick = std::exchange(m_afterDoubleClick, false);
    QTreeWidget::mouseReleaseEvent(event);
    // The base class handles the release first, so the row's selection is updated before
    // ButtonClicked is emitted.
    if (event->button() != Qt::LeftButton || afterDoubleClick) return;
    auto [item, action] = ButtonAt(event->position().toPoint());
    if (item) emit ButtonClicked(item, action);
}

void RuleListWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    // The first click of the pair already pressed the button; the second must neither press it
    // again (two deletions for one double click) nor open the row's editor.
    if (ButtonAt(event->position().toPoint()).first) {
        m_afterDoubleClick = true;
        event->accept();
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

void RuleListWidget::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    // The base class paints the row first; the grid lines and buttons go on top of it.
    QTreeWidget::drawRow(painter, option, index);
    painter->save();
    painter->setPen(m_gridLine);
    const QRect r = option.rect;
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    // Every column except the last gets a line along its right edge, one pixel inside it.
    for (int c = 0; c < columnCount() - 1; ++c) {
        const int x = header()->sectionViewportPosition(c) + header()->sectionSize(c) - 1;
        painter->drawLine(x, r.top(), x, r.bottom());
    }
    QTreeWidgetItem* item = itemFromIndex(index);
    const QList<int> actions = item ? ButtonsOf(item) : QList<int>{};
    const qreal dpr = devicePixelRatioF();
    for (int i = 0; i < actions.size(); ++i) {
        const QRect button = ButtonRect(item, i);
        const QPixmap image = ButtonImage(actions[i], dpr);
        const QPoint at =
            button.topLeft() + QPoint((kButtonSize - kIconSize) / 2, (kButtonSize - kIconSize) / 2);
        // Only the buttons dim in a disabled list; the restore below returns the painter to full
        // opacity.
        if (!isEnabled()) painter->setOpacity(0.4);
        painter->drawPixmap(at, image);
    }
    painter->restore();
}

// ---------------------------------------------------------------------------------------------

CPaneBaseGridDlg::CPaneBaseGridDlg(AppSettings& settings, std::function<void()> statusChanged,
                                   QWidget* parent)
    : CPaneBaseDlg(parent), m_settings(settings), m_statusChanged(std::move(statusChanged)) {}

void CPaneBaseGridDlg::InitDialog() {
    // A second call does nothing, so the list and its connections are made only once.
    if (m_list) return;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new RuleListWidget(this);
    m_list->setObjectName("RuleList");
    m_list->setProperty("controlId", kRuleListId);
    layout->addWidget(m_list);
    connect(m_list, &QTreeWidget::itemChanged, this, &CPaneBaseGridDlg::OnItemChanged);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &CPaneBaseGridDlg::OnDoubleClick);
    connect(m_list, &RuleListWidget::ButtonClicked, this, &CPaneBaseGridDlg::OnButtonClicked);
    ReloadRows();
    RecreateBackground();
    ApplyColors();
}

void CPaneBaseGridDlg::ReloadRows() {
    m_filling = true;
    m_list->clear();
    // Clearing the columns first means CreateColumns always rebuilds the header from nothing.
    m_list->setColumnCount(0);
    // The columns may be resized but not moved, removed or sorted.
    m_list->header()->setSectionsMovable(false);
    m_list->header()->setSortIndicatorShown(false);
    m_list->header()->setSectionsClickable(false);
    CreateColumns();
    m_addRow = new QTreeWidgetItem(m_list);
    // The add row is enabled but neither selectable nor checkable, and RuleIndexOf never treats it
    // as a rule.
    m_addRow->setFlags(Qt::ItemIsEnabled);
    m_addRow->setData(2, RuleListWidget::ButtonsRole, QVariantList{RuleListWidget::AddAction});
    m_addRow->setToolTip(2, tr("Add Rule"));
    m_filling = false;
    LoadRules();
}

void CPaneBaseGridDlg::showEvent(QShowEvent* event) {
    CPaneBaseDlg::showEvent(event);
    // The rows are rebuilt each time the pane is shown. Before InitDialog there is no list, so
    // nothing happens.
    if (m_list) ReloadRows();
}

void CPaneBaseGridDlg::CreateColumns() {
    m_list->setColumnCount(3);
    m_list->setHeaderLabels({QString(), tr("Name"), QString()});
    QHeaderView* header = m_list->header();
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(8);
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(2, QHeaderView::Fixed);
    // Column 0 holds the check box and column 2 the buttons, both fixed; column 1 takes the rest.
    header->resizeSection(0, 18);
    header->resizeSection(1, 100);
    header->resizeSection(2, 36);
}

void CPaneBaseGridDlg::AddRow(const RuleBase& rule) {
    m_filling = true;
    auto* row = new QTreeWidgetItem(m_list);
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // Any nonzero Enabled counts as checked. m_filling keeps this from counting as a user toggle.
    row->setCheckState(0, rule.Enabled != 0 ? Qt::Checked : Qt::Unchecked);
    row->setText(1, QString::fromUtf8(rule.Name.c_str()));
    row->setData(2, RuleListWidget::ButtonsRole,
                 QVariantList{RuleListWidget::EditAction, RuleListWidget::DeleteAction});
    m_filling = false;
}

void CPaneBaseGridDlg::UpdateRow(const RuleBase& rule, int index) {
    QTreeWidgetItem* row = RuleRow(index);
    if (!row) return;
    m_filling = true;
    row->setText(1, QString::fromUtf8(rule.Name.c_str()));
    m_filling = false;
}

void CPaneBaseGridDlg::RemoveRow(int index) { delete RuleRow(index); }

void CPaneBaseGridDlg::AddMessageRow(const char* text) {
    m_filling = true;
    auto* row = new QTreeWidgetItem(m_list);
    row->setFlags(Qt::ItemIsEnabled);
    row->setText(1, QString::fromUtf8(text ? text : ""));
    m_filling = false;
    // A message row disables the whole list, which also turns off its buttons and draws them
    // dimmed.
    m_list->setEnabled(false);
}

// One fewer than the top-level rows, for the add row; 0 before the list exists.
int CPaneBaseGridDlg::RuleRowCount() const { return m_list ? m_list->topLevelItemCount() - 1 : 0; }

QTreeWidgetItem* CPaneBaseGridDlg::RuleRow(int index) const {
    if (!m_list || index < 0 || index >= RuleRowCount()) return nullptr;
    // The + 1 skips the add row.
    return m_list->topLevelItem(index + 1);
}

int CPaneBaseGridDlg::RuleIndexOf(QTreeWidgetItem* item) const {
    if (!item || item == m_addRow) return -1;
    // Only rule rows carry a check box; a message row is not a rule.
    if (!(item->flags() & Qt::ItemIsUserCheckable)) return -1;
    const int row = m_list->indexOfTopLevelItem(item);
    // A rule row at top-level position 3 is rule 2.
    return row >= 1 ? row - 1 : -1;
}

void CPaneBaseGridDlg::OnItemChanged(QTreeWidgetItem* item, int column) {
    // Only a check box change by the user (column 0, not while filling) enables or disables a
    // rule.
    if (m_filling || column != 0) return;
    const int index = RuleIndexOf(item);
    if (index < 0) return;
    EnableRule(index, item->checkState(0) == Qt::Checked);
    SaveRules();
    RulesChanged();
}

void CPaneBaseGridDlg::OnDoubleClick(QTreeWidgetItem* item, int) {
    const int index = RuleIndexOf(item);
    if (index < 0) return;
    EditRule(index);
    SaveRules();
    RulesChanged();
}

void CPaneBaseGridDlg::OnButtonClicked(QTreeWidgetItem* item, int action) {
    const int index = RuleIndexOf(item);
    switch (action) {
        case RuleListWidget::AddAction:
            AddRule();
            SaveRules();
            break;
        case RuleListWidget::EditAction:
            // Add needs no rule, since it comes from the add row; edit and delete need a real rule
            // row.
            if (index < 0) break;
            EditRule(index);
            SaveRules();
            break;
        case RuleListWidget::DeleteAction:
            if (index < 0) break;
            DeleteRule(index);
            SaveRules();
            break;
        default:
            break;
    }
    // The status callback runs after every click, whatever the action was.
    RulesChanged();
}

void CPaneBaseGridDlg::RulesChanged() {
    if (m_statusChanged) m_statusChanged();
}

void CPaneBaseGridDlg::ShowItem(HttpItem* item) {
    // Every rule made from a transaction reads its fields; with nothing focused there is none.
    if (!item) return;
    // Each transaction that comes in as the shown item is passed on to CreateRuleFromItem, then
    // saved.
    CreateRuleFromItem(item);
    SaveRules();
    RulesChanged();
}

void CPaneBaseGridDlg::SaveRules() {
    // Naming the file creates the settings folder when it is missing, which the engine needs
    // before it can write settings.xml there.
    (void)m_settings.GetFilePath();
    m_settings.Send();
}

void CPaneBaseGridDlg::ApplyColors() {
    if (!m_list) return;
    // The light grid of the white theme would vanish on the darker bases of the others.
    m_list->SetGridLineColor(ThemeStyle == kWhiteTheme ? QColor(0xEBEBEB)
                                                       : m_list->palette().color(QPalette::Mid));
}
