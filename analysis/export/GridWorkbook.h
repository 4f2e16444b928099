// The copy of a request grid into a workbook: one sheet, the column captions on its first row and
// the grid's rows below them as the grid shows them (after sorting, grouping, hiding and the
// quick filter; children only of expanded rows). Every column is copied, shown or hidden, in the
// order the columns were made. A number cell becomes a number, a text cell its text (never a
// formula); a group heading leaves its sheet row empty.
//
// The rows are read from the grid on the GUI thread, a slice at a time (GridSheetReader), and can
// be written on another thread (GridSheetWriter): the writer touches neither the grid nor the
// items.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "GridExport.h"

class ReportControl;
class XlsxSheetWriter;

struct SheetCell {
    enum class Kind : uint8_t { Empty, Number, Text };
    Kind CellKind = Kind::Empty;
    double Number = 0;
    std::string Text;  // a text cell's text; a number cell's caption, for the column's width
};

// One sheet row; no cells for a group heading.
using SheetRow = std::vector<SheetCell>;

class GridSheetReader final {
public:
    // Notes the rows as the grid shows them now; rows that arrive later are not copied.
    explicit GridSheetReader(const ReportControl& report);

    const std::vector<std::string>& Captions() const { return m_captions; }
    size_t RowCount() const { return m_rows.size(); }
    size_t RowsRead() const { return m_next; }
    bool Done() const { return m_next == m_rows.size(); }
    // Why the rows do not fit in a sheet; empty when they do.
    std::string TooLarge() const;
    // Up to count rows from where the last call stopped.
    std::vector<SheetRow> Read(size_t count);

private:
    const ReportControl& m_report;
    std::vector<std::string> m_captions;
    std::vector<uint32_t> m_rows;  // records, kNone for a group heading
    size_t m_next = 0;
};

class GridSheetWriter final {
public:
    GridSheetWriter(const std::string& path, std::vector<std::string> captions);
    ~GridSheetWriter();
    GridSheetWriter(const GridSheetWriter&) = delete;
    GridSheetWriter& operator=(const GridSheetWriter&) = delete;

    // Opens the workbook and writes the captions.
    bool Open();
    // The next rows, below those written before.
    bool Write(const std::vector<SheetRow>& rows);
    // Fits the columns and puts the workbook at its path. Without it the file is never made.
    bool Commit();
    const std::string& Error() const;

private:
    void NoteWidth(size_t column, size_t chars);

    std::unique_ptr<XlsxSheetWriter> m_sheet;
    std::vector<std::string> m_captions;
    std::vector<size_t> m_widths;
    uint32_t m_nextRow = 1;
};
