#include <QFontMetrics>
#include <QSettings>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <unordered_map>

#include "AppSettings.h"
#include "HttpHelpers.h"
#include "grid/GridStream.h"
#include "grid/RowHighlighting.h"
#include "grid_test_support.h"

namespace {

class GridStreamTest : public GridTestBase {};

TEST_F(GridStreamTest, ColumnsOfTheFlatGrid) {
    CGridStream grid(m_items);
    Watch(grid);
    struct Column {
        int id;
        const char* caption;
        int width;
        Qt::Alignment alignment;
    } const expected[] = {
        {1, "", 15, Qt::AlignLeft},
        {3, "Offset (sec)", 100, Qt::AlignRight},
        {4, "Duration (sec)", 100, Qt::AlignRight},
        {8, "Method", 90, Qt::AlignHCenter},
        {9, "URL", 360, Qt::AlignLeft},
        {12, "Type", 100, Qt::AlignLeft},
        {13, "Status", -1, Qt::AlignRight},  // checked below
        {5, "Size (kb)", 100, Qt::AlignRight},
        {14, "Speed (kb/sec)", 120, Qt::AlignRight},
        {6, "User", 90, Qt::AlignLeft},
        {7, "Application", 120, Qt::AlignLeft},
        {10, "Domain", 160, Qt::AlignLeft},
        {11, "IP Address", 120, Qt::AlignLeft},
    };
    const ReportModel& model = grid.Grid->Model();
    ASSERT_EQ(model.ColumnCount(), 13);
    for (int i = 0; i < 13; ++i) {
        const Column& c = expected[i];
        EXPECT_EQ(model.Column(i).Id, c.id) << i;
        EXPECT_EQ(model.Column(i).Caption, QString::fromLatin1(c.caption)) << i;
        if (c.width > 0) {
            EXPECT_EQ(grid.Grid->Header()->sectionSize(i), c.width) << i;
        }
        EXPECT_EQ(grid.Grid->Header()->visualIndex(i), i) << i;
        EXPECT_EQ(
            model.headerData(i, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() &
                Qt::AlignHorizontal_Mask,
            c.alignment)
            << i;
        EXPECT_EQ(grid.ColumnById(c.id), i);
    }
    // The Status column shows the longest status the program writes, in bold, uncut.
    QFont bold = grid.Grid->View()->font();
    bold.setBold(true);
    const int status = grid.Grid->Header()->sectionSize(grid.ColumnById(13));
    EXPECT_GE(status, 90);
    EXPECT_GT(status, QFontMetrics(bold).horizontalAdvance("connection failed"));
    EXPECT_FALSE(model.Column(0).Sortable);
    EXPECT_EQ(grid.ColumnById(1), grid.IconColumn);
    for (int missing : {0, 2, 15, -1}) EXPECT_EQ(grid.ColumnById(missing), -1) << missing;
    // First start: flat, sorted by offset ascending.
    EXPECT_EQ(grid.TreeMode, 0);
    EXPECT_EQ(model.SortColumn(), 1);
    EXPECT_EQ(model.SortOrder(), Qt::AscendingOrder);
    EXPECT_EQ(grid.Grid->View()->EmptyText(),
              "There is no data yet. Please run your web browser and open a web site.");
}

// Cell texts of a finished, an unfinished and a failed transaction, when added and after the
// update that the capture path sends once more of the transaction is known.
TEST_F(GridStreamTest, CellTextsBeforeAndAfterAnUpdate) {
    HttpItem& finished = m_items.Add(1, "http://Example.com:8080/a/page.html?x=1", 3500);
    finished.RequestHeader = std::string(512, 'q');
    finished.RequestContentSize = 1024;
    finished.ResponseHeader = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
    finished.ResponseHeader.resize(512, ' ');
    finished.ResponseContentSize = 2048;
    finished.ResponseContentType = "text/html";

    HttpItem& unfinished = m_items.Add(2, "http://h/upload", 2000);
    unfinished.Method = "POST";
    unfinished.Status = "";
    unfinished.RequestContentSize = 300;
    unfinished.Times.ReceiveEnd = 0;  // no response yet

    HttpItem& failed = m_items.Add(3, "", 0);
    failed.Method = failed.Status = failed.RequestHeader = "";
    failed.ConnectionFailed = 1;
    failed.IsClient = 0;
    failed.Times = {};
    failed.Times.ConnectStart = 4000;
    failed.Times.SessionStart = 1000;

    CGridStream grid(m_items);
    Watch(grid);
    for (uint32_t id : {1u, 2u, 3u}) grid.AddItem(m_items.Find(id), 1000);
    grid.RefreshKeepSelection(true);

    using Row = std::vector<std::pair<int, const char*>>;
    auto expectRow = [&](uint32_t id, const Row& row, const char* when) {
        for (const auto& [column, text] : row) {
            EXPECT_EQ(Cell(grid, id, column), QString::fromUtf8(text))
                << "item " << id << ", column " << column << ", " << when;
        }
    };
    expectRow(1,
              {{3, "2.500"},
               {4, "0.100"},
               {8, "GET"},
               {9, "http://Example.com:8080/a/page.html?x=1"},
               {12, "text/html"},
               {13, "200"},
               {5, "3.000"},    // bodies: (1024 + 2048) / 1024
               {14, "30.000"},  // the same bodies, 3072 bytes in 0.1 s
               {6, "user"},
               {7, "app *64"},
               {10, "Example.com"},
               {11, "10.0.0.1:80"},
               {1, ""}},
              "added");
    // No duration yet: no speed either (not 0 kb/sec, which reads as a stalled transfer).
    expectRow(2, {{3, "1.000"}, {4, "0.000"}, {13, ""}, {5, "0.293"}, {14, ""}}, "added");
    expectRow(3, {{3, "3.000"}, {4, "0.000"}, {8, ""}, {9, ""}, {5, "0.000"}, {14, ""}}, "added");

    const ReportModel& model = grid.Grid->Model();
    EXPECT_EQ(model.CellImage(grid.FindRow(1), grid.IconColumn), -1);
    EXPECT_EQ(model.CellTooltip(grid.FindRow(1), grid.IconColumn), "Outgoing connection");
    EXPECT_EQ(model.CellImage(grid.FindRow(3), grid.IconColumn), 1);
    EXPECT_EQ(model.CellTooltip(grid.FindRow(3), grid.IconColumn), "Incoming connection");
    EXPECT_EQ(model.CellImage(grid.FindRow(1), grid.ColumnById(9)),
              static_cast<int>(ContentCategory::Html));

    // The response arrives for item 2; item 1 gets bookmarked; item 3 stays failed.
    unfinished.Status = "404";
    unfinished.ResponseContentType = "image/png";
    unfinished.ResponseContentSize = 724;
    unfinished.ResponseHeader = "HTTP/1.1 404 Not Found\r\nContent-Type: image/png\r\n\r\n";
    unfinished.ResponseHeader.resize(100, ' ');
    unfinished.Times.ReceiveEnd = 2200;
    unfinished.Times.SendStart = 2100;  // a start that moved must not move the row's offset
    finished.Bookmarked = 1;
    finished.BookmarkComment = "look here";
    for (uint32_t id : {1u, 2u, 3u}) grid.UpdateItem(m_items.Find(id));
    grid.RefreshKeepSelection(true);

    expectRow(2,
              {{3, "1.000"},
               {4, "0.100"},
               {12, "image/png"},
               {13, "404"},
               {5, "1.000"},     // (300 + 724) / 1024: still the bodies, as when added
               {14, "10.000"}},  // the same bytes in 0.1 s
              "updated");
    expectRow(1, {{3, "2.500"}, {5, "3.000"}, {14, "30.000"}}, "updated");
    expectRow(3, {{5, "0.000"}, {4, "0.000"}}, "updated");
    EXPECT_EQ(model.CellImage(grid.FindRow(1), grid.IconColumn), 0);
    EXPECT_EQ(model.CellTooltip(grid.FindRow(1), grid.IconColumn), "look here");
    EXPECT_EQ(model.CellImage(grid.FindRow(2), grid.ColumnById(9)),
              static_cast<int>(ContentCategory::Image));
    // Updating an item the grid never saw changes nothing.
    HttpItem& stranger = m_items.Add(99, "http://h/x");
    grid.UpdateItem(&stranger);
    grid.RefreshKeepSelection(true);
    EXPECT_EQ(grid.FindRow(99), CGridControl::kNoRow);
    EXPECT_EQ(grid.Grid->Model().rowCount(), 3);
}

struct ReferrerStep {
    const char* url;
    const char* referer;  // "" for none
    const char* user;
    int parent;  // index of the step whose row is the parent, -1 for the top level
};

struct ReferrerCase {
    const char* name;
    int treeMode;
    std::vector<ReferrerStep> steps;
};

void RunReferrerCase(MapItems& items, CGridStream& grid, const ReferrerCase& c) {
    grid.Clear();
    items.Items.clear();
    grid.SetTreeMode(c.treeMode);
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const ReferrerStep& step = c.steps[i];
        HttpItem& item = items.Add(static_cast<uint32_t>(i + 1), step.url, 1000 + 10 * i);
        item.UserName = step.user;
        if (*step.referer) {
            item.RequestHeader =
                std::string("GET / HTTP/1.1\r\nReferer: ") + step.referer + "\r\n\r\n";
        }
        grid.AddItem(&item, 0);
    }
    grid.RefreshKeepSelection(true);
    const ReportModel& model = grid.Grid->Model();
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const uint32_t record = grid.FindRow(static_cast<uint32_t>(i + 1));
        const int expected = c.steps[i].parent;
        const uint32_t parent =
            expected < 0 ? CGridControl::kNoRow : grid.FindRow(static_cast<uint32_t>(expected + 1));
        EXPECT_EQ(model.Parent(record), parent) << c.name << ", step " << i;
        if (expected >= 0) {
            EXPECT_TRUE(model.IsExpanded(parent)) << c.name;
            EXPECT_TRUE(grid.Grid->View()->isExpanded(model.IndexOfRecord(parent))) << c.name;
        }
    }
}

// Two URLs whose row keys (a 32-bit hash of user, application and URL) are equal.
std::pair<std::string, std::string> CollidingUrls() {
    std::unordered_map<uint32_t, std::string> seen;
    HttpItem probe;
    probe.UserName = "u";
    probe.AppName = "app *64";
    for (int i = 0;; ++i) {
        const std::string url = "http://h/" + std::to_string(i);
        const uint32_t key = CGridControl::MakeRowKey(probe, url);
        auto [it, added] = seen.emplace(key, url);
        if (!added) return {it->second, url};
    }
}

TEST_F(GridStreamTest, ReferrerTree) {
    const auto [first, second] = CollidingUrls();
    ASSERT_NE(first, second);
    const std::vector<ReferrerCase> cases = {
        {"referrer in another case",
         1,
         {{"http://h/A", "", "u", -1}, {"http://h/b", "HTTP://H/a", "u", 0}}},
        {"referrer that names no URL",
         1,
         {{"http://h/a", "", "u", -1}, {"http://h/b", "http://h/zzz", "u", -1}}},
        {"referrer of another user",
         1,
         {{"http://h/a", "", "u", -1}, {"http://h/b", "http://h/a", "v", -1}}},
        {"flat mode ignores the referrer",
         0,
         {{"http://h/a", "", "u", -1}, {"http://h/b", "http://h/a", "u", -1}}},
        {"the later of two equal URLs",
         1,
         {{"http://h/a", "", "u", -1},
          {"http://h/a", "", "u", -1},
          {"http://h/b", "http://h/a", "u", 1}}},
        {"a chain of referrers",
         1,
         {{"http://h/a", "", "u", -1},
          {"http://h/b", "http://h/a", "u", 0},
          {"http://h/c", "http://h/b", "u", 1}}},
        // The key is a hash: another URL with the same key is not the referrer.
        {"same key, other URL",
         1,
         {{first.c_str(), "", "u", -1}, {"http://h/x", second.c_str(), "u", -1}}},
        {"both URLs of a key are kept apart",
         1,
         {{first.c_str(), "", "u", -1},
          {second.c_str(), "", "u", -1},
          {"http://h/x", first.c_str(), "u", 0},
          {"http://h/y", second.c_str(), "u", 1}}},
    };
    CGridStream grid(m_items);
    Watch(grid);
    for (const ReferrerCase& c : cases) RunReferrerCase(m_items, grid, c);
}

// A row keeps its offset in four bytes of milliseconds; offsets that do not fit (a session
// restored from last month, a clock set back) must still read exactly as they came, and the
// value that marks "kept elsewhere" must not be taken for a plain one.
TEST_F(GridStreamTest, OffsetsFarFromTheFirstTimeReadExactly) {
    const int64_t first = 1'700'000'000'000;  // a real clock's milliseconds
    const int64_t deltas[] = {0,
                              1,
                              -1,
                              2500,
                              INT32_MAX,
                              int64_t{INT32_MAX} + 1,
                              INT32_MIN,  // the marker's own value
                              int64_t{INT32_MIN} + 1,
                              int64_t{INT32_MIN} - 1,
                              40LL * 24 * 3600 * 1000,
                              -400LL * 24 * 3600 * 1000};
    const uint32_t n = std::size(deltas);
    for (uint32_t i = 0; i < n; ++i)
        m_items.Add(i + 1, "http://h/" + std::to_string(i), first + deltas[i]);
    CGridStream grid(m_items);
    Watch(grid);
    auto expectOffsets = [&](const char* when) {
        grid.RefreshKeepSelection(true);
        for (uint32_t i = 0; i < n; ++i) {
            char text[64];
            std::snprintf(text, sizeof text, "%.3f", static_cast<double>(deltas[i]) / 1000.0);
            EXPECT_EQ(Cell(grid, i + 1, 3), QString::fromLatin1(text)) << deltas[i] << ", " << when;
        }
        // Sorted by offset (the grid's own order), the rows follow the deltas.
        std::vector<uint32_t> byDelta(n);
        for (uint32_t i = 0; i < n; ++i) byDelta[i] = i + 1;
        std::stable_sort(byDelta.begin(), byDelta.end(),
                         [&](uint32_t a, uint32_t b) { return deltas[a - 1] < deltas[b - 1]; });
        const ReportModel& model = grid.Grid->Model();
        for (int row = 0; row < static_cast<int>(n); ++row) {
            EXPECT_EQ(model.ItemData(model.RecordOfIndex(model.index(row, 0))), byDelta[row])
                << "row " << row << ", " << when;
        }
    };
    for (uint32_t id = 1; id <= n; ++id) grid.AddItem(m_items.Find(id), first);
    expectOffsets("added in id order");
    // After a clear the records are numbered anew: a record that held a far offset now holds a
    // near one and the other way round.
    grid.Clear();
    for (uint32_t id = n; id >= 1; --id) grid.AddItem(m_items.Find(id), first);
    expectOffsets("added again in reverse");
}

// A tooltip is kept in a byte per cell while the grid has few distinct ones; bookmark comments
// can make hundreds, and each cell must still show its own, also when it changes between a
// common text and a rare one.
TEST_F(GridStreamTest, HundredsOfDistinctTooltipsStayWithTheirCells) {
    const uint32_t n = 600;
    for (uint32_t id = 1; id <= n; ++id) {
        HttpItem& item = m_items.Add(id, "http://h/" + std::to_string(id), 1000 + id);
        item.Bookmarked = 1;
        item.BookmarkComment = "note " + std::to_string(id);
    }
    CGridStream grid(m_items);
    Watch(grid);
    for (uint32_t id = 1; id <= n; ++id) grid.AddItem(m_items.Find(id), 1000);
    const ReportModel& model = grid.Grid->Model();
    auto tooltip = [&](uint32_t id) {
        return model.CellTooltip(grid.FindRow(id), grid.IconColumn);
    };
    for (uint32_t id = 1; id <= n; ++id) ASSERT_EQ(tooltip(id), "note " + std::to_string(id));
    // Early and late cells lose their bookmark, then early ones take a comment met late.
    for (uint32_t id : {1u, 2u, 300u, 599u, 600u}) {
        m_items.Items[id]->Bookmarked = 0;
        grid.UpdateItem(m_items.Find(id));
        EXPECT_EQ(tooltip(id), "Outgoing connection") << id;
    }
    for (uint32_t id : {1u, 2u}) {
        HttpItem& item = *m_items.Items[id];
        item.Bookmarked = 1;
        item.BookmarkComment = "note 555";
        grid.UpdateItem(&item);
        EXPECT_EQ(tooltip(id), "note 555") << id;
    }
    EXPECT_EQ(tooltip(3), "note 3");
    EXPECT_EQ(tooltip(598), "note 598");
    EXPECT_EQ(model.CellImage(grid.FindRow(598), grid.IconColumn), 0);
    grid.Clear();
    grid.AddItem(m_items.Find(600), 1000);
    EXPECT_EQ(tooltip(600), "Outgoing connection");
}

TEST_F(GridStreamTest, ATransferThatTookNoTimeHasNoSpeedAndIsNotMarkedSlow) {
    CGridStream grid(m_items);
    HttpItem& instant = m_items.Add(1, "http://a.b/", 1000);
    instant.Times.ReceiveEnd = instant.Times.SendStart;  // done as it started
    HttpItem& timed = m_items.Add(2, "http://a.b/2", 1000);
    grid.AddItem(&instant, 0);
    grid.AddItem(&timed, 0);
    grid.RefreshKeepSelection(true);
    ASSERT_EQ(GetDurationSec(&instant), 0.0);
    EXPECT_EQ(grid.GetCellText(grid.FindRow(1), COLUMN_SPEED), "");
    EXPECT_NE(grid.GetCellText(grid.FindRow(2), COLUMN_SPEED), "");
    // The built-in "Speed" rule (less than 5 kb/sec) leaves the empty cell alone.
    AppSettings defaults;
    defaults.ApplyDefaults();
    RowHighlighter highlighter;
    highlighter.SetRules(defaults.Highlights);
    EXPECT_FALSE(highlighter.CellStyle(instant, COLUMN_SPEED, "").Set);
    EXPECT_TRUE(highlighter.CellStyle(timed, COLUMN_SPEED, "0.500").Set) << "a slow one still is";
}

TEST_F(GridStreamTest, SizeAndSpeedCountTheSameBytes) {
    // Speed is Size over Duration on every row: a connection that failed after its request
    // header shows no speed beside its size of 0, however fast its headers went.
    const struct {
        const char* name;
        size_t requestHeader, responseHeader;
        int32_t requestBody, responseBody;
    } cases[] = {
        {"failed after the request header", 700, 0, 0, 0},
        {"headers only both ways", 400, 300, 0, 0},
        {"bodies both ways", 350, 250, 2000, 60000},
        {"request body only", 350, 0, 5000, 0},
    };
    CGridStream grid(m_items);
    uint32_t id = 1;
    for (const auto& c : cases) {
        HttpItem& item = m_items.Add(id, "http://a.b/" + std::to_string(id), 1000);
        item.RequestHeader = std::string(c.requestHeader, 'q');
        item.ResponseHeader = std::string(c.responseHeader, 'r');
        item.RequestContentSize = c.requestBody;
        item.ResponseContentSize = c.responseBody;
        grid.AddItem(&item, 0);
        ++id;
    }
    grid.RefreshKeepSelection(true);
    id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpItem& item = *m_items.Find(id);
        const auto row = grid.FindRow(id++);
        const std::string sizeText = grid.GetCellText(row, COLUMN_SIZE);
        const std::string speedText = grid.GetCellText(row, COLUMN_SPEED);
        ASSERT_FALSE(sizeText.empty());
        ASSERT_FALSE(speedText.empty());
        const double seconds = GetDurationSec(&item);
        ASSERT_GT(seconds, 0.0);
        const double size = std::atof(sizeText.c_str());
        EXPECT_NEAR(size, (c.requestBody + c.responseBody) / 1024.0, 0.001);
        EXPECT_NEAR(std::atof(speedText.c_str()), size / seconds, 0.01);
    }
}

TEST_F(GridStreamTest, SelectItemOpensTheRowItSelects) {
    CGridStream grid(m_items);
    grid.SetTreeMode(1);
    HttpItem& page = m_items.Add(1, "http://a.b/page", 1000);
    HttpItem& image = m_items.Add(2, "http://a.b/img.png", 1010);
    image.RequestHeader = "GET /img.png HTTP/1.1\r\nReferer: http://a.b/page\r\n\r\n";
    grid.AddItem(&page, 0);
    grid.AddItem(&image, 0);
    grid.RefreshKeepSelection(true);
    const ReportModel& model = grid.Grid->Model();
    ASSERT_EQ(model.Parent(grid.FindRow(2)), grid.FindRow(1)) << "the image hangs below its page";
    grid.Grid->View()->collapseAll();
    grid.SelectItem(1, true);
    EXPECT_TRUE(grid.Grid->View()->isExpanded(model.IndexOfRecord(grid.FindRow(1))));
    EXPECT_EQ(grid.GetFocusedItemId(), 1);
}

TEST_F(GridStreamTest, TreeModeIsKeptInTheProfile) {
    {
        CGridStream grid(m_items);
        grid.SetTreeMode(1);
    }
    QSettings settings;
    EXPECT_EQ(settings.value("Layout/GridControl1000/TreeViewMode").toInt(), 1);
    CGridStream reopened(m_items);
    EXPECT_EQ(reopened.TreeMode, 1);
    EXPECT_EQ(reopened.Grid->TreeColumn(), reopened.ColumnById(9));
}

}  // namespace
