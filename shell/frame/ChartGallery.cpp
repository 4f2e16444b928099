/*
 * Lists the chart style galleries and paints a 64 x 48 preview for a style number. The number
 * picks the family: below 10 pie or doughnut, below 30 bars, otherwise area. LookOf turns it into
 * a flat, 3D, lit or cylinder look, which the painters render with depth offsets and gradients.
 * Both colour conversions keep only the low 24 bits. The gallery table is built once, on the first
 * call.
 */
#include "ChartGallery.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

namespace {

// Four series colours used by every preview, indexed by slice, bar or stack segment.
const QColor kColors[] = {QColor(0x4E79A7), QColor(0xF28E2B), QColor(0xE15759),
                          QColor(0x59A14F)};

// 0 flat, 1 3D, 2 enhanced (lit), 3 enhanced cylinder.
int LookOf(int style) {
    // Styles not listed are flat, such as 1, 5, 16, 21 and 31; style 19 maps to 3, the cylinder.
    switch (style) {
        case 2: case 6: case 17: case 22: case 32: return 1;
        case 3: case 4: case 7: case 8: case 18: case 23: case 33: return 2;
        case 19: case 24: return 3;
        default: return 0;
    }
}

// The flat look is a solid colour. The others run a gradient across the width from left to right,
// and the cylinder darkens both edges around a light band at 35% so the bar reads as round.
QBrush Fill(const QColor& color, int look, const QRectF& box) {
    if (look == 0) return color;
    QLinearGradient g(box.topLeft(), box.topRight());
    if (look == 3) {
        g.setColorAt(0, color.darker(150));
        g.setColorAt(0.35, color.lighter(170));
        g.setColorAt(1, color.darker(160));
    } else {
        g.setColorAt(0, color.lighter(look == 2 ? 150 : 115));
        g.setColorAt(1, color.darker(135));
    }
    return g;
}

void DrawPie(QPainter& p, int style) {
    // Within the pie range, styles 5 to 8 are doughnuts and 1 to 4 are pies.
    const bool doughnut = style >= 5;
    const int look = LookOf(style);
    // Any depth look shortens the pie from 36 to 30 pixels so it looks tilted.
    const QRectF box(14, 6, 36, look ? 30 : 36);
    // The spans add up to 360 degrees, so the four slices close the circle.
    const int spans[] = {150, 90, 70, 50};
    if (look) {  // the depth under the top
        // Qt pie angles are in sixteenths of a degree and run counter-clockwise from the start.
        // Starting at 90 puts the first slice at the top; the second slice then starts at (90 +
        // 150) * 16 = 3840.
        int angle = 90 * 16;
        for (int i = 0; i < 4; ++i) {
            p.setBrush(kColors[i].darker(170));
            p.setPen(Qt::NoPen);
            // The dark copy sits 5 pixels lower and is drawn first, so the top covers it except
            // along the lower rim.
            p.drawPie(box.translated(0, 5), angle, spans[i] * 16);
            angle += spans[i] * 16;
        }
    }
    int angle = 90 * 16;
    for (int i = 0; i < 4; ++i) {
        QRadialGradient g(box.center(), box.width() / 2);
        g.setColorAt(0, kColors[i].lighter(look == 2 ? 150 : 110));
        g.setColorAt(1, kColors[i]);
        p.setBrush(look ? QBrush(g) : QBrush(kColors[i]));
        p.setPen(QPen(Qt::white, 1));
        p.drawPie(box, angle, spans[i] * 16);
        angle += spans[i] * 16;
    }
    if (doughnut) {
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        // The hole's radii are a quarter of the box, which is half the outer radius.
        p.drawEllipse(box.center(), box.width() / 4, box.height() / 4);
    }
    // The lit pies and doughnuts get two label boxes; styles 4 and 8 place them farther out to the
    // sides.
    if (style == 4 || style == 8 || style == 3 || style == 7) {  // labels in lit boxes
        p.setPen(QPen(QColor(0x404040), 1));
        p.setBrush(QColor(0xFFF2CC));
        const bool side = style == 4 || style == 8;
        p.drawRect(QRectF(side ? 52 : 46, 4, 9, 5));
        p.drawRect(QRectF(side ? 3 : 6, 38, 9, 5));
    }
}

void DrawBars(QPainter& p, int style) {
    const int look = LookOf(style);
    // Only styles 21 to 24 reach DrawBars at 20 or above.
    const bool stacked = style >= 20;
    // A bar or a segment, with its side when it has depth.
    auto draw = [&p, look](const QRectF& bar, const QColor& color) {
        if (look) {
            p.setBrush(color.darker(160));
            p.setPen(Qt::NoPen);
            // The side is drawn first, shifted 3 pixels right and up, so the face covers all of it
            // but one edge.
            p.drawRect(bar.translated(3, -3));
        }
        p.setBrush(Fill(color, look, bar));
        // The lit and cylinder looks have no outline.
        p.setPen(look >= 2 ? Qt::NoPen : QPen(color.darker(130)));
        p.drawRect(bar);
    };
    const double heights[] = {22, 34, 16, 28};
    for (int i = 0; i < 4; ++i) {
        // Bars sit 13 pixels apart from x 8, all ending on y 42. For example, bar 1, 34 high,
        // spans y 8 to 42.
        const QRectF bar(8 + i * 13, 42 - heights[i], 9, heights[i]);
        if (!stacked) {
            draw(bar, kColors[i]);
            continue;
        }
        double bottom = 42;
        for (int k = 0; k < 3; ++k) {
            // A stacked bar is split 50/30/20 from the bottom up, coloured by segment rather than
            // by bar. Bar 1's 34 pixels give segments of 17, 10.2 and 6.8.
            const double part = heights[i] * (k == 0 ? 0.5 : k == 1 ? 0.3 : 0.2);
            draw(QRectF(bar.left(), bottom - part, bar.width(), part), kColors[k]);
            bottom -= part;
        }
    }
}

void DrawArea(QPainter& p, int style) {
    const int look = LookOf(style);
    const QPointF top[] = {{6, 36}, {16, 24}, {26, 30}, {36, 12}, {46, 20}, {58, 16}};
    QPolygonF area;
    // The outline starts and ends on the baseline y 42, at x 6 and x 58, so the area is closed
    // underneath.
    area << QPointF(6, 42);
    for (const QPointF& pt : top) area << pt;
    area << QPointF(58, 42);
    if (look) {
        p.setBrush(kColors[0].darker(170));
        p.setPen(Qt::NoPen);
        p.drawPolygon(area.translated(3, -3));
    }
    QLinearGradient g(0, 10, 0, 42);
    g.setColorAt(0, kColors[0].lighter(look == 2 ? 160 : 125));
    g.setColorAt(1, kColors[0].darker(look == 2 ? 130 : 105));
    p.setBrush(look ? QBrush(g) : QBrush(kColors[0].lighter(120)));
    p.setPen(QPen(kColors[0].darker(look == 2 ? 170 : 125), look == 2 ? 1.5 : 1));
    p.drawPolygon(area);
}

}  // namespace

const std::vector<ChartGalleryInfo>& ChartGalleries() {
    static const std::vector<ChartGalleryInfo> galleries = {
        {33344,
         {{"Simple 2D Pie", 1},
          {"Simple 3D Pie", 2},
          {"Enhanced Pie with Circular Labels", 3},
          {"Enhanced Pie with Side Labels", 4}}},
        {33345,
         {{"Simple 2D Doughnut", 5},
          {"Simple 3D Doughnut", 6},
          {"Enhanced Doughnut with Circular Labels", 7},
          {"Enhanced Doughnut with Side Labels", 8}}},
        {33346,
         {{"Simple 2D Bar", 16},
          {"Simple 3D Bar", 17},
          {"Enhanced Square Bar", 18},
          {"Enhanced Cylinder Bar", 19}}},
        {33347,
         {{"Simple 2D Stacked Bars", 21},
          {"Simple 3D Stacked Bars", 22},
          {"Enhanced Square Stacked Bars", 23},
          {"Enhanced Cylinder Stacked Bars", 24}}},
        {33348, {{"Simple 2D Area", 31}, {"Simple 3D Area", 32}, {"Enhanced Area", 33}}},
    };
    return galleries;
}

QPixmap ChartStylePreview(int style) {
    QPixmap pixmap(64, 48);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Below 10 is a pie, below 30 bars, and anything else an area.
    if (style < 10)
        DrawPie(p, style);
    else if (style < 30)
        DrawBars(p, style);
    else
        DrawArea(p, style);
    p.setPen(QColor(0xC0C0C0));
    p.setBrush(Qt::NoBrush);
    // The half-pixel offset puts the one-pixel border on pixel centres, inside the 64 x 48
    // picture.
    p.drawRect(QRectF(0.5, 0.5, 63, 47));
    return pixmap;
}

// The mask drops any high byte, and QColor built from a QRgb is opaque.
QColor ChartColorToQColor(int32_t rrggbb) { return QColor(static_cast<QRgb>(rrggbb & 0xFFFFFF)); }

int32_t QColorToChartColor(const QColor& color) {
    // rgb() carries the alpha in the top byte, and the mask removes it.
    return static_cast<int32_t>(color.rgb() & 0xFFFFFF);
}
