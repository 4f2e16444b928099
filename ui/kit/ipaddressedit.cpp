/*
 * Builds a four-field IPv4 entry from line edits that share one validator and one key filter.
 * Typing goes through OnEdited, which caps a field at 255 and moves on after a third digit; the
 * filter moves focus across the dots on a dot, Backspace, Left or Right. SetAddress and Address
 * convert between the fields and one 32-bit number, first field in the top byte. paintEvent draws
 * a single line-edit frame behind all four.
 */
#include "ipaddressedit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QStyleOptionFrame>

IpAddressEdit::IpAddressEdit(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground, false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(3, 2, 3, 2);
    layout->setSpacing(0);
    // One validator serves every field and lets through zero to three digits, so 999 passes it and
    // the 255 cap falls to OnEdited.
    auto* validator =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,3}")), this);
    const int digitWidth = fontMetrics().horizontalAdvance(QStringLiteral("000")) + 6;
    for (int i = 0; i < 4; ++i) {
        auto* field = new QLineEdit(this);
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setValidator(validator);
        field->setMinimumWidth(digitWidth);
        field->setObjectName(QStringLiteral("IpField%1").arg(i));
        // The widget sees each field's key presses before the field does, so it can move focus and
        // swallow the key.
        field->installEventFilter(this);
        // i is captured by value, so each field reports its own index.
        connect(field, &QLineEdit::textEdited, this, [this, i] { OnEdited(i); });
        m_fields[static_cast<size_t>(i)] = field;
        layout->addWidget(field, 1);
        if (i < 3) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setAlignment(Qt::AlignCenter);
            layout->addWidget(dot);
        }
    }
    // Focus given to the widget goes to the first field.
    setFocusProxy(m_fields[0]);
    setFocusPolicy(Qt::StrongFocus);
}

void IpAddressEdit::SetAddress(uint32_t address) {
    for (int i = 0; i < 4; ++i) {
        // Field i takes byte 3 - i from the bottom: for 0xC0A80001 field 0 gets 192 and field 3
        // gets 1.
        const uint32_t octet = (address >> (8 * (3 - i))) & 0xFF;
        // Address 0 empties every field instead of showing four zeros, which is how Clear works.
        m_fields[static_cast<size_t>(i)]->setText(address == 0 ? QString()
                                                               : QString::number(octet));
    }
}

uint32_t IpAddressEdit::Address() const {
    uint32_t address = 0;
    for (QLineEdit* field : m_fields) {
        // An empty field reads as 0 and a value over 255 is clamped so it cannot spill into the
        // next byte: fields "1", "2", "" and "4" give 0x01020004.
        const uint32_t octet = std::min(field->text().toUInt(), 255u);
        address = (address << 8) | octet;
    }
    return address;
}

bool IpAddressEdit::IsBlank() const {
    for (QLineEdit* field : m_fields)
        if (!field->text().isEmpty()) return false;
    return true;
}

bool IpAddressEdit::IsComplete() const {
    for (QLineEdit* field : m_fields)
        if (field->text().isEmpty()) return false;
    return true;
}

void IpAddressEdit::Clear() { SetAddress(0); }

void IpAddressEdit::OnEdited(int index) {
    QLineEdit* field = m_fields[static_cast<size_t>(index)];
    // Typing 300 turns the field into 255 at once.
    if (field->text().toUInt() > 255) field->setText(QStringLiteral("255"));
    // Moving on only with the cursor after the third digit means that editing the start of a full
    // field does not jump away.
    if (field->text().size() == 3 && field->cursorPosition() == 3 && index < 3)
        FocusField(index + 1, false);
    emit AddressEdited();
}

void IpAddressEdit::FocusField(int index, bool atEnd) {
    QLineEdit* field = m_fields[static_cast<size_t>(index)];
    // Coming back puts the cursor after the text so Backspace goes on deleting; going forward
    // selects all so typing replaces the field.
    field->setFocus();
    if (atEnd)
        field->setCursorPosition(static_cast<int>(field->text().size()));
    else
        field->selectAll();
}

bool IpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    int index = -1;
    // Events from anything but the four fields go to the base filter.
    for (int i = 0; i < 4; ++i)
        if (watched == m_fields[static_cast<size_t>(i)]) index = i;
    if (index < 0) return QWidget::eventFilter(watched, event);
    QLineEdit* field = m_fields[static_cast<size_t>(index)];
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->text() == QStringLiteral(".")) {
        // A dot ends the field, as in an address typed in one go; a dot in an empty field
        // would skip a number the user has not typed yet.
        if (index < 3 && !field->text().isEmpty()) FocusField(index + 1, false);
        // The dot is always swallowed, so the field never gets a character its validator rejects.
        return true;
    }
    // Backspace at the very start, with nothing selected, moves to the end of the previous field;
    // the key is consumed, so nothing is deleted there as well.
    if (key->key() == Qt::Key_Backspace && field->cursorPosition() == 0 &&
        !field->hasSelectedText() && index > 0) {
        FocusField(index - 1, true);
        return true;
    }
    if (key->key() == Qt::Key_Left && field->cursorPosition() == 0 && index > 0) {
        FocusField(index - 1, true);
        return true;
    }
    if (key->key() == Qt::Key_Right && field->cursorPosition() == field->text().size() &&
        index < 3) {
        FocusField(index + 1, false);
        // FocusField selected the whole field; setting the cursor to 0 drops that selection, so
        // Right moves on as if the four fields were one edit.
        m_fields[static_cast<size_t>(index + 1)]->setCursorPosition(0);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void IpAddressEdit::paintEvent(QPaintEvent*) {
    // One edit's frame and base around the four fields.
    QPainter painter(this);
    QStyleOptionFrame option;
    option.initFrom(this);
    option.rect = rect();
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    if (isEnabled()) option.state |= QStyle::State_Enabled;
    // The frame shows focus when any field holds it, as the focus sits in a field and not in the
    // widget.
    for (QLineEdit* field : m_fields)
        if (field->hasFocus()) option.state |= QStyle::State_HasFocus;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
}
