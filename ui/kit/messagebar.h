// A message bar under the ribbon: a rich-text message, buttons bound to commands and a close
// button. Closing only hides it.
#pragma once

#include <QFrame>

class QAction;
class QHBoxLayout;
class QLabel;
class QToolButton;

class MessageBar final : public QFrame {
    Q_OBJECT
public:
    explicit MessageBar(QWidget* parent = nullptr);
    MessageBar(const MessageBar&) = delete;
    MessageBar& operator=(const MessageBar&) = delete;

    void SetMessage(const QString& richText);
    QString Message() const;
    // A button showing the action's state under the given caption.
    QToolButton* AddButton(QAction* action, const QString& caption);
    QToolButton* CloseButton() const { return m_close; }

private:
    QLabel* m_text = nullptr;
    QHBoxLayout* m_buttons = nullptr;
    QToolButton* m_close = nullptr;
};
