// The item store behind the capture path, driven by event scripts through fake views and timers.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../capture/mapping_probe.h"
#include "CaptureStore.h"
#include "HarReader.h"
#include "HttpReader.h"
#include "ImportEvents.h"
#include "LogFolderReader.h"
#include "LogFolderWriter.h"
#include "LogImporter.h"
#include "PacketBlocks.h"
#include "ReplayRecords.h"
#include "TrafficGenerator.h"
#include "UrlSplitter.h"
#include "decode_replay_record.h"
#include "transaction_block.h"

namespace {

// Stands in for the timer service: it counts each Restart per timer and keeps whether each timer
// is armed, so tests can tell a timer armed once from one restarted again or killed.
struct FakeTimers final : ICaptureTimers {
    // Restart count per timer; operator[] starts a timer never seen at zero.
    std::map<int, int> restarts;
    // Whether each timer is armed; a timer never touched reads as false through operator[].
    std::map<int, bool> running;
    void Restart(CaptureTimer t) override {
        ++restarts[t];
        running[t] = true;
    }
    void Kill(CaptureTimer t) override { running[t] = false; }
};

// Records every call the store makes on its views instead of drawing anything, so tests can
// compare ids, batches and counters against what the store sent.
struct FakeViews final : ICaptureViews {
    // Set by the fixture once the store exists; ClearViews reads it to learn how many items still
    // live when the views are told to let go.
    const CaptureStore* store = nullptr;
    std::vector<uint32_t> added;  // ids in the grids, in order
    // One entry per AddItems call, so tests can check how a flush splits the queued items.
    std::vector<std::vector<uint32_t>> addBatches;
    std::vector<uint32_t> updated;
    int clears = 0;
    // Item count at the last ClearViews; a store that freed its items before clearing the views
    // would leave zero here.
    size_t itemsAliveAtClear = 0;
    int samples = 0;
    // The sizes given to AddTrafficSample, in call order.
    std::vector<int32_t> sampleBytes;
    int meterTicks = 0;
    int statusUpdates = 0;
    // Returned by SelectedIds; tests set it to act as the user's selection in the grids.
    std::vector<uint32_t> selection;
    // One entry per call to either pane method; an empty entry means the panes were told to show
    // nothing.
    std::vector<std::vector<uint32_t>> shown;  // what reached the panes

    // Appends to both the flat list and a new batch, so an AddItems call with no items still
    // counts as a batch.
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
        // Emptied so that the ids added after a clear form the new session's list on their own.
        added.clear();
    }
    void AddTrafficSample(int32_t bytes) override {
        ++samples;
        sampleBytes.push_back(bytes);
    }
    void TickTrafficMeter() override { ++meterTicks; }
    void UpdateStatusBar() override { ++statusUpdates; }
    std::vector<uint32_t> SelectedIds() override { return selection; }
    void ShowItemInPanes(HttpItem* item) override {
        // A null item is recorded as an empty list, the same mark an empty multi-item call leaves.
        shown.push_back(item ? std::vector<uint32_t>{item->Id} : std::vector<uint32_t>{});
    }
    void ShowItemsInPanes(const std::vector<HttpItem*>& items) override {
        shown.emplace_back();
        // A null entry in the list is recorded as id 0.
        for (HttpItem* i : items) shown.back().push_back(i ? i->Id : 0);
    }
    std::vector<std::string> storageMessages;
    void ShowBodyStorageProblem(const std::string& message) override {
        storageMessages.push_back(message);
    }
    int adoptionEnds = 0;
    void AdoptionEnded() override { ++adoptionEnds; }
};

// Wires a store to real settings and the two fakes; the store is declared last because it is built
// from references to the three members above it, and C++ initialises members in declaration order.
struct Fixture {
    AppSettings settings;
    FakeViews views;
    FakeTimers timers;
    CaptureStore store{settings, views, timers};
    // The fake views count the store's items at a clear, and the store only exists once the member
    // initialisers have run.
    Fixture() { views.store = &store; }

    // Sends a request header with defaults that split into scheme, host, path and "?b"; an is64 of
    // 1 gives the app name a " *64" suffix, an is64 of 0 gives " *32".
    void Request(uint32_t id, int64_t start, const std::string& url = "http://example.com/a?b",
                 const std::string& header = "GET /a?b HTTP/1.1\r\nHost: example.com\r\n\r\n",
                 int32_t size = 10, const std::string& app = "browser", int32_t is64 = 1) {
        // The same size goes into both size arguments, and Block(start, 0) gives times with a
        // start and no end yet.
        store.OnRequestHeader(id, "user", app, is64, 1, "1.2.3.4:80", url, header, size, size,
                              Block(start, 0));
    }
    void Response(uint32_t id, int64_t start, int64_t end,
                  const std::string& header = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n",
                  int32_t size = 100) {
        // Block(start, end) carries the transaction's end, which the duration checks read back.
        store.OnResponseHeader(id, "200", header, size, size, Block(start, end));
    }
    // Fires the flush timer by hand, as the event loop would, so queued new and changed items go
    // out to the views.
    void Tick() { store.OnTimer(TIMER_FLUSH); }
};

TEST(CaptureStore, FirstRequestSetsTheSessionAndEarlierOnesAreFilteredButCounted) {
    Fixture f;
    // The first request of an empty store fixes the session: FirstTime and LastTime both become
    // its start, 1000.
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
    // Starts at 900, before the session's 1000; its header is 23 bytes ("GET /early HTTP/1.1" is
    // 19, plus two CRLFs) and its size is 7, hence the 30 bytes added to BytesSent.
    f.Request(2, 900, "http://example.com/early", "GET /early HTTP/1.1\r\n\r\n", 7);
    EXPECT_EQ(f.store.Items().size(), 1u) << "started before the session: not stored";
    EXPECT_EQ(f.store.Statistics().FilteredCount, 1);
    EXPECT_EQ(f.store.Statistics().BytesSent, sentBefore + 23 + 7) << "but its bytes count";

    // A clear resets the session, so a start earlier than the old session's is accepted and
    // becomes the new FirstTime.
    f.store.ClearAllItems();
    f.Request(3, 500);
    EXPECT_EQ(f.store.Statistics().FirstTime, 500) << "a clear starts a new session";
    EXPECT_EQ(f.store.Statistics().FilteredCount, 0);
}

TEST(CaptureStore, PausedCaptureStoresNothingButKeepsCountingAndConnections) {
    Fixture f;
    // While paused no item is stored, yet the filtered count and the connection table still follow
    // the events.
    f.store.SetCapturePaused(true);
    f.store.OnFiltered(9, "u", "a", 0, 1, "ip");
    EXPECT_EQ(f.store.Statistics().FilteredCount, 1);
    f.store.OnConnectionStarted(5, "u", "app", 0, 1, "ip", Block(10, 0));
    EXPECT_EQ(f.store.Connections().count(5), 1u);
    f.store.OnConnectionFailed(5, Block(10, 20));
    EXPECT_EQ(f.store.Connections().count(5), 0u) << "the failure still ends the connection";
    f.Request(6, 100);
    const uint8_t bytes[3] = {1, 2, 3};
    // Body packets and the response of a transaction that was never stored are dropped as well.
    f.store.OnRequestContentPacket(6, bytes, 3);
    f.Response(6, 100, 200);
    f.store.OnResponseContentPacket(6, bytes, 3);
    EXPECT_TRUE(f.store.Items().empty());
    // Unlike a request filtered for starting early, a request while paused adds nothing to the
    // byte counts.
    EXPECT_EQ(f.store.Statistics().BytesSent, 0);
}

// The disk that holds the body files stops giving room in the middle of a capture (a file size
// limit below one block stands in for a full disk, for this process only). The capture goes on
// with every header; each body is kept whole or not at all, never cut short where the room ran
// out; and the user is told once, with the reason.
TEST(CaptureStore, AFullDiskKeepsHeadersAndWholeBodiesAndSaysSoOnce) {
    // mkdtemp replaces the X's in place, so the pattern must be a writable array, not a string
    // literal.
    char pattern[] = "/tmp/tw-store-bodies-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    Fixture f;
    f.store.SetBodyFolder(folder);
    std::string body(1 << 20, '\0');
    // The bytes change with each position and with each 4096-byte page, so a body pieced together
    // from the wrong offsets, or cut short, does not compare equal.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 + i / 4096);
    // Each transaction is a request, a response header announcing the body's full size, and the
    // body in packets of the largest size.
    const auto transaction = [&](uint32_t id) {
        f.Request(id, 100 * id);
        f.Response(id, 100 * id, 100 * id + 50, "HTTP/1.1 200 OK\r\n\r\n",
                   static_cast<int32_t>(body.size()));
        for (size_t at = 0; at < body.size(); at += kMaxContentPacketSize)
            f.store.OnResponseContentPacket(id, reinterpret_cast<const uint8_t*>(&body[at]),
                                            kMaxContentPacketSize);
    };
    // Transaction 1 runs before any limit is set, so its body has to come through whole.
    transaction(1);
    // The disk fills at once, while the helper thread is most likely still making the blocks
    // ahead of need: one it finishes after the first failure is no sign that room came back, and
    // taking it must not hide the message only to show it again at the next failure.
    rlimit old{};
    // The old limit is kept to be put back after the transactions sent under the new one; the
    // limit holds for the whole process.
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    // Only the soft limit changes, so putting the old one back needs no privilege.
    limit.rlim_cur = 1 << 20;
    setrlimit(RLIMIT_FSIZE, &limit);
    // More than the blocks reserved ahead of need can hold.
    constexpr uint32_t kCount = 12;
    // Eleven more transactions under the limit, ids 2 to 12.
    for (uint32_t id = 2; id <= kCount; ++id) transaction(id);
    setrlimit(RLIMIT_FSIZE, &old);
    // One flush after the limit is lifted, before the items are examined.
    f.Tick();

    ASSERT_EQ(f.store.Items().size(), kCount);
    size_t kept = 0;
    // Every transaction keeps both headers; a body is either absent or equal to the whole
    // original.
    for (const HttpItem* item : f.store.Items()) {
        EXPECT_FALSE(item->RequestHeader.empty());
        EXPECT_EQ(item->ResponseHeader, "HTTP/1.1 200 OK\r\n\r\n");
        std::string read;
        for (const ContentPacket& p : item->ResponseContent)
            read.append(reinterpret_cast<const char*>(p.Data()), p.Size);
        if (read.empty()) continue;
        ++kept;
        EXPECT_TRUE(read == body) << "transaction " << item->Id << " kept " << read.size()
                                  << " bytes of its body, or other bytes";
    }
    EXPECT_GE(kept, 1u) << "the body from before the disk filled is gone";
    EXPECT_LT(kept, kCount) << "no reservation failed: the test proves nothing";
    // Several reservations fail, yet exactly one message goes out, saying headers only are kept
    // and naming the folder.
    ASSERT_EQ(f.views.storageMessages.size(), 1u);
    EXPECT_NE(f.views.storageMessages[0].find("headers only"), std::string::npos);
    EXPECT_NE(f.views.storageMessages[0].find(folder), std::string::npos);
    // Cleared before the folder is removed, so the store lets go of its body files first.
    f.store.ClearAllItems();
    std::filesystem::remove_all(folder);
}

// A live capture's headers lie in files in the bodies' folder, which the system pages out to
// the disk instead of to swap, and stay resident meanwhile: the grids read them for every row.
// Without a folder they stay on the heap, as the bodies do.
TEST(CaptureStore, LiveHeadersLieInTheBodyFolderAndStayResident) {
    char pattern[] = "/tmp/tw-store-headers-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    // Headers of some three blocks, so that the first block is full and done with long before
    // the last transaction. Each under a kilobyte: the room a full block has left is then too
    // little to keep it for later headers, and it is done with as soon as the next one starts.
    constexpr uint32_t kCount = 7000;
    // Request headers of about 950 bytes each (900 bytes of padding, the id and the fixed lines),
    // some 6.6 MB over 7000 transactions.
    const auto request = [](uint32_t id) {
        // The padding letter follows the id, so headers handed to the wrong item would not compare
        // equal.
        return "GET /" + std::to_string(id) + " HTTP/1.1\r\nHost: example.com\r\nX-Pad: " +
               std::string(900, static_cast<char>('a' + id % 26)) + "\r\n\r\n";
    };
    const auto response = [](uint32_t id) {
        return "HTTP/1.1 200 OK\r\nX-Id: " + std::to_string(id) + "\r\n\r\n";
    };
    // The same traffic runs once with a body folder and once without; only where the headers lie
    // should differ.
    for (const bool inFolder : {true, false}) {
        SCOPED_TRACE(inFolder ? "with a folder" : "without a folder");
        Fixture f;
        if (inFolder) f.store.SetBodyFolder(folder);
        for (uint32_t id = 1; id <= kCount; ++id) {
            f.Request(id, 100 + id, "http://example.com/" + std::to_string(id), request(id));
            f.Response(id, 100 + id, 200 + id, response(id));
        }
        // One flush, so the grids have taken the items before the checks.
        f.Tick();
        ASSERT_EQ(f.store.Items().size(), kCount);
        // Before anything reads the headers back in.
        if (inFolder) {
            // The check runs before any header is read back, so what is resident was kept
            // resident, not paged in again by the reads below; 1536 kB is 1.5 MB of the first
            // header's mapping.
            EXPECT_GE(ResidentKbOfMappingAt(f.store.Items().front()->RequestHeader.data()), 1536)
                << "the first, full block of headers left resident memory";
        }
        for (const HttpItem* item : f.store.Items()) {
            ASSERT_EQ(item->RequestHeader, request(item->Id));
            ASSERT_EQ(item->ResponseHeader, response(item->Id));
            ASSERT_EQ(item->Method, "GET") << "the fields read from the header";
            // Both headers of each item are checked for which file backs their bytes.
            for (const ItemString* header : {&item->RequestHeader, &item->ResponseHeader}) {
                const std::string file = MappedFileAt(header->data());
                // rfind from position 0 is a starts-with test: the mapped file lies in the folder
                // exactly when a folder was set.
                ASSERT_EQ(file.rfind(folder + "/", 0) == 0, inFolder)
                    << "transaction " << item->Id << ": " << file;
            }
        }
        f.store.ClearAllItems();
    }
    std::filesystem::remove_all(folder);
}

// Anonymous memory resident in this process, in kB, from /proc/self/status; -1 when unreadable.
long ResidentAnonKb() {
    // Reads the status file line by line until a line parses as the RssAnon figure.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        long kb = 0;
        // The blank in the format matches any run of whitespace, so the padding between the field
        // name and the figure does not matter.
        if (std::sscanf(line.c_str(), "RssAnon: %ld kB", &kb) == 1) return kb;
    }
    return -1;
}

// A Clear gives the session's memory back to the system, not only to the allocator: the headers
// of a long capture lie among allocations that stay (here one after each transaction), so what
// the session freed is all holes in the heap that no page trimming at its top can reach. The
// sanitizers keep freed memory in quarantine, so the figures mean nothing there.
TEST(CaptureStore, AClearGivesTheSessionsMemoryBackToTheSystem) {
#if defined(__SANITIZE_ADDRESS__)
    // The macro catches compilers that define it under AddressSanitizer; the __has_feature test
    // below catches those that report the sanitizer that way.
    GTEST_SKIP() << "freed memory stays in the sanitizer's quarantine";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "freed memory stays in the sanitizer's quarantine";
#endif
#endif
    // 4000 headers of a little over 16 KiB each make some 64 MB of session memory.
    constexpr uint32_t kCount = 4000;
    const std::string header =
        "GET / HTTP/1.1\r\nX-Pad: " + std::string(16 * 1024, 'h') + "\r\n\r\n";
    // One 64-byte block is allocated after each transaction and kept until the test ends, so the
    // freed headers sit between live allocations instead of at the heap's top.
    std::vector<std::unique_ptr<char[]>> staying;
    staying.reserve(kCount);
    // The fixture lives on the heap so it can be destroyed before the last reading.
    auto f = std::make_unique<Fixture>();
    const long before = ResidentAnonKb();
    ASSERT_GT(before, 0);
    for (uint32_t id = 1; id <= kCount; ++id) {
        f->Request(id, 1000 + id, "http://example.com/" + std::to_string(id), header);
        staying.push_back(std::make_unique<char[]>(64));
        staying.back()[0] = 1;
    }
    const long full = ResidentAnonKb();
    const long taken = full - before;
    // 48 × 1024 kB is 48 MB; if the capture took less, the drop measured below would say nothing.
    ASSERT_GT(taken, 48 * 1024) << "the capture took little memory: the test proves nothing";
    f->store.ClearAllItems();
    f.reset();  // waits for the items to be freed aside
    const long after = ResidentAnonKb();
    // After the clear, less than half of what the capture took may still be held.
    EXPECT_LT(after - before, taken / 2)
        << "before " << before << " kB, full " << full << " kB, cleared " << after << " kB";
}

TEST(CaptureStore, FailedConnectionsMakeOneItemPerId) {
    Fixture f;
    f.store.OnConnectionFailed(1, Block(10, 20));  // never announced: ignored
    EXPECT_TRUE(f.store.Items().empty());

    // An is64 of 0 yields " *32"; the failure of an announced connection makes an item whose text
    // is not a URL to split.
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

    // A failure for an id whose request is already stored marks that item, no second one, and
    // its block gives the item its end.
    f.Request(3, 30);
    f.store.OnConnectionStarted(3, "alice", "tool", 0, 1, "ip", Block(30, 0));
    f.store.OnConnectionFailed(3, Block(30, 155));
    EXPECT_EQ(f.store.Items().size(), 2u);
    const HttpItem* requested = f.store.FindItemById(3);
    EXPECT_EQ(requested->ConnectionFailed, 1);
    EXPECT_EQ(requested->Url, "http://example.com/a?b");
    EXPECT_EQ(requested->Method, "GET");
    // The request started at 30 and the failure's block ends at 155: 125 ms.
    EXPECT_EQ(requested->Times.GetDurationMs(), 125);
}

TEST(CaptureStore, ConditionalBookmarks) {
    // One bookmark rule as the table gives it; a null pattern leaves the rule's request patterns
    // empty.
    struct Rule {
        const char* name;
        int enabled;
        int direction;
        // Going by the cases below: direction 0 looks at the request, 1 at the response; protocol
        // 1 takes plain HTTP only, 2 TLS only.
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
         "http://x/",
         false,
         "Conditional bookmark: A"},
        {"empty pattern list never matches",
         {{"empty", 1, 0, 0, nullptr}},
         "http://x/",
         false,
         nullptr},
        {"response rule applies to the response",
         {{"R", 1, 1, 0, "200 OK"}},
         "http://x/",
         true,
         "Conditional bookmark: R"},
        {"request rule ignores the response",
         {{"Q", 1, 0, 0, "200 OK"}},
         "http://x/",
         true,
         nullptr},
        {"capital HTTPS counts as TLS",
         {{"T", 1, 0, 2, "GET"}},
         "HTTPS://x/",
         false,
         "Conditional bookmark: T"},
        {"plain-only rule skips TLS", {{"P", 1, 0, 1, "GET"}}, "https://x/", false, nullptr},
        {"TLS-only rule skips plain HTTP", {{"S", 1, 0, 2, "GET"}}, "http://x/", false, nullptr},
    };
    // Each case builds its rules in order on a fresh fixture, sends one request and, when asked, a
    // response, then checks the one item's bookmark state.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        for (const Rule& r : c.rules) {
            BookmarkRule rule;
            rule.Name = r.name;
            rule.Enabled = r.enabled;
            rule.Direction = r.direction;
            rule.Protocol = r.protocol;
            // Only the first field of MatchItem is set; "GET" occurs in the default request header
            // and "200 OK" in the default response header.
            if (r.pattern) rule.MatchRequest.push_back(MatchItem{r.pattern, ""});
            f.settings.Bookmarks.push_back(rule);
        }
        f.Request(1, 100, c.url);
        if (c.onResponse) f.Response(1, 100, 200);
        const HttpItem* item = f.store.FindItemById(1);
        if (c.expectComment) {
            EXPECT_EQ(item->Bookmarked, 1);
            EXPECT_EQ(item->BookmarkComment, c.expectComment);
            // A bookmarked item is also listed in the store's bookmark set under its id.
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
    // The rule matches again on the response, but the comment the user put there stays.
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
        // Starts rise from 101, all after the first, so none is filtered.
        for (int i = 1; i <= c.queued; ++i) f.Request(static_cast<uint32_t>(i), 100 + i);
        EXPECT_TRUE(f.timers.running[TIMER_FLUSH]);
        // Only the first queued item arms the flush; the later ones find it running and leave it.
        EXPECT_EQ(f.timers.restarts[TIMER_FLUSH], 1) << "an armed flush is not restarted";
        for (size_t tick = 0; tick < c.batches.size(); ++tick) {
            // Each tick finds the timer still armed: leftovers rearm it without any new event.
            ASSERT_TRUE(f.timers.running[TIMER_FLUSH]) << "tick " << tick;
            f.Tick();
        }
        std::vector<size_t> sizes;
        for (const auto& b : f.views.addBatches) sizes.push_back(b.size());
        EXPECT_EQ(sizes, c.batches);
        // After the last batch the timer is killed rather than left firing on an empty queue.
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
    // The second request and the body packet both change item 1, yet it is queued as changed once
    // and refreshed once at the flush.
    EXPECT_EQ(f.views.updated, std::vector<uint32_t>{1}) << "changed once, refreshed once";
    EXPECT_EQ(f.store.Items().size(), 1u);
    EXPECT_EQ(f.store.FindItemById(1)->Url, "http://example.com/again");
}

TEST(CaptureStore, ANewEngineRunAddsRowsNeverUpdatesThePreviousRuns) {
    Fixture f;
    f.Request(1, 1000, "http://one.example/");
    f.Response(1, 1000, 1100);
    f.Request(2, 1010, "http://two.example/");
    // Announced by the first run, never finished by it.
    f.store.OnConnectionStarted(3, "user", "app", 0, 1, "1.2.3.4:80", Block(1020, 0));
    f.Tick();
    ASSERT_EQ(f.views.added, (std::vector<uint32_t>{1, 2}));

    // The restarted engine numbers from 1 again.
    f.store.BeginEngineRun();
    // Engine id 1 again: the store gives this transaction a new item instead of touching the first
    // run's item 1.
    f.Request(1, 2000, "http://three.example/");
    f.Response(1, 2000, 2100, "HTTP/1.1 404 Not Found\r\n\r\n", 5);
    const uint8_t body[] = {'x', 'y'};
    f.store.OnResponseContentPacket(1, body, 2);
    // The failure under id 3 concerns the old run's connection, so it makes no item of its own.
    f.store.OnConnectionFailed(3, Block(2050, 0));
    f.Tick();
    f.Tick();

    ASSERT_EQ(f.store.Items().size(), 3u) << "the failed connection belongs to the old run";
    EXPECT_EQ(f.views.added, (std::vector<uint32_t>{1, 2, 3}));
    const HttpItem* old = f.store.FindItemById(1);
    EXPECT_EQ(old->Url, "http://one.example/");
    EXPECT_EQ(old->ResponseContentSize, 100);
    // The new run's response and body went to the fresh item, so the old item got no body.
    EXPECT_TRUE(old->ResponseContent.empty());
    const HttpItem* fresh = f.store.Items().back();
    EXPECT_EQ(fresh->Url, "http://three.example/");
    EXPECT_EQ(fresh->ResponseContentSize, 5);
    EXPECT_EQ(fresh->ResponseContent.size(), 1u);
    EXPECT_EQ(f.store.FindItemById(fresh->Id), fresh);
    // Header lengths plus announced sizes: 44 and 100 for the first response (the status line, the
    // Content-Type line and the CRLFs), 26 and 5 for the 404; the two body bytes add nothing on
    // top.
    EXPECT_EQ(f.store.Statistics().BytesReceived, 100 + 44 + 5 + 26);

    // A run that starts on an empty session keeps the engine's own ids.
    f.store.ClearAllItems();
    // After a clear there is nothing to keep apart, so engine id 7 is stored as 7.
    f.store.BeginEngineRun();
    f.Request(7, 3000);
    EXPECT_NE(f.store.FindItemById(7), nullptr);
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
    // An empty packet leaves the item and the status bar as they were.
    f.store.OnResponseContentPacket(1, bytes, 0);
    EXPECT_EQ(f.views.statusUpdates, statusBefore) << "an empty packet changes nothing";
    f.store.OnResponseContentPacket(1, bytes, 4);
    EXPECT_EQ(f.store.FindItemById(1)->ResponseContent.size(), 1u);
    // With exactly one item in the store, the packet restarts the selection timer once more.
    EXPECT_EQ(f.timers.restarts[TIMER_SELECTION], selectionRestarts + 1);

    f.Request(2, 110);
    const int withTwo = f.timers.restarts[TIMER_SELECTION];
    f.store.OnResponseContentPacket(1, bytes, 4);
    EXPECT_EQ(f.timers.restarts[TIMER_SELECTION], withTwo) << "with two items it is left alone";
}

// Joins a body's packets in order into one string for comparison.
std::string Bytes(const ContentPacketList& list) {
    std::string out;
    for (const ContentPacket& p : list) out.append(reinterpret_cast<const char*>(p.Data()), p.Size);
    return out;
}

// An item already in the grids receives body packets: the bytes are kept as they came, the item
// is queued as changed once and refreshed in the grids at the next flush, the traffic meter gets
// every packet's size and the status bar's timer is restarted.
TEST(CaptureStore, BodyPacketsAreKeptByteForByteAndRefreshTheGrids) {
    struct Case {
        const char* what;
        std::vector<std::string> request, response;  // packets in arrival order
        size_t requestPackets, responsePackets;      // as stored
    } cases[] = {
        {"request body in two packets", {std::string("ab\0c", 4), "\xFF"}, {}, 2, 0},
        {"response body, empty packet skipped", {}, {"<html>", "", "</html>"}, 0, 2},
        {"both sides", {"q=1"}, {std::string(1, '\0'), "tail"}, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.Request(1, 100);
        f.Tick();
        ASSERT_EQ(f.views.added, std::vector<uint32_t>{1});
        // Counts are taken after the flush, so only the body packets' effects are compared.
        const int statusRestarts = f.timers.restarts[TIMER_STATUS];
        f.views.sampleBytes.clear();
        std::vector<int32_t> sizes;
        auto feed = [&](const std::vector<std::string>& packets, bool request) {
            for (const std::string& p : packets) {
                const auto* data = reinterpret_cast<const uint8_t*>(p.data());
                const auto size = static_cast<int32_t>(p.size());
                if (request)
                    f.store.OnRequestContentPacket(1, data, size);
                else
                    f.store.OnResponseContentPacket(1, data, size);
                // Only non-empty packets are expected to reach the traffic meter and restart the
                // status timer.
                if (size > 0) sizes.push_back(size);
            }
        };
        feed(c.request, true);
        feed(c.response, false);
        const HttpItem* item = f.store.FindItemById(1);
        std::string request, response;
        for (const std::string& p : c.request) request += p;
        for (const std::string& p : c.response) response += p;
        EXPECT_EQ(Bytes(item->RequestContent), request);
        EXPECT_EQ(Bytes(item->ResponseContent), response);
        EXPECT_EQ(item->RequestContent.size(), c.requestPackets);
        EXPECT_EQ(item->ResponseContent.size(), c.responsePackets);
        EXPECT_EQ(f.store.PendingChangedCount(), 1u);
        EXPECT_EQ(f.views.sampleBytes, sizes);
        // One status timer restart per non-empty packet.
        EXPECT_EQ(f.timers.restarts[TIMER_STATUS], statusRestarts + static_cast<int>(sizes.size()));
        EXPECT_TRUE(f.views.updated.empty()) << "refreshed only by the flush";
        f.Tick();
        EXPECT_EQ(f.views.updated, std::vector<uint32_t>{1});
        EXPECT_EQ(f.store.PendingChangedCount(), 0u);
    }
}

TEST(CaptureStore, ResponseHeaderSetsItsFields) {
    struct Case {
        const char* what;
        std::string status, header;
        int32_t size, decompressed;
        const char* contentType;
        const char* version;
    } cases[] = {
        {"typed body", "200", "HTTP/1.1 200 OK\r\nContent-Type: Text/HTML; charset=UTF-8\r\n\r\n",
         120, 480, "text/html; charset=utf-8", "1.1"},
        {"no type, older protocol", "304", "HTTP/1.0 304 Not Modified\r\nETag: x\r\n\r\n", 0, 0, "",
         "1.0"},
        {"second protocol version", "404", "HTTP/2 404\r\ncontent-type: application/json\r\n\r\n",
         17, 17, "application/json", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.Request(1, 100);
        f.Tick();
        // Block(100, 350) gives 250 ms, and the item's session start stays 100.
        f.store.OnResponseHeader(1, c.status, c.header, c.size, c.decompressed, Block(100, 350));
        const HttpItem* item = f.store.FindItemById(1);
        EXPECT_EQ(item->Status, c.status);
        EXPECT_EQ(item->ResponseHeader, c.header);
        EXPECT_EQ(item->ResponseContentType, c.contentType);
        EXPECT_EQ(item->HttpVersion, c.version);
        EXPECT_EQ(item->ResponseContentSize, c.size);
        EXPECT_EQ(item->ResponseDecompressedSize, c.decompressed);
        EXPECT_EQ(item->Times.GetDurationMs(), 250);
        EXPECT_EQ(item->Times.SessionStart, 100);
        f.Tick();
        // A response header for an item already in the grids is a change, refreshed at the next
        // flush.
        EXPECT_EQ(f.views.updated, std::vector<uint32_t>{1});
    }
}

TEST(CaptureStore, StatusAndTrafficTimersDoTheirWork) {
    Fixture f;
    f.Request(1, 100);
    ASSERT_TRUE(f.timers.running[TIMER_STATUS]);
    const int status = f.views.statusUpdates;
    // Firing the status timer updates the bar once and kills the timer until an event restarts it.
    f.store.OnTimer(TIMER_STATUS);
    EXPECT_EQ(f.views.statusUpdates, status + 1);
    EXPECT_FALSE(f.timers.running[TIMER_STATUS]) << "the status timer fires once per burst";
    const int ticks = f.views.meterTicks;
    // The traffic timer only ticks the meter, however often it fires.
    f.store.OnTimer(TIMER_TRAFFIC);
    f.store.OnTimer(TIMER_TRAFFIC);
    EXPECT_EQ(f.views.meterTicks, ticks + 2);
    EXPECT_EQ(f.views.statusUpdates, status + 1) << "the meter's tick leaves the status bar";
}

TEST(CaptureStore, FinishedConnectionIsForgottenAndItsItemKept) {
    Fixture f;
    f.store.OnConnectionStarted(4, "u", "app", 1, 1, "10.0.0.4:443", Block(100, 0));
    f.Request(4, 100);
    ASSERT_EQ(f.store.Connections().count(4), 1u);
    // Finishing the connection removes it from the table but keeps the item made from its request.
    f.store.OnConnectionFinished(4, Block(100, 300));
    EXPECT_EQ(f.store.Connections().count(4), 0u);
    ASSERT_EQ(f.store.Items().size(), 1u);
    // A failure reported after the end finds no connection: the item stays as it was.
    f.store.OnConnectionFailed(4, Block(100, 400));
    EXPECT_EQ(f.store.FindItemById(4)->ConnectionFailed, 0);
    EXPECT_EQ(f.store.Items().size(), 1u);
}

TEST(CaptureStore, RemovingABookmarkForgetsOnlyThatItem) {
    Fixture f;
    BookmarkRule rule;
    rule.Name = "all";
    rule.MatchRequest = {{"GET", ""}};
    f.settings.Bookmarks.push_back(rule);
    f.Request(1, 100);
    f.Request(2, 110);
    ASSERT_EQ(f.store.BookmarkedItems().size(), 2u);
    // Only item 1's id leaves the bookmark set; the item itself stays in the store.
    f.store.RemoveBookmark(*f.store.FindItemById(1));
    EXPECT_EQ(f.store.BookmarkedItems().count(1), 0u);
    EXPECT_EQ(f.store.BookmarkedItems().count(2), 1u);
    EXPECT_EQ(f.store.Items().size(), 2u);
}

TEST(CaptureStore, ClearLetsEveryViewGoBeforeFreeingItems) {
    Fixture f;
    BookmarkRule rule;
    rule.Name = "all";
    rule.MatchRequest = {{"GET", ""}};
    f.settings.Bookmarks.push_back(rule);
    f.Request(1, 100);
    f.Request(2, 110);
    f.Tick();
    // Item 3 is still queued for the grids when the clear comes.
    f.Request(3, 120);  // still queued
    f.store.ClearAllItems();
    EXPECT_EQ(f.views.clears, 1);
    EXPECT_EQ(f.views.itemsAliveAtClear, 3u) << "views were cleared while the items still lived";
    // The queue of new items is emptied along with the items, so the flush armed before the clear
    // has nothing to send.
    EXPECT_EQ(f.store.PendingNewCount(), 0u);
    EXPECT_TRUE(f.store.Items().empty());
    EXPECT_TRUE(f.store.BookmarkedItems().empty()) << "bookmarks of freed items kept";
    // The panes are told to show nothing.
    EXPECT_EQ(f.views.shown.back(), std::vector<uint32_t>{});
    f.Tick();  // the flush armed before the clear finds nothing
    EXPECT_TRUE(f.views.added.empty());
}

TEST(CaptureStore, SelectionReachesThePanesOnlyWhenItChanged) {
    Fixture f;
    f.Request(1, 100);
    f.views.selection = {1};
    // Two ticks with the same selected item and unchanged times reach the panes once.
    f.store.OnTimer(TIMER_SELECTION);
    f.store.OnTimer(TIMER_SELECTION);
    EXPECT_EQ(f.views.shown.size(), 1u) << "same item, same times: shown once";
    // The response changes the item's times, which counts as a change worth showing.
    f.Response(1, 100, 250);  // its times change
    f.store.OnTimer(TIMER_SELECTION);
    EXPECT_EQ(f.views.shown.size(), 2u);
    f.views.selection = {};
    // An empty selection goes to the panes on every tick, not only when it changes: two more
    // entries, four in all.
    f.store.OnTimer(TIMER_SELECTION);
    f.store.OnTimer(TIMER_SELECTION);
    EXPECT_EQ(f.views.shown.size(), 4u) << "an empty selection goes out on every tick";
    f.views.selection = {1};
    // Going back to item 1 shows it, the fifth entry; the forced refresh makes the next tick show
    // it again though nothing changed, the sixth.
    f.store.OnTimer(TIMER_SELECTION);
    f.store.ForceSelectionRefresh();
    f.store.OnTimer(TIMER_SELECTION);
    EXPECT_EQ(f.views.shown.size(), 6u) << "a forced refresh shows it again";
}

TEST(CaptureStore, StatusPanesHideZeroesAndSayReady) {
    Fixture f;
    // With no items and no selected item, the first pane says Ready and every other pane is
    // hidden.
    auto panes = ComputeStatusPanes(f.store, f.settings, nullptr);
    EXPECT_EQ(panes[0].Text, "Ready");
    for (size_t i = 1; i < panes.size(); ++i) EXPECT_FALSE(panes[i].Visible) << panes[i].Id;

    f.Request(1, 1000, "http://example.com/", "GET / HTTP/1.1\r\n\r\n", 1006);
    // The transaction runs from 1000 to 3500 ms: the 2.5 seconds checked below.
    f.Response(1, 1000, 3500, "HTTP/1.1 200 OK\r\n\r\n", 1005);
    f.store.OnFiltered(7, "u", "a", 0, 1, "ip");
    // Passing the item makes the first pane show its URL.
    panes = ComputeStatusPanes(f.store, f.settings, f.store.FindItemById(1));
    std::map<int, std::string> byId;
    for (const auto& p : panes)
        if (p.Visible) byId[p.Id] = p.Text;
    EXPECT_EQ(byId[0], "http://example.com/");
    EXPECT_EQ(byId[33373], "1 Filtered");
    EXPECT_EQ(byId[23372], "1 Request");
    EXPECT_EQ(byId[23375], "2.0 Kb");  // 18 + 1006 + 19 + 1005 bytes
    EXPECT_EQ(byId[23371], "2.5 Sec");
    // Only visible panes went into the map, so this pane must be hidden.
    EXPECT_EQ(byId.count(32832), 0u);
}

TEST(CaptureStore, ByteCountersDoNotWrapPast2GB) {
    Fixture f;
    // Three requests announcing 1 GiB each: 3 GiB in all, past what a 32-bit signed counter holds.
    for (uint32_t id = 1; id <= 3; ++id)
        f.Request(id, 100 + id, "http://x/", "GET / HTTP/1.1\r\n\r\n", 1 << 30);
    EXPECT_GT(f.store.Statistics().BytesSent, int64_t{3} << 30);
    auto panes = ComputeStatusPanes(f.store, f.settings, nullptr);
    // 3 × 2^30 bytes is 3145728 Kb, and the three 18-byte headers add only a fraction after the
    // point.
    EXPECT_EQ(panes[7].Text.substr(0, 8), "3145728.");
}

// Times come from another process and may be anything; the session's span is the one figure of
// the status bar computed from two of them.
TEST(CaptureStore, SessionDurationOfExtremeTimesIsNeverAWrappedNumber) {
    const int64_t kMin = INT64_MIN, kMax = INT64_MAX;
    const struct {
        const char* What;
        int64_t Start, End;
        const char* Text;  // empty: the pane is hidden
    } cases[] = {
        {"ordinary", 1000, 3500, "2.5 Sec"},
        {"whole range", kMin, kMax, ""},
        {"largest span that fits", 0, kMax, "9223372036854776.0 Sec"},
        {"one past it", -1, kMax, ""},
        {"both extreme negative", kMin, kMin, ""},
        {"end before start", 5000, 0, ""},  // unfinished: LastTime stays the start
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Fixture f;
        TransactionTimes t;
        t.SendFirst = 1;
        t.ExcludeConnect = 1;
        t.SendStart = c.Start;
        t.ReceiveEnd = c.End;
        f.store.OnRequestHeader(1, "u", "a", 0, 1, "ip", "http://x/", "GET / HTTP/1.1\r\n\r\n", 0,
                                0, t);
        ASSERT_EQ(f.store.Items().size(), 1u);
        const StatusPane pane = ComputeStatusPanes(f.store, f.settings, nullptr).back();
        ASSERT_EQ(pane.Id, 23371);
        EXPECT_EQ(pane.Text, c.Text);
        // The pane is visible exactly when a text is expected.
        EXPECT_EQ(pane.Visible, *c.Text != 0);
    }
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
    // User info and port are dropped from the host, IPv6 brackets stay, the fragment stays in the
    // extra info, and percent escapes are kept as written.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The parts are checked even when splitting fails, and then all must be empty.
        UrlParts p;
        EXPECT_EQ(SplitUrl(c.url, &p), c.ok);
        EXPECT_EQ(p.Scheme, c.scheme);
        EXPECT_EQ(p.Host, c.host);
        EXPECT_EQ(p.Path, c.path);
        EXPECT_EQ(p.ExtraInfo, c.extra);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Restored and imported sessions

std::unique_ptr<HttpItem> SavedItem(const std::string& method, int32_t bookmarked,
                                    const std::string& comment) {
    // Builds an item as a session reader would hand it over: URL and method from the argument, a
    // request header, the saved bookmark state and times from 100 to 200.
    auto item = std::make_unique<HttpItem>();
    item->Url = "http://example.com/" + method;
    item->Method = method;
    item->RequestHeader = method + " / HTTP/1.1\r\n\r\n";
    item->Bookmarked = bookmarked;
    item->BookmarkComment = comment;
    item->Times = Block(100, 200);
    return item;
}

TEST(CaptureStore, RestoredItemsKeepTheirBookmarksAndReachTheGridsInOneBatch) {
    Fixture f;
    BookmarkRule rule;
    rule.Name = "posts";
    rule.Enabled = 1;
    rule.Direction = 2;
    // Matches the two POST items and neither GET item.
    rule.MatchRequest.push_back(MatchItem{"^POST", ""});
    f.settings.Bookmarks.push_back(rule);

    std::vector<std::unique_ptr<HttpItem>> items;
    items.push_back(SavedItem("GET", 1, "mine"));       // the user's, no rule matches
    items.push_back(SavedItem("POST", 0, ""));          // the rule bookmarks it now
    items.push_back(SavedItem("POST", 1, "mine too"));  // the rule matches, the comment stays
    items.push_back(SavedItem("GET", 0, ""));
    std::vector<HttpItem*> restored;
    for (auto& item : items) {
        item->AppName = "restored-app.exe *32";  // a block of its own in each, as loaded
        item->Host = "example.com";
        // Called after Host is set, so the host is expected to lie inside the URL's bytes, as
        // checked below.
        item->ShareUrlParts();
        restored.push_back(item.get());
    }
    // The test goes on through the raw pointers, so the store must keep the very objects it was
    // given.
    f.store.AdoptItems(std::move(items));

    for (const HttpItem* item : restored) {
        EXPECT_EQ(item->AppName, "restored-app.exe *32");
        EXPECT_EQ(item->AppName.data(), restored[0]->AppName.data()) << "one block for all";
    }
    // Items 0 and 3 are both GET, so their URLs are equal and one copy of the bytes serves both.
    ASSERT_EQ(restored[3]->Url, restored[0]->Url);
    EXPECT_EQ(restored[3]->Url.data(), restored[0]->Url.data()) << "the same URL, one block";
    EXPECT_EQ(restored[3]->Host, "example.com");
    EXPECT_TRUE(restored[3]->Host.IsPart()) << "and the host still lies inside it";
    EXPECT_EQ(restored[0]->BookmarkComment, "mine");
    // The POST item without a saved bookmark receives the rule's comment; the saved one keeps the
    // user's.
    EXPECT_EQ(restored[1]->BookmarkComment, "Conditional bookmark: posts");
    EXPECT_EQ(restored[2]->BookmarkComment, "mine too");
    EXPECT_EQ(restored[3]->Bookmarked, 0);
    ASSERT_EQ(f.store.BookmarkedItems().size(), 3u) << "saved bookmarks count as bookmarks";
    EXPECT_EQ(f.store.BookmarkedItems().count(restored[3]->Id), 0u);
    EXPECT_EQ(ComputeStatusPanes(f.store, f.settings, nullptr)[5].Text, "3 Bookmarks");
    // One of a kind is not plural.
    f.store.BookmarkedItems().erase(restored[0]->Id);
    f.store.BookmarkedItems().erase(restored[1]->Id);
    EXPECT_EQ(ComputeStatusPanes(f.store, f.settings, nullptr)[5].Text, "1 Bookmark");

    f.Tick();
    // All four adopted items reach the grids in the one flush.
    ASSERT_EQ(f.views.addBatches.size(), 1u) << "one batch, as a burst of live items";
    ASSERT_EQ(f.views.added.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        // Ids start at 1 and follow the items' order in the vector.
        EXPECT_EQ(restored[i]->Id, i + 1) << "ids are positions in the file";
        EXPECT_EQ(f.views.added[i], restored[i]->Id) << "in file order";
        EXPECT_EQ(f.store.FindItemById(restored[i]->Id), restored[i]);
        EXPECT_NE(restored[i]->Id, 0u);
        EXPECT_NE(restored[i]->Id, 0xFFFFFFFFu) << "the grids' 'no item'";
    }
}

// A restored session as the reader gives it: n items, their methods M0, M1, ... in file order.
std::vector<std::unique_ptr<HttpItem>> SavedSession(size_t n, const std::string& prefix = "M") {
    std::vector<std::unique_ptr<HttpItem>> items;
    for (size_t i = 0; i < n; ++i) items.push_back(SavedItem(prefix + std::to_string(i), 0, ""));
    return items;
}

// URLs of the store's items in store order, for comparing whole sessions.
std::vector<std::string> StoreUrls(const CaptureStore& store) {
    std::vector<std::string> urls;
    for (const HttpItem* item : store.Items()) urls.push_back(item->Url);
    return urls;
}

std::vector<std::string> SessionUrls(size_t n, const std::string& prefix = "M") {
    std::vector<std::string> urls;
    for (size_t i = 0; i < n; ++i)
        urls.push_back("http://example.com/" + prefix + std::to_string(i));
    return urls;
}

// The turns of the event loop that follow: the next slices and the flushes to the grids.
void RunTurns(Fixture& f) {
    // At most 100 turns, so a store that never ends its adoption fails the test instead of
    // looping; each turn fires the adoption timer if it is armed, then a flush.
    for (int turn = 0; turn < 100 && (f.timers.running[TIMER_ADOPT] || f.store.PendingNewCount());
         ++turn) {
        if (f.timers.running[TIMER_ADOPT]) f.store.OnTimer(TIMER_ADOPT);
        f.Tick();
    }
}

TEST(CaptureStore, RestoredItemsAreTakenInASliceATurnInFileOrder) {
    Fixture f;
    // Slices of four: ten items come in as 4, then 8, then all 10.
    f.store.SetAdoptionSlice(4);
    f.store.AdoptItems(SavedSession(10));
    // AdoptItems takes the first slice itself, before any timer fires.
    EXPECT_EQ(StoreUrls(f.store), SessionUrls(4)) << "the first slice at once";
    EXPECT_TRUE(f.store.Adopting());
    EXPECT_TRUE(f.timers.running[TIMER_ADOPT]) << "the next slice on the next turn";
    EXPECT_EQ(ComputeStatusPanes(f.store, f.settings, nullptr)[0].Text,
              "Restoring the session: 4 of 10 transactions");

    f.store.OnTimer(TIMER_ADOPT);
    EXPECT_EQ(StoreUrls(f.store), SessionUrls(8));
    f.Tick();
    EXPECT_FALSE(f.views.added.empty()) << "the grids fill as the items come in";
    f.store.OnTimer(TIMER_ADOPT);
    EXPECT_FALSE(f.store.Adopting());
    EXPECT_FALSE(f.timers.running[TIMER_ADOPT]);
    // The views hear once that adoption ended.
    EXPECT_EQ(f.views.adoptionEnds, 1);
    EXPECT_EQ(ComputeStatusPanes(f.store, f.settings, nullptr)[0].Text, "Ready");
    f.Tick();

    ASSERT_EQ(StoreUrls(f.store), SessionUrls(10));
    ASSERT_EQ(f.views.added.size(), 10u);
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(f.store.Items()[i]->Id, i + 1) << "ids are positions in the file";
        EXPECT_EQ(f.views.added[i], i + 1) << "each once, in file order";
        EXPECT_EQ(f.store.FindItemById(i + 1), f.store.Items()[i]);
    }
}

// Whatever happens while the items are taken in, at the end each item of the session in force
// is in the store and the grids once, in file order, and no other.
TEST(CaptureStore, WhatComesWhileARestoredSessionIsTakenInMixesNothingAndLosesNothing) {
    const std::string live = "http://example.com/a?b";
    const struct {
        const char* name;
        void (*act)(Fixture& f);
        std::vector<std::string> urls;
        int ends;  // times the store said that nothing waits any more
    } cases[] = {
        {"a clear drops the items still waiting",
         [](Fixture& f) { f.store.ClearAllItems(); },
         {},
         1},
        {"another restore replaces them",
         [](Fixture& f) {
             f.store.ClearAllItems();
             f.store.AdoptItems(SavedSession(6, "N"));
         },
         SessionUrls(6, "N"), 2},
        {"a live transaction comes after all of them", [](Fixture& f) { f.Request(500, 300); },
         [&] {
             std::vector<std::string> urls = SessionUrls(10);
             urls.push_back(live);
             return urls;
         }(),
         1},
        {"a save takes the rest in at once",
         [](Fixture& f) {
             // The two waiting items come in at once, before any further turn.
             f.store.FinishAdoption();
             EXPECT_EQ(f.store.Items().size(), 10u);
         },
         SessionUrls(10), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.store.SetAdoptionSlice(4);
        f.store.AdoptItems(SavedSession(10));
        // One timer fire brings eight items in and one flush puts rows in the grids, leaving two
        // waiting.
        f.store.OnTimer(TIMER_ADOPT);
        f.Tick();  // some rows in the grids, some items still waiting
        ASSERT_TRUE(f.store.Adopting());
        c.act(f);
        RunTurns(f);
        EXPECT_FALSE(f.store.Adopting());
        EXPECT_EQ(f.views.adoptionEnds, c.ends);
        EXPECT_EQ(StoreUrls(f.store), c.urls);
        std::vector<uint32_t> ids;
        for (const HttpItem* item : f.store.Items()) ids.push_back(item->Id);
        EXPECT_EQ(f.views.added, ids) << "the grids hold each item once, in order";
        // As many ids as items: nothing dropped or replaced left an id behind.
        EXPECT_EQ(f.store.IdCount(), ids.size());
    }
}

TEST(CaptureStore, LiveTransactionsNeverMeetRestoredItems) {
    Fixture f;
    std::vector<std::unique_ptr<HttpItem>> items;
    items.push_back(SavedItem("GET", 0, ""));
    items.push_back(SavedItem("PUT", 0, ""));
    HttpItem* first = items[0].get();
    HttpItem* second = items[1].get();
    f.store.AdoptItems(std::move(items));
    // Adoption numbered the items by position, so these are 1 and 2.
    const uint32_t firstId = first->Id;
    const uint32_t secondId = second->Id;

    ASSERT_EQ(firstId, 1u);
    ASSERT_EQ(secondId, 2u);

    // An engine id that no restored item has stays as it is.
    EXPECT_EQ(f.store.LiveId(500), 500u);
    f.Request(f.store.LiveId(500), 300);
    ASSERT_NE(f.store.FindItemById(500), nullptr);

    // An engine id equal to a restored item's id gets its own item, and keeps it.
    const uint32_t carried = f.store.LiveId(firstId);
    EXPECT_GT(carried, 500u) << "above every id the engine has sent";
    EXPECT_EQ(f.store.LiveId(firstId), carried) << "for every later event of the transaction";
    EXPECT_NE(f.store.LiveId(carried), carried) << "the engine reaching that id is carried too";
    f.Request(f.store.LiveId(firstId), 300, "http://live/", "POST /live HTTP/1.1\r\n\r\n");
    f.Response(f.store.LiveId(firstId), 300, 400);
    const HttpItem* live = f.store.FindItemById(carried);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->Url, "http://live/");
    EXPECT_EQ(live->Status, "200");
    EXPECT_EQ(first->Url, "http://example.com/GET") << "the restored item is untouched";
    EXPECT_EQ(first->Status, "");

    // A failed connection under a restored item's id makes its own failed item.
    f.store.OnConnectionStarted(f.store.LiveId(secondId), "u", "app", 0, 1, "ip", Block(300, 0));
    f.store.OnConnectionFailed(f.store.LiveId(secondId), Block(300, 310));
    // The restored item holding the engine's id is left as it was.
    EXPECT_EQ(second->ConnectionFailed, 0);
    EXPECT_EQ(second->Url, "http://example.com/PUT");
    // A failure of an id never announced makes nothing.
    f.store.OnConnectionFailed(f.store.LiveId(4242), Block(300, 310));

    // Five items: the two restored, engine id 500, the carried live one and the failed
    // connection's item.
    EXPECT_EQ(f.store.Items().size(), 5u);
    EXPECT_EQ(f.store.IdCount(), 5u) << "every item under an id of its own";
    EXPECT_EQ(f.store.FindItemById(firstId), first);
    EXPECT_EQ(f.store.FindItemById(secondId), second);
    size_t failed = 0;
    for (const HttpItem* item : f.store.Items()) failed += item->ConnectionFailed;
    EXPECT_EQ(failed, 1u);

    f.store.ClearAllItems();
    EXPECT_EQ(f.store.LiveId(firstId), firstId) << "nothing restored is left to avoid";
}

// The fields a grid, pane or export can show: everything but the id.
void ExpectSameItem(const HttpItem& a, const HttpItem& b) {
    EXPECT_EQ(a.Url, b.Url);
    EXPECT_EQ(a.Scheme, b.Scheme);
    EXPECT_EQ(a.HttpVersion, b.HttpVersion);
    EXPECT_EQ(a.Host, b.Host);
    EXPECT_EQ(a.Path, b.Path);
    EXPECT_EQ(a.ExtraInfo, b.ExtraInfo);
    EXPECT_EQ(a.UserName, b.UserName);
    EXPECT_EQ(a.AppName, b.AppName);
    EXPECT_EQ(a.Method, b.Method);
    EXPECT_EQ(a.Status, b.Status);
    EXPECT_EQ(a.Bookmarked, b.Bookmarked);
    EXPECT_EQ(a.Is64Bit, b.Is64Bit);
    EXPECT_EQ(a.IsClient, b.IsClient);
    EXPECT_EQ(a.IpAddr, b.IpAddr);
    EXPECT_EQ(a.ConnectionFailed, b.ConnectionFailed);
    // Times are compared whole and printed in both forms on failure.
    EXPECT_TRUE(a.Times == b.Times) << FormatSixTimes(a.Times) << " vs " << FormatSixTimes(b.Times);
    EXPECT_EQ(a.RequestHeader, b.RequestHeader);
    EXPECT_EQ(a.RequestContentType, b.RequestContentType);
    EXPECT_EQ(a.RequestContentSize, b.RequestContentSize);
    EXPECT_EQ(a.RequestDecompressedSize, b.RequestDecompressedSize);
    EXPECT_EQ(a.ResponseHeader, b.ResponseHeader);
    EXPECT_EQ(a.ResponseContentType, b.ResponseContentType);
    EXPECT_EQ(a.ResponseContentSize, b.ResponseContentSize);
    EXPECT_EQ(a.ResponseDecompressedSize, b.ResponseDecompressedSize);
    // Bodies are compared joined, and packet counts separately, so the same bytes split
    // differently still count as a difference.
    auto join = [](const ContentPacketList& list) {
        std::string out;
        for (const ContentPacket& p : list)
            out.append(reinterpret_cast<const char*>(p.Data()), p.Size);
        return out;
    };
    EXPECT_EQ(a.RequestContent.size(), b.RequestContent.size());
    EXPECT_EQ(a.ResponseContent.size(), b.ResponseContent.size());
    EXPECT_TRUE(join(a.RequestContent) == join(b.RequestContent));
    EXPECT_TRUE(join(a.ResponseContent) == join(b.ResponseContent));
}

TEST(CaptureStore, RepeatedFieldValuesShareTheirBytesAndUrlPartsLieInTheUrl) {
    Fixture f;
    const std::string header =
        "GET /path/to/page?query=1 HTTP/1.1\r\nContent-Type: application/json\r\n\r\n";
    const std::string url = "https://www.example.org/path/to/page?query=1";
    // Items 1 and 2 share the app name, IP, and both content types.
    f.Request(1, 1000, url, header, 10, "firefox.exe");
    f.Request(2, 1001, "https://other.example.net/another/path", header, 10, "firefox.exe");
    f.Response(1, 1000, 1100, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n");
    f.Response(2, 1001, 1100, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n");
    const HttpItem& a = *f.store.FindItemById(1);
    const HttpItem& b = *f.store.FindItemById(2);
    for (auto field : {&HttpItem::AppName, &HttpItem::IpAddr, &HttpItem::RequestContentType,
                       &HttpItem::ResponseContentType}) {
        EXPECT_EQ(a.*field, b.*field);
        // Each value is longer than the inline capacity, so the pointer check concerns bytes held
        // outside the item.
        EXPECT_GT((a.*field).size(), ItemString::kInlineCapacity);
        EXPECT_EQ((a.*field).data(), (b.*field).data()) << a.*field << ": one block for both";
    }
    EXPECT_EQ(a.AppName, "firefox.exe *64");
    EXPECT_EQ(a.ResponseContentType, "text/html; charset=utf-8");
    // The URL's parts are runs of its bytes, not copies of their own.
    EXPECT_EQ(a.Host, "www.example.org");
    EXPECT_EQ(a.Path, "/path/to/page");
    EXPECT_EQ(a.ExtraInfo, "?query=1");
    // Each part's bytes lie within the URL's range.
    for (const ItemString* part : {&a.Host, &a.Path, &a.ExtraInfo}) {
        EXPECT_TRUE(part->IsPart()) << *part;
        EXPECT_GE(part->data(), a.Url.data());
        EXPECT_LE(part->data() + part->size(), a.Url.data() + a.Url.size());
    }

    // The same URL again shares the bytes too, each item with its parts in them.
    f.Request(4, 1003, url, header, 10, "firefox.exe");
    const HttpItem& again = *f.store.FindItemById(4);
    EXPECT_EQ(again.Url.data(), a.Url.data());
    EXPECT_TRUE(again.Path.IsPart());
    EXPECT_EQ(again.Path, "/path/to/page");

    // A new value for one item leaves the others alone, and a clear keeps nothing stale.
    f.Request(1, 1002, "http://moved.example/elsewhere/entirely", header, 10, "chrome.exe");
    EXPECT_EQ(f.store.FindItemById(1)->AppName, "chrome.exe *64");
    EXPECT_EQ(f.store.FindItemById(1)->Path, "/elsewhere/entirely");
    EXPECT_EQ(f.store.FindItemById(2)->AppName, "firefox.exe *64");
    EXPECT_EQ(again.Url, url);
    EXPECT_EQ(again.Host, "www.example.org");
    EXPECT_EQ(again.Path, "/path/to/page");
    EXPECT_EQ(again.ExtraInfo, "?query=1");
    f.store.ClearAllItems();
    // After the clear the same values are built afresh and must read correctly.
    f.Request(3, 2000, url, header, 10, "firefox.exe");
    EXPECT_EQ(f.store.FindItemById(3)->AppName, "firefox.exe *64");
    EXPECT_EQ(f.store.FindItemById(3)->Path, "/path/to/page");
}

// The rule editors' Application lists start with these names.
TEST(CaptureStore, ApplicationNamesAreTheSessionsProgramsOnceEach) {
    Fixture f;
    EXPECT_TRUE(f.store.ApplicationNames().empty());
    uint32_t id = 0;
    // Runs of one name and names met again later, with both bitness suffixes and another case.
    for (const char* app :
         {"firefox", "firefox", "curl", "Firefox", "chrome.exe", "curl", "", "bc"}) {
        ++id;
        f.Request(id, 1000 + id, "http://example.com/a", "GET /a HTTP/1.1\r\n\r\n", 10, app,
                  static_cast<int32_t>(id % 2));
    }
    // Sorted, one entry per name, the suffix removed, the empty name left out, and "Firefox" adds
    // no entry beside "firefox".
    EXPECT_EQ(f.store.ApplicationNames(),
              (std::vector<std::string>{"bc", "chrome.exe", "curl", "firefox"}));
    f.store.ClearAllItems();
    EXPECT_TRUE(f.store.ApplicationNames().empty());
}

TEST(CaptureStore, ThousandsOfTransactionsFromFiveSlotsKeepTheirItemsInPlace) {
    // More transactions than one block of items holds, their records interleaved five at a time
    // as the engine's slots deliver them, so ids reach the store out of order.
    TrafficOptions options;
    // 3000 transactions with bodies of at most 64 bytes.
    options.Count = 3000;
    options.MaxBodySize = 64;
    const std::vector<ReplayTransaction> traffic = GenerateTraffic(options);
    Fixture f;
    // One record buffer is reused for every decoded record.
    auto record = std::make_unique<ChannelRecord>();
    const HttpItem* early = nullptr;
    std::string earlyUrl;
    size_t decoded = 0;
    // Groups of five transactions; within a group, each turn decodes the next record of each
    // transaction, so their records interleave.
    for (size_t group = 0; group < traffic.size(); group += 5) {
        std::vector<ReplayRecordList> lists;
        for (size_t i = group; i < std::min(group + 5, traffic.size()); ++i)
            lists.push_back(BuildRecords(traffic[i]));
        for (size_t turn = 0; turn < 40; ++turn) {
            for (const ReplayRecordList& list : lists) {
                // A transaction with no record left for this turn is skipped.
                if (turn >= list.Records.size()) continue;
                DecodeThroughSlot(list.Records[turn], *record, &f.store);
                // A flush every 50 records, so the grids take items while the store keeps growing.
                if (++decoded % 50 == 0) f.Tick();
            }
        }
        // The address of the first item stored is kept, to check at the end that growth never
        // moved it.
        if (early == nullptr && !f.store.Items().empty()) {
            early = f.store.Items().front();
            earlyUrl = early->Url;
        }
    }
    while (f.store.PendingNewCount() || f.store.PendingChangedCount()) f.Tick();

    ASSERT_EQ(f.store.Items().size(), traffic.size());
    EXPECT_EQ(f.store.IdCount(), traffic.size());
    EXPECT_EQ(f.store.Items().front(), early) << "an item never moves while the store grows";
    EXPECT_EQ(early->Url, earlyUrl);
    for (const ReplayTransaction& t : traffic) {
        const HttpItem* item = f.store.FindItemById(t.Id);
        ASSERT_NE(item, nullptr) << t.Id;
        EXPECT_EQ(item->Id, t.Id);
        // A failed transaction's item shows the connection error text instead of a URL.
        EXPECT_EQ(item->Url, t.Failed ? std::string("connection error") : t.Url) << t.Id;
        if (!t.Failed) {
            EXPECT_EQ(item->ResponseHeader, t.ResponseHeader) << t.Id;
        }
    }
    EXPECT_EQ(f.store.FindItemById(0), nullptr);
    EXPECT_EQ(f.store.FindItemById(static_cast<uint32_t>(traffic.size() + 1)), nullptr);
    // Both sides are sorted, since items reach the grids in arrival order, not in id order.
    std::vector<uint32_t> added = f.views.added;
    std::sort(added.begin(), added.end());
    std::vector<uint32_t> ids;
    for (const ReplayTransaction& t : traffic) ids.push_back(t.Id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(added, ids) << "every transaction reaches the grids once as a new row";

    f.store.ClearAllItems();
    EXPECT_EQ(f.store.FindItemById(traffic.front().Id), nullptr);
    EXPECT_EQ(f.store.IdCount(), 0u);
    // After the clear the first id is used again, stored under the same id and added to the grids
    // as new.
    f.Request(traffic.front().Id, 5000, "http://after.example/");
    f.Tick();
    EXPECT_EQ(f.store.FindItemById(traffic.front().Id)->Url, "http://after.example/");
    EXPECT_EQ(f.views.added, std::vector<uint32_t>{traffic.front().Id})
        << "a new session's item is new to the grids again";
}

TEST(CaptureStore, ImportedFolderShowsWhatReplayingItLiveShows) {
    // Real captures and generated traffic (binary bodies, bodies over one record), written by the
    // replay tools' writer; failed connections replay live as connection records, which a log
    // folder does not hold, so the comparison takes the transactions that have a response.
    HarContents har = ReadHarFile(std::string(TW_SHARED_DATA_DIR) + "/har/multiple-pages.har");
    ASSERT_TRUE(har.Ok) << har.Error;
    std::vector<ReplayTransaction> traffic = har.Transactions;
    uint32_t nextId = 10000;
    for (ReplayTransaction& t : GenerateTraffic({40, 100, 1, 1700000000000})) {
        // Generated transactions take ids from 10000 up, one each in order.
        t.Id = nextId++;
        traffic.push_back(std::move(t));
    }
    std::erase_if(traffic, [](const ReplayTransaction& t) { return t.Failed || t.Filtered; });
    ASSERT_GT(traffic.size(), 50u);

    char pattern[] = "/tmp/tw-import-live-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    // Each transaction is written into the folder, and every write must succeed.
    for (const ReplayTransaction& t : traffic) ASSERT_TRUE(WriteLogTransaction(folder, t).Ok);

    Fixture imported;
    // ImportEvents passes the importer's events on to the store.
    ImportEvents sink(imported.store);
    const LogImportResult result = LogImporter(&sink).Import(folder);
    EXPECT_TRUE(result.Problems.empty());
    EXPECT_EQ(result.Imported, traffic.size());

    Fixture live;
    // The live side reads the same folder back and decodes each transaction's records as an engine
    // slot would deliver them, one transaction after another.
    const LogFolderContents contents = ReadLogFolder(folder);
    for (const ReplayTransaction& t : contents.Transactions) {
        for (const ReplayRecord& r : BuildRecords(t).Records) {
            auto record = std::make_unique<ChannelRecord>();
            DecodeThroughSlot(r, *record, &live.store);
        }
    }
    std::filesystem::remove_all(folder);

    ASSERT_EQ(imported.store.Items().size(), traffic.size());
    ASSERT_EQ(live.store.Items().size(), traffic.size());
    // Items are compared by position, so both paths must also store them in the same order.
    for (size_t i = 0; i < traffic.size(); ++i) {
        SCOPED_TRACE("transaction " + std::to_string(traffic[i].Id));
        ExpectSameItem(*imported.store.Items()[i], *live.store.Items()[i]);
    }
    const SessionStatistics& a = imported.store.Statistics();
    const SessionStatistics& b = live.store.Statistics();
    EXPECT_EQ(a.BytesSent, b.BytesSent);
    EXPECT_EQ(a.BytesReceived, b.BytesReceived);
    EXPECT_EQ(a.FirstTime, b.FirstTime);
    EXPECT_EQ(a.LastTime, b.LastTime);
    EXPECT_EQ(a.FilteredCount, b.FilteredCount);
}

// An import is a finished session: whatever the order of ids and folders, every transaction
// comes in, in the order it started; one whose request was not logged comes in with its
// response; a file linked to elsewhere is refused and named.
TEST(CaptureStore, ImportBringsEveryTransactionInStartOrderWhateverTheFolderOrder) {
    HarContents har = ReadHarFile(std::string(TW_SHARED_DATA_DIR) + "/har/noPages.har");
    ASSERT_TRUE(har.Ok) << har.Error;
    std::vector<ReplayTransaction> traffic = har.Transactions;
    std::erase_if(traffic, [](const ReplayTransaction& t) { return t.Failed || t.Filtered; });
    std::stable_sort(traffic.begin(), traffic.end(), [](const auto& a, const auto& b) {
        return a.Times.GetStartTime() < b.Times.GetStartTime();
    });
    ASSERT_GT(traffic.size(), 20u);
    ASSERT_LT(traffic.front().Times.GetStartTime(), traffic.back().Times.GetStartTime());

    char pattern[] = "/tmp/tw-import-order-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    // Ids in reverse start order, and in a subfolder the same traffic thirteen years older.
    constexpr int64_t kYears13 = int64_t{13} * 365 * 24 * 3600 * 1000;
    const uint32_t n = static_cast<uint32_t>(traffic.size());
    for (uint32_t i = 0; i < n; ++i) {
        ReplayTransaction t = traffic[i];
        // Ids count down from n while start times count up, so id order is the reverse of start
        // order.
        t.Id = n - i;
        ASSERT_TRUE(WriteLogTransaction(folder, t).Ok);
        for (int64_t* time : {&t.Times.ConnectStart, &t.Times.ConnectEnd, &t.Times.SendStart,
                              &t.Times.SendEnd, &t.Times.ReceiveStart, &t.Times.ReceiveEnd})
            if (*time != 0) *time -= kYears13;
        // The older copies take ids 1000 and up and go into the subfolder.
        t.Id = 1000 + i;
        ASSERT_TRUE(WriteLogTransaction(folder / "2010", t).Ok);
    }
    // The request of one transaction was not logged; the response header of another is a link
    // to a file of the machine.
    ASSERT_TRUE(std::filesystem::remove(folder / "2_request_header.txt"));
    ASSERT_TRUE(std::filesystem::remove(folder / "3_response_header.txt"));
    // Id 3's response header becomes a link to a system file, which the importer must refuse and
    // name.
    std::filesystem::create_symlink("/etc/passwd", folder / "3_response_header.txt");

    Fixture f;
    ImportEvents sink(f.store);
    const LogImportResult result = LogImporter(&sink).Import(folder);
    std::filesystem::remove_all(folder);
    // Both folders are read: 2n transactions found, and only the one with the linked file is not
    // imported.
    EXPECT_EQ(result.Found, 2u * n);
    EXPECT_EQ(result.Imported, 2u * n - 1);
    ASSERT_EQ(result.Problems.size(), 1u);
    EXPECT_NE(result.Problems[0].find("3_response_header.txt is a symbolic link"),
              std::string::npos)
        << result.Problems[0];
    f.Tick();
    EXPECT_EQ(f.store.Statistics().FilteredCount, 0) << "imported transactions counted as filtered";
    ASSERT_EQ(f.store.Items().size(), 2u * n - 1);
    // Start order across both folders: the older copies from the subfolder come first.
    for (size_t i = 1; i < f.store.Items().size(); ++i)
        EXPECT_LE(f.store.Items()[i - 1]->Times.GetStartTime(),
                  f.store.Items()[i]->Times.GetStartTime())
            << "item " << i;
    // The transaction without its request came in with its response.
    const ReplayTransaction& lost = traffic[n - 2];
    const auto it = std::find_if(
        f.store.Items().begin(), f.store.Items().end(),
        [&](const HttpItem* item) { return item->Url == lost.Url && item->RequestHeader.empty(); });
    ASSERT_NE(it, f.store.Items().end());
    EXPECT_EQ((*it)->ResponseHeader, lost.ResponseHeader);
    for (const HttpItem* item : f.store.Items())
        EXPECT_EQ(item->ResponseHeader.find("root:"), std::string::npos) << "a linked file came in";
}

TEST(CaptureStore, LiveTrafficAfterARestoreFromAnotherClockIsKept) {
    // A session saved on another clock (here: times far above the engine's) must not make every
    // live transaction look as if it began before the session.
    Fixture f;
    std::vector<std::unique_ptr<HttpItem>> items;
    items.push_back(SavedItem("GET", 0, ""));
    // Times far above the live clock used below.
    items[0]->Times = Block(1700000000000, 1700000000100);
    f.store.AdoptItems(std::move(items));
    // The statistics are set directly, as a session load would leave them.
    f.store.Statistics().FirstTime = 1700000000000;
    f.store.Statistics().LastTime = 1700000000100;
    // From here on, the first live request sets the span that later requests are filtered against,
    // not the restored FirstTime.
    f.store.StartLiveAfterOffline();

    f.Request(f.store.LiveId(500), 1000);
    f.Request(f.store.LiveId(501), 2000);
    f.Request(f.store.LiveId(502), 900);  // began before the first live one: filtered as ever
    EXPECT_NE(f.store.FindItemById(500), nullptr);
    EXPECT_NE(f.store.FindItemById(501), nullptr);
    EXPECT_EQ(f.store.FindItemById(502), nullptr);
    EXPECT_EQ(f.store.Statistics().FilteredCount, 1);
    EXPECT_EQ(f.store.Statistics().FirstTime, 1700000000000) << "offsets stay the session's";

    f.store.ClearAllItems();
    // After the clear, 5000 fixes the session and 4000 starts before it, so only one item is
    // stored.
    f.Request(f.store.LiveId(600), 5000);
    f.Request(f.store.LiveId(601), 4000);
    EXPECT_EQ(f.store.Items().size(), 1u) << "a clear brings back the ordinary rule";
}

TEST(CaptureStore, ImportAfterAnEngineRestartNumbersFromOneAndLiveIdsStayApart) {
    Fixture f;
    // The first run's engine id 1.
    f.Request(f.store.LiveId(1), 1000, "http://first.run/");
    f.store.BeginEngineRun();  // the restarted engine numbers from 1 again
    // The second run's id 1 is carried to a new item, so both transactions are kept.
    f.Request(f.store.LiveId(1), 2000, "http://second.run/");
    ASSERT_EQ(f.store.Items().size(), 2u);

    f.store.ClearAllItems();
    // After the clear, imported transactions are numbered from 1, not from the offsets the engine
    // runs used.
    ImportEvents sink(f.store);
    const TransactionTimes t = Block(5000, 5100);
    // Logged id 70 with a request and then its response, which finds the request under the same
    // logged id.
    sink.OnRequestHeader(70, "u", "app", 1, 1, "ip", "http://logged/a", "GET /a HTTP/1.1\r\n\r\n",
                         0, 0, t);
    sink.OnResponseHeader(70, "200", "HTTP/1.1 200 OK\r\n\r\n", 0, 0, t);
    // Id 70 again after its response makes a new item, numbered 2.
    sink.OnRequestHeader(70, "u", "app", 1, 1, "ip", "http://logged/b", "GET /b HTTP/1.1\r\n\r\n",
                         0, 0, Block(5200, 5300));
    ASSERT_EQ(f.store.Items().size(), 2u);
    ASSERT_NE(f.store.FindItemById(1), nullptr) << "numbered from 1, not from the run's offset";
    ASSERT_NE(f.store.FindItemById(2), nullptr);
    EXPECT_EQ(f.store.FindItemById(1)->Url, "http://logged/a");
    EXPECT_EQ(f.store.FindItemById(1)->Status, "200") << "the response found its request";
    EXPECT_EQ(f.store.FindItemById(2)->Url, "http://logged/b") << "a logged id seen again is new";

    // Live capture after the import: engine id 1 is carried away from imported item 1.
    f.store.StartLiveAfterOffline();
    f.Request(f.store.LiveId(1), 100, "http://live/");
    ASSERT_EQ(f.store.Items().size(), 3u);
    EXPECT_EQ(f.store.FindItemById(1)->Url, "http://logged/a");
    EXPECT_EQ(f.store.Items().back()->Url, "http://live/");
}
