// The report's choices and its window: columns and cells, the sort order and its label, the
// custom header lists, the profile, the private folder of the shown page, printing to PDF, and
// the frame's Reports tab.
#include <sys/stat.h>

#include <QComboBox>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>

#include "CaptureStore.h"
#include "ReportPageView.h"
#include "ReportPreview.h"
#include "features/ReportView.h"
#include "frame/MainFrame.h"
#include "kit/ribboncommands.h"
#include "report_test_support.h"

namespace {

// Hand-made items whose keys differ in exactly the way each sort case needs.
struct Items {
    std::vector<std::unique_ptr<HttpItem>> owned;
    std::vector<HttpItem*> list;
    // Ids count up from 1 in arrival order, and each item's Times run from 1000 + Id to 1100 + Id.
    // Id 1 therefore gets 1001 to 1101.
    HttpItem& Add(const std::string& url) {
        owned.push_back(std::make_unique<HttpItem>());
        HttpItem& item = *owned.back();
        item.Id = static_cast<uint32_t>(owned.size());
        item.Url = url;
        item.Times = Times(1000 + item.Id, 1000 + item.Id + 100);
        list.push_back(&item);
        return item;
    }
    // Sets the global sort code and all six custom header names before sorting, so no earlier
    // case's names linger. Unset names are empty. It sorts a copy of list and returns the ids in
    // the sorted order.
    std::vector<uint32_t> Sorted(int32_t code, std::array<std::string, 6> names = {}) const {
        SetReportSortType(code);
        for (int i = 0; i < 6; ++i) SetReportCustomHeaderName(i, names[i]);
        std::vector<const HttpItem*> items(list.begin(), list.end());
        SortReportItems(items);
        std::vector<uint32_t> ids;
        for (const HttpItem* item : items) ids.push_back(item->Id);
        return ids;
    }
};

class ReportChoicesTest : public ReportTest {};

TEST_F(ReportChoicesTest, CellTextsOfEveryColumnType) {
    HttpItem item;
    item.Url = "http://h.test/p";
    item.Host = "h.test";
    item.UserName = "alice";
    item.AppName = "browser *64";
    item.Method = "GET";
    item.Status = "200";
    item.HttpVersion = "1.1";
    // With a base of 5000, the offset is (5500-5000)/1000 = 0.500 and the duration
    // (6750-5500)/1000 = 1.250.
    item.Times = Times(5500, 6750);
    item.RequestHeader = "GET /p HTTP/1.1\r\nAccept: Text/HTML\r\n\r\n";  // 38 bytes
    item.RequestContentSize = 1000;
    item.ResponseHeader = "HTTP/1.1 200 OK\r\nContent-Type: Image/PNG\r\n\r\n";  // 44 bytes
    item.ResponseContentSize = 4039;  // 5121 bytes in all
    HttpItem unfinished;
    // An end time of 0 makes the numeric cells all "0.000" and the text cells empty.
    unfinished.Times = Times(5000, 0);

    const struct {
        int32_t type;
        std::string header;
        std::string title;
        std::string cell;
        std::string unfinishedCell;
    } cases[] = {
        {1, "", "#", "8", "8"},
        {2, "", "URL", "http://h.test/p", ""},
        {3, "", "Domain", "h.test", ""},
        {4, "", "User", "alice", ""},
        {5, "", "Application", "browser *64", ""},
        {6, "", "Method", "GET", ""},
        {7, "", "Status", "200", ""},
        {8, "", "Offset", "0.500", "0.000"},
        {9, "", "Duration", "1.250", "0.000"},
        {10, "", "Speed", "4.001", "0.000"},  // 5121 bytes in 1.25 s, in KB/s
        {11, "", "Size", "5.001", "0.000"},
        {12, "", "Version", "1.1", ""},
        {13, "accept", "Request: accept", "text/html", ""},
        {14, "Content-Type", "Response: Content-Type", "image/png", ""},
        {14, "X-Absent", "Response: X-Absent", "", ""},
        {15, "", "", "", ""},
    };
    // Each case checks the title, the cell for item, and the cell for unfinished, all at row 7.
    // The "#" column shows the row plus one, which is why it reads "8". Size is 5121/1024 =
    // 5.0009, shown as "5.001", and speed is 5121/1.25/1024 = 4.0008, shown as "4.001". Header
    // names match regardless of case, the title keeps the case it was given, and values come out
    // lower-cased. Type 15 gives an empty title and empty cells.
    for (const auto& c : cases) {
        const ReportColumn column{c.type, c.header};
        EXPECT_EQ(column.GetTitle(), c.title) << c.type;
        EXPECT_EQ(column.GetCellText(7, &item, 5000), c.cell) << c.type;
        EXPECT_EQ(column.GetCellText(7, &unfinished, 5000), c.unfinishedCell) << c.type;
    }
}

TEST_F(ReportChoicesTest, SortCodesOrderStablyAndAscending) {
    Items items;
    auto& a = items.Add("http://b.test/Zeta");
    auto& b = items.Add("http://B.test/alpha");
    auto& c = items.Add("http://a.test/ALPHA");
    auto& d = items.Add("http://a.test/alpha");
    a.Host = "B.test", b.Host = "b.test", c.Host = "a.test", d.Host = "A.test";
    a.Times = Times(40, 400), b.Times = Times(30, 0), c.Times = Times(20, 120),
    d.Times = Times(10, 510);
    a.ResponseContentSize = 300, b.ResponseContentSize = 100, c.ResponseContentSize = 300,
    d.ResponseContentSize = 200;
    a.RequestHeader = "GET / HTTP/1.1\r\nX-Key: b\r\n\r\n";
    b.RequestHeader = "GET / HTTP/1.1\r\nX-Key: A\r\n\r\n";
    c.RequestHeader = "GET / HTTP/1.1\r\n\r\n";
    d.RequestHeader = "GET / HTTP/1.1\r\nX-Key: a\r\n\r\n";
    a.ResponseHeader = "HTTP/1.1 200 OK\r\nServer: x\r\n\r\n";
    // Request headers differ in length: sizes are a 349, b 148, c 318, d 247.

    const struct {
        const char* name;
        int32_t code;
        std::array<std::string, 6> names;
        std::vector<uint32_t> order;
    } cases[] = {
        {"no sort keeps arrival order", 0, {}, {1, 2, 3, 4}},
        {"URL ignores case, ties keep arrival order", 2, {}, {3, 4, 2, 1}},
        {"domain ignores case", 3, {}, {3, 4, 1, 2}},
        {"offset by start time", 8, {}, {4, 3, 2, 1}},
        {"duration, unfinished as 0", 9, {}, {2, 3, 1, 4}},
        {"size", 11, {}, {2, 4, 3, 1}},
        {"custom request header #2, absent value first", 14, {"", "X-Key"}, {3, 2, 4, 1}},
        {"custom header named None sorts nothing", 13, {"None"}, {1, 2, 3, 4}},
        {"code 1 orders nothing", 1, {}, {1, 2, 3, 4}},
        {"code 19 orders nothing", 19, {}, {1, 2, 3, 4}},
        {"negative code orders nothing", -5, {}, {1, 2, 3, 4}},
    };
    // Each case is checked twice. First the whole order is compared. Then no item may compare less
    // than the one before it, which shows CompareForReportSort agrees with SortReportItems. Ids
    // are 1-based, hence list[id - 1]. Worked examples: the URLs of c and d differ only in case,
    // so they keep arrival order 3, 4, ahead of "B.test" and "b.test". For duration, b is
    // unfinished and counts as 0, before c at 100, a at 360 and d at 500. For code 14 with X-Key,
    // c has no value and comes first, then "A" (2) and "a" (4) tie ignoring case, then "b" (1).
    for (const auto& cs : cases) {
        EXPECT_EQ(items.Sorted(cs.code, cs.names), cs.order) << cs.name;
        // The pairwise comparison agrees with the sort.
        const auto order = items.Sorted(cs.code, cs.names);
        for (size_t i = 0; i + 1 < order.size(); ++i) {
            EXPECT_FALSE(
                CompareForReportSort(items.list[order[i + 1] - 1], items.list[order[i] - 1]))
                << cs.name << " at " << i;
        }
    }
}

TEST_F(ReportChoicesTest, SortLabels) {
    const struct {
        int32_t code;
        std::string label;
    } cases[] = {{0, ""},
                 {1, ""},
                 {2, "URL"},
                 {7, "Status Code"},
                 {12, "Version"},
                 {14, "Custom Request Header #2 - (Accept)"},
                 {18, "Custom Response Header #3 - (ETag)"},
                 {19, ""}};
    // The custom header names are set again on every pass. Index 1 supplies the label for code 14
    // (request #2) and index 5 the label for code 18 (response #3). Codes 0, 1 and 19 have no
    // label.
    for (const auto& c : cases) {
        SetReportSortType(c.code);
        SetReportCustomHeaderName(1, "Accept");
        SetReportCustomHeaderName(5, "ETag");
        EXPECT_EQ(GetSortLabel(), c.label) << c.code;
    }
}

TEST_F(ReportChoicesTest, ChoicesPersistAndDefaultsNeverOverwriteStoredValues) {
    {
        // These values are stored before the report exists, so the first show must load them
        // rather than the defaults.
        QSettings profile;
        profile.setValue("Settings/Reports/URL", 1);
        profile.setValue("Settings/Reports/ReqCustom2", "Accept");
        profile.setValue("Settings/Reports/Sorting", 9);
    }
    Items items;
    items.Add("http://a.test/").RequestHeader = "GET / HTTP/1.1\r\nAccept: */*\r\n\r\n";
    auto report = MakeReport(items.list);
    report->SaveSettings();  // not loaded yet: must not write the defaults
    EXPECT_EQ(QSettings().value("Settings/Reports/URL").toInt(), 1);

    // The first show loads the profile. Stored values win: URL on, sort 9, and request header #2
    // "Accept" from key ReqCustom2, at index 1. Values never stored get defaults, such as the ID
    // column on, "Host" at index 0 and "Content-Type" at index 3.
    report->ShowReport(0, 0);
    WaitForReport(*report);
    EXPECT_TRUE(report->ColumnFlag(REPORT_COLUMN_URL));
    EXPECT_TRUE(report->ColumnFlag(REPORT_COLUMN_ID)) << "defaults for values never stored";
    EXPECT_EQ(report->CustomHeader(0), "Host");
    EXPECT_EQ(report->CustomHeader(1), "Accept");
    EXPECT_EQ(report->CustomHeader(3), "Content-Type");
    EXPECT_EQ(CReportCtrl::SortType(), 9);

    report->ToggleColumnFlag(REPORT_COLUMN_URL);
    report->SetCustomHeader(4, "Server");
    CReportCtrl::SetSortType(3);
    report->PrepareItems();  // every run saves first
    // Response index 4 is saved as ResCustom2, since each side's keys count from 1. ID was never
    // stored before, and now holds its default of 1.
    QSettings profile;
    EXPECT_EQ(profile.value("Settings/Reports/URL").toInt(), 0);
    EXPECT_EQ(profile.value("Settings/Reports/ResCustom2").toString(), "Server");
    EXPECT_EQ(profile.value("Settings/Reports/Sorting").toInt(), 3);
    EXPECT_EQ(profile.value("Settings/Reports/ID").toInt(), 1);
}

TEST_F(ReportChoicesTest, SavedCustomHeaderIsKeptWhenNoItemCarriesIt) {
    // No item carries the header under ResCustom3, which the report holds at index 5.
    QSettings().setValue("Settings/Reports/ResCustom3", "X-Gone");
    Items items;
    items.Add("http://a.test/").ResponseHeader = "HTTP/1.1 200 OK\r\nServer: x\r\n\r\n";
    auto report = MakeReport(items.list);
    report->ShowReport(0, 0);
    WaitForReport(*report);
    EXPECT_EQ(report->CustomHeader(5), "X-Gone");
    // "None" comes first, then the headers the items carry, then the saved choice that no item
    // has.
    EXPECT_EQ(report->CustomHeaderChoices(5),
              (std::vector<std::string>{"None", "Server", "X-Gone"}));
    report->PrepareItems();
    EXPECT_EQ(QSettings().value("Settings/Reports/ResCustom3").toString(), "X-Gone")
        << "the next save keeps it";
    const auto& columns = report->Columns();
    ASSERT_FALSE(columns.empty());
    // The last column is the one for response header #3. Its cell is empty because the item has no
    // X-Gone header.
    EXPECT_EQ(columns.back().GetTitle(), "Response: X-Gone");
    EXPECT_EQ(columns.back().GetCellText(0, items.list[0], 0), "") << "an empty column";

    // A capture cleared and refilled: the choice is still there.
    items.list.clear();
    // With no items at all, the show still keeps the saved choice.
    report->ShowReport(0, 0);
    WaitForReport(*report);
    EXPECT_EQ(report->CustomHeader(5), "X-Gone");
}

TEST_F(ReportChoicesTest, HeaderListsKeepCaseVariantsAndSelectIgnoringCase) {
    QSettings().setValue("Settings/Reports/ReqCustom1", "ACCEPT");
    Items items;
    items.Add("http://a.test/").RequestHeader =
        "GET / HTTP/1.1\r\naccept: a\r\nNoColon\r\n: empty name\r\nHost: a.test\r\n\r\n";
    items.Add("http://b.test/").RequestHeader = "GET / HTTP/1.1\r\nAccept: b\r\n\r\n";
    auto report = MakeReport(items.list);
    std::array<QComboBox*, kReportCustomHeaderCount> combos{};
    std::vector<std::unique_ptr<QComboBox>> owned;
    for (auto& combo : combos) {
        owned.push_back(std::make_unique<QComboBox>());
        combo = owned.back().get();
    }
    report->SetCustomHeaderCombos(combos);
    report->ShowReport(0, 0);
    WaitForReport(*report);
    // The list keeps both case variants, sorted with capitals first: "Accept", "Host", then
    // "accept". The stored "ACCEPT" selects the first entry equal to it ignoring case.
    EXPECT_EQ(report->CustomHeaderChoices(0),
              (std::vector<std::string>{"None", "Accept", "Host", "accept"}));
    EXPECT_EQ(report->CustomHeader(0), "Accept") << "the first entry equal without case";
    ASSERT_EQ(combos[0]->count(), 4);
    EXPECT_EQ(combos[0]->currentText(), "Accept");
    EXPECT_EQ(combos[3]->currentText(), "Content-Type") << "kept though no response has it";

    // A choice in the combo is the report's choice.
    combos[0]->setCurrentIndex(3);
    EXPECT_EQ(report->CustomHeader(0), "accept");
    report->BuildColumns();
    // The request header #1 column sits after four other columns in this report.
    EXPECT_EQ(report->Columns()[0 + 4].GetTitle(), "Request: accept");
}

// A report window, in a parent of its own, over the transactions of HAR files.
class ReportWindowTest : public ReportTest {
protected:
    // Loads the files, their ids 200 apart so that two files never share one, and makes the
    // window; call with ASSERT_NO_FATAL_FAILURE. (Made here, not with the fixture: widgets need
    // the application that the fixture's set-up makes.)
    void OpenReport(std::initializer_list<std::string> hars) {
        session = std::make_unique<LoadedSession>();
        // Ids start at 1 and step by 200 for each file, so the first file's items start at 1 and
        // the second's at 201.
        uint32_t next = 1;
        for (const std::string& har : hars) {
            ASSERT_TRUE(session->AddHar(har, next)) << har;
            next += 200;
        }
        parent = std::make_unique<QWidget>();
        report = MakeReport(session->Items());
        // The report is created inside the fixture's own parent widget, which is checked later as
        // its parent.
        ASSERT_TRUE(report->Create(parent.get()));
    }
    // Shows the report from the store's first time, so offsets are counted from the earliest
    // transaction.
    void ShowReport() { report->ShowReport(session->Store().Statistics().FirstTime, 0); }
    void TearDown() override {
        // The report goes before its parent, and both before the items they show.
        report.reset();
        parent.reset();
        session.reset();
        ReportTest::TearDown();
    }

    std::unique_ptr<LoadedSession> session;
    std::unique_ptr<QWidget> parent;
    std::unique_ptr<CReportCtrl> report;
};

TEST_F(ReportWindowTest, RefreshShowsTheRowsWithTheChoicesOfTheMoment) {
    ASSERT_NO_FATAL_FAILURE(OpenReport({ReportDataPath("session.har")}));
    EXPECT_EQ(report->parent(), parent.get());
    EXPECT_EQ(report->objectName(), "173");
    EXPECT_TRUE(report->ShowsStartPage());
    EXPECT_NE(ShownText(*report).indexOf("Please select the Report Columns"), -1)
        << "the start page before the first refresh";

    ShowReport();
    EXPECT_FALSE(report->ShowsStartPage());
    EXPECT_NE(ShownText(*report).indexOf("fiddlerstartmarker.com"), -1);
    // One report row per loaded item.
    EXPECT_EQ(report->Table().RowCount(), session->Items().size());

    // A second refresh shows the new choices.
    const auto titles = [&] {
        std::vector<std::string> list;
        for (const ReportColumn& column : report->Table().Columns())
            list.push_back(column.GetTitle());
        return list;
    };
    const std::vector<std::string> before = titles();
    EXPECT_EQ(std::count(before.begin(), before.end(), "User"), 0);
    // Setting the flag alone changes nothing on screen. The new column appears only after Refresh
    // has run and finished.
    report->SetColumnFlag(REPORT_COLUMN_USER, true);
    ASSERT_TRUE(report->Refresh());
    WaitForReport(*report);
    const std::vector<std::string> after = titles();
    EXPECT_EQ(std::count(after.begin(), after.end(), "User"), 1);
    EXPECT_TRUE(m_user->Messages.empty());
}

// Runs a command-line tool and waits up to 30 seconds for it. A timeout or a non-zero exit code
// gives an empty string, so callers see -1 pages or fail to find their text.
std::string RunTool(const QString& program, const QStringList& arguments) {
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0) return {};
    return tool.readAllStandardOutput().toStdString();
}

// Reads the number after "Pages:" in the pdfinfo output, or returns -1 when that line is missing.
int PdfPages(const QString& pdf) {
    const QString info = QString::fromStdString(RunTool("pdfinfo", {pdf}));
    const auto match = QRegularExpression("Pages:\\s+(\\d+)").match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// "-layout" keeps each printed row on one line of text, and "-" sends the text to standard output.
// first and last are inclusive page numbers.
std::string PdfText(const QString& pdf, int first, int last) {
    return RunTool("pdftotext", {"-layout", "-f", QString::number(first), "-l",
                                 QString::number(last), pdf, "-"});
}

// Counts the occurrences of word that have whitespace, or the start or end of the text, on both
// sides. For example, "GET GETX GET" counts 2, and "GET," is not counted. The search resumes one
// character after each hit.
size_t CountWord(const std::string& text, const std::string& word) {
    size_t count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool startsWord = at == 0 || std::isspace(static_cast<unsigned char>(text[at - 1]));
        const size_t after = at + word.size();
        const bool endsWord =
            after == text.size() || std::isspace(static_cast<unsigned char>(text[after]));
        if (startsWord && endsWord) ++count;
    }
    return count;
}

TEST_F(ReportWindowTest, PrintsTheWholeShownPageToPdf) {
    ASSERT_NO_FATAL_FAILURE(
        OpenReport({SharedHarPath("softwareishard.com.har"), SharedHarPath("noPages.har")}));
    ASSERT_GT(session->Items().size(), 100u);
    size_t gets = 0;
    for (const HttpItem* item : session->Items()) gets += item->Method == "GET";
    ASSERT_GT(gets, 0u);

    const auto print = [&](const std::string& name) {
        const QString pdf = QString::fromStdString(Out(name));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        report->PrintTo(printer);
        return pdf;
    };
    // Printing before any show prints the start page: exactly one page carrying its prompt.
    const QString start = print("start.pdf");
    EXPECT_EQ(PdfPages(start), 1);
    EXPECT_NE(PdfText(start, 1, 1).find("Please select the Report Columns"), std::string::npos);

    ShowReport();
    const QString full = print("report.pdf");
    const int pages = PdfPages(full);
    ASSERT_GE(pages, 3) << "a report of " << session->Items().size() << " rows on one page?";
    // Every row is printed, not only what the window shows: one "GET" per GET item in the
    // Method column, over all pages.
    EXPECT_EQ(CountWord(PdfText(full, 1, pages), "GET"), gets);
    EXPECT_NE(PdfText(full, 1, 1).find("Tracewell Report"), std::string::npos);
    // The page's pixel sizes are screen pixels: its 11 px text prints about 8 points high, not
    // shrunk to the printer's dots (0.7 points at 1200 dpi).
    const QString boxes =
        QString::fromStdString(RunTool("pdftotext", {"-bbox", "-f", "1", "-l", "1", full, "-"}));
    const auto word =
        QRegularExpression("yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">GET<")
            .match(boxes);
    ASSERT_TRUE(word.hasMatch());
    // The bounding box of the first "GET" on page 1 is in points. Its height must fall between 6
    // and 14, around the expected 8.
    const double height = word.captured(2).toDouble() - word.captured(1).toDouble();
    EXPECT_GT(height, 6.0);
    EXPECT_LT(height, 14.0);
    EXPECT_NE(PdfText(full, pages, pages).find("This report was generated by the"),
              std::string::npos);
}

// Runs the report's preview and calls look with its dialog from inside the preview's own event
// loop once it is up and has drawn; look returns true when it closed the preview.
void WithPreview(CReportCtrl& report, const std::function<bool(ReportPreviewDialog&)>& look) {
    // PrintPreview blocks in the dialog's own modal loop, so the 10 ms timer runs inside it. It
    // skips ticks until the dialog has painted a page, and stops polling once look returns true.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<ReportPreviewDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->View().PagesPainted() == 0) return;  // not drawn yet
        if (look(*dialog)) poll.stop();
    });
    poll.start();
    report.PrintPreview();
}

TEST_F(ReportWindowTest, PreviewShowsThePrintedPagesDrawingOnlyThoseInSight) {
    ASSERT_NO_FATAL_FAILURE(
        OpenReport({SharedHarPath("softwareishard.com.har"), SharedHarPath("noPages.har")}));
    ShowReport();
    WaitForReport(*report);
    // The same paper as the preview's printer: its page count is the printed one.
    const QString pdf = QString::fromStdString(Out("preview.pdf"));
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        // Uses the orientation the preview will choose, so the PDF's page count can be compared
        // with the preview's.
        report->ChoosePageOrientation(printer);
        ASSERT_TRUE(report->PrintTo(printer));
    }
    const int printed = PdfPages(pdf);
    // Fewer pages would let a view that draws every page pass.
    ASSERT_GE(printed, 4) << session->Items().size() << " rows";

    int pages = -1, current = -1, openedAt = -1;
    long long paintedAtOpen = -1, paintedAtEnd = -1;
    WithPreview(*report, [&](ReportPreviewDialog& dialog) {
        pages = dialog.PageCount();
        openedAt = dialog.View().CurrentPage();
        paintedAtOpen = dialog.View().PagesPainted();
        // Jumps to the last page, lets pending events run, then forces a repaint so that any page
        // now in sight is drawn before the count is read again.
        dialog.View().ShowPage(pages - 1);
        QApplication::processEvents();
        dialog.View().viewport()->repaint();
        current = dialog.View().CurrentPage();
        paintedAtEnd = dialog.View().PagesPainted();
        dialog.close();
        return true;
    });
    EXPECT_EQ(pages, printed);
    EXPECT_EQ(openedAt, 0) << "the preview opens at the first page";
    // Fewer pages painted at opening than exist in all shows that only the visible pages are
    // drawn.
    EXPECT_LT(paintedAtOpen, printed) << "every page drawn when the preview opened";
    EXPECT_EQ(current, printed - 1);
    EXPECT_GT(paintedAtEnd, paintedAtOpen) << "the last page was not drawn when shown";
}

TEST_F(ReportWindowTest, PreviewClosesWhenTheCaptureFreesItsItems) {
    ASSERT_NO_FATAL_FAILURE(OpenReport({SharedHarPath("noPages.har")}));
    ShowReport();
    WaitForReport(*report);
    bool cleared = false, forced = false;
    WithPreview(*report, [&](ReportPreviewDialog& dialog) {
        // look is called on every tick until it returns true. The cleared flag makes sure the
        // clear is sent only once.
        if (cleared) return false;
        cleared = true;
        report->NoteItemsCleared();  // must close the preview: its pages read those rows
        // Only so that a failure ends: a preview still open later was not closed by the clear.
        QTimer::singleShot(5000, &dialog, [&] {
            forced = true;
            dialog.close();
        });
        return true;
    });
    EXPECT_TRUE(cleared);
    EXPECT_FALSE(forced);
    // No modal widget remains, so the preview really closed.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(ReportWindowTest, WideReportPrintsLandscapeWithEveryCellOnOneLine) {
    ASSERT_NO_FATAL_FAILURE(OpenReport({ReportDataPath("session.har")}));
    ShowReport();
    WaitForReport(*report);

    const auto print = [&](const std::string& name) {
        const QString pdf = QString::fromStdString(Out(name));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        report->ChoosePageOrientation(printer);
        EXPECT_TRUE(report->PrintTo(printer));
        return std::make_pair(pdf, printer.pageLayout().orientation());
    };
    // The default columns fit a portrait page.
    EXPECT_EQ(print("narrow.pdf").second, QPageLayout::Portrait);

    // Every column: too wide for portrait. Six rows fit one landscape page, and no number or
    // word of a cell is broken over two lines.
    for (int type = 1; type <= kReportFixedColumnCount; ++type) report->SetColumnFlag(type, true);
    for (int i = 0; i < kReportCustomHeaderCount; ++i)
        report->SetCustomHeader(i, i < 3 ? "Accept" : "Server");
    ASSERT_TRUE(report->Refresh());
    WaitForReport(*report);
    ASSERT_EQ(report->Table().Columns().size(), 18u);
    const auto [wide, orientation] = print("wide.pdf");
    EXPECT_EQ(orientation, QPageLayout::Landscape);
    EXPECT_EQ(PdfPages(wide), 1);
    const std::string text = PdfText(wide, 1, 1);
    const ReportTable& table = report->Table();
    for (size_t row = 0; row < table.RowCount(); ++row) {
        for (size_t c = 0; c < table.Columns().size(); ++c) {
            // Only numeric cells are checked. Each must appear on the page with a space before it,
            // so a number split over two lines is not found. Words are checked below through "
            // Method " and a host name.
            if (!table.Columns()[c].IsNumber()) continue;
            const std::string cell(table.Cell(row, c));
            EXPECT_NE(text.find(" " + cell), std::string::npos) << "row " << row << ": " << cell;
        }
    }
    EXPECT_NE(text.find(" Method "), std::string::npos);
    EXPECT_NE(text.find(" mitmproxy.org "), std::string::npos);
}

// A main frame with the report view in its Reports tab.
class ReportFrameTest : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        FrameViews views;
        views.trayAvailable = [] { return false; };
        // The lambda reads frame when it is called. frame is only assigned on the next line, so
        // the view must not call it during construction.
        AddReportView(views, [this]() { return frame.get(); });
        frame = std::make_unique<CMainFrame>(m_settings, std::move(views));
        ASSERT_TRUE(frame->Create());
        // The report window is looked up among the frame's main views.
        report = qobject_cast<CReportCtrl*>(frame->MainView(173));
        ASSERT_NE(report, nullptr) << "the Reports tab holds the report window";
        report->SetFooterInfoSource(FixedFooter);
    }
    void TearDown() override {
        // Shutdown runs only if SetUp got as far as making the frame.
        if (frame) frame->Shutdown();
        frame.reset();
        ReportTest::TearDown();
    }

    AppSettings m_settings;
    std::unique_ptr<CMainFrame> frame;
    CReportCtrl* report = nullptr;
};

TEST_F(ReportFrameTest, ReportsTabShowsTheReportOfTheFramesItems) {
    HttpItem* item = frame->Store().NewItem(7, Times(1000, 1500));
    item->Url = "http://frame.test/page";
    item->Host = "frame.test";
    // Selecting the tab is enough to show the report, with no explicit refresh.
    frame->MainTabs()->setCurrentIndex(2);
    EXPECT_NE(ShownText(*report).indexOf("frame.test"), -1) << ShownText(*report).toStdString();

    // Clearing the capture while the report shows takes the items off the page too.
    QAction* clear = frame->Commands()->Action(32783);
    ASSERT_NE(clear, nullptr);
    ASSERT_TRUE(clear->isEnabled());
    clear->trigger();
    EXPECT_TRUE(frame->Store().Items().empty());
    EXPECT_EQ(ShownText(*report).indexOf("frame.test"), -1);
    EXPECT_FALSE(report->ShowsStartPage()) << "an empty report, not the start page";
    EXPECT_EQ(report->Table().RowCount(), 0u);
    // Bytes counts the memory held for cell texts, so 0 means the rows' texts were freed along
    // with the items.
    EXPECT_EQ(report->Table().Bytes(), 0u) << "the rows' memory went with the items";
    EXPECT_TRUE(m_user->Messages.empty());
}

// The capture cleared while the grid is on show: the report, out of sight, lets go of its rows and
// their texts' blocks at once, not only when it is shown again.
TEST_F(ReportFrameTest, AClearWhileAnotherTabIsShownEmptiesTheReport) {
    for (uint32_t id = 1; id <= 40; ++id) {
        HttpItem* item = frame->Store().NewItem(id, Times(1000 + id, 1500 + id));
        item->Url = "http://hidden.test/" + std::to_string(id);
        item->Host = "hidden.test";
    }
    frame->MainTabs()->setCurrentIndex(2);
    // Lets the stepwise build finish so that all 40 rows and their texts exist before the clear.
    WaitForReport(*report);
    ASSERT_EQ(report->Table().RowCount(), 40u);
    ASSERT_GT(report->Table().Bytes(), 0u) << "no cells made: the test proves nothing";

    // Another tab is selected before the clear, so the report is out of sight when the items go.
    frame->MainTabs()->setCurrentIndex(0);
    QAction* clear = frame->Commands()->Action(32783);
    ASSERT_NE(clear, nullptr);
    clear->trigger();
    EXPECT_TRUE(frame->Store().Items().empty());
    EXPECT_EQ(report->Table().RowCount(), 0u) << "the report still points at freed items";
    EXPECT_EQ(report->Table().Bytes(), 0u) << "the rows' memory outlived the items";

    // Showing the report again must not bring back the cleared host.
    frame->MainTabs()->setCurrentIndex(2);
    EXPECT_EQ(ShownText(*report).indexOf("hidden.test"), -1) << ShownText(*report).toStdString();
}

TEST_F(ReportFrameTest, TabSwitchReturnsWithTheFirstScreenAndMakesTheRestFromTheEventLoop) {
    frame->resize(1200, 800);
    frame->show();  // Thousands of rows: far more than one screen, so a report made in one piece
                    // would have
    // them all made when the switch returns.
    constexpr uint32_t kRows = 5000;
    for (uint32_t id = 1; id <= kRows; ++id) {
        HttpItem* item = frame->Store().NewItem(id, Times(1000 + id, 1500 + id));
        item->Url = "http://rows.test/" + std::to_string(id);
        item->Host = "rows.test";
        item->RequestHeader = "GET / HTTP/1.1\r\nX-Row: " + std::to_string(id) + "\r\n\r\n";
    }

    frame->MainTabs()->setCurrentIndex(2);
    const ReportTable& table = report->Table();
    ASSERT_FALSE(report->ShowsStartPage());
    EXPECT_EQ(table.RowCount(), kRows);
    // The page view's visible row count sets the lower bound: at least one screen of rows is built
    // when the switch returns, but not all 5000.
    const size_t firstScreen = static_cast<size_t>(report->PageView().VisibleRows());
    EXPECT_GE(table.BuiltRows(), firstScreen) << "the first screen is there at once";
    EXPECT_LT(table.BuiltRows(), size_t{kRows}) << "the rest waits for the event loop";
    EXPECT_TRUE(report->Building());
    // Row 0 is already built, and its column 1 holds the host.
    EXPECT_EQ(table.Cell(0, 1), "rows.test");

    WaitForReport(*report);
    ASSERT_EQ(table.BuiltRows(), size_t{kRows});
    // After the loop finishes, the last row's first column shows its id, 5000.
    EXPECT_EQ(table.Cell(kRows - 1, 0), std::to_string(kRows));
    EXPECT_EQ(report->CustomHeaderChoices(1), (std::vector<std::string>{"None", "X-Row"}))
        << "the header lists were made in steps too";

    // Cleared while a new run is half made: the run ends and holds nothing.
    ASSERT_TRUE(report->Refresh());
    ASSERT_TRUE(report->Building());
    QAction* clear = frame->Commands()->Action(32783);
    ASSERT_NE(clear, nullptr);
    clear->trigger();
    WaitForReport(*report);
    EXPECT_EQ(table.RowCount(), 0u);
    EXPECT_EQ(table.Bytes(), 0u);
}

}  // namespace
