// The item store behind the capture path, driven by event scripts through fake views and timers.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "CaptureStore.h"
#include "UrlSplitter.h"

namespace {

struct FakeTimers final : ICaptureTimers {
    std::map<int, int> restarts;
    std::map<int, bool> running;
    void Restart(CaptureTimer t) override {
        ++restarts[t];
        running[t] = true;
    }
    void Kill(CaptureTimer t) override { running[t] = false; }
};

struct FakeViews final : ICaptureViews {
    const CaptureStore* store = nullptr;
    std::vector<uint32_t> added;  // ids in the grids, in order
    std::vector<std::vector<uint32_t>> addBatches;
    std::vector<uint32_t> updated;
    int clears = 0;
    size_t itemsAliveAtClear = 0;
    int samples = 0;
    int statusUpdates = 0;
    std::vector<uint32_t> selection;
    std::vector<std::vector<uint32_t>> shown;  // what reached the panes

    void AddItems(const std::vector<HttpItem*>& items, const SessionStatistics&) override {
        addBatches.emplace_back();
        for (HttpItem* i : items) {
            added.push_back(i->Id);
            addBatches.back().push_back(i->Id);
        }
    }
    void UpdateItems(const std::vector<HttpItem*>& items) override {
        for (HttpItem* i : items) updated.push_back(i->Id);
    }
    void ClearViews() override {
        ++clears;
        itemsAliveAtClear = store->Items().size();
        added.clear();
    }
    void AddTrafficSample(int32_t) override { ++samples; }
    void TickTrafficMeter() override {}
    void UpdateStatusBar() override { ++statusUpdates; }
    std::vector<uint32_t> SelectedIds() override { return selection; }
    void ShowItemInPanes(HttpItem* item) override {
        shown.push_back(item ? std::vector<uint32_t>{item->Id} : std::vector<uint32_t>{});
    }
    void ShowItemsInPanes(const std::vector<HttpItem*>& items) override {
        shown.emplace_back();
        for (HttpItem* i : items) shown.back().push_back(i ? i->Id : 0);
    }
};

TransactionTimes Block(int64_t start, int64_t end) {
    TransactionTimes t;
    t.SendFirst = 1;
    t.ExcludeConnect = 1;
    t.SendStart = start;
    t.SendEnd = start + 1;
    t.ReceiveStart = start + 2;
    t.ReceiveEnd = end;
    return t;
}

struct Fixture {
    AppSettings settings;
    FakeViews views;
    FakeTimers timers;
    CaptureStore store{settings, views, timers};
    Fixture() { views.store = &store; }

    void Request(uint32_t id, int64_t start, const std::string& url = "http://example.com/a?b",
                 const std::string& header = "GET /a?b HTTP/1.1\r\nHost: example.com\r\n\r\n",
                 int32_t size = 10, const std::string& app = "browser", int32_t is64 = 1) {
        store.OnRequestHeader(id, "user", app, is64, 1, "1.2.3.4:80", url, header, size, size,
                              Block(start, 0));
    }
    void Response(uint32_t id, int64_t start, int64_t end,
                  const std::string& header = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n",
                  int32_t size = 100) {
        store.OnResponseHeader(id, "200", header, size, size, Block(start, end));
    }
    void Tick() { store.OnTimer(TIMER_FLUSH); }
};

TEST(CaptureStore, FirstRequestSetsTheSessionAndEarlierOnesAreFilteredButCounted) {
    Fixture f;
    f.Request(1, 1000);
    ASSERT_EQ(f.store.Items().size(), 1u);
    EXPECT_EQ(f.store.Statistics().FirstTime, 1000);
    EXPECT_EQ(f.store.Statistics().LastTime, 1000);
    const HttpItem* item = f.store.FindItemById(1);
    EXPECT_EQ(item->Scheme, "http");
    EXPECT_EQ(item->Host, "example.com");
    EXPECT_EQ(item->Path, "/a");
    EXPECT_EQ(item->ExtraInfo, "?b");
    EXPECT_EQ(item->Method, "GET");
    EXPECT_EQ(item->AppName, "browser *64");
    EXPECT_EQ(item->Times.SessionStart, 1000);

    const int64_t sentBefore = f.store.Statistics().BytesSent;
    f.Request(2, 900, "http://example.com/early", "GET /early HTTP/1.1\r\n\r\n", 7);
    EXPECT_EQ(f.store.Items().size(), 1u) << "started before the session: not stored";
    EXPECT_EQ(f.store.Statistics().FilteredCount, 1);
    EXPECT_EQ(f.store.Statistics().BytesSent, sentBefore + 23 + 7) << "but its bytes count";

    f.store.ClearAllItems();
    f.Request(3, 500);
    EXPECT_EQ(f.store.Statistics().FirstTime, 500) << "a clear starts a new session";
    EXPECT_EQ(f.store.Statistics().FilteredCount, 0);
}

TEST(CaptureStore, PausedCaptureStoresNothingButKeepsCountingAndConnections) {
    Fixture f;
    f.store.SetCapturePaused(true);
    f.store.OnFiltered(9, "u", "a", 0, 1, "ip");
    EXPECT_EQ(f.store.Statistics().FilteredCount, 1);
    f.store.OnConnectionStarted(5, "u", "app", 0, 1, "ip", Block(10, 0));
    EXPECT_EQ(f.store.Connections().count(5), 1u);
    f.store.OnConnectionFailed(5, Block(10, 20));
    EXPECT_EQ(f.store.Connections().count(5), 0u) << "the failure still ends the connection";
    f.Request(6, 100);
    const uint8_t bytes[3] = {1, 2, 3};
    f.store.OnRequestContentPacket(6, bytes, 3);
    f.Response(6, 100, 200);
    f.store.OnResponseContentPacket(6, bytes, 3);
    EXPECT_TRUE(f.store.Items().empty());
    EXPECT_EQ(f.store.Statistics().BytesSent, 0);
}

TEST(CaptureStore, FailedConnectionsMakeOneItemPerId) {
    Fixture f;
    f.store.OnConnectionFailed(1, Block(10, 20));  // never announced: ignored
    EXPECT_TRUE(f.store.Items().empty());

    f.store.OnConnectionStarted(2, "alice", "tool", 0, 1, "10.0.0.1:443", Block(10, 0));
    f.store.OnConnectionFailed(2, Block(10, 20));
    ASSERT_EQ(f.store.Items().size(), 1u);
    const HttpItem* item = f.store.FindItemById(2);
    EXPECT_EQ(item->Url, "connection error");
    EXPECT_EQ(item->Status, "connection failed");
    EXPECT_EQ(item->AppName, "tool *32");
    EXPECT_EQ(item->Method, "");
    EXPECT_EQ(item->Host, "") << "the text is not split";
    EXPECT_EQ(item->ConnectionFailed, 1);

    // A failure for an id whose request is already stored marks that item, no second one.
    f.Request(3, 30);
    f.store.OnConnectionStarted(3, "alice", "tool", 0, 1, "ip", Block(30, 0));
    f.store.OnConnectionFailed(3, Block(30, 40));
    EXPECT_EQ(f.store.Items().size(), 2u);
    EXPECT_EQ(f.store.FindItemById(3)->ConnectionFailed, 1);
    EXPECT_EQ(f.store.FindItemById(3)->Url, "http://example.com/a?b");
}

TEST(CaptureStore, ConditionalBookmarks) {
    struct Rule {
        const char* name;
        int enabled;
        int direction;
        int protocol;
        const char* pattern;  // null: no patterns
    };
    struct Case {
        const char* what;
        std::vector<Rule> rules;
        const char* url;
        bool onResponse;
        const char* expectComment;  // null: not bookmarked
    } cases[] = {
        {"first enabled match wins",
         {{"off", 0, 0, 0, "GET"}, {"A", 1, 0, 0, "GET"}, {"B", 1, 0, 0, "GET"}},
         "http://x/", false, "Conditional bookmark: A"},
        {"empty pattern list never matches", {{"empty", 1, 0, 0, nullptr}}, "http://x/", false,
         nullptr},
        {"response rule applies to the response", {{"R", 1, 1, 0, "200 OK"}}, "http://x/", true,
         "Conditional bookmark: R"},
        {"request rule ignores the response", {{"Q", 1, 0, 0, "200 OK"}}, "http://x/", true,
         nullptr},
        {"capital HTTPS counts as TLS", {{"T", 1, 0, 2, "GET"}}, "HTTPS://x/", false,
         "Conditional bookmark: T"},
        {"plain-only rule skips TLS", {{"P", 1, 0, 1, "GET"}}, "https://x/", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        for (const Rule& r : c.rules) {
            BookmarkRule rule;
            rule.Name = r.name;
            rule.Enabled = r.enabled;
            rule.Direction = r.direction;
            rule.Protocol = r.protocol;
            if (r.pattern) rule.MatchRequest.push_back(MatchItem{r.pattern, ""});
            f.settings.Bookmarks.push_back(rule);
        }
        f.Request(1, 100, c.url);
        if (c.onResponse) f.Response(1, 100, 200);
        const HttpItem* item = f.store.FindItemById(1);
        if (c.expectComment) {
            EXPECT_EQ(item->Bookmarked, 1);
            EXPECT_EQ(item->BookmarkComment, c.expectComment);
            EXPECT_EQ(f.store.BookmarkedItems().count(1), 1u);
        } else {
            EXPECT_EQ(item->Bookmarked, 0);
            EXPECT_TRUE(f.store.BookmarkedItems().empty());
        }
    }
}

TEST(CaptureStore, RuleNeverOverwritesTheUsersBookmark) {
    Fixture f;
    BookmarkRule rule;
    rule.Name = "R";
    rule.Enabled = 1;
    rule.Direction = 2;  // both sides
    rule.MatchRequest.push_back(MatchItem{"HTTP", ""});
    f.settings.Bookmarks.push_back(rule);
    f.Request(1, 100);
    HttpItem* item = f.store.FindItemById(1);
    item->BookmarkComment = "mine";  // the user edits the comment
    f.Response(1, 100, 200);
    EXPECT_EQ(item->BookmarkComment, "mine");
}

TEST(CaptureStore, FlushBatchesAndLeftoversGoOutWithoutANewEvent) {
    struct Case {
        int queued;
        std::vector<size_t> batches;
    } cases[] = {{3, {3}}, {7, {5, 2}}, {30, {30}}, {12, {5, 5, 2}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queued);
        Fixture f;
        for (int i = 1; i <= c.queued; ++i) f.Request(static_cast<uint32_t>(i), 100 + i);
        EXPECT_TRUE(f.timers.running[TIMER_FLUSH]);
        EXPECT_EQ(f.timers.restarts[TIMER_FLUSH], 1) << "an armed flush is not restarted";
        for (size_t tick = 0; tick < c.batches.size(); ++tick) {
            ASSERT_TRUE(f.timers.running[TIMER_FLUSH]) << "tick " << tick;
            f.Tick();
        }
        std::vector<size_t> sizes;
        for (const auto& b : f.views.addBatches) sizes.push_back(b.size());
        EXPECT_EQ(sizes, c.batches);
        EXPECT_FALSE(f.timers.running[TIMER_FLUSH]) << "nothing left, nothing armed";
        EXPECT_EQ(f.views.added.size(), static_cast<size_t>(c.queued));
    }
}

TEST(CaptureStore, KnownIdIsRefreshedNeverAddedTwice) {
    Fixture f;
    f.Request(1, 100);
    f.Tick();
    f.Request(1, 100, "http://example.com/again");  // the engine reuses the id
    const uint8_t bytes[2] = {7, 8};
    f.store.OnResponseContentPacket(1, bytes, 2);
    f.Tick();
    EXPECT_EQ(f.views.added, std::vector<uint32_t>{1});
    EXPECT_EQ(f.views.updated, std::vector<uint32_t>{1}) << "changed once, refreshed once";
    EXPECT_EQ(f.store.Items().size(), 1u);
    EXPECT_EQ(f.store.FindItemById(1)->Url, "http://example.com/again");
}

TEST(CaptureStore, ContentPacketsAndTheTimers) {
    Fixture f;
    const uint8_t bytes[4] = {1, 2, 3, 4};
    f.store.OnResponseContentPacket(1, bytes, 4);  // no item yet: dropped, status still refreshed
    EXPECT_EQ(f.views.statusUpdates, 1);
    EXPECT_EQ(f.views.samples, 0);

    f.Request(1, 100);
    const int selectionRestarts = f.timers.restarts[TIMER_SELECTION];
    EXPECT_GT(selectionRestarts, 0) << "with exactly one item, events restart the selection timer";
    const int statusBefore = f.views.statusUpdates;
    f.store.OnResponseContentPacket(1, bytes, 0);
    EXPECT_EQ(f.views.statusUpdates, statusBefore) << "an empty packet changes nothing";
    f.store.OnResponseContentPacket(1, bytes, 4);
    EXPECT_EQ(f.store.FindItemById(1)->ResponseContent.size(), 1u);
    EXPECT_EQ(f.timers.restarts[TIMER_SELECTION], selectionRestarts + 1);

    f.Request(2, 110);
    const int withTwo = f.timers.restarts[TIMER_SELECTION];
    f.store.OnResponseContentPacket(1, bytes, 4);
    EXPECT_EQ(f.timers.restarts[TIMER_SELECTION], withTwo) << "with two items it is left alone";
}

TEST(CaptureStore, ClearLetsEveryViewGoBeforeFreeingItems) {
    Fixture f;
    f.Request(1, 100);
    f.Request(2, 110);
    f.Tick();
    f.Request(3, 120);  // still queued
    f.store.ClearAllItems();
    EXPECT_EQ(f.views.clears, 1);
    EXPECT_EQ(f.views.itemsAliveAtClear, 3u) << "views were cleared while the items still lived";
    EXPECT_EQ(f.store.PendingNewCount(), 0u);
    EXPECT_TRUE(f.store.Items().empty());
    EXPECT_EQ(f.views.shown.back(), std::vector<uint32_t>{});
    f.Tick();  // the flush armed before the clear finds nothing
    EXPECT_TRUE(f.views.added.empty());
}

TEST(CaptureStore, SelectionReachesThePanesOnlyWhenItChanged) {
    Fixture f;
    f.Request(1, 100);
    f.views.selection = {1};
    f.store.OnTimer(TIMER_SELECTION);
    f.store.OnTimer(TIMER_SELECTION);
    EXPECT_EQ(f.views.shown.size(), 1u) << "same item, same times: shown once";
    f.Response(1, 100, 250);  // its times change
    f.store.OnTimer(TIMER_SELECTION);
    EXPECT_EQ(f.views.shown.size(), 2u);
    f.views.selection = {};
    f.store.OnTimer(TIMER_SELECTION);
    f.store.OnTimer(TIMER_SELECTION);
    EXPECT_EQ(f.views.shown.size(), 4u) << "an empty selection goes out on every tick";
    f.views.selection = {1};
    f.store.OnTimer(TIMER_SELECTION);
    f.store.ForceSelectionRefresh();
    f.store.OnTimer(TIMER_SELECTION);
    EXPECT_EQ(f.views.shown.size(), 6u) << "a forced refresh shows it again";
}

TEST(CaptureStore, StatusPanesHideZeroesAndSayReady) {
    Fixture f;
    auto panes = ComputeStatusPanes(f.store, f.settings, nullptr);
    EXPECT_EQ(panes[0].Text, "Ready");
    for (size_t i = 1; i < panes.size(); ++i) EXPECT_FALSE(panes[i].Visible) << panes[i].Id;

    f.Request(1, 1000, "http://example.com/", "GET / HTTP/1.1\r\n\r\n", 1006);
    f.Response(1, 1000, 3500, "HTTP/1.1 200 OK\r\n\r\n", 1005);
    f.store.OnFiltered(7, "u", "a", 0, 1, "ip");
    panes = ComputeStatusPanes(f.store, f.settings, f.store.FindItemById(1));
    std::map<int, std::string> byId;
    for (const auto& p : panes)
        if (p.Visible) byId[p.Id] = p.Text;
    EXPECT_EQ(byId[0], "http://example.com/");
    EXPECT_EQ(byId[33373], "1 Filtered");
    EXPECT_EQ(byId[23372], "1 Requests");
    EXPECT_EQ(byId[23375], "2.0 Kb");  // 18 + 1006 + 19 + 1005 bytes
    EXPECT_EQ(byId[23371], "2.5 Sec");
    EXPECT_EQ(byId.count(32832), 0u);
}

TEST(CaptureStore, ByteCountersDoNotWrapPast2GB) {
    Fixture f;
    for (uint32_t id = 1; id <= 3; ++id) f.Request(id, 100 + id, "http://x/", "GET / HTTP/1.1\r\n\r\n", 1 << 30);
    EXPECT_GT(f.store.Statistics().BytesSent, int64_t{3} << 30);
    auto panes = ComputeStatusPanes(f.store, f.settings, nullptr);
    EXPECT_EQ(panes[7].Text.substr(0, 8), "3145728.");
}

TEST(UrlSplitter, PartsAreTheUrlsOwnBytes) {
    struct Case {
        const char* url;
        bool ok;
        const char* scheme;
        const char* host;
        const char* path;
        const char* extra;
    } cases[] = {
        {"http://example.com/a/b?x=1#f", true, "http", "example.com", "/a/b", "?x=1#f"},
        {"https://example.com:8443/", true, "https", "example.com", "/", ""},
        {"http://user:pw@host.org/p", true, "http", "host.org", "/p", ""},
        {"http://host", true, "http", "host", "", ""},
        {"http://host?q", true, "http", "host", "", "?q"},
        {"http://[::1]:8080/x", true, "http", "[::1]", "/x", ""},
        {"http://h/%41%20b", true, "http", "h", "/%41%20b", ""},
        {"connection error", false, "", "", "", ""},
        {"://nohost", false, "", "", "", ""},
        {"http:///path", false, "", "", "", ""},
        {"", false, "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        UrlParts p;
        EXPECT_EQ(SplitUrl(c.url, &p), c.ok);
        EXPECT_EQ(p.Scheme, c.scheme);
        EXPECT_EQ(p.Host, c.host);
        EXPECT_EQ(p.Path, c.path);
        EXPECT_EQ(p.ExtraInfo, c.extra);
    }
}

}  // namespace
