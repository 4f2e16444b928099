/*
 * Paints a label on one line, cut in the middle to its current width, while its size hints ask
 * only for the room the word "Ready" needs, so a long text never widens the layout.
 */
#include "elidedlabel.h"

#include <QPainter>
#include <QStyle>

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // The Ignored horizontal policy lets the layout make the label narrower or wider than its
    // hint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

QSize ElidedLabel::sizeHint() const { return minimumSizeHint(); }

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(QStringLiteral("Ready")) + m.left() + m.right(),
            fontMetrics().height() + m.top() + m.bottom()};
}

QString ElidedLabel::ShownText() const {
    // Line breaks in the text would make a second line the label has no room for.
    QString oneLine = text();
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '));
    return fontMetrics().elidedText(oneLine, Qt::ElideMiddle, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // ShownText is worked out again at each paint, so a resize re-elides with nothing cached.
    style()->drawItemText(&painter, contentsRect(), int(alignment()) | Qt::TextSingleLine,
                          palette(), isEnabled(), ShownText(), foregroundRole());
}
