// The main frame's commands driven as a user drives them: through their actions, with the grids
// filled by the frame's own capture path, prompts and the desktop answered by fakes.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <deque>
#include <map>
#include <set>
#include <string>

#include "../support/qt_test_support.h"
#include "../support/test_support.h"
#include "CaptureStore.h"
#include "app/BookmarkDlg.h"
#include "app/UiSeams.h"
#include "frame/FrameCapture.h"
#include "frame/FrameIds.h"
#include "frame/MainFrame.h"
#include "grid/GridQuickFilter.h"
#include "grid/GridStream.h"
#include "grid/GridStructure.h"
#include "kit/dockpane.h"
#include "kit/messagebar.h"
#include "kit/ribbonbar.h"
#include "kit/ribboncommands.h"
#include "pane/PaneHttpView.h"
#include "test_frame_support.h"
#include "transaction_block.h"

namespace {

using namespace FrameId;

// Stands in for the program's message prompter while it lives. Each question is recorded in shown
// as the icon kind, a space and the text, and is answered from the answers queue, front first.
// That is how the list mode test can expect "32 All captured data will be lost..." and then answer
// it with IDCANCEL or IDOK.
class FakePrompter final : public MessagePrompter {
public:
    // SetPrompter hands back the prompter it replaces, and the destructor puts that one back.
    // Fakes nested in one scope therefore restore in reverse order of their construction.
    FakePrompter() { m_old = SetPrompter(this); }
    ~FakePrompter() override { SetPrompter(m_old); }
    // The first bool and the parent widget are ignored. Only the icon kind and the text reach
    // shown, so a test can check both the wording and the kind of box.
    int ShowDialog(bool, int iconKind, const std::string& text, QWidget*) override {
        shown.push_back(std::to_string(iconKind) + " " + text);
        // With no answer queued, every question is declined. A test that queues nothing still sees
        // any question in shown, and nothing that follows a question goes ahead.
        if (answers.empty()) return IDCANCEL;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    // System boxes go into shown behind a "system " prefix, so they can be told apart from
    // dialogs. A yes/no box is always answered No, any other box OK, and the answers queue is
    // never used.
    int ShowSystemBox(const std::string& text, int, bool yesNo) override {
        shown.push_back("system " + text);
        return yesNo ? IDNO : IDOK;
    }
    std::deque<int> answers;
    std::vector<std::string> shown;

private:
    MessagePrompter* m_old;
};

// Stands in for the desktop and process launcher while it lives, recording instead of acting.
// opened collects documents and pages, programs and arguments collect started programs in
// parallel, and exits keeps each watched program's exit callback. A test calls exits[i]() to act
// as if that program had ended.
class FakeShell final : public ShellRunner {
public:
    FakeShell() { m_old = SetShellRunner(this); }
    ~FakeShell() override { SetShellRunner(m_old); }
    // Always reports success, so a help command never goes on to any other way of showing its
    // page.
    bool Open(const std::string& target) override {
        opened.push_back(target);
        return true;
    }
    bool Run(const std::string& program, const std::vector<std::string>& arguments) override {
        programs.push_back(program);
        this->arguments.push_back(arguments);
        return true;
    }
    // The exit callback is stored before the run is recorded. exits therefore holds one entry per
    // watched run, in the order those runs were started.
    bool RunWatched(const std::string& program, const std::vector<std::string>& arguments,
                    std::function<void()> onExit) override {
        exits.push_back(std::move(onExit));
        return Run(program, arguments);
    }
    std::vector<std::string> opened;
    std::vector<std::string> programs;
    std::vector<std::vector<std::string>> arguments;
    std::vector<std::function<void()>> exits;

private:
    ShellRunner* m_old;
};

// A compare tool on the PATH for as long as the object lives: FindWinMerge finds it and asks
// nothing.
class FakeCompareTool {
public:
    // The PATH in force is taken in the initializer, before the body changes it. The body writes a
    // script named meld into the private temporary folder, makes it executable and makes that
    // folder the whole PATH, so a tool lookup through PATH finds only this script.
    FakeCompareTool() : m_oldPath(qgetenv("PATH")) {
        path = m_dir.path().toStdString() + "/meld";
        // The script only exits with status 0. The tests never run it; FakeShell records the call
        // instead.
        testsupport::WriteFile(path, "#!/bin/sh\nexit 0\n");
        ::chmod(path.c_str(), 0755);
        qputenv("PATH", m_dir.path().toUtf8());
    }
    // Puts the saved PATH back. The QTemporaryDir member then removes the folder with the script
    // in it.
    ~FakeCompareTool() { qputenv("PATH", m_oldPath); }
    std::string path;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};

// Answers every modal dialog that opens while the object lives, and counts them.
class DialogAnswerer {
public:
    // Modal dialogs run their own event loop, and that loop still fires this 5 ms poll. The answer
    // callback therefore runs while the dialog is open and the command that opened it is still
    // waiting. m_last keeps a dialog that stays open across several polls from being answered or
    // counted twice.
    explicit DialogAnswerer(std::function<void(QDialog*)> answer) {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this, answer] {
            // qobject_cast yields null for a modal widget that is not a QDialog, and for no modal
            // widget at all; the poll leaves those alone.
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog == m_last) return;
            m_last = dialog;
            ++count;
            answer(dialog);
        });
        m_poll.start();
    }
    // The number of distinct dialogs answered. A test that rejects everything and expects 0 shows
    // that a command asked nothing.
    int count = 0;

private:
    // The timer is a member, so polling stops when the object is destroyed. This is why the tests
    // wrap each answerer in its own braces: the next trigger must get a different answer.
    QTimer m_poll;
    QDialog* m_last = nullptr;
};

// Every menu entry, sub-menus depth first, as command ids (0 for a separator, -1 for a sub-menu
// title, which follows as the text).
std::vector<std::string> MenuEntries(const QMenu& menu, CommandRegistry& commands) {
    // The strings come out in this form: "-" for a separator; for a sub-menu, its text with " {",
    // then its own entries, then "}"; for any other entry, its command id in decimal. For example,
    // a command, a separator and a sub-menu holding one command give {"32926", "-", "List Mode {",
    // "32847", "}"}.
    std::vector<std::string> out;
    for (QAction* a : menu.actions()) {
        if (a->isSeparator()) {
            out.push_back("-");
        } else if (a->menu()) {
            out.push_back(a->text().toStdString() + " {");
            for (const std::string& e : MenuEntries(*a->menu(), commands)) out.push_back(e);
            out.push_back("}");
        } else {
            // IdOf turns the action back into the id it was registered under. Comparing ids
            // instead of texts keeps the check independent of captions.
            out.push_back(std::to_string(commands.IdOf(a)));
        }
    }
    return out;
}

// A fresh frame for each test, shown at 1400x900 so the ribbon, the grids and the docks have room.
// Rows reach it only through the frame's own capture entry points, as they would from the engine.
class CommandsTest : public FrameTest {
protected:
    // The base SetUp runs first. MakeFrame belongs to the base fixture and is called only after
    // it.
    void SetUp() override {
        FrameTest::SetUp();
        frame = MakeFrame();
        frame->resize(1400, 900);
        frame->show();
    }
    // The frame is destroyed in TearDown, while the fixture still exists.
    void TearDown() override { frame.reset(); }

    // A transaction the capture path stores, with its response.
    HttpItem* Add(uint32_t id, const std::string& url, int32_t isClient = 1,
                  const std::string& type = "text/html", const std::string& method = "GET") {
        // The method and URL make up the request line. The grouping test relies on the method
        // being its first word, using GET for some rows and POST for another.
        const std::string header = method + " " + url + " HTTP/1.1\r\nHost: example.com\r\n\r\n";
        const int64_t start = 1000 + 10 * static_cast<int64_t>(id);
        // isClient decides the direction the grids show. The bookmark tests read it back as the
        // tooltip "Outgoing connection" for 1 and "Incoming connection" for 0.
        frame->OnRequestHeader(id, "user", "browser", 1, isClient, "10.0.0.1:80", url, header, 0, 0,
                               Block(start, 0));
        frame->OnResponseHeader(id, "200", "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\n\r\n",
                                0, 0, Block(start, start + 5));
        return frame->Store().FindItemById(id);
    }
    // Rows get ids 1 to count and URLs page1 to pageN. The helper waits for them to settle, so the
    // grids hold every row before the test looks.
    void AddRows(uint32_t count) {
        for (uint32_t id = 1; id <= count; ++id)
            Add(id, "http://example.com/page" + std::to_string(id));
        Settle();
    }
    // Waits until the store has no new or changed items pending and no flush scheduled, and the
    // capture has no rows left to place in later slices. Only then do both grids agree with the
    // store.
    void Settle() {
        ASSERT_TRUE(PumpUntil([&] {
            const CaptureStore& s = frame->Store();
            return s.PendingNewCount() == 0 && s.PendingChangedCount() == 0 &&
                   !s.FlushScheduled() && !frame->Capture()->PlacingRows();
        }));
    }
    CommandRegistry& Commands() { return *frame->Commands(); }
    // As a user: the enablers are current when the command is chosen.
    bool Trigger(int id) {
        frame->UpdateCommandStates();
        QAction* action = Commands().Action(id);
        if (!action || !action->isEnabled()) return false;
        action->trigger();
        return true;
    }
    // Reads the enabler's answer as a user would see it at this moment, after the same refresh
    // Trigger makes.
    bool Enabled(int id) {
        frame->UpdateCommandStates();
        return Commands().IsEnabled(id);
    }
    bool Checked(int id) {
        frame->UpdateCommandStates();
        return Commands().Action(id)->isChecked();
    }
    CGridStream& Stream() { return *frame->StreamGrid(); }
    QTreeView* View(CGridControl& grid) { return grid.Grid->View(); }
    // The focused item's id in whichever grid the current tab shows, so the same helper serves
    // both the flat list and the URL tree.
    int64_t Focused() { return frame->GetCurrentGrid()->GetFocusedItemId(); }
    // Focuses the row in the current grid. Tests that need more rows selected call SelectItems
    // afterwards; the focus stays on this row.
    void Focus(uint32_t id) { frame->GetCurrentGrid()->SelectItem(id, true); }
    // Marks the item directly in the item and in the store's map, without the toggle command or
    // its comment dialog. The grids are not told: the test that needs their icons updated calls
    // UpdateConnectionIcon itself.
    void Bookmark(uint32_t id, const std::string& comment = "marked") {
        HttpItem* item = frame->Store().FindItemById(id);
        ASSERT_NE(item, nullptr);
        item->Bookmarked = 1;
        item->BookmarkComment = comment;
        frame->Store().BookmarkedItems()[id] = item;
    }

    std::unique_ptr<CMainFrame> frame;
};

// The Request pane must drop its transaction when that transaction's row leaves the list, whether
// through the quick filter or by being hidden. A sort, which only moves the row, must keep it.
TEST_F(CommandsTest, DetailsFollowTheSelectionWhenItsRowsLeaveTheList) {
    // The Request pane is on show at first start.
    ASSERT_NE(frame->Pane(PaneRequest), nullptr);
    auto* pane = dynamic_cast<CPaneHttpView*>(frame->Pane(PaneRequest)->widget());
    ASSERT_NE(pane, nullptr);
    AddRows(4);
    // The one transaction the details show; 0 for none or several.
    const auto shown = [&] { return pane->ShowingMany ? 0u : pane->CurrentItemId; };
    // The pane takes a new selection some time after it changes, so each check waits up to three
    // seconds.
    const auto shows = [&](uint32_t id) { return PumpUntil([&] { return shown() == id; }, 3000); };

    // A keystroke in the quick filter that no longer matches the selected row.
    Focus(2);
    ASSERT_TRUE(shows(2));
    QLineEdit* filter = Stream().QuickFilter->Edit;
    filter->setFocus();
    // After typing "page3", only that row matches. Row 2, which the details show, is filtered out,
    // and the grid is down to one row.
    QTest::keyClicks(filter, "page3");
    ASSERT_TRUE(PumpUntil([&] { return Stream().Grid->Model().rowCount() == 1; }));
    EXPECT_TRUE(shows(0)) << "still shows item " << shown();

    // Emptying the filter brings the rows back but selects nothing by itself.
    filter->clear();
    ASSERT_TRUE(PumpUntil([&] { return Stream().Grid->Model().rowCount() == 4; }));

    // Hide Selected Items of the row the details show.
    Focus(4);
    ASSERT_TRUE(shows(4));
    // Row 4 is hidden while the details show it. The details must let it go, just as they do for a
    // filtered-out row.
    ASSERT_TRUE(Trigger(CmdHideSelectedItems));
    EXPECT_TRUE(shows(0)) << "still shows item " << shown();

    // A sort moves the selected row without taking it away: the details stay.
    Focus(3);
    ASSERT_TRUE(shows(3));
    // Sorting by URL descending reverses the order to page4, page3, page2, page1. The focus and
    // the details stay on item 3.
    Stream().Grid->SortBy(Stream().ColumnById(COLUMN_URL), Qt::DescendingOrder);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shows(3));
    EXPECT_EQ(Focused(), 3);
}

// ---------------------------------------------------------------------------------------------

TEST_F(CommandsTest, EveryCommandIsReachableFromTheRibbonTheMenuOrItsShortcut) {
    AddRows(2);
    Focus(1);
    std::set<QAction*> reachable;
    for (QToolButton* b : frame->Ribbon()->findChildren<QToolButton*>()) {
        if (b->defaultAction()) reachable.insert(b->defaultAction());
        if (b->menu())
            for (QAction* a : b->menu()->actions()) reachable.insert(a);
    }
    std::function<void(QMenu&)> addMenu = [&](QMenu& m) {
        for (QAction* a : m.actions()) {
            reachable.insert(a);
            if (a->menu()) addMenu(*a->menu());
        }
    };
    // The context menu is built for the focused row; that is why the test focuses item 1 before
    // building it.
    std::unique_ptr<QMenu> context = frame->CreateGridContextMenu();
    addMenu(*context);

    // Each command id with the exact shortcut it must carry. An empty string makes an empty
    // QKeySequence: such a command has no key, so it must be on the ribbon or in the menu.
    const struct {
        int id;
        const char* keys;
    } commands[] = {
        {32835, "Ctrl+P"},
        {32783, "Ctrl+L"},
        {32847, ""},
        {32848, ""},
        {32797, "Ctrl+D"},
        {33368, ""},
        {32840, "Ctrl+Y"},
        {33358, "Ctrl+F2"},
        {33359, "F2"},
        {33360, ""},
        {32795, "F4"},
        {32799, "Ctrl+1"},
        {32800, "Ctrl+4"},
        {32850, "Shift+1"},
        {32851, "Shift+2"},
        {32900, "Shift+3"},
        {32901, "Shift+4"},
        {32906, "Shift+5"},
        {32907, "Shift+6"},
        {33375, "F8"},
        {33373, "F5"},
        {32832, ""},
        {32829, ""},
        {32845, ""},
        {32868, ""},
        {32841, ""},
        {32926, ""},
        {32928, ""},
        {32893, ""},
        {33374, ""},
        {32902, ""},
        {33364, ""},
        {32897, ""},
        {32899, ""},
        {32898, ""},
        {33365, ""},
        {33366, ""},
        {33367, ""},
        {32896, ""},
        {32895, ""},
        {32775, ""},
        {32776, ""},
        {32773, ""},
        {32774, ""},
        {32778, ""},
        {32779, ""},
        {32785, "Ctrl+E"},
        {57636, "Ctrl+F"},
        {32810, "Ctrl+Shift+F"},
        {32788, "F3"},
        {32784, "F7"},
        {32929, ""},
        {33354, ""},
        {166, ""},
        {32855, ""},
        {32857, ""},
        {32892, ""},
        {33371, ""},
        {33372, ""},
        {32856, ""},
        {32858, ""},
        {32777, ""},
        {32846, ""},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.id);
        QAction* action = Commands().Action(c.id);
        ASSERT_NE(action, nullptr);
        // The shortcut is compared whole, so a missing key, a changed key or an extra key on any
        // of these commands fails.
        EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(c.keys)));
        // Reachable means reachable by a click or by a key; a command with neither would fail
        // here.
        EXPECT_TRUE(reachable.count(action) || !action->shortcut().isEmpty());
    }
    // Decrypt SSL sits on the message bar, the tray commands on the tray icon's menu.
    for (int id : {33376, 32843, 32844}) EXPECT_NE(Commands().Action(id), nullptr) << id;
}

// The context menu's entries are checked in order, sub-menus included. One extra entry appears
// only when the image seam says the focused item is an image.
TEST_F(CommandsTest, ContextMenuHasTheEntriesInOrderAndCopyImageOnlyForImages) {
    Add(1, "http://example.com/page", 1, "text/html");
    Add(2, "http://example.com/logo.png", 1, "image/png");
    Settle();
    const std::vector<std::string> base = {"32926",
                                           "32928",
                                           "-",
                                           "32893",
                                           "32902",
                                           "32897",
                                           "32899",
                                           "32898",
                                           "-",
                                           "33374",
                                           "33364",
                                           "-",
                                           "Compare Items {",
                                           "33365",
                                           "33366",
                                           "33367",
                                           "}",
                                           "List Mode {",
                                           "32847",
                                           "32848",
                                           "}",
                                           "-",
                                           "Save Selected Items {",
                                           "32896",
                                           "32895",
                                           "32775",
                                           "32776",
                                           "}",
                                           "33368",
                                           "32783"};
    // The image variant has the one extra entry in third place, after the first two commands and
    // before the first separator.
    std::vector<std::string> withImage = base;
    withImage.insert(withImage.begin() + 2, "32927");

    // Until the image view plugs in its decoder, no item offers Copy Image.
    Focus(2);
    // Item 2 is image/png, but IsImageContent is not set yet, so even this item gets the base
    // menu.
    EXPECT_EQ(MenuEntries(*frame->CreateGridContextMenu(), Commands()), base);

    // rfind with position 0 tests whether the text starts with "image/". Item 1 (text/html) is not
    // an image; item 2 (image/png) is.
    frame->Seams().IsImageContent = [](const HttpItem& item) {
        return item.ResponseContentType.rfind("image/", 0) == 0;
    };
    Focus(1);
    EXPECT_EQ(MenuEntries(*frame->CreateGridContextMenu(), Commands()), base);
    Focus(2);
    EXPECT_EQ(MenuEntries(*frame->CreateGridContextMenu(), Commands()), withImage);
    // Building the menus must leave this command's shortcut as it was.
    EXPECT_EQ(Commands().Action(32783)->shortcut(), QKeySequence("Ctrl+L"));
}

// Each case sets one tab and one selection, then reads every enabler. Each command group follows
// one rule: the list mode commands need the flat list's tab; the item commands need a focused row;
// the compare commands need exactly two rows.
TEST_F(CommandsTest, EnablersFollowTheTabTheFocusAndTheNumberOfSelectedRows) {
    AddRows(3);
    const struct {
        const char* name;
        int tab;
        std::vector<uint32_t> selected;  // the first is focused
        // two means exactly two rows. The "three rows" case therefore expects the compare commands
        // off, although more than two are selected.
        bool listMode, anySelected, focused, two;
    } cases[] = {
        {"nothing selected", 0, {}, true, false, false, false},
        {"one row", 0, {1}, true, true, true, false},
        {"two rows", 0, {1, 2}, true, true, true, true},
        {"three rows", 0, {1, 2, 3}, true, true, true, false},
        {"Structure, nothing selected", 1, {}, false, false, false, false},
        {"Structure, two leaves", 1, {2, 3}, false, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frame->MainTabs()->setCurrentIndex(c.tab);
        CGridControl* grid = frame->GetCurrentGrid();
        // Each case starts from no selection, so the rows of the case before do not add to this
        // one.
        View(*grid)->selectionModel()->clear();
        if (!c.selected.empty()) {
            // SelectItem focuses the first id, and SelectItems then sets the whole selection. This
            // matches the comment that the first id is the focused one.
            grid->SelectItem(c.selected[0], true);
            grid->SelectItems(c.selected);
        }
        // The selection is checked before any enabler, so a case that failed to select stops here
        // instead of reporting wrong enabler results.
        ASSERT_EQ(grid->GetSelectedItemIds().size(), c.selected.size());
        EXPECT_EQ(Enabled(CmdFlatListMode), c.listMode);
        EXPECT_EQ(Enabled(CmdTreeListMode), c.listMode);
        EXPECT_EQ(Enabled(CmdHideSelectedItems), c.anySelected);
        for (int id : {CmdToggleBookmark, CmdCopyUrl, CmdCopyRow, CmdEditAndReply,
                       CmdCreateFilteringRule, CmdCreateTcpRedirectorRule})
            EXPECT_EQ(Enabled(id), c.focused) << id;
        for (int id : {CmdCompareHeaders, CmdCompareContent, CmdCompareAll})
            EXPECT_EQ(Enabled(id), c.two) << id;
        // No enabler: always available, also with nothing selected.
        for (int id : {CmdStartPause, CmdClear, CmdResetListSettings, CmdExportData, CmdListMode,
                       CmdSaveSelectedSummary, CmdFindInList})
            EXPECT_TRUE(Enabled(id)) << id;
    }
    // Bookmark commands need a bookmark, wherever the focus is.
    EXPECT_FALSE(Enabled(CmdNextBookmark));
    EXPECT_FALSE(Enabled(CmdClearBookmarks));
    // The store's bookmark map is what these enablers read. One entry turns on both Next Bookmark
    // and Clear Bookmarks.
    Bookmark(2);
    EXPECT_TRUE(Enabled(CmdNextBookmark));
    EXPECT_TRUE(Enabled(CmdClearBookmarks));
    // Clear takes the bookmarks with the items: none is left to go to or to clear.
    ASSERT_TRUE(Trigger(CmdClear));
    EXPECT_TRUE(frame->Store().BookmarkedItems().empty());
    EXPECT_FALSE(Enabled(CmdNextBookmark));
    EXPECT_FALSE(Enabled(CmdClearBookmarks));
}

// The enablers run four times a second: with every row selected they answer "exactly two?"
// from the first rows of the selection, in both grids (the Structure's folders included), and
// a window left alone walks no selection at all.
TEST_F(CommandsTest, EnablersDoNotWalkALargeSelection) {
    // Five hundred rows: a single walk of the whole selection would add 500 to the walked-row
    // counter, far above the few rows allowed per check below.
    AddRows(500);
    for (int tab : {0, 1}) {
        SCOPED_TRACE(tab);
        frame->MainTabs()->setCurrentIndex(tab);
        CGridControl* grid = frame->GetCurrentGrid();
        View(*grid)->selectAll();
        ASSERT_EQ(grid->GetSelectedItemIds().size(), 500u);
        // The panes take the new selection once, which walks it: that is not what is counted.
        const size_t asked = grid->SelectionRowsWalked();
        ASSERT_TRUE(PumpUntil([&] { return grid->SelectionRowsWalked() - asked >= 500; }))
            << "the panes never took the selection";
        const size_t before = grid->SelectionRowsWalked();
        EXPECT_FALSE(Enabled(CmdCompareAll));
        // To answer "exactly two?", three ids are enough. In the Structure tab, the folder row
        // they sit under is also passed; that makes four, within the limit of five.
        EXPECT_LE(grid->SelectionRowsWalked() - before, 5u) << "three ids and their folder";
        const size_t idle = grid->SelectionRowsWalked();
        // Three beats of the enablers, and whatever else runs when idle meanwhile.
        int beats = 0;
        QTimer* beat = nullptr;
        // The beat is taken to be an active, repeating direct child timer with a 250 ms interval.
        // If several match, the last one found is used.
        for (QTimer* t : frame->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
            if (t->interval() == 250 && !t->isSingleShot() && t->isActive()) beat = t;
        ASSERT_NE(beat, nullptr) << "no enabler beat found";
        // Counting runs through a connection of its own, which is dropped once three beats have
        // passed. The lambda holds a reference to the local beats and must not be called after
        // this tab's round ends.
        const QMetaObject::Connection counting =
            QObject::connect(beat, &QTimer::timeout, [&beats] { ++beats; });
        const bool beaten = PumpUntil([&] { return beats >= 3; });
        QObject::disconnect(counting);
        ASSERT_TRUE(beaten);
        // A few rows per beat; one walk of the selection alone would be 500.
        EXPECT_LT(grid->SelectionRowsWalked() - idle, 500u) << "the idle window walked it";
    }
}

// Next Bookmark searches the rows below the focus, then wraps once from the top, up to the focused
// row. A search that finds nothing leaves the selection as it was.
TEST_F(CommandsTest, NextBookmarkSearchesDownThenWrapsOnceAndNeverLandsOnTheFocusedRow) {
    AddRows(6);
    const struct {
        const char* name;
        std::set<uint32_t> bookmarks;
        uint32_t focus;
        std::vector<uint32_t> alsoSelected;
        // The whole selection after the command, focused row first. A hit becomes a selection of
        // that one row.
        std::vector<uint32_t> expected;  // the selection afterwards, the focused row first
    } cases[] = {
        {"focus before the last bookmark goes down", {2, 5}, 3, {}, {5}},
        {"focus on the last bookmark wraps to the first one above", {2, 5}, 5, {}, {2}},
        {"focus after the last bookmark wraps", {2, 5}, 6, {}, {2}},
        {"the next of several below", {3, 4, 6}, 3, {}, {4}},
        {"focus on the first row searches down", {1, 3}, 1, {}, {3}},
        // No hit leaves the selection alone; landing on the focused row would reduce it to one.
        {"the focused row alone is never a hit", {4}, 4, {5}, {4, 5}},
        {"focus on the first row, bookmarked alone, never wraps", {1}, 1, {2}, {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's bookmarks are dropped. With none left, the command is disabled and
        // Trigger returns false; that result is not needed.
        Trigger(CmdClearBookmarks);
        for (uint32_t id : c.bookmarks) Bookmark(id);
        Focus(c.focus);
        // The selection is the focused row plus alsoSelected. The no-hit cases can then show that
        // their wider selection survives.
        std::vector<uint32_t> selection = {c.focus};
        selection.insert(selection.end(), c.alsoSelected.begin(), c.alsoSelected.end());
        Stream().SelectItems(selection);
        ASSERT_EQ(Focused(), c.focus);
        ASSERT_TRUE(Trigger(CmdNextBookmark));
        EXPECT_EQ(Focused(), c.expected.front());
        EXPECT_EQ(Stream().GetSelectedItemIds(), c.expected);
    }
}

// Group rows and folder rows have no item. Next Bookmark must skip them, and item commands run
// with the focus on such a row must do nothing.
TEST_F(CommandsTest, NextBookmarkSkipsGroupRowsAndCommandsOnAGroupRowDoNothing) {
    Add(1, "http://example.com/a", 1, "text/html", "GET");
    Add(2, "http://example.com/b", 1, "text/html", "POST");
    Add(3, "http://example.com/c", 1, "text/html", "GET");
    Settle();
    // Grouping by the Method column puts GET rows 1 and 3 under one group row and POST row 2 under
    // another. Populate rebuilds the grid so the grouping takes effect.
    Stream().Grid->SetGroupColumns({Stream().ColumnById(COLUMN_METHOD)});
    Stream().Grid->Populate();
    // Every group is expanded so that rows 1, 2 and 3 are all rows the search can reach.
    View(Stream())->expandAll();
    Bookmark(2);
    // Rows: [GET group] 1 3 [POST group] 2. From 3 the next row is the POST group row.
    Focus(3);
    ASSERT_TRUE(Trigger(CmdNextBookmark));
    EXPECT_EQ(Focused(), 2);

    // The URL tree: the wrap passes the scheme-and-host folder row at the top.
    frame->MainTabs()->setCurrentIndex(1);
    Bookmark(1);
    Focus(3);
    ASSERT_TRUE(Trigger(CmdNextBookmark));
    EXPECT_EQ(Focused(), 1);
    ASSERT_TRUE(Trigger(CmdNextBookmark));
    EXPECT_EQ(Focused(), 2);
    frame->MainTabs()->setCurrentIndex(0);

    // With the focus on a group row there is no focused item: nothing happens, nothing breaks.
    View(Stream())->setCurrentIndex(Stream().Grid->Model().index(0, 0));
    ASSERT_EQ(frame->GetSelectedItem(), nullptr);
    for (int id : {CmdToggleBookmark, CmdNextBookmark, CmdCopyUrl, CmdCopyRow, CmdEditAndReply,
                   CmdHideSelectedItems}) {
        SCOPED_TRACE(id);
        // Commands are enabled by hand because the enabler would turn them off with no focused
        // item. The commands' own checks are what is under test.
        Commands().SetEnabled(id, true);  // past the enabler
        // Any dialog would be rejected and counted, so a count of 0 shows the command asked
        // nothing. That includes the bookmark command's comment dialog.
        DialogAnswerer none([](QDialog* d) { d->reject(); });
        Commands().Action(id)->trigger();
        EXPECT_EQ(none.count, 0);
    }
    // Items 1 and 2 were bookmarked earlier in this test. Still two means no command on the group
    // row added or removed one.
    EXPECT_EQ(frame->Store().BookmarkedItems().size(), 2u)
        << "no bookmark toggled from a group row";
}

// Bookmarking opens a comment dialog; Cancel makes no bookmark and OK stores the comment. The icon
// cell's tooltip in both grids then shows the comment instead of the connection direction.
// Removing asks nothing.
TEST_F(CommandsTest, ToggleBookmarkAsksForACommentAndRemovesWithoutAsking) {
    HttpItem* outgoing = Add(1, "http://example.com/out", 1);
    Add(2, "http://example.com/in", 0);
    Settle();
    const int iconColumn = Stream().ColumnById(COLUMN_ICON);
    // The tooltip of the icon cell in the flat list, at the row of the given id.
    auto tooltip = [&](uint32_t id) {
        return Stream().Grid->Model().CellTooltip(Stream().FindRow(id), iconColumn);
    };

    Focus(1);
    {
        // The answerer lives only inside these braces, so the next toggle meets a different
        // answer.
        DialogAnswerer cancel([](QDialog* d) { d->reject(); });
        ASSERT_TRUE(Trigger(CmdToggleBookmark));
        EXPECT_EQ(cancel.count, 1);
    }
    EXPECT_EQ(outgoing->Bookmarked, 0) << "Cancel makes no bookmark";
    EXPECT_TRUE(frame->Store().BookmarkedItems().empty());
    EXPECT_EQ(tooltip(1), "Outgoing connection");

    {
        // The comment is typed into the dialog's edit box before OK is clicked, as a user would do
        // it.
        DialogAnswerer ok([](QDialog* d) {
            static_cast<CBookmarkDlg*>(d)->CommentEdit()->setPlainText("check this one");
            EXPECT_TRUE(testsupport::ClickDialogButton(d, QDialogButtonBox::Ok));
        });
        ASSERT_TRUE(Trigger(CmdToggleBookmark));
        EXPECT_EQ(ok.count, 1);
    }
    EXPECT_EQ(outgoing->Bookmarked, 1);
    EXPECT_EQ(outgoing->BookmarkComment, "check this one");
    EXPECT_EQ(frame->Store().BookmarkedItems().count(1), 1u);
    EXPECT_EQ(tooltip(1), "check this one");
    // The URL tree's icon cell must carry the comment too, not only the flat list's.
    CGridStructure* tree = frame->StructureGrid();
    EXPECT_EQ(tree->Grid->Model().CellTooltip(tree->FindRow(1), tree->ColumnById(COLUMN_ICON)),
              "check this one");

    // A second toggle removes it without asking (a dialog now would be cancelled and counted).
    {
        // A dialog here would be rejected and counted, which would both keep the bookmark and fail
        // the count.
        DialogAnswerer none([](QDialog* d) { d->reject(); });
        ASSERT_TRUE(Trigger(CmdToggleBookmark));
        EXPECT_EQ(none.count, 0);
    }
    EXPECT_EQ(outgoing->Bookmarked, 0);
    EXPECT_EQ(outgoing->BookmarkComment, "");
    EXPECT_TRUE(frame->Store().BookmarkedItems().empty());
    EXPECT_EQ(tooltip(1), "Outgoing connection");
}

// The dialog's answer clears the store before clicking OK. When the command gets its OK, the item
// it asked about is gone.
TEST_F(CommandsTest, AnItemFreedWhileTheCommentIsAskedForIsNotBookmarked) {
    AddRows(2);
    Focus(1);
    {
        // The program ends or the list is cleared behind the modal dialog: the item is gone by
        // the time the user confirms.
        DialogAnswerer clearThenOk([&](QDialog* d) {
            // The clear runs inside the modal dialog's own event loop, while the toggle command is
            // still waiting for the dialog's result.
            frame->Store().ClearAllItems();
            EXPECT_TRUE(testsupport::ClickDialogButton(d, QDialogButtonBox::Ok));
        });
        ASSERT_TRUE(Trigger(CmdToggleBookmark));
        EXPECT_EQ(clearThenOk.count, 1);
    }
    // No bookmark for the freed item, and the store stays empty: the OK after the clear adds
    // nothing back.
    EXPECT_TRUE(frame->Store().BookmarkedItems().empty());
    EXPECT_TRUE(frame->Store().Items().empty());
}

// Clearing all bookmarks resets each bookmarked row's icon cell to its direction: no image and
// "Outgoing connection" for item 1, image 1 and "Incoming connection" for item 2. Item 2's old
// comment, starting "Conditional bookmark", is also dropped.
TEST_F(CommandsTest, ClearAllBookmarksShowsTheConnectionDirectionAgain) {
    Add(1, "http://example.com/out", 1);
    Add(2, "http://example.com/in", 0);
    Add(3, "http://example.com/other", 1);
    Settle();
    Bookmark(1, "mine");
    Bookmark(2, "Conditional bookmark: rule");
    // The Bookmark helper does not touch the grids. Both grids' icons are brought up to date by
    // hand, so the clear has bookmark icons to take away.
    for (CGridControl* grid : {static_cast<CGridControl*>(frame->StreamGrid()),
                               static_cast<CGridControl*>(frame->StructureGrid())})
        for (uint32_t id : {1u, 2u}) grid->UpdateConnectionIcon(frame->Store().FindItemById(id));
    ASSERT_TRUE(Trigger(CmdClearBookmarks));
    EXPECT_TRUE(frame->Store().BookmarkedItems().empty());
    for (CGridControl* grid : {static_cast<CGridControl*>(frame->StreamGrid()),
                               static_cast<CGridControl*>(frame->StructureGrid())}) {
        const ReportModel& model = grid->Grid->Model();
        const int icon = grid->ColumnById(COLUMN_ICON);
        EXPECT_EQ(model.CellImage(grid->FindRow(1), icon), -1);
        EXPECT_EQ(model.CellTooltip(grid->FindRow(1), icon), "Outgoing connection");
        EXPECT_EQ(model.CellImage(grid->FindRow(2), icon), 1);
        EXPECT_EQ(model.CellTooltip(grid->FindRow(2), icon), "Incoming connection");
    }
    for (uint32_t id : {1u, 2u}) {
        EXPECT_EQ(frame->Store().FindItemById(id)->Bookmarked, 0);
        EXPECT_EQ(frame->Store().FindItemById(id)->BookmarkComment, "");
    }
    EXPECT_FALSE(Enabled(CmdNextBookmark));
}

TEST_F(CommandsTest, ListModeAsksFirstAndCancelKeepsEverything) {
    // The fake stays for the whole test. Every question the frame asks is recorded, and each
    // answer comes from the queue.
    FakePrompter prompter;
    // Nothing captured: switched without a question.
    ASSERT_TRUE(Trigger(CmdTreeListMode));
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_EQ(Stream().TreeMode, 1);
    EXPECT_TRUE(Checked(CmdTreeListMode));
    EXPECT_FALSE(Checked(CmdFlatListMode));

    AddRows(3);
    // The queued Cancel must keep the items, the flat grid's records and the tree mode as they
    // were.
    prompter.answers = {IDCANCEL};
    ASSERT_TRUE(Trigger(CmdFlatListMode));
    ASSERT_EQ(prompter.shown.size(), 1u);
    // The leading 32 is the icon kind the frame passed with the question, recorded by
    // FakePrompter.
    EXPECT_EQ(prompter.shown[0], "32 All captured data will be lost. Are you sure to continue?");
    EXPECT_EQ(frame->Store().Items().size(), 3u);
    EXPECT_EQ(Stream().RecordsById.size(), 3u);
    EXPECT_EQ(Stream().TreeMode, 1);

    // After OK, the items and grid records are cleared and the mode changes. The mode is stored
    // under the grid's own layout section, so it holds for the next start.
    prompter.answers = {IDOK};
    ASSERT_TRUE(Trigger(CmdFlatListMode));
    EXPECT_EQ(prompter.shown.size(), 2u);
    EXPECT_TRUE(frame->Store().Items().empty());
    EXPECT_TRUE(Stream().RecordsById.empty());
    EXPECT_EQ(Stream().TreeMode, 0);
    EXPECT_TRUE(Checked(CmdFlatListMode));
    EXPECT_EQ(frame->Store().CapturePaused, 0) << "switching does not pause capture";
    QSettings profile;
    EXPECT_EQ(profile.value(Stream().GetLayoutSection() + "/TreeViewMode").toInt(), 0);
}

TEST_F(CommandsTest, CopyUrlAndCopyRowPutTextOnTheClipboard) {
    // Seeding the clipboard with "before" makes any copy that writes nothing visible: the text is
    // still there afterwards.
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText("before");
    AddRows(3);
    // No focused row: nothing is copied.
    ASSERT_EQ(frame->GetSelectedItem(), nullptr);
    for (int id : {CmdCopyUrl, CmdCopyRow}) {
        // Enabled by hand because no row is focused and the enabler would refuse. The commands
        // must then copy nothing.
        Commands().SetEnabled(id, true);  // past the enabler
        Commands().Action(id)->trigger();
    }
    EXPECT_EQ(clipboard->text(), "before");

    Focus(2);
    ASSERT_TRUE(Trigger(CmdCopyUrl));
    EXPECT_EQ(clipboard->text(), "http://example.com/page2");

    // Two rows, selected bottom-up: copied top-down, in the columns' display order.
    Focus(3);
    // Selected bottom-up, with 3 focused and 1 added after it. The clipboard must still hold row
    // 1's line first.
    Stream().SelectItems({3, 1});
    QHeaderView* header = Stream().Grid->Header();
    const int url = Stream().ColumnById(COLUMN_URL);
    // The URL section moves to visual position 1, just after the icon. A copied line starts with
    // the URL only if the copy follows the display order.
    header->moveSection(header->visualIndex(url), 1);  // URL first after the icon
    header->setSectionHidden(Stream().ColumnById(COLUMN_STATUS), true);
    ASSERT_TRUE(Trigger(CmdCopyRow));
    // SkipEmptyParts drops the empty piece after a trailing newline, so exactly two lines are
    // expected.
    const QStringList lines = clipboard->text().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const uint32_t id = i == 0 ? 1 : 3;
        const QStringList cells = lines[i].split('\t');
        SCOPED_TRACE(lines[i].toStdString());
        // Twelve captioned columns minus the hidden Status column give eleven cells per line.
        ASSERT_EQ(cells.size(), 11) << "twelve captioned columns, one hidden";
        EXPECT_EQ(cells[0].toStdString(), "http://example.com/page" + std::to_string(id));
        EXPECT_TRUE(cells.contains("GET"));
        EXPECT_FALSE(cells.contains("200")) << "the hidden Status column is left out";
    }
}

// Copy Image puts a decoded image on the clipboard. An image the decoder cannot read copies
// nothing and shows no message.
TEST_F(CommandsTest, CopyImageCopiesTheDecodedImageOnly) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    Add(1, "http://example.com/logo.png", 1, "image/png");
    Add(2, "http://example.com/broken.png", 1, "image/png");
    Settle();
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // Both items count as images here. The loader decides: item 1 decodes to a red 4x3 picture,
    // item 2 to a null image.
    frame->Seams().IsImageContent = [](const HttpItem&) { return true; };
    frame->Seams().LoadItemImage = [&](const HttpItem& item) {
        return item.Id == 1 ? picture : QImage();
    };
    FakePrompter prompter;
    clipboard->setText("before");
    Focus(2);
    ASSERT_TRUE(Trigger(CmdCopyImage));
    // The text seeded before is still there, so the failed decode did not clear or replace the
    // clipboard.
    EXPECT_EQ(clipboard->text(), "before") << "an image that does not decode copies nothing";
    Focus(1);
    ASSERT_TRUE(Trigger(CmdCopyImage));
    const QImage copied = clipboard->image();
    ASSERT_FALSE(copied.isNull());
    EXPECT_EQ(copied.size(), picture.size());
    EXPECT_EQ(copied.pixelColor(0, 0), QColor(Qt::red));
    // The fake prompter saw nothing: neither image produced a message.
    EXPECT_TRUE(prompter.shown.empty());
}

// ---------------------------------------------------------------------------------------------
// Compare

struct CompareFixture {
    std::string requestHeader = "POST /form HTTP/1.1\r\nHost: example.com\r\n\r\n";
    std::string responseHeader = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n";
    std::string requestBody = "name=value";
    std::string responseBody = "hello\nworld";
};

// Sends request header, request body, response header and response body, in that order, with each
// header declaring its body's length. The response ends 10 after the start: id 7 runs from 1007 to
// 1017.
HttpItem* AddWithBodies(CMainFrame& frame, uint32_t id, const CompareFixture& f) {
    frame.OnRequestHeader(id, "user", "browser", 1, 1, "10.0.0.1:80", "http://example.com/form",
                          f.requestHeader, static_cast<int32_t>(f.requestBody.size()), 0,
                          Block(1000 + id, 0));
    frame.OnRequestContentPacket(id, reinterpret_cast<const uint8_t*>(f.requestBody.data()),
                                 static_cast<int32_t>(f.requestBody.size()));
    frame.OnResponseHeader(id, "200", f.responseHeader, static_cast<int32_t>(f.responseBody.size()),
                           0, Block(1000 + id, 1010 + id));
    frame.OnResponseContentPacket(id, reinterpret_cast<const uint8_t*>(f.responseBody.data()),
                                  static_cast<int32_t>(f.responseBody.size()));
    return frame.Store().FindItemById(id);
}

// Mode 0 writes the headers, mode 1 the bodies and mode 2 both. In each, the request part, then
// "\r\n", then the response part; WriteCompareFile reports the path it wrote.
TEST_F(CommandsTest, CompareFilesHoldHeadersContentsOrBoth) {
    CompareFixture f;
    HttpItem* item = AddWithBodies(*frame, 7, f);
    ASSERT_NE(item, nullptr);
    QTemporaryDir folder;
    const struct {
        int mode;
        std::string expected;
    } cases[] = {
        {0, f.requestHeader + "\r\n" + f.responseHeader},
        {1, f.requestBody + "\r\n" + f.responseBody},
        {2, f.requestHeader + f.requestBody + "\r\n" + f.responseHeader + f.responseBody},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        std::string path;
        ASSERT_TRUE(frame->WriteCompareFile(*item, c.mode, folder.path().toStdString(), &path));
        EXPECT_EQ(testsupport::ReadFile(path), c.expected);
    }
    // A folder that cannot be written: the user is told, and nothing is claimed.
    FakePrompter prompter;
    std::string path;
    // The folder "missing" is not there, so the write fails. The call must return false and tell
    // the user once; the message starts with icon kind 16.
    EXPECT_FALSE(
        frame->WriteCompareFile(*item, 2, folder.path().toStdString() + "/missing", &path));
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].rfind("16 Unable to write the file", 0), 0u) << prompter.shown[0];
}

// The items differ only in "world" and "there". Each content file holds the request body, then
// "\r\n", then the response body; the compare tool gets the two files as its arguments.
TEST_F(CommandsTest, CompareStartsTheToolOnPrivateFilesRemovedWhenItEnds) {
    CompareFixture f;
    AddWithBodies(*frame, 1, f);
    f.responseBody = "hello\nthere";
    AddWithBodies(*frame, 2, f);
    Settle();
    // Both fakes are in place: the tool is found through PATH, and its start is only recorded.
    FakeCompareTool tool;
    FakeShell shell;
    Focus(1);
    Stream().SelectItems({1, 2});
    ASSERT_TRUE(Trigger(CmdCompareContent));
    ASSERT_EQ(shell.programs.size(), 1u);
    EXPECT_EQ(shell.programs[0], tool.path);
    ASSERT_EQ(shell.arguments[0].size(), 2u);
    const std::string a = shell.arguments[0][0], b = shell.arguments[0][1];
    EXPECT_EQ(testsupport::ReadFile(a), f.requestBody + "\r\nhello\nworld");
    EXPECT_EQ(testsupport::ReadFile(b), f.requestBody + "\r\nhello\nthere");
    // Its own folder, readable by the user alone, not a fixed name in the shared folder.
    QFileInfo dir(QFileInfo(QString::fromStdString(a)).absolutePath());
    EXPECT_NE(dir.absoluteFilePath(), QDir::tempPath());
    EXPECT_EQ(dir.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup), 0);
    EXPECT_EQ(frame->CompareFolderCount(), 1u);

    // The tool ends: its files go.
    shell.exits[0]();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(a)));
    dir.refresh();
    EXPECT_FALSE(dir.exists());
    EXPECT_EQ(frame->CompareFolderCount(), 0u);

    // A tool still open when the program ends: the files go with the program.
    ASSERT_TRUE(Trigger(CmdCompareAll));
    ASSERT_EQ(shell.arguments.size(), 2u);
    const QString open = QString::fromStdString(shell.arguments[1][0]);
    EXPECT_TRUE(QFile::exists(open));
    // Closing the frame must remove the files of a tool still open.
    frame->close();
    EXPECT_FALSE(QFile::exists(open));
    // The late exit callback must find the files already gone and do nothing more.
    shell.exits[1]();  // the tool ending later finds nothing left to do
}

TEST_F(CommandsTest, CompareWithoutAToolOrWithoutTwoItemsDoesNothing) {
    AddRows(3);
    FakeShell shell;
    FakePrompter prompter;
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir empty;
    // PATH is set to an empty folder, so no compare tool can be found. It is restored straight
    // after the trigger, before any assertion could end the test.
    qputenv("PATH", empty.path().toUtf8());
    Focus(1);
    Stream().SelectItems({1, 2});
    ASSERT_TRUE(Trigger(CmdCompareHeaders));
    qputenv("PATH", path);
    // One message, offering the user a way to get a compare tool. Nothing is run, and no folder is
    // made.
    EXPECT_EQ(prompter.shown.size(), 1u) << "the user is offered a way to get a tool";
    EXPECT_TRUE(shell.programs.empty());
    EXPECT_EQ(frame->CompareFolderCount(), 0u);

    FakeCompareTool tool;
    Stream().SelectItems({1, 2, 3});
    // With three rows selected the enabler would turn the command off, so it is called directly.
    // Even with a tool present, nothing may start.
    frame->CompareSelectedItems(2);  // past the enabler
    EXPECT_TRUE(shell.programs.empty());
}

// ---------------------------------------------------------------------------------------------
// Panes, tools, help, tray

TEST_F(CommandsTest, PaneCommandsShowTheirPanesAndCheckWhileOpen) {
    const struct {
        int command, pane;
        bool checks;
    } panes[] = {
        {32795, 1004, false}, {32799, 1002, true},  {32800, 1003, true},  {32850, 1005, true},
        {32851, 1006, true},  {32900, 1007, true},  {32901, 1008, true},  {32906, 1009, true},
        {32907, 1010, true},  {33375, 1011, false}, {33373, 1012, false}, {32832, 1013, false},
        {32829, 1014, false}, {32845, 1015, false}, {32868, 1016, false}, {32841, 1017, false},
    };
    for (const auto& p : panes) {
        SCOPED_TRACE(p.command);
        DockPane* pane = frame->Pane(p.pane);
        ASSERT_NE(pane, nullptr);
        // The pane is closed first, so the command has something to open, and its action starts
        // unchecked.
        pane->close();
        EXPECT_FALSE(Checked(p.command));
        ASSERT_TRUE(Trigger(p.command));
        ASSERT_TRUE(PumpUntil([&] { return pane->isVisible(); }));
        // HasWindow confirms that the pane's content window was made when the command opened it.
        EXPECT_TRUE(pane->HasWindow());
        EXPECT_EQ(Checked(p.command), p.checks);
    }
    // A pane behind another tab of its group is open, not closed.
    frame->Pane(1006)->raise();
    auto currentTab = [&] {
        for (QTabBar* bar : frame->findChildren<QTabBar*>())
            for (int i = 0; i < bar->count(); ++i)
                if (bar->tabText(i) == "Sizes") return bar->tabText(bar->currentIndex());
        return QString();
    };
    ASSERT_TRUE(PumpUntil([&] { return currentTab() == "Timeline"; }));
    // A pane behind a tab is still open, so its command stays checked.
    EXPECT_TRUE(Checked(32900));
}

TEST_F(CommandsTest, StatusBarCountersOpenTheirPanes) {
    // One filtered connection and one bookmark give both counters a value. The status bar is then
    // updated directly, without waiting for its timer.
    frame->OnFiltered(99, "user", "browser", 1, 1, "10.0.0.1:80");
    AddRows(1);
    Bookmark(1);
    frame->Capture()->UpdateStatusBar();
    for (const auto& [status, paneId] :
         {std::pair{StatusFiltered, 1012}, std::pair{StatusBookmarks, 1013}}) {
        SCOPED_TRACE(status);
        const int pane = paneId;  // clang 14 lambdas cannot capture a structured binding
        auto* button = qobject_cast<QToolButton*>(frame->StatusPane(status));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return button->isVisible(); }));
        frame->Pane(pane)->close();
        // States are refreshed after the pane is closed, so the button's command reflects a closed
        // pane when it is clicked.
        frame->UpdateCommandStates();
        button->click();
        EXPECT_TRUE(PumpUntil([&] { return frame->Pane(pane)->isVisible(); }));
    }
}

TEST_F(CommandsTest, ItemCommandsHandTheFocusedItemToTheirPane) {
    AddRows(2);
    std::vector<std::pair<int, uint32_t>> shown;
    // Records which pane was asked to show which item, with 0 for a null item. A null window would
    // fail at once.
    frame->Seams().ShowItemOnPane = [&](int pane, QWidget* window, HttpItem* item) {
        EXPECT_NE(window, nullptr);
        shown.emplace_back(pane, item ? item->Id : 0);
    };
    Focus(2);
    const std::pair<int, int> commands[] = {{32893, 1014}, {33374, 1011}, {32902, 1012},
                                            {33364, 1013}, {32897, 1015}, {32899, 1016},
                                            {32898, 1017}};
    for (const auto& [command, pane] : commands) ASSERT_TRUE(Trigger(command)) << command;
    // One hand-over per command, in the order triggered, each to its own pane and each with
    // focused item 2.
    ASSERT_EQ(shown.size(), std::size(commands));
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].first, commands[i].second);
        EXPECT_EQ(shown[i].second, 2u);
    }
}

TEST_F(CommandsTest, ExportAndSearchCommandsReachTheirSeams) {
    AddRows(3);
    std::vector<std::pair<ExportKind, size_t>> exports;
    // Records each export's kind and how many items it got, so whole-list and selected-only
    // commands can be told apart.
    frame->Seams().ExportItems = [&](ExportKind kind, const std::vector<HttpItem*>& items,
                                     QWidget*) { exports.emplace_back(kind, items.size()); };
    std::vector<std::string> calls;
    frame->Seams().FindInList = [&](CGridControl* g, QWidget*) {
        calls.push_back("find " + std::to_string(g->ControlId()));
    };
    bool findNextFinds = false;
    frame->Seams().FindNext = [&] {
        calls.push_back("next");
        return findNextFinds;
    };
    frame->Seams().ResetSearchPositions = [&] { calls.push_back("reset"); };

    Focus(1);
    Stream().SelectItems({1, 3});
    for (int id : {CmdExportSummary, CmdExportHeaders, CmdExportChronological, CmdExportStructure,
                   CmdSaveSelectedSummary, CmdSaveSelectedHeaders, CmdSaveSelectedChronological,
                   CmdSaveSelectedStructure})
        ASSERT_TRUE(Trigger(id)) << id;
    // The four export commands pass all three items; the four save-selected commands pass only the
    // two selected rows, 1 and 3.
    const std::vector<std::pair<ExportKind, size_t>> expected = {
        {ExportKind::SummaryTsv, 3},           {ExportKind::Headers, 3},
        {ExportKind::ContentChronological, 3}, {ExportKind::ContentStructure, 3},
        {ExportKind::SummaryTsv, 2},           {ExportKind::Headers, 2},
        {ExportKind::ContentChronological, 2}, {ExportKind::ContentStructure, 2}};
    EXPECT_EQ(exports, expected);

    // FindNext finds nothing at first, so Find in List opens on the flat grid, control 1000. Once
    // FindNext finds something, it is called alone.
    ASSERT_TRUE(Trigger(CmdFindNext));  // nothing to find again yet: Find in List opens
    findNextFinds = true;
    ASSERT_TRUE(Trigger(CmdFindNext));
    frame->MainTabs()->setCurrentIndex(1);
    ASSERT_TRUE(Trigger(CmdFindInList));
    // Clear must reset the search positions along with the items, giving "reset" as the last call.
    ASSERT_TRUE(Trigger(CmdClear));
    EXPECT_EQ(calls, (std::vector<std::string>{"next", "find 1000", "next", "find 1001", "reset"}));
    EXPECT_TRUE(frame->Store().Items().empty());
}

TEST_F(CommandsTest, HelpCommandsOpenTheDocumentOrTheWebPage) {
    FakeShell shell;
    const struct {
        int id;
        const char* opened;
    } cases[] = {
        {166, "https://www.quorvane.com/tracewell/"},
        {32855, "https://www.quorvane.com/tracewell/overview/overview.html"},
        {32857, "https://www.quorvane.com/tracewell/faq/faq.html"},
        {32892, "https://www.quorvane.com/tracewell/manual/tracewell_api.html"},
        {33371, "https://www.quorvane.com/tracewell/support.html"},
        {33372, "https://www.quorvane.com/tracewell/feedback.html"},
    };
    // No document lies beside the test program, so each falls back to its page.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Emptied before each case, so each command must open exactly one target.
        shell.opened.clear();
        ASSERT_TRUE(Trigger(c.id));
        EXPECT_EQ(shell.opened, std::vector<std::string>{c.opened});
    }
    // A document beside the program is opened itself.
    const QString faq = QCoreApplication::applicationDirPath() + "/faq.pdf";
    // A file of that name beside the test program makes the FAQ command open the file itself, not
    // its page.
    ASSERT_TRUE(testsupport::WriteFile(faq.toStdString(), "%PDF-1.4\n"));
    shell.opened.clear();
    ASSERT_TRUE(Trigger(32857));
    // The file is removed before the check, so later tests find no document beside the program.
    QFile::remove(faq);
    EXPECT_EQ(shell.opened, std::vector<std::string>{faq.toStdString()});
}

TEST_F(CommandsTest, StartPauseTrayAndSslCommands) {
    ASSERT_TRUE(Trigger(CmdStartPause));
    EXPECT_EQ(frame->Store().CapturePaused, 1);
    EXPECT_EQ(Commands().Action(CmdStartPause)->text(), "Start Capture");
    // Reloading the theme's images keeps the paused caption. The caption must follow the capture
    // state, not the images.
    frame->ApplyTheme(CmdThemeBlack);  // reloading the images keeps the paused caption
    EXPECT_EQ(Commands().Action(CmdStartPause)->text(), "Start Capture");
    // A transaction arriving while paused must not be stored.
    Add(1, "http://example.com/while-paused");
    EXPECT_TRUE(frame->Store().Items().empty());
    ASSERT_TRUE(Trigger(CmdStartPause));
    EXPECT_EQ(frame->Store().CapturePaused, 0);
    EXPECT_EQ(Commands().Action(CmdStartPause)->text(), "Pause Capture");

    QSettings profile;
    EXPECT_TRUE(Checked(CmdMinimizeToTray)) << "on by default";
    ASSERT_TRUE(Trigger(CmdMinimizeToTray));
    // The setting is written to the profile at each toggle, as 0 or 1.
    EXPECT_EQ(profile.value("Settings/App/MinimizeToTray").toInt(), 0);
    EXPECT_FALSE(Checked(CmdMinimizeToTray));
    ASSERT_TRUE(Trigger(CmdMinimizeToTray));
    EXPECT_EQ(profile.value("Settings/App/MinimizeToTray").toInt(), 1);

    // Minimised to the tray from a maximised window, it comes back maximised.
    frame->setWindowState(Qt::WindowMaximized | Qt::WindowMinimized);
    frame->hide();
    ASSERT_TRUE(Trigger(CmdTrayOpen));
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->isMinimized());
    EXPECT_TRUE(frame->isMaximized());

    // The engine settings turn decryption on: the message bar goes, Decrypt SSL is off.
    ASSERT_NE(frame->SslMessageBar(), nullptr);
    ASSERT_TRUE(frame->SslMessageBar()->isVisible());
    EXPECT_TRUE(Enabled(CmdDecryptSsl));
    // The settings seam turns decryption on, as the dialog would. The frame must then hide the
    // message bar and disable Decrypt SSL.
    frame->Seams().EngineSettings = [&](QWidget*) { m_settings.DecryptSsl = 1; };
    ASSERT_TRUE(Trigger(CmdEngineSettings));
    EXPECT_FALSE(frame->SslMessageBar()->isVisible());
    EXPECT_FALSE(Enabled(CmdDecryptSsl));
}

TEST_F(CommandsTest, HideSelectedItemsHidesRowsAndNothingWithoutASelection) {
    // Triggered on an empty grid with nothing selected; the check is that the frame carries on
    // without change.
    Commands().SetEnabled(CmdHideSelectedItems, true);  // an empty grid, past the enabler
    Commands().Action(CmdHideSelectedItems)->trigger();
    AddRows(4);
    Focus(2);
    Stream().SelectItems({2, 3});
    ASSERT_TRUE(Trigger(CmdHideSelectedItems));
    const ReportModel& model = Stream().Grid->Model();
    // Two of four rows remain on show. The hidden rows keep their items in the store, and with no
    // rows selected the command turns off.
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_FALSE(model.IsVisible(Stream().FindRow(2)));
    EXPECT_TRUE(model.IsVisible(Stream().FindRow(4)));
    EXPECT_EQ(frame->Store().Items().size(), 4u) << "hidden rows keep their items";
    EXPECT_FALSE(Enabled(CmdHideSelectedItems));

    // Reset List Settings leaves the rows as they are and restores the layout.
    Stream().Grid->Header()->setSectionHidden(Stream().ColumnById(COLUMN_URL), true);
    // Reset List Settings must bring the hidden URL column back. The rows hidden above are not
    // restored.
    ASSERT_TRUE(Trigger(CmdResetListSettings));
    EXPECT_FALSE(Stream().Grid->Header()->isSectionHidden(Stream().ColumnById(COLUMN_URL)));
}

// ---------------------------------------------------------------------------------------------
// With the replay engine

// The engine must exist before the frame first opens the channel, and in a namespace of this
// process alone: other tests of this program run at the same time with frames of their own.
class CommandsWithEngineTest : public CommandsTest {
protected:
    // The namespace is set before the engine starts, so the engine inherits it, and before the
    // frame is made. It carries the process id, keeping this process's channel apart from other
    // test processes running at the same time.
    void SetUp() override {
        setenv("TW_KOBJ_NAMESPACE", ("commands-" + std::to_string(getpid())).c_str(), 1);
        const std::string har = std::string(TW_SHARED_DATA_DIR) + "/har/safari.har";
        engine = std::make_unique<ChildProcess>(
            std::vector<std::string>{TW_REPLAY_PATH, "--har", har, "--loop", "--settings-dir",
                                     m_profileDir.path().toStdString()});
        // The frame is made only after the engine reports ready, so the channel exists when the
        // frame first opens it.
        ASSERT_EQ(engine->ReadLine().rfind("engine: ready", 0), 0u);
        CommandsTest::SetUp();
    }
    // The frame goes first. The engine is then stopped with SIGTERM and must exit with status 0.
    void TearDown() override {
        CommandsTest::TearDown();
        engine->Signal(SIGTERM);
        EXPECT_EQ(engine->Wait(), 0);
    }
    std::unique_ptr<ChildProcess> engine;
};

// What the empty grids say follows what is true: no engine, an engine and capture paused, an
// engine sending. The test without an engine is the first row; the others need it.
TEST_F(CommandsTest, EmptyGridsSayThatNoEngineIsThere) {
    // Both grids must show the no-engine text, and pausing must not change it, since nothing could
    // arrive either way.
    for (CGridControl* grid : {static_cast<CGridControl*>(frame->StreamGrid()),
                               static_cast<CGridControl*>(frame->StructureGrid())}) {
        EXPECT_EQ(grid->Grid->View()->EmptyText(), CGridControl::kEmptyNoEngineText);
        // Pausing changes nothing while nothing could arrive anyway.
        ASSERT_TRUE(Trigger(CmdStartPause));
        EXPECT_EQ(grid->Grid->View()->EmptyText(), CGridControl::kEmptyNoEngineText);
        // The second trigger restores capture, so each grid's round starts from a running capture.
        ASSERT_TRUE(Trigger(CmdStartPause));
    }
}

TEST_F(CommandsWithEngineTest, EmptyGridsSayWhetherCaptureIsPaused) {
    // The empty text depends on the reader being attached to the engine, so the test waits for
    // that first.
    ASSERT_TRUE(PumpUntil([&] { return frame->Reader().IsAttached(); }));
    // The frame looks at the engine about once a second; the text follows at that look.
    auto emptyText = [&] { return frame->StreamGrid()->Grid->View()->EmptyText(); };
    ASSERT_TRUE(PumpUntil([&] { return emptyText() == CGridControl::kEmptyText; }));
    ASSERT_TRUE(Trigger(CmdStartPause));
    // Pausing changes the text in both grids at once, with no wait for the next look at the
    // engine.
    EXPECT_EQ(emptyText(), CGridControl::kEmptyPausedText);
    EXPECT_EQ(frame->StructureGrid()->Grid->View()->EmptyText(), CGridControl::kEmptyPausedText);
    ASSERT_TRUE(Trigger(CmdStartPause));
    EXPECT_EQ(emptyText(), CGridControl::kEmptyText);
}

// Each round waits for at least 15 items, focuses one and clears. The clear must empty the store,
// both grids and the focused item, while the engine keeps sending.
TEST_F(CommandsWithEngineTest, ClearWhileTheEngineIsSendingLeavesNoStaleRow) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(PumpUntil([&] { return frame->Store().Items().size() >= 15; }));
        // Focusing an item before the clear shows that the frame lets go of a selected item, not
        // only of rows.
        Focus(frame->Store().Items().front()->Id);
        ASSERT_TRUE(Trigger(CmdClear));
        EXPECT_TRUE(frame->Store().Items().empty());
        EXPECT_TRUE(Stream().RecordsById.empty());
        EXPECT_EQ(frame->StructureGrid()->Grid->Model().RecordCount(), 0u);
        EXPECT_EQ(frame->GetSelectedItem(), nullptr);
    }
    ASSERT_TRUE(PumpUntil([&] { return frame->Store().Items().size() >= 10; }));
    // Capture is paused to stop new records, and the test waits for everything queued to reach the
    // grids before comparing.
    ASSERT_TRUE(Trigger(CmdStartPause));
    Settle();
    // Every row has its item and every item its row: nothing from before the clears is left.
    EXPECT_EQ(Stream().RecordsById.size(), frame->Store().Items().size());
    for (const auto& [id, record] : Stream().RecordsById)
        EXPECT_NE(frame->Store().FindItemById(id), nullptr) << id;
}

}  // namespace
