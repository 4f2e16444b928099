/*
 * Lets the user type an optional bookmark comment. Only accept copies the edit's text into
 * Comment, as UTF-8, before closing, so Cancel leaves Comment untouched.
 */
#include "BookmarkDlg.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

CBookmarkDlg::CBookmarkDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("CBookmarkDlg");
    setWindowTitle("Bookmark comment (optional)");
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName("1079");
    // Tab moves focus to the buttons instead of inserting a tab character into the comment.
    m_edit->setTabChangesFocus(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
    resize(360, 180);
}

void CBookmarkDlg::accept() {
    Comment = m_edit->toPlainText().toUtf8().toStdString();
    QDialog::accept();
}
