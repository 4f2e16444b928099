// The four colour themes of the main window: palette, style sheet, the look of tab controls, and
// for the white theme a style of our own for the separators between docking panes.
#pragma once

#include <QColor>
#include <QPalette>
#include <QProxyStyle>
#include <QString>
#include <cstdint>

struct ThemeLook {
    int id = 0;
    QString name;
    QColor window;  // main surfaces
    QColor accent;  // ribbon tab row, selection
    QColor text;
    QColor pane;                // pane and grid backgrounds
    bool documentTabs = false;  // flat tabs without a frame (white) or framed tabs
    bool ownSplitter = false;   // separators drawn by MyOffice2013Theme
    QColor selection;           // selected rows and entries; the accent when not set
};

// nullptr for an id that is not a theme.
const ThemeLook* FindThemeLook(int id);
QPalette ThemePalette(const ThemeLook& look);
QString ThemeStyleSheet(const ThemeLook& look);

// A COLORREF (0x00BBGGRR: red in the low byte, as the settings document and the text view keep
// colours) as a colour, and back.
QColor FromColorRef(int32_t colorRef);
int32_t ToColorRef(const QColor& color);

// The contrast ratio of two colours as WCAG 2 defines it: 1 (the same) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);
// Text read on a background needs this ratio at least.
constexpr double kReadableContrast = 4.5;
// The colour, moved towards white on a dark background or towards black on a light one just
// far enough to reach kReadableContrast on both row backgrounds of the palette (Base and
// AlternateBase); unchanged when it already does.
QColor ReadableOnRows(const QColor& text, const QPalette& palette);

// Draws the separators between docking panes: a horizontal one in plain light grey; any other
// filled with the splitter colour and a one-pixel light column along its right edge.
//
// The frame keeps one for every theme, with the separators of its own switched off where the
// theme has none, because a widget's style cannot change without every widget under it being
// polished anew and told, which held the window longer than the rest of a theme switch did.
// The base is the style the program started with: with its own separators off it draws
// exactly as that style does.
class MyOffice2013Theme final : public QProxyStyle {
    Q_OBJECT
public:
    static constexpr QRgb kLight = 0xFAFAFA;
    static constexpr QRgb kSplitter = 0xD4D4D4;

    MyOffice2013Theme();
    // Whether the separators are this style's own (the default) or the base style's.
    void SetOwnSeparators(bool own) { m_ownSeparators = own; }
    bool OwnSeparators() const { return m_ownSeparators; }
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

private:
    bool m_ownSeparators = true;
};
