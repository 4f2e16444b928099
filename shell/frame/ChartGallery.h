// What the Diagrams ribbon tab offers and shows: the five chart style galleries with their
// items, the small pictures of the styles, and the colour transfer between the chart settings
// and the colour controls.
#pragma once

#include <QColor>
#include <QPixmap>
#include <cstdint>
#include <optional>
#include <vector>

class QWidget;

struct ChartGalleryItem {
    const char* caption;
    int style;  // the ChartStyle the item chooses
};

struct ChartGalleryInfo {
    int id;  // the gallery's command
    std::vector<ChartGalleryItem> items;
};

// Pie, Doughnut, Bar, Stacked and Area, in ribbon order.
const std::vector<ChartGalleryInfo>& ChartGalleries();

// A 64 x 48 picture of a chart style: its family and its flat, 3D or enhanced look.
QPixmap ChartStylePreview(int style);

// The chart settings keep colours as 0xRRGGBB, which is also how QColor reads and writes a
// QRgb: no channel is swapped on the way, so a stored value comes back unchanged.
QColor ChartColorToQColor(int32_t rrggbb);
int32_t QColorToChartColor(const QColor& color);

// Qt's colour dialog starting at initial; nothing when it was cancelled.
std::optional<QColor> ChooseColorWithDialog(const QColor& initial, QWidget* parent);
