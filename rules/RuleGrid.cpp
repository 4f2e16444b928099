/*
 * Implements the rule editors' pattern grids: a single-selection table whose last column has a
 * painted " ... " button in every row, plus the functions that fill and read a MatchList and open
 * the Regex Tester. The delegate paints the button and keeps the cell editor beside it, while the
 * mouse handlers turn a press and release on it into ButtonClicked for that row. Cell texts are
 * shown with control characters escaped by EscapeControlChars and read back through
 * UnescapeControlChars, which undoes it. The tester is reached only through the runner installed
 * by SetRegexTesterRunner; without one, OnRuleGridNotify and OpenRegexTesterForEdit do nothing.
 */
#include "RuleGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTabWidget>

namespace {

// A function-local static, so one runner is shared by every grid and edit field and exists from
// first use.
RegexTesterRunner& TesterRunner() {
    static RegexTesterRunner runner;
    return runner;
}

bool IsEscapeLetter(char c) { return c == 'r' || c == 'n' || c == 't'; }

// Called only after IsEscapeLetter has passed, so anything other than r or n means t.
char ControlFor(char letter) { return letter == 'r' ? '\r' : letter == 'n' ? '\n' : '\t'; }

// Cells never filled have no item and read as empty.
QString CellText(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

// An existing item is reused, keeping its flags; otherwise a new item is created.
void SetCellText(QTableWidget* grid, int row, int column, const std::string& text) {
    const QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (QTableWidgetItem* item = grid->item(row, column))
        item->setText(value);
    else
        grid->setItem(row, column, new QTableWidgetItem(value));
}

// Paints the cells with their grid lines and the last column's " ... " button, and keeps an
// in-place editor clear of the button.
class RuleGridDelegate final : public QStyledItemDelegate {
public:
    explicit RuleGridDelegate(RuleGridWidget* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool last = index.column() == m_grid->columnCount() - 1;
        QStyleOptionViewItem text = option;
        // In the last column the text is narrowed so it does not run under the button.
        if (last) text.rect.setRight(text.rect.right() - RuleGridWidget::kButtonWidth);
        QStyledItemDelegate::paint(painter, text, index);
        // The table's own grid is switched off, so each cell draws its bottom and right edges;
        // neighbouring cells then share a single line.
        painter->save();
        painter->setPen(m_grid->GridLineColor());
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
        if (!last) return;
        QStyleOptionButton button;
        button.rect = ButtonArea(option.rect);
        button.text = QStringLiteral(" ... ");
        // The button is only painted, not a widget: it follows the grid's enabled state, and its
        // clicks are found in the mouse handlers.
        button.state = QStyle::State_Raised |
                       (m_grid->isEnabled() ? QStyle::State_Enabled : QStyle::State_None);
        button.palette = option.palette;
        m_grid->style()->drawControl(QStyle::CE_PushButton, &button, painter, m_grid);
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override {
        QRect r = option.rect;
        // The editor is narrowed the same way, so the button stays visible and clickable during an
        // edit.
        if (index.column() == m_grid->columnCount() - 1)
            r.setRight(r.right() - RuleGridWidget::kButtonWidth);
        editor->setGeometry(r);
    }

    // A right-aligned strip one pixel shorter than the cell, so the bottom grid line shows. For
    // example, with a button width of 20 and a cell spanning x 100 to 199, the strip spans 180 to
    // 199.
    static QRect ButtonArea(const QRect& cell) {
        return QRect(cell.right() - RuleGridWidget::kButtonWidth + 1, cell.top(),
                     RuleGridWidget::kButtonWidth, cell.height() - 1);
    }

private:
    RuleGridWidget* m_grid;
};

}  // namespace

RuleGridWidget::RuleGridWidget(QWidget* parent) : QTableWidget(parent) {
    setItemDelegate(new RuleGridDelegate(this));
    setShowGrid(false);
    setSortingEnabled(false);
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // AnyKeyPressed lets typing on a selected cell start an edit at once.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
}

QColor RuleGridWidget::GridLineColor() const {
    // The light grey of the light themes would vanish on a dark base.
    return palette().color(QPalette::Base).lightness() > 128 ? QColor(0xEBEBEB)
                                                             : palette().color(QPalette::Mid);
}

QRect RuleGridWidget::ButtonRect(int row) const {
    // Rows off the table (rowAt gives -1 below the last row) and rows not in view get an empty
    // rectangle, so contains() fails and the click goes to the table.
    if (row < 0 || row >= rowCount() || columnCount() == 0) return {};
    const QRect cell = visualRect(model()->index(row, columnCount() - 1));
    if (cell.isEmpty()) return {};
    return RuleGridDelegate::ButtonArea(cell);
}

void RuleGridWidget::CommitOpenEdit() {
    // It acts only while an editor is open. Committing before closing puts the typed text into the
    // item, so a following read sees it.
    if (state() != QAbstractItemView::EditingState) return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void RuleGridWidget::mousePressEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint().y());
    if (event->button() == Qt::LeftButton &&
        ButtonRect(row).contains(event->position().toPoint())) {
        // The button acts on button-up; the press must not start an edit under it.
        m_pressedRow = row;
        event->accept();
        return;
    }
    // Cleared so that a release after an ordinary press cannot fire a button left over from
    // before.
    m_pressedRow = -1;
    QTableWidget::mousePressEvent(event);
}

void RuleGridWidget::mouseReleaseEvent(QMouseEvent* event) {
    // The click fires only if the release lands on the button of the row that was pressed, so
    // dragging off cancels it. std::exchange clears the pressed row in every case.
    const int pressed = std::exchange(m_pressedRow, -1);
    if (pressed >= 0) {
        event->accept();
        if (ButtonRect(pressed).contains(event->position().toPoint())) emit ButtonClicked(pressed);
        return;
    }
    QTableWidget::mouseReleaseEvent(event);
}

void RuleGridWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click on the button is two presses of it, not an edit of the cell.
    if (ButtonRect(rowAt(event->position().toPoint().y())).contains(event->position().toPoint())) {
        // Routed as a press, so the release that follows emits a second ButtonClicked.
        mousePressEvent(event);
        return;
    }
    QTableWidget::mouseDoubleClickEvent(event);
}

// ---------------------------------------------------------------------------------------------

std::string EscapeControlChars(const std::string& text) {
    // A run of backslashes is doubled only when an r, n or t, or a real control character,
    // follows. Unescaping can then tell a literal backslash and letter from an escape: a backslash
    // and newline becomes three backslashes and n, while a lone backslash before x stays one.
    std::string out;
    // Each escaped character adds one byte, so a little room is reserved beyond the input size.
    out.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\\') {
            size_t end = i;
            while (end < text.size() && text[end] == '\\') ++end;
            // Backslashes in front of an escape (shown or real) would take part in it.
            const bool doubled =
                end < text.size() && (IsEscapeLetter(text[end]) || text[end] == '\r' ||
                                      text[end] == '\n' || text[end] == '\t');
            out.append((end - i) * (doubled ? 2 : 1), '\\');
            i = end;
            continue;
        }
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
        ++i;
    }
    return out;
}

std::string UnescapeControlChars(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '\\') {
            out += text[i++];
            continue;
        }
        size_t end = i;
        while (end < text.size() && text[end] == '\\') ++end;
        // Worked through for n: one backslash gives a newline, two give a backslash and n, three
        // give a backslash and a newline. Runs before any other character are copied unchanged.
        const size_t run = end - i;
        if (end < text.size() && IsEscapeLetter(text[end])) {
            // An even run is that many halved backslashes and the letter itself; an odd run ends
            // in the escape of a control character.
            out.append(run / 2, '\\');
            out += run % 2 == 1 ? ControlFor(text[end]) : text[end];
            i = end + 1;
        } else {
            out.append(run, '\\');
            i = end;
        }
    }
    return out;
}

void SetupRuleGridColumns(RuleGridWidget* grid, bool twoColumns) {
    grid->setColumnCount(twoColumns ? 2 : 1);
    grid->setHorizontalHeaderLabels(
        twoColumns ? QStringList{QStringLiteral("Regex"), QStringLiteral("Value")}
                   : QStringList{QStringLiteral("Regex")});
    QHeaderView* header = grid->horizontalHeader();
    header->setMinimumSectionSize(40);
    header->setDefaultSectionSize(100);
    // Stretch shares the width among the columns; setting no current cell leaves nothing selected
    // at first.
    header->setSectionResizeMode(QHeaderView::Stretch);
    grid->setCurrentCell(-1, -1);
}

RuleGridWidget* CreateRuleGrid(int controlId, QTabWidget* tabs, const QString& tabLabel,
                               bool twoColumns) {
    auto* grid = new RuleGridWidget(tabs);
    grid->setProperty("controlId", controlId);
    SetupRuleGridColumns(grid, twoColumns);
    tabs->addTab(grid, tabLabel);
    return grid;
}

void FillRuleGrid(RuleGridWidget* grid, const MatchList& list, bool twoColumns) {
    grid->clearContents();
    // kEmptyRows blank rows follow the list, giving room to type new entries; a list of 3 with 2
    // empty rows makes 5 rows.
    grid->setRowCount(static_cast<int>(list.size()) + RuleGridWidget::kEmptyRows);
    for (int row = 0; row < grid->rowCount(); ++row) {
        const MatchItem* item = row < static_cast<int>(list.size()) ? &list[row] : nullptr;
        SetCellText(grid, row, 0, item ? EscapeControlChars(item->Regex) : std::string());
        if (twoColumns)
            SetCellText(grid, row, 1, item ? EscapeControlChars(item->Value) : std::string());
    }
    grid->viewport()->update();
}

// Rows with an empty Regex cell are dropped, together with any Value typed beside them; the list
// keeps the order of the rows.
void ReadRuleGrid(RuleGridWidget* grid, MatchList& list, bool twoColumns) {
    // What is typed in a cell still being edited is the user's too.
    grid->CommitOpenEdit();
    list.clear();
    for (int row = 0; row < grid->rowCount(); ++row) {
        const QByteArray regex = CellText(grid, row, 0).toUtf8();
        if (regex.isEmpty()) continue;
        MatchItem item;
        item.Regex = UnescapeControlChars(regex.toStdString());
        if (twoColumns)
            item.Value = UnescapeControlChars(CellText(grid, row, 1).toUtf8().toStdString());
        list.push_back(std::move(item));
    }
}

// The new runner replaces any earlier one; an empty function switches the tester off again.
void SetRegexTesterRunner(RegexTesterRunner runner) { TesterRunner() = std::move(runner); }

void OnRuleGridNotify(RuleGridWidget* grid, bool twoColumns, int testWhat, int row) {
    if (!grid || row < 0 || row >= grid->rowCount() || !TesterRunner()) return;
    // The cells' escaped texts are passed as shown, and what the runner returns goes back into the
    // cells without escaping. On false, the cells stay untouched.
    std::string regex = CellText(grid, row, 0).toUtf8().toStdString();
    std::string replace = twoColumns ? CellText(grid, row, 1).toUtf8().toStdString() : "";
    if (!TesterRunner()(grid->window(), testWhat, regex, twoColumns ? &replace : nullptr)) return;
    SetCellText(grid, row, 0, regex);
    if (twoColumns) SetCellText(grid, row, 1, replace);
}

void OpenRegexTesterForEdit(QWidget* dialog, QLineEdit* edit, int testWhat) {
    // The field's text goes to the runner as it stands, with no replacement; on false the field
    // keeps its text.
    if (!edit || !TesterRunner()) return;
    std::string regex = edit->text().toUtf8().toStdString();
    if (TesterRunner()(dialog, testWhat, regex, nullptr))
        edit->setText(QString::fromUtf8(regex.data(), static_cast<qsizetype>(regex.size())));
}
