/*
 * Builds the program's message dialog and the two functions that show it. The constructor places a
 * stock icon beside wrapped, selectable plain text, above right-aligned OK and Cancel buttons. OK
 * accepts and Cancel rejects the dialog, and Result maps that to IDOK or IDCANCEL. ShowMessage
 * hands the request to the prompter, and ShowMessageId first looks the text up in the string
 * table.
 */
#include "MessageBoxDlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "StringTable.h"

namespace {

// Any kind other than error, question or warning, including unknown values, gets the information
// icon.
QStyle::StandardPixmap StockIcon(int iconKind) {
    switch (iconKind) {
        case kIconError:
            return QStyle::SP_MessageBoxCritical;
        case kIconQuestion:
            return QStyle::SP_MessageBoxQuestion;
        case kIconWarning:
            return QStyle::SP_MessageBoxWarning;
        default:
            return QStyle::SP_MessageBoxInformation;
    }
}

}  // namespace

CMessageBoxDlg::CMessageBoxDlg(bool withCancel, int iconKind, const std::string& text,
                               QWidget* parent)
    : QDialog(parent) {
    setObjectName("CMessageBoxDlg");
    setWindowTitle("Tracewell");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    m_icon = new QLabel(this);
    m_icon->setObjectName("MessageIcon");
    // The pixmap is drawn at the style's own message-box icon size.
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_icon->setPixmap(style()->standardIcon(StockIcon(iconKind), nullptr, this).pixmap(size, size));
    m_icon->setAlignment(Qt::AlignTop);

    m_text = new QLabel(QString::fromUtf8(text.data(), static_cast<int>(text.size())), this);
    m_text->setObjectName("MessageText");
    // Plain format shows markup in the message literally instead of rendering it.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setMinimumWidth(220);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_ok = new QPushButton("OK", this);
    m_ok->setObjectName("OkButton");
    // Being the default button makes Enter press OK.
    m_ok->setDefault(true);
    m_cancel = new QPushButton("Cancel", this);
    m_cancel->setObjectName("CancelButton");
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* body = new QHBoxLayout;
    body->addWidget(m_icon);
    body->addWidget(m_text, 1);
    // The buttons sit at the right; a lone OK takes the place Cancel would have had.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    // Cancel is only hidden, so it is still created and CancelButton still returns it.
    if (!withCancel) m_cancel->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);
}

int ShowMessage(bool withCancel, int iconKind, const std::string& text, QWidget* parent) {
    // The prompter decides how the dialog is shown, and its answer is returned unchanged.
    return Prompter().ShowDialog(withCancel, iconKind, text, parent);
}

int ShowMessageId(unsigned stringId, bool withCancel, int iconKind, QWidget* parent) {
    return ShowMessage(withCancel, iconKind, LoadStringText(stringId), parent);
}
