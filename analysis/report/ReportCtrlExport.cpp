// Writing the report: the HTML page, the TSV file and the workbook, and their rows.
#include <QFile>

#include "ExportText.h"
#include "ReportCtrl.h"
#include "ReportWriter.h"
#include "app/MessageBoxDlg.h"
#include "app/UiSeams.h"

namespace {

std::string LoadTemplate(const char* name) {
    QFile file(QString(":/report/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

void ReplaceAll(std::string& text, std::string_view marker, std::string_view value) {
    for (size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + value.size())) {
        text.replace(at, marker.size(), value);
    }
}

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
    return ::ctime_r(&now, text) ? text : "";
}

// The four closing lines of the TSV file and the workbook.
std::vector<std::string> FooterLines(const ReportFooterInfo& info) {
    return {"Application: " + info.Application, "Browser: " + Join(info.Browser, ", ", false),
            "Hardware: " + Join(info.Hardware, ", ", false), "OS: " + info.Os};
}

}  // namespace

bool CReportCtrl::AskSaveFileName(const char* defaultExtension, const char* filter,
                                  std::string& path) {
    path = Files().ChooseSaveFile(this, "", filter, defaultExtension);
    return !path.empty();
}

bool CReportCtrl::WriteHeaderRow(ReportWriter& writer, int row) {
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
    if (!writer.WriteHtml(index % 2 ? "<tr class='alt'>" : "<tr>")) return false;
    const int row = firstRow + static_cast<int>(index);
    for (size_t c = 0; c < m_columns.size(); ++c) {
        if (!writer.WriteHtml("<td>") ||
            !writer.WriteCell(m_columns[c].GetCellText(index, item, FirstStartTime),
                              static_cast<int>(c), row) ||
            !writer.WriteHtml("</td>") || !writer.WriteTsv("\t")) {
            return false;
        }
    }
    return writer.WriteHtml("</tr>");
}

bool CReportCtrl::WriteRows(ReportWriter& writer, int firstRow) {
    for (size_t i = 0; i < ReportItems.size(); ++i) {
        if (!WriteRow(writer, i, ReportItems[i], firstRow) || !writer.WriteHtml("\r\n") ||
            !writer.WriteTsv("\r\n")) {
            return false;
        }
    }
    return true;
}

// Closes the writer and tells the user when anything failed; the items of the run are let go
// either way.
bool CReportCtrl::Finish(ReportWriter& writer, const char* what, bool written) {
    ReportItems.clear();
    const bool closed = writer.Opened && writer.Close();
    if (written && closed) return true;
    std::string reason = writer.Error();
    if (reason.empty()) reason = "The output could not be written.";
    ShowMessage(false, kIconError,
                std::string("The report could not be ") + what + ".\n\n" + reason, this);
    return false;
}

bool CReportCtrl::ExportHtml(const std::string& path) {
    PrepareItems();
    std::string target = path;
    if (target.empty() && !AskSaveFileName("html", "HTML Files (*.html);;All Files (*)", target)) {
        ReportItems.clear();
        return false;
    }
    ReportWriter writer;
    if (!writer.Open(REPORT_WRITER_HTML, target)) return Finish(writer, "saved", false);

    const ReportFooterInfo info = m_footerInfo();
    std::string page = LoadTemplate("ReportPageTemplate.html");
    ReplaceAll(page, "[#TIME#]", CTimeText(info.Now));
    ReplaceAll(page, "[#SORTING#]",
               GetReportSortType() != REPORT_SORT_NONE ? "Sort by: " + EscapeHtml(GetSortLabel())
                                                       : std::string());
    bool written = writer.WriteHtml(page) && WriteHeaderRow(writer, 0) &&
                   writer.WriteHtml("\r\n") && WriteRows(writer, 0) && writer.WriteHtml("\r\n");
    if (written) {
        std::string footer = LoadTemplate("ReportFooterTemplate.html");
        ReplaceAll(footer, "[#APPLICATION#]", EscapeHtml(info.Application));
        ReplaceAll(footer, "[#BROWSER#]", Join(info.Browser, "<br>", true));
        ReplaceAll(footer, "[#HARDWARE#]", Join(info.Hardware, "<br>", true));
        ReplaceAll(footer, "[#OS#]", EscapeHtml(info.Os));
        written = writer.WriteHtml(footer);
    }
    return Finish(writer, "saved", written);
}

bool CReportCtrl::ExportTsv(const std::string& path) {
    PrepareItems();
    std::string target = path;
    if (target.empty() && !AskSaveFileName("tsv", "TSV Files (*.tsv);;All Files (*)", target)) {
        ReportItems.clear();
        return false;
    }
    ReportWriter writer;
    if (!writer.Open(REPORT_WRITER_TSV, target)) return Finish(writer, "saved", false);
    bool written = WriteHeaderRow(writer, 0) && writer.WriteTsv("\r\n") && WriteRows(writer, 0) &&
                   writer.WriteTsv("\r\n\r\n");
    const std::vector<std::string> lines = FooterLines(m_footerInfo());
    for (size_t i = 0; written && i < lines.size(); ++i) {
        written = writer.WriteTsv(CleanTsvCell(lines[i])) &&
                  (i + 1 == lines.size() || writer.WriteTsv("\r\n"));
    }
    return Finish(writer, "saved", written);
}

bool CReportCtrl::ExportExcel(const std::string& path) {
    PrepareItems();
    std::string target = path;
    if (target.empty() &&
        !AskSaveFileName("xlsx", "Excel Workbooks (*.xlsx);;All Files (*)", target)) {
        ReportItems.clear();
        return false;
    }
    const int count = static_cast<int>(ReportItems.size());
    ReportWriter writer;
    if (!writer.Open(REPORT_WRITER_EXCEL, target)) return Finish(writer, "exported", false);
    // Sheet row 1 stays empty, the heading is row 2, the items follow, and three empty rows
    // separate them from the machine lines.
    bool written = WriteHeaderRow(writer, 1) && WriteRows(writer, 2);
    const std::vector<std::string> lines = FooterLines(m_footerInfo());
    for (int i = 0; written && i < static_cast<int>(lines.size()); ++i)
        written = writer.WriteCell(lines[i], 0, count + 5 + i);
    if (!Finish(writer, "exported", written)) return false;
    if (!Shell().Open(target)) {
        ShowMessage(
            false, kIconWarning,
            "The report was saved as " + target + ", but the desktop has no program that opens it.",
            this);
    }
    return true;
}
