/*
 * Turns a left-button drag over the chart into calls of the drag callback while drag scrolling is
 * enabled, and passes every other mouse event on to QChartView. A press records x and shows the
 * closed hand, each move reports the change since the last position, and a release ends the drag
 * and restores the cursor.
 */
#include "ChartViewer.h"

#include <QChart>
#include <QMouseEvent>

ChartViewer::ChartViewer(QWidget* parent) : QChartView(parent) {
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
}

void ChartViewer::EnableDragScroll(bool on) {
    m_dragEnabled = on;
    // Switching mid-drag ends the drag, so later moves go back to QChartView.
    m_dragging = false;
    viewport()->setCursor(on ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

void ChartViewer::mousePressEvent(QMouseEvent* event) {
    if (m_dragEnabled && event->button() == Qt::LeftButton) {
        m_dragging = true;
        m_lastX = event->position().x();
        viewport()->setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}

void ChartViewer::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging && chart() && m_onDrag) {
        const double width = chart()->plotArea().width();
        const double dx = event->position().x() - m_lastX;
        m_lastX = event->position().x();
        // The sign is flipped so the content follows the pointer: dragging 60 px right over a 600
        // px plot area calls the callback with -0.1.
        if (width > 0 && dx != 0) m_onDrag(-dx / width);
        event->accept();
        return;
    }
    QChartView::mouseMoveEvent(event);
}

void ChartViewer::mouseReleaseEvent(QMouseEvent* event) {
    if (m_dragging) {
        m_dragging = false;
        viewport()->setCursor(m_dragEnabled ? Qt::OpenHandCursor : Qt::ArrowCursor);
        event->accept();
        return;
    }
    QChartView::mouseReleaseEvent(event);
}
