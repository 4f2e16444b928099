// Asks for the optional comment of a bookmark; the caller reads Comment after OK.
#pragma once

#include <QDialog>
#include <string>

class QPlainTextEdit;

class CBookmarkDlg final : public QDialog {
    Q_OBJECT
public:
    explicit CBookmarkDlg(QWidget* parent = nullptr);
    CBookmarkDlg(const CBookmarkDlg&) = delete;
    CBookmarkDlg& operator=(const CBookmarkDlg&) = delete;

    std::string Comment;  // empty when the dialog opens; taken from the edit on OK

    QPlainTextEdit* CommentEdit() const { return m_edit; }

    void accept() override;

private:
    QPlainTextEdit* m_edit;
};
