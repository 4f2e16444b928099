// Writing the report: the HTML page, the TSV file and the workbook, and their rows.
#include <QFile>

#include "ExportText.h"
#include "ReportCtrl.h"
#include "ReportProgress.h"
#include "ReportWriter.h"
#include "app/MessageBoxDlg.h"
#include "app/UiSeams.h"

namespace {

// Reads one of the report's HTML templates from the resources; if the resource cannot be opened
// the result is an empty string, and the export goes on without that part.
std::string LoadTemplate(const char* name) {
    QFile file(QString(":/report/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

void ReplaceAll(std::string& text, std::string_view marker, std::string_view value) {
    // The search resumes after the inserted value, so a value that itself holds the marker is not
    // replaced again. For example, replacing "[#OS#]" in "[#OS#] [#OS#]" with "x" gives "x
    // [#OS#]", and the next search from 1 finds the second marker at 2.
    for (size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + value.size())) {
        text.replace(at, marker.size(), value);
    }
}

// The separator goes only between parts: {"a", "b"} with ", " gives "a, b", and an empty list
// gives an empty string. With escapeHtml only the parts are escaped, so a "<br>" separator stays
// markup.
std::string Join(const std::vector<std::string>& parts, std::string_view separator,
                 bool escapeHtml) {
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) joined.append(separator);
        if (escapeHtml)
            AppendHtmlEscaped(joined, parts[i]);
        else
            joined.append(parts[i]);
    }
    return joined;
}

// The C library's rendering of the local time: weekday, month, day, time and year, and a line
// feed.
std::string CTimeText(std::time_t now) {
    char text[32] = {};
    // ctime_r writes at most 26 bytes, so 32 is enough. Its line feed is kept here, unlike the
    // trimmed heading in Refresh, and a failed conversion yields an empty text.
    return ::ctime_r(&now, text) ? text : "";
}

// The four closing lines of the TSV file and the workbook.
std::vector<std::string> FooterLines(const ReportFooterInfo& info) {
    // Plain text is joined with ", " and not escaped, because these lines go to the TSV file and
    // the workbook, not to HTML.
    return {"Application: " + info.Application, "Browser: " + Join(info.Browser, ", ", false),
            "Hardware: " + Join(info.Hardware, ", ", false), "OS: " + info.Os};
}

}  // namespace

bool CReportCtrl::AskSaveFileName(const char* defaultExtension, const char* filter,
                                  std::string& path) {
    path = Files().ChooseSaveFile(this, "", filter, defaultExtension);
    // An empty path means the dialog was cancelled, and the export ends without a message.
    return !path.empty();
}

bool CReportCtrl::WriteHeaderRow(ReportWriter& writer, int row) {
    // The HTML tags, the cell text and a TSV tab are written for every column, so a tab follows
    // the last title too. The first write that fails ends the row with false.
    if (!writer.WriteHtml("<tr>")) return false;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        if (!writer.WriteHtml("<th>") ||
            !writer.WriteCell(m_columns[c].GetTitle(), static_cast<int>(c), row) ||
            !writer.WriteHtml("</th>") || !writer.WriteTsv("\t")) {
            return false;
        }
    }
    return writer.WriteHtml("</tr>");
}

bool CReportCtrl::WriteRow(ReportWriter& writer, size_t index, const HttpItem* item, int firstRow) {
    // Odd indices get the 'alt' class, so the first item (index 0) has a plain row.
    if (!writer.WriteHtml(index % 2 ? "<tr class='alt'>" : "<tr>")) return false;
    // The writer's row is the caller's start plus the item's index: the workbook passes 2, so item
    // 0 lands on row 2.
    const int row = firstRow + static_cast<int>(index);
    for (size_t c = 0; c < m_columns.size(); ++c) {
        const ReportColumn& column = m_columns[c];
        if (!writer.WriteHtml("<td>")) return false;
        const std::string text = column.GetCellText(index, item, FirstStartTime);
        // Number columns hand the writer the numeric value as well as the text.
        const bool written =
            column.IsNumber()
                ? writer.WriteNumberCell(text, column.GetCellNumber(index, item, FirstStartTime),
                                         static_cast<int>(c), row)
                : writer.WriteCell(text, static_cast<int>(c), row);
        if (!written || !writer.WriteHtml("</td>") || !writer.WriteTsv("\t")) return false;
    }
    return writer.WriteHtml("</tr>");
}

bool CReportCtrl::WriteRows(ReportWriter& writer, int firstRow) {
    // Total is a double, so the division below is not integer division. An empty list never enters
    // the loop, so there is no division by zero.
    const double total = static_cast<double>(ReportItems.size());
    for (size_t i = 0; i < ReportItems.size(); ++i) {
        // The ordering took the first quarter of the bar.
        if (m_progress && i % 256 == 0 &&
            !m_progress->Step(1.0 + 3.0 * static_cast<double>(i) / total, 4.0)) {
            return false;
        }
        if (!WriteRow(writer, i, ReportItems[i], firstRow) || !writer.WriteHtml("\r\n") ||
            !writer.WriteTsv("\r\n")) {
            return false;
        }
    }
    return true;
}

bool CReportCtrl::OrderItemsFor(ReportProgress& progress) {
    SaveSettings();
    BuildColumns();
    for (int i = 0; i < kReportCustomHeaderCount; ++i)
        SetReportCustomHeaderName(i, m_customHeaders[i]);
    static const std::vector<HttpItem*> none;
    // A local table orders the items, so m_table and the run shown on screen are left as they are;
    // its Progress fills the first of the four steps.
    ReportTable order;
    order.Start(AllItems ? *AllItems : none, m_columns, FirstStartTime, GetReportSortType(), false);
    while (!order.Build(ReportTable::Clock::now() + std::chrono::milliseconds(20))) {
        if (!progress.Step(order.Progress(), 4.0)) return false;
    }
    ReportItems = order.Items();
    return true;
}

// Closes the writer and tells the user when anything failed; the items of the run are let go
// either way.
bool CReportCtrl::Finish(ReportWriter& writer, const char* what, bool written) {
    // Items are released first so no item pointer outlives the export. An unopened writer counts
    // as not closed, so a failed Open also reaches the message.
    ReportItems.clear();
    const bool closed = writer.Opened && writer.Close();
    if (written && closed) return true;
    std::string reason = writer.Error();
    if (reason.empty()) reason = "The output could not be written.";
    ShowMessage(false, kIconError,
                std::string("The report could not be ") + what + ".\n\n" + reason, this);
    return false;
}

bool CReportCtrl::RunExport(ReportWriterMode mode, const std::string& target, const char* what,
                            const std::function<bool(ReportWriter&)>& body) {
    // NoteItemsCleared bumps the generation, so the check fails and the progress stops the job.
    const uint64_t generation = m_itemsGeneration;
    ReportProgress progress(this, QStringLiteral("Writing the report..."),
                            [this, generation] { return ItemsStillValid(generation); });
    // WriteRows steps this same bar through m_progress, which is reset before it could dangle.
    m_progress = &progress;
    ReportWriter writer;
    const bool ordered = OrderItemsFor(progress);
    // Short-circuit: nothing is opened or written once ordering was stopped.
    const bool written = ordered && writer.Open(mode, target) && body(writer);
    m_progress = nullptr;
    if (progress.Stopped()) {
        // The writer goes without Close: whatever was at the path stays.
        ReportItems.clear();
        // A user's cancel passes silently; only a cleared capture is reported.
        if (!ItemsStillValid(generation)) {
            ShowMessage(false, kIconError,
                        std::string("The report could not be ") + what +
                            ": the capture was cleared while it was written.",
                        this);
        }
        return false;
    }
    return Finish(writer, what, written);
}

bool CReportCtrl::ExportHtml(const std::string& path) {
    std::string target = path;
    if (target.empty() && !AskSaveFileName("html", "HTML Files (*.html);;All Files (*)", target))
        return false;
    // The footer info is taken once, so the heading's time and the footer come from the same call.
    const ReportFooterInfo info = m_footerInfo();
    return RunExport(REPORT_WRITER_HTML, target, "saved", [&](ReportWriter& writer) {
        std::string page = LoadTemplate("ReportPageTemplate.html");
        ReplaceAll(page, "[#TIME#]", CTimeText(info.Now));
        ReplaceAll(page, "[#SORTING#]",
                   GetReportSortType() != REPORT_SORT_NONE
                       ? "Sort by: " + EscapeHtml(GetSortLabel())
                       : std::string());
        // The page head comes first, then the heading row, the rows and the footer; a failure
        // anywhere stops the write.
        if (!writer.WriteHtml(page) || !WriteHeaderRow(writer, 0) || !writer.WriteHtml("\r\n") ||
            !WriteRows(writer, 0) || !writer.WriteHtml("\r\n")) {
            return false;
        }
        std::string footer = LoadTemplate("ReportFooterTemplate.html");
        ReplaceAll(footer, "[#APPLICATION#]", EscapeHtml(info.Application));
        ReplaceAll(footer, "[#BROWSER#]", Join(info.Browser, "<br>", true));
        ReplaceAll(footer, "[#HARDWARE#]", Join(info.Hardware, "<br>", true));
        ReplaceAll(footer, "[#OS#]", EscapeHtml(info.Os));
        return writer.WriteHtml(footer);
    });
}

bool CReportCtrl::ExportTsv(const std::string& path) {
    std::string target = path;
    if (target.empty() && !AskSaveFileName("tsv", "TSV Files (*.tsv);;All Files (*)", target))
        return false;
    const std::vector<std::string> lines = FooterLines(m_footerInfo());
    return RunExport(REPORT_WRITER_TSV, target, "saved", [&](ReportWriter& writer) {
        // Each row already ends with a line break, so the extra "\r\n\r\n" leaves two empty lines
        // before the footer.
        bool written = WriteHeaderRow(writer, 0) && writer.WriteTsv("\r\n") &&
                       WriteRows(writer, 0) && writer.WriteTsv("\r\n\r\n");
        for (size_t i = 0; written && i < lines.size(); ++i) {
            // No line break follows the last footer line.
            written = writer.WriteTsv(CleanTsvCell(lines[i])) &&
                      (i + 1 == lines.size() || writer.WriteTsv("\r\n"));
        }
        return written;
    });
}

bool CReportCtrl::ExportExcel(const std::string& path) {
    std::string target = path;
    if (target.empty() &&
        !AskSaveFileName("xlsx", "Excel Workbooks (*.xlsx);;All Files (*)", target)) {
        return false;
    }
    const std::vector<std::string> lines = FooterLines(m_footerInfo());
    const bool done = RunExport(REPORT_WRITER_EXCEL, target, "exported", [&](ReportWriter& writer) {
        // Sheet row 1 stays empty, the heading is row 2, the items follow, and three empty rows
        // separate them from the machine lines.
        const int count = static_cast<int>(ReportItems.size());
        bool written = WriteHeaderRow(writer, 1) && WriteRows(writer, 2);
        // Rows are counted from 0 here: the heading is at 1 and the items run from 2 to count + 1.
        // Rows count + 2 to count + 4 stay empty, so with 10 items the footer fills rows 15 to 18
        // of the first column.
        for (int i = 0; written && i < static_cast<int>(lines.size()); ++i)
            written = writer.WriteCell(lines[i], 0, count + 5 + i);
        return written;
    });
    if (!done) return false;
    // A file that was written but cannot be opened only draws a warning; the export still counts
    // as done.
    if (!Shell().Open(target)) {
        ShowMessage(
            false, kIconWarning,
            "The report was saved as " + target + ", but the desktop has no program that opens it.",
            this);
    }
    return true;
}
