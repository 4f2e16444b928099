// The base of the rule editors and the controls they share: the "Add Rule"/"Edit Rule" caption,
// the Help link to the editor's manual page, the Application and Protocol lists, integer fields
// (ports), and the checks of OK: a name that is neither empty nor another rule's, patterns that
// compile, and the one-time notice that browsers may need a restart.
//
// Making a rule editor: derive from CToolsRuleDialog, keep the rule's fields as public members
// (the pane copies them in before DoModal and out after OK), build the controls in the
// constructor, load the fields into them in InitDialog, and on OK call the checks in the order
// of OnOK below and accept() only when all pass. Nothing reaches the rule before OK.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "Rules.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CToolsRuleDialog : public QDialog {
    Q_OBJECT
public:
    // addMode: 1 add, 0 edit.
    explicit CToolsRuleDialog(int addMode, QWidget* parent = nullptr);

    bool IsAddMode() const { return m_addMode != 0; }
    // Loads the fields into the controls, then runs the dialog: QDialog::Accepted after OK.
    int DoModal();
    // Loads the fields into the controls; DoModal calls it (tests that show the editor without
    // a modal loop call it themselves).
    virtual void InitDialog() = 0;

    // The names of the list's other rules: OK refuses a name among them. In edit mode the rule's
    // own name is kept out of it by the pane.
    std::vector<std::string> OtherNames;
    // In edit mode the name the rule had: keeping it is never refused, so a list that already
    // holds two rules of one name can still be edited.
    std::string OriginalName;

    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    QLabel* HelpLink() const { return m_help; }

protected:
    // "Add Rule" or "Edit Rule".
    void SetRuleCaption();
    // The "Help" link (control 1118) to the manual page, e.g. "manual/httpfilter.html".
    QLabel* CreateHelpLink(const char* page);
    // OK and Cancel, wired to OnOK and reject().
    QWidget* CreateButtons();
    virtual void OnOK() = 0;

    // Name checks of OK; each shows its message and returns false to keep the editor open.
    bool CheckRuleName(const std::string& name);
    // Every pattern of the list must compile; the message names the grid and the row and says
    // why as the regex engine does.
    bool CheckPatterns(const MatchList& patterns, const char* gridName);

private:
    int m_addMode;
    QLabel* m_help = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

// Gives a control the dialog template's control id, by which tests and screenshots find it.
template <class W>
W* WithControlId(W* widget, int id) {
    widget->setProperty("controlId", id);
    return widget;
}

// Where the Application lists take the names of the programs in the current capture (their
// bitness suffixes are dropped); the program sets it once the capture exists. Unset: none.
void SetCapturedApplicationsSource(std::function<std::vector<std::string>()> source);
// The names the Application lists offer: the captured programs first, in the order the source
// gives them, then the common Linux programs not among them; one entry per program (a name with
// ".exe" and one without are one program).
std::vector<std::string> ApplicationChoices();
// Application list: an editable combo box with ApplicationChoices(); the rule's own text stands
// in its edit field even when it is none of them (empty = every application).
void FillApplicationList(QComboBox* combo, const std::string& app);
std::string ApplicationText(const QComboBox* combo);
// Protocol list: "All", "HTTP", "HTTPS", set to the index.
void FillProtocolList(QComboBox* combo, int protocol);

// The integer in an edit field (surrounding blanks allowed). When the text is not an int32 it
// shows "Enter an integer.", puts the focus into the field and returns false.
bool ExchangeInteger(QWidget* parent, QLineEdit* edit, int32_t* value);

// The notice that browsers may need a restart, shown once per profile value of "Settings/App"
// ("AutoResponder", "HttpModifier", "TcpRedirector") at the first confirmed editor of the kind.
void ShowCachingNoticeOnce(QWidget* parent, const char* profileValue);
