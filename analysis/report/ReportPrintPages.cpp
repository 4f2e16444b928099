#include "ReportPrintPages.h"

#include <QPainter>
#include <algorithm>

ReportPrintPages::ReportPrintPages(const ReportPage& shown, size_t rows, QSizeF paper)
    : m_page(shown), m_rows(rows) {
    // The paper's own column widths: long texts are cut sooner than on screen so that the table
    // fits the page; only a table still too wide then is drawn smaller, never cut or spread
    // over pages.
    m_page.FitColumnsInto(paper.width());
    m_scale = std::min(1.0, paper.width() / static_cast<double>(std::max(1, m_page.Width())));
    m_height = static_cast<int>(paper.height() / m_scale);
    const int row = std::max(1, m_page.RowHeight());
    // A row goes on the page while its bottom border stays on the paper; a later page takes at
    // least one row under its heading row, whatever the paper's height.
    const int firstTop = m_page.HeadingHeight() + row;
    const int firstRoom = m_height - 1 - row - firstTop;
    m_firstRows = firstRoom >= 0 ? static_cast<size_t>(firstRoom / row) + 1 : 0;
    const int laterRoom = m_height - 1 - 2 * row;
    m_rowsPerPage = 1 + (laterRoom >= 0 ? static_cast<size_t>(laterRoom / row) : 0);

    size_t onLast = std::min(m_rows, m_firstRows);
    m_rowPages = 1;
    if (m_rows > m_firstRows) {
        const size_t rest = m_rows - m_firstRows;
        m_rowPages += static_cast<int>((rest + m_rowsPerPage - 1) / m_rowsPerPage);
        onLast = rest - (static_cast<size_t>(m_rowPages - 2) * m_rowsPerPage);
    }
    const int lastBottom = (m_rowPages == 1 ? firstTop : row) + static_cast<int>(onLast) * row;
    m_footerAlone = lastBottom + m_page.FooterHeight() > m_height;
    m_pageCount = m_rowPages + (m_footerAlone ? 1 : 0);
}

size_t ReportPrintPages::FirstRow(int index) const {
    if (index <= 0) return 0;
    return std::min(m_rows, m_firstRows + static_cast<size_t>(index - 1) * m_rowsPerPage);
}

size_t ReportPrintPages::RowsOn(int index) const {
    if (index >= m_rowPages) return 0;
    const size_t first = FirstRow(index);
    const size_t room = index == 0 ? m_firstRows : m_rowsPerPage;
    return std::min(room, m_rows - first);
}

void ReportPrintPages::PaintPage(QPainter& painter, int index) const {
    if (index < 0 || index >= m_pageCount) return;
    painter.save();
    painter.scale(m_scale, m_scale);
    const int left = ReportPage::kMargin;
    const int rowHeight = m_page.RowHeight();
    int y = 0;
    if (index < m_rowPages) {
        if (index == 0) {
            m_page.PaintHeading(painter, 0, 0);
            y = m_page.HeadingHeight();
        }
        m_page.PaintHeaderRow(painter, left, y);
        y += rowHeight;
        const size_t first = FirstRow(index);
        const size_t count = RowsOn(index);
        for (size_t row = first; row < first + count; ++row) {
            m_page.PaintRow(painter, row, left, y);
            y += rowHeight;
        }
    }
    const bool footerHere = m_footerAlone ? index == m_pageCount - 1 : index == m_rowPages - 1;
    if (footerHere) m_page.PaintFooter(painter, 0, y);
    painter.restore();
}
