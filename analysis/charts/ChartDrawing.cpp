// The chart objects of the Diagrams window, one family at a time. Qt Charts draws flat shapes:
// the "3D" and "enhanced" variants are drawn with depth shading, gradients and lit label
// colours, so each gallery choice looks different while staying readable.
#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QFontMetricsF>
#include <QHorizontalStackedBarSeries>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QListWidget>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QStackedBarSeries>
#include <QTimer>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "ChartViewer.h"
#include "ChartsDlg.h"
#include "kit/theme.h"

namespace {

const QColor kPalette[] = {
    QColor(0x4E79A7), QColor(0xF28E2B), QColor(0xE15759), QColor(0x76B7B2),
    QColor(0x59A14F), QColor(0xEDC948), QColor(0xB07AA1), QColor(0xFF9DA7),
    QColor(0x9C755F), QColor(0x86BCB6), QColor(0x8CD17D), QColor(0xD37295),
};
constexpr int kPaletteSize = static_cast<int>(std::size(kPalette));

// Past the palette, its colours come round again darker, then lighter, so that neighbours in a
// long legend stay apart.
QColor PaletteColor(int index) {
    const QColor base = kPalette[index % kPaletteSize];
    switch (index / kPaletteSize % 3) {
        case 1:
            return base.darker(140);
        case 2:
            return base.lighter(135);
        default:
            return base;
    }
}

// How a style shades its shapes.
enum class Look { Flat, Depth, Lit, Glass };

Look LookOf(int style) {
    switch (style) {
        case 2:
        case 6:
        case 17:
        case 22:
        case 32:
            return Look::Depth;
        case 3:
        case 4:
        case 7:
        case 8:
        case 18:
        case 23:
        case 33:
            return Look::Lit;
        case 19:
        case 24:
            return Look::Glass;
        default:
            return Look::Flat;
    }
}

// A bar's brush: flat, shaded across its width (depth), lit from one edge (square), or a
// glass cylinder with a highlight.
QBrush BarBrush(const QColor& color, Look look, bool horizontal) {
    if (look == Look::Flat) return QBrush(color);
    QLinearGradient g(0, 0, horizontal ? 0 : 1, horizontal ? 1 : 0);
    g.setCoordinateMode(QGradient::ObjectBoundingMode);
    switch (look) {
        case Look::Depth:
            g.setColorAt(0, color.lighter(115));
            g.setColorAt(0.7, color);
            g.setColorAt(1, color.darker(140));
            break;
        case Look::Lit:
            g.setColorAt(0, color.lighter(150));
            g.setColorAt(0.5, color);
            g.setColorAt(1, color.darker(125));
            break;
        default:  // glass cylinder
            g.setColorAt(0, color.darker(150));
            g.setColorAt(0.3, color.lighter(170));
            g.setColorAt(0.45, color.lighter(120));
            g.setColorAt(1, color.darker(170));
            break;
    }
    return QBrush(g);
}

QFont SmallFont(int points = 8) {
    QFont font;
    font.setPointSize(points);
    return font;
}

}  // namespace

namespace {

QChart* NewChart(const ChartSettings& s) {
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(8, 8, 8, 8));
    chart->legend()->hide();
    // Axis numbers in plain digits with the locale's grouping ("12,500", never "1.25e+04"); the
    // C locale leaves the grouping out by default, so it is asked for.
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    chart->setLocale(locale);
    chart->setLocalizeNumbers(true);
    if (IsEnhancedChartStyle(s.ChartStyle))
        chart->setBackgroundBrush(QColor(static_cast<QRgb>(s.ClrBackground & 0xFFFFFF)));
    return chart;
}

// Decimals enough to tell the axis's ticks apart, and no more.
void SetPlainLabels(QValueAxis* axis) {
    const double step = (axis->max() - axis->min()) / std::max(1, axis->tickCount() - 1);
    const int decimals =
        step >= 1 || step <= 0 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
    axis->setLabelFormat(QStringLiteral("%.%1f").arg(std::min(decimals, 6)));
}

QValueAxis* ValueAxis(const std::string& title) {
    auto* axis = new QValueAxis;
    axis->setLabelsFont(SmallFont());
    axis->setGridLineColor(QColor(0xC0C0C0));
    if (!title.empty()) {
        axis->setTitleText(QString::fromStdString(title));
        axis->setTitleFont(SmallFont());
    }
    return axis;
}

// A category axis over labels [first, last); empty keys get a visible stand-in, since the axis
// keeps one category per distinct text.
QBarCategoryAxis* CategoryAxis(const ChartSettings& s, int first, int last, bool angled) {
    auto* axis = new QBarCategoryAxis;
    QStringList categories;
    const QFontMetricsF metrics(SmallFont());
    for (int i = first; i < last; ++i) {
        QString text = QString::fromStdString(s.Labels[static_cast<size_t>(i)]);
        if (text.isEmpty()) text = QStringLiteral(" ");
        // Long keys are shortened in the middle; the tooltip carries the whole text.
        categories << metrics.elidedText(text, Qt::ElideMiddle, 180);
    }
    axis->append(categories);
    axis->setLabelsFont(SmallFont());
    axis->setGridLineVisible(false);
    // Qt Charts turns a label about its middle, so labels of different lengths slanted side by
    // side cross one another; upright, each stands under its own bar and ends at the axis.
    axis->setTruncateLabels(false);
    if (angled) axis->setLabelsAngle(-90);
    return axis;
}

// The largest value among the visible bars, so the value axis stays put while scrolling
// within one range of values.
double MaxOf(const std::vector<double>& values) {
    double m = 0;
    for (double v : values) m = std::max(m, v);
    return m;
}

// Bars of one colour per set, stacked so that a set may hold only some of the bars.
QAbstractBarSeries* NewStackedBarSeries(bool horizontal) {
    QAbstractBarSeries* series =
        horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalStackedBarSeries)
                   : static_cast<QAbstractBarSeries*>(new QStackedBarSeries);
    series->setBarWidth(0.6);
    return series;
}

// The labels of the bars in view along one side and the values, from 0 to top, along the other.
void AttachBarAxes(QChart* chart, QAbstractBarSeries* series, const ChartSettings& s, int first,
                   int last, bool horizontal, double top) {
    QBarCategoryAxis* categories = CategoryAxis(s, first, last, !horizontal);
    QValueAxis* values = ValueAxis(s.GetTextTemplates().AxisTitle);
    values->setRange(0, std::max(1.0, top));
    values->applyNiceNumbers();
    SetPlainLabels(values);
    chart->addAxis(categories, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(values, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    series->attachAxis(categories);
    series->attachAxis(values);
}

// A sector's label as the chart draws it, as rich text: its lines kept apart (a plain line
// feed would run them together), everything else shown as it stands.
QString PieLabelMarkup(const std::string& text) {
    return QString::fromStdString(text).toHtmlEscaped().replace('\n', QStringLiteral("<br>"));
}

// The colour a brush paints with, the last stop of a gradient for a gradient brush.
QColor BrushColor(const QBrush& brush) {
    if (const QGradient* g = brush.gradient(); g && !g->stops().isEmpty())
        return g->stops().last().second;
    return brush.color();
}

constexpr int kLegendWidth = 230;

}  // namespace

void CChartsDlg::ShowLegend(QChart* chart, const QList<QLegendMarker*>& markers,
                            const QStringList& names) {
    const ChartSettings& s = m_settings;
    QLegend* legend = chart->legend();
    legend->setAlignment(Qt::AlignRight);
    const QFont font = SmallFont(10);
    legend->setFont(font);
    const QFontMetricsF metrics(font);
    // Qt Charts cuts a legend longer than the chart is high: such a legend goes beside the
    // chart as a list that scrolls.
    const double entryHeight = metrics.height() + 6;
    const bool fits = entryHeight * static_cast<double>(markers.size()) <= m_viewer->height() - 40;
    if (!fits) {
        legend->hide();
        m_legendList->clear();
        const QColor listBackground = m_legendList->palette().color(QPalette::Base);
        for (int i = 0; i < markers.size() && i < names.size(); ++i) {
            // Edged so that a pale colour still shows on the list's background.
            const QColor fill = BrushColor(markers[i]->brush());
            QPixmap swatch(12, 12);
            swatch.fill(fill);
            QPainter edge(&swatch);
            edge.setPen(SwatchEdge(fill, listBackground));
            edge.drawRect(0, 0, 11, 11);
            edge.end();
            auto* entry = new QListWidgetItem(QIcon(swatch), names[i]);
            entry->setToolTip(names[i]);
            m_legendList->addItem(entry);
        }
        m_legendListChart = chart;
        m_legendList->show();
        return;
    }
    legend->setMaximumWidth(kLegendWidth);
    for (int i = 0; i < markers.size() && i < names.size(); ++i) {
        markers[i]->setLabel(metrics.elidedText(names[i], Qt::ElideMiddle, kLegendWidth - 40));
        const QString name = names[i];
        connect(markers[i], &QLegendMarker::hovered, this,
                [this, name](bool on) { ShowToolTip(on ? name : QString()); });
    }
    QColor background = chart->backgroundBrush().color();
    if (IsEnhancedChartStyle(s.ChartStyle)) {
        legend->setBackgroundVisible(true);
        background = QColor(static_cast<QRgb>(s.ClrLegend & 0xFFFFFF));
        legend->setBrush(background);
        legend->setPen(QPen(QColor(0xC0C0C0)));
    }
    // Each swatch edged so that a pale colour still shows on the legend's background.
    for (QLegendMarker* marker : markers)
        marker->setPen(QPen(SwatchEdge(BrushColor(marker->brush()), background), 1));
    legend->show();
}

QChart* CChartsDlg::CreatePieChart() {
    const ChartSettings& s = m_settings;
    if (s.Values.empty()) return nullptr;
    const ChartTextTemplates templates = s.GetTextTemplates();
    const int style = s.ChartStyle;
    const Look look = LookOf(style);
    const bool doughnut = GetChartFamily(style) == ChartFamily::Doughnut;
    const bool sideLabels = style == 4 || style == 8;
    QChart* chart = NewChart(s);

    double total = 0;
    for (double v : s.Values) total += v;

    // The depth of a 3D pie: the same sectors, darker, a little lower and underneath.
    if (look != Look::Flat) {
        auto* depth = new QPieSeries;
        depth->setPieSize(0.5);
        if (doughnut) depth->setHoleSize(0.25);
        depth->setVerticalPosition(look == Look::Depth ? 0.515 : 0.53);
        // The same way round as the sectors above, so each lies over its own depth.
        depth->setPieStartAngle(0);
        depth->setPieEndAngle(-360);
        for (int i = 0; i < s.LabelCount(); ++i) {
            QPieSlice* slice = depth->append(QString(), s.Values[static_cast<size_t>(i)]);
            slice->setBrush(PaletteColor(i).darker(170));
            slice->setPen(QPen(PaletteColor(i).darker(170), 1));
        }
        chart->addSeries(depth);
        for (QLegendMarker* marker : chart->legend()->markers(depth)) marker->setVisible(false);
    }

    const double depthPosition = look == Look::Flat ? 0.5 : look == Look::Depth ? 0.515 : 0.53;
    const double shortestArm = sideLabels ? 0.45 : 0.15;
    std::vector<double> values(s.Values.begin(), s.Values.begin() + s.LabelCount());
    QStringList texts;
    for (int i = 0; i < s.LabelCount(); ++i) {
        ChartTemplateFields f;
        f.Label = s.Labels[static_cast<size_t>(i)];
        f.Value = s.Values[static_cast<size_t>(i)];
        f.Percent = total != 0 ? f.Value / total * 100 : 0;
        texts << QString::fromStdString(FormatChartTemplate(templates.LabelFormat, f));
    }

    auto* series = new QPieSeries;
    series->setPieSize(0.5);
    if (doughnut) series->setHoleSize(0.25);
    series->setPieStartAngle(0);
    series->setPieEndAngle(-360);  // anticlockwise from the top
    for (int i = 0; i < s.LabelCount(); ++i) {
        QPieSlice* slice = series->append(PieLabelMarkup(texts[i].toStdString()),
                                          s.Values[static_cast<size_t>(i)]);
        const QColor color = PaletteColor(i);
        if (look == Look::Flat) {
            slice->setBrush(color);
            slice->setPen(QPen(Qt::white, 1));
        } else {
            QRadialGradient g(0.5, 0.5, 0.5);
            g.setCoordinateMode(QGradient::ObjectBoundingMode);
            g.setColorAt(0, color.lighter(look == Look::Lit ? 145 : 125));
            g.setColorAt(1, color);
            slice->setBrush(QBrush(g));
            // Enhanced sectors are edged in their own colour.
            slice->setPen(look == Look::Lit ? QPen(color.darker(110), 1) : QPen(Qt::white, 1));
        }
        slice->setLabelVisible(false);  // until placed
        slice->setLabelFont(SmallFont());
        slice->setLabelPosition(QPieSlice::LabelOutside);
        slice->setLabelArmLengthFactor(shortestArm);
        if (look == Look::Lit) {
            // Lit label text in the sector's own colour, joined by a black line.
            slice->setLabelBrush(color.darker(160));
            QFont bold = SmallFont();
            bold.setBold(true);
            slice->setLabelFont(bold);
        }
        const int index = i;
        connect(slice, &QPieSlice::hovered, this, [this, index, slice](bool on) {
            slice->setExploded(on);
            ShowToolTip(on ? ToolTipFor(index) : QString());
        });
    }
    chart->addSeries(series);
    if (s.ShowLegend) {
        // The legend names the categories; the sector labels carry the figures.
        QStringList names;
        for (int i = 0; i < s.LabelCount(); ++i)
            names << QString::fromStdString(s.Labels[static_cast<size_t>(i)]);
        ShowLegend(chart, chart->legend()->markers(series), names);
    }
    if (s.ShowLabels && total > 0) {
        // Placed for the plot area the chart is given: first as the view's size suggests, then
        // again whenever the chart lays itself out.
        const auto place = [chart, series, values, texts, depthPosition, shortestArm](
                               const QRectF& plot, QRectF bounds) {
            if (series->slices().isEmpty()) return;
            const double radius = 0.5 * series->pieSize() * std::min(plot.width(), plot.height());
            if (chart->legend()->isVisible() && chart->legend()->geometry().width() > 0)
                bounds.setRight(std::min(bounds.right(), chart->legend()->geometry().left()));
            const std::vector<PieLabelPlace> places = PlacePieLabels(
                values, texts, series->slices().constFirst()->labelFont(), plot.center(), radius,
                (depthPosition - 0.5) * plot.height(), bounds, shortestArm);
            const QList<QPieSlice*> slices = series->slices();
            for (int i = 0; i < slices.size() && i < static_cast<int>(places.size()); ++i) {
                slices[i]->setLabelArmLengthFactor(places[static_cast<size_t>(i)].armFactor);
                slices[i]->setLabelVisible(places[static_cast<size_t>(i)].shown);
            }
        };
        const double legendRoom = s.ShowLegend && chart->legend()->isVisible() ? kLegendWidth : 0;
        const QRectF view(0, 0, m_viewer->width() - legendRoom, m_viewer->height());
        place(view.adjusted(8, 8, -8, -8), view);
        // Qt Charts cuts a label short where it would leave the plot area: that is the room.
        // Placed again once the layout has settled after any change of the plot area or the
        // legend, reading the plot area as it then is.
        const auto placeLater = [chart, series, place] {
            QTimer::singleShot(0, series, [chart, place] {
                const QRectF plot = chart->plotArea();
                if (plot.width() > 0 && plot.height() > 0) place(plot, plot);
            });
        };
        connect(chart, &QChart::plotAreaChanged, series, placeLater);
        connect(chart->legend(), &QGraphicsWidget::geometryChanged, series, placeLater);
        connect(chart, &QGraphicsWidget::geometryChanged, series, placeLater);
    }
    return chart;
}

std::vector<PieLabelPlace> PlacePieLabels(const std::vector<double>& values,
                                          const QStringList& texts, const QFont& font,
                                          QPointF centre, double radius, double depth,
                                          const QRectF& bounds, double shortestArm) {
    std::vector<PieLabelPlace> places(values.size());
    double total = 0;
    for (double v : values) total += v;
    if (total <= 0 || radius <= 0) return places;
    const QFontMetricsF metrics(font);
    std::vector<double> mids(values.size());  // clockwise from the top, in degrees, as Qt has it
    double angle = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        const double span = values[i] / total * 360;
        mids[i] = std::fmod(360 - (angle + span / 2), 360);
        angle += span;
    }
    std::vector<size_t> order(values.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return values[a] > values[b]; });
    // Clear of the pie and of its depth, with a little air.
    const auto clearOfPie = [&](const QRectF& box) {
        for (const QPointF& c : {centre, centre + QPointF(0, depth)}) {
            const double dx = std::max({box.left() - c.x(), 0.0, c.x() - box.right()});
            const double dy = std::max({box.top() - c.y(), 0.0, c.y() - box.bottom()});
            if (dx * dx + dy * dy < (radius + 3) * (radius + 3)) return false;
        }
        return true;
    };
    std::vector<QRectF> placed;
    for (size_t i : order) {
        if (values[i] <= 0 || static_cast<qsizetype>(i) >= texts.size()) continue;
        const QStringList lines = texts[static_cast<qsizetype>(i)].split('\n');
        double widest = 0;
        for (const QString& line : lines)
            widest = std::max(widest, metrics.horizontalAdvance(line));
        // The label's text item keeps a margin of 4 pixels round its text.
        const QSizeF size(widest + 10, metrics.height() * static_cast<double>(lines.size()) + 10);
        // Qt turns an arm that would point straight down a little aside.
        double a = mids[i];
        if (a > 170 && a < 180) a = 170;
        if (a > 180 && a < 190) a = 190;
        const double rad = a * M_PI / 180;
        const QPointF direction(std::sin(rad), -std::cos(rad));
        for (double arm = shortestArm; arm <= shortestArm + 1.0; arm += 0.05) {
            const QPointF end = centre + direction * radius * (1 + arm);
            const QRectF box(a < 180 ? end.x() : end.x() - size.width(), end.y() - size.height(),
                             size.width(), size.height());
            if (!bounds.contains(box) || !clearOfPie(box)) continue;
            bool free = true;
            for (const QRectF& other : placed) free = free && !other.intersects(box);
            if (!free) continue;
            placed.push_back(box);
            places[i] = {true, arm, box};
            break;
        }
        if (!places[i].shown) places[i].armFactor = shortestArm;
    }
    return places;
}

QColor SwatchEdge(const QColor& fill, const QColor& background) {
    constexpr double kGraphicContrast = 3.0;
    QColor edge = fill;
    const bool darkBackground = background.lightness() < 128;
    for (int step = 0; step < 20 && ContrastRatio(edge, background) < kGraphicContrast; ++step)
        edge = darkBackground ? edge.lighter(125) : edge.darker(125);
    if (ContrastRatio(edge, background) < kGraphicContrast)
        edge = darkBackground ? QColor(Qt::white) : QColor(Qt::black);
    return edge;
}

QChart* CChartsDlg::CreateBarChart() {
    const ChartSettings& s = m_settings;
    if (s.Values.empty()) return nullptr;
    SetupScrolling(50);
    int first = 0, last = 0;
    VisibleRange(first, last);
    const bool horizontal = s.Horizontally != 0;
    const Look look = LookOf(s.ChartStyle);
    QChart* chart = NewChart(s);

    // Each bar in its own palette colour: one set per colour, each holding only its own bars.
    QAbstractBarSeries* series = NewStackedBarSeries(horizontal);
    const int sets = std::min(kPaletteSize, std::max(1, s.LabelCount()));
    for (int k = 0; k < sets; ++k) {
        auto* set = new QBarSet(QString());
        set->setBrush(BarBrush(PaletteColor(k), look, horizontal));
        set->setPen(look == Look::Lit || look == Look::Glass ? QPen(Qt::NoPen)
                                                             : QPen(PaletteColor(k).darker(130)));
        for (int i = first; i < last; ++i)
            *set << (i % sets == k ? s.Values[static_cast<size_t>(i)] : 0.0);
        series->append(set);
    }
    chart->addSeries(series);
    connect(series, &QAbstractBarSeries::hovered, this,
            [this, first](bool on, int index, QBarSet*) {
                ShowToolTip(on ? ToolTipFor(first + index) : QString());
            });

    AttachBarAxes(chart, series, s, first, last, horizontal, MaxOf(s.Values));
    return chart;
}

QChart* CChartsDlg::CreateStackedChart() {
    const ChartSettings& s = m_settings;
    if (s.Labels.empty() || s.SeriesValues.empty() || s.SeriesNames.empty()) return nullptr;
    SetupScrolling(50);
    int first = 0, last = 0;
    VisibleRange(first, last);
    const bool horizontal = s.Horizontally != 0;
    const Look look = LookOf(s.ChartStyle);
    QChart* chart = NewChart(s);

    QAbstractBarSeries* series = NewStackedBarSeries(horizontal);
    double top = 0;
    std::vector<double> totals(static_cast<size_t>(s.LabelCount()), 0.0);
    for (int j = 0; j < s.SeriesCount(); ++j) {
        auto* set = new QBarSet(QString::fromStdString(s.SeriesNames[static_cast<size_t>(j)]));
        set->setBrush(BarBrush(PaletteColor(j), look, horizontal));
        set->setPen(QPen(PaletteColor(j).darker(130)));
        const std::vector<double>& row = s.SeriesValues[static_cast<size_t>(j)];
        for (int i = first; i < last; ++i) *set << row[static_cast<size_t>(i)];
        for (size_t i = 0; i < row.size(); ++i) totals[i] += row[i];
        series->append(set);
    }
    top = MaxOf(totals);
    chart->addSeries(series);
    connect(
        series, &QAbstractBarSeries::hovered, this,
        [this, first, series](bool on, int index, QBarSet* set) {
            ShowToolTip(on ? ToolTipFor(first + index, series->barSets().indexOf(set)) : QString());
        });

    AttachBarAxes(chart, series, s, first, last, horizontal, top);
    if (s.ShowLegend) {
        QStringList names;
        for (const std::string& name : s.SeriesNames) names << QString::fromStdString(name);
        ShowLegend(chart, chart->legend()->markers(series), names);
    }
    return chart;
}

QChart* CChartsDlg::CreateAreaChart() {
    const ChartSettings& s = m_settings;
    if (s.LabelCount() == 0 || s.Values.empty()) return nullptr;
    SetupScrolling(25);
    int first = 0, last = 0;
    VisibleRange(first, last);
    const int n = s.LabelCount();
    const bool horizontal = s.Horizontally != 0;
    const Look look = LookOf(s.ChartStyle);
    QChart* chart = NewChart(s);

    // The points in view and one beyond each edge, so the area runs on past the plot's sides.
    const int from = std::max(0, first - 1), to = std::min(n, last + 1);
    // The area does not own its edges: the chart does, so that they go with it.
    auto* upper = new QLineSeries(chart);
    auto* lower = new QLineSeries(chart);
    const auto add = [&](double at, double v) {
        upper->append(horizontal ? QPointF(v, at) : QPointF(at, v));
        lower->append(horizontal ? QPointF(0, at) : QPointF(at, 0));
    };
    for (int i = from; i < to; ++i) add(i, s.Values[static_cast<size_t>(i)]);
    // One second alone would be an area without width: it fills the second's whole column.
    if (n == 1) {
        const double v = s.Values[0];
        upper->clear();
        lower->clear();
        add(-0.5, v);
        add(0.5, v);
    }
    auto* area = new QAreaSeries(upper, lower);
    const QColor color = PaletteColor(0);
    if (look == Look::Flat) {
        area->setBrush(color.lighter(120));
        area->setPen(QPen(color.darker(120), 1));
    } else {
        QLinearGradient g(0, 0, horizontal ? 1 : 0, horizontal ? 0 : 1);
        g.setCoordinateMode(QGradient::ObjectBoundingMode);
        g.setColorAt(horizontal ? 1 : 0, color.lighter(look == Look::Lit ? 160 : 130));
        g.setColorAt(horizontal ? 0 : 1, color.darker(look == Look::Lit ? 130 : 110));
        area->setBrush(QBrush(g));
        area->setPen(QPen(look == Look::Lit ? color.darker(170) : color.darker(130),
                          look == Look::Lit ? 2 : 1));
    }
    chart->addSeries(area);
    connect(area, &QAreaSeries::hovered, this, [this, horizontal](const QPointF& p, bool on) {
        ShowToolTip(on ? ToolTipFor(static_cast<int>(std::lround(horizontal ? p.y() : p.x())))
                       : QString());
    });

    // The seconds axis: the view port's share of the series, labelled about every 50 pixels.
    auto* seconds = new QValueAxis;
    const double span = std::max(1, n - 1);
    double lo = m_viewPortWidth >= 1 ? 0 : span * m_viewPortLeft;
    double hi = m_viewPortWidth >= 1 ? span : span * (m_viewPortLeft + m_viewPortWidth);
    if (n == 1) lo = -0.5, hi = 0.5;
    seconds->setRange(lo, hi);
    const double plotPixels =
        std::max(100, (horizontal ? m_viewer->height() : m_viewer->width()) - 130);
    const double raw = std::max(1.0, (hi - lo) * 50 / plotPixels);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = magnitude;
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * magnitude >= raw) {
            step = m * magnitude;
            break;
        }
    seconds->setTickType(QValueAxis::TicksDynamic);
    seconds->setTickAnchor(0);
    seconds->setTickInterval(step);
    seconds->setLabelFormat(QStringLiteral("%.0f"));
    seconds->setLabelsFont(SmallFont());
    seconds->setTitleText("Elapsed Time (seconds)");
    seconds->setTitleFont(SmallFont());
    seconds->setGridLineVisible(false);

    QValueAxis* values = ValueAxis(s.GetTextTemplates().AxisTitle);
    values->setRange(0, std::max(1.0, MaxOf(s.Values)));
    values->applyNiceNumbers();
    SetPlainLabels(values);
    chart->addAxis(seconds, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(values, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    area->attachAxis(seconds);
    area->attachAxis(values);
    return chart;
}
