// Both grids fed with the real captures, in the capture path's small batches, under the model
// tester: every transaction gets exactly one row, with its own texts, in the right folder.
#include "grid/GridStream.h"
#include "grid/GridStructure.h"
#include "grid_test_support.h"

namespace {

class GridHarTest : public GridTestBase {
protected:
    void SetUp() override {
        GridTestBase::SetUp();
        for (auto& item : LoadSharedHarItems()) {
            const uint32_t id = item->Id;
            m_items.Items[id] = std::move(item);
        }
    }
};

TEST_F(GridHarTest, EveryTransactionOfTheCapturesHasItsRow) {
    ASSERT_GT(m_items.Items.size(), 100u) << "the shared HAR captures were not found";
    CGridStream stream(m_items);
    CGridStructure structure(m_items);
    Watch(stream);
    Watch(structure);
    stream.SetTreeMode(1);
    const int64_t first = m_items.Items.begin()->second->Times.GetStartTime();
    // Five at a time, as the capture path moves a moderate backlog.
    size_t inBatch = 0;
    for (const auto& [id, item] : m_items.Items) {
        stream.AddItem(item.get(), first);
        structure.AddItem(item.get(), first);
        if (++inBatch == 5) {
            stream.RefreshKeepSelection(true);
            structure.RefreshKeepSelection(false);
            inBatch = 0;
        }
    }
    stream.RefreshKeepSelection(true);
    structure.RefreshKeepSelection(false);

    const ReportModel& flat = stream.Grid->Model();
    const ReportModel& tree = structure.Grid->Model();
    size_t children = 0;
    for (const auto& [id, item] : m_items.Items) {
        const uint32_t row = stream.FindRow(id);
        ASSERT_NE(row, CGridControl::kNoRow) << id;
        EXPECT_TRUE(flat.IsVisible(row)) << id;
        EXPECT_EQ(Cell(stream, id, 9).toStdString(), item->Url) << id;
        EXPECT_EQ(Cell(stream, id, 8).toStdString(), item->Method) << id;
        EXPECT_EQ(Cell(stream, id, 13).toStdString(), item->Status) << id;
        if (flat.Parent(row) != CGridControl::kNoRow) ++children;

        const uint32_t leaf = structure.FindRow(id);
        ASSERT_NE(leaf, CGridControl::kNoRow) << id;
        EXPECT_TRUE(tree.IsVisible(leaf)) << id;
        // A segment of the path followed by the query; exact names are checked below.
        const std::string leafText = structure.GetCellText(leaf, 9);
        ASSERT_TRUE(leafText.ends_with(item->ExtraInfo)) << id << " " << leafText;
        const std::string segment = leafText.substr(0, leafText.size() - item->ExtraInfo.size());
        EXPECT_TRUE(segment.empty() || segment == "/" ||
                    item->Path.find("/" + segment) != std::string::npos)
            << id << " " << leafText;
        // The top folder of a leaf is its scheme and host.
        uint32_t top = tree.Parent(leaf);
        while (tree.Parent(top) != CGridControl::kNoRow) top = tree.Parent(top);
        EXPECT_EQ(structure.GetCellText(top, 9), item->Scheme + "://" + item->Host) << id;
    }
    // The captures are browsing sessions: pages refer to one another.
    EXPECT_GT(children, 0u);

    // Whole paths from top folder to leaf for URLs of every shape the captures have, written by
    // hand: a root path, a folder path ending in "/", a query on a folder path, a query on a file.
    const struct {
        const char* url;
        std::vector<std::string> path;
    } paths[] = {
        {"https://mitmproxy.org/", {"https://mitmproxy.org", "/"}},
        {"http://www.softwareishard.com/blog/firebug/firebug-16-beta-1-released/",
         {"http://www.softwareishard.com", "blog", "firebug", "firebug-16-beta-1-released"}},
        {"http://www.widex.com/en/products/hearingaids/clear/?ajax=1&model=CLEAR220",
         {"http://www.widex.com", "en", "products", "hearingaids", "clear?ajax=1&model=CLEAR220"}},
        {"http://www.softwareishard.com/blog/wp-includes/js/prototype.js?ver=1.5.1.1",
         {"http://www.softwareishard.com", "blog", "wp-includes", "js",
          "prototype.js?ver=1.5.1.1"}},
        {"http://www.npr.org/rss/podcast.php?id=510299",
         {"http://www.npr.org", "rss", "podcast.php?id=510299"}},
        {"http://fiddlerstartmarker.com/fiddlerstartmarker.com.js",
         {"http://fiddlerstartmarker.com", "fiddlerstartmarker.com.js"}},
    };
    for (const auto& p : paths) {
        int found = 0;
        for (const auto& [id, item] : m_items.Items) {
            if (item->Url != p.url) continue;
            ++found;
            std::vector<std::string> path;
            for (uint32_t row = structure.FindRow(id); row != CGridControl::kNoRow;
                 row = tree.Parent(row)) {
                path.insert(path.begin(), structure.GetCellText(row, 9));
            }
            EXPECT_EQ(path, p.path) << p.url;
        }
        EXPECT_GT(found, 0) << "not in the captures: " << p.url;
    }

    // Selecting every top folder gives every transaction once.
    QItemSelectionModel* selection = structure.Grid->View()->selectionModel();
    for (int row = 0; row < tree.rowCount(); ++row) {
        selection->select(tree.index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    EXPECT_EQ(structure.GetSelectedItemIds().size(), m_items.Items.size());

    // Sorting and grouping the whole capture keeps every row.
    stream.Grid->SortBy(stream.ColumnById(5), Qt::DescendingOrder);
    stream.Grid->AddGroupColumn(stream.ColumnById(10));
    size_t rows = 0;
    for (int g = 0; g < flat.rowCount(); ++g) {
        std::vector<QModelIndex> stack{flat.index(g, 0)};
        while (!stack.empty()) {
            const QModelIndex index = stack.back();
            stack.pop_back();
            if (flat.RecordOfIndex(index) != ReportModel::kNone) ++rows;
            for (int r = 0; r < flat.rowCount(index); ++r) stack.push_back(flat.index(r, 0, index));
        }
    }
    EXPECT_EQ(rows, m_items.Items.size());
}

}  // namespace
