/*
 * Builds the look of each of the four themes: a palette, a style sheet and a proxy style for dock
 * separators, plus colour helpers for COLORREF values and for contrast. FindThemeLook picks an
 * entry from the static table by id, and ThemePalette and ThemeStyleSheet derive their extra
 * shades from it by testing whether a colour is light or dark (lightness above 128).
 * ReadableOnRows measures a text colour against the Base and AlternateBase colours of the palette
 * it is given. MyOffice2013Theme wraps its own instance of the style the program started with.
 */
#include "theme.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// One entry per theme, in ThemeLook's field order: id, name, window, accent, text, pane,
// documentTabs, ownSplitter, selection. An invalid QColor() as selection makes ThemePalette use
// the accent.
const ThemeLook kLooks[] = {
    {33369, "White", QColor(0xFFFFFF), QColor(0x2B579A), QColor(0x262626), QColor(0xFFFFFF), true,
     true, QColor()},
    {32802, "Blue", QColor(0xDFE9F5), QColor(0x3E6DB5), QColor(0x1E395B), QColor(0xFFFFFF), false,
     false, QColor()},
    {32803, "Silver", QColor(0xE9EDF1), QColor(0x6D7B8D), QColor(0x20262E), QColor(0xFFFFFF), false,
     false, QColor()},
    // The black accent would not show a selected row on the dark grid: a blue one does.
    {32804, "Black", QColor(0x444444), QColor(0x1F1F1F), QColor(0xF0F0F0), QColor(0x2D2D2D), false,
     false, QColor(0x3465A4)},
};

}  // namespace

// A linear search of the table; the pointer it returns points into static storage and stays valid
// for the program's life.
const ThemeLook* FindThemeLook(int id) {
    for (const ThemeLook& look : kLooks)
        if (look.id == id) return &look;
    return nullptr;
}

QPalette ThemePalette(const ThemeLook& look) {
    QPalette p;
    p.setColor(QPalette::Window, look.window);
    p.setColor(QPalette::WindowText, look.text);
    p.setColor(QPalette::Base, look.pane);
    // Alternate rows move away from the pane so the striping shows on both kinds: darker by a
    // factor of 1.04 on a light pane, lighter by a factor of 1.15 on a dark one.
    p.setColor(QPalette::AlternateBase,
               look.pane.lightness() > 128 ? look.pane.darker(104) : look.pane.lighter(115));
    p.setColor(QPalette::Text, look.text);
    p.setColor(QPalette::Button, look.window);
    p.setColor(QPalette::ButtonText, look.text);
    p.setColor(QPalette::Highlight, look.selection.isValid() ? look.selection : look.accent);
    // Selected text is white in every theme, because each highlight colour is dark enough to carry
    // it.
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, look.pane);
    p.setColor(QPalette::ToolTipText, look.text);
    // Disabled texts halfway to their background, in every theme, so they read as disabled.
    const auto muted = [](QColor text, QColor back) {
        // Channel by channel with integer division: white theme text 0x262626 on window 0xFFFFFF
        // gives (38 + 255) / 2 = 146 in each channel, which is 0x929292.
        return QColor((text.red() + back.red()) / 2, (text.green() + back.green()) / 2,
                      (text.blue() + back.blue()) / 2);
    };
    for (auto role : {QPalette::WindowText, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, muted(look.text, look.window));
    // Text is drawn on Base, so its disabled shade is halfway to the pane and not to the window.
    p.setColor(QPalette::Disabled, QPalette::Text, muted(look.text, look.pane));
    return p;
}

QString ThemeStyleSheet(const ThemeLook& look) {
    // QColor::name() gives "#rrggbb", the form the style sheet takes.
    const QString accent = look.accent.name();
    const QString window = look.window.name();
    const QString text = look.text.name();
    const QString pane = look.pane.name();
    // The soft shade (%5) is used for hovers, borders and dock titles: a light window is darkened
    // by a factor of 1.08, a dark one is lightened by a factor of 1.3.
    const QString soft =
        (look.window.lightness() > 128 ? look.window.darker(108) : look.window.lighter(130)).name();
    // Placeholders %1 to %7 are, in order, the accent, window, text, pane, soft shade, heading
    // colour and dimmed white that the arg call below passes in.
    return QStringLiteral(
               "#RibbonTabRow { background: %1; }"
               "#RibbonTabRow QTabBar::tab { color: white; background: transparent;"
               " padding: 4px 12px; border: none; }"
               "#RibbonTabRow QTabBar::tab:selected { color: %6; background: %2; }"
               "#RibbonSystemButton { color: white; background: %1; font-weight: bold;"
               " padding: 4px 14px; border: none; }"
               "#RibbonSystemButton:hover { background: %5; color: %3; }"
               "#RibbonPages { background: %2; border-bottom: 1px solid %5; }"
               "#RibbonGroupCaption { color: %3; }"
               "#RibbonBackstageList { background: %1; }"
               "#RibbonBackstageList QToolButton { color: white; padding: 8px 16px;"
               " text-align: left; }"
               "#RibbonBackstageList QToolButton:checked { background: %5; color: %3; }"
               "#RibbonBackstageList QToolButton:disabled { color: %7; }"
               "#BackstageHeading { color: %6; }"
               // Flat buttons of the Help page still read as buttons.
               "#CBackstagePageHelp .QPushButton:flat { border: 1px solid %5; padding: 4px 12px; }"
               "#CBackstagePageHelp .QPushButton:flat:hover { background: %5; }"
               "#MessageBar { background: #FFF4CE; color: #333333; border: 1px solid #E5D7A5; }"
               "QStatusBar { background: %1; color: white; }"
               "QStatusBar QLabel, QStatusBar QToolButton { color: white; }"
               "QDockWidget { color: %3; }"
               "QDockWidget::title { background: %5; padding: 3px; }"
               "QTabWidget::pane { background: %4; }"
               // The tabs of docked panes grouped together keep their whole captions at the
               // first-start size: the base style pads them too widely for six to a group.
               "#CMainFrame > QTabBar::tab { padding: 3px 5px; color: %3; background: %2;"
               " border: 1px solid %5; border-top: none; }"
               "#CMainFrame > QTabBar::tab:selected { background: %4; border-bottom: 2px solid %6; "
               "}"
               "#CMainFrame > QTabBar::tab:!selected:hover { background: %5; }")
        .arg(accent, window, text, pane, soft,
             // The accent reads on a light window; on a dark one the text colour does.
             look.window.lightness() > 128 ? accent : text,
             // White on the accent, dimmed for commands that cannot run now.
             QColor::fromRgbF(1, 1, 1, 0.45).name(QColor::HexArgb));
}

namespace {

// Relative luminance: each sRGB channel is linearised (a straight line up to 0.04045, a 2.4 power
// above it) and the three are weighted, which gives 0 for black and 1 for white.
double Luminance(const QColor& c) {
    const auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

}  // namespace

// Red sits in the low byte: 0x00336699 gives red 0x99, green 0x66 and blue 0x33. The top byte is
// ignored.
QColor FromColorRef(int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Alpha is dropped and the top byte stays zero, so FromColorRef(ToColorRef(c)) returns c as an
// opaque colour.
int32_t ToColorRef(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // The order of a and b does not matter. Black against white gives (1 + 0.05) / (0 + 0.05) =
    // 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOnRows(const QColor& text, const QPalette& palette) {
    // The text must read on both the plain rows and the striped ones, so each candidate is checked
    // against both.
    const QColor rows[] = {palette.color(QPalette::Base), palette.color(QPalette::AlternateBase)};
    const auto reads = [&](const QColor& c) {
        return std::all_of(std::begin(rows), std::end(rows), [&](const QColor& row) {
            return ContrastRatio(c, row) >= kReadableContrast;
        });
    };
    if (reads(text)) return text;
    // Only Base decides the direction: rows darker than 0.18 luminance push the text towards
    // white, all others towards black.
    const bool dark = Luminance(rows[0]) < 0.18;
    const QColor target = dark ? QColor(Qt::white) : QColor(Qt::black);
    // The smallest step towards the target that reads keeps the hue as much as it can; white
    // or black themselves always read on the rows of every theme.
    for (int step = 1; step <= 20; ++step) {
        // t runs 0.05, 0.10 up to 1.0; the last step is the target itself.
        const double t = step / 20.0;
        const QColor mixed =
            QColor::fromRgbF(float(text.redF() + (target.redF() - text.redF()) * t),
                             float(text.greenF() + (target.greenF() - text.greenF()) * t),
                             float(text.blueF() + (target.blueF() - text.blueF()) * t));
        if (reads(mixed)) return mixed;
    }
    // Reached only when no step, not even the target, reads on both rows.
    return target;
}

namespace {

// A new instance is made by the name of the running style because the proxy takes ownership of its
// base. When there is no style, or the factory does not know the name, Fusion is used.
QStyle* ProgramBaseStyle() {
    const QString name = QApplication::style() ? QApplication::style()->name() : QString();
    if (QStyle* style = name.isEmpty() ? nullptr : QStyleFactory::create(name)) return style;
    return QStyleFactory::create(QStringLiteral("Fusion"));
}

}  // namespace

MyOffice2013Theme::MyOffice2013Theme() : QProxyStyle(ProgramBaseStyle()) {}

void MyOffice2013Theme::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                      QPainter* painter, const QWidget* widget) const {
    // Every other element, and every separator while the own separators are off, is drawn by the
    // base style.
    if (element != PE_IndicatorDockWidgetResizeHandle || !m_ownSeparators) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const QRect r = option->rect;
    // A horizontal handle is flat light grey; a vertical one gets the splitter fill plus a
    // one-pixel light column at its right edge.
    if (option->state & State_Horizontal) {
        painter->fillRect(r, QColor(kLight));
        return;
    }
    painter->fillRect(r, QColor(kSplitter));
    painter->fillRect(QRect(r.right(), r.top(), 1, r.height()), QColor(kLight));
}
