/*
 * Shows a ReportPage in a scroll area whose scroll bar values are the page coordinates of the
 * viewport's top left corner. Painting shifts the painter back by that offset and asks the page
 * for the exposed rectangle only, and pointer positions go through the same offset to find the
 * link and the cells. Scroll ranges are set only on resize and in PageChanged, so the owner calls
 * PageChanged after the page's size changes.
 */
#include "ReportPageView.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include "ReportPage.h"

ReportPageView::ReportPageView(const ReportPage& page, QWidget* parent)
    : QAbstractScrollArea(parent), m_page(page) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    // The page is white in every theme, as on paper.
    viewport()->setAutoFillBackground(false);
}

void ReportPageView::PageChanged() {
    UpdateScrollBars();
    viewport()->update();
}

void ReportPageView::UpdateScrollBars() {
    const QSize view = viewport()->size();
    // A page shorter than the view gets the range 0..0 and does not scroll; a 1000 pixel page in a
    // 400 pixel view scrolls 0..600.
    verticalScrollBar()->setRange(0, std::max(0, m_page.Height() - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    // One arrow step moves the view by one row.
    verticalScrollBar()->setSingleStep(m_page.RowHeight());
    horizontalScrollBar()->setRange(0, std::max(0, m_page.Width() - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setSingleStep(20);
}

int ReportPageView::VisibleRows() const {
    // The extra row counts a row cut by the bottom edge: a 100 pixel view with 18 pixel rows holds
    // 5 whole rows and one part, so 6. max guards the division while the row height is still 0.
    return viewport()->height() / std::max(1, m_page.RowHeight()) + 1;
}

int ReportPageView::FirstVisibleRow() const {
    // Rows begin below the heading, one pixel more and the table's heading row. With heading 60
    // and rows 20, rowsTop is 81, and scroll value 181 gives row 5; values above rowsTop give a
    // negative quotient that max turns into 0.
    const int rowsTop = m_page.HeadingHeight() + 1 + m_page.RowHeight();
    return std::max(0, (verticalScrollBar()->value() - rowsTop) / std::max(1, m_page.RowHeight()));
}

int ReportPageView::LastVisibleRow() const { return FirstVisibleRow() + VisibleRows(); }

QPoint ReportPageView::PageAt(const QPoint& viewportPoint) const {
    return viewportPoint + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void ReportPageView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QPoint offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    painter.translate(-offset);
    // The exposed rectangle is in viewport coordinates, so the same offset moves it into page
    // coordinates.
    m_page.PaintArea(painter, event->rect().translated(offset));
}

void ReportPageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

// The whole view is drawn again instead of shifting pixels, because paintEvent reads the new
// scroll values itself.
void ReportPageView::scrollContentsBy(int, int) { viewport()->update(); }

void ReportPageView::mouseMoveEvent(QMouseEvent* event) {
    // Mouse tracking, set in the constructor, delivers these moves with no button pressed, so the
    // cursor changes on hover.
    const bool overLink = m_page.LinkRect().contains(PageAt(event->position().toPoint()));
    viewport()->setCursor(overLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QAbstractScrollArea::mouseMoveEvent(event);
}

void ReportPageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton &&
        m_page.LinkRect().contains(PageAt(event->position().toPoint()))) {
        // The release over the link is consumed here and not passed to the base class.
        emit LinkActivated(m_page.LinkTarget());
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

bool ReportPageView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // A cell cut with an ellipsis shows its whole text where the pointer rests.
        auto* help = static_cast<QHelpEvent*>(event);
        size_t row = 0;
        size_t column = 0;
        QString text;
        if (m_page.CellAt(PageAt(help->pos()), row, column)) text = m_page.CellText(row, column);
        // Empty text, from no cell under the pointer or an empty cell, hides a tooltip left from
        // an earlier cell.
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}
