#include "GridWorkbook.h"

#include <QTreeView>
#include <algorithm>
#include <vector>

#include "XlsxSheetWriter.h"
#include "kit/reportcontrol.h"

namespace {

// Columns are fitted to their longest text up to this many characters.
constexpr size_t kWidestColumn = 60;

// The records of the rows in the order the view shows them (kNone for a group heading): depth
// first, children of expanded rows only. Records, not indexes: rows that arrive while the
// progress window lets events through move indexes, never records.
std::vector<uint32_t> ShownRows(const ReportControl& report) {
    const QAbstractItemModel& model = report.Model();
    const QTreeView& view = *report.View();
    const ReportModel& records = report.Model();
    std::vector<uint32_t> rows;
    // Pending siblings, last first, so the walk needs no recursion however deep the tree.
    std::vector<QModelIndex> stack;
    const auto pushChildren = [&](const QModelIndex& parent) {
        for (int r = model.rowCount(parent) - 1; r >= 0; --r) {
            if (!view.isRowHidden(r, parent)) stack.push_back(model.index(r, 0, parent));
        }
    };
    pushChildren(QModelIndex());
    while (!stack.empty()) {
        const QModelIndex row = stack.back();
        stack.pop_back();
        rows.push_back(records.RecordOfIndex(row));
        if (view.isExpanded(row)) pushChildren(row);
    }
    return rows;
}

}  // namespace

ExportOutcome WriteGridWorkbook(const ReportControl& report, const std::string& path,
                                const ExportProgress& progress) {
    ExportOutcome outcome;
    const ReportModel& model = report.Model();
    const std::vector<uint32_t> rows = ShownRows(report);
    const int columns = model.ColumnCount();
    if (rows.size() + 1 > XlsxSheetWriter::kMaxRows || columns > XlsxSheetWriter::kMaxColumns) {
        outcome.Error = "The grid has " + std::to_string(rows.size()) +
                        " rows; a worksheet holds " +
                        std::to_string(XlsxSheetWriter::kMaxRows - 1) + " below its captions.";
        return outcome;
    }
    XlsxSheetWriter sheet(path);
    if (!sheet.Open()) {
        outcome.Error = sheet.Error();
        return outcome;
    }
    std::vector<size_t> widths(static_cast<size_t>(columns), 0);
    const auto noteWidth = [&](int column, size_t chars) {
        size_t& width = widths[static_cast<size_t>(column)];
        width = std::max(width, std::min(chars, kWidestColumn));
    };
    bool ok = true;
    for (int c = 0; ok && c < columns; ++c) {
        const std::string caption = model.Column(c).Caption.toStdString();
        ok = sheet.WriteString(0, static_cast<uint16_t>(c), caption);
        noteWidth(c, caption.size());
    }
    for (size_t r = 0; ok && r < rows.size(); ++r) {
        if (progress && !progress(r, rows.size())) {
            outcome.Cancelled = true;
            return outcome;  // the sheet's destructor removes the unfinished file
        }
        const uint32_t record = rows[r];
        // A group heading leaves its row empty; so does a record gone with a cleared grid.
        if (record == ReportModel::kNone || record >= model.RecordCount()) continue;
        const auto row = static_cast<uint32_t>(r + 1);
        for (int c = 0; ok && c < columns; ++c) {
            const ReportCell cell = model.Cell(record, c);
            const auto column = static_cast<uint16_t>(c);
            if (const auto* number = std::get_if<CXTPReportRecordItemNumberUvo>(&cell)) {
                ok = sheet.WriteNumber(row, column, number->GetValue());
                noteWidth(c, number->GetCaption().size());
            } else if (const auto* text = std::get_if<CXTPReportRecordItemTextUvo>(&cell)) {
                ok = sheet.WriteString(row, column, text->GetValue());
                noteWidth(c, text->GetValue().size());
            }
        }
    }
    for (int c = 0; ok && c < columns; ++c) {
        ok = sheet.SetColumnWidth(static_cast<uint16_t>(c),
                                  static_cast<double>(widths[static_cast<size_t>(c)] + 2));
    }
    if (ok && sheet.Commit()) {
        outcome.FileWritten = true;
    } else {
        outcome.Error = sheet.Error();
    }
    return outcome;
}
