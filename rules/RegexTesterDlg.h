// The Regex Tester: a pattern, and optionally a replacement, tried at once on the request or
// response of the transaction focused in the main window, or on text of the user's own. It shows
// whether the pattern is found, the groups of the first match, and what the replacement makes of
// the text. The rule editors open it on a pattern (the " ... " buttons of their pattern grids and
// the highlighting editor's Test button) and take the patterns back after OK.
//
// Patterns are in the escaped form of the pattern grids (\r, \n and \t for the control
// characters) and are unescaped before they are tried; the tested text is taken as it stands.
#pragma once

#include <functional>

#include "ToolsRuleDialog.h"

struct HttpItem;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

class CRegexTesterDlg final : public CToolsRuleDialog {
    Q_OBJECT
public:
    // The transaction focused now (looked up again at every evaluation); may give nullptr.
    using FocusedItem = std::function<const HttpItem*()>;

    explicit CRegexTesterDlg(FocusedItem focused, QWidget* parent = nullptr);

    void InitDialog() override;

    int32_t TestWhat = 0;  // RegexTestWhat
    std::string Pattern;
    std::string ReplacePattern;

    QComboBox* SourceCombo() const { return m_source; }
    QLineEdit* PatternEdit() const { return m_pattern; }
    QLineEdit* ReplaceEdit() const { return m_replace; }
    QPlainTextEdit* InputEdit() const { return m_input; }
    QLabel* MatchResult() const { return m_result; }
    QListWidget* Groups() const { return m_groups; }
    QPlainTextEdit* ReplaceResult() const { return m_replaced; }

protected:
    void OnOK() override;

private:
    // The text the pattern is tried on, for the current choice of the list.
    std::string LoadSourceText() const;
    void OnSourceChanged();
    void OnPatternChanged();
    void OnReplaceChanged();

    FocusedItem m_focused;
    QComboBox* m_source;
    QLineEdit* m_pattern;
    QLineEdit* m_replace;
    QPlainTextEdit* m_input;
    QLabel* m_result;
    QListWidget* m_groups;
    QPlainTextEdit* m_replaced;
};

// Runs the tester the pattern grids and edit fields open, on the transaction focused in the
// program's main window.
bool RunRegexTester(QWidget* parent, int testWhat, std::string& regex, std::string* replace);
