// The program's own message dialog: an icon by kind, the text, OK and optionally Cancel, captioned
// with the product name. ShowMessage and ShowMessageId are what the rest of the program calls.
#pragma once

#include <QDialog>
#include <string>

#include "UiSeams.h"

class QLabel;
class QPushButton;

class CMessageBoxDlg final : public QDialog {
    Q_OBJECT
public:
    CMessageBoxDlg(bool withCancel, int iconKind, const std::string& text,
                   QWidget* parent = nullptr);
    CMessageBoxDlg(const CMessageBoxDlg&) = delete;
    CMessageBoxDlg& operator=(const CMessageBoxDlg&) = delete;

    // IDOK after OK (or Enter), IDCANCEL after Cancel, Escape or closing the window.
    int Result() const { return result() == QDialog::Accepted ? IDOK : IDCANCEL; }

    QLabel* IconLabel() const { return m_icon; }
    QLabel* TextLabel() const { return m_text; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

private:
    QLabel* m_icon;
    QLabel* m_text;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

// Shows the dialog modally through the prompter; IDOK or IDCANCEL.
int ShowMessage(bool withCancel, int iconKind, const std::string& text, QWidget* parent);
// The text of the string-table entry (empty for an id the table lacks), shown as ShowMessage does.
int ShowMessageId(unsigned stringId, bool withCancel, int iconKind, QWidget* parent);
