#include <QPaintEvent>
#include <QSignalSpy>
#include <QTreeView>
#include <functional>
#include <map>

#include "HttpHelpers.h"
#include "grid/GridStructure.h"
#include "grid_test_support.h"

namespace {

class GridStructureTest : public GridTestBase {
protected:
    // The rows as an indented outline: captions of the URL column, leaves followed by "#id".
    static std::string Outline(CGridStructure& grid) {
        const ReportModel& model = grid.Grid->Model();
        std::string out;
        std::vector<std::pair<QModelIndex, int>> stack;
        for (int row = model.rowCount() - 1; row >= 0; --row)
            stack.emplace_back(model.index(row, 0), 0);
        while (!stack.empty()) {
            auto [index, depth] = stack.back();
            stack.pop_back();
            const uint32_t record = model.RecordOfIndex(index);
            out += std::string(static_cast<size_t>(depth) * 2, ' ') +
                   model.index(index.row(), 1, index.parent()).data().toString().toStdString();
            if (model.ItemData(record) != 0) out += " #" + std::to_string(model.ItemData(record));
            out += "\n";
            for (int row = model.rowCount(index) - 1; row >= 0; --row) {
                stack.emplace_back(model.index(row, 0, index), depth + 1);
            }
        }
        return out;
    }
    // Shown at a fixed size, with items 1..last added in one batch and the events handled.
    void ShowWithFirstBatch(CGridStructure& grid, uint32_t last) {
        Watch(grid);
        grid.resize(500, 400);
        grid.show();
        AddBatch(grid, m_items, 1, last, false);
        QCoreApplication::processEvents();
    }
};

struct TreeCase {
    const char* name;
    std::vector<const char*> urls;  // ids from 1 in this order; "" for a failed connection
    const char* outline;
};

TEST_F(GridStructureTest, UrlTree) {
    const TreeCase cases[] = {
        {"folders per segment, leaf with its query",
         {"http://H/a/b/c.html?x=1"},
         "http://H\n  a\n    b\n      c.html?x=1 #1\n"},
        {"root path and root query", {"http://h/", "http://h/?q"}, "http://h\n  / #1\n  ?q #2\n"},
        {"a trailing slash names the same leaf",
         {"http://h/a/b/", "http://h/a/b"},
         "http://h\n  a\n    b #2\n    b #1\n"},
        {"an empty segment ends the walk",
         {"http://h/a//b", "http://h/a//b?z"},
         "http://h\n  a\n    / #1\n    ?z #2\n"},
        {"folders differ by case, in byte order",
         {"http://h/a/1", "http://h/A/2"},
         "http://h\n  A\n    2 #2\n  a\n    1 #1\n"},
        {"duplicate URLs: the later above",
         {"http://h/p", "http://h/p", "http://h/p"},
         "http://h\n  p #3\n  p #2\n  p #1\n"},
        {"folders before leaves, each ascending",
         {"http://h/z/1", "http://h/c", "http://h/a/2", "http://h/b", "http://h/Z"},
         "http://h\n  a\n    2 #3\n  z\n    1 #1\n  Z #5\n  b #4\n  c #2\n"},
        {"hosts in order of appearance, ports shared",
         {"https://y/1", "http://x:81/2", "http://x:82/3"},
         "https://y\n  1 #1\nhttp://x\n  2 #2\n  3 #3\n"},
        {"failed connection under ://", {""}, "://\n  / #1\n"},
    };
    CGridStructure grid(m_items);
    Watch(grid);
    for (const TreeCase& c : cases) {
        grid.Clear();
        m_items.Items.clear();
        uint32_t id = 0;
        for (const char* url : c.urls) grid.AddItem(&m_items.Add(++id, url), 0);
        grid.RefreshKeepSelection(false);
        EXPECT_EQ(Outline(grid), c.outline) << c.name;
        EXPECT_EQ(grid.FolderRows.count(""), 0u) << c.name;
    }
}

TEST_F(GridStructureTest, ColumnsAndUpdate) {
    CGridStructure grid(m_items);
    Watch(grid);
    const ReportModel& model = grid.Grid->Model();
    const int ids[] = {1, 9, 8, 12, 13, 5};
    const int widths[] = {15, 360, 90, 100, grid.StatusColumnWidth(90), 100};
    ASSERT_EQ(model.ColumnCount(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(model.Column(i).Id, ids[i]);
        EXPECT_EQ(grid.Grid->Header()->sectionSize(i), widths[i]);
    }
    EXPECT_EQ(grid.ColumnById(14), -1);
    EXPECT_EQ(model.SortColumn(), -1);
    EXPECT_EQ(grid.Grid->Header()->sortIndicatorSection(), -1) << "an arrow with nothing sorted";
    EXPECT_EQ(grid.Grid->TreeColumn(), 1);

    HttpItem& item = m_items.Add(1, "http://h/a/x.js");
    item.Method = "POST";
    item.RequestHeader = std::string(1000, 'q');
    item.RequestContentSize = 512;
    grid.AddItem(&item, 0);
    grid.RefreshKeepSelection(false);
    EXPECT_EQ(Cell(grid, 1, 5), "0.500");  // bodies only, the header is not counted
    EXPECT_EQ(Cell(grid, 1, 8), "POST");
    item.ResponseContentType = "application/javascript";
    item.Status = "304";
    item.ResponseHeader = "HTTP/1.1 304\r\nContent-Type: application/javascript\r\n\r\n";
    item.ResponseContentSize = 512;
    grid.UpdateItem(&item);
    grid.RefreshKeepSelection(false);
    EXPECT_EQ(Cell(grid, 1, 12), "application/javascript");
    EXPECT_EQ(Cell(grid, 1, 13), "304");
    EXPECT_EQ(Cell(grid, 1, 5), "1.000");
    EXPECT_EQ(Cell(grid, 1, 9), "x.js");
    EXPECT_EQ(model.CellImage(grid.FindRow(1), 1), static_cast<int>(ContentCategory::Script));
    const uint32_t folder = grid.FolderRows.at("http://h/a");
    EXPECT_EQ(model.CellImage(folder, 1), 2);
    EXPECT_EQ(grid.GetCellText(folder, 9), "a");
    EXPECT_EQ(grid.GetCellText(folder, 13), "");
    EXPECT_EQ(grid.GetCellText(folder, 14), "");  // no such column here
}

TEST_F(GridStructureTest, SelectingFoldersGivesTheIdsBelow) {
    CGridStructure grid(m_items);
    Watch(grid);
    const char* urls[] = {"http://h/a/1", "http://h/a/b/2", "http://h/3", "http://k/4"};
    uint32_t id = 0;
    for (const char* url : urls) grid.AddItem(&m_items.Add(++id, url), 0);
    grid.RefreshKeepSelection(false);
    const ReportModel& model = grid.Grid->Model();
    QItemSelectionModel* selection = grid.Grid->View()->selectionModel();
    auto selectRecords = [&](std::vector<uint32_t> records) {
        selection->clearSelection();
        for (uint32_t r : records) {
            selection->select(model.IndexOfRecord(r),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    };
    const uint32_t host = grid.FolderRows.at("http://h");
    const uint32_t a = grid.FolderRows.at("http://h/a");
    selectRecords({host});
    EXPECT_EQ(grid.GetSelectedItemIds(), (std::vector<uint32_t>{2, 1, 3}));
    // A folder and one of its leaves: each id once.
    selectRecords({a, grid.FindRow(1)});
    EXPECT_EQ(grid.GetSelectedItemIds(), (std::vector<uint32_t>{2, 1}));
    selectRecords({grid.FindRow(4), host});
    EXPECT_EQ(grid.GetSelectedItemIds(), (std::vector<uint32_t>{4, 2, 1, 3}));

    selection->setCurrentIndex(model.IndexOfRecord(a), QItemSelectionModel::NoUpdate);
    EXPECT_EQ(grid.GetFocusedItemId(), -1);
    // Selecting a leaf inside collapsed folders opens them.
    grid.SelectItem(2, true);
    EXPECT_EQ(grid.GetFocusedItemId(), 2);
    EXPECT_TRUE(grid.Grid->View()->isExpanded(model.IndexOfRecord(a)));
    EXPECT_TRUE(
        grid.Grid->View()->isExpanded(model.IndexOfRecord(grid.FolderRows.at("http://h/a/b"))));
    EXPECT_EQ(grid.GetSelectedItemIds(), (std::vector<uint32_t>{2}));
}

// A batch whose leaves land between many existing ones, here and in other folders, goes in
// where the names say, each run of neighbours one insertion and no row laid out again; the
// rows' places, the focused row and the expanded folders stay right throughout.
TEST_F(GridStructureTest, BatchesOfManyInsertionsLandInPlace) {
    // Leaves n000..n199 under one host, each with a twin in folder f<n % 10>; the even ones
    // first, then the odd ones in two batches, the later one also repeating earlier names.
    auto name = [](uint32_t n) {
        std::string text = std::to_string(n);
        return "n" + std::string(3 - text.size(), '0') + text;
    };
    std::vector<std::string> urls;
    for (uint32_t n = 0; n < 200; n += 2) urls.push_back("http://h/" + name(n));
    for (uint32_t n = 0; n < 200; n += 2)
        urls.push_back("http://h/f" + std::to_string(n % 10) + "/" + name(n));
    const size_t firstBatch = urls.size();
    for (uint32_t n = 1; n < 200; n += 2) urls.push_back("http://h/" + name(n));
    const size_t secondBatch = urls.size();
    for (uint32_t n = 1; n < 200; n += 2)
        urls.push_back("http://h/f" + std::to_string(n % 10) + "/" + name(n));
    for (uint32_t n = 0; n < 200; n += 7) urls.push_back("http://h/" + name(n));
    uint32_t id = 0;
    for (const std::string& url : urls) m_items.Add(++id, url);

    CGridStructure reference(m_items);
    AddBatch(reference, m_items, 1, id, false);

    CGridStructure grid(m_items);
    Watch(grid);
    grid.resize(500, 400);
    grid.show();
    const ReportModel& model = grid.Grid->Model();
    AddBatch(grid, m_items, 1, static_cast<uint32_t>(firstBatch), false);
    QTreeView* view = grid.Grid->View();
    view->expand(model.IndexOfRecord(grid.FolderRows.at("http://h")));
    view->expand(model.IndexOfRecord(grid.FolderRows.at("http://h/f4")));
    grid.SelectItem(100, false);  // n198, the last leaf of the host: every run goes in above it
    ASSERT_EQ(grid.GetFocusedItemId(), 100);
    QCoreApplication::processEvents();

    QSignalSpy inserted(&grid.Grid->Model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy laidOut(&grid.Grid->Model(), &QAbstractItemModel::layoutChanged);
    AddBatch(grid, m_items, static_cast<uint32_t>(firstBatch) + 1,
             static_cast<uint32_t>(secondBatch), false);
    EXPECT_EQ(inserted.count(), 100);  // far more than a handful
    AddBatch(grid, m_items, static_cast<uint32_t>(secondBatch) + 1, id, false);
    EXPECT_EQ(laidOut.count(), 0);
    ExpectRowsAsAFullLayoutGives(view, "after the batches");
    QCoreApplication::processEvents();

    EXPECT_EQ(Outline(grid), Outline(reference));
    EXPECT_EQ(grid.GetFocusedItemId(), 100);
    EXPECT_EQ(view->currentIndex(), model.IndexOfRecord(grid.FindRow(100)));
    EXPECT_TRUE(view->isExpanded(model.IndexOfRecord(grid.FolderRows.at("http://h/f4"))));
    // Every row's index names its own record, by its parent's rows and by the record's.
    for (uint32_t record = 0; record < model.RecordCount(); ++record) {
        const QModelIndex index = model.IndexOfRecord(record);
        ASSERT_TRUE(index.isValid()) << record;
        EXPECT_EQ(model.RecordOfIndex(model.index(index.row(), 0, index.parent())), record);
    }

    // Rows the user hid stay out, and the leaves that come next land among the others: as in a
    // grid that took every row at once and hid the same ones.
    const uint32_t shownBefore = id;
    for (uint32_t n : {9, 10, 11, 49, 50, 51, 199}) m_items.Add(++id, "http://h/" + name(n));
    CGridStructure allAtOnce(m_items);
    AddBatch(allAtOnce, m_items, 1, id, false);
    for (CGridStructure* g : {&allAtOnce, &grid}) {
        g->SelectItems({6, 26});  // n010 and n050 under the host
        g->HideSelectedItems();
    }
    AddBatch(grid, m_items, shownBefore + 1, id, false);
    EXPECT_EQ(Outline(grid), Outline(allAtOnce));
    EXPECT_EQ(Outline(grid).find("n010 #6"), std::string::npos);
}

// A batch that lands in many folders leaves the expanded folders, the focus and the indexes kept
// elsewhere where they were, and the next batch moves them down as its leaves go in above.
TEST_F(GridStructureTest, KeptIndexesElsewhereFollowLaterBatches) {
    constexpr uint32_t kFolders = 20;
    auto url = [](uint32_t folder, const char* leaf) {
        return "http://h/f" + std::to_string(100 + folder) + "/" + leaf;
    };
    uint32_t id = 0;
    for (uint32_t f = 0; f < kFolders; ++f) m_items.Add(++id, url(f, "m"));
    // Then "a" above "m" in the first half of the folders, then in the second half.
    for (uint32_t f = 0; f < kFolders; ++f) m_items.Add(++id, url(f, "a"));

    CGridStructure grid(m_items);
    ShowWithFirstBatch(grid, kFolders);
    QTreeView* view = grid.Grid->View();
    const ReportModel& model = grid.Grid->Model();
    view->expandAll();
    grid.SelectItem(kFolders, false);  // "m" in the last folder
    const QPersistentModelIndex kept = model.IndexOfRecord(grid.FindRow(kFolders - 1));
    auto expectKept = [&](int row, const char* when) {
        EXPECT_EQ(grid.GetFocusedItemId(), static_cast<int>(kFolders)) << when;
        EXPECT_EQ(view->currentIndex().row(), row) << when;
        EXPECT_EQ(model.RecordOfIndex(view->currentIndex()), grid.FindRow(kFolders)) << when;
        EXPECT_EQ(kept.row(), row) << when;
        EXPECT_EQ(model.RecordOfIndex(kept), grid.FindRow(kFolders - 1)) << when;
        for (uint32_t f = 0; f < kFolders; ++f) {
            EXPECT_TRUE(view->isExpanded(
                model.IndexOfRecord(grid.FolderRows.at("http://h/f" + std::to_string(100 + f)))))
                << when << ", folder " << f;
        }
        ExpectRowsAsAFullLayoutGives(view, when);
    };
    AddBatch(grid, m_items, kFolders + 1, kFolders + kFolders / 2, false);
    expectKept(0, "leaves in the other folders");
    AddBatch(grid, m_items, kFolders + kFolders / 2 + 1, 2 * kFolders, false);
    expectKept(1, "leaves above the kept ones");
}

// With a row hidden in the view, every batch takes Qt's own layout; it must still find the
// expanded folders while the model keeps their indexes aside for a batch into many folders.
TEST_F(GridStructureTest, HiddenViewRowsTakeAFullLayoutThatFindsTheExpandedFolders) {
    constexpr uint32_t kFolders = 20;
    uint32_t id = 0;
    for (const char* leaf : {"m", "a"}) {
        for (uint32_t f = 0; f < kFolders; ++f)
            m_items.Add(++id, "http://h/f" + std::to_string(100 + f) + "/" + leaf);
    }
    CGridStructure grid(m_items);
    ShowWithFirstBatch(grid, kFolders);
    QTreeView* view = grid.Grid->View();
    view->expandAll();
    view->setRowHidden(0, grid.Grid->Model().IndexOfRecord(grid.FolderRows.at("http://h/f119")),
                       true);
    QCoreApplication::processEvents();
    AddBatch(grid, m_items, kFolders + 1, 2 * kFolders, false);
    QCoreApplication::processEvents();
    ExpectRowsAsAFullLayoutGives(view, "after a batch into every folder");
    EXPECT_EQ(view->indexBelow(view->indexBelow(
                  grid.Grid->Model().IndexOfRecord(grid.FolderRows.at("http://h/f100")))),
              grid.Grid->Model().IndexOfRecord(grid.FindRow(1)));  // "a" went in above "m"
}

// Leaves that land among expanded folders, nested or side by side, before them, between them or
// after the last shown row, leave every other folder's rows as a full layout would show them:
// the rows with nothing new below them only move down, their parents' places with them.
TEST_F(GridStructureTest, BatchesAmongExpandedFoldersMoveTheRowsBelow) {
    const std::vector<const char*> shown = {
        "http://h/a/x/1", "http://h/a/x/2", "http://h/a/y", "http://h/b/1", "http://h/b/3",
        "http://h/c/z/1", "http://h/c/z/2", "http://h/c/2", "http://g/p/q/1"};
    struct Case {
        const char* name;
        std::vector<const char*> batch;
    };
    const Case cases[] = {
        {"between and after the leaves of a middle folder", {"http://h/b/2", "http://h/b/4"}},
        {"in the first folder, all later rows move", {"http://h/a/x/0", "http://h/a/0"}},
        {"after the last shown row", {"http://g/p/q/9"}},
        {"a new folder between expanded ones, and a new host", {"http://h/bb/1", "http://f/1"}},
        {"everywhere at once",
         {"http://h/a/x/3", "http://h/b/0", "http://h/c/z/0", "http://h/c/3", "http://g/p/0",
          "http://h/0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_items.Items.clear();
        uint32_t id = 0;
        for (const char* url : shown) m_items.Add(++id, url);
        const auto firstNew = id + 1;
        for (const char* url : c.batch) m_items.Add(++id, url);
        CGridStructure reference(m_items);
        AddBatch(reference, m_items, 1, id, false);

        CGridStructure grid(m_items);
        ShowWithFirstBatch(grid, firstNew - 1);
        QTreeView* view = grid.Grid->View();
        view->expandAll();
        grid.SelectItem(7, false);  // h/c/z/2, below most of the new rows
        QCoreApplication::processEvents();

        QSignalSpy laidOut(&grid.Grid->Model(), &QAbstractItemModel::layoutChanged);
        AddBatch(grid, m_items, firstNew, id, false);
        EXPECT_EQ(laidOut.count(), 0);
        ExpectRowsAsAFullLayoutGives(view, c.name);
        EXPECT_EQ(Outline(grid), Outline(reference));
        EXPECT_EQ(grid.GetFocusedItemId(), 7);
        EXPECT_EQ(view->currentIndex(), grid.Grid->Model().IndexOfRecord(grid.FindRow(7)));
    }
}

// A row that changes after leaves went in above it is repainted: the change covers its row, by
// its own index or by its parent's rows as a whole.
TEST_F(GridStructureTest, ChangedRowsBelowNewLeavesAreRepainted) {
    m_items.Add(1, "http://h/b");
    HttpItem& changing = m_items.Add(2, "http://h/d");
    m_items.Add(3, "http://h/a");
    CGridStructure grid(m_items);
    Watch(grid);
    AddBatch(grid, m_items, 1, 2, false);
    AddBatch(grid, m_items, 3, 3, false);  // goes in above both
    const ReportModel& model = grid.Grid->Model();
    QSignalSpy changed(&grid.Grid->Model(), &QAbstractItemModel::dataChanged);
    changing.Status = "503";
    grid.UpdateItem(&changing);
    grid.RefreshKeepSelection(false);
    const QModelIndex row = model.IndexOfRecord(grid.FindRow(2));
    ASSERT_EQ(row.row(), 2);
    bool covered = false;
    for (const QList<QVariant>& signal : changed) {
        const auto from = signal[0].value<QModelIndex>();
        const auto to = signal[1].value<QModelIndex>();
        covered = covered || (from.parent() == row.parent() && from.row() <= row.row() &&
                              to.row() >= row.row() && to.column() == model.ColumnCount() - 1);
    }
    EXPECT_TRUE(covered);
    EXPECT_EQ(Cell(grid, 2, COLUMN_STATUS), "503");
}

// A change repaints its row where the row is on show, also under folders opened inside open
// folders, and costs nothing on show where a closed folder above it hides it; opened later, the
// folder shows the change.
TEST_F(GridStructureTest, ChangesRepaintTheirRowsWhereTheyAreOnShow) {
    for (const char* url : {"http://h/a/x/1", "http://h/a/x/2", "http://h/b/y/1", "http://h/b/1"})
        m_items.Add(static_cast<uint32_t>(m_items.Items.size() + 1), url);
    CGridStructure grid(m_items);
    ShowWithFirstBatch(grid, 4);
    QTreeView* view = grid.Grid->View();
    const ReportModel& model = grid.Grid->Model();
    const auto folder = [&](const char* key) {
        return model.IndexOfRecord(grid.FolderRows.at(key));
    };
    view->expand(folder("http://h"));
    view->expand(folder("http://h/a"));
    view->expand(folder("http://h/a/x"));
    view->expand(folder("http://h/b/y"));  // inside the closed b
    QCoreApplication::processEvents();

    struct PaintRecorder : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } recorder;
    view->viewport()->installEventFilter(&recorder);
    const auto change = [&](uint32_t id, const char* status) {
        m_items.Items.at(id)->Status = status;
        grid.UpdateItem(m_items.Items.at(id).get());
        grid.RefreshKeepSelection(false);
        recorder.painted = {};
        QCoreApplication::processEvents();
    };
    change(2, "404");  // h/a/x/2: three open folders deep
    const QRect row = view->visualRect(model.IndexOfRecord(grid.FindRow(2)));
    ASSERT_TRUE(row.isValid());
    EXPECT_TRUE(recorder.painted.contains(row)) << "an open folder's changed row";
    EXPECT_EQ(Cell(grid, 2, COLUMN_STATUS), "404");

    change(3, "500");  // h/b/y/1: its own folder open, b closed
    EXPECT_FALSE(view->visualRect(model.IndexOfRecord(grid.FindRow(3))).isValid());
    view->expand(folder("http://h/b"));
    QCoreApplication::processEvents();
    const QModelIndex shown = model.IndexOfRecord(grid.FindRow(3), model.ColumnIndexById(COLUMN_STATUS));
    EXPECT_TRUE(view->visualRect(shown).isValid());
    EXPECT_EQ(shown.data().toString(), "500");
    ExpectRowsAsAFullLayoutGives(view, "after opening the closed folder");
}

// Leaves keep their order by name, later ones above their equals, over thousands of names that
// come in any order and again (the names' table grows on the way), and over names long enough
// that a few fill a block of the table's text, one longer than a block: a name read with a
// neighbour's bytes or cut short would sort by the wrong text. Long names differ only in their
// length, so that only their exact end orders them; each also names a folder whose caption is
// read back from the table.
TEST_F(GridStructureTest, LeavesStayInNameOrderOverThousandsOfNames) {
    struct Case {
        const char* name;
        uint32_t count, distinct;
        std::function<std::string(uint32_t pick)> nameOf;
    };
    const Case cases[] = {
        {"thousands of short names", 3000, 1500,
         [](uint32_t pick) { return "leaf" + std::to_string(pick) + (pick % 3 ? "" : "?q=1"); }},
        {"names that fill the text's blocks", 90, 45,
         [](uint32_t pick) {
             return "leaf" + std::string(pick == 44 ? 70000 : 9000 + pick * 311 % 4000, 'x');
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_items.Items.clear();
        std::vector<std::pair<std::string, uint32_t>> expected;
        std::map<std::string, std::string> folders;  // key -> caption
        uint32_t id = 0;
        for (uint32_t n = 0; n < c.count; ++n) {
            const uint32_t pick = (n * 7919u) % c.distinct;
            const std::string name = c.nameOf(pick);
            m_items.Add(++id, "http://h/" + name);
            expected.emplace_back(name, id);
            if (pick % 5 == 0 && name.find('?') == std::string::npos) {
                m_items.Add(++id, "http://h/" + name + "/" + name);
                folders.emplace("http://h/" + name, name);
            }
        }
        std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first : a.second > b.second;
        });
        CGridStructure grid(m_items);  // not watched: the model tester would take minutes here
        // Batches above and below the number of new rows whose places a folder keeps.
        const uint32_t sizes[] = {250, 400, 7};
        for (uint32_t first = 1, b = 0; first <= id; first += sizes[b++ % 3])
            AddBatch(grid, m_items, first, std::min(first + sizes[b % 3] - 1, id), false);
        const ReportModel& model = grid.Grid->Model();
        const QModelIndex host = model.IndexOfRecord(grid.FolderRows.at("http://h"));
        ASSERT_EQ(model.rowCount(host), static_cast<int>(expected.size() + folders.size()));
        std::vector<std::pair<std::string, uint32_t>> shown;
        std::vector<std::string> shownFolders;
        for (int row = 0; row < model.rowCount(host); ++row) {
            const QModelIndex child = model.index(row, 1, host);
            const uint32_t record = model.RecordOfIndex(child);
            const std::string caption = child.data().toString().toStdString();
            if (model.ItemData(record) == 0) {
                shownFolders.push_back(caption);
            } else {
                shown.emplace_back(caption, model.ItemData(record));
            }
        }
        EXPECT_EQ(shown, expected);
        std::vector<std::string> expectedFolders;
        for (const auto& [key, caption] : folders) expectedFolders.push_back(caption);
        EXPECT_EQ(shownFolders, expectedFolders);  // folders first, by name
    }
}

// A capture of a few sites puts thousands of leaves under a handful of names in one folder, each
// new one landing among them: the lists that keep a folder's children and rows in blocks split
// many times over, open and closed, and every row must stay where a grid filled at once has it,
// the view's own list of shown rows included, with the focus on its row.
TEST_F(GridStructureTest, ThousandsOfLeavesUnderAFewNamesLandAsAFullLayoutGives) {
    const char* const kPaths[] = {"/",        "/index.html", "/app.js",
                                  "/a/x.css", "/a/y.css",    "/img/logo.png"};
    uint32_t id = 0;
    // Names that come in the reverse of their order, then many more of them among the others.
    for (const char* leaf : {"zz.html", "mm.html", "aa.html"})
        m_items.Add(++id, std::string("http://s0/") + leaf);
    for (uint32_t n = 0; n < 5000; ++n) {
        if (n % 7 == 0)
            m_items.Add(++id, std::string("http://s0/") + (n % 3 ? "mm.html" : "aa.html"));
        const uint32_t mixed = n * 2654435761u;
        m_items.Add(++id, std::string("http://s") + std::to_string((mixed >> 8) % 2) +
                              kPaths[(mixed >> 16) % 6]);
    }
    CGridStructure reference(m_items);
    AddBatch(reference, m_items, 1, id, false);

    CGridStructure grid(m_items);  // not watched: the model tester would take minutes here
    grid.resize(500, 400);
    grid.show();
    AddBatch(grid, m_items, 1, 50, false);
    QTreeView* view = grid.Grid->View();
    const ReportModel& model = grid.Grid->Model();
    view->expand(model.IndexOfRecord(grid.FolderRows.at("http://s0")));
    view->expand(model.IndexOfRecord(grid.FolderRows.at("http://s1/a")));
    grid.SelectItem(3, false);
    const uint32_t focused = grid.GetFocusedItemId();
    ASSERT_NE(focused, 0u);
    QCoreApplication::processEvents();
    for (uint32_t first = 51; first <= id; first += 50) {
        AddBatch(grid, m_items, first, std::min(first + 49, id), false);
        if (first % 1000 == 1) QCoreApplication::processEvents();
    }
    ExpectRowsAsAFullLayoutGives(view, "after the batches");
    EXPECT_EQ(Outline(grid), Outline(reference));
    EXPECT_EQ(grid.GetFocusedItemId(), focused);
    for (uint32_t record = 0; record < model.RecordCount(); ++record) {
        const QModelIndex index = model.IndexOfRecord(record);
        ASSERT_TRUE(index.isValid()) << record;
        ASSERT_EQ(model.RecordOfIndex(model.index(index.row(), 0, index.parent())), record);
    }
}

}  // namespace
