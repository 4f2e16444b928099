// The workbook copy of a request grid over the real captures, read back cell by cell: every
// column in creation order, the rows as the grid shows them (sorted, grouped), numbers as
// numbers, texts as strings only and valid UTF-8.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeView>
#include <cstdio>
#include <map>
#include <string>

#include "ExportText.h"
#include "GridExportCommands.h"
#include "export_test_user.h"
#include "grid/GridStream.h"
#include "grid_test_support.h"
#include "seams/FrameSeams.h"

namespace {

// Runs the unzip tool with -p, which writes one archive member to standard output, and reads it
// through a pipe in 64 KiB blocks. If the pipe cannot be opened or the tool writes nothing, the
// result is empty, which the test reports as an unreadable workbook.
std::string Unzip(const std::string& archive, const std::string& member) {
    const std::string command = "unzip -p '" + archive + "' " + member;
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// Two cells compare equal only when both the kind and the text agree. A number written as a string
// therefore never matches an expected number.
struct SheetCell {
    bool number = false;
    std::string text;  // the number as written, or the string unescaped
    bool operator==(const SheetCell&) const = default;
};

// Every cell of the sheet by row (from 1) and column (from 0); formulas are reported as "<f>".
std::map<int, std::map<int, SheetCell>> ReadSheet(const std::string& xml) {
    std::map<int, std::map<int, SheetCell>> rows;
    // The pattern captures the column letters, the row digits, an optional inlineStr type and the
    // body. The lazy ".*?" stops at the first "</c>", so each match is one cell.
    static const QRegularExpression cellPattern(
        "<c r=\"([A-Z]+)(\\d+)\"(?: s=\"\\d+\")?( t=\"inlineStr\")?>(.*?)</c>");
    static const QRegularExpression valuePattern("^<v>(.*)</v>$");
    static const QRegularExpression textPattern(
        "^<is><t(?: xml:space=\"preserve\")?>(.*)</t></is>$");
    const QString sheet = QString::fromUtf8(xml.data(), static_cast<qsizetype>(xml.size()));
    for (auto it = cellPattern.globalMatch(sheet); it.hasNext();) {
        const auto m = it.next();
        int column = 0;
        // Reads the letters in base 26 with A as 1. For example, "B" gives 2 and "AA" gives 1*26+1
        // = 27. The stored index is one less, so column A is 0.
        for (QChar letter : m.captured(1)) column = column * 26 + (letter.unicode() - 'A' + 1);
        SheetCell cell;
        const QString body = m.captured(4);
        // A formula body is stored as the text "<f>", which can never equal an expected cell, so a
        // formula in any cell fails the row comparison.
        if (body.contains("<f>")) {
            cell.text = "<f>";
        } else if (auto v = valuePattern.match(body); v.hasMatch() && m.captured(3).isEmpty()) {
            cell.number = true;
            cell.text = v.captured(1).toStdString();
        } else if (auto t = textPattern.match(body); t.hasMatch()) {
            QString text = t.captured(1);
            // "&amp;" is replaced last. For example, "&amp;lt;" then becomes "&lt;" rather than
            // "<".
            text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"");
            text.replace("&amp;", "&");
            cell.text = text.toStdString();
        }
        // A body that matches none of the patterns is still stored, as an empty string cell, so an
        // unexpected cell shows up as a difference.
        rows[m.captured(2).toInt()][column - 1] = cell;
    }
    return rows;
}

class GridWorkbookTest : public GridTestBase {
protected:
    std::string Out(const std::string& name) const {
        return (m_out.path() + "/").toStdString() + name;
    }
    QTemporaryDir m_out;
    // The scripted user records the offered file names, the opened files and the messages that the
    // workbook export produces.
    ExportUser m_user;
};

TEST_F(GridWorkbookTest, WorkbookHoldsTheGridAsItShowsItWithNumbersAndSafeTexts) {
    FrameSeams seams;
    AddGridExports(seams);
    ASSERT_TRUE(seams.ExportToExcel);
    std::vector<std::unique_ptr<HttpItem>> loaded = LoadSharedHarItems();
    ASSERT_GT(loaded.size(), 100u);
    std::vector<HttpItem*> items;
    for (auto& item : loaded) {
        items.push_back(item.get());
        // The grid's item map takes ownership of each item; items keeps only the raw pointers in
        // load order.
        m_items.Items[item->Id] = std::move(item);
    }
    // Texts a spreadsheet would take for a formula, and bytes that are not UTF-8.
    items[0]->UserName = "=HYPERLINK(\"http://evil.test\",\"click\")";
    // 0xFF and 0xFE are never valid in UTF-8. The sheet must hold replacement characters in their
    // place.
    items[1]->AppName = "app\xff\xfe *64";

    CGridStream grid(m_items);
    Watch(grid);
    for (HttpItem* item : items) grid.AddItem(item, 0);
    grid.RefreshKeepSelection(true);
    ReportModel& model = grid.Grid->Model();
    const int sizeColumn = grid.ColumnById(COLUMN_SIZE);
    const int userColumn = grid.ColumnById(COLUMN_USER);
    grid.Grid->SortBy(sizeColumn, Qt::DescendingOrder);
    // A hidden column is copied as well.
    grid.Grid->Header()->setSectionHidden(userColumn, true);

    m_user.SavePath = Out("grid.xlsx");
    ASSERT_TRUE(seams.ExportToExcel);
    seams.ExportToExcel(&grid, nullptr);
    EXPECT_TRUE(m_user.Messages.empty());
    // The save dialog offers "Stream.xlsx". The file saved under the scripted path is then opened
    // once.
    EXPECT_EQ(m_user.OfferedNames, std::vector<std::string>{"Stream.xlsx"});
    EXPECT_EQ(m_user.Opened, std::vector<std::string>{Out("grid.xlsx")});

    const std::string xml = Unzip(Out("grid.xlsx"), "xl/worksheets/sheet1.xml");
    ASSERT_FALSE(xml.empty()) << "not a readable workbook";
    EXPECT_TRUE(IsValidUtf8(xml));
    // Checks the raw XML for "<f>", so a formula anywhere fails, including in cells the parser
    // might skip.
    EXPECT_EQ(xml.find("<f>"), std::string::npos) << "no formula anywhere";
    const auto sheet = ReadSheet(xml);

    std::map<int, SheetCell> captions;
    // Row 1 must hold exactly the non-empty captions, in model column order, including the caption
    // of the hidden user column.
    for (int c = 0; c < model.ColumnCount(); ++c) {
        if (!model.Column(c).Caption.isEmpty())
            captions[c] = {false, model.Column(c).Caption.toStdString()};
    }
    ASSERT_TRUE(sheet.count(1));
    EXPECT_EQ(sheet.at(1), captions);
    ASSERT_EQ(model.rowCount(), static_cast<int>(items.size()));
    bool sawFormulaText = false, sawReplacement = false;
    for (int r = 0; r < model.rowCount(); ++r) {
        SCOPED_TRACE(r);
        // Grid row r is sheet row r + 2, because sheet rows count from 1 and row 1 holds the
        // captions. The expected cells come from the record shown at row r, so the sort order is
        // part of the check.
        const uint32_t record = model.RecordOfIndex(model.index(r, 0));
        std::map<int, SheetCell> expected;
        for (int c = 0; c < model.ColumnCount(); ++c) {
            const ReportCell cell = model.Cell(record, c);
            if (const auto* n = std::get_if<CXTPReportRecordItemNumberUvo>(&cell)) {
                char text[64];
                // Numbers are expected as printed with "%.16G". For example, 5121 gives "5121" and
                // 0.5 gives "0.5". The workbook must write the same text.
                std::snprintf(text, sizeof text, "%.16G", n->GetValue());
                expected[c] = {true, text};
            } else if (const auto* t = std::get_if<CXTPReportRecordItemTextUvo>(&cell)) {
                // An empty text expects no cell at all. Other texts are compared after
                // MakeValidUtf8, which is where replacement characters would come from.
                if (!t->GetValue().empty()) expected[c] = {false, MakeValidUtf8(t->GetValue())};
            }
        }
        const auto row = sheet.find(r + 2);
        ASSERT_NE(row, sheet.end());
        EXPECT_EQ(row->second, expected);
        for (const auto& [c, cell] : row->second) {
            sawFormulaText |= cell.text.starts_with("=HYPERLINK");
            // "\xEF\xBF\xBD" is the UTF-8 form of U+FFFD, the replacement character.
            sawReplacement |= cell.text.find("\xEF\xBF\xBD") != std::string::npos;
        }
    }
    EXPECT_TRUE(sawFormulaText && sawReplacement) << "the hostile cells were not in the grid";
    // Sorted by size, largest first: the sheet follows the grid, not the arrival order.
    const int sizeSheetColumn = sizeColumn;
    // Sheet row 2 is the first data row and row items.size()+1 the last. With a descending sort,
    // the first size must be at least the last.
    EXPECT_GE(std::stod(sheet.at(2).at(sizeSheetColumn).text),
              std::stod(sheet.at(static_cast<int>(items.size()) + 1).at(sizeSheetColumn).text));

    // Grouped: a group heading keeps its sheet row, empty.
    grid.Grid->SetGroupColumns({grid.ColumnById(COLUMN_METHOD)});
    // Expanding every group makes each item a visible row under its method heading.
    grid.Grid->View()->expandAll();
    m_user.SavePath = Out("grouped.xlsx");
    seams.ExportToExcel(&grid, nullptr);
    const auto grouped = ReadSheet(Unzip(Out("grouped.xlsx"), "xl/worksheets/sheet1.xml"));
    // Once grouped, the model's top-level rows are the groups, so their count is above zero and
    // below the item count.
    const int groups = model.rowCount();
    ASSERT_GT(groups, 0);
    ASSERT_LT(groups, static_cast<int>(items.size()));
    // A heading row writes no cells, so it is missing from the parsed map but keeps its row
    // number. Row 2 is the first heading, and row 3 is that group's first item.
    EXPECT_EQ(grouped.size(), items.size() + 1) << "captions and one row per item";
    EXPECT_FALSE(grouped.count(2)) << "the first group heading's row stays empty";
    EXPECT_TRUE(grouped.count(3));
}

}  // namespace
