// A one-line label for texts of any length: it shows what fits its width, with an ellipsis in the
// middle where the text is cut, and asks its layout for no more room than a few characters, so a
// long text (a URL of several thousand characters) never widens the window it sits in.
#pragma once

#include <QLabel>

class ElidedLabel final : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The text as painted at the label's current width.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
