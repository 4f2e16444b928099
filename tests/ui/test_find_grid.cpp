// The grids' searches as a user drives them: Find in List and Advanced Search through their
// dialogs' buttons, the quick filter by typing, Find Next and the reset after Clear through the
// frame's search commands, and a long search's progress dialog and Cancel.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include "../capture/test_item_har_source.h"
#include "app/UiSeams.h"
#include "find/FindCommands.h"
#include "find/FindGridDlg.h"
#include "grid/GridStream.h"
#include "grid/GridStructure.h"
#include "grid_test_support.h"

namespace {

// Counts the messages instead of showing them.
class CountingPrompter final : public MessagePrompter {
public:
    // Installs itself as the prompter for its own lifetime and keeps the one it replaced, which
    // the destructor puts back. As a member of the fixture, it catches every message of one test.
    CountingPrompter() { m_old = SetPrompter(this); }
    ~CountingPrompter() override { SetPrompter(m_old); }
    // Records each message's text and icon kind in step and answers IDOK, so a search that reports
    // a miss goes on without waiting for a user.
    int ShowDialog(bool, int iconKind, const std::string& text, QWidget*) override {
        texts.push_back(text);
        icons.push_back(iconKind);
        return IDOK;
    }
    // System boxes are answered IDOK but not recorded, so the counts below cover only dialog
    // messages.
    int ShowSystemBox(const std::string&, int, bool) override { return IDOK; }
    std::vector<std::string> texts;
    std::vector<int> icons;

private:
    MessagePrompter* m_old;
};

// The only message text the searches below are expected to show; each press that finds nothing is
// compared against it.
constexpr const char* kNotFound = "The specified text was not found.";

class FindGridTest : public GridTestBase {
protected:
    void SetUp() override {
        GridTestBase::SetUp();
        // The real capture's address of the page "Home – ArcelorMittal", as an address bar
        // shows it: percent-decoded, with the en dash as UTF-8.
        m_items.Add(1, "http://a.example/index.html", 1000);
        m_items.Add(2, "http://b.example/app.js", 2000);
        m_items.Add(3, "http://c.example/apple.png", 3000);
        m_items.Add(4,
                    "https://www.google-analytics.com/r/__utm.gif?utmdt=Home \xE2\x80\x93 "
                    "ArcelorMittal&utmp=/",
                    4000);
        // Only item 2 is a POST, so searching for "POST" names one row. It is not found in the URL
        // column, but it is found Everywhere.
        m_items.Items[2]->Method = "POST";
    }

    // Presses Find and waits for the search to end; the focused row's id afterwards (0 for a
    // folder row, -1 for none).
    static int64_t PressFind(CFindGridDlgBase& dialog) {
        // The click goes through the dialog's own button, as a user's would. The search may take
        // several event-loop turns, so the wait polls Searching() for up to ten seconds.
        QTest::mouseClick(dialog.FindButton, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.Searching(); }, 10000));
        return dialog.Grid->GetFocusedItemId();
    }

    CountingPrompter m_prompter;
};

TEST_F(FindGridTest, FindInListOptionsTable) {
    CGridStream grid(m_items);
    Watch(grid);
    AddBatch(grid, m_items, 1, 4);
    struct {
        const char* name;
        const char* pattern;
        const char* where;  // "Find where" entry
        bool matchCase, wholeWord;
        // For "APP" in URL without whole word, press one finds app.js (2), press two finds
        // apple.png (3), and press three wraps back to 2.
        std::vector<int64_t> hits;  // the focused id after each press; -1: not found
    } const cases[] = {
        {"whole word finds app.js, not apple, and wraps to it again",
         "app",
         "URL",
         false,
         true,
         {2, 2, 2}},
        {"a part of a word finds both, then wraps", "APP", "URL", false, false, {2, 3, 2}},
        {"match case refuses the other case", "APP", "URL", true, false, {-1, -1}},
        {"non-ASCII text of a real address",
         "home \xE2\x80\x93 arcelormittal",
         "Everywhere",
         false,
         false,
         {4, 4}},
        {"one column: the method is not in the URL", "POST", "URL", false, false, {-1}},
        {"everywhere: the method column", "POST", "Everywhere", false, false, {2, 2}},
        {"whole word on a number cell", "0.100", "Duration (sec)", false, true, {1, 2, 3, 4, 1}},
    };
    // Each case gets a new dialog on the shared grid, so no search position carries over from the
    // case before.
    for (const auto& c : cases) {
        CFindGridDlg dialog;
        dialog.SetGrid(&grid);
        dialog.FindWhat->setText(QString::fromUtf8(c.pattern));
        dialog.FindWhere->setCurrentText(QString::fromUtf8(c.where));
        // QComboBox::setCurrentText leaves the selection unchanged when no entry has that text.
        // Without this check, a misspelled "Find where" would silently test another column.
        ASSERT_EQ(dialog.FindWhere->currentText(), QString::fromUtf8(c.where)) << c.name;
        dialog.MatchCase->setChecked(c.matchCase);
        dialog.WholeWord->setChecked(c.wholeWord);
        // The fixture's prompter lives across all cases, so its record is cleared before each one.
        m_prompter.texts.clear();
        size_t expectedMessages = 0;
        for (size_t i = 0; i < c.hits.size(); ++i) {
            EXPECT_EQ(PressFind(dialog), c.hits[i]) << c.name << ", press " << i;
            // A -1 press must have found nothing and reported it exactly once.
            if (c.hits[i] == -1) ++expectedMessages;
        }
        // One message per press that found nothing: one wrap, never a loop.
        EXPECT_EQ(m_prompter.texts.size(), expectedMessages) << c.name;
        // Every message must be the not-found text, not some other warning.
        for (const std::string& text : m_prompter.texts) EXPECT_EQ(text, kNotFound);
    }
}

TEST_F(FindGridTest, FindInListFollowsTheRowsAsShownAndOneColumnWhereverItIs) {
    CGridStream grid(m_items);
    Watch(grid);
    AddBatch(grid, m_items, 1, 4);
    // Newest first, and the URL column dragged to the far left.
    grid.Grid->SortBy(grid.ColumnById(COLUMN_OFFSET), Qt::DescendingOrder);
    // moveSection takes visual indexes, so the URL column's current visual place is looked up
    // first. The search must then find the column by its identity, not by its position.
    grid.Grid->Header()->moveSection(grid.Grid->Header()->visualIndex(grid.ColumnById(COLUMN_URL)),
                                     0);
    CFindGridDlg dialog;
    dialog.SetGrid(&grid);
    dialog.FindWhat->setText("example");
    dialog.FindWhere->setCurrentText("URL");
    // With offsets descending, the rows whose URL holds "example" show as 3, 2, 1. Item 4's URL
    // has no "example".
    EXPECT_EQ(PressFind(dialog), 3);
    EXPECT_EQ(PressFind(dialog), 2);
    EXPECT_EQ(PressFind(dialog), 1);
    EXPECT_EQ(PressFind(dialog), 3) << "wrapped to the first row shown";
    // Rows the quick filter took away are not searched.
    grid.QuickFilter->Edit->setText("a.example");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grid.QuickFilter->Filtering(); }));
    // The position is reset by hand so that the next press starts at the top of the filtered rows,
    // not after the last hit.
    dialog.SearchPosition = 0;
    // Only item 1 is left, so it is found and then found again by wrapping.
    EXPECT_EQ(PressFind(dialog), 1);
    EXPECT_EQ(PressFind(dialog), 1);
}

TEST_F(FindGridTest, FindInListOnTheTreeGridFindsFoldersAndLeavesInsideFoldedFolders) {
    CGridStructure grid(m_items);
    Watch(grid);
    AddBatch(grid, m_items, 1, 4);
    // Every folder is folded before the search, so a hit inside one must open it.
    grid.Grid->View()->collapseAll();
    CFindGridDlg dialog;
    dialog.SetGrid(&grid);
    dialog.FindWhat->setText("apple.png");
    EXPECT_EQ(PressFind(dialog), 3) << "a leaf in a folded folder";
    // The focused id alone cannot show that the folder was opened, so the view's current index is
    // checked directly.
    const QModelIndex current = grid.Grid->View()->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_TRUE(grid.Grid->View()->isExpanded(current.parent())) << "its folder opened";
    // "c.example" is also in the caption of the host folder, which comes before its leaf.
    dialog.FindWhat->setText("c.example");
    dialog.SearchPosition = 0;
    EXPECT_EQ(PressFind(dialog), -1) << "the folder row has no transaction, but is the hit";
    EXPECT_TRUE(grid.Grid->View()->currentIndex().isValid());
    // A folder hit still counts as found, so no not-found message may appear.
    EXPECT_TRUE(m_prompter.texts.empty());
}

TEST_F(FindGridTest, AdvancedSearchLooksInHeadersAndBodiesOfRealCaptures) {
    // Every transaction of the shared captures, bodies in packets as the channel brings them.
    MapItems har;
    // Items are keyed by id in an ordered map, so begin and rbegin below give the lowest and the
    // highest id for AddBatch.
    for (auto& item : LoadHarItems(std::string(TW_SHARED_DATA_DIR) + "/har")) {
        SetItemUrl(*item, item->Url);
        har.Items[item->Id] = std::move(item);
    }
    // Guards against a missing or empty data directory, which would turn every case into a miss.
    ASSERT_GT(har.Items.size(), 100u);
    CGridStream grid(har);
    Watch(grid);
    AddBatch(grid, har, har.Items.begin()->first, har.Items.rbegin()->first);

    // Joins all request and response packets into one string, so a text that straddles a packet
    // boundary still counts as held.
    auto bodyHolds = [](const HttpItem& item, const std::string& text) {
        std::string body;
        for (const auto* list : {&item.RequestContent, &item.ResponseContent}) {
            for (const ContentPacket& p : *list) {
                body.append(reinterpret_cast<const char*>(p.Data()),
                            static_cast<size_t>(p.Size));
            }
        }
        return body.find(text) != std::string::npos;
    };
    struct {
        const char* name;
        const char* pattern;
        // The index of the "Find where" entry. In these cases 1 searches headers only, while 0 and
        // 2 reach bodies.
        int scope;
        bool wholeWord;
        std::string mustHold;  // in the hit's body; empty: in its headers
        bool found;
    } const cases[] = {
        {"Turkish text of a real body, other case", "YURTDI\xC5\x9EI E\xC4\x9EITIM", 2, false, "",
         false /* dotless i does not fold to I */},
        {"Turkish text of a real body", "Yurtd\xC4\xB1\xC5\x9F\xC4\xB1 E\xC4\x9F\x69tim", 2, false,
         "Yurtd\xC4\xB1\xC5\x9F\xC4\xB1 E\xC4\x9Fitim", true},
        {"an emoji of a real body", "\xE2\x9C\xA8", 0, false, "\xE2\x9C\xA8", true},
        {"a body text is not in the headers", "\xE2\x9C\xA8", 1, false, "", false},
        {"a header field, headers only", "x-frame-options", 1, true, "", true},
    };
    for (const auto& c : cases) {
        CFindGridContentDlg dialog;
        // The content dialog takes its grid by plain assignment, where the list dialog uses
        // SetGrid.
        dialog.Grid = &grid;
        dialog.FindWhat->setText(QString::fromUtf8(c.pattern));
        dialog.FindWhere->setCurrentIndex(c.scope);
        dialog.WholeWord->setChecked(c.wholeWord);
        m_prompter.texts.clear();
        const int64_t id = PressFind(dialog);
        // A miss must leave no focused transaction and exactly one not-found message.
        if (!c.found) {
            EXPECT_EQ(id, -1) << c.name;
            EXPECT_EQ(m_prompter.texts, std::vector<std::string>{kNotFound}) << c.name;
            continue;
        }
        // A hit must be a transaction row, with a positive id, not a folder row or none.
        ASSERT_GT(id, 0) << c.name;
        // at throws for an id that is not among the captures, which fails the case instead of
        // reading a missing item.
        const HttpItem& item = *har.Items.at(static_cast<uint32_t>(id));
        if (c.mustHold.empty()) {
            // The check folds case, matching the dialog's Match case box, which is left unchecked.
            // It keeps the case's whole-word option.
            const TextSearcher searcher(c.pattern, false, c.wholeWord);
            EXPECT_TRUE(HeaderContains(item.RequestHeader, searcher) ||
                        HeaderContains(item.ResponseHeader, searcher))
                << c.name;
        } else {
            EXPECT_TRUE(bodyHolds(item, c.mustHold)) << c.name;
        }
    }
}

TEST_F(FindGridTest, QuickFilterAndHiddenRowsTogether) {
    CGridStream grid(m_items);
    Watch(grid);
    AddBatch(grid, m_items, 1, 4);
    const QAbstractItemModel& model = grid.Grid->Model();
    auto shownIds = [&] {
        std::vector<int64_t> ids;
        for (int r = 0; r < model.rowCount(); ++r) {
            ids.push_back(model.index(r, 0).data(ReportModel::ItemDataRole).toLongLong());
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    using Ids = std::vector<int64_t>;
    // Row 3 is hidden before any filter is typed. This shows that hiding and filtering combine: a
    // row is shown only if neither one takes it away.
    grid.SelectItem(3, false);
    grid.HideSelectedItems();
    ASSERT_EQ(shownIds(), (Ids{1, 2, 4}));

    QLineEdit* edit = grid.QuickFilter->Edit;
    edit->setFocus();
    // Narrowed at each keystroke: "b", "b.", ... "b.example".
    QTest::keyClicks(edit, "b.ex");
    // Only item 2's URL holds "b.ex".
    EXPECT_EQ(shownIds(), (Ids{2}));
    edit->clear();
    // Typed in capitals: the quick filter folds case, so every example host would match if it were
    // not hidden.
    QTest::keyClicks(edit, "EXAMPLE");
    EXPECT_EQ(shownIds(), (Ids{1, 2})) << "the hidden row stays hidden; 4 has no example";
    // A row added while the filter is on is tested as it comes.
    m_items.Add(5, "http://e.example/new", 5000);
    m_items.Add(6, "http://other.test/", 6000);
    AddBatch(grid, m_items, 5, 6);
    EXPECT_EQ(shownIds(), (Ids{1, 2, 5}));
    // A row whose text changes in and out of the filter follows it.
    m_items.Items[6]->Url = "http://other.test/example";
    grid.UpdateItem(m_items.Items[6].get());
    grid.RefreshKeepSelection(true);
    EXPECT_EQ(shownIds(), (Ids{1, 2, 5, 6}));

    edit->clear();
    EXPECT_EQ(shownIds(), (Ids{1, 2, 4, 5, 6})) << "hidden until Clear, filter or not";
    QTest::keyClicks(edit, "zzz");
    EXPECT_TRUE(shownIds().empty());
    // ResetLayout empties the box and brings back every filtered row. Row 3, hidden by hand, stays
    // hidden.
    grid.ResetLayout();
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(shownIds(), (Ids{1, 2, 4, 5, 6}));
    QTest::keyClicks(edit, "b.");
    // Clear empties the grid, so all rows are added again to show that neither the hiding of 3 nor
    // the typed "b." survived.
    grid.Clear();
    EXPECT_TRUE(edit->text().isEmpty());
    AddBatch(grid, m_items, 1, 6);
    EXPECT_EQ(shownIds(), (Ids{1, 2, 3, 4, 5, 6})) << "Clear ends hiding and filtering";

    // Quick Find puts the focus into the box with its text selected.
    QTest::keyClicks(edit, "abc");
    // Focus is moved away first, so QuickFind has to bring it back into the box.
    grid.setFocus();
    grid.QuickFind();
    EXPECT_EQ(edit->selectedText(), "abc");
}

TEST_F(FindGridTest, FilteringKeepsTheSortOrderAsRowsComeAndChange) {
    // Sorted by size, largest first; the size is the id's thousands of bytes.
    auto add = [&](uint32_t id, const std::string& url) {
        // The response size is 1024 bytes times the id, so the descending size sort lists larger
        // ids first until one row's size changes.
        m_items.Add(id, url, 1000 * id).ResponseContentSize = static_cast<int32_t>(1024 * id);
    };
    // Items 1 to 4 are added again with their own URLs, so that they also get sizes.
    for (uint32_t id = 1; id <= 4; ++id) add(id, m_items.Items[id]->Url);
    CGridStream grid(m_items);
    Watch(grid);
    AddBatch(grid, m_items, 1, 4);
    grid.Grid->SortBy(grid.ColumnById(COLUMN_SIZE), Qt::DescendingOrder);
    const QAbstractItemModel& model = grid.Grid->Model();
    auto shownIds = [&] {
        std::vector<int64_t> ids;
        for (int r = 0; r < model.rowCount(); ++r) {
            ids.push_back(model.index(r, 0).data(ReportModel::ItemDataRole).toLongLong());
        }
        return ids;
    };
    using Ids = std::vector<int64_t>;
    QLineEdit* edit = grid.QuickFilter->Edit;
    // "example/" is in the URLs of items 1 to 3, but not in item 4's.
    QTest::keyClicks(edit, "example/");
    EXPECT_EQ(shownIds(), (Ids{3, 2, 1}));
    // Rows that come while the filter is on, in and out of it, and a row that grows.
    add(5, "http://e.example/late");
    add(9, "http://f.example/latest");
    add(8, "http://other.test/");
    // There is no item 6 or 7 yet, and the range still brings 5, 8 and 9. Item 8 has no "example/"
    // and stays out.
    AddBatch(grid, m_items, 5, 9);
    // 9216 and 5120 bytes place 9 and then 5 ahead of the earlier rows, in sort order and not in
    // arrival order.
    EXPECT_EQ(shownIds(), (Ids{9, 5, 3, 2, 1}));
    // 20480 bytes lifts item 1 above item 9's 9216, so the filtered row moves to the top when it
    // is refreshed.
    m_items.Items[1]->ResponseContentSize = 1024 * 20;
    grid.UpdateItem(m_items.Items[1].get());
    grid.RefreshKeepSelection(true);
    EXPECT_EQ(shownIds(), (Ids{1, 9, 5, 3, 2}));
    edit->clear();
    EXPECT_EQ(shownIds(), (Ids{1, 9, 8, 5, 4, 3, 2}));
    QTest::keyClicks(edit, "late");
    // "late" is in 5's "late" and in 9's "latest"; 9 stays first by size.
    EXPECT_EQ(shownIds(), (Ids{9, 5}));
    // Item 6 arrives while the filter is on. After clearing, it must sit by its 6144 bytes,
    // between 8 and 5.
    add(6, "http://g.example/later");
    AddBatch(grid, m_items, 6, 6);
    edit->clear();
    EXPECT_EQ(shownIds(), (Ids{1, 9, 8, 6, 5, 4, 3, 2}));
}

TEST_F(FindGridTest, QuickFilterKeepsTheFoldersOfMatchingLeaves) {
    CGridStructure grid(m_items);
    Watch(grid);
    AddBatch(grid, m_items, 1, 4);
    const ReportModel& model = grid.Grid->Model();
    // "apple" is only in item 3's URL.
    QTest::keyClicks(grid.QuickFilter->Edit, "apple");
    const uint32_t leaf = grid.FindRow(3);
    ASSERT_NE(leaf, CGridControl::kNoRow);
    EXPECT_TRUE(model.IsVisible(leaf));
    // Walks from the leaf up through each parent until kNone; every folder on the way must stay
    // visible.
    for (uint32_t up = model.Parent(leaf); up != ReportModel::kNone; up = model.Parent(up)) {
        EXPECT_TRUE(model.IsVisible(up)) << "folder " << grid.GetCellCaption(up, 1);
    }
    // Item 1 sits under another host and holds no "apple".
    EXPECT_FALSE(model.IsVisible(grid.FindRow(1)));
    // rowCount with no parent counts top-level rows only.
    EXPECT_EQ(model.rowCount(), 1) << "only the host folder of apple.png";
    // A new leaf under a folder the filter had taken away brings it back.
    m_items.Add(7, "http://a.example/apple-touch-icon.png", 7000);
    AddBatch(grid, m_items, 7, 7);
    EXPECT_TRUE(model.IsVisible(grid.FindRow(7)));
    EXPECT_EQ(model.rowCount(), 2);
}

TEST_F(FindGridTest, FindNextFallsBackAndClearResetsPositions) {
    CGridStream grid(m_items);
    Watch(grid);
    AddBatch(grid, m_items, 1, 4);
    // A plain widget serves as the parent of the dialogs that the commands open.
    QWidget owner;
    FindCommands commands(&owner);
    EXPECT_FALSE(commands.FindNext()) << "no dialog: the frame opens Find in List";
    commands.FindInList(&grid, &owner);
    ASSERT_NE(commands.FindDialog(), nullptr);
    EXPECT_TRUE(commands.FindDialog()->isVisible());
    EXPECT_FALSE(commands.FindNext()) << "an empty text is no search text";
    commands.FindDialog()->FindWhat->setText("example/");
    // Items 1 and 2 both hold "example/", in that order.
    ASSERT_TRUE(commands.FindNext());
    EXPECT_EQ(grid.GetFocusedItemId(), 1);
    ASSERT_TRUE(commands.FindNext());
    EXPECT_EQ(grid.GetFocusedItemId(), 2);
    // ResetSearchPositions brings the open dialog's position back to 0, so the next Find Next
    // starts from the first row.
    EXPECT_EQ(commands.FindDialog()->SearchPosition, 2);
    commands.ResetSearchPositions();
    EXPECT_EQ(commands.FindDialog()->SearchPosition, 0);
    ASSERT_TRUE(commands.FindNext());
    EXPECT_EQ(grid.GetFocusedItemId(), 1) << "after Clear the search starts from the top";

    // Advanced Search ends the Find dialog's window; Find Next then uses Advanced Search.
    commands.AdvancedSearch(&grid, &owner);
    EXPECT_EQ(commands.FindDialog(), nullptr);
    ASSERT_NE(commands.ContentDialog(), nullptr);
    EXPECT_FALSE(commands.FindNext());
    commands.ContentDialog()->FindWhat->setText("HTTP/1.1");
    ASSERT_TRUE(commands.FindNext());
    EXPECT_EQ(grid.GetFocusedItemId(), 1);
    // Reopening Find in List closes the content dialog. The new find window does not inherit the
    // earlier position.
    commands.FindInList(&grid, &owner);
    EXPECT_EQ(commands.ContentDialog(), nullptr);
    EXPECT_EQ(commands.FindDialog()->SearchPosition, 0) << "a new window starts at the top";
}

TEST(SlicedTask, ShowsProgressAfterAMomentAndCancelStopsWithoutDone) {
    GridTestApp();
    QWidget owner;
    owner.show();
    SlicedTask task(&owner);
    QSignalSpy cancelled(&task, &SlicedTask::Cancelled);
    int slices = 0;
    bool done = false;
    // The work callback counts slices and reports done only after a million, so the task is still
    // running when Cancel comes. Progress is a constant 0.5.
    task.Start(
        "Working", [&](const QDeadlineTimer&) { return ++slices > 1000000; }, [&] { return 0.5; },
        [&] { done = true; });
    EXPECT_TRUE(task.Running());
    EXPECT_EQ(task.Progress(), nullptr) << "no dialog for the first moment";
    ASSERT_TRUE(QTest::qWaitFor([&] { return task.Progress() != nullptr; }, 5000));
    // The fraction 0.5 from the progress callback reads back as the value 500.
    EXPECT_EQ(task.Progress()->value(), 500);
    // findChild returns the first push button under the dialog, which is taken here to be Cancel.
    QPushButton* cancel = task.Progress()->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(task.Running());
    EXPECT_EQ(cancelled.count(), 1);
    // The slice count at the moment of Cancel. Fifty milliseconds later it must not have moved,
    // and the done callback must not have run.
    const int at = slices;
    QTest::qWait(50);
    EXPECT_EQ(slices, at) << "no slice after Cancel";
    EXPECT_FALSE(done);
}

}  // namespace
