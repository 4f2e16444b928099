// The look of the report page, for the window and for the printer alike: the heading (title,
// time, sort line), the table with its heading row and alternate row shading, and the closing
// table of machine lines with the link to the product's site. Sizes are pixels of a 96 dpi
// screen; a printer draws them at the screen's resolution.
//
// Every row is one line high, so any row is found from its number alone and only what is in
// view is ever laid out. A column is as wide as its longest text up to a limit; a longer text is
// cut with an ellipsis, so no word or number is ever broken over two lines.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>
#include <vector>

class QPainter;
class ReportTable;
struct ReportFooterInfo;

class ReportPage final {
public:
    static constexpr int kMargin = 8;
    static constexpr int kPadding = 6;
    // The widest a column of text grows; a number column is always wide enough for its numbers.
    static constexpr int kWidestColumn = 320;

    explicit ReportPage(const ReportTable& table);

    // The texts above and below the table.
    void SetTexts(const QString& timeLine, const QString& sortLine, const ReportFooterInfo& footer);
    // Measures the columns again from the table's longest texts; true when a width changed.
    bool UpdateColumnWidths();
    // The widest a column of text may grow (kWidestColumn unless set); takes effect at the next
    // UpdateColumnWidths.
    void SetWidestColumn(int pixels) { m_widestColumn = pixels; }
    // Narrows the text columns step by step until the page fits width, down to a width that
    // still shows a useful part of a text. True when it fits without being drawn smaller.
    bool FitColumnsInto(double width);

    int RowHeight() const { return m_rowHeight; }
    int TableWidth() const;
    // Height of the title block above the table, and of everything below the last row.
    int HeadingHeight() const;
    int FooterHeight() const;
    // The whole page as the window shows it.
    int Width() const;
    int Height() const;
    // The page's link to the product's site, in page coordinates.
    QRect LinkRect() const;
    QString LinkTarget() const;

    // The part of the page inside area (page coordinates), drawn at its place.
    void PaintArea(QPainter& painter, const QRect& area) const;
    // The pieces, for the printer: each draws with its top left corner at (x, y).
    void PaintHeading(QPainter& painter, int x, int y) const;
    void PaintHeaderRow(QPainter& painter, int x, int y) const;
    void PaintRow(QPainter& painter, size_t row, int x, int y) const;
    void PaintFooter(QPainter& painter, int x, int y) const;

    // The cell under a page position, or false.
    bool CellAt(const QPoint& at, size_t& row, size_t& column) const;
    // A cell's whole text (as far as the table keeps it).
    QString CellText(size_t row, size_t column) const;

private:
    int TableTop() const { return HeadingHeight(); }
    int LineHeight() const;
    int FooterLabelWidth() const;
    int FooterValueWidth() const;
    bool IsNumberColumn(size_t column) const;

    const ReportTable& m_table;
    QFont m_body;
    QFont m_bold;
    QFont m_title;
    int m_widestColumn = kWidestColumn;
    int m_lineHeight = 0;
    int m_rowHeight = 0;
    std::vector<int> m_widths;  // inner widths, padding and border excluded
    QString m_timeLine;
    QString m_sortLine;
    std::vector<std::pair<QString, QStringList>> m_footerRows;
};
