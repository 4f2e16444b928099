// The report control's own behaviour as the grids use it: selection and focus across batches,
// sorting on raw values, grouping, hiding rows, and the layout kept in the profile.
#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <tuple>

#include "event_count.h"
#include "grid/GridStream.h"
#include "grid/GridStructure.h"
#include "grid/RecordIndex.h"
#include "grid/RowKeyTable.h"
#include "grid_test_support.h"
#include "kit/chunkedvector.h"

namespace {

class GridReportTest : public GridTestBase {
protected:
    // Watches the grid and shows it with the items 1..lastId as its first batch, laid out.
    void ShowWithFirstBatch(CGridControl& grid, uint32_t lastId, int width = 700,
                            int height = 300) {
        Watch(grid);
        grid.resize(width, height);
        grid.show();
        AddBatch(grid, m_items, 1, lastId);
        QCoreApplication::processEvents();
    }
    void Fill(uint32_t count) {
        for (uint32_t id = 1; id <= count; ++id) {
            m_items.Add(id, "http://h/" + std::to_string(id), 1000 + 10 * id);
        }
    }
    static std::vector<uint32_t> TopLevelIds(CGridControl& grid) {
        const ReportModel& model = grid.Grid->Model();
        std::vector<uint32_t> ids;
        for (int row = 0; row < model.rowCount(); ++row) {
            ids.push_back(model.index(row, 0).data(ReportModel::ItemDataRole).toUInt());
        }
        return ids;
    }
    // The ids in the order of a stable sort of their texts, case ignored: how a grid sorts.
    static std::vector<uint32_t> IdsByText(std::vector<std::pair<std::string, uint32_t>> texts) {
        for (auto& [text, id] : texts) {
            for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        std::stable_sort(texts.begin(), texts.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<uint32_t> ids;
        for (const auto& [text, id] : texts) ids.push_back(id);
        return ids;
    }
};

TEST_F(GridReportTest, SelectionFocusAndTopRowSurviveBatches) {
    Fill(400);
    CGridStream grid(m_items);
    ShowWithFirstBatch(grid, 200, 600);
    QTreeView* view = grid.Grid->View();
    grid.SelectItems({60, 70, 75});
    view->selectionModel()->setCurrentIndex(grid.Grid->Model().IndexOfRecord(grid.FindRow(70)),
                                            QItemSelectionModel::NoUpdate);
    QCoreApplication::processEvents();
    view->verticalScrollBar()->setValue(50);
    const std::vector<uint32_t> selected = grid.GetSelectedItemIds();
    ASSERT_EQ(selected.size(), 3u);  // nothing to keep would let this test pass by accident
    const int top = view->verticalScrollBar()->value();
    ASSERT_EQ(top, 50);

    // One batch is one insertion.
    QSignalSpy inserted(&grid.Grid->Model(), &QAbstractItemModel::rowsInserted);
    AddBatch(grid, m_items, 201, 300);
    EXPECT_EQ(inserted.count(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.GetSelectedItemIds(), selected);
    EXPECT_EQ(grid.GetFocusedItemId(), 70);
    EXPECT_EQ(view->verticalScrollBar()->value(), top);

    // Newest first: the new rows go in above, and the same rows stay selected and focused.
    grid.Grid->SortBy(grid.ColumnById(3), Qt::DescendingOrder);
    AddBatch(grid, m_items, 301, 400);
    QCoreApplication::processEvents();
    std::vector<uint32_t> after = grid.GetSelectedItemIds();
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, (std::vector<uint32_t>{60, 70, 75}));
    EXPECT_EQ(grid.GetFocusedItemId(), 70);
    EXPECT_EQ(TopLevelIds(grid).front(), 400u);
    EXPECT_EQ(grid.Grid->Model().rowCount(), 400);
}

// Rows added to a sorted grid land where the order says: after the last row, before the first
// or between rows, with equal texts in the order they came (case ignored).
TEST_F(GridReportTest, BatchesLandInTheirPlacesInASortedGrid) {
    const char* paths[] = {"m", "M", "c", "x", "m", "a", "z", "c", "q", "B", "m", "y"};
    std::vector<std::pair<std::string, uint32_t>> texts;
    for (uint32_t id = 1; id <= 12; ++id) {
        const std::string url = std::string("http://h/") + paths[id - 1];
        m_items.Add(id, url, 1000 + id);
        texts.emplace_back(url, id);
    }
    const std::vector<uint32_t> expectedIds = IdsByText(std::move(texts));

    CGridStream grid(m_items);
    grid.Grid->SortBy(grid.ColumnById(COLUMN_URL), Qt::AscendingOrder);
    AddBatch(grid, m_items, 1, 4);
    AddBatch(grid, m_items, 5, 8);
    AddBatch(grid, m_items, 9, 12);
    EXPECT_EQ(TopLevelIds(grid), expectedIds);
}

// Every text column sorts on the text its cells show (the sort reads the item's field directly,
// so a column wired to the wrong field would sort by another column's text).
TEST_F(GridReportTest, EveryTextColumnSortsOnItsOwnText) {
    const char* words[] = {"delta", "Alpha", "charlie", "bravo", "echo", "alpha"};
    for (uint32_t id = 1; id <= 6; ++id) {
        // Each field in a different order, so that no two columns sort alike.
        HttpItem& item = m_items.Add(id, std::string("http://h/") + words[(id * 5) % 6]);
        item.Method = words[(id * 1) % 6];
        item.ResponseContentType = words[(id * 2 + 1) % 6];
        item.Status = words[(id + 3) % 6];
        item.UserName = words[(id * 5 + 2) % 6];
        item.AppName = words[(id + 4) % 6];
        item.Host = words[(id * 5 + 4) % 6];
        item.IpAddr = words[(id + 1) % 6];
    }
    CGridStream grid(m_items);
    AddBatch(grid, m_items, 1, 6);
    const ReportModel& model = grid.Grid->Model();
    int textColumns = 0;
    for (int column = 0; column < model.ColumnCount(); ++column) {
        if (model.index(0, column).data(ReportModel::SortRole).typeId() != QMetaType::QString)
            continue;
        ++textColumns;
        std::vector<std::pair<std::string, uint32_t>> texts;
        for (uint32_t id = 1; id <= 6; ++id)
            texts.emplace_back(model.CellCaption(grid.FindRow(id), column), id);
        grid.Grid->SortBy(column, Qt::AscendingOrder);
        EXPECT_EQ(TopLevelIds(grid), IdsByText(std::move(texts))) << "column " << column;
    }
    EXPECT_EQ(textColumns, 8);  // none left out by the type test above
}

// A grid large enough that several threads read its sort keys and sort its texts: each order is
// a plain stable sort's, so that a part read twice or left out, parts joined out of order or a
// run sorted by two threads would show.
TEST_F(GridReportTest, ALargeGridSortsAsAPlainStableSort) {
    constexpr uint32_t kRows = 100000;
    std::mt19937 random(15);
    const char* hosts[] = {"http://www.example.com/", "http://WWW.Example.com/", "http://a/"};
    std::vector<std::pair<std::string, uint32_t>> texts;
    std::vector<std::pair<int64_t, uint32_t>> durations;
    for (uint32_t id = 1; id <= kRows; ++id) {
        const std::string url = std::string(hosts[random() % 3]) + "assets/" +
                                std::to_string(random() % 300) + "/f" +
                                std::to_string(random() % 1000);
        HttpItem& item = m_items.Add(id, url, 1000 + id);
        const int64_t duration = static_cast<int64_t>(random() % 5000);
        item.Times.ReceiveEnd = item.Times.SendStart + duration;
        texts.emplace_back(url, id);
        durations.emplace_back(duration, id);
    }
    std::stable_sort(durations.begin(), durations.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<uint32_t> byDuration;
    for (const auto& [duration, id] : durations) byDuration.push_back(id);
    const std::vector<uint32_t> byUrl = IdsByText(texts);
    // Descending keeps equal texts in the order they came, like ascending.
    for (auto& [text, id] : texts) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::stable_sort(texts.begin(), texts.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<uint32_t> byUrlDescending;
    for (const auto& [text, id] : texts) byUrlDescending.push_back(id);

    CGridStream grid(m_items);
    AddBatch(grid, m_items, 1, kRows);
    grid.Grid->SortBy(grid.ColumnById(COLUMN_URL), Qt::AscendingOrder);
    EXPECT_EQ(TopLevelIds(grid), byUrl);
    grid.Grid->SortBy(grid.ColumnById(COLUMN_URL), Qt::DescendingOrder);
    EXPECT_EQ(TopLevelIds(grid), byUrlDescending);
    grid.Grid->SortBy(grid.ColumnById(COLUMN_DURATION), Qt::DescendingOrder);
    EXPECT_EQ(TopLevelIds(grid), byDuration);
}

TEST_F(GridReportTest, RefreshWithoutKeepAllKeepsOnlyTheFocusedRow) {
    Fill(20);
    CGridStructure grid(m_items);
    Watch(grid);
    AddBatch(grid, m_items, 1, 10, false);
    grid.SelectItems({3, 4});
    grid.SelectItem(5, false);
    AddBatch(grid, m_items, 11, 20, false);
    EXPECT_EQ(grid.GetFocusedItemId(), 5);
    EXPECT_EQ(grid.GetSelectedItemIds(), (std::vector<uint32_t>{5}));
}

// A user's click on a header section, at its middle, through the header's viewport: emitting
// the header's signal instead would pass while the header ignores real clicks.
void ClickHeader(CGridControl& grid, int column) {
    QHeaderView* header = grid.Grid->Header();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

TEST_F(GridReportTest, HeaderClicksSortOnRawValuesAndShowTheArrow) {
    // As texts "10.000" < "100.000" < "2.000"; as numbers 2 < 10 < 100.
    const int kb[] = {10, 100, 2};
    for (uint32_t id = 1; id <= 3; ++id) {
        m_items.Add(id, "http://h/" + std::to_string(id)).ResponseContentSize = kb[id - 1] * 1024;
    }
    CGridStream stream(m_items);
    CGridStructure structure(m_items);
    // The tree grid's rows sit under folders; its leaves carry the size.
    auto leafOrder = [](CGridControl& grid) {
        std::vector<uint32_t> ids;
        const ReportModel& model = grid.Grid->Model();
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int row = 0; row < model.rowCount(parent); ++row) {
                const QModelIndex index = model.index(row, 0, parent);
                if (const uint32_t id = index.data(ReportModel::ItemDataRole).toUInt()) {
                    ids.push_back(id);
                }
                walk(index);
            }
        };
        walk({});
        return ids;
    };
    for (CGridControl* grid :
         {static_cast<CGridControl*>(&stream), static_cast<CGridControl*>(&structure)}) {
        SCOPED_TRACE(grid == &stream ? "stream" : "structure");
        Watch(*grid);
        grid->resize(1400, 300);
        grid->show();
        AddBatch(*grid, m_items, 1, 3);
        QCoreApplication::processEvents();
        const int size = grid->ColumnById(5);
        QHeaderView* header = grid->Grid->Header();
        EXPECT_TRUE(header->sectionsClickable());
        EXPECT_TRUE(header->isSortIndicatorShown());

        ClickHeader(*grid, size);
        EXPECT_EQ(leafOrder(*grid), (std::vector<uint32_t>{3, 1, 2}));
        EXPECT_EQ(header->sortIndicatorSection(), size);
        EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
        ClickHeader(*grid, size);
        EXPECT_EQ(leafOrder(*grid), (std::vector<uint32_t>{2, 1, 3}));
        EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
        EXPECT_EQ(grid->Grid->Model()
                      .IndexOfRecord(grid->FindRow(2), size)
                      .data(ReportModel::SortRole)
                      .toDouble(),
                  100.0);
        // The icon column does not sort, nor move the arrow.
        ClickHeader(*grid, grid->IconColumn);
        EXPECT_EQ(grid->Grid->Model().SortColumn(), size);
        EXPECT_EQ(header->sortIndicatorSection(), size);
        grid->hide();
    }
    // A changed value moves its row at the next refresh.
    m_items.Items[2]->ResponseContentSize = 0;
    stream.UpdateItem(m_items.Find(2));
    stream.RefreshKeepSelection(true);
    EXPECT_EQ(TopLevelIds(stream), (std::vector<uint32_t>{1, 3, 2}));
}

TEST_F(GridReportTest, GroupingByADroppedColumn) {
    const char* methods[] = {"GET", "POST", "GET", "PUT", "GET"};
    for (uint32_t id = 1; id <= 5; ++id) {
        m_items.Add(id, "http://h/" + std::to_string(id)).Method = methods[id - 1];
    }
    CGridStream grid(m_items);
    Watch(grid);
    AddBatch(grid, m_items, 1, 3);
    const int method = grid.ColumnById(8);

    QMimeData mime;
    mime.setData(ReportControl::kColumnMime, QByteArray::number(method));
    grid.resize(600, 300);
    grid.show();
    QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grid.Grid->GroupBox(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grid.Grid->GroupBox(), &drop);
    ASSERT_EQ(grid.Grid->GroupColumns(), (std::vector<int>{method}));

    const ReportModel& model = grid.Grid->Model();
    auto groups = [&] {
        std::vector<QString> out;
        for (int row = 0; row < model.rowCount(); ++row)
            out.push_back(model.index(row, 0).data().toString());
        return out;
    };
    EXPECT_EQ(groups(), (std::vector<QString>{"Method: GET (2)", "Method: POST (1)"}));
    // Rows that arrive while grouped land in their groups.
    AddBatch(grid, m_items, 4, 5);
    EXPECT_EQ(groups(),
              (std::vector<QString>{"Method: GET (3)", "Method: POST (1)", "Method: PUT (1)"}));
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 3);
    EXPECT_TRUE(grid.Grid->View()->isFirstColumnSpanned(0, {}));
    // A group row holds no transaction.
    grid.Grid->View()->selectionModel()->select(
        model.index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_TRUE(grid.GetSelectedItemIds().empty());

    grid.Grid->RemoveGroupColumn(method);
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(TopLevelIds(grid), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
}

// The view keeps its own list of shown rows; rows inserted at the top level or under an
// expanded row, at the end or above others, are added to that list in place instead of a layout
// of every row. What the view shows then (rows, depths, scroll range and the pixels of branches
// and rows) must be what a layout from scratch shows.
TEST_F(GridReportTest, RowsAppendedInPlaceShowAsAFullLayoutDoes) {
    // id: referrer (0: none). 1..4 first; then two batches with children under the expanded 1
    // and a grandchild under 5; then new top rows, a first child for 3 (a leaf until now), more
    // under 1 and a child of 7.
    const std::vector<std::pair<uint32_t, uint32_t>> referrers = {
        {1, 0}, {2, 1},  {3, 0},  {4, 0},  {5, 1},  {6, 0},  {7, 1},  {8, 5},
        {9, 0}, {10, 0}, {11, 3}, {12, 1}, {13, 7}, {14, 0}, {15, 4}, {16, 0}};
    for (const auto& [id, referrer] : referrers) {
        HttpItem& item = m_items.Add(id, "http://h/" + std::to_string(id), 1000 + 10 * id);
        if (referrer != 0) {
            item.RequestHeader =
                "GET / HTTP/1.1\r\nReferer: http://h/" + std::to_string(referrer) + "\r\n\r\n";
        }
    }
    for (const int tree : {0, 1}) {
        CGridStream grid(m_items);
        Watch(grid);
        grid.SetTreeMode(tree);
        grid.resize(700, 600);
        grid.show();
        QTreeView* view = grid.Grid->View();
        const ReportModel& model = grid.Grid->Model();
        auto shown = [&] {
            std::vector<std::pair<uint32_t, int>> rows;
            for (QModelIndex i = model.index(0, 0); i.isValid(); i = view->indexBelow(i)) {
                int depth = 0;
                for (QModelIndex p = i.parent(); p.isValid(); p = p.parent()) ++depth;
                rows.emplace_back(model.ItemData(model.RecordOfIndex(i)), depth);
            }
            return rows;
        };
        auto expectSameAsFullLayout = [&](const char* when) {
            const auto rows = shown();
            const std::string context = std::string(when) + ", tree " + std::to_string(tree);
            ExpectRowsAsAFullLayoutGives(view, context);
            EXPECT_EQ(shown(), rows) << context;
            EXPECT_EQ(rows.size(), model.RecordCount()) << context;
        };
        AddBatch(grid, m_items, 1, 4);
        QCoreApplication::processEvents();
        AddBatch(grid, m_items, 5, 6);
        AddBatch(grid, m_items, 7, 8);
        expectSameAsFullLayout("children under an expanded row");
        AddBatch(grid, m_items, 9, 13);
        expectSameAsFullLayout("top rows, a first child and more children");
        // Newest first: new rows go in above the others, which move down.
        grid.Grid->SortBy(grid.ColumnById(COLUMN_OFFSET), Qt::DescendingOrder);
        QCoreApplication::processEvents();
        AddBatch(grid, m_items, 14, 16);
        expectSameAsFullLayout("rows above the others");
    }
}

// A flat grid sorted by time takes a transaction that started before the last rows shown among
// them, not after them. Those rows move down in the view's list; the rows, the selection, the
// focused row and the top row stay what they were.
TEST_F(GridReportTest, RowsLandingAmongTheLastOnesOfAFlatGridShowAsAFullLayoutDoes) {
    // 1..60 ten milliseconds apart; then batches whose start times fall between the last rows,
    // before the first row, and after the last, in one batch or several.
    for (uint32_t id = 1; id <= 60; ++id)
        m_items.Add(id, "http://h/" + std::to_string(id), 1000 + 10 * id);
    const std::vector<std::pair<uint32_t, int64_t>> late = {
        {61, 1595}, {62, 1575}, {63, 1605},              // between 59 and 60, 57 and 58, after 60
        {64, 1001}, {65, 1596}, {66, 1597}, {67, 1300},  // before 1, among the last, in the middle
        {68, 1604}};                                     // just before 63, the last row
    for (const auto& [id, start] : late) m_items.Add(id, "http://h/" + std::to_string(id), start);
    CGridStream grid(m_items);
    ShowWithFirstBatch(grid, 60);
    QTreeView* view = grid.Grid->View();
    grid.SelectItems({20, 58});
    grid.SelectItem(30, false);
    grid.SelectItems({20, 30, 58});
    view->verticalScrollBar()->setValue(10);
    const int top = view->verticalScrollBar()->value();
    auto expectAsFullLayout = [&](const char* when) {
        std::vector<std::pair<int64_t, uint32_t>> byStart;
        for (const auto& [id, item] : m_items.Items)
            if (grid.FindRow(id) != CGridControl::kNoRow)
                byStart.emplace_back(item->Times.GetStartTime(), id);
        std::sort(byStart.begin(), byStart.end());
        std::vector<uint32_t> expected;
        for (const auto& entry : byStart) expected.push_back(entry.second);
        EXPECT_EQ(TopLevelIds(grid), expected) << when;
        std::vector<uint32_t> selected = grid.GetSelectedItemIds();
        std::sort(selected.begin(), selected.end());
        EXPECT_EQ(selected, (std::vector<uint32_t>{20, 30, 58})) << when;
        EXPECT_EQ(grid.GetFocusedItemId(), 30) << when;
        EXPECT_EQ(view->verticalScrollBar()->value(), top) << when;
        ExpectRowsAsAFullLayoutGives(view, when);
    };
    AddBatch(grid, m_items, 61, 63);
    expectAsFullLayout("among the last rows and after them");
    AddBatch(grid, m_items, 64, 67);
    expectAsFullLayout("before the first row, among the last and in the middle");
    AddBatch(grid, m_items, 68, 68);
    expectAsFullLayout("one row just above the last");
}

// A row that changes in the batch whose new row lands above it is shown with its new values; the
// view is told of the rows from the new one down, not of the whole list, which a tree view would
// walk row by row.
TEST_F(GridReportTest, AChangedRowBelowANewOneIsRepaintedWithoutTheWholeList) {
    for (uint32_t id = 1; id <= 2000; ++id)
        m_items.Add(id, "http://h/" + std::to_string(id), 1000 + 10 * id);
    m_items.Add(2001, "http://h/2001", 1000 + 10 * 1998 + 5);  // between 1998 and 1999
    CGridStream grid(m_items);
    ShowWithFirstBatch(grid, 2000);
    const ReportModel& model = grid.Grid->Model();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    grid.AddItem(m_items.Find(2001), 0);
    m_items.Items[1999]->Status = "404";
    grid.UpdateItem(m_items.Find(1999));
    grid.RefreshKeepSelection(true);
    const int row1999 = model.IndexOfRecord(grid.FindRow(1999)).row();
    ASSERT_EQ(row1999, 1999);
    bool covered = false;
    for (const QList<QVariant>& signal : changed) {
        const auto top = signal[0].value<QModelIndex>();
        const auto bottom = signal[1].value<QModelIndex>();
        EXPECT_GE(top.row(), 1998);
        covered = covered || (top.row() <= row1999 && row1999 <= bottom.row());
    }
    EXPECT_TRUE(covered);
    EXPECT_EQ(Cell(grid, 1999, COLUMN_STATUS), "404");
}

// Changes to many rows near each other reach the view as one range, and a row far from them as
// one of its own: the view searches its list once a notification.
TEST_F(GridReportTest, ChangedRowsNearEachOtherAreToldOfTogether) {
    for (uint32_t id = 1; id <= 2000; ++id)
        m_items.Add(id, "http://h/" + std::to_string(id), 1000 + 10 * id);
    CGridStream grid(m_items);
    Watch(grid);
    AddBatch(grid, m_items, 1, 2000);
    const ReportModel& model = grid.Grid->Model();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    std::vector<uint32_t> ids{11};
    for (uint32_t id = 1901; id <= 2000; id += 3) ids.push_back(id);
    for (uint32_t id : ids) {
        m_items.Items[id]->Status = "404";
        grid.UpdateItem(m_items.Find(id));
    }
    grid.RefreshKeepSelection(true);
    EXPECT_EQ(changed.count(), 2);
    for (uint32_t id : ids) {
        const int row = model.IndexOfRecord(grid.FindRow(id)).row();
        bool covered = false;
        for (const QList<QVariant>& signal : changed) {
            covered = covered || (signal[0].value<QModelIndex>().row() <= row &&
                                  row <= signal[1].value<QModelIndex>().row());
        }
        EXPECT_TRUE(covered) << id;
        EXPECT_EQ(Cell(grid, id, COLUMN_STATUS), "404") << id;
    }
}

// What a scroll bar showed when it was last painted: its width and its range.
class PaintedBar final : public QObject {
public:
    using Shown = std::tuple<int, int, int, int>;
    static Shown Of(const QScrollBar* bar) {
        return {bar->width(), bar->minimum(), bar->maximum(), bar->pageStep()};
    }
    std::optional<Shown> shown;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) shown = Of(static_cast<QScrollBar*>(watched));
        return false;
    }
};

// Batches of rows below the view change only the vertical scroll range: the bar shows once the
// rows outgrow the view and hides when they are cleared, and the horizontal bar is not repainted
// for a batch (that would cost most of a repaint at every batch of a live capture).
TEST_F(GridReportTest, BatchesBelowTheViewRepaintOnlyTheVerticalScrollBar) {
    Fill(400);
    CGridStream grid(m_items);
    // Narrower than the columns, so that both bars are on show.
    ShowWithFirstBatch(grid, 3, 500, 300);
    QTreeView* view = grid.Grid->View();
    QScrollBar* vertical = view->verticalScrollBar();
    QScrollBar* horizontal = view->horizontalScrollBar();
    QCoreApplication::processEvents();
    ASSERT_TRUE(horizontal->isVisible());
    EXPECT_FALSE(vertical->isVisible()) << "three rows fit";
    PaintedBar narrowed;
    horizontal->installEventFilter(&narrowed);
    AddBatch(grid, m_items, 4, 100);
    EXPECT_TRUE(QTest::qWaitFor([&] { return vertical->isVisible(); }, 5000))
        << "a hundred rows do not";
    // The horizontal bar, narrower now, is repainted once with its new width and range.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return narrowed.shown == PaintedBar::Of(horizontal); }, 5000));
    horizontal->removeEventFilter(&narrowed);
    // The events that repaint posted (each turn of the loop handles those posted before it) are
    // handled before the counting starts, so that none of them is taken for a batch's.
    for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();

    EventCount verticalPaints(QEvent::Paint), horizontalPaints(QEvent::Paint);
    vertical->installEventFilter(&verticalPaints);
    horizontal->installEventFilter(&horizontalPaints);
    for (uint32_t first = 101; first <= 400; first += 50) {
        AddBatch(grid, m_items, first, first + 49);
        QCoreApplication::processEvents();
    }
    // The vertical bar's repaints show that the batches were painted at all.
    EXPECT_GE(verticalPaints.count, 6);
    EXPECT_EQ(horizontalPaints.count, 0);
    EXPECT_EQ(vertical->maximum() - vertical->minimum() + vertical->pageStep(), 400);
    ExpectRowsAsAFullLayoutGives(view, "after the batches");

    grid.Clear();
    // The cleared view lays itself out on a timer of its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !vertical->isVisible(); }, 5000))
        << "no rows after a clear";
    EXPECT_TRUE(horizontal->isVisible());
}

// Grouping a sorted grid keeps each group's rows in the sort order (equal texts in the order
// they came), also for rows that arrive while grouped.
TEST_F(GridReportTest, GroupsOfASortedGridKeepItsOrder) {
    const char* paths[] = {"m", "B", "c", "m", "a", "Z", "c", "q"};
    const char* methods[] = {"GET", "POST", "GET", "POST", "GET", "GET", "POST", "GET"};
    for (uint32_t id = 1; id <= 8; ++id) {
        m_items.Add(id, std::string("http://h/") + paths[id - 1]).Method = methods[id - 1];
    }
    CGridStream grid(m_items);
    Watch(grid);
    grid.Grid->SortBy(grid.ColumnById(COLUMN_URL), Qt::DescendingOrder);
    AddBatch(grid, m_items, 1, 6);
    grid.Grid->AddGroupColumn(grid.ColumnById(COLUMN_METHOD));
    const ReportModel& model = grid.Grid->Model();
    auto groupIds = [&](int group) {
        std::vector<uint32_t> ids;
        const QModelIndex parent = model.index(group, 0);
        for (int row = 0; row < model.rowCount(parent); ++row)
            ids.push_back(model.index(row, 0, parent).data(ReportModel::ItemDataRole).toUInt());
        return ids;
    };
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(groupIds(0), (std::vector<uint32_t>{6, 1, 3, 5}));  // GET: Z m c a
    EXPECT_EQ(groupIds(1), (std::vector<uint32_t>{4, 2}));        // POST: m B
    AddBatch(grid, m_items, 7, 8);
    EXPECT_EQ(groupIds(0), (std::vector<uint32_t>{6, 8, 1, 3, 5}));
    EXPECT_EQ(groupIds(1), (std::vector<uint32_t>{4, 7, 2}));
}

TEST_F(GridReportTest, HiddenRowsStayHiddenUntilClear) {
    Fill(5);
    CGridStream grid(m_items);
    Watch(grid);
    AddBatch(grid, m_items, 1, 4);
    grid.HideSelectedItems();  // nothing selected: nothing happens
    EXPECT_EQ(grid.Grid->Model().rowCount(), 4);
    grid.SelectItems({2, 3});
    grid.HideSelectedItems();
    EXPECT_EQ(TopLevelIds(grid), (std::vector<uint32_t>{1, 4}));
    EXPECT_TRUE(grid.GetSelectedItemIds().empty());
    grid.UpdateItem(m_items.Find(2));
    AddBatch(grid, m_items, 5, 5);
    EXPECT_EQ(TopLevelIds(grid), (std::vector<uint32_t>{1, 4, 5}));
    EXPECT_NE(grid.FindRow(2), CGridControl::kNoRow);
    grid.Clear();
    EXPECT_EQ(grid.Grid->Model().rowCount(), 0);
    EXPECT_EQ(grid.FindRow(1), CGridControl::kNoRow);
    AddBatch(grid, m_items, 1, 5);
    EXPECT_EQ(grid.Grid->Model().rowCount(), 5);
}

TEST_F(GridReportTest, LayoutRoundTrip) {
    int status = 0, method = 0;
    {
        CGridStream grid(m_items);
        status = grid.ColumnById(13);
        method = grid.ColumnById(8);
        grid.SetTreeMode(1);
        grid.Grid->SetColumnWidth(status, 77);
        grid.Grid->Header()->moveSection(grid.Grid->Header()->visualIndex(status), 1);
        grid.Grid->Header()->setSectionHidden(grid.ColumnById(11), true);
        grid.Grid->SortBy(status, Qt::DescendingOrder);
        grid.Grid->AddGroupColumn(method);
        grid.SaveLayout();
    }
    CGridStream grid(m_items);
    EXPECT_EQ(grid.TreeMode, 1);
    EXPECT_EQ(grid.Grid->Header()->sectionSize(status), 77);
    EXPECT_EQ(grid.Grid->Header()->visualIndex(status), 1);
    EXPECT_TRUE(grid.Grid->Header()->isSectionHidden(grid.ColumnById(11)));
    EXPECT_EQ(grid.Grid->Model().SortColumn(), status);
    EXPECT_EQ(grid.Grid->Model().SortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(grid.Grid->GroupColumns(), (std::vector<int>{method}));

    // Reset List Settings: the first start's layout, the tree mode kept.
    grid.ResetLayout();
    for (int c = 0; c < grid.Grid->Model().ColumnCount(); ++c) {
        EXPECT_EQ(grid.Grid->Header()->visualIndex(c), c);
        EXPECT_FALSE(grid.Grid->Header()->isSectionHidden(c));
    }
    EXPECT_EQ(grid.Grid->Header()->sectionSize(status), grid.StatusColumnWidth(90));
    EXPECT_EQ(grid.Grid->Model().SortColumn(), grid.ColumnById(3));
    EXPECT_TRUE(grid.Grid->GroupColumns().empty());
    EXPECT_EQ(grid.TreeMode, 1);

    CGridStructure tree(m_items);
    tree.Grid->SortBy(tree.ColumnById(13), Qt::AscendingOrder);
    tree.Grid->SetColumnWidth(tree.ColumnById(9), 20);
    tree.ResetLayout();
    EXPECT_EQ(tree.Grid->Model().SortColumn(), -1);
    EXPECT_EQ(tree.Grid->Header()->sectionSize(tree.ColumnById(9)), 360);
}

// Whatever "State" holds, the grid opens with the layout its columns were created with.
TEST_F(GridReportTest, CorruptStateIsIgnored) {
    QByteArray valid;
    {
        CGridStream grid(m_items);
        grid.Grid->SetColumnWidth(grid.ColumnById(9), 123);
        valid = grid.Grid->SaveState();
    }
    auto patched = [&](int offset, qint32 value) {
        QByteArray bytes = valid;
        QDataStream out(&bytes, QIODevice::ReadWrite);
        out.device()->seek(offset);
        out << value;
        return bytes;
    };
    const struct {
        const char* name;
        QVariant state;
    } cases[] = {
        {"not a state", QByteArray("garbage")},
        {"empty", QByteArray()},
        {"cut short", valid.left(valid.size() - 3)},
        {"trailing bytes", valid + QByteArray("x")},
        {"other column count", patched(8, 5)},
        {"visual index out of range", patched(12, 99)},
        {"two columns in one place", patched(21, 0)},
        {"negative width", patched(25, -1)},
        {"huge width", patched(25, 1 << 30)},
        {"a string", QString("State")},
    };
    for (const auto& c : cases) {
        QSettings().setValue("Layout/GridControl1000/State", c.state);
        QSettings().setValue("Layout/GridControl1000/TreeViewMode", "not a number");
        CGridStream grid(m_items);
        EXPECT_EQ(grid.Grid->Header()->sectionSize(grid.ColumnById(9)), 360) << c.name;
        EXPECT_EQ(grid.Grid->Header()->visualIndex(grid.ColumnById(9)), 4) << c.name;
        EXPECT_EQ(grid.Grid->Model().SortColumn(), grid.ColumnById(3)) << c.name;
        EXPECT_EQ(grid.TreeMode, 0) << c.name;
    }
    // The untouched state does load, so the cases above fail for their fault alone.
    QSettings().setValue("Layout/GridControl1000/State", valid);
    CGridStream grid(m_items);
    EXPECT_EQ(grid.Grid->Header()->sectionSize(grid.ColumnById(9)), 123);
}

// The id index agrees with a plain map whatever the order the ids come in, across many blocks:
// in order, nearly in order (the engine's slots interleave), backwards, shuffled, and with ids
// given a record again.
TEST(RecordIndexTest, FindsWhatAMapFinds) {
    constexpr uint32_t kCount = 5000;  // several blocks
    std::vector<uint32_t> ascending(kCount);
    std::iota(ascending.begin(), ascending.end(), 1u);
    std::vector<uint32_t> interleaved = ascending;
    for (size_t i = 0; i + 5 <= interleaved.size(); i += 5) {
        std::reverse(interleaved.begin() + static_cast<long>(i),
                     interleaved.begin() + static_cast<long>(i) + 5);
    }
    std::vector<uint32_t> shuffled = ascending;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    std::vector<uint32_t> sparse;  // far apart, and around both ends of the range
    for (uint32_t i = 0; i < kCount; ++i) sparse.push_back(i * 858'993u + (i % 2 ? 0u : 1u));
    sparse.push_back(0);
    sparse.push_back(0xFFFFFFFEu);
    std::vector<uint32_t> repeated = shuffled;
    repeated.insert(repeated.end(), ascending.begin(), ascending.begin() + 700);
    const std::pair<const char*, std::vector<uint32_t>> cases[] = {
        {"ascending", ascending},     {"descending", {ascending.rbegin(), ascending.rend()}},
        {"interleaved", interleaved}, {"shuffled", shuffled},
        {"sparse", sparse},           {"repeated", repeated},
    };
    for (const auto& [name, ids] : cases) {
        RecordIndex index;
        std::map<uint32_t, uint32_t> expected;
        uint32_t record = 0;
        for (uint32_t id : ids) {
            index.Set(id, record);
            expected[id] = record++;
        }
        EXPECT_EQ(index.size(), expected.size()) << name;
        EXPECT_EQ(std::vector<RecordIndex::Entry>(index.begin(), index.end()),
                  std::vector<RecordIndex::Entry>(expected.begin(), expected.end()))
            << name;
        for (const auto& [id, r] : expected) ASSERT_EQ(index.Find(id), r) << name << " " << id;
        for (uint32_t missing : {kCount + 1, 0xFFFFFFFFu, 2'000'000'000u}) {
            if (!expected.count(missing)) {
                EXPECT_EQ(index.Find(missing), RecordIndex::kNone) << name;
            }
        }
        index.clear();
        EXPECT_TRUE(index.empty()) << name;
        EXPECT_EQ(index.begin(), index.end()) << name;
        EXPECT_EQ(index.Find(ids.front()), RecordIndex::kNone) << name;
    }
}

// The row key table holds what a multimap of the same pairs holds, each key's ids oldest
// first, through many growths: distinct keys, keys near each other (hashes of texts that differ
// little), and keys shared by many ids, some of which probe past the table's end and wrap.
TEST(RowKeyTableTest, HoldsWhatAMultimapHoldsInArrivalOrder) {
    std::vector<std::pair<uint32_t, uint32_t>> distinct, neighbours, shared;
    std::mt19937 random(11);
    for (uint32_t id = 0; id < 20000; ++id) {
        distinct.emplace_back(static_cast<uint32_t>(random()), id);
        neighbours.emplace_back(1000 + id / 3, id);  // three ids a key
        // Long runs of one key (each add walks its run: kept short of quadratic pain).
        if (id < 3000) shared.emplace_back(id % 7 == 0 ? 0xFFFFFFFFu : id % 40, id);
    }
    const std::pair<const char*, std::vector<std::pair<uint32_t, uint32_t>>> cases[] = {
        {"distinct", distinct}, {"neighbours", neighbours}, {"shared", shared}};
    for (const auto& [name, pairs] : cases) {
        RowKeyTable table;
        std::map<uint32_t, std::vector<uint32_t>> expected;
        for (const auto& [key, id] : pairs) {
            table.Add(key, id);
            expected[key].push_back(id);
        }
        table.Add(5, RowKeyTable::kNoId);  // the free mark is never stored
        ASSERT_EQ(table.size(), pairs.size()) << name;
        for (const auto& [key, ids] : expected) {
            std::vector<uint32_t> seen;
            EXPECT_FALSE(table.Visit(key, [&](uint32_t id) {
                seen.push_back(id);
                return false;
            }));
            ASSERT_EQ(seen, ids) << name << " key " << key;
        }
        const auto& [someKey, someIds] = *expected.rbegin();
        // Changing an id through the visit, and stopping at the first match.
        const uint32_t target = someIds.back();
        EXPECT_TRUE(table.Visit(someKey, [&](uint32_t& id) {
            if (id != target) return false;
            id = 99'999'999;
            return true;
        }));
        std::vector<uint32_t> after;
        const RowKeyTable& constTable = table;
        constTable.Visit(someKey, [&](uint32_t id) {
            after.push_back(id);
            return false;
        });
        std::vector<uint32_t> changed = someIds;
        changed.back() = 99'999'999;
        EXPECT_EQ(after, changed) << name;
        EXPECT_FALSE(table.Visit(0x12345u, [](uint32_t) { return true; })) << name;
        table.clear();
        EXPECT_EQ(table.size(), 0u);
        EXPECT_FALSE(table.Visit(someKey, [](uint32_t) { return true; })) << name;
    }
}

// The blocked vector holds what a plain vector holds through appends, growths and cuts that meet
// and cross its blocks' edges, and its elements stay where they are as it grows.
TEST(ChunkedVectorTest, HoldsWhatAVectorHolds) {
    ChunkedVector<uint32_t, 3> chunked;  // blocks of eight
    std::vector<uint32_t> plain;
    const auto same = [&](const char* when) {
        ASSERT_EQ(chunked.size(), plain.size()) << when;
        EXPECT_EQ(chunked.empty(), plain.empty()) << when;
        EXPECT_EQ(std::vector<uint32_t>(chunked.begin(), chunked.end()), plain) << when;
        for (size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(chunked[i], plain[i]) << when << i;
        if (!plain.empty()) {
            EXPECT_EQ(chunked.back(), plain.back()) << when;
        }
    };
    for (uint32_t v = 0; v < 7; ++v) {
        chunked.push_back(v);
        plain.push_back(v);
    }
    same("within the first block");
    const uint32_t* first = &chunked[0];
    for (uint32_t v = 7; v < 30; ++v) {
        chunked.push_back(v);
        plain.push_back(v);
    }
    same("over several blocks");
    EXPECT_EQ(first, &chunked[0]);
    struct Step {
        const char* name;
        size_t size;
        uint32_t value;
    };
    for (const Step& step :
         {Step{"grown to a block's edge", 32, 7u}, Step{"grown across blocks", 45, 9u},
          Step{"cut inside a block", 41, 0u}, Step{"cut to a block's edge", 16, 0u},
          Step{"grown after a cut", 20, 3u}, Step{"cut to nothing", 0, 0u},
          Step{"grown from nothing", 9, 5u}}) {
        chunked.resize(step.size, step.value);
        plain.resize(step.size, step.value);
        same(step.name);
    }
    chunked[8] = 77;
    plain[8] = 77;
    for (uint32_t& v : chunked) v += 1;
    for (uint32_t& v : plain) v += 1;
    same("written through the index and the iterator");
    chunked.clear();
    plain.clear();
    same("cleared");
    chunked.push_back(4);
    plain.push_back(4);
    same("appended after a clear");
}

}  // namespace
