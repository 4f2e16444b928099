/*
 * Drives libxlsxwriter in constant-memory mode over a SafeFileWriter reserved by name. Open
 * reserves the new file and starts a workbook with one worksheet there. Every cell write first
 * passes Place. Commit closes the workbook and then lets the SafeFileWriter sync it and rename it
 * over the target. The first failure is kept in m_error and blocks later writes, and Commit or the
 * destructor then abandons the workbook and deletes the new file.
 */
#include "XlsxSheetWriter.h"

#include <xlsxwriter.h>

#include <cmath>
#include <cstdio>

#include "ExportText.h"

XlsxSheetWriter::XlsxSheetWriter(std::string targetPath) : m_file(std::move(targetPath)) {}

XlsxSheetWriter::~XlsxSheetWriter() { Abandon(); }

void XlsxSheetWriter::Fail(const std::string& what) {
    if (m_error.empty()) m_error = what;
}

void XlsxSheetWriter::Abandon() {
    if (m_book) {
        // The library has no way to drop a workbook unwritten: it is written to the new file,
        // which the discard below removes.
        workbook_close(m_book);
        m_book = nullptr;
        m_sheet = nullptr;
    }
    // Discard unlinks the new file even when workbook_close wrote it completely, so the target is
    // never reached from here.
    m_file.Discard();
}

bool XlsxSheetWriter::Open() {
    // A writer opens only once; a second Open, or one after a failure, returns false without
    // recording an error.
    if (m_book || !m_error.empty()) return false;
    if (!m_file.ReserveForName()) {
        Fail(m_file.Error());
        return false;
    }
    lxw_workbook_options options{};
    // constant_memory makes the library flush each row once a later one starts, which is why Place
    // rejects a row above the last one.
    options.constant_memory = LXW_TRUE;
    m_book = workbook_new_opt(m_file.TempPath().c_str(), &options);
    if (m_book) m_sheet = workbook_add_worksheet(m_book, nullptr);
    // Covers both a null workbook and a failed worksheet; Abandon closes any half-made workbook
    // and deletes the reserved file.
    if (!m_sheet) {
        Fail("Cannot start a workbook for " + m_file.TargetPath());
        Abandon();
        return false;
    }
    return true;
}

bool XlsxSheetWriter::Place(uint32_t row, uint16_t column) {
    if (!m_sheet || !m_error.empty()) return false;
    // Rows 0..1048575 and columns 0..16383 fit; row 1048576 records the error and every later
    // write returns false.
    if (row >= kMaxRows || column >= kMaxColumns) {
        Fail("The rows do not fit into one worksheet (" + std::to_string(kMaxRows) + " rows, " +
             std::to_string(kMaxColumns) + " columns).");
        return false;
    }
    // Equal rows pass, so a row's cells may come in any column order. Example: rows 0, 0, 3 pass,
    // then row 2 fails and sets the error.
    if (m_anyRow && row < m_lastRow) {
        Fail("Worksheet rows written out of order.");
        return false;
    }
    m_anyRow = true;
    m_lastRow = row;
    return true;
}

bool XlsxSheetWriter::WriteString(uint32_t row, uint16_t column, std::string_view text) {
    if (!Place(row, column)) return false;
    // An empty text has already passed Place, so its row still counts as the last one, but no cell
    // is written.
    if (text.empty()) return true;
    std::string cell = IsValidUtf8(text) ? std::string(text) : MakeValidUtf8(text);
    // Only texts over 32767 bytes reach TruncateUtf8, and the length of its result sets where the
    // cell is cut.
    if (cell.size() > kMaxCellChars) cell.resize(TruncateUtf8(cell, kMaxCellChars).size());
    const lxw_error error = worksheet_write_string(m_sheet, row, column, cell.c_str(), nullptr);
    if (error != LXW_NO_ERROR) {
        Fail(std::string("Cannot write a worksheet cell: ") + lxw_strerror(error));
        return false;
    }
    return true;
}

bool XlsxSheetWriter::WriteNumber(uint32_t row, uint16_t column, double value) {
    // The format has no infinity and no NaN: a sheet holding one does not open.
    if (!std::isfinite(value)) {
        char text[32];
        // %g prints an infinity or NaN as short text such as inf or nan, and WriteString then
        // performs the Place check for it.
        std::snprintf(text, sizeof text, "%g", value);
        return WriteString(row, column, text);
    }
    if (!Place(row, column)) return false;
    const lxw_error error = worksheet_write_number(m_sheet, row, column, value, nullptr);
    if (error != LXW_NO_ERROR) {
        Fail(std::string("Cannot write a worksheet cell: ") + lxw_strerror(error));
        return false;
    }
    return true;
}

bool XlsxSheetWriter::SetColumnWidth(uint16_t column, double width) {
    // Not routed through Place, so setting a width never changes the row order being tracked.
    if (!m_sheet || !m_error.empty() || column >= kMaxColumns) return false;
    const lxw_error error = worksheet_set_column(m_sheet, column, column, width, nullptr);
    if (error != LXW_NO_ERROR) {
        Fail(std::string("Cannot set a column width: ") + lxw_strerror(error));
        return false;
    }
    return true;
}

bool XlsxSheetWriter::Commit() {
    if (!m_book) return false;
    // After any failed write the workbook is dropped instead of being written to the target.
    if (!m_error.empty()) {
        Abandon();
        return false;
    }
    const lxw_error error = workbook_close(m_book);
    m_book = nullptr;
    m_sheet = nullptr;
    if (error != LXW_NO_ERROR) {
        Fail("Cannot write " + m_file.TargetPath() + ": " + lxw_strerror(error));
        // The library's close failed, so the partly written file is removed and the reservation
        // ends.
        m_file.Discard();
        return false;
    }
    if (!m_file.Commit()) {
        // SafeFileWriter's own Commit already discarded the new file; its message, such as a sync
        // or rename failure, becomes this writer's error.
        Fail(m_file.Error());
        return false;
    }
    return true;
}
