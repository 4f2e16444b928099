/*
 * Routes a report's output to one of two backends chosen at Open. HTML and TSV use a
 * SafeFileWriter fed through a 256 KB text buffer, while the workbook uses an XlsxSheetWriter that
 * receives cells directly. The first failure is kept in m_error and makes Ok() false, so every
 * later write returns false at once. Close commits only when no error was recorded, and it resets
 * the backend either way.
 */
#include "ReportWriter.h"

#include "ExportText.h"

namespace {
// Bytes gathered before one write to the file: the rows come in many small pieces.
constexpr size_t kFlushSize = 256 * 1024;
}  // namespace

bool ReportWriter::Open(ReportWriterMode mode, const std::string& path) {
    Mode = mode;
    Opened = false;
    m_error.clear();
    if (mode == REPORT_WRITER_EXCEL) {
        m_sheet = std::make_unique<XlsxSheetWriter>(path);
        Opened = m_sheet->Open();
        if (!Opened) m_error = m_sheet->Error();
    } else {
        m_file = std::make_unique<SafeFileWriter>(path);
        Opened = m_file->Open();
        if (!Opened) m_error = m_file->Error();
    }
    return Opened;
}

bool ReportWriter::Flush() {
    // With nothing buffered, or in workbook mode where m_file is null, this only reports Ok(); a
    // failed write still clears the buffer, since Ok() stays false from then on.
    if (!m_file || m_buffer.empty()) return Ok();
    if (!m_file->Write(m_buffer)) m_error = m_file->Error();
    m_buffer.clear();
    return Ok();
}

bool ReportWriter::WriteHtml(std::string_view text) {
    if (!Ok()) return false;
    if (Mode != REPORT_WRITER_HTML) return true;
    m_buffer.append(text);
    // Text accumulates until the buffer reaches 256 KB; Flush's result then becomes the return
    // value, so a disk error shows up at the write that crossed the limit.
    return m_buffer.size() < kFlushSize || Flush();
}

bool ReportWriter::WriteTsv(std::string_view text) {
    if (!Ok()) return false;
    if (Mode != REPORT_WRITER_TSV) return true;
    m_buffer.append(text);
    return m_buffer.size() < kFlushSize || Flush();
}

bool ReportWriter::WriteCell(std::string_view text, int column, int row) {
    if (!Ok()) return false;
    switch (Mode) {
        case REPORT_WRITER_HTML:
            if (text.empty())
                m_buffer.append("&nbsp;");
            else
                AppendHtmlEscaped(m_buffer, text);
            break;
        case REPORT_WRITER_TSV:
            AppendTsvCell(m_buffer, text);
            break;
        case REPORT_WRITER_EXCEL:
            // Returns here without touching m_buffer; a place rejected by InSheet reaches
            // SheetWritten as false.
            return SheetWritten(InSheet(column, row) &&
                                m_sheet->WriteString(static_cast<uint32_t>(row),
                                                     static_cast<uint16_t>(column), text));
    }
    return m_buffer.size() < kFlushSize || Flush();
}

bool ReportWriter::WriteNumberCell(std::string_view text, double value, int column, int row) {
    // Outside the workbook the number is ignored and the text goes through WriteCell, which does
    // its own Ok() check.
    if (Mode != REPORT_WRITER_EXCEL) return WriteCell(text, column, row);
    if (!Ok()) return false;
    return SheetWritten(
        InSheet(column, row) &&
        m_sheet->WriteNumber(static_cast<uint32_t>(row), static_cast<uint16_t>(column), value));
}

// Row and column from 0 are the sheet's row + 1 and column + 1 counted from 1.
bool ReportWriter::InSheet(int column, int row) {
    // Only negatives and columns beyond uint16_t are caught here, so the casts cannot wrap; the
    // sheet's own row and column limits are checked by XlsxSheetWriter.
    return row >= 0 && column >= 0 && column <= UINT16_MAX;
}

bool ReportWriter::SheetWritten(bool written) {
    if (written) return true;
    // Prefers the sheet writer's own message; a false from InSheet leaves that message empty, so
    // the generic text is used.
    m_error =
        m_sheet->Error().empty() ? "The report does not fit into one worksheet." : m_sheet->Error();
    return false;
}

bool ReportWriter::Close() {
    // A second Close, or one after a failed Open, returns false; the backend of a failed Open
    // stays until the next Open or destruction.
    if (!Opened) return false;
    bool done = false;
    if (m_sheet) {
        done = m_error.empty() && m_sheet->Commit();
        if (!done && m_error.empty()) m_error = m_sheet->Error();
        m_sheet.reset();
    } else if (m_file) {
        // Commit runs only if the last flush succeeded; otherwise the reset below removes the new
        // file through SafeFileWriter's destructor.
        done = Flush() && m_file->Commit();
        if (!done && m_error.empty()) m_error = m_file->Error();
        m_file.reset();
    }
    Opened = false;
    return done;
}
