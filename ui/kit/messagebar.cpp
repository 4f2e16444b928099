/*
 * Lays out a message bar: a rich-text label that takes the spare width, a row of command buttons,
 * and a close button. AddButton binds each button to its action both ways: a click triggers the
 * action, and every change of the action updates whether the button is enabled.
 */
#include "messagebar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

MessageBar::MessageBar(QWidget* parent) : QFrame(parent) {
    setObjectName("MessageBar");
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(6, 3, 3, 3);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::RichText);
    h->addWidget(m_text, 1);
    m_buttons = new QHBoxLayout;
    h->addLayout(m_buttons);
    m_close = new QToolButton(this);
    m_close->setObjectName("MessageBarClose");
    m_close->setAutoRaise(true);
    m_close->setText(QString::fromUtf8("\u2715"));
    m_close->setToolTip("Close");
    // Closing only hides the bar, so showing it again brings back its message and buttons as they
    // were.
    connect(m_close, &QToolButton::clicked, this, &QWidget::hide);
    h->addWidget(m_close);
}

void MessageBar::SetMessage(const QString& richText) { m_text->setText(richText); }

QString MessageBar::Message() const { return m_text->text(); }

QToolButton* MessageBar::AddButton(QAction* action, const QString& caption) {
    auto* button = new QToolButton(this);
    button->setText(caption);
    button->setEnabled(action->isEnabled());
    button->setToolTip(action->toolTip());
    connect(button, &QToolButton::clicked, action, &QAction::trigger);
    connect(action, &QAction::changed, button,
            [button, action] { button->setEnabled(action->isEnabled()); });
    m_buttons->addWidget(button);
    return button;
}
