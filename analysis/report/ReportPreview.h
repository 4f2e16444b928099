// The print preview of the Reports tab: the paper's pages one under another in a view that
// draws only the pages in sight, each time they come into sight. Nothing of a page is kept
// between two paints, so the preview of a report of thousands of pages opens at once and holds
// no more memory than the preview of one page.
//
// The user zooms (steps, fit to width, whole page), turns the paper (portrait, landscape), goes
// from page to page and prints from here; printing closes the preview.
#pragma once

#include <QAbstractScrollArea>
#include <QDialog>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPrinter;
class QSpinBox;

// What the preview shows: a number of pages and how to draw each.
class PreviewPages {
public:
    virtual ~PreviewPages() = default;
    virtual int PageCount() const = 0;
    // Draws page index with the printable area's top left corner at the painter's origin, in
    // the printer's device pixels.
    virtual void PaintPage(QPainter& painter, int index) const = 0;
};

class ReportPreviewView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ReportPreviewView(QWidget* parent = nullptr);

    // paper: the whole sheet; printable: its printable area, both in device pixels.
    void SetPages(const PreviewPages* pages, const QRectF& paper, const QRectF& printable);
    double Zoom() const { return m_zoom; }
    void SetZoom(double zoom);
    // The zoom at which a page's width, or the whole page, fits the view.
    double FitWidthZoom() const;
    double FitPageZoom() const;
    // The page at the middle of the view (0-based), and scrolling to the top of one.
    int CurrentPage() const;
    void ShowPage(int index);
    // Pages drawn since the view was made: the preview draws what is in sight only.
    long long PagesPainted() const { return m_pagesPainted; }

    static constexpr double kMinZoom = 0.1;
    static constexpr double kMaxZoom = 4.0;

signals:
    void CurrentPageChanged(int index);
    void Resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    double PageStep() const;  // a page and the gap under it, in view pixels
    void UpdateScrollBars();

    const PreviewPages* m_pages = nullptr;
    QRectF m_paper;
    QRectF m_printable;
    double m_zoom = 1;
    int m_lastCurrent = -1;
    long long m_pagesPainted = 0;
};

class ReportPreviewDialog final : public QDialog {
    Q_OBJECT
public:
    // layout cuts the report into pages for the printer's paper as it is set at that moment;
    // print prints the report on the printer (false when cancelled or failed).
    ReportPreviewDialog(QPrinter& printer,
                        std::function<std::unique_ptr<PreviewPages>(QPrinter&)> layout,
                        std::function<bool(QPrinter&)> print, QWidget* parent = nullptr);
    ~ReportPreviewDialog() override;

    int PageCount() const { return m_pages ? m_pages->PageCount() : 0; }
    ReportPreviewView& View() const { return *m_view; }

private:
    void Relayout();
    void ZoomTo(double zoom);
    void ShowZoom();
    void ShowPageNumber(int index);
    void PrintFromPreview();

    QPrinter& m_printer;
    std::function<std::unique_ptr<PreviewPages>(QPrinter&)> m_layout;
    std::function<bool(QPrinter&)> m_print;
    std::unique_ptr<PreviewPages> m_pages;
    ReportPreviewView* m_view = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QSpinBox* m_pageBox = nullptr;
    QLabel* m_pageTotal = nullptr;
    // Fit modes hold across resizes and turns of the paper until a zoom is chosen.
    enum class Fit { None, Width, Page } m_fit = Fit::Width;
};
