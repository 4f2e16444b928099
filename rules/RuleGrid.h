// The pattern grids of the rule editors: one list of MatchItem shown as editable rows, one column
// "Regex" or two columns "Regex" and "Value", followed by ten empty rows to type new patterns
// into. A pattern is removed by clearing its Regex cell. Every row carries a " ... " button in
// its last cell that opens the Regex Tester on that row.
//
// Cells show their text in escaped form, so a pattern holding line breaks or tabs fits one line:
// carriage return, line feed and tab show as \r, \n and \t. The escaping is exact both ways: a
// backslash that would otherwise be read as the start of such an escape is shown doubled, so
// every stored text comes back unchanged after an edit, and typing \\t gives the two characters
// backslash and t. Backslashes anywhere else (\d, \., \\.) are shown and taken as they stand.
#pragma once

#include <QTableWidget>
#include <functional>
#include <string>

#include "Rules.h"

class QTabWidget;

// The Regex Tester's subject, passed by the " ... " buttons: what the pattern is tried on.
enum RegexTestWhat : int {
    TestRequestHeader = 0,
    TestRequestContent = 1,
    TestResponseHeader = 2,
    TestResponseContent = 3,
    TestCustomText = 4,
};

class RuleGridWidget final : public QTableWidget {
    Q_OBJECT
public:
    static constexpr int kEmptyRows = 10;
    static constexpr int kButtonWidth = 18;

    explicit RuleGridWidget(QWidget* parent = nullptr);

    // Where the " ... " button of the row sits, in viewport coordinates; empty for no such row.
    QRect ButtonRect(int row) const;
    QColor GridLineColor() const;
    // Takes what is typed in a cell still being edited into the cell and closes its editor.
    void CommitOpenEdit();

signals:
    // The " ... " button of the row was clicked.
    void ButtonClicked(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int m_pressedRow = -1;
};

// Carriage return, line feed and tab as \r, \n and \t; a run of backslashes in front of one of
// those (or of the letters r, n or t) doubled.
std::string EscapeControlChars(const std::string& text);
// The exact inverse of EscapeControlChars; any other text comes back unchanged.
std::string UnescapeControlChars(const std::string& text);

// Column 0 "Regex" and, with twoColumns, column 1 "Value": editable cells, solid grid lines,
// columns that cannot be moved or sorted.
void SetupRuleGridColumns(RuleGridWidget* grid, bool twoColumns);
// A grid as the page of a tab in tabs (a grid per tab), with its columns set up.
RuleGridWidget* CreateRuleGrid(int controlId, QTabWidget* tabs, const QString& tabLabel,
                               bool twoColumns);
// One row per entry in escaped form, then ten empty rows; each row gets its button.
void FillRuleGrid(RuleGridWidget* grid, const MatchList& list, bool twoColumns);
// The rows with a Regex cell, in order, unescaped; rows with an empty Regex cell are dropped,
// also when their Value cell holds text. An edit still open in a cell is taken as well.
void ReadRuleGrid(RuleGridWidget* grid, MatchList& list, bool twoColumns);

// Runs the Regex Tester modally on a pattern (and a replacement when replace is not null), each
// in the form the grid or edit field shows it; true after OK, with the patterns the user ended
// with written back. The program sets it once the tester exists; until then the buttons open
// nothing.
using RegexTesterRunner =
    std::function<bool(QWidget* parent, int testWhat, std::string& regex, std::string* replace)>;
void SetRegexTesterRunner(RegexTesterRunner runner);

// The " ... " button of a row: the tester opens on the row's cells and OK writes its patterns
// back into them; Cancel changes nothing.
void OnRuleGridNotify(RuleGridWidget* grid, bool twoColumns, int testWhat, int row);
// The same for a single edit field holding a pattern.
void OpenRegexTesterForEdit(QWidget* dialog, class QLineEdit* edit, int testWhat);
