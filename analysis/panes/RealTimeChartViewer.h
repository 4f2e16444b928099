// The Traffic Meter's window: an area chart of the meter's kilobytes per quarter second, oldest
// at the left. It draws only when asked (the frame's ticks, a resize), never per sample, so
// heavy traffic costs the GUI thread one small redraw a second.
#pragma once

#include <QChartView>
#include <QTimer>
#include <array>

class TrafficMeter;
class QAreaSeries;
class QLineSeries;
class QValueAxis;

class CRealTimeChartViewer final : public QChartView {
    Q_OBJECT
public:
    // The meter outlives the window: the frame keeps it.
    explicit CRealTimeChartViewer(TrafficMeter& meter, QWidget* parent = nullptr);

    // Draws the meter's values, then lets the old slots go.
    void Redraw();
    // Drops the slots and redraws; the time base stays.
    void Reset();
    // The values of the last drawing.
    const std::array<double, 50>& MeterValues() const { return m_values; }
    int RedrawCount() const { return m_redraws; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Background and label colours from the palette, so the chart follows the theme.
    void ApplyPalette();

    TrafficMeter& m_meter;
    QLineSeries* m_upper;
    QAreaSeries* m_area;
    QValueAxis* m_x;
    QValueAxis* m_y;
    QTimer m_resizeTimer;
    std::array<double, 50> m_values{};
    int m_redraws = 0;
};
