// The Request and Response details panes and the property grid they are built on: the tab set of
// real transactions, the cookie and parameter rows, the totals of a multiple selection, which view
// is filled when, bodies that arrive while shown, bodies that must not crash or cut the display,
// and a clear of the session while the panes are hidden.
#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <map>

#include "CaptureStore.h"
#include "HttpHelpers.h"
#include "frame/FrameIds.h"
#include "frame/MainFrame.h"
#include "grid/GridControl.h"
#include "kit/dockpane.h"
#include "kit/propertygrid.h"
#include "pane/PaneHttpView.h"
#include "test_frame_support.h"
#include "test_item_har_source.h"
#include "views/ContentViews.h"
#include "views/SyntaxEditor.h"
#include "views/XmlJsonViewer.h"

namespace {

using B = QsciScintillaBase;

// Polls the condition through QTest::qWaitFor, which keeps processing events between checks, so
// pane timers such as the refill timer can fire while a test waits. It returns true as soon as
// done() holds and false once ms (3000 by default) have passed without that.
bool WaitUntil(const std::function<bool()>& done, int ms = 3000) {
    return QTest::qWaitFor(done, ms);
}

// The records of a grid as "name = value", children indented by two blanks per level; the
// categories as "[name]". The records, not the view: what the user can expand to.
std::vector<std::string> Rows(const PropertyGrid& grid) {
    // Rows are collected depth first with each parent before its children. For example, category
    // Main holding "a" = "1", which holds "path" = "/", yields "[Main]", "  a = 1", "    path =
    // /".
    std::vector<std::string> rows;
    // The generic lambda receives itself as self so it can recurse, because a lambda cannot name
    // itself inside its own body.
    auto walk = [&rows](auto& self, const PropertyGridItem& parent, int depth) -> void {
        for (int i = 0; i < parent.ChildCount(); ++i) {
            const PropertyGridItem& item = *parent.Child(i);
            // Two blanks per level: depth 0 gives no indent, depth 2 gives four blanks.
            const std::string indent(static_cast<size_t>(depth) * 2, ' ');
            if (item.IsCategory())
                rows.push_back(indent + "[" + item.Name().toStdString() + "]");
            else
                rows.push_back(indent + item.Name().toStdString() + " = " +
                               item.Value().toStdString());
            // Recursion follows every item, categories included, so rows nested under a category
            // come out one level deeper than it.
            self(self, item, depth + 1);
        }
    };
    // The walk starts at the invisible root with depth 0, so top-level categories carry no indent.
    walk(walk, grid.Root(), 0);
    return rows;
}

// Rows under the one category every cookie and parameter grid has.
std::vector<std::string> UnderMain(const std::vector<std::string>& rows) {
    // The expected rows of a cookie, parameter or form grid: "[Main]" first, then every given row
    // indented by two blanks. For example, {"a = 1"} becomes {"[Main]", "  a = 1"}, and an empty
    // list becomes {"[Main]"} alone.
    std::vector<std::string> expected = {"[Main]"};
    for (const std::string& row : rows) expected.push_back("  " + row);
    return expected;
}

// Reads the whole editor document as bytes, so embedded NUL bytes and invalid UTF-8 come back
// exactly as stored.
std::string EditorText(const CSyntaxEditor& editor) {
    CScintillaCtrl& s = editor.Ctrl();
    // SCI_GETLENGTH is a byte count, not a character count.
    const long length = s.SendScintilla(B::SCI_GETLENGTH);
    // One byte more than the length, because SCI_GETTEXT writes a terminating NUL inside the size
    // it is given.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    s.SendScintilla(B::SCI_GETTEXT, static_cast<unsigned long>(length + 1), text.data());
    // Drops the terminating NUL while keeping any NUL bytes that belong to the text.
    text.resize(static_cast<size_t>(length));
    return text;
}

// Replaces an item's body with packets of at most kMaxContentPacketSize bytes. A body two and a
// half packet sizes long yields three packets, the last holding the half. A body exactly one
// packet size long yields one packet. An empty body leaves the list empty, because the loop never
// runs.
void SetBody(ContentPacketList& list, const std::string& body) {
    list.clear();
    for (size_t pos = 0; pos < body.size(); pos += kMaxContentPacketSize) {
        // The last packet takes only what remains, so no packet reaches past the end of body.
        const size_t n = std::min<size_t>(kMaxContentPacketSize, body.size() - pos);
        AppendContentPacket(body.data() + pos, static_cast<int32_t>(n), list);
    }
}

// The fixture owns every item a test creates and answers each pane's id lookup from m_items. Items
// can therefore be made unreachable by id while their memory stays valid.
class DetailsPaneTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // The clipboard is emptied first so a copy test cannot pass on text left from an earlier
        // test.
        QApplication::clipboard()->clear();
    }

    // Builds a shown pane whose lookup callback resolves ids through m_items. The callback returns
    // nullptr for an id never added or removed by Forget, which is how a test presents the pane
    // with an item that is gone.
    std::unique_ptr<CPaneHttpView> MakePane(int kind) {
        auto pane = std::make_unique<CPaneHttpView>(kind, [this](uint32_t id) -> HttpItem* {
            auto it = m_items.find(id);
            return it == m_items.end() ? nullptr : it->second;
        });
        // Kind 1 gets the "Request" caption and id 1002, and any other kind gets "Response" and
        // 1003. A failed Create is reported but does not stop the test.
        EXPECT_TRUE(
            pane->Create(nullptr, kind == 1 ? "Request" : "Response", kind == 1 ? 1002 : 1003));
        // A visible pane of a fixed size lays out its tab bar, so ClickTab has real tab rectangles
        // to click.
        pane->resize(700, 400);
        pane->show();
        return pane;
    }
    // m_owned keeps the item alive until the fixture is destroyed, and unique_ptr keeps its
    // address stable as the vector grows. m_items is only the id lookup, so reusing an id replaces
    // the lookup entry while the older item stays owned.
    HttpItem& NewItem(uint32_t id) {
        m_owned.push_back(std::make_unique<HttpItem>());
        HttpItem& item = *m_owned.back();
        item.Id = id;
        m_items[id] = &item;
        return item;
    }
    // Removes only the lookup entry. The item itself stays in m_owned, so references the test
    // holds remain usable while the pane's lookup returns nullptr.
    void Forget(uint32_t id) { m_items.erase(id); }

    // Tab captions in their order on the tab bar, which the tests compare as whole lists.
    static std::vector<std::string> Tabs(const CPaneHttpView& pane) {
        std::vector<std::string> tabs;
        for (int i = 0; i < pane.TabControl->count(); ++i)
            tabs.push_back(pane.TabControl->tabText(i).toStdString());
        return tabs;
    }
    static std::string CurrentTab(const CPaneHttpView& pane) {
        return pane.TabControl->tabText(pane.TabControl->currentIndex()).toStdString();
    }
    // A click of the user's on the tab with that caption.
    static void ClickTab(CPaneHttpView& pane, const std::string& caption) {
        // Clicks the tab with the mouse instead of setting the current index, so the pane receives
        // it as the user's choice. The tests tell this apart from a tab change made by the pane
        // itself.
        QTabBar* bar = pane.TabControl->tabBar();
        for (int i = 0; i < bar->count(); ++i) {
            if (bar->tabText(i).toStdString() != caption) continue;
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
            return;
        }
        // A missing caption records a non-fatal failure, and the test goes on.
        ADD_FAILURE() << "no tab " << caption;
    }

    // Id-to-item lookup that the panes' callbacks read; Forget erases from it.
    std::map<uint32_t, HttpItem*> m_items;
    // Storage for every item NewItem creates.
    std::vector<std::unique_ptr<HttpItem>> m_owned;
};

// ---------------------------------------------------------------------------------------------
// The property grid.

TEST_F(DetailsPaneTest, GridShowsCategoriesOrOnlyTheirRowsInInsertionOrderOneResetPerBatch) {
    PropertyGrid grid;
    // The tester checks the model's consistency on every change, and with Fatal mode any broken
    // rule ends the test at once.
    QAbstractItemModelTester tester(&grid.Model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Counts model resets to prove that the whole batch below reaches the view as a single reset.
    QSignalSpy resets(&grid.Model(), &QAbstractItemModel::modelReset);
    grid.BeginUpdate();
    PropertyGridItem* main = grid.AddCategory("Main");
    // Children are added as b, a, c, so an unsorted grid can be told apart from an alphabetical
    // one.
    grid.AddChildItem(main, "b", "2");
    PropertyGridItem* a = grid.AddChildItem(main, "a", "1");
    grid.AddChildItem(a, "path", "/");
    grid.AddChildItem(main, "c", "3");
    // Both expansions happen inside the batch. The test expects them to survive EndUpdate.
    grid.Expand(main);
    grid.Expand(a);
    grid.EndUpdate();
    EXPECT_EQ(resets.count(), 1) << "a batch reaches the view once";

    // No sorting: the category row is not shown, its rows stand at the top as added.
    const QAbstractItemModel& model = grid.Model();
    // In this initial mode, set back explicitly as NoSort below, the category row is hidden and
    // Main's three children are the top-level rows.
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.index(0, 0).data().toString(), "b");
    EXPECT_EQ(model.index(1, 0).data().toString(), "a");
    EXPECT_EQ(model.index(1, 1).data().toString(), "1");
    EXPECT_EQ(model.index(2, 0).data().toString(), "c");
    // "a" is row 1, and its child "path" sits beneath it as its only row.
    const QModelIndex aIndex = model.index(1, 0);
    ASSERT_EQ(model.rowCount(aIndex), 1);
    EXPECT_EQ(model.index(0, 1, aIndex).data().toString(), "/");
    EXPECT_TRUE(grid.isExpanded(aIndex)) << "expanded while the view was not listening";

    // Categorized mode brings the category back as the single top row, flagged by CategoryRole and
    // holding the three rows.
    grid.SetSortMode(PropertyGridSort::Categorized);
    ASSERT_EQ(model.rowCount(), 1);
    const QModelIndex category = model.index(0, 0);
    EXPECT_EQ(category.data().toString(), "Main");
    EXPECT_TRUE(category.data(PropertyGridModel::CategoryRole).toBool());
    EXPECT_EQ(model.rowCount(category), 3);
    EXPECT_TRUE(grid.isExpanded(category));
    EXPECT_EQ(model.parent(model.index(1, 0, category)), category);

    // The user's collapse is kept across a change of mode.
    grid.collapse(category);
    grid.SetSortMode(PropertyGridSort::NoSort);
    grid.SetSortMode(PropertyGridSort::Categorized);
    EXPECT_FALSE(grid.isExpanded(model.index(0, 0)));

    // ResetContent empties both the model and the item tree, so neither view rows nor records
    // remain.
    grid.ResetContent();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(grid.Root().ChildCount(), 0);
}

TEST_F(DetailsPaneTest, GridCopiesARowWithCtrlCAndARowOrItsValueFromTheMenu) {
    PropertyGrid grid;
    grid.resize(400, 300);
    grid.show();
    PropertyGridItem* main = grid.AddCategory("Main");
    grid.AddChildItem(main, "Host", "example.org");
    grid.AddChildItem(main, "Accept", "text/html");
    grid.Expand(main);
    // Row 1 is Accept because, with the category hidden, Main's children are the top-level rows in
    // the order they were added.
    const QModelIndex accept = grid.Model().index(1, 0);
    ASSERT_EQ(accept.data().toString(), "Accept");

    grid.setFocus();
    grid.setCurrentIndex(accept);
    // Ctrl+C copies the current row as name, tab, value.
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "Accept\ttext/html");

    std::unique_ptr<QMenu> menu(
        grid.CreateContextMenu(grid.visualRect(grid.Model().index(0, 1)).center()));
    // A row under the mouse gives exactly two actions: copy the row first, then copy only the
    // value.
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[1]->text(), "Copy Value");
    menu->actions()[1]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "example.org");
    menu->actions()[0]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "Host\texample.org");

    // A point near the bottom of the 300-pixel-high grid, below its two rows, gives an empty menu.
    std::unique_ptr<QMenu> nowhere(grid.CreateContextMenu(QPoint(5, 290)));
    EXPECT_TRUE(nowhere->actions().isEmpty()) << "no row under the mouse, nothing to copy";
}

// ---------------------------------------------------------------------------------------------
// The tab set.

TEST_F(DetailsPaneTest, TabSetOfRealTransactions) {
    // Transactions loaded from the shared HAR files. Each case picks one by method, exact URL and
    // status.
    const auto har = LoadHarItems(std::string(TW_SHARED_DATA_DIR) + "/har");
    ASSERT_FALSE(har.empty());
    auto find = [&har](const std::string& method, const std::string& url,
                       const std::string& status) -> HttpItem* {
        // The status is matched as a prefix through rfind(status, 0) == 0, so "200" matches any
        // status text that starts with 200.
        for (const auto& item : har)
            if (item->Method == method && item->Url == url && item->Status.rfind(status, 0) == 0)
                return item.get();
        return nullptr;
    };
    using TabList = std::vector<std::string>;
    // The three fixed tabs present with no selection and for items that offer no extra view.
    const TabList plain = {"Header", "Content", "Raw"};
    // Each case pairs an item with the exact tab lists expected on the request and response panes.
    // Extra tabs follow the three fixed ones.
    const struct {
        const char* name;
        HttpItem* item;
        TabList request;
        TabList response;
    } cases[] = {
        {"HTML page", find("GET", "https://mitmproxy.org/", "200"), plain, plain},
        {"JSON API call",
         find("GET", "https://mitmproxy.org/data/github-stats.json", "200"),
         plain,
         {"Header", "Content", "Raw", "JSON"}},
        {"PNG image",
         find("GET", "https://mitmproxy.org/logo-navbar.png", "200"),
         plain,
         {"Header", "Content", "Raw", "Image"}},
        {"form POST",
         find("POST", "http://legoas/firebug/tests/content/net/601/issue601.php", "200"),
         {"Header", "Content", "Raw", "FORM Data"},
         plain},
        {"304 without body or content type, with a request cookie",
         find("GET", "http://www.softwareishard.com/images/x.png", "304"),
         {"Header", "Content", "Raw", "Cookies"},
         plain},
        {"JPEG with cookies both ways and a query",
         find("GET", "http://dm.demdex.net/demconf.jpg?et:3d%7cptag:18410%7c", "200"),
         {"Header", "Content", "Raw", "Cookies", "URL Params"},
         {"Header", "Content", "Raw", "Cookies", "Image"}},
        {"failed connection", find("GET", "https://www.google.com/favicon.ico", "0"), plain, plain},
    };
    // Stops the test before any case is shown if an item was not found in the data, including
    // cases[6], which is changed next.
    for (const auto& c : cases) ASSERT_NE(c.item, nullptr) << c.name;
    // A failed connection has no response header at all.
    HttpItem* failed = cases[6].item;
    failed->ResponseHeader.clear();
    failed->ConnectionFailed = 1;

    // One pane of each kind is reused across all cases. That is why each case starts from no
    // selection.
    auto request = MakePane(CPaneHttpView::RequestPane);
    auto response = MakePane(CPaneHttpView::ResponsePane);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Tabs that stay keep their place and new ones come after them, so each case starts
        // from the three tabs of no selection.
        request->ShowItem(nullptr);
        response->ShowItem(nullptr);
        EXPECT_EQ(Tabs(*request), plain);
        request->ShowItem(c.item);
        response->ShowItem(c.item);
        EXPECT_EQ(Tabs(*request), c.request);
        EXPECT_EQ(Tabs(*response), c.response);
    }
}

// Two plain-text responses, one with a Set-Cookie line. The test follows which view is filled at
// once, which after a pause, and how a clicked tab returns.
TEST_F(DetailsPaneTest, OnlyTheSelectedViewIsFilledAndAUserTabChoiceComesBack) {
    HttpItem& plain = NewItem(1);
    plain.ResponseHeader = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n";
    SetBody(plain.ResponseContent, "hello");
    HttpItem& cookies = NewItem(2);
    cookies.ResponseHeader =
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nSet-Cookie: sid=x; path=/\r\n\r\n";
    SetBody(cookies.ResponseContent, "with cookie");
    auto pane = MakePane(CPaneHttpView::ResponsePane);

    pane->ShowItem(&plain);
    EXPECT_EQ(CurrentTab(*pane), "Header");
    // Three rows: the category, the first line and the one Content-Type field.
    EXPECT_EQ(Rows(*pane->HeaderGrid).size(), 3u);
    EXPECT_EQ(EditorText(*pane->ContentEditor), "") << "a view whose tab is not selected";

    ClickTab(*pane, "Content");
    // SelectedTabId records the click straight away, even though the view is still empty.
    EXPECT_EQ(pane->SelectedTabId, CPaneHttpView::TabContent);
    EXPECT_EQ(EditorText(*pane->ContentEditor), "") << "filled after the pause, not at once";
    // The refill timer fills the editor once it fires, which WaitUntil lets happen.
    EXPECT_TRUE(WaitUntil([&] { return EditorText(*pane->ContentEditor) == "hello"; }));

    pane->ShowItem(&cookies);
    // Showing a new item while Content is selected fills the editor immediately, with no pause.
    EXPECT_EQ(EditorText(*pane->ContentEditor), "with cookie");
    ClickTab(*pane, "Cookies");
    EXPECT_TRUE(WaitUntil([&] { return !Rows(*pane->CookieGrid).empty(); }));
    // The cookie's path attribute sits one level below the cookie, matching the Set-Cookie line of
    // item 2.
    EXPECT_EQ(Rows(*pane->CookieGrid),
              (std::vector<std::string>{"[Main]", "  sid = x", "    path = /"}));

    // The next item has no cookies: the tab goes, the tab control picks another.
    pane->ShowItem(&plain);
    const auto tabs = Tabs(*pane);
    EXPECT_EQ(std::count(tabs.begin(), tabs.end(), "Cookies"), 0);
    // The tab control moved to another tab on its own, so SelectedTabId keeps the user's Cookies
    // choice.
    EXPECT_EQ(pane->SelectedTabId, CPaneHttpView::TabCookies) << "a program change is no choice";
    // The next one with cookies shows the user's tab again, filled at once.
    pane->ShowItem(&cookies);
    EXPECT_EQ(CurrentTab(*pane), "Cookies");
    // Three rows: the category, the cookie and its path attribute, present without waiting.
    EXPECT_EQ(Rows(*pane->CookieGrid).size(), 3u);

    // No selection: the three fixed tabs, the selected view emptied.
    ClickTab(*pane, "Raw");
    pane->ShowItem(nullptr);
    EXPECT_EQ(Tabs(*pane), (std::vector<std::string>{"Header", "Content", "Raw"}));
    EXPECT_EQ(EditorText(*pane->RawEditor), "");
}

TEST_F(DetailsPaneTest, HeaderGridHasTheFirstLineThenTheFieldsByNameIgnoringCase) {
    HttpItem& item = NewItem(1);
    // The names differ in case and one line has no colon. The expected seven rows show that this
    // line yields no row and that the fields come out ordered by name regardless of case.
    item.RequestHeader =
        "GET /a?b=1 HTTP/1.1\r\nhost: example.org\r\nX-Last: z\r\nAccept: */*\r\nset-cookie: "
        "a\r\nSet-Cookie: b\r\nbroken line\r\n\r\n";
    auto pane = MakePane(CPaneHttpView::RequestPane);
    pane->ShowItem(&item);
    std::vector<std::string> rows = Rows(*pane->HeaderGrid);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0], "[Main]");
    EXPECT_EQ(rows[1], "  [Request] = GET /a?b=1 HTTP/1.1");
    EXPECT_EQ(rows[2], "  Accept = */*");
    EXPECT_EQ(rows[3], "  host = example.org");
    // The two cookie lines sit together between the names around them, in either order.
    std::sort(rows.begin() + 4, rows.begin() + 6);
    EXPECT_EQ(rows[4], "  Set-Cookie = b");
    EXPECT_EQ(rows[5], "  set-cookie = a");
    EXPECT_EQ(rows[6], "  X-Last = z");
    // The order was produced when the rows were inserted, not by sorting the grid, which stays in
    // NoSort.
    EXPECT_EQ(pane->HeaderGrid->SortMode(), PropertyGridSort::NoSort);
}

// ---------------------------------------------------------------------------------------------
// Cookies, parameters and form data.

TEST_F(DetailsPaneTest, CookieRowsOfCaptureHeaders) {
    // pane 1 is the request pane and 2 the response pane. header is one or more lines placed after
    // the first line. tab says whether the Cookies tab appears. rows are compared exactly, blanks
    // included.
    const struct {
        const char* name;
        int pane;
        std::string header;
        bool tab;
        std::vector<std::string> rows;  // under [Main]
    } cases[] = {
        {"request cookies split at ; and &",
         1,
         "Cookie: a=1; b=2&c=3",
         true,
         {"a = 1", "b = 2", "c = 3"}},
        {"capture: two cookies",
         1,
         "Cookie: SessionID=190ea21e-9769-47f9-b069-40c44c16a7c5; VisitorID=66",
         true,
         {"SessionID = 190ea21e-9769-47f9-b069-40c44c16a7c5", "VisitorID = 66"}},
        {"repeated names and Cookie2, any case",
         1,
         "cookie: a=1\r\nCOOKIE2: a=2",
         true,
         {"a = 1", "a = 2"}},
        {"empty value and = inside a value",
         1,
         "Cookie: e=; v=a=b=c; flag",
         true,
         {"e = ", "v = a=b=c", " flag = "}},
        {"an empty Cookie line has the tab but no rows", 1, "Cookie:", true, {}},
        {"the request pane ignores Set-Cookie", 1, "Set-Cookie: a=1", false, {}},
        {"response cookie with attributes beneath it",
         2,
         "Set-Cookie: sid=x; path=/; HttpOnly",
         true,
         {"sid = x", "  path = /", "   HttpOnly = "}},
        {"capture: ; without a space, = inside the value",
         2,
         "Set-Cookie: dm=0366;Path=/;Domain=.dm.demdex.net\r\nSet-Cookie: "
         "DexLifeCycle=MA==|NjMwNjU9MTo5MTg=|MA==;",
         true,
         {"dm = 0366", "  Path = /", "  Domain = .dm.demdex.net",
          "DexLifeCycle = MA==|NjMwNjU9MTo5MTg=|MA=="}},
        {"cookie without attributes", 2, "set-cookie2: sid=x", true, {"sid = x"}},
        {"attributes of a nameless cookie stay in the grid",
         2,
         "Set-Cookie: ; path=/",
         true,
         {"path = /"}},
        {"the response pane ignores Cookie", 2, "Cookie: a=1", false, {}},
    };
    auto request = MakePane(CPaneHttpView::RequestPane);
    auto response = MakePane(CPaneHttpView::ResponsePane);
    // Selecting Cookies directly means every item that has cookies shows that tab as current,
    // filled at once, without a click.
    request->SelectedTabId = response->SelectedTabId = CPaneHttpView::TabCookies;
    uint32_t id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpItem& item = NewItem(++id);
        // Builds a full header block: the first line of the chosen pane, the case's lines, then
        // Host and the blank line that ends the block.
        const std::string block = (c.pane == 1 ? "GET / HTTP/1.1\r\n" : "HTTP/1.1 200 OK\r\n") +
                                  c.header + "\r\nHost: h\r\n\r\n";
        (c.pane == 1 ? item.RequestHeader : item.ResponseHeader) = block;
        CPaneHttpView& pane = c.pane == 1 ? *request : *response;
        // HasCookies is checked on its own as well as through the tabs that ShowItem produces.
        EXPECT_EQ(pane.HasCookies(&item), c.tab);
        pane.ShowItem(&item);
        // Without the tab there is no cookie grid to check for this item.
        if (!c.tab) continue;
        EXPECT_EQ(CurrentTab(pane), "Cookies");
        EXPECT_EQ(Rows(*pane.CookieGrid), UnderMain(c.rows));
    }
}

TEST_F(DetailsPaneTest, UrlParameterRowsOfCaptureQueries) {
    // The expected rows show the value that fits as decoded, and the one that does not as its raw,
    // undecoded text.
    const std::string fits = "%41" + std::string(4094, 'b');     // decodes to 4095 bytes
    const std::string tooLong = "%41" + std::string(4095, 'b');  // 4096 bytes and the NUL
    // query is the part of the URL from the question mark on. Cases marked "capture" come from
    // recorded traffic. A pair with neither name nor value, as between "&&", yields no row.
    const struct {
        const char* name;
        std::string query;
        bool tab;
        std::vector<std::string> rows;
    } cases[] = {
        {"capture: four parameters",
         "?rte=1&tm=2&dn=fiddlerstartmarker.com&tid=516",
         true,
         {"rte = 1", "tm = 2", "dn = fiddlerstartmarker.com", "tid = 516"}},
        {"capture: percent-encoded value",
         "?og_pid=538&origin=https%3A%2F%2Fwww.google.com",
         true,
         {"og_pid = 538", "origin = https://www.google.com"}},
        {"capture: no = at all, names not decoded",
         "?et:3d%7cptag:18410%7c",
         true,
         {"et:3d%7cptag:18410%7c = "}},
        {"escapes and a name without value", "?q=%41%42&x", true, {"q = AB", "x = "}},
        {"percent-encoded UTF-8", "?q=caf%C3%A9", true, {"q = caf\xC3\xA9"}},
        {"plus stays plus", "?q=a+b", true, {"q = a+b"}},
        {"cut and invalid escapes shown undecoded", "?a=%4&b=%G1", true, {"a = %4", "b = %G1"}},
        {"= inside a value, repeated names, empty values",
         "?v=a=b=c&v=&&v=2",
         true,
         {"v = a=b=c", "v = ", "v = 2"}},
        {"decoded value that just fits", "?f=" + fits, true, {"f = A" + std::string(4094, 'b')}},
        {"decoded value too long for the buffer", "?f=" + tooLong, true, {"f = " + tooLong}},
        {"a lone question mark", "?", false, {}},
        {"no query", "", false, {}},
    };
    auto pane = MakePane(CPaneHttpView::RequestPane);
    auto response = MakePane(CPaneHttpView::ResponsePane);
    // The URL Params tab is selected up front, so it is current and filled whenever the item
    // offers it.
    pane->SelectedTabId = CPaneHttpView::TabUrlParams;
    uint32_t id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpItem& item = NewItem(++id);
        item.Method = "GET";
        // The same query goes into ExtraInfo and into the request line, so the two agree.
        item.ExtraInfo = c.query;
        item.RequestHeader = "GET /x" + c.query + " HTTP/1.1\r\nHost: h\r\n\r\n";
        pane->ShowItem(&item);
        const auto tabs = Tabs(*pane);
        EXPECT_EQ(std::count(tabs.begin(), tabs.end(), "URL Params"), c.tab ? 1 : 0);
        // The response pane is shown every item too. It never offers a URL Params tab, whatever
        // the query.
        response->ShowItem(&item);
        const auto responseTabs = Tabs(*response);
        EXPECT_EQ(std::count(responseTabs.begin(), responseTabs.end(), "URL Params"), 0);
        if (!c.tab) continue;
        EXPECT_EQ(Rows(*pane->ParamGrid), UnderMain(c.rows));
    }
}

// A FORM Data tab needs all three conditions. Each case breaks at most one of them, or none.
TEST_F(DetailsPaneTest, FormDataNeedsAPostAFormTypeAndATextBody) {
    const struct {
        const char* name;
        std::string method;
        std::string type;
        std::string body;
        bool form;
    } cases[] = {
        {"capture: form POST with charset", "POST",
         "application/x-www-form-urlencoded;charset=UTF-8",
         "f.req=%5B%22og.botreq%22%2Cnull%2C%22%22%2Cnull%2C1%2C0%2C0%5D", true},
        {"lower-case method, upper-case type", "post", "APPLICATION/X-WWW-FORM-URLENCODED", "a=1",
         true},
        {"binary byte in the body", "POST", "application/x-www-form-urlencoded",
         std::string("a=1\x1b"), false},
        {"not a POST", "PUT", "application/x-www-form-urlencoded", "a=1", false},
        {"not a form", "POST", "application/json", "{\"a\":1}", false},
    };
    auto pane = MakePane(CPaneHttpView::RequestPane);
    // With FORM Data selected up front, it becomes the current tab exactly when the item
    // qualifies.
    pane->SelectedTabId = CPaneHttpView::TabFormData;
    uint32_t id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpItem& item = NewItem(++id);
        item.Method = c.method;
        item.RequestContentType = c.type;
        item.RequestHeader = c.method + " /f HTTP/1.1\r\nContent-Type: " + c.type + "\r\n\r\n";
        SetBody(item.RequestContent, c.body);
        // The static check must agree with the tab the pane shows.
        EXPECT_EQ(CPaneHttpView::IsFormData(&item), c.form);
        pane->ShowItem(&item);
        EXPECT_EQ(CurrentTab(*pane) == "FORM Data", c.form);
    }
    // m_items[1] is the first case. Its row shows the f.req value percent-decoded.
    pane->ShowItem(m_items[1]);
    EXPECT_EQ(
        Rows(*pane->FormGrid),
        (std::vector<std::string>{"[Main]", "  f.req = [\"og.botreq\",null,\"\",null,1,0,0]"}));
}

// ---------------------------------------------------------------------------------------------
// Several transactions.

TEST_F(DetailsPaneTest, TotalsOfAMultipleSelectionMatchSumsOverTheItems) {
    const auto har = LoadHarItems(std::string(TW_SHARED_DATA_DIR) + "/har");
    // At least 30 items, so taking every third one (indices 0, 3, 6, …) selects at least ten.
    ASSERT_GE(har.size(), 30u);
    std::vector<HttpItem*> selection;
    for (size_t i = 0; i < har.size(); i += 3) selection.push_back(har[i].get());
    selection.back()->Method.clear();  // stands for a transaction without a request line

    // Kind 1 builds a request pane and kind 2 a response pane, each fresh with its own JSON item.
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        auto pane = MakePane(kind);
        HttpItem& json = NewItem(static_cast<uint32_t>(100 + kind));
        json.ResponseHeader = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n";
        pane->ShowItem(&json);
        // Raw is clicked on a single item first, so the test can check that a multiple selection
        // keeps this choice.
        ClickTab(*pane, "Raw");

        // Maps group key to (bytes, count). std::map orders keys by byte value, which matches the
        // order the grid uses for its group rows. "[empty]" lands after upper-case names because
        // '[' (0x5B) follows 'Z' (0x5A).
        std::map<std::string, std::pair<int64_t, int>> groups;
        int64_t header = 0;
        int64_t content = 0;
        for (const HttpItem* item : selection) {
            const std::string& h = kind == 1 ? item->RequestHeader : item->ResponseHeader;
            const int32_t c = kind == 1 ? item->RequestContentSize : item->ResponseContentSize;
            // Header bytes are the raw header string's length, and content bytes come from the
            // item's size field, not from its packets.
            header += static_cast<int64_t>(h.size());
            content += c;
            std::string key = kind == 1 ? item->Method : item->Status;
            if (key.empty()) key = "[empty]";
            groups[key].first += static_cast<int64_t>(h.size()) + c;
            ++groups[key].second;
        }
        // Formats bytes as kilobytes with three decimals. For example, 1536 bytes gives "1.500
        // kb".
        auto kb = [](int64_t bytes) {
            return QString::asprintf("%.3f kb", bytes / 1024.0).toStdString();
        };
        std::vector<std::string> expected = {
            "[Main]",
            std::string(kind == 1 ? "  Requests = " : "  Responses = ") +
                std::to_string(selection.size()),
            "  Header Size = " + kb(header),
            "  Content Size = " + kb(content),
            "  Total Size = " + kb(header + content),
            kind == 1 ? "[Method]" : "[Status Code]",
        };
        for (const auto& [key, group] : groups)
            expected.push_back("  " + key + " = " +
                               QString::asprintf("%.3f kb (%d)", group.first / 1024.0, group.second)
                                   .toStdString());
        // At least two groups, so the grouping is actually exercised and not a single row.
        ASSERT_GT(groups.size(), 1u);

        pane->ShowItems(selection);
        // A multiple selection leaves only the Header tab, holding the totals in Categorized mode.
        EXPECT_EQ(Tabs(*pane), (std::vector<std::string>{"Header"}));
        EXPECT_EQ(pane->HeaderGrid->SortMode(), PropertyGridSort::Categorized);
        EXPECT_EQ(Rows(*pane->HeaderGrid), expected);
        // With many shown, a tab change does not bring a single item back.
        EXPECT_FALSE(pane->RefillTimer().isActive());
        EXPECT_EQ(pane->SelectedTabId, CPaneHttpView::TabRaw) << "kept for the next single item";
        // The next single item finds Raw again, because the multiple selection left SelectedTabId
        // untouched.
        pane->ShowItem(&json);
        EXPECT_EQ(CurrentTab(*pane), "Raw");
    }
}

TEST_F(DetailsPaneTest, EmptyMethodsGroupAfterUpperCaseOnes) {
    // c keeps an empty method, so it falls into the "[empty]" group.
    HttpItem& a = NewItem(1);
    HttpItem& b = NewItem(2);
    HttpItem& c = NewItem(3);
    a.Method = b.Method = "GET";
    auto pane = MakePane(CPaneHttpView::RequestPane);
    pane->ShowItems({&a, &b, &c});
    const auto rows = Rows(*pane->HeaderGrid);
    // Five rows of totals (rows 0–4), then the [Method] category and its two groups. Items with no
    // header or content count as 0.000 kb.
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[5], "[Method]");
    EXPECT_EQ(rows[6], "  GET = 0.000 kb (2)");
    EXPECT_EQ(rows[7], "  [empty] = 0.000 kb (1)");
    // A selected id whose item is already gone comes as a null entry.
    pane->ShowItems({&a, nullptr});
    // The null entry is skipped, so only one request is counted.
    EXPECT_EQ(Rows(*pane->HeaderGrid)[1], "  Requests = 1");
    pane->ShowItems({});
    // An empty selection clears the grid completely, with not even [Main] left.
    EXPECT_TRUE(Rows(*pane->HeaderGrid).empty());
}

// ---------------------------------------------------------------------------------------------
// Bodies.

TEST_F(DetailsPaneTest, ABodyStillArrivingAndASwitchOfSelectionMeanwhile) {
    HttpItem& arriving = NewItem(1);
    arriving.ResponseHeader = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n";
    // The first packet is exactly one full packet size, so any byte appended next starts a new
    // packet.
    const std::string first(kMaxContentPacketSize, 'a');
    AppendContentPacket(first.data(), kMaxContentPacketSize, arriving.ResponseContent);
    HttpItem& other = NewItem(2);
    other.ResponseHeader = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n";
    SetBody(other.ResponseContent, "other body");

    auto pane = MakePane(CPaneHttpView::ResponsePane);
    pane->SelectedTabId = CPaneHttpView::TabContent;
    pane->ShowItem(&arriving);
    // Content is selected, so the first packet appears as soon as the item is shown.
    EXPECT_EQ(EditorText(*pane->ContentEditor), first);
    // The next packet crosses the record boundary; the frame shows the item again.
    AppendContentPacket("bc", 2, arriving.ResponseContent);
    pane->ShowItem(&arriving);
    // Showing the same item again reads the body afresh, including the bytes in the new packet.
    EXPECT_EQ(EditorText(*pane->ContentEditor), first + "bc");

    // The user clicks a tab, and before the pause is over the selection moves on while the
    // first body keeps growing: the refill shows the new selection.
    ClickTab(*pane, "Raw");
    pane->ShowItem(&other);
    AppendContentPacket("de", 2, arriving.ResponseContent);
    // Once the refill timer stops, the refill has run for the item selected at that moment.
    EXPECT_TRUE(WaitUntil([&] { return !pane->RefillTimer().isActive(); }));
    // The Raw view is the header followed by the body, with nothing from the item that kept
    // growing.
    EXPECT_EQ(EditorText(*pane->RawEditor), other.ResponseHeader + "other body");

    // The item is freed (a clear the pane was not told of): a refill finds nothing to show.
    Forget(other.Id);
    // The click starts a refill, which looks the id up and gets nullptr.
    ClickTab(*pane, "Header");
    EXPECT_TRUE(WaitUntil([&] { return !pane->RefillTimer().isActive(); }));
    EXPECT_TRUE(Rows(*pane->HeaderGrid).empty());
    // The refill empties the Header grid and resets CurrentItemId to 0.
    EXPECT_EQ(pane->CurrentItemId, 0u);
}

// A capture may announce a body and hold none of it (a HAR file that kept only the size): the
// Content view says so instead of looking broken; a body still on its way or one that arrived
// gets no such note.
TEST_F(DetailsPaneTest, ABodyAnnouncedButNeverCapturedIsSaidSo) {
    // end is what Times.ReceiveEnd is set to; the other times fields are the same in every case.
    // Every item announces 224199 bytes through ResponseContentSize.
    const struct {
        const char* name;
        int64_t end;  // 0: still arriving
        std::string body;
        bool note;
    } cases[] = {
        {"announced, finished, nothing arrived", 2000, "", true},
        {"announced, still arriving", 0, "", false},
        {"announced and arrived", 2000, "var a = 1;", false},
    };
    auto pane = MakePane(CPaneHttpView::ResponsePane);
    pane->SelectedTabId = CPaneHttpView::TabContent;
    // The note is a label found by object name among the editor's children.
    auto* note = pane->ContentEditor->findChild<QLabel*>("SyntaxEditorNote");
    ASSERT_NE(note, nullptr);
    uint32_t id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpItem& item = NewItem(++id);
        item.ResponseHeader = "HTTP/1.1 200 OK\r\nContent-Type: text/javascript\r\n\r\n";
        item.ResponseContentSize = 224199;
        item.Times.SendFirst = 1;
        item.Times.ExcludeConnect = 1;
        item.Times.SendStart = item.Times.SendEnd = item.Times.ReceiveStart = 1000;
        item.Times.ReceiveEnd = c.end;
        if (!c.body.empty()) SetBody(item.ResponseContent, c.body);
        pane->ShowItem(&item);
        EXPECT_EQ(EditorText(*pane->ContentEditor), c.body);
        // isVisibleTo compares against the editor, so the result does not depend on whether the
        // window itself is on screen.
        EXPECT_EQ(note->isVisibleTo(pane->ContentEditor), c.note);
        if (c.note) {
            EXPECT_TRUE(note->text().startsWith("No content was captured"))
                << note->text().toStdString();
        }
    }
}

TEST_F(DetailsPaneTest, DeepXmlAndJsonShowTheParseErrorInsteadOfCrashing) {
    // 200000 levels, far past the 256-level limit named in the expected messages.
    const size_t depth = 200000;
    const struct {
        const char* name;
        std::string type;
        std::string body;
        const char* tab;
        const char* error;
    } cases[] = {
        {"JSON arrays", "application/json", std::string(depth, '[') + std::string(depth, ']'),
         "JSON",
         "Invalid JSON: The document is too deeply nested: arrays and objects deeper than 256"},
        {"XML elements", "text/xml",
         [&] {
             // 200000 opening tags and no closing ones.
             std::string s;
             for (size_t i = 0; i < depth; ++i) s += "<a>";
             return s;
         }(),
         "XML", "Invalid XML: The document is too deeply nested: elements deeper than 256"},
    };
    auto pane = MakePane(CPaneHttpView::ResponsePane);
    uint32_t id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpItem& item = NewItem(++id);
        item.ResponseHeader = "HTTP/1.1 200 OK\r\nContent-Type: " + c.type + "\r\n\r\n";
        SetBody(item.ResponseContent, c.body);
        pane->SelectedTabId = CPaneHttpView::TabContent;
        pane->ShowItem(&item);
        // The Content tab shows the body as received, with no parsing attempted there.
        EXPECT_EQ(EditorText(*pane->ContentEditor), c.body) << "shown as received";
        ClickTab(*pane, c.tab);
        CXmlJsonViewer* view = std::string(c.tab) == "JSON" ? pane->JsonView : pane->XmlView;
        // Returns the single top row as "name: value", or an empty string while the view holds
        // anything other than exactly one row.
        auto shown = [view] {
            const auto& rows = view->Root().Children;
            return rows.size() == 1 ? rows[0]->Name + ": " + rows[0]->Value : std::string();
        };
        // The view fills after the refill pause, so the test waits until its one row begins with
        // the expected error.
        EXPECT_TRUE(WaitUntil([&] { return shown().rfind(c.error, 0) == 0; })) << shown();
    }
    // Nesting within the limit still parses and re-indents.
    std::string printed;
    // 100 levels of nesting stay within the limit and parse.
    EXPECT_TRUE(PrintJson(std::string(100, '[') + std::string(100, ']'), &printed, nullptr));
    EXPECT_TRUE(PrintXml("<a><b x=\"1\"><c/></b></a>", &printed, nullptr));
    // Each level is indented by four more blanks, and the empty element is written as "<c />".
    EXPECT_EQ(printed, "<a>\n    <b x=\"1\">\n        <c />\n    </b>\n</a>\n");
}

TEST_F(DetailsPaneTest, ContentTabReindentsJsonAndShowsInvalidJsonAndBinaryAsTheyAre) {
    auto pane = MakePane(CPaneHttpView::ResponsePane);
    pane->SelectedTabId = CPaneHttpView::TabContent;
    HttpItem& json = NewItem(1);
    json.ResponseHeader = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n";
    SetBody(json.ResponseContent, "{\"a\":[1,2],\"b\":{\"c\":\"d\"}}");
    pane->ShowItem(&json);
    // Valid JSON is re-indented by three blanks per level, and each array of numbers is kept on
    // one line.
    EXPECT_EQ(EditorText(*pane->ContentEditor),
              "{\n   \"a\" : [ 1, 2 ],\n   \"b\" : {\n      \"c\" : \"d\"\n   }\n}\n");

    // Invalid, and several documents in one body: shown as received, nothing dropped.
    for (const char* body : {"{\"a\":", "{\"a\":1}\n{\"b\":2}\n"}) {
        // The first body is cut short and the second holds two documents. The editor must show
        // both exactly as received.
        SetBody(json.ResponseContent, body);
        pane->ShowItem(&json);
        EXPECT_EQ(EditorText(*pane->ContentEditor), body);
    }

    HttpItem& binary = NewItem(2);
    binary.ResponseHeader = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n";
    // ESC (0x1B) and 0x01 make the body binary.
    SetBody(binary.ResponseContent, std::string("AB\x1b\x01", 4));
    pane->ShowItem(&binary);
    // Binary content is shown as ContentToHex output, with word wrap forced off.
    EXPECT_EQ(EditorText(*pane->ContentEditor), ContentToHex(binary.ResponseContent));
    EXPECT_EQ(pane->ContentEditor->ForcedNoWrap, 1);
    ClickTab(*pane, "Raw");
    // Raw shows the text header followed by the same hex form of the body.
    EXPECT_TRUE(WaitUntil([&] {
        return EditorText(*pane->RawEditor) ==
               binary.ResponseHeader + ContentToHex(binary.ResponseContent);
    }));
    EXPECT_EQ(pane->RawEditor->ForcedNoWrap, 1);
}

TEST_F(DetailsPaneTest, InvalidUtf8NulBytesAndLongHeaderLinesCutNothingOff) {
    const std::string longValue(64 * 1024, 'v');
    HttpItem& item = NewItem(1);
    item.ResponseHeader = "HTTP/1.1 200 OK\r\nX-Long: " + longValue +
                          "\r\nX-Latin1: caf\xE9\r\nContent-Type: text/plain\r\nZ-After: "
                          "end\r\n\r\n";
    // The explicit length of 20 keeps the NUL from ending the literal: "before" (6) + NUL (1) +
    // "after " (6) + two high bytes (2) + " tail" (5).
    const std::string body("before\0after \xFF\xFE tail", 20);
    SetBody(item.ResponseContent, body);
    ASSERT_TRUE(IsTextContent(item.ResponseContent)) << "NUL and high bytes count as text";

    auto pane = MakePane(CPaneHttpView::ResponsePane);
    pane->ShowItem(&item);
    const PropertyGridItem* main = pane->HeaderGrid->Root().Child(0);
    // Five rows: the first line and the four fields, so the 64 KiB line did not end the parse.
    ASSERT_EQ(main->ChildCount(), 5);
    EXPECT_EQ(main->FindChild("X-Long")->Value().size(), longValue.size());
    // The 0xE9 byte is not valid UTF-8, so it appears as U+FFFD while the bytes around it stay.
    EXPECT_EQ(main->FindChild("X-Latin1")->Value(), QString("caf\uFFFD"));
    EXPECT_EQ(main->FindChild("Z-After")->Value(), "end") << "rows after the long line are there";

    ClickTab(*pane, "Content");
    // EditorText keeps the NUL, so a match means the editor holds all 20 bytes.
    EXPECT_TRUE(WaitUntil([&] { return EditorText(*pane->ContentEditor) == body; }));
    ClickTab(*pane, "Raw");
    EXPECT_TRUE(
        WaitUntil([&] { return EditorText(*pane->RawEditor) == item.ResponseHeader + body; }));
}

// ---------------------------------------------------------------------------------------------
// The panes in the frame.

TEST_F(DetailsPaneTest, ClearWithBothPanesHiddenThenShown) {
    // A whole frame fed two GET transactions (1 and 2) through the store's capture callbacks. Each
    // transaction has a Cookie and a plain-text body.
    auto frame = MakeFrame();
    frame->show();
    CaptureStore& store = frame->Store();
    TransactionTimes times;
    times.ConnectStart = times.SendStart = 1000;
    for (uint32_t id : {1u, 2u}) {
        store.OnConnectionStarted(id, "u", "app *64", 1, 1, "10.0.0.1:80", times);
        store.OnRequestHeader(
            id, "u", "app *64", 1, 1, "10.0.0.1:80", "http://example.org/p?q=" + std::to_string(id),
            "GET /p HTTP/1.1\r\nHost: example.org\r\nCookie: a=1\r\n\r\n", 0, 0, times);
        store.OnResponseHeader(id, "200", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n", 5,
                               5, times);
        store.OnResponseContentPacket(id, reinterpret_cast<const uint8_t*>("hello"), 5);
    }
    // The flush pushes the pending items on toward the grid, which receives them on later
    // event-loop turns.
    store.FlushPendingItems();
    // Finds the details pane inside a dock by id, or nullptr if the dock does not exist yet. 1002
    // and 1003 are the ids MakePane also gives the Request and Response panes.
    auto pane = [&frame](int id) {
        DockPane* dock = frame->Pane(id);
        return dock ? dynamic_cast<CPaneHttpView*>(dock->widget()) : nullptr;
    };
    // The rows reach the grid on the turns after the flush.
    ASSERT_TRUE(WaitUntil([&] {
        return pane(1002) && pane(1003) &&
               frame->GetCurrentGrid()->FindRow(2) != CGridControl::kNoRow;
    }));
    // Selecting row 2 must reach both panes. The request pane is waited for, and the response pane
    // is then checked directly.
    frame->GetCurrentGrid()->SelectItem(2, true);
    ASSERT_TRUE(WaitUntil([&] { return pane(1002)->CurrentItemId == 2; }));
    EXPECT_EQ(pane(1003)->CurrentItemId, 2u);
    EXPECT_FALSE(Rows(*pane(1002)->HeaderGrid).empty());

    frame->Pane(1002)->hide();
    frame->Pane(1003)->hide();
    // The clear happens while both panes are hidden. Each pane must drop its item id anyway.
    store.ClearAllItems();
    for (int id : {1002, 1003}) {
        EXPECT_EQ(pane(id)->CurrentItemId, 0u) << id;
        // A refill that was pending would look the id up and find nothing.
        pane(id)->RefillTimer().start(0);
    }
    ASSERT_TRUE(WaitUntil([&] {
        return !pane(1002)->RefillTimer().isActive() && !pane(1003)->RefillTimer().isActive();
    }));
    // Shown again, each pane receives the frame's current, empty selection.
    frame->Pane(1002)->show();
    frame->Pane(1003)->show();
    // Shown again, they catch up with the empty selection: the header tab, no rows.
    EXPECT_TRUE(WaitUntil([&] {
        for (int id : {1002, 1003}) {
            if (!Rows(*pane(id)->HeaderGrid).empty() ||
                Tabs(*pane(id)) != std::vector<std::string>{"Header"})
                return false;
        }
        return true;
    }));
    // Repeated per pane with a trace, so a failure names which pane is wrong.
    for (int id : {1002, 1003}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(Rows(*pane(id)->HeaderGrid).empty());
        EXPECT_EQ(Tabs(*pane(id)), (std::vector<std::string>{"Header"}));
    }
}

TEST_F(DetailsPaneTest, ThemeSetsTheGridsAndTheTabLook) {
    auto pane = MakePane(CPaneHttpView::RequestPane);
    // The test expects these arguments to give TabAppearance 10 and the tab control out of
    // document mode.
    pane->ApplyTheme(7, 9);
    EXPECT_EQ(pane->TabAppearance, 10);
    EXPECT_FALSE(pane->TabControl->documentMode());
    // These arguments are expected to give 14 and switch document mode on.
    pane->ApplyTheme(12, 4);
    EXPECT_EQ(pane->TabAppearance, 14);
    EXPECT_TRUE(pane->TabControl->documentMode());
    // SetTheme passes the first value on as the theme of all four property grids of the pane.
    pane->SetTheme(6, 4);
    for (PropertyGrid* grid : {pane->HeaderGrid, pane->CookieGrid, pane->FormGrid, pane->ParamGrid})
        EXPECT_EQ(grid->Theme(), 6);
}

}  // namespace
