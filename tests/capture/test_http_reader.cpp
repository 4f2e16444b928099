// The record reader: decoding by kind (malformed payloads dropped whole), and the whole road from
// the replay engine in a second process through the channel and the hidden window to a sink.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../platform/child_process.h"
#include "HarReader.h"
#include "HttpReader.h"
#include "PayloadBuffer.h"
#include "ReplayRecords.h"
#include "RecordKind.h"

using ::testing::_;
using ::testing::StrictMock;

namespace {

// Strict at its use sites, so any callback not expected, including a second callback for one
// record, fails the test.
class MockSink : public HttpReaderEvents {
public:
    MOCK_METHOD(void, OnFiltered,
                (uint32_t, const std::string&, const std::string&, int32_t, int32_t,
                 const std::string&),
                (override));
    MOCK_METHOD(void, OnConnectionStarted,
                (uint32_t, const std::string&, const std::string&, int32_t, int32_t,
                 const std::string&, const TransactionTimes&),
                (override));
    MOCK_METHOD(void, OnConnectionFinished, (uint32_t, const TransactionTimes&), (override));
    MOCK_METHOD(void, OnConnectionFailed, (uint32_t, const TransactionTimes&), (override));
    MOCK_METHOD(void, OnRequestHeader,
                (uint32_t, const std::string&, const std::string&, int32_t, int32_t,
                 const std::string&, const std::string&, const std::string&, int32_t, int32_t,
                 const TransactionTimes&),
                (override));
    MOCK_METHOD(void, OnRequestContentPacket, (uint32_t, const uint8_t*, int32_t), (override));
    MOCK_METHOD(void, OnResponseHeader,
                (uint32_t, const std::string&, const std::string&, int32_t, int32_t,
                 const TransactionTimes&),
                (override));
    MOCK_METHOD(void, OnResponseContentPacket, (uint32_t, const uint8_t*, int32_t), (override));
};

struct RecordBuilder {
    PayloadBuffer p;
    RecordBuilder& S(const std::string& s) {
        p.WriteString(s);
        return *this;
    }
    RecordBuilder& I(int32_t v) {
        // The integer's bytes go in as they lie in memory, so the reader must decode in host byte
        // order.
        p.Append(&v, 4);
        return *this;
    }
    RecordBuilder& T(const TransactionTimes& t) {
        uint8_t bytes[TransactionTimes::kSize];
        t.ToBytes(bytes);
        p.Append(bytes, sizeof bytes);
        return *this;
    }
    RecordBuilder& Raw(const std::string& bytes) {
        p.Append(bytes.data(), static_cast<int32_t>(bytes.size()));
        return *this;
    }
    // The record, with its length cut to `keep` bytes when keep >= 0.
    std::unique_ptr<ChannelRecord> Record(int32_t kind, int32_t keep = -1) {
        auto r = std::make_unique<ChannelRecord>();
        // Zeroing the whole struct makes the unused tail of Data zero, so bytes past DataLength
        // are predictable.
        std::memset(r.get(), 0, sizeof(ChannelRecord));
        // Every built record carries id 42, and each expectation checks it.
        r->Id = 42;
        r->Kind = kind;
        // A keep shorter than the payload gives a truncated record, while the full payload is
        // still copied; the reader must honour DataLength rather than the bytes present.
        r->DataLength = keep >= 0 ? keep : p.Length;
        if (p.Length > 0) std::memcpy(r->Data, p.Data, static_cast<size_t>(p.Length));
        return r;
    }
};

TransactionTimes SomeTimes() {
    // Non-zero fields make a match against the decoded block meaningful rather than a match of
    // defaults.
    TransactionTimes t;
    t.SendFirst = 1;
    t.SendStart = 1000;
    t.ReceiveEnd = 1234;
    return t;
}

TEST(HttpReaderDecode, EveryKindReachesItsOperation) {
    StrictMock<MockSink> sink;
    TransactionTimes times = SomeTimes();
    {
        RecordBuilder b;
        b.S("alice").S("app.exe").I(1).I(1).S("1.2.3.4:443");
        EXPECT_CALL(sink, OnFiltered(42, "alice", "app.exe", 1, 1, "1.2.3.4:443"));
        HttpReader::DecodeRecord(*b.Record(Filtered), &sink);
    }
    {
        RecordBuilder b;
        b.S("alice").S("app.exe").I(0).I(1).S("ip").T(times);
        EXPECT_CALL(sink, OnConnectionStarted(42, "alice", "app.exe", 0, 1, "ip", times));
        HttpReader::DecodeRecord(*b.Record(ConnectionStarted), &sink);
    }
    {
        RecordBuilder b;
        b.T(times);
        EXPECT_CALL(sink, OnConnectionFinished(42, times));
        // Finished and failed records share one layout, the timing block alone, and each kind must
        // reach only its own callback.
        EXPECT_CALL(sink, OnConnectionFailed(42, times));
        HttpReader::DecodeRecord(*b.Record(ConnectionFinished), &sink);
        HttpReader::DecodeRecord(*b.Record(ConnectionFailed), &sink);
    }
    {
        // All strings empty (counts 0) still make a whole record.
        RecordBuilder b;
        // The request header layout: two strings, two integers, three strings, two integers, then
        // the timing block.
        b.S("").S("").I(1).I(0).S("").S("").S("").I(7).I(9).T(times);
        EXPECT_CALL(sink, OnRequestHeader(42, "", "", 1, 0, "", "", "", 7, 9, times));
        HttpReader::DecodeRecord(*b.Record(RequestHeader), &sink);
    }
    {
        RecordBuilder b;
        // Extra bytes after a complete record do not stop the call.
        b.S("200").S("HTTP/1.1 200 OK\r\n\r\n").I(5).I(10).T(times).Raw("trailing bytes are ignored");
        EXPECT_CALL(sink, OnResponseHeader(42, "200", "HTTP/1.1 200 OK\r\n\r\n", 5, 10, times));
        HttpReader::DecodeRecord(*b.Record(ResponseHeader), &sink);
    }
    {
        // The bytes themselves, not only their count: a NUL and a high byte among them.
        const std::string body("bo\0d\xFFy", 6);
        RecordBuilder b;
        b.Raw(body);
        std::string delivered;
        // Content records carry raw bytes with no count; DataLength is the packet length.
        EXPECT_CALL(sink, OnRequestContentPacket(42, _, 6))
            .WillOnce([&](uint32_t, const uint8_t* data, int32_t length) {
                delivered.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
            });
        EXPECT_CALL(sink, OnResponseContentPacket(42, _, 0));
        HttpReader::DecodeRecord(*b.Record(RequestContent), &sink);
        // The same payload cut to zero bytes still produces a call, with length 0.
        HttpReader::DecodeRecord(*b.Record(ResponseContent, 0), &sink);
        EXPECT_EQ(delivered, body);
    }
}

TEST(HttpReaderDecode, MalformedOrForeignRecordsCallNothing) {
    StrictMock<MockSink> sink;  // any call fails the test
    TransactionTimes times = SomeTimes();
    struct Case {
        const char* what;
        int32_t kind;
        std::function<void(RecordBuilder&)> build;
        int32_t keep;  // -1: the whole payload
    } cases[] = {
        {"string count past the end", Filtered, [](RecordBuilder& b) { b.I(1000).Raw("short"); }, -1},
        {"negative string count", Filtered, [](RecordBuilder& b) { b.I(-1).Raw("xxxxxxxxxxxxxxxxxxxx"); }, -1},
        {"huge string count", RequestHeader, [](RecordBuilder& b) { b.I(INT32_MAX).Raw("x"); }, -1},
        {"timing block cut short", ConnectionFinished, [&](RecordBuilder& b) { b.T(times); }, 79},
        {"request header without its block", RequestHeader,
         [](RecordBuilder& b) { b.S("u").S("a").I(0).I(1).S("ip").S("url").S("hdr").I(1).I(2); }, -1},
        {"response header cut inside a string", ResponseHeader,
         [&](RecordBuilder& b) { b.S("200").S("HTTP/1.1 200 OK").I(0).I(0).T(times); }, 12},
        {"connection started, integers missing", ConnectionStarted,
         [](RecordBuilder& b) { b.S("u").S("a"); }, -1},
        {"empty filtered record", Filtered, [](RecordBuilder&) {}, -1},
        {"unknown kind", 111, [](RecordBuilder& b) { b.Raw("anything"); }, -1},
        {"settings document on the data channel", SettingsDocument, [](RecordBuilder& b) { b.I(3).Raw("abc"); }, -1},
        {"content with negative length", RequestContent, [](RecordBuilder& b) { b.Raw("x"); }, -7},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordBuilder b;
        c.build(b);
        // Record() cuts to a length it can hold; a negative length is forged in afterwards.
        auto record = b.Record(c.kind, c.keep < 0 ? -1 : c.keep);
        // Record() treats any negative keep as the whole payload, so a negative length has to be
        // written into DataLength directly.
        if (c.keep < -1) record->DataLength = c.keep;
        HttpReader::DecodeRecord(*record, &sink);
    }
}

// ---------------------------------------------------------------------------------------------

struct Event {
    // id groups events by transaction; text holds the url, the status or the body bytes, and is
    // empty for the other events.
    uint32_t id;
    std::string what;
    std::string text;
};

// Keeps every callback as an Event in arrival order; the end-to-end test regroups them by id
// afterwards.
class RecordingSink final : public HttpReaderEvents {
public:
    void OnFiltered(uint32_t id, const std::string&, const std::string&, int32_t, int32_t,
                    const std::string&) override {
        Add({id, "filtered", ""});
    }
    void OnConnectionStarted(uint32_t id, const std::string&, const std::string&, int32_t, int32_t,
                             const std::string&, const TransactionTimes&) override {
        Add({id, "started", ""});
    }
    void OnConnectionFinished(uint32_t id, const TransactionTimes&) override {
        Add({id, "finished", ""});
    }
    void OnConnectionFailed(uint32_t id, const TransactionTimes&) override {
        Add({id, "failed", ""});
    }
    void OnRequestHeader(uint32_t id, const std::string&, const std::string&, int32_t, int32_t,
                         const std::string&, const std::string& url, const std::string&, int32_t,
                         int32_t, const TransactionTimes&) override {
        Add({id, "request", url});
    }
    void OnRequestContentPacket(uint32_t id, const uint8_t* data, int32_t size) override {
        // The copy takes exactly size bytes, so NUL bytes in a body survive.
        Add({id, "request-body", std::string(reinterpret_cast<const char*>(data), size)});
    }
    void OnResponseHeader(uint32_t id, const std::string& status, const std::string&, int32_t,
                          int32_t, const TransactionTimes&) override {
        Add({id, "response", status});
    }
    void OnResponseContentPacket(uint32_t id, const uint8_t* data, int32_t size) override {
        Add({id, "response-body", std::string(reinterpret_cast<const char*>(data), size)});
    }
    // Each event holds the thread this long, as a sink with real work does: records come in
    // while others are handled.
    std::chrono::microseconds busy{0};
    std::vector<Event> events;

private:
    // Stores the event first, then spins for busy; with the default of zero it returns at once.
    void Add(Event e) {
        events.push_back(std::move(e));
        const auto until = std::chrono::steady_clock::now() + busy;
        // Spinning instead of sleeping keeps the thread occupied for the whole span.
        while (std::chrono::steady_clock::now() < until) {
        }
    }
};

// Maps an event name to one letter so that a transaction's events can be compared as a string with
// KindLetter's output. at() throws on a name not in the table.
char Letter(const std::string& what) {
    static const std::map<std::string, char> letters = {
        {"filtered", 'x'}, {"started", 'S'},  {"finished", 'F'},      {"failed", 'X'},
        {"request", 'Q'},  {"request-body", 'q'}, {"response", 'R'}, {"response-body", 'r'}};
    return letters.at(what);
}

// Uses the same letters per record kind; '?' for any other kind makes the order comparison fail.
char KindLetter(int32_t kind) {
    switch (kind) {
        case Filtered: return 'x';
        case ConnectionStarted: return 'S';
        case ConnectionFinished: return 'F';
        case ConnectionFailed: return 'X';
        case RequestHeader: return 'Q';
        case RequestContent: return 'q';
        case ResponseHeader: return 'R';
        case ResponseContent: return 'r';
        default: return '?';
    }
}

// Pumps the thread's queue until the child prints its closing line: everything that waits each
// turn, or (budget 0) one round of records a turn, the others left waiting for a later turn.
// Counts the turns that left records waiting.
bool PumpUntilEngineDone(ChildProcess& engine, std::string* closing, bool oneRoundATurn,
                         int* turnsLeavingRecords) {
    // After sixty seconds without the closing line, the pump gives up and returns false.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (oneRoundATurn) {
            // Waits up to 5 ms for the queue's wake descriptor, then handles one round; a true
            // return means records were still waiting and is counted.
            pollfd wake{TwGetThreadQueueWakeFd(), POLLIN, 0};
            poll(&wake, 1, 5);
            if (HttpReader::PumpQueue(0)) ++*turnsLeavingRecords;
        } else {
            // This mode dispatches every pending message each turn.
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        }
        // In one-round mode the poll already paces each turn, so the line read is given 0 instead
        // of 5.
        std::string line = engine.ReadLine(oneRoundATurn ? 0 : 5);
        // rfind at position 0 is a prefix test on the engine's closing line.
        if (line.rfind("engine: sent", 0) == 0) {
            *closing = line;
            return true;
        }
    }
    return false;
}

// The parameter picks the pump mode: false drains everything each turn, while true handles one
// round a turn with a busy sink.
class HttpReaderEndToEnd : public ::testing::TestWithParam<bool> {};

TEST_P(HttpReaderEndToEnd, ReplayedCaptureArrivesWholeAndInOrderFromAnotherProcess) {
    const bool oneRoundATurn = GetParam();
    // Its own namespace: ctest runs each case in a process of its own, and this one uses the
    // engine's fixed channel names.
    setenv("TW_KOBJ_NAMESPACE", ("reader-e2e-" + std::to_string(getpid())).c_str(), 1);
    const std::string har = std::string(TW_SHARED_DATA_DIR) + "/har/multiple-pages.har";
    // The expectations come from the same HAR file that the engine replays.
    HarContents expected = ReadHarFile(har);
    ASSERT_TRUE(expected.Ok) << expected.Error;
    // More than three transactions make the per-id grouping and ordering checks meaningful.
    ASSERT_GT(expected.Transactions.size(), 3u);

    ChildProcess engine({TW_REPLAY_PATH, "--har", har, "--settings-dir", "/nonexistent-dir"});
    // The ready line shows the channel exists before it is probed.
    ASSERT_EQ(engine.ReadLine().rfind("engine: ready", 0), 0u);
    // The probe only asks whether a reader is attached, without becoming one.
    QVNSharedMemWriter probe("data", 5);
    EXPECT_FALSE(probe.IsReaderAttached()) << "engine up, no reader yet";

    RecordingSink sink;
    // 300 µs per event lets records pile up while others are handled, so some turns end with
    // records waiting.
    if (oneRoundATurn) sink.busy = std::chrono::microseconds(300);
    HttpReader reader;
    reader.Start(&sink, nullptr);
    // The observer is in place before the reader attaches: the engine starts sending the moment
    // it sees a reader.
    QVNSharedMemReader channel("data", 5, &reader);
    ASSERT_TRUE(channel.IsAttached());
    QVNSharedMemWriter probeAfter("data", 5);
    EXPECT_TRUE(probeAfter.IsReaderAttached()) << "a second reader would be refused";

    std::string closing;
    int turnsLeavingRecords = 0;
    ASSERT_TRUE(PumpUntilEngineDone(engine, &closing, oneRoundATurn, &turnsLeavingRecords));
    if (oneRoundATurn) {
        // Else every turn found the queue empty at its end, and no record ever waited for a
        // later one.
        EXPECT_GT(turnsLeavingRecords, 0);
    }
    // The observer is removed before Stop so that no record reaches the reader after it has
    // stopped.
    channel.SetObserver(nullptr);
    reader.Stop();
    // The engine must exit with status 0 once it has sent everything.
    EXPECT_EQ(engine.Wait(), 0);

    // Per transaction (ids follow the file order from 1), the events come in the engine's order
    // and the bodies arrive byte for byte.
    std::map<uint32_t, std::vector<const Event*>> byId;
    for (const Event& e : sink.events) byId[e.id].push_back(&e);
    // The closing line goes into the message, giving context when the transaction counts differ.
    ASSERT_EQ(byId.size(), expected.Transactions.size()) << closing;
    for (size_t i = 0; i < expected.Transactions.size(); ++i) {
        const ReplayTransaction& t = expected.Transactions[i];
        // Ids start at 1, while the transaction index starts at 0.
        const auto& got = byId[static_cast<uint32_t>(i + 1)];
        SCOPED_TRACE(t.Url);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.front()->what, "started");
        // A failed transaction yields exactly two events: started, then failed.
        if (t.Failed) {
            EXPECT_EQ(got.back()->what, "failed");
            EXPECT_EQ(got.size(), 2u);
            continue;
        }
        EXPECT_EQ(got.back()->what, "finished");
        std::string order, requestBody, responseBody;
        for (const Event* e : got) {
            order += Letter(e->what);
            if (e->what == "request-body") requestBody += e->text;
            if (e->what == "response-body") responseBody += e->text;
            if (e->what == "request") {
                EXPECT_EQ(e->text, t.Url);
            }
        }
        std::string sent;
        // BuildRecords gives the record sequence the engine sends for this transaction. Comparing
        // letter strings checks the order and the count of each kind at once.
        for (const ReplayRecord& r : BuildRecords(t).Records) sent += KindLetter(r.Kind);
        EXPECT_EQ(order, sent);
        // Bodies are compared after joining their packets, so how the engine split them does not
        // matter.
        EXPECT_EQ(requestBody, t.RequestBody);
        EXPECT_EQ(responseBody, t.ResponseBody);
    }
}

INSTANTIATE_TEST_SUITE_P(Pumps, HttpReaderEndToEnd, ::testing::Values(false, true),
                         [](const auto& info) {
                             return std::string(info.param ? "OneRoundATurn" : "AllThatWaits");
                         });

}  // namespace
