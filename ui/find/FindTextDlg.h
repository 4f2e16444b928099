// The text view's Find dialog (dialog 151): finds a text up or down from the caret in one
// Scintilla control, with match case and whole word, and selects the hit. Nothing is said when
// there is no hit.
#pragma once

#include <QDialog>

#include "views/SyntaxEditor.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CFindTextDlg final : public QDialog, public IFindTextDialog {
    Q_OBJECT
public:
    CFindTextDlg(CScintillaCtrl& ctrl, QWidget* parent);

    // IFindTextDialog
    void Open() override;
    bool HasText() const override;
    void FindAgain() override { Search(); }

    // Hides the dialog, gives the focus back to the view, then searches.
    void OnOK();
    // Hides the dialog and gives the focus back to the view.
    void OnCancel();
    // Searches and leaves the dialog open.
    void OnFind();
    // The search with the dialog's text and options; true on a hit.
    bool Search();

    // The installed factory makes this dialog for every text view.
    static void Install();

    QLineEdit* FindWhat = nullptr;        // 1018
    QCheckBox* MatchCase = nullptr;       // 1020
    QCheckBox* WholeWord = nullptr;       // 1021
    QRadioButton* Up = nullptr;           // 1016
    QRadioButton* Down = nullptr;         // 1017
    QPushButton* FindButton = nullptr;    // 1019
    QPushButton* CancelButton = nullptr;  // 2

protected:
    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

private:
    CScintillaCtrl& m_ctrl;
};
