// The report cut into printed pages: the heading and the table's heading row on the first page,
// the heading row again at the top of every later one, and the closing lines after the last row
// (on a page of their own when they do not fit under it).
//
// Every row is one line high, so which rows a page holds follows from its number alone: a page
// is laid out only when it is drawn, and the printer and the preview draw the same pages from
// the same arithmetic. It keeps a copy of the page's look with the paper's column widths and
// reads the rows from the report's table, which must outlive it.
#pragma once

#include <QSizeF>
#include <cstddef>

#include "ReportPage.h"
#include "ReportPreview.h"

class ReportPrintPages final : public PreviewPages {
public:
    // paper: the printable area in the printer's device pixels at the screen's resolution.
    ReportPrintPages(const ReportPage& shown, size_t rows, QSizeF paper);

    int PageCount() const override { return m_pageCount; }
    // Draws page index (0-based) with the printable area's top left corner at the painter's
    // origin.
    void PaintPage(QPainter& painter, int index) const override;

private:
    // The first row on page index, and how many rows it holds.
    size_t FirstRow(int index) const;
    size_t RowsOn(int index) const;

    ReportPage m_page;
    size_t m_rows = 0;
    double m_scale = 1;
    int m_height = 0;        // the page's height in the page's own pixels
    size_t m_firstRows = 0;  // rows under the heading on the first page
    size_t m_rowsPerPage = 1;
    int m_rowPages = 1;          // pages that hold rows (the first always counts)
    bool m_footerAlone = false;  // the closing lines go on a page of their own
    int m_pageCount = 1;
};
