#include "grid/GridIcons.h"

#include <QPainter>
#include <QPixmap>

namespace {

QIcon Badge(QColor fill, QChar letter) {
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(fill.darker(140));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(0.5, 0.5, 11, 11), 2, 2);
    QFont font;
    font.setPixelSize(9);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, 12, 12), Qt::AlignCenter, QString(letter));
    return QIcon(pixmap);
}

QIcon Shape(void (*draw)(QPainter&)) {
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return QIcon(pixmap);
}

}  // namespace

QList<QIcon> MakeGridIcons() {
    QList<QIcon> icons;
    icons << Shape([](QPainter& p) {  // bookmark: a flag
        p.setPen(QColor(0x20, 0x50, 0xB0));
        p.drawLine(2, 1, 2, 11);
        p.setBrush(QColor(0x30, 0x70, 0xE0));
        p.drawPolygon(QPolygon({QPoint(3, 1), QPoint(11, 4), QPoint(3, 7)}));
    });
    icons << Shape([](QPainter& p) {  // incoming connection: an arrow pointing in
        p.setPen(QPen(QColor(0x20, 0x90, 0x30), 2));
        p.drawLine(11, 6, 3, 6);
        p.drawLine(3, 6, 6, 3);
        p.drawLine(3, 6, 6, 9);
    });
    icons << Shape([](QPainter& p) {  // folder
        p.setPen(QColor(0xB0, 0x80, 0x10));
        p.setBrush(QColor(0xF0, 0xC0, 0x40));
        p.drawRect(QRectF(0.5, 3.5, 11, 7));
        p.drawRect(QRectF(0.5, 1.5, 5, 2));
    });
    const struct {
        QColor Fill;
        char Letter;
    } categories[] = {
        {QColor(0xE0, 0x60, 0x20), 'H'}, {QColor(0x20, 0x70, 0xD0), 'C'},
        {QColor(0xD0, 0xA0, 0x00), 'S'}, {QColor(0x60, 0x60, 0x60), 'J'},
        {QColor(0x80, 0x40, 0xB0), 'X'}, {QColor(0x70, 0x70, 0x90), 'T'},
        {QColor(0x20, 0xA0, 0x60), 'I'}, {QColor(0xC0, 0x20, 0x20), 'F'},
        {QColor(0x40, 0x80, 0x80), 'A'}, {QColor(0xB0, 0x10, 0x10), 'P'},
        {QColor(0x50, 0x50, 0x50), 'B'}, {QColor(0x90, 0x90, 0x90), 'O'},
    };
    for (const auto& c : categories) icons << Badge(c.Fill, QChar(c.Letter));
    return icons;
}
