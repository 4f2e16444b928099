// The chart view of the Diagrams window: antialiased, and, while the chart is wider than the
// window, dragging it with the mouse scrolls it.
#pragma once

#include <QChartView>
#include <functional>

class ChartViewer final : public QChartView {
    Q_OBJECT
public:
    explicit ChartViewer(QWidget* parent = nullptr);
    // Called with the dragged distance as a fraction of the plot area's width.
    void SetDragScroll(std::function<void(double fraction)> onDrag) {
        m_onDrag = std::move(onDrag);
    }
    void EnableDragScroll(bool on);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void(double)> m_onDrag;
    bool m_dragEnabled = false;
    bool m_dragging = false;
    double m_lastX = 0;
};
