// The output of one report run: an HTML page, a TSV file or a workbook. The report's row
// writing calls every operation for every mode and the writer keeps what belongs to its own:
// WriteHtml only reaches an HTML page, WriteTsv only a TSV file, WriteCell all three (escaped
// for HTML, cleaned of tabs and line breaks for TSV, a string cell in the workbook; a number
// cell in the workbook for WriteNumberCell).
//
// Nothing appears at the path until Close() succeeds: the bytes go to a file beside it, which
// replaces the path only when everything was written. A failed write, or a writer dropped
// without Close(), leaves whatever was at the path before.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "SafeFileWriter.h"
#include "XlsxSheetWriter.h"

enum ReportWriterMode : int32_t {
    REPORT_WRITER_HTML = 0,
    REPORT_WRITER_TSV = 1,
    REPORT_WRITER_EXCEL = 3,
};

class ReportWriter final {
public:
    ReportWriter() = default;
    ~ReportWriter() = default;
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;

    // Creates the output; Opened is the result.
    bool Open(ReportWriterMode mode, const std::string& path);
    // Raw text, written only in its own mode. Each returns false once anything failed.
    bool WriteHtml(std::string_view text);
    bool WriteTsv(std::string_view text);
    // One cell, row and column from 0 (the workbook's row + 1 and column + 1 counted from 1).
    // An empty cell is "&nbsp;" in HTML.
    bool WriteCell(std::string_view text, int column, int row);
    // A cell of a number column: its text in HTML and TSV, the number itself in the workbook,
    // where it can be summed and sorted (as the grid's copy into a workbook writes numbers).
    bool WriteNumberCell(std::string_view text, double value, int column, int row);
    // Puts the finished output at the path. False (and the path untouched) on any failure.
    bool Close();

    bool Opened = false;
    ReportWriterMode Mode = REPORT_WRITER_HTML;
    // What failed, for the user; empty while all is well.
    const std::string& Error() const { return m_error; }

private:
    bool Flush();
    static bool InSheet(int column, int row);
    bool SheetWritten(bool written);
    bool Ok() const { return Opened && m_error.empty(); }

    std::unique_ptr<SafeFileWriter> m_file;
    std::unique_ptr<XlsxSheetWriter> m_sheet;
    std::string m_buffer;
    std::string m_error;
};
