/*
 * Copies a report grid's visible rows into a worksheet. GridSheetReader fixes the record of each
 * shown row when it is built, then hands the rows out in slices, each cell turned into a number or
 * a text. GridSheetWriter writes the captions in Open, the rows in Write and the column widths and
 * the file in Commit, in that order. It measures every caption and cell it writes to size the
 * columns.
 */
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
// export runs move indexes, never records.
std::vector<uint32_t> ShownRows(const ReportControl& report) {
    const QAbstractItemModel& model = report.Model();
    const QTreeView& view = *report.View();
    const ReportModel& records = report.Model();
    std::vector<uint32_t> rows;
    // Pending siblings, last first, so the walk needs no recursion however deep the tree.
    std::vector<QModelIndex> stack;
    // Rows are pushed last first so that the first row is popped first. A hidden row is never
    // pushed, so its whole subtree is left out.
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
        // Children of a collapsed row are skipped, as the view does not show them.
        if (view.isExpanded(row)) pushChildren(row);
    }
    return rows;
}

}  // namespace

GridSheetReader::GridSheetReader(const ReportControl& report)
    : m_report(report), m_rows(ShownRows(report)) {
    const ReportModel& model = report.Model();
    for (int c = 0; c < model.ColumnCount(); ++c)
        m_captions.push_back(model.Column(c).Caption.toStdString());
}

std::string GridSheetReader::TooLarge() const {
    // The caption row takes one sheet row: 5 grid rows need 6 sheet rows, so at most kMaxRows - 1
    // grid rows fit.
    if (m_rows.size() + 1 <= XlsxSheetWriter::kMaxRows &&
        m_captions.size() <= XlsxSheetWriter::kMaxColumns)
        return {};
    return "The grid has " + std::to_string(m_rows.size()) + " rows; a worksheet holds " +
           std::to_string(XlsxSheetWriter::kMaxRows - 1) + " below its captions.";
}

std::vector<SheetRow> GridSheetReader::Read(size_t count) {
    const ReportModel& model = m_report.Model();
    const int columns = static_cast<int>(m_captions.size());
    std::vector<SheetRow> out;
    // m_next survives between calls, so each call resumes where the last stopped. A call returns
    // fewer than count rows at the end and none once every row is read.
    for (; m_next < m_rows.size() && out.size() < count; ++m_next) {
        SheetRow& row = out.emplace_back();
        const uint32_t record = m_rows[m_next];
        // A group heading leaves its row empty; so does a record gone with a cleared grid.
        if (record == ReportModel::kNone || record >= model.RecordCount()) continue;
        // Only rows with a live record get cells. An empty row still takes a sheet row in Write,
        // so it shows as a blank line.
        row.resize(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            const ReportCell cell = model.Cell(record, c);
            SheetCell& to = row[static_cast<size_t>(c)];
            if (const auto* number = std::get_if<CXTPReportRecordItemNumberUvo>(&cell)) {
                to.CellKind = SheetCell::Kind::Number;
                to.Number = number->GetValue();
                // A number keeps its caption as Text so the writer can size its column by the text
                // shown.
                to.Text = number->GetCaption();
            } else if (const auto* text = std::get_if<CXTPReportRecordItemTextUvo>(&cell)) {
                to.CellKind = SheetCell::Kind::Text;
                to.Text = text->GetValue();
            }
        }
    }
    return out;
}

GridSheetWriter::GridSheetWriter(const std::string& path, std::vector<std::string> captions)
    : m_sheet(std::make_unique<XlsxSheetWriter>(path)),
      m_captions(std::move(captions)),
      m_widths(m_captions.size(), 0) {}

GridSheetWriter::~GridSheetWriter() = default;

const std::string& GridSheetWriter::Error() const { return m_sheet->Error(); }

void GridSheetWriter::NoteWidth(size_t column, size_t chars) {
    // The width counts bytes of the string, not characters, and is capped at kWidestColumn: a
    // 100-byte cell counts as 60.
    m_widths[column] = std::max(m_widths[column], std::min(chars, kWidestColumn));
}

bool GridSheetWriter::Open() {
    if (!m_sheet->Open()) return false;
    for (size_t c = 0; c < m_captions.size(); ++c) {
        if (!m_sheet->WriteString(0, static_cast<uint16_t>(c), m_captions[c])) return false;
        NoteWidth(c, m_captions[c].size());
    }
    return true;
}

bool GridSheetWriter::Write(const std::vector<SheetRow>& rows) {
    for (const SheetRow& cells : rows) {
        const uint32_t row = m_nextRow++;
        // Cells past the caption count are dropped.
        for (size_t c = 0; c < cells.size() && c < m_captions.size(); ++c) {
            const SheetCell& cell = cells[c];
            const auto column = static_cast<uint16_t>(c);
            bool ok = true;
            if (cell.CellKind == SheetCell::Kind::Number)
                ok = m_sheet->WriteNumber(row, column, cell.Number);
            else if (cell.CellKind == SheetCell::Kind::Text)
                ok = m_sheet->WriteString(row, column, cell.Text);
            if (!ok) return false;
            if (cell.CellKind != SheetCell::Kind::Empty) NoteWidth(c, cell.Text.size());
        }
    }
    return true;
}

bool GridSheetWriter::Commit() {
    // Each column gets its longest measured text plus 2. For example, a longest text of 10 gives a
    // width of 12, and the 60 cap gives at most 62.
    for (size_t c = 0; c < m_widths.size(); ++c)
        if (!m_sheet->SetColumnWidth(static_cast<uint16_t>(c),
                                     static_cast<double>(m_widths[c] + 2)))
            return false;
    return m_sheet->Commit();
}
