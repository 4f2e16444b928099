/*
 * Shared fixtures for the grid tests. GridTestApp builds one QApplication for the whole process,
 * points its settings at a temporary folder and installs a message handler that counts
 * model-tester warnings. GridTestBase resets that count in SetUp and fails the test in TearDown if
 * it is not zero. Items come either from MapItems::Add or from the shared HAR captures, and both
 * paths split their URLs through SetItemUrl. The remaining helpers read a cell's display text,
 * feed a range of ids to a grid, and compare a tree view's row cache against a full relayout.
 */
#include "grid_test_support.h"

#include <QCoreApplication>
#include <QImage>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <atomic>
#include <filesystem>
#include <tuple>

#include "HarReader.h"
#include "HttpHelpers.h"
#include "UrlSplitter.h"

// After the public headers, which it needs.
#include <QtWidgets/private/qtreeview_p.h>

namespace {

// Counts warnings, criticals and fatals from the qt.modeltest category since the last SetUp. It is
// atomic because a message handler runs on whichever thread logs.
std::atomic<int> g_modelFailures{0};
// The handler that was active before this one. Each message is passed on to it after counting, so
// the log still shows everything.
QtMessageHandler g_previousHandler = nullptr;

// Debug and info messages from the tester are not counted. Only its Warning-mode reports (see
// Watch) are.
void CountModelTestMessages(QtMsgType type, const QMessageLogContext& context,
                            const QString& text) {
    if (context.category != nullptr && QByteArray(context.category) == "qt.modeltest" &&
        type != QtDebugMsg && type != QtInfoMsg) {
        ++g_modelFailures;
    }
    if (g_previousHandler != nullptr) g_previousHandler(type, context, text);
}

}  // namespace

// Every test reaches the application through here. This sets up the settings redirection and the
// handler exactly once, before any widget exists.
QApplication& GridTestApp() {
    // argc and argv must stay valid for the QApplication's whole life, hence static storage.
    static int argc = 1;
    static char name[] = "test_grid";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing it down during static destruction races Qt's own globals.
    static QApplication* app = new QApplication(argc, argv);
    // Static, so the profile folder outlives every test; it is deleted at process exit.
    static QTemporaryDir profile;
    // Runs once, on the first call, after the application exists.
    static bool once = [] {
        // The profile lives in a folder of this process: the user's own is never touched.
        QCoreApplication::setOrganizationName(QStringLiteral("QuorvaneTest"));
        QCoreApplication::setApplicationName(QStringLiteral("TracewellGridTest"));
        // Both formats are redirected, so a QSettings of either default format never reaches the
        // real user profile.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profile.path());
        g_previousHandler = qInstallMessageHandler(CountModelTestMessages);
        return true;
    }();
    (void)once;
    return *app;
}

// Url keeps the full text. The four split fields are overwritten from a fresh UrlParts on each
// call, so re-pointing an item leaves nothing of its old URL.
void SetItemUrl(HttpItem& item, const std::string& url) {
    item.Url = url;
    UrlParts parts;
    SplitUrl(url, &parts);  // a text that does not split leaves every part empty, as in the store
    item.Scheme = std::move(parts.Scheme);
    item.Host = std::move(parts.Host);
    item.Path = std::move(parts.Path);
    item.ExtraInfo = std::move(parts.ExtraInfo);
}

// The item is stored under id in Items, which owns it. With the default start of 1000, the send
// runs from 1000 to 1010 and the receive from 1050 to 1100.
HttpItem& MapItems::Add(uint32_t id, const std::string& url, int64_t start) {
    auto item = std::make_unique<HttpItem>();
    item->Id = id;
    SetItemUrl(*item, url);
    item->Method = "GET";
    item->Status = "200";
    item->UserName = "user";
    item->AppName = "app *64";
    item->IsClient = 1;
    item->IpAddr = "10.0.0.1:80";
    item->RequestHeader = "GET / HTTP/1.1\r\n\r\n";
    item->Times.SendFirst = 1;
    item->Times.ExcludeConnect = 1;  // the send start is the start
    item->Times.SendStart = start;
    item->Times.SendEnd = start + 10;
    item->Times.ReceiveStart = start + 50;
    item->Times.ReceiveEnd = start + 100;
    // The reference is taken before the move, because item is empty afterwards.
    HttpItem& ref = *item;
    // An existing id is overwritten and its old item destroyed, so any reference returned earlier
    // for that id no longer points at a live item.
    Items[id] = std::move(item);
    return ref;
}

// Reads each .har file in the har subfolder of the shared data folder.
std::vector<std::unique_ptr<HttpItem>> LoadSharedHarItems() {
    std::vector<std::unique_ptr<HttpItem>> items;
    std::vector<std::filesystem::path> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(TW_SHARED_DATA_DIR) / "har")) {
        if (entry.path().extension() == ".har") files.push_back(entry.path());
    }
    // directory_iterator gives no fixed order; sorting makes the ids the same on every run.
    std::sort(files.begin(), files.end());
    uint32_t nextId = 1;
    for (const auto& file : files) {
        HarOptions options;
        // Each file's ids start after the highest id seen so far. For example, if a first file
        // yields ids 1 to 3, the next file starts at 4.
        options.FirstId = nextId;
        const HarContents har = ReadHarFile(file, options);
        // An unreadable file is skipped and uses up no ids.
        if (!har.Ok) continue;
        for (const ReplayTransaction& t : har.Transactions) {
            auto item = std::make_unique<HttpItem>();
            item->Id = t.Id;
            nextId = std::max(nextId, t.Id + 1);
            SetItemUrl(*item, t.Url);
            item->UserName = t.UserName;
            // The bitness suffix gives names of the same form as the "app *64" that MapItems::Add
            // uses.
            item->AppName = t.AppName + (t.Is64Bit ? " *64" : " *32");
            item->Is64Bit = t.Is64Bit;
            item->IsClient = t.IsClient;
            item->IpAddr = t.IpAddr;
            item->ConnectionFailed = t.Failed ? 1 : 0;
            item->Times = t.Times;
            item->RequestHeader = t.RequestHeader;
            item->Method = GetRequestMethod(t.RequestHeader);
            item->RequestContentSize = t.RequestContentSize;
            // A failed connection leaves status, response header, content type and response size
            // at their defaults.
            if (!t.Failed) {
                item->Status = t.Status;
                item->ResponseHeader = t.ResponseHeader;
                item->ResponseContentType = GetHeaderValue(t.ResponseHeader, "content-type:");
                item->ResponseContentSize = t.ResponseContentSize;
            }
            items.push_back(std::move(item));
        }
    }
    return items;
}

// The application, and with it the temporary profile, must exist before the clear. Each test then
// starts with empty settings and a zero fault count.
void GridTestBase::SetUp() {
    GridTestApp();
    QSettings().clear();
    g_modelFailures = 0;
}

// The testers are dropped first, so no check runs after the count is read.
void GridTestBase::TearDown() {
    m_testers.clear();
    EXPECT_EQ(g_modelFailures.load(), 0) << "the model tester reported faults (see the log)";
}

// Warning mode makes the tester log instead of aborting. The handler turns those logs into the
// count that TearDown checks.
void GridTestBase::Watch(CGridControl& grid) {
    m_testers.push_back(std::make_unique<QAbstractItemModelTester>(
        &grid.Grid->Model(), QAbstractItemModelTester::FailureReportingMode::Warning));
}

int GridTestBase::ModelTestFailures() { return g_modelFailures.load(); }

// Finds the row for id and the position of columnId, then returns the model's DisplayRole text for
// that cell.
QString GridTestBase::Cell(CGridControl& grid, uint32_t id, int columnId) {
    const QModelIndex index =
        grid.Grid->Model().IndexOfRecord(grid.FindRow(id), grid.ColumnById(columnId));
    return index.data(Qt::DisplayRole).toString();
}

void GridTestBase::AddBatch(CGridControl& grid, const MapItems& items, uint32_t firstId,
                            uint32_t lastId, bool keepAll) {
    // Both bounds are inclusive. For example, 3 and 5 add ids 3, 4 and 5, followed by a single
    // refresh.
    for (uint32_t id = firstId; id <= lastId; ++id) grid.AddItem(items.Find(id), 0);
    grid.RefreshKeepSelection(keepAll);
}

void GridTestBase::ExpectRowsAsAFullLayoutGives(QTreeView* view, const std::string& when) {
    // Reads Qt's private tree view data to see the row cache itself, which ties this helper to
    // Qt's private headers.
    auto* d = static_cast<QTreeViewPrivate*>(QObjectPrivate::get(view));
    // A pending delayed layout would rebuild the rows later and mask a cache built wrong in place,
    // so none may be pending.
    EXPECT_FALSE(d->delayedPendingLayout) << when;
    // A scroll bar shows or hides on the next turn of the event loop after the range changed.
    QCoreApplication::processEvents();
    // Captures every field of each cached row entry so two layouts can be compared entry by entry.
    auto entries = [d] {
        std::vector<std::tuple<QModelIndex, int, bool, bool, bool, uint, uint, bool>> rows;
        for (const QTreeViewItem& i : d->viewItems) {
            rows.emplace_back(i.index, i.parentItem, i.expanded, i.hasChildren, i.hasMoreSiblings,
                              i.total, i.level, i.spanning);
        }
        return rows;
    };
    // Rows, scroll maximum and pixels are taken before the relayout; each is compared again after
    // it.
    const auto rows = entries();
    const int maximum = view->verticalScrollBar()->maximum();
    const QImage pixels = view->grab().toImage();
    // Lays out every row from scratch, which the snapshots must already match.
    view->doItemsLayout();
    EXPECT_TRUE(entries() == rows) << when;
    EXPECT_EQ(view->verticalScrollBar()->maximum(), maximum) << when;
    EXPECT_TRUE(view->grab().toImage() == pixels) << when;
}
