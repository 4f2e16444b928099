// The Summary pane: the rows of one real transaction against values computed from the item, the
// image and EXIF rows of the fixtures, the totals of a selection, never a negative time, and
// names shown whole at the pane's first width.
#include <QTest>
#include <fstream>
#include <sstream>

#include "HttpHelpers.h"
#include "kit/propertygrid.h"
#include "pane/PaneSummary.h"
#include "test_frame_support.h"
#include "test_item_har_source.h"

namespace {

// Reads the whole fixture file from the images test data directory; binary mode keeps the image
// bytes as they are on every platform.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(TW_TEST_DATA_DIR) + "/images/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The records as "name = value", "[category]", two blanks per level.
std::vector<std::string> Rows(const PropertyGrid& grid) {
    std::vector<std::string> rows;
    // A lambda cannot name itself, so the walk takes itself as its first argument. It goes depth
    // first and writes each row before its children, so a category's row comes just above its own
    // rows: "[Main]" at depth 0, then "  User = name" at depth 1.
    auto walk = [&rows](auto& self, const PropertyGridItem& parent, int depth) -> void {
        for (int i = 0; i < parent.ChildCount(); ++i) {
            const PropertyGridItem& item = *parent.Child(i);
            const std::string indent(size_t(depth) * 2, ' ');
            rows.push_back(indent + (item.IsCategory() ? "[" + item.Name().toStdString() + "]"
                                                       : item.Name().toStdString() + " = " +
                                                             item.Value().toStdString()));
            self(self, item, depth + 1);
        }
    };
    walk(walk, grid.Root(), 0);
    return rows;
}

// Only whole rows match, indent included, so a row at the wrong depth counts as missing.
bool Has(const std::vector<std::string>& rows, const std::string& row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

// The application before the pane member.
struct WithApp {
    WithApp() { TestApp(); }
};

// Base classes are built before members, so WithApp's TestApp() runs before pane is constructed.
class SummaryPaneTest : public ::testing::Test, WithApp {
protected:
    // A failed Create ends the test here, before any of its checks run.
    void SetUp() override { ASSERT_TRUE(pane.Create(nullptr, "Summary", 1004)); }
    CPaneSummary pane;
};

TEST_F(SummaryPaneTest, OneRealTransactionsRowsComeFromTheItem) {
    const auto har = LoadHarItems(std::string(TW_SHARED_DATA_DIR) + "/har");
    // Takes the first captured item that has a body, a positive duration and a status, so the
    // Speed row divides by a non-zero duration and every expected row has a value.
    HttpItem* item = nullptr;
    for (const auto& i : har)
        if (i->ResponseContentSize > 0 && GetDurationSec(i.get()) > 0 && !i->Status.empty()) {
            item = i.get();
            break;
        }
    ASSERT_NE(item, nullptr);
    pane.ShowItem(item);
    const auto rows = Rows(*pane.Grid());
    // Both header lengths plus both content sizes. For example, headers of 300 and 700 bytes with
    // bodies of 0 and 1048 give 2048 bytes, so 2 kb; over 0.5 sec that gives 4 kb/sec.
    const double total = double(item->RequestHeader.size() + item->ResponseHeader.size()) +
                         item->RequestContentSize + item->ResponseContentSize;
    const double duration = GetDurationSec(item);
    // The expected values go through the pane's own FormatNumber, so the check does not depend on
    // its number format.
    for (const std::string& row : std::vector<std::string>{
             "[Main]", "  User = " + item->UserName, "  Application = " + item->AppName,
             "  Duration (sec) = " + CPaneSummary::FormatNumber(duration),
             "  Total Size (kb) = " + CPaneSummary::FormatNumber(total / 1024),
             "  Speed (kb/sec) = " + CPaneSummary::FormatNumber(total / duration / 1024),
             "[Request Details]", "  URL = " + item->Url, "[Response Details]",
             "  Status = " + item->Status})
        EXPECT_TRUE(Has(rows, row)) << row;
    EXPECT_FALSE(Has(rows, "  Comment = ")) << "no bookmark comment, no row";
    // With no item, the grid is left with no rows at all.
    pane.ShowItem(nullptr);
    EXPECT_TRUE(Rows(*pane.Grid()).empty());
}

TEST_F(SummaryPaneTest, CompressionImageAndExifRows) {
    HttpItem item;
    item.ResponseHeader = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n\r\n";
    const std::string jpeg = Fixture("exif.jpg");
    AppendContentPacket(jpeg.data(), int32_t(jpeg.size()), item.ResponseContent);
    // Content and decompressed sizes differ, so the Compression category is expected; 2048
    // decompressed bytes read as "2.000" kb.
    item.ResponseContentSize = 0;
    item.ResponseDecompressedSize = 2048;
    pane.ShowItem(&item);
    auto rows = Rows(*pane.Grid());
    // Rows ending in " = " are entries whose own rows sit one level deeper. The two "Image Size"
    // rows come from the picture itself and from its EXIF data.
    for (const char* row :
         {"  Compression = ", "    Content Size (kb) = ", "    Decompressed Size (kb) = 2.000",
          "    Compression Ratio = 100.0 %", "  Image = ", "    Image Type = JPEG",
          "    Image Size = 32 x 24",
          "  Image Resolution = ", "  Image Exif Info = ", "    Camera Make = Quorvane Optics",
          "    Camera Model = QX-100", "    Image Size = 640 x 480",
          "    Timestamp = 2024:05:06 07:08:09", "    Orientation = 6"})
        EXPECT_TRUE(Has(rows, row)) << row;

    // A corrupt EXIF block and an animated GIF: the picture's rows, no crash, no resolution.
    const struct {
        const char* file;
        const char* type;
        const char* has;
        const char* hasNot;
    } cases[] = {{"corrupt_exif.jpg", "image/jpeg", "    Image Size = 32 x 24", "    Camera Make"},
                 {"anim_delay5.gif", "image/gif", "    Frames = 2", "  Image Resolution = "}};
    // In each case the row in has must be present, and no row may begin with hasNot.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        HttpItem other;
        other.ResponseHeader =
            std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + c.type + "\r\n\r\n";
        const std::string body = Fixture(c.file);
        AppendContentPacket(body.data(), int32_t(body.size()), other.ResponseContent);
        // Equal sizes, so no Compression category is expected.
        other.ResponseContentSize = other.ResponseDecompressedSize = int32_t(body.size());
        pane.ShowItem(&other);
        rows = Rows(*pane.Grid());
        EXPECT_TRUE(Has(rows, c.has));
        // rfind with position 0 matches only at the start, which makes it a prefix test.
        EXPECT_TRUE(std::none_of(rows.begin(), rows.end(),
                                 [&](const std::string& r) { return r.rfind(c.hasNot, 0) == 0; }));
        EXPECT_FALSE(Has(rows, "  Compression = ")) << "equal sizes: a plain Content Size row";
    }
}

TEST_F(SummaryPaneTest, TotalsOfASelection) {
    const auto har = LoadHarItems(std::string(TW_SHARED_DATA_DIR) + "/har");
    ASSERT_GE(har.size(), 10u);
    std::vector<HttpItem*> items;
    // first stays 0 until a non-zero start time is seen, so items without a start are skipped;
    // last is the latest end time.
    int64_t first = 0, last = 0;
    double sent = 0, received = 0;
    for (size_t i = 0; i < 10; ++i) {
        HttpItem* item = har[i].get();
        items.push_back(item);
        const int64_t start = item->Times.GetStartTime();
        if (first == 0 || (start != 0 && start < first)) first = start;
        last = std::max(last, item->Times.GetEndTime());
        sent += double(item->RequestHeader.size()) + item->RequestContentSize;
        received += double(item->ResponseHeader.size()) + item->ResponseContentSize;
    }
    pane.ShowItems(items);
    const auto rows = Rows(*pane.Grid());
    for (const std::string& row : std::vector<std::string>{
             "  Requests = 10",
             "  Total (sec) = " + CPaneSummary::FormatNumber(
                                      std::max<int64_t>(0, TimeDifference(last, first)) / 1000.0),
             "  Sent (kb) = " + CPaneSummary::FormatNumber(sent / 1024),
             "  Recv (kb) = " + CPaneSummary::FormatNumber(received / 1024),
             "  Total (kb) = " + CPaneSummary::FormatNumber((sent + received) / 1024)})
        EXPECT_TRUE(Has(rows, row)) << row;

    // One transaction whose end precedes its start: the span is 0, never negative.
    HttpItem odd;
    // ReceiveEnd lies before SendStart. The expected row is matched exactly, so its value must be
    // empty.
    odd.Times.SendFirst = 1;
    odd.Times.ExcludeConnect = 1;
    odd.Times.SendStart = 5000;
    odd.Times.ReceiveEnd = 1000;
    pane.ShowItems({&odd});
    EXPECT_TRUE(Has(Rows(*pane.Grid()), "  Total (sec) = "));
}

}  // namespace

namespace {

// Looks only at the grid's top-level categories; a nested one such as Compression needs a further
// FindChild on its parent.
const PropertyGridItem* Category(const PropertyGrid& grid, const char* name) {
    return grid.Root().FindChild(QString::fromUtf8(name));
}

// A category closed with the keyboard stays closed for the next transaction and after a multiple
// selection in between; the others open as they are filled.
TEST_F(SummaryPaneTest, ACategoryTheUserClosedStaysClosedAcrossSelections) {
    const auto har = LoadHarItems(std::string(TW_SHARED_DATA_DIR) + "/har");
    ASSERT_GE(har.size(), 3u);
    PropertyGrid& grid = *pane.Grid();
    pane.ShowItem(har[0].get());
    const PropertyGridItem* request = Category(grid, "Request Details");
    ASSERT_NE(request, nullptr);
    ASSERT_TRUE(request->IsExpanded());

    // The key reaches the grid only with focus, and Left acts on the current index, which must be
    // the category's row.
    grid.setFocus();
    grid.setCurrentIndex(grid.Model().IndexOf(request));
    QTest::keyClick(&grid, Qt::Key_Left);
    ASSERT_FALSE(request->IsExpanded()) << "the Left key closes the current category";

    pane.ShowItem(har[1].get());
    EXPECT_FALSE(Category(grid, "Request Details")->IsExpanded());
    EXPECT_TRUE(Category(grid, "Main")->IsExpanded());
    EXPECT_TRUE(Category(grid, "Response Details")->IsExpanded());

    // A multiple selection in between must not reset the closed state.
    pane.ShowItems({har[0].get(), har[1].get()});
    pane.ShowItem(har[2].get());
    const PropertyGridItem* again = Category(grid, "Request Details");
    EXPECT_FALSE(again->IsExpanded());
    // Both the item's flag and the view's own expanded state are checked, since either could drift
    // from the other.
    EXPECT_FALSE(grid.isExpanded(grid.Model().IndexOf(again))) << "the view shows it closed too";

    grid.setCurrentIndex(grid.Model().IndexOf(again));
    // Right on the closed category opens it again, and the next transaction must keep it open.
    QTest::keyClick(&grid, Qt::Key_Right);
    pane.ShowItem(har[0].get());
    EXPECT_TRUE(Category(grid, "Request Details")->IsExpanded()) << "reopened, it stays open";
}

// What the user reads of each name: the name as painted in its cell, cut with "..." where the
// cell is too narrow.
std::vector<std::string> CutNames(PropertyGrid& grid) {
    std::vector<std::string> cut;
    // The focus frame margin plus one pixel, on each side, comes off the cell width before
    // eliding. A margin metric of 2, for instance, leaves the text 6 pixels less than the cell.
    const int margin = 2 * (grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    auto walk = [&](auto& self, const QModelIndex& parent) -> void {
        for (int row = 0; row < grid.model()->rowCount(parent); ++row) {
            const QModelIndex index = grid.model()->index(row, 0, parent);
            // Category rows are skipped; only property names in column 0 are checked.
            if (!grid.Model().ItemOf(index)->IsCategory()) {
                const QString name = index.data().toString();
                const QString shown = grid.fontMetrics().elidedText(
                    name, Qt::ElideRight, grid.visualRect(index).width() - margin);
                // elidedText returns the name unchanged when it fits, so any difference means the
                // name was cut.
                if (shown != name) cut.push_back(name.toStdString());
            }
            self(self, index);
        }
    };
    walk(walk, QModelIndex());
    return cut;
}

TEST_F(SummaryPaneTest, NamesAreShownWholeAtThePanesDefaultWidthAndValuesKeepTheirRoom) {
    const auto har = LoadHarItems(std::string(TW_SHARED_DATA_DIR) + "/har");
    HttpItem* item = nullptr;
    for (const auto& i : har)
        if (i->ResponseContentSize > 0) {
            item = i.get();
            break;
        }
    ASSERT_NE(item, nullptr);
    // Compressed, for the compression rows one level deeper, with the longest names.
    item->ResponseDecompressedSize = item->ResponseContentSize * 3;
    PropertyGrid& grid = *pane.Grid();
    // The docking pane's first-start width (360), less its frame.
    pane.resize(352, 400);
    pane.show();
    // Column widths and visual rects hold real values only once the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    pane.ShowItem(item);
    ASSERT_NE(grid.Root().FindChild("Response Details"), nullptr);
    ASSERT_NE(grid.Root().FindChild("Response Details")->FindChild("Compression"), nullptr);
    EXPECT_EQ(CutNames(grid), std::vector<std::string>{});
    // The name column may take at most kMaxNameShare of the viewport; the +1 allows for rounding.
    EXPECT_LE(grid.columnWidth(0), grid.viewport()->width() * PropertyGrid::kMaxNameShare + 1);

    // The selection of several: other names, also whole.
    pane.ShowItems({har[0].get(), har[1].get()});
    EXPECT_EQ(CutNames(grid), std::vector<std::string>{});

    // A pane made narrow by the user cuts names before values lose their room.
    pane.resize(160, 400);
    // Lets the resize reach the grid and its column layout before the names are measured.
    QCoreApplication::processEvents();
    // At 160 pixels some names must be cut, yet the name column stays within its share so values
    // keep their room.
    EXPECT_FALSE(CutNames(grid).empty());
    EXPECT_LE(grid.columnWidth(0), grid.viewport()->width() * PropertyGrid::kMaxNameShare + 1);
}

}  // namespace
