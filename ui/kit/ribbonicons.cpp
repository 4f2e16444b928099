#include "ribbonicons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>

namespace {

QString Initials(const QString& caption) {
    QString letters;
    bool atWordStart = true;
    for (QChar c : caption) {
        if (c == '&') continue;
        if (c.isLetterOrNumber()) {
            if (atWordStart) letters += c.toUpper();
            atWordStart = false;
        } else {
            atWordStart = true;
        }
        if (letters.size() == 2) break;
    }
    return letters.isEmpty() ? QStringLiteral("?") : letters;
}

}  // namespace

QIcon MakeCommandIcon(int id, const QString& caption, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The golden-angle step keeps neighbouring ids apart in hue.
    const int hue = static_cast<int>((static_cast<unsigned>(id) * 137u) % 360u);
    const QColor fill = QColor::fromHsv(hue, 150, 190);
    const qreal m = size / 16.0;
    const QRectF tile(m, m, size - 2 * m, size - 2 * m);
    p.setPen(QPen(fill.darker(140), m));
    p.setBrush(fill);
    p.drawRoundedRect(tile, 3 * m, 3 * m);
    p.setPen(Qt::white);
    p.setBrush(Qt::white);
    if (id == 32833 || id == 32834) {
        // Start is a triangle, Pause two bars.
        if (id == 32833) {
            QPainterPath path;
            path.moveTo(tile.left() + tile.width() * 0.35, tile.top() + tile.height() * 0.25);
            path.lineTo(tile.left() + tile.width() * 0.75, tile.center().y());
            path.lineTo(tile.left() + tile.width() * 0.35, tile.bottom() - tile.height() * 0.25);
            path.closeSubpath();
            p.drawPath(path);
        } else {
            const qreal w = tile.width() * 0.14, h = tile.height() * 0.5;
            const qreal top = tile.top() + tile.height() * 0.25;
            p.drawRect(QRectF(tile.left() + tile.width() * 0.3, top, w, h));
            p.drawRect(QRectF(tile.right() - tile.width() * 0.3 - w, top, w, h));
        }
        return QIcon(pixmap);
    }
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(std::max(6, static_cast<int>(size * 0.42)));
    p.setFont(font);
    p.drawText(tile, Qt::AlignCenter, Initials(caption));
    return QIcon(pixmap);
}

QIcon MakeSwatchIcon(const QColor& fill, const QColor& frame, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal m = size / 8.0;
    p.setPen(QPen(frame, std::max<qreal>(1.0, size / 16.0)));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(m, m, size - 2 * m, size - 2 * m), m, m);
    return QIcon(pixmap);
}
