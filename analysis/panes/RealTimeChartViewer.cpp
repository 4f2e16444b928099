#include "RealTimeChartViewer.h"

#include <QAreaSeries>
#include <QChart>
#include <QEvent>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "TrafficMeter.h"

namespace {
const QColor kLines(0xC4, 0xCD, 0xDF);
const QColor kArea(0xDA, 0xE2, 0xF2);
const QColor kAreaBorder(0xAD, 0xBF, 0xE2);

// A round top a little above the highest value; zero stays the bottom.
double AxisTop(double highest) {
    if (highest <= 0) return 1;
    const double raw = highest * 1.1;
    const double step = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (m * step >= raw) return m * step;
    return 10 * step;
}

// The slots are a quarter second each: the time axis is in seconds and the values are drawn
// as kilobytes per second, each axis label carrying its unit.
constexpr double kSlotSeconds = TrafficMeter::kSlotMs / 1000.0;
}  // namespace

CRealTimeChartViewer::CRealTimeChartViewer(TrafficMeter& meter, QWidget* parent)
    : QChartView(parent), m_meter(meter) {
    setObjectName("TrafficMeter");
    setProperty("controlId", 1005);
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundRoundness(0);
    // The dock is short (under 70 pixels of chart at the first-start size): every pixel of
    // margin taken from the plot is one the axis labels would otherwise lose to "...".
    chart->setMargins(QMargins(2, 2, 4, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setPlotAreaBackgroundVisible(false);
    m_upper = new QLineSeries(chart);
    for (int k = 0; k < 50; ++k) m_upper->append(k * kSlotSeconds, 0);
    m_area = new QAreaSeries(m_upper);
    m_area->setBrush(kArea);
    m_area->setPen(QPen(kAreaBorder, 1));
    chart->addSeries(m_area);
    m_x = new QValueAxis;
    m_y = new QValueAxis;
    for (QValueAxis* axis : {m_x, m_y}) {
        axis->setLinePenColor(kLines);
        axis->setGridLineColor(kLines);
        QFont font = axis->labelsFont();
        font.setPointSizeF(font.pointSizeF() * 0.8);
        axis->setLabelsFont(font);
    }
    m_x->setRange(0, 49 * kSlotSeconds);
    m_x->setTickType(QValueAxis::TicksDynamic);
    m_x->setTickAnchor(0);
    m_x->setTickInterval(2);
    m_x->setLabelFormat("%d s");
    m_y->setRange(0, 1);
    m_y->setTickCount(3);
    m_y->setLabelFormat("%g KB/s");
    chart->addAxis(m_x, Qt::AlignBottom);
    chart->addAxis(m_y, Qt::AlignLeft);
    m_area->attachAxis(m_x);
    m_area->attachAxis(m_y);
    // The view starts with a chart of its own and lets go of it, undeleted, when given another.
    QChart* initial = this->chart();
    setChart(chart);
    delete initial;
    ApplyPalette();
    // A resize redraws once, when the sizes have settled.
    m_resizeTimer.setSingleShot(true);
    m_resizeTimer.setInterval(100);
    connect(&m_resizeTimer, &QTimer::timeout, this, &CRealTimeChartViewer::Redraw);
}

void CRealTimeChartViewer::Redraw() {
    m_values = m_meter.FillValues();
    QList<QPointF> points;
    points.reserve(50);
    double highest = 0;
    for (int k = 0; k < 50; ++k) {
        const double perSecond = m_values[static_cast<size_t>(k)] / kSlotSeconds;
        points.append(QPointF(k * kSlotSeconds, perSecond));
        highest = std::max(highest, perSecond);
    }
    m_upper->replace(points);
    m_y->setRange(0, AxisTop(highest));
    ++m_redraws;
    m_meter.PruneSlots();
}

void CRealTimeChartViewer::Reset() {
    m_meter.Reset();
    Redraw();
}

void CRealTimeChartViewer::ApplyPalette() {
    chart()->setBackgroundBrush(palette().color(QPalette::Base));
    for (QValueAxis* axis : {m_x, m_y}) axis->setLabelsColor(palette().color(QPalette::Text));
}

void CRealTimeChartViewer::changeEvent(QEvent* event) {
    QChartView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) ApplyPalette();
}

void CRealTimeChartViewer::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    m_resizeTimer.start();
}
