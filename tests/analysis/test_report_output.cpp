// The report's three outputs over real transactions: HTML and TSV against golden files byte for
// byte, the workbook read back from its sheet XML, escaping of hostile cells, and every way an
// export can fail leaving the user told and no partial file behind.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "MachineInfo.h"
#include "report_test_support.h"

namespace {

// Arguments go to unzip separately, with no shell. The call waits up to 10 seconds. A timeout or a
// nonzero exit code gives an empty string.
std::string Unzip(const std::string& archive, const std::string& member) {
    QProcess unzip;
    unzip.start("unzip", {"-p", QString::fromStdString(archive), QString::fromStdString(member)});
    if (!unzip.waitForFinished(10000) || unzip.exitCode() != 0) return {};
    return unzip.readAllStandardOutput().toStdString();
}

// The XML of one sheet row; empty when the sheet has no such row.
QString RowXml(const std::string& sheet, int row) {
    // The closing quote is part of the pattern, so looking for row 1 cannot match row 12. If no
    // "</row>" follows, npos - at is huge and substr takes the rest of the text.
    const size_t at = sheet.find("<row r=\"" + std::to_string(row) + "\"");
    if (at == std::string::npos) return {};
    return QString::fromStdString(sheet.substr(at, sheet.find("</row>", at) - at));
}

// The cells of one sheet row, "A" to the last, as the inline strings the sheet holds them.
std::vector<std::pair<std::string, std::string>> SheetRow(const std::string& sheet, int row) {
    std::vector<std::pair<std::string, std::string>> cells;
    const QString text = RowXml(sheet, row);
    // Captures the column letters, dropping the row digits, and the text, matched lazily so each
    // cell stops at its own </t>; xml:space="preserve" is optional. Number cells do not match
    // here. The static regex is compiled once.
    static const QRegularExpression cell(
        "<c r=\"([A-Z]+)\\d+\" t=\"inlineStr\"><is><t(?: "
        "xml:space=\"preserve\")?>(.*?)</t></is></c>");
    for (auto it = cell.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        cells.emplace_back(m.captured(1).toStdString(), m.captured(2).toStdString());
    }
    return cells;
}

// The number cells of one sheet row, column letter and value.
std::vector<std::pair<std::string, double>> SheetNumbers(const std::string& sheet, int row) {
    std::vector<std::pair<std::string, double>> cells;
    const QString text = RowXml(sheet, row);
    static const QRegularExpression cell(
        "<c r=\"([A-Z]+)\\d+\"(?: s=\"\\d+\")?><v>([^<]*)</v></c>");
    for (auto it = cell.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        cells.emplace_back(m.captured(1).toStdString(), m.captured(2).toDouble());
    }
    return cells;
}

// Splits on CRLF only, so a lone LF stays inside a line. The piece after the last CRLF is always
// pushed: "a\r\nb\r\n" gives {"a", "b", ""}.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(text.substr(start, at - start));
    lines.push_back(text.substr(start));
    return lines;
}

class ReportOutputTest : public ReportTest {
protected:
    // Loads the six-item fixture, calls ShowReport with the capture's first time, then turns on
    // every fixed column from 1 to kReportFixedColumnCount.
    void SetUp() override {
        ReportTest::SetUp();
        ASSERT_TRUE(m_session.AddHar(ReportDataPath("session.har")));
        // The golden files and the host order checked below assume exactly these six items.
        ASSERT_EQ(m_session.Items().size(), 6u);
        m_report = MakeReport(m_session.Items());
        // Every fixed column, and the default custom columns (Host, Content-Type).
        m_report->ShowReport(m_session.Store().Statistics().FirstTime, 0);
        for (int type = 1; type <= kReportFixedColumnCount; ++type)
            m_report->SetColumnFlag(type, true);
    }

    // The golden files are written and checked by hand: one made from the program's own output
    // would pass whatever the program got wrong.
    void ExpectGolden(const std::string& produced, const std::string& golden) {
        const std::string path = ReportDataPath(golden);
        const std::string expected = ReadFileBytes(path);
        // An empty golden file stops the test here instead of being compared.
        ASSERT_FALSE(expected.empty()) << path;
        EXPECT_EQ(ReadFileBytes(produced), expected) << "differs from " << path;
    }

    LoadedSession m_session;
    std::unique_ptr<CReportCtrl> m_report;
};

// A successful export sends the user no message. The OS line must carry &lt;, &amp;, &quot; and
// &#39; just as a cell would.
TEST_F(ReportOutputTest, HtmlOfTheSessionMatchesTheGoldenFile) {
    ASSERT_TRUE(m_report->ExportHtml(Out("session.html")));
    EXPECT_TRUE(m_user->Messages.empty());
    const std::string html = ReadFileBytes(Out("session.html"));
    EXPECT_NE(html.find("<meta charset='utf-8'>"), std::string::npos) << "the page says UTF-8";
    EXPECT_NE(html.find("<td>Debian GNU/Linux 12 &lt;bookworm&gt; &amp; &quot;Tux&#39;s&quot;, "
                        "6.1.0</td>"),
              std::string::npos)
        << "the machine lines are escaped like cells";
    ExpectGolden(Out("session.html"), "session.html");
}

TEST_F(ReportOutputTest, TsvOfTheSessionMatchesTheGoldenFile) {
    ASSERT_TRUE(m_report->ExportTsv(Out("session.tsv")));
    EXPECT_TRUE(m_user->Messages.empty());
    ExpectGolden(Out("session.tsv"), "session.tsv");
}

TEST_F(ReportOutputTest, SortedHtmlNamesItsOrderAndOrdersTheRows) {
    SetReportSortType(3);  // Domain
    ASSERT_TRUE(m_report->ExportHtml(Out("sorted.html")));
    const std::string html = ReadFileBytes(Out("sorted.html"));
    // Sort type 3 names its order in the page heading as "Sort by: Domain".
    EXPECT_NE(html.find("\t\t\t\t\tSort by: Domain<br><br>\t\t\t\t\t"), std::string::npos);
    // Rows by host, case-insensitively; the failed connection has no host and comes first.
    std::vector<std::string> hosts;
    // Item rows are lines that start with "<tr" and hold a "<td>"; other lines are skipped.
    for (const std::string& line : Lines(html)) {
        if (line.rfind("<tr", 0) != 0 || line.find("<td>") == std::string::npos) continue;
        // Steps past the third "<td>" (4 characters each) to the host cell. For
        // "<tr><td>1</td><td>a</td><td>h</td>", at ends just before "h". A row with no host shows
        // &nbsp;.
        const size_t third = [&] {
            size_t at = 0;
            for (int i = 0; i < 3; ++i) at = line.find("<td>", at) + 4;
            return at;
        }();
        hosts.push_back(line.substr(third, line.find("</td>", third) - third));
    }
    EXPECT_EQ(hosts, (std::vector<std::string>{"&nbsp;", "fiddlerstartmarker.com",
                                               "fiddlerstartmarker.com", "legoas", "mitmproxy.org",
                                               "www.google.com"}));
}

TEST_F(ReportOutputTest, WorkbookHoldsTheRowsOfTheTsvFileWithNumbersAsNumbers) {
    ASSERT_TRUE(m_report->ExportTsv(Out("session.tsv")));
    ASSERT_TRUE(m_report->ExportExcel(Out("session.xlsx")));
    EXPECT_TRUE(m_user->Messages.empty());
    // A successful workbook export also hands the file to the desktop to open, recorded in Opened.
    EXPECT_EQ(m_user->Opened, std::vector<std::string>{Out("session.xlsx")})
        << "the workbook opens in the desktop's program";

    const std::string sheet = Unzip(Out("session.xlsx"), "xl/worksheets/sheet1.xml");
    ASSERT_FALSE(sheet.empty()) << "not a readable workbook";
    EXPECT_FALSE(Unzip(Out("session.xlsx"), "xl/workbook.xml").empty());
    // The heading sits in sheet row 2, so TSV line i lands in sheet row i + 2.
    EXPECT_EQ(sheet.find("<row r=\"1\""), std::string::npos) << "sheet row 1 stays empty";
    EXPECT_EQ(sheet.find("<f>"), std::string::npos) << "no formula anywhere";

    // Heading and items: the same texts as the TSV lines (which hold no escapes here), in
    // columns A.. of sheet rows 2 onwards; an empty TSV cell is an absent sheet cell. The
    // number columns ("#", Offset, Duration, Speed, Size: A and H to K) hold numbers that
    // a spreadsheet can sum and sort, of the value their text shows.
    const std::vector<std::string> lines = Lines(ReadFileBytes(Out("session.tsv")));
    ASSERT_GE(lines.size(), 7u);
    const std::string numberColumns = "AHIJK";
    for (int i = 0; i < 7; ++i) {
        std::vector<std::pair<std::string, std::string>> expected;
        std::vector<std::pair<std::string, double>> numbers;
        const QStringList cells = QString::fromStdString(lines[i]).split('\t');
        // Each TSV line ends in a tab, so split yields a trailing empty string that is not a cell.
        // 'A' + c names columns only up to Z.
        for (int c = 0; c + 1 < cells.size(); ++c) {  // every line ends in a tab
            if (cells[c].isEmpty()) continue;
            const QString column(QChar('A' + c));
            if (i > 0 && numberColumns.find(char('A' + c)) != std::string::npos) {
                bool isNumber = false;
                numbers.emplace_back(column.toStdString(), cells[c].toDouble(&isNumber));
                EXPECT_TRUE(isNumber) << cells[c].toStdString();
                continue;
            }
            QString text = cells[c];
            // The sheet stores text with &, < and > escaped, so the TSV text is escaped the same
            // way before comparing. & goes first so the entities added afterwards are not escaped
            // again. Quotes stay as they are.
            text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;");
            expected.emplace_back(column.toStdString(), text.toStdString());
        }
        EXPECT_EQ(SheetRow(sheet, i + 2), expected) << "sheet row " << i + 2;
        EXPECT_EQ(SheetNumbers(sheet, i + 2), numbers) << "sheet row " << i + 2;
    }
    // Three empty rows, then the four machine lines in column A.
    for (int row = 9; row <= 11; ++row)
        EXPECT_EQ(sheet.find("<row r=\"" + std::to_string(row) + "\""), std::string::npos) << row;
    EXPECT_EQ(SheetRow(sheet, 12), (std::vector<std::pair<std::string, std::string>>{
                                       {"A", "Application: Tracewell 1.0.0.1"}}));
    EXPECT_EQ(SheetRow(sheet, 15),
              (std::vector<std::pair<std::string, std::string>>{
                  {"A", "OS: Debian GNU/Linux 12 &lt;bookworm&gt; &amp; \"Tux's\", 6.1.0"}}));
}

// With no items, the HTML table closes right after the heading row and a blank line, with no
// &nbsp; cells. The TSV starts with the default columns' heading, then two empty lines before
// "Application: ". rfind at position 0 is a starts-with test.
TEST_F(ReportOutputTest, EmptyCaptureGivesTemplateHeadingAndFooterOnly) {
    const std::vector<HttpItem*> none;
    auto report = MakeReport(none);
    report->LoadSettings();
    ASSERT_TRUE(report->ExportHtml(Out("empty.html")));
    ASSERT_TRUE(report->ExportTsv(Out("empty.tsv")));
    const std::string html = ReadFileBytes(Out("empty.html"));
    EXPECT_NE(html.find("</tr>\r\n\r\n</table>"), std::string::npos) << "no item rows";
    EXPECT_EQ(html.find("<td>&nbsp;"), std::string::npos);
    const std::string tsv = ReadFileBytes(Out("empty.tsv"));
    EXPECT_EQ(
        tsv.rfind("#\tDomain\tMethod\tStatus\tRequest: Host\tResponse: Content-Type\t\r\n\r\n\r\n"
                  "Application: ",
                  0),
        0u)
        << tsv;
}

// With every fixed column off and each custom header set to "None", rows have no cells. The
// heading row comes first, then one row per item, and the second item row carries class 'alt'.
TEST_F(ReportOutputTest, NoColumnsGivesEmptyRows) {
    for (int type = 1; type <= kReportFixedColumnCount; ++type)
        m_report->SetColumnFlag(type, false);
    for (int i = 0; i < kReportCustomHeaderCount; ++i) m_report->SetCustomHeader(i, "None");
    ASSERT_TRUE(m_report->ExportHtml(Out("none.html")));
    const std::string html = ReadFileBytes(Out("none.html"));
    EXPECT_NE(html.find("cellspacing='0'><tr></tr>\r\n<tr></tr>\r\n<tr class='alt'></tr>\r\n"),
              std::string::npos);
}

class ReportEscapingTest : public ReportTest {};

TEST_F(ReportEscapingTest, HostileUrlsAndHeadersCannotAddMarkupOrSplitLines) {
    LoadedSession session;
    ASSERT_TRUE(session.AddHar(ReportDataPath("hostile.har")));
    ASSERT_EQ(session.Items().size(), 1u);
    // If the fixture's URL lacked the markup, every check below would pass for nothing.
    ASSERT_NE(session.Items()[0]->Url.find("<script>"), std::string::npos)
        << "the fixture must carry the markup, or this test passes for nothing";
    auto report = MakeReport(session.Items());
    report->ShowReport(session.Store().Statistics().FirstTime, 0);
    report->SetColumnFlag(REPORT_COLUMN_URL, true);
    report->SetColumnFlag(REPORT_COLUMN_APPLICATION, true);
    report->SetCustomHeader(1, "X-Note");
    report->SetCustomHeader(4, "X-Formula");
    SetReportSortType(14);  // by the X-Note header, whose name shows in the sort line
    ASSERT_TRUE(report->ExportHtml(Out("hostile.html")));
    ASSERT_TRUE(report->ExportTsv(Out("hostile.tsv")));
    ASSERT_TRUE(report->ExportExcel(Out("hostile.xlsx")));

    const std::string html = ReadFileBytes(Out("hostile.html"));
    // The search starts at <body>, so only the page content is checked for raw tags.
    const std::string body = html.substr(html.find("<body>"));
    for (const char* raw : {"<script", "<img", "<b>", "<i>"})
        EXPECT_EQ(body.find(raw), std::string::npos) << raw << " reached the page";
    EXPECT_NE(html.find("<td>http://evil.test/a?x=&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"
                        "&amp;y=&quot;q&quot;</td>"),
              std::string::npos);
    EXPECT_NE(html.find("<td>&lt;img src=x onerror=alert(1)&gt;.exe *64</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>&lt;b&gt;bold&lt;/b&gt; &amp; &quot;quoted&quot;"), std::string::npos);

    // Header values come lower-cased; the tab inside X-Note became a blank.
    const std::vector<std::string> lines = Lines(ReadFileBytes(Out("hostile.tsv")));
    ASSERT_GE(lines.size(), 2u);
    // A tab left inside a cell would add a column, so the item line must hold exactly as many tabs
    // as the heading.
    EXPECT_EQ(std::count(lines[1].begin(), lines[1].end(), '\t'),
              std::count(lines[0].begin(), lines[0].end(), '\t'))
        << "one tab per cell on every line";
    // TSV keeps markup and quotes verbatim; only the tab was changed to a blank.
    EXPECT_NE(lines[1].find("\t<b>bold</b> & \"quoted\" tabbed\t"), std::string::npos) << lines[1];

    const std::string sheet = Unzip(Out("hostile.xlsx"), "xl/worksheets/sheet1.xml");
    EXPECT_EQ(sheet.find("<f>"), std::string::npos);
    // A formula-looking text is written as string text, and there is no <f> element anywhere.
    EXPECT_NE(sheet.find("<t>=hyperlink(\"http://evil.test\")</t>"), std::string::npos)
        << "a text starting with = stays a string";
}

TEST_F(ReportEscapingTest, TabsAndLineBreaksInsideCellsBecomeBlanks) {
    const struct {
        const char* name;
        std::string url;
        std::string cell;
    } cases[] = {
        {"tab", "http://a.test/x\ty", "http://a.test/x y"},
        {"line feed", "http://a.test/x\ny", "http://a.test/x y"},
        {"carriage return and line feed", "http://a.test/x\r\ny", "http://a.test/x  y"},
        {"only breaks", "\r\n\t", "   "},
    };
    for (const auto& c : cases) {
        HttpItem item;
        item.Url = c.url;
        std::vector<HttpItem*> items{&item};
        auto report = MakeReport(items);
        report->LoadSettings();
        for (int type = 1; type <= kReportFixedColumnCount; ++type)
            report->SetColumnFlag(type, type == REPORT_COLUMN_URL);
        for (int i = 0; i < kReportCustomHeaderCount; ++i) report->SetCustomHeader(i, "None");
        ASSERT_TRUE(report->ExportTsv(Out("cells.tsv"))) << c.name;
        const std::vector<std::string> lines = Lines(ReadFileBytes(Out("cells.tsv")));
        ASSERT_GE(lines.size(), 3u) << c.name;
        EXPECT_EQ(lines[0], "URL\t") << c.name;
        EXPECT_EQ(lines[1], c.cell + "\t") << c.name;
        EXPECT_EQ(lines[2], "") << c.name;
    }
}

class ReportFailureTest : public ReportTest {
protected:
    // One item with a URL, so each export has a row to write.
    void SetUp() override {
        ReportTest::SetUp();
        m_item.Url = "http://a.test/";
        m_items = {&m_item};
        m_report = MakeReport(m_items);
        m_report->LoadSettings();
    }
    // Sorted folder names, so leftover temporary files show up in comparisons.
    static std::vector<std::string> FolderEntries(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    HttpItem m_item;
    std::vector<HttpItem*> m_items;
    std::unique_ptr<CReportCtrl> m_report;
};

TEST_F(ReportFailureTest, ExportIntoAMissingFolderFailsWithAMessage) {
    using Export = bool (CReportCtrl::*)(const std::string&);
    // A table of member pointers runs the same checks on all three exports. Each must return
    // false, send exactly one message holding the system error text, and open nothing.
    const struct {
        const char* name;
        Export run;
    } cases[] = {{"html", &CReportCtrl::ExportHtml},
                 {"tsv", &CReportCtrl::ExportTsv},
                 {"excel", &CReportCtrl::ExportExcel}};
    for (const auto& c : cases) {
        m_user->Messages.clear();
        EXPECT_FALSE((m_report.get()->*c.run)(Out("missing/report.out"))) << c.name;
        ASSERT_EQ(m_user->Messages.size(), 1u) << c.name;
        EXPECT_NE(m_user->Messages[0].find("No such file or directory"), std::string::npos)
            << m_user->Messages[0];
        EXPECT_TRUE(m_user->Opened.empty()) << c.name;
    }
}

// Each 114-character URL times 2000 items puts far more than 4096 bytes of URL text into every
// export, so each write runs past the limit.
TEST_F(ReportFailureTest, FailedWriteKeepsThePreviousFileAndLeavesNoPartOfTheNewOne) {
    // A file size limit fails the writes part way, as a full disk would.
    const std::string target = Out("report.html");
    std::ofstream(target) << "previous report";
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Ignoring SIGXFSZ turns the over-limit write into an error instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<HttpItem> many(2000);
    std::vector<HttpItem*> items;
    for (HttpItem& item : many) {
        item.Url = "http://a.test/" + std::string(100, 'x');
        items.push_back(&item);
    }
    auto report = MakeReport(items);
    report->LoadSettings();
    report->SetColumnFlag(REPORT_COLUMN_URL, true);
    const struct {
        const char* name;
        bool (CReportCtrl::*run)(const std::string&);
    } cases[] = {{"html", &CReportCtrl::ExportHtml},
                 {"tsv", &CReportCtrl::ExportTsv},
                 {"excel", &CReportCtrl::ExportExcel}};
    for (const auto& c : cases) {
        m_user->Messages.clear();
        // The limit is lowered just for the export call and restored right after it, so the checks
        // and the next case run without it.
        struct rlimit small = old;
        small.rlim_cur = 4096;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool done = (report.get()->*c.run)(target);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
        EXPECT_FALSE(done) << c.name;
        EXPECT_EQ(m_user->Messages.size(), 1u) << c.name;
        // The previous file must survive and be the only entry; any temporary file beside it
        // counts as a failure.
        EXPECT_EQ(ReadFileBytes(target), "previous report") << c.name;
        EXPECT_EQ(FolderEntries(m_outDir.path().toStdString()),
                  std::vector<std::string>{"report.html"})
            << c.name << ": a part file was left behind";
    }
    EXPECT_TRUE(m_user->Opened.empty());
    std::signal(SIGXFSZ, SIG_DFL);
}

TEST_F(ReportFailureTest, CancelledSaveDialogEndsWithoutMessage) {
    // With an empty SavePath, each export called without a path returns false, shows no message
    // and creates nothing. The filters show the choices each export asked for, in call order.
    m_user->SavePath.clear();
    EXPECT_FALSE(m_report->ExportHtml());
    EXPECT_FALSE(m_report->ExportTsv());
    EXPECT_FALSE(m_report->ExportExcel());
    EXPECT_EQ(m_user->AskedFilters,
              (std::vector<std::string>{"HTML Files (*.html);;All Files (*)",
                                        "TSV Files (*.tsv);;All Files (*)",
                                        "Excel Workbooks (*.xlsx);;All Files (*)"}));
    EXPECT_TRUE(m_user->Messages.empty());
    EXPECT_TRUE(FolderEntries(m_outDir.path().toStdString()).empty());
}

TEST_F(ReportFailureTest, ChosenPathIsWrittenAndAWorkbookNobodyOpensIsStillSaved) {
    m_user->SavePath = Out("chosen.xlsx");
    // When the desktop does not open the workbook, the export still succeeds and keeps the file.
    // The one message it sends names the saved path.
    m_user->ShellOpens = false;
    EXPECT_TRUE(m_report->ExportExcel());
    EXPECT_FALSE(Unzip(Out("chosen.xlsx"), "xl/worksheets/sheet1.xml").empty());
    ASSERT_EQ(m_user->Messages.size(), 1u);
    EXPECT_NE(m_user->Messages[0].find(Out("chosen.xlsx")), std::string::npos);
}

}  // namespace

namespace {

// The footer's lines about the machine, read from a folder that stands for its root: a machine
// without a browser must not be said to have Firefox, and memory is counted in megabytes.
TEST(ReportMachineInfo, TheFooterSaysOnlyWhatTheMachineHas) {
    // A per-process folder under the temp directory serves as the root; it is cleared first so
    // files from an earlier run cannot count.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("tw-machine-info-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "proc");
    // Memory is read from MemAvailable and MemTotal, not MemFree. 1953125 kB × 1024 =
    // 2,000,000,000 bytes, shown as 2000MB; 7812500 kB gives 8000MB.
    std::ofstream(root / "proc/meminfo")
        << "MemTotal:        7812500 kB\nMemFree:  1 kB\nMemAvailable:    1953125 kB\n";
    EXPECT_EQ(GetFirefoxVersion(root.string()), "");
    EXPECT_EQ(GetBrowserText(root.string()), "none found");
    EXPECT_EQ(GetMemoryText(root.string()), "RAM 2000MB/8000MB");

    // An installation without its version says nothing either; the distribution's ESR counts.
    std::filesystem::create_directories(root / "usr/lib/firefox");
    // An application.ini without a Version line still gives "none found".
    std::ofstream(root / "usr/lib/firefox/application.ini") << "[App]\nName=Firefox\n";
    EXPECT_EQ(GetBrowserText(root.string()), "none found");
    std::filesystem::create_directories(root / "usr/lib/firefox-esr");
    // With Vendor and Version present in the esr folder, the text joins the vendor, the browser
    // name and the version.
    std::ofstream(root / "usr/lib/firefox-esr/application.ini")
        << "[App]\nVendor=Mozilla\nVersion=115.5.0esr\n";
    EXPECT_EQ(GetBrowserText(root.string()), "Mozilla Firefox 115.5.0esr");
    std::filesystem::remove_all(root);

    // The machine's own lines use the same units.
    const ReportFooterInfo info = CurrentReportFooterInfo();
    ASSERT_EQ(info.Hardware.size(), 3u);
    EXPECT_TRUE(info.Hardware[1].starts_with("RAM ") && info.Hardware[1].ends_with("MB"))
        << info.Hardware[1];
    EXPECT_TRUE(info.Hardware[2].starts_with("HDD ") && info.Hardware[2].ends_with("MB"))
        << info.Hardware[2];
}

}  // namespace
