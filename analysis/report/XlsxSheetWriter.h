// One worksheet of a new workbook, written as a .xlsx file through a SafeFileWriter: the file at
// the target appears only once the whole workbook was written.
//
// Text cells are string cells: a text that begins with "=" stays text and never becomes a
// formula, bytes that are not UTF-8 are replaced (U+FFFD) so the workbook stays readable, and a
// text past the format's 32767 characters per cell is cut there. An empty text leaves its cell
// empty. Number cells hold finite numbers; an infinite or undefined one is written as its text.
// Rows must be written in ascending order (cells of a row in any order): the sheet is streamed to
// disk row by row, so a million rows cost no more memory than one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "SafeFileWriter.h"

struct lxw_workbook;
struct lxw_worksheet;

class XlsxSheetWriter final {
public:
    static constexpr uint32_t kMaxRows = 1048576;
    static constexpr uint16_t kMaxColumns = 16384;
    static constexpr size_t kMaxCellChars = 32767;

    explicit XlsxSheetWriter(std::string targetPath);
    ~XlsxSheetWriter();
    XlsxSheetWriter(const XlsxSheetWriter&) = delete;
    XlsxSheetWriter& operator=(const XlsxSheetWriter&) = delete;

    bool Open();
    bool IsOpen() const { return m_sheet != nullptr; }
    // Row and column from 0. False for a cell outside the sheet, a row above one already written,
    // or after any earlier failure.
    bool WriteString(uint32_t row, uint16_t column, std::string_view text);
    // The same rules for the place of the cell.
    bool WriteNumber(uint32_t row, uint16_t column, double value);
    // The width of a column in characters of the default font; any time before Commit.
    bool SetColumnWidth(uint16_t column, double width);
    // Writes the workbook and puts it at the target. False (target untouched) on any failure.
    bool Commit();
    const std::string& Error() const { return m_error; }

private:
    void Fail(const std::string& what);
    // Checks the place of a cell and notes its row; false (with the error) when it cannot go there.
    bool Place(uint32_t row, uint16_t column);
    void Abandon();

    SafeFileWriter m_file;
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    uint32_t m_lastRow = 0;
    bool m_anyRow = false;
    std::string m_error;
};
