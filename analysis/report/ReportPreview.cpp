/*
 * Lays out report pages one under another for the preview and drives them from a tool bar. The
 * view places page index at kGap plus index times PageStep, so scrolling, the current page and the
 * pages to draw all follow from the scroll value and the zoom. The dialog owns the pages made by
 * the layout function and hands the view only a pointer, clearing it before the pages are replaced
 * or destroyed. A fit mode, once chosen, is applied again after each resize and each change of
 * paper until a fixed zoom is picked.
 */
#include "ReportPreview.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr int kGap = 12;  // around and between the pages, in view pixels
// Ascending order is relied on by zoom in and zoom out, which pick the nearest step above or
// below.
const double kZoomSteps[] = {0.1, 0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};

}  // namespace

ReportPreviewView::ReportPreviewView(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("ReportPreviewView"));
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
}

void ReportPreviewView::SetPages(const PreviewPages* pages, const QRectF& paper,
                                 const QRectF& printable) {
    m_pages = pages;
    m_paper = paper;
    m_printable = printable;
    UpdateScrollBars();
    viewport()->update();
}

double ReportPreviewView::PageStep() const { return m_paper.height() * m_zoom + kGap; }

void ReportPreviewView::SetZoom(double zoom) {
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (zoom == m_zoom) return;
    // The page at the middle of the view stays there; a view at the top stays at the top (the
    // first fit, made before the window has its size, must not move it).
    const bool atTop = verticalScrollBar()->value() == 0;
    // The view's middle as a count of page steps: scroll 1000, view 600 high, step 1300 gives 1.0,
    // the top of page 1; at half the zoom, step 650, the new value is 650 - 300 = 350.
    const double middle =
        (verticalScrollBar()->value() + viewport()->height() / 2.0) / std::max(1.0, PageStep());
    m_zoom = zoom;
    // The range must grow first, because setValue clamps to the old range.
    UpdateScrollBars();
    verticalScrollBar()->setValue(
        atTop ? 0
              : static_cast<int>(std::lround(middle * PageStep() - viewport()->height() / 2.0)));
    viewport()->update();
}

double ReportPreviewView::FitWidthZoom() const {
    // Paper is empty until pages are set, so the zoom stays 1 instead of dividing by zero.
    if (m_paper.width() <= 0) return 1;
    return std::clamp((viewport()->width() - 2.0 * kGap) / m_paper.width(), kMinZoom, kMaxZoom);
}

double ReportPreviewView::FitPageZoom() const {
    if (m_paper.height() <= 0) return 1;
    return std::clamp(
        std::min(FitWidthZoom(), (viewport()->height() - 2.0 * kGap) / m_paper.height()), kMinZoom,
        kMaxZoom);
}

int ReportPreviewView::CurrentPage() const {
    const int count = m_pages ? m_pages->PageCount() : 0;
    if (count == 0) return 0;
    const double middle = verticalScrollBar()->value() + viewport()->height() / 2.0;
    return std::clamp(static_cast<int>(middle / PageStep()), 0, count - 1);
}

void ReportPreviewView::ShowPage(int index) {
    // An index below 0 or past the end gives a value the scroll bar clamps to its range, so
    // previous and next stop at the ends.
    verticalScrollBar()->setValue(static_cast<int>(std::lround(index * PageStep())));
}

void ReportPreviewView::UpdateScrollBars() {
    const int count = m_pages ? m_pages->PageCount() : 0;
    // One gap above the first page, then each page with the gap under it: 3 pages of step 1000
    // make 3012.
    const double height = count * PageStep() + kGap;
    const double width = m_paper.width() * m_zoom + 2 * kGap;
    verticalScrollBar()->setRange(
        0, static_cast<int>(std::clamp(height - viewport()->height(), 0.0, double(INT_MAX))));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setRange(0, std::max(0, static_cast<int>(width) - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(40);
}

void ReportPreviewView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
    // The dialog listens to refit the zoom when a fit mode is on.
    emit Resized();
}

void ReportPreviewView::scrollContentsBy(int dx, int dy) {
    // What stays in sight is moved, not drawn again.
    viewport()->scroll(dx, dy);
    const int current = CurrentPage();
    // m_lastCurrent starts at -1, so the first scroll always reports a page.
    if (current != m_lastCurrent) {
        m_lastCurrent = current;
        emit CurrentPageChanged(current);
    }
}

void ReportPreviewView::paintEvent(QPaintEvent* event) {
    if (!m_pages || m_pages->PageCount() == 0) return;
    QPainter painter(viewport());
    const QRect exposed = event->rect();
    const double step = PageStep();
    const double pageWidth = m_paper.width() * m_zoom;
    const double pageHeight = m_paper.height() * m_zoom;
    const double top = verticalScrollBar()->value();
    // Pages narrower than the view stand in its middle.
    const double left =
        std::max(static_cast<double>(kGap), (viewport()->width() - pageWidth) / 2.0) -
        horizontalScrollBar()->value();
    const int count = m_pages->PageCount();
    // Only the pages whose step meets the exposed strip are visited; the intersects test below
    // skips a page whose gap alone is exposed.
    const int first = std::max(0, static_cast<int>((top + exposed.top() - kGap) / step));
    const int last = std::min(count - 1, static_cast<int>((top + exposed.bottom()) / step));
    for (int index = first; index <= last; ++index) {
        const QRectF sheet(left, kGap + index * step - top, pageWidth, pageHeight);
        if (!sheet.intersects(exposed)) continue;
        painter.fillRect(sheet.translated(3, 3), QColor(0, 0, 0, 90));
        painter.fillRect(sheet, Qt::white);
        painter.save();
        // The clip keeps a page's drawing inside its own sheet, off the gap, the shadow and the
        // next page.
        painter.setClipRect(sheet.intersected(QRectF(exposed)));
        // PaintPage expects its origin at the printable area's corner in device pixels, so the
        // sheet is shifted by the scaled margin and then scaled by the zoom.
        painter.translate(sheet.left() + (m_printable.left() - m_paper.left()) * m_zoom,
                          sheet.top() + (m_printable.top() - m_paper.top()) * m_zoom);
        painter.scale(m_zoom, m_zoom);
        painter.setRenderHint(QPainter::TextAntialiasing);
        m_pages->PaintPage(painter, index);
        painter.restore();
        ++m_pagesPainted;
    }
}

ReportPreviewDialog::ReportPreviewDialog(
    QPrinter& printer, std::function<std::unique_ptr<PreviewPages>(QPrinter&)> layout,
    std::function<bool(QPrinter&)> print, QWidget* parent)
    : QDialog(parent), m_printer(printer), m_layout(std::move(layout)), m_print(std::move(print)) {
    setWindowTitle(QStringLiteral("Print Preview"));
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const auto add = [&](const QString& text, const QString& tip, QKeySequence key, auto slot) {
        QAction* action = bar->addAction(text);
        action->setToolTip(tip);
        if (!key.isEmpty()) action->setShortcut(key);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add(QStringLiteral("Fit Width"), QStringLiteral("Fit the page's width into the window"), {},
        [this] {
            m_fit = Fit::Width;
            ZoomTo(m_view->FitWidthZoom());
        });
    add(QStringLiteral("Whole Page"), QStringLiteral("Show a whole page"), {}, [this] {
        m_fit = Fit::Page;
        ZoomTo(m_view->FitPageZoom());
    });
    add(QStringLiteral("-"), QStringLiteral("Zoom out"), QKeySequence::ZoomOut, [this] {
        // Takes the largest step below the current zoom, so a fitted 60% goes to 50%; at the
        // smallest step it stays there.
        double zoom = kZoomSteps[0];
        for (double z : kZoomSteps)
            if (z < m_view->Zoom() - 1e-6) zoom = z;
        m_fit = Fit::None;
        ZoomTo(zoom);
    });
    m_zoomBox = new QComboBox(bar);
    // The item data marks the fixed steps; ShowZoom recognises the items it added for fitted zooms
    // by their missing data.
    for (double z : kZoomSteps) m_zoomBox->addItem(QString::number(std::lround(z * 100)) + "%", z);
    bar->addWidget(m_zoomBox);
    // activated fires only on the user's choice, not on the setCurrentIndex in ShowZoom, so
    // showing a zoom does not set it again.
    connect(m_zoomBox, &QComboBox::activated, this, [this](int i) {
        m_fit = Fit::None;
        ZoomTo(m_zoomBox->itemData(i).toDouble());
    });
    add(QStringLiteral("+"), QStringLiteral("Zoom in"), QKeySequence::ZoomIn, [this] {
        double zoom = kZoomSteps[std::size(kZoomSteps) - 1];
        // Walking from the largest step down leaves the smallest step above the current zoom, so
        // 60% goes to 75%.
        for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
            if (*it > m_view->Zoom() + 1e-6) zoom = *it;
        m_fit = Fit::None;
        ZoomTo(zoom);
    });
    bar->addSeparator();
    add(QStringLiteral("Portrait"), QStringLiteral("Portrait pages"), {}, [this] {
        m_printer.setPageOrientation(QPageLayout::Portrait);
        // Turning the paper changes the page size and the rows per page, so the pages are cut
        // again.
        Relayout();
    });
    add(QStringLiteral("Landscape"), QStringLiteral("Landscape pages"), {}, [this] {
        m_printer.setPageOrientation(QPageLayout::Landscape);
        Relayout();
    });
    bar->addSeparator();
    add(QStringLiteral("|<"), QStringLiteral("First page"), {}, [this] { m_view->ShowPage(0); });
    add(QStringLiteral("<"), QStringLiteral("Previous page"), {},
        [this] { m_view->ShowPage(m_view->CurrentPage() - 1); });
    m_pageBox = new QSpinBox(bar);
    // Typed digits take effect on Enter or loss of focus, not at each key.
    m_pageBox->setKeyboardTracking(false);
    bar->addWidget(m_pageBox);
    m_pageTotal = new QLabel(bar);
    bar->addWidget(m_pageTotal);
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int page) {
        // When the view is already on that page it is not scrolled back to the page's top.
        if (page - 1 != m_view->CurrentPage()) m_view->ShowPage(page - 1);
    });
    add(QStringLiteral(">"), QStringLiteral("Next page"), {},
        [this] { m_view->ShowPage(m_view->CurrentPage() + 1); });
    add(QStringLiteral(">|"), QStringLiteral("Last page"), {},
        [this] { m_view->ShowPage(PageCount() - 1); });
    bar->addSeparator();
    add(QStringLiteral("Print..."), QStringLiteral("Print the report"), QKeySequence::Print,
        [this] { PrintFromPreview(); });

    m_view = new ReportPreviewView(this);
    connect(m_view, &ReportPreviewView::CurrentPageChanged, this,
            [this](int index) { ShowPageNumber(index); });
    connect(m_view, &ReportPreviewView::Resized, this, [this] {
        if (m_fit == Fit::Width) ZoomTo(m_view->FitWidthZoom());
        if (m_fit == Fit::Page) ZoomTo(m_view->FitPageZoom());
    });
    auto* layoutBox = new QVBoxLayout(this);
    layoutBox->setContentsMargins(0, 0, 0, 0);
    layoutBox->setSpacing(0);
    layoutBox->addWidget(bar);
    layoutBox->addWidget(m_view, 1);
    resize(900, 700);
    Relayout();
}

ReportPreviewDialog::~ReportPreviewDialog() {
    // The view must not draw from pages that are gone.
    m_view->SetPages(nullptr, {}, {});
}

void ReportPreviewDialog::Relayout() {
    // The view lets go of the old pages before the assignment below destroys them.
    m_view->SetPages(nullptr, {}, {});
    m_pages = m_layout(m_printer);
    const QRectF paper = m_printer.paperRect(QPrinter::DevicePixel);
    const QRectF printable = m_printer.pageRect(QPrinter::DevicePixel);
    m_view->SetPages(m_pages.get(), paper, printable);
    const int count = PageCount();
    // With no pages the box shows 0 of 0.
    m_pageBox->setRange(count > 0 ? 1 : 0, count);
    m_pageTotal->setText(QStringLiteral(" / %1 ").arg(count));
    if (m_fit == Fit::Width) ZoomTo(m_view->FitWidthZoom());
    if (m_fit == Fit::Page) ZoomTo(m_view->FitPageZoom());
    m_view->ShowPage(0);
    // The page number is set directly because the view reports a page only when its scroll value
    // changes, which it may not when it is already at the top.
    ShowPageNumber(0);
    ShowZoom();
}

void ReportPreviewDialog::ZoomTo(double zoom) {
    m_view->SetZoom(zoom);
    ShowZoom();
}

void ReportPreviewDialog::ShowZoom() {
    // A fitted zoom shows as its own percentage, outside the list's steps.
    const QString text = QString::number(std::lround(m_view->Zoom() * 100)) + "%";
    int index = m_zoomBox->findText(text);
    if (index < 0) {
        // Fitted items from earlier fits are removed first, counting down so removal does not
        // shift the items still to visit; a fit of 87% then 92% leaves only a 92% item. A fit
        // landing on a step, such as 100%, finds the step itself.
        for (int i = m_zoomBox->count() - 1; i >= 0; --i)
            if (!m_zoomBox->itemData(i).isValid()) m_zoomBox->removeItem(i);
        m_zoomBox->addItem(text);
        index = m_zoomBox->count() - 1;
    }
    m_zoomBox->setCurrentIndex(index);
}

void ReportPreviewDialog::ShowPageNumber(int index) {
    // Blocking keeps the page box's valueChanged from calling ShowPage while the view is itself
    // reporting its page.
    const QSignalBlocker quiet(m_pageBox);
    m_pageBox->setValue(PageCount() > 0 ? index + 1 : 0);
}

void ReportPreviewDialog::PrintFromPreview() {
    QPrintDialog dialog(&m_printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // A cancelled print dialog or a failed print keeps the preview open; only a print that
    // succeeds closes it.
    if (m_print(m_printer)) accept();
}
