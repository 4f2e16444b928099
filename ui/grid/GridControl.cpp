/*
 * Wraps one report grid (Grid, a CGrid over a ReportModel) for a list of transactions. It builds
 * the columns, keeps the layout in QSettings under a section named after the control id, and
 * forwards the grid's selection and focus signals tagged with that id. Each record's item data is
 * a transaction id, with 0 for folder rows. RecordsById maps ids back to records, and the
 * selection, icon and style code moves between ids and records through these two. Grid is null
 * until CreateReport runs, so that call must come first. Cell colours are not stored: GetCellStyle
 * asks the highlighter while painting.
 */
#include "grid/GridControl.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <QSettings>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_set>

#include "AppSettings.h"
#include "HttpHelpers.h"
#include "grid/GridIcons.h"
#include "grid/RowHighlighting.h"
#include "kit/theme.h"

CGridControl::CGridControl(const ItemSource& items, int controlId, QWidget* parent)
    : QWidget(parent), m_items(items), m_controlId(controlId) {}

CGridControl::~CGridControl() { DestroyReport(); }

// Deleting a null pointer does nothing, so a second call after the pointer is cleared deletes
// nothing more.
void CGridControl::DestroyReport() {
    delete Grid;
    Grid = nullptr;
}

const char* CGridControl::EmptyTextFor(bool engineAttached, bool capturePaused) {
    // A missing engine takes precedence over the paused state.
    if (!engineAttached) return kEmptyNoEngineText;
    return capturePaused ? kEmptyPausedText : kEmptyText;
}

void CGridControl::ShowCaptureState(bool engineAttached, bool capturePaused) {
    const QString text = QString::fromLatin1(EmptyTextFor(engineAttached, capturePaused));
    // Also returns before CreateReport, and skips the repaint when the text is unchanged.
    if (!Grid || Grid->View()->EmptyText() == text) return;
    Grid->View()->SetEmptyText(text);
    Grid->View()->viewport()->update();
}

void CGridControl::CreateReport() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Created before the icons, signals, quick filter and columns, all of which go through Grid.
    Grid = new CGrid(*this, this);
    Grid->setObjectName(QStringLiteral("GridControl%1").arg(m_controlId));
    layout->addWidget(Grid);
    Icons = MakeGridIcons();
    Model().SetIcons(Icons);
    Grid->View()->SetEmptyText(QString::fromLatin1(kEmptyText));
    connect(Grid, &ReportControl::SelectionChanged, this,
            [this] { emit SelectionChanged(m_controlId); });
    connect(Grid, &ReportControl::FocusChanging, this, [this] { emit FocusChanging(m_controlId); });
    QuickFilter = new CGridQuickFilter(Grid);
    QuickFilter->Create(Grid);
    ReportControlColumn icon;
    icon.Id = COLUMN_ICON;
    icon.Width = 15;
    icon.Sortable = false;
    icon.AutoSize = false;
    icon.HasImage = true;
    // The icon column is added before CreateColumns, so it comes ahead of the other columns.
    IconColumn = Grid->AddColumn(icon);
    CreateColumns();
    // Loaded after the columns exist, so the saved state can apply to them.
    LoadLayout();
    ApplyTheme(4);  // grid lines from the start; the frame applies its theme later
}

int CGridControl::AddColumn(int id, const char* caption, int width, Qt::Alignment alignment,
                            bool hasImage) {
    ReportControlColumn column;
    column.Id = id;
    column.Caption = QString::fromLatin1(caption);
    column.Width = width;
    column.Alignment = alignment;
    column.HasImage = hasImage;
    return Grid->AddColumn(column);
}

int CGridControl::ColumnById(int id) const { return Model().ColumnIndexById(id); }

// Example: if "connection failed" in bold measures 110 pixels, the result is max(width, 126).
int CGridControl::StatusColumnWidth(int width) const {
    QFont bold = Grid->View()->font();
    bold.setBold(true);
    // The cell's margins on both sides, as the view draws them.
    constexpr int kMargins = 16;
    return std::max(
        width,
        QFontMetrics(bold).horizontalAdvance(QStringLiteral("connection failed")) + kMargins);
}

// Moving column c to visual position c, in order from 0, restores creation order. Columns beyond
// widths.size() keep their current width.
void CGridControl::PlaceColumns(const std::vector<int>& widths) {
    QHeaderView* header = Grid->Header();
    for (int c = 0; c < Model().ColumnCount(); ++c) {
        header->setSectionHidden(c, false);
        header->moveSection(header->visualIndex(c), c);
        if (static_cast<size_t>(c) < widths.size()) {
            Grid->SetColumnWidth(c, widths[static_cast<size_t>(c)]);
        }
    }
}

void CGridControl::ApplyTheme(int) {
    // The colours come with the application's palette; the kit's report themes differ only in
    // the grid lines and the group-by box, which follow the palette's lightness.
    const QPalette p = palette();
    // A base colour with lightness above 128 counts as a light theme.
    const bool light = p.color(QPalette::Base).lightness() > 128;
    Grid->GroupBox()->SetBackground(light ? QColor(0xFC, 0xFC, 0xF7) : p.color(QPalette::Window));
    Grid->View()->SetGridLineColor(light ? QColor(0xEB, 0xEB, 0xEB)
                                         : p.color(QPalette::Base).lighter(160));
    if (QuickFilter) QuickFilter->SetPaintManager(Grid);
}

QString CGridControl::GetLayoutSection() const {
    return QStringLiteral("Layout/GridControl%1").arg(m_controlId);
}

// Writes only the tree mode; SaveLayout also writes the header state.
void CGridControl::WriteTreeMode() {
    QSettings settings;
    settings.setValue(GetLayoutSection() + QStringLiteral("/TreeViewMode"), TreeMode);
}

void CGridControl::SaveLayout() {
    QSettings settings;
    settings.setValue(GetLayoutSection() + QStringLiteral("/TreeViewMode"), TreeMode);
    settings.setValue(GetLayoutSection() + QStringLiteral("/State"), Grid->SaveState());
}

void CGridControl::LoadLayout() {
    QSettings settings;
    bool ok = false;
    // A stored value that is not a number gives ok false, and the mode falls back to 0.
    const int mode =
        settings.value(GetLayoutSection() + QStringLiteral("/TreeViewMode"), 0).toInt(&ok);
    TreeMode = ok ? mode : 0;
    // The tree mode is set before the saved header state is loaded.
    SetTreeMode(TreeMode);
    const QVariant state = settings.value(GetLayoutSection() + QStringLiteral("/State"));
    // A state this control cannot read fully is ignored: the columns stay as created.
    if (state.isValid()) Grid->LoadState(state.toByteArray());
}

std::string CGridControl::GetCellText(uint32_t record, int columnId) const {
    const int column = ColumnById(columnId);
    // Returns an empty string for an unknown column id or a record out of range. Text cells give
    // their raw value; other cells give their caption.
    if (column < 0 || record >= Model().RecordCount()) return {};
    const ReportCell cell = GetCell(record, column);
    if (const auto* text = std::get_if<CXTPReportRecordItemTextUvo>(&cell)) {
        return text->GetValue();
    }
    return ReportCellCaption(cell);
}

void CGridControl::SetHighlighter(const RowHighlighter* highlighter) {
    m_highlighter = highlighter;
    RecolourRows();
}

void CGridControl::RecolourRows() {
    // Styles are worked out as cells are painted, so a repaint is the whole recolouring.
    if (Grid) Grid->View()->viewport()->update();
}

bool CGridControl::GetCellStyle(uint32_t record, int column, QColor* color, bool* bold) const {
    // On every false return, color and bold are left untouched.
    if (!m_highlighter || record >= Model().RecordCount()) return false;
    const uint32_t id = Model().ItemData(record);
    // Folder rows of the tree carry no transaction and are never highlighted.
    const HttpItem* item = id != 0 ? m_items.Find(id) : nullptr;
    if (!item) return false;
    const int columnId = Model().Column(column).Id;
    // Columns the highlighter may not style are skipped before the cell is read.
    if (!m_highlighter->MayStyle(columnId)) return false;
    const ReportCell cell = GetCell(record, column);
    const auto* text = std::get_if<CXTPReportRecordItemTextUvo>(&cell);
    const CellHighlight style =
        m_highlighter->CellStyle(*item, columnId, text ? text->GetValue() : ReportCellCaption(cell));
    if (!style.Set) return false;
    *color = FromColorRef(style.Color);
    // The built-in colours were chosen for a white grid; on a dark theme they take a shade that
    // reads there. A colour the user picked stays as picked.
    if (IsBuiltInHighlightColor(style.Color)) *color = ReadableOnRows(*color, Grid->palette());
    *bold = style.Bold;
    return true;
}

void CGridControl::UpdateItem(const HttpItem* item) {
    if (item == nullptr) return;
    const uint32_t record = FindRow(item->Id);
    // An item with no row in this grid is ignored.
    if (record == kNoRow) return;
    Model().NoteChanged(record);
    UpdateConnectionIcon(item);
    UpdateTypeIcon(item);
}

uint32_t CGridControl::FindRow(uint32_t id) const {
    return RecordsById.Find(id);
}

// Duplicates are dropped through seen, so a transaction that is selected directly and also lies
// under a selected folder is listed once. m_selectionRowsWalked counts every row visited,
// including rows below folders.
std::vector<uint32_t> CGridControl::GetSelectedItemIds(size_t limit) const {
    std::vector<uint32_t> ids;
    std::unordered_set<uint32_t> seen;
    const ReportModel& model = Model();
    // False once the list holds more than limit ids: the walk stops there.
    auto add = [&](uint32_t id) {
        if (id != 0 && seen.insert(id).second) ids.push_back(id);
        return ids.size() <= limit;
    };
    const QItemSelection selection = Grid->View()->selectionModel()->selection();
    for (const QItemSelectionRange& range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            ++m_selectionRowsWalked;
            const uint32_t record = model.RecordOfIndex(model.index(row, 0, range.parent()));
            if (record == kNoRow) continue;  // a group row has no transaction
            if (model.ItemData(record) != 0) {
                if (!add(model.ItemData(record))) return ids;
                continue;
            }
            // A folder stands for every transaction below it, depth first in child order.
            std::vector<std::pair<uint32_t, size_t>> stack{{record, 0}};
            while (!stack.empty()) {
                auto& [parent, next] = stack.back();
                const ReportModel::RowList& children = model.Children(parent);
                if (next == children.size()) {
                    stack.pop_back();
                    continue;
                }
                const uint32_t child = children[next++];
                ++m_selectionRowsWalked;
                if (!add(model.ItemData(child))) return ids;
                stack.emplace_back(child, 0);
            }
        }
    }
    return ids;
}

void CGridControl::SelectItem(uint32_t id, bool scroll) {
    const uint32_t record = FindRow(id);
    // An id with no row leaves the selection unchanged.
    if (record != kNoRow) SelectRecord(record, scroll);
}

void CGridControl::SelectItems(const std::vector<uint32_t>& ids) {
    QItemSelection selection;
    for (uint32_t id : ids) {
        const uint32_t record = FindRow(id);
        if (record == kNoRow) continue;
        const QModelIndex index = Model().IndexOfRecord(record);
        if (index.isValid()) selection.select(index, index);
    }
    // When none of the ids has a shown row, the current selection is left as it is rather than
    // cleared.
    if (selection.isEmpty()) return;
    Grid->View()->selectionModel()->select(
        selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int64_t CGridControl::GetFocusedItemId() const {
    const uint32_t record = Model().RecordOfIndex(Grid->View()->currentIndex());
    // Returns -1 when there is no current row, and also for a group or folder row.
    if (record == kNoRow || Model().ItemData(record) == 0) return -1;
    return Model().ItemData(record);
}

void CGridControl::RefreshKeepSelection(bool keepAll) {
    if (keepAll) {
        // Rows come in through insertions and layout changes, which carry the selection and the
        // focused row along; the top row is kept by its position, as the scroll bar counts rows.
        QScrollBar* bar = Grid->View()->verticalScrollBar();
        // Example: with the bar at 40 before Populate, it is set back to 40 if populating moved
        // it.
        const int top = std::max(bar->value(), 0);
        Grid->Populate();
        if (bar->value() != top) bar->setValue(top);
        return;
    }
    // Only the focused transaction is reselected after Populate; other selected rows are not
    // restored on this path.
    const int64_t focused = GetFocusedItemId();
    Grid->Populate();
    if (focused != -1) SelectItem(static_cast<uint32_t>(focused), true);
}

bool CGridControl::SetCellIcon(const HttpItem* item, int image, int columnId,
                               std::string_view tooltip) {
    if (item == nullptr) return false;
    const uint32_t record = FindRow(item->Id);
    const int column = ColumnById(columnId);
    // Returns false when the item is null, has no row, the column id is unknown, or the model
    // refuses the image. NoteChanged runs only on success.
    if (record == kNoRow || column < 0) return false;
    if (!Model().SetCellImage(record, column, image, tooltip)) return false;
    Model().NoteChanged(record);
    return true;
}

bool CGridControl::UpdateConnectionIcon(const HttpItem* item) {
    if (item == nullptr) return false;
    // A bookmark takes precedence over the connection direction.
    if (item->Bookmarked != 0) {
        return SetCellIcon(item, kIconBookmark, COLUMN_ICON, item->BookmarkComment);
    }
    if (item->IsClient != 0) return SetCellIcon(item, -1, COLUMN_ICON, "Outgoing connection");
    return SetCellIcon(item, kIconIncoming, COLUMN_ICON, "Incoming connection");
}

void CGridControl::UpdateTypeIcon(const HttpItem* item) {
    if (item == nullptr) return;
    // The content category's value serves as the image index in the URL column.
    SetCellIcon(item, static_cast<int>(ContentCategoryOfItem(item)), COLUMN_URL, {});
}

void CGridControl::HideSelectedItems() {
    const QModelIndexList rows = Grid->View()->selectionModel()->selectedRows(0);
    if (rows.isEmpty()) return;
    for (const QModelIndex& row : rows) {
        const uint32_t record = Model().RecordOfIndex(row);
        // Each selected record is marked hidden first, and a single Populate then applies all of
        // them.
        if (record != kNoRow) Model().SetHidden(record);
    }
    Grid->Populate();
}

void CGridControl::Clear() {
    // The id map is emptied first, so FindRow cannot return a record that no longer exists.
    RecordsById.clear();
    Model().RemoveAllRecords();
    if (QuickFilter) QuickFilter->Reset();
    Grid->Populate();
}

void CGridControl::ResetLayout() {
    QHeaderView* header = Grid->Header();
    header->setSectionHidden(IconColumn, false);
    // Same width as in CreateReport, with the icon column moved back to the first position.
    Grid->SetColumnWidth(IconColumn, 15);
    header->moveSection(header->visualIndex(IconColumn), 0);
    Grid->SetGroupColumns({});
    // Column -1 means no sort column.
    Grid->SortBy(-1, Qt::AscendingOrder);
    ResetColumns();
    if (QuickFilter) QuickFilter->Reset();
    Grid->Populate();
}

void CGridControl::QuickFind() {
    if (QuickFilter) QuickFilter->Focus();
}

bool CGridControl::SelectRecord(uint32_t record, bool scroll) {
    // Returns false for a record out of range or one without an index in the view.
    if (record >= Model().RecordCount()) return false;
    const QModelIndex index = Model().IndexOfRecord(record);
    if (!index.isValid()) return false;
    // Every ancestor is expanded, so a row inside folded folders becomes visible.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) {
        Grid->View()->expand(up);
    }
    // The row itself opens as well, so that what hangs below it shows at once.
    Grid->View()->expand(index);
    // ClearAndSelect with Rows makes this the only selected row as well as the current one.
    Grid->View()->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (scroll) Grid->View()->scrollTo(index);
    return true;
}

std::string CGridControl::GetCellCaption(uint32_t record, int column) const {
    return Model().CellCaption(record, column);
}

uint32_t CGridControl::MakeRowKey(const HttpItem& item, std::string_view url) {
    // Built in memory kept from one row to the next: every new row is keyed.
    thread_local std::string key;
    // The parts are joined without a separator. Example: user "ab" with app "c" and user "a" with
    // app "bc" produce the same key for the same URL.
    key.assign(std::string_view(item.UserName));
    key.append(std::string_view(item.AppName));
    key.append(url);
    return HashLowerCase(key);
}
