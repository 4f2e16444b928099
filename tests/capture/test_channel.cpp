// The shared-memory channel: probe, chunked writes, slow and malformed readers, detaching. The
// engine's objects are created in-process here (EngineChannel); the two-process road through the
// replay engine is in test_http_reader.cpp.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EngineChannel.h"
#include "QVNSharedMem.h"

namespace {

std::string UniqueChannel(const char* base) {
    static std::atomic<int> counter{0};
    return std::string(base) + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

// Keeps copies of the records the reader threads hand over.
class RecordingObserver final : public IQVNSharedMemReaderObserver {
public:
    struct Copy {
        int32_t kind, chunkNumber, chunkCount;
        std::string data;
    };
    void OnRecord(ChannelRecord* r) override {
        if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
        std::lock_guard<std::mutex> g(lock);
        records.push_back({r->Kind, r->ChunkNumber, r->ChunkCount,
                           std::string(reinterpret_cast<char*>(r->Data), r->DataLength)});
        changed.notify_all();
    }
    bool WaitFor(size_t n) {
        std::unique_lock<std::mutex> g(lock);
        return changed.wait_for(g, std::chrono::seconds(10), [&] { return records.size() >= n; });
    }
    size_t Count() {
        std::lock_guard<std::mutex> g(lock);
        return records.size();
    }
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Copy> records;
    std::atomic<int> delayMs{0};
};

DWORD g_fakeTick = 0;
DWORD FakeTick() { return g_fakeTick; }

struct FakeClock {
    explicit FakeClock(DWORD start) {
        g_fakeTick = start;
        TwSetTickSourceForTesting(FakeTick);
    }
    ~FakeClock() { TwSetTickSourceForTesting(nullptr); }
};

TEST(ChannelProbe, WithoutEngineObjectsNothingIsAttachedAndWritesFail) {
    QVNSharedMemWriter writer(UniqueChannel("none").c_str(), 2);
    EXPECT_FALSE(writer.IsReaderAttached());
    const char byte = 'x';
    EXPECT_FALSE(writer.Write(109, &byte, 1));
    QVNSharedMemReader reader(UniqueChannel("none").c_str(), 2);
    EXPECT_FALSE(reader.IsAttached());
}

TEST(ChannelProbe, FollowsTheReaderAndCachesForASecond) {
    FakeClock clock(50000);
    std::string name = UniqueChannel("probe");
    EngineChannel engine(name, 2);
    ASSERT_TRUE(engine.ok());
    QVNSharedMemWriter writer(name.c_str(), 2);
    EXPECT_FALSE(writer.IsReaderAttached()) << "the engine alone is no reader";
    {
        QVNSharedMemReader reader(name.c_str(), 2);
        ASSERT_TRUE(reader.IsAttached());
        EXPECT_TRUE(engine.IsReaderAttached());
        g_fakeTick += 999;
        EXPECT_FALSE(writer.IsReaderAttached()) << "999 ms later the cached answer stands";
        g_fakeTick += 1;
        EXPECT_TRUE(writer.IsReaderAttached()) << "1000 ms later it probes again";
        QVNSharedMemWriter fresh(name.c_str(), 2);
        EXPECT_TRUE(fresh.IsReaderAttached());
    }
    g_fakeTick += 1000;
    EXPECT_FALSE(writer.IsReaderAttached()) << "the reader detached";
}

TEST(ChannelProbe, CacheSurvivesTickWrapAround) {
    FakeClock clock(5000);
    std::string name = UniqueChannel("wrap");
    EngineChannel engine(name, 1);
    QVNSharedMemWriter writer(name.c_str(), 1);
    EXPECT_FALSE(writer.IsReaderAttached());
    g_fakeTick = 0xFFFFFE00u;  // 512 ms before the tick count wraps
    EXPECT_FALSE(writer.IsReaderAttached());
    QVNSharedMemReader reader(name.c_str(), 1);
    g_fakeTick = 0x100;  // 768 ms later, across the wrap
    EXPECT_FALSE(writer.IsReaderAttached());
    g_fakeTick = 0x300;  // 1280 ms later
    EXPECT_TRUE(writer.IsReaderAttached());
}

TEST(ChannelProbe, EngineStartedAfterTheReaderChangesNothing) {
    std::string name = UniqueChannel("late");
    QVNSharedMemReader reader(name.c_str(), 2);
    EngineChannel engine(name, 2);
    ASSERT_TRUE(engine.ok());
    EXPECT_FALSE(reader.IsAttached());
    EXPECT_FALSE(engine.IsReaderAttached());
    QVNSharedMemWriter writer(name.c_str(), 2);
    EXPECT_FALSE(writer.IsReaderAttached());
}

TEST(ChannelWrite, PayloadsAreCutIntoChunksOf32768Bytes) {
    struct Case {
        DWORD length;
        std::vector<int32_t> chunkSizes;
    } cases[] = {
        {1, {1}},
        {32768, {32768}},
        {32769, {32768, 1}},
        {65537, {32768, 32768, 1}},
    };
    std::string name = UniqueChannel("chunks");
    EngineChannel engine(name, 2);
    RecordingObserver observer;
    QVNSharedMemReader reader(name.c_str(), 2);
    reader.SetObserver(&observer);
    QVNSharedMemWriter writer(name.c_str(), 2);
    ASSERT_TRUE(writer.IsReaderAttached());
    for (const auto& c : cases) {
        std::string payload(c.length, '\0');
        for (size_t i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<char>(i * 7 + c.length);
        size_t before = observer.Count();
        ASSERT_TRUE(writer.Write(110, payload.data(), c.length)) << c.length;
        ASSERT_TRUE(observer.WaitFor(before + c.chunkSizes.size()));
        std::string joined;
        for (size_t k = 0; k < c.chunkSizes.size(); ++k) {
            const auto& r = observer.records[before + k];
            EXPECT_EQ(r.kind, 110);
            EXPECT_EQ(r.chunkNumber, static_cast<int32_t>(k + 1)) << c.length;
            EXPECT_EQ(r.chunkCount, static_cast<int32_t>(c.chunkSizes.size())) << c.length;
            EXPECT_EQ(static_cast<int32_t>(r.data.size()), c.chunkSizes[k]) << c.length;
            joined += r.data;
        }
        EXPECT_EQ(joined, payload) << c.length;
    }
    EXPECT_FALSE(writer.Write(110, nullptr, 5));
    EXPECT_FALSE(writer.Write(110, "x", 0));
}

// Hands every record to the test and keeps it inside the sink until the test lets it go, so
// that a reader slower than the writer's time-out is a state the test chooses, not a sleep.
class HoldingObserver final : public IQVNSharedMemReaderObserver {
public:
    void OnRecord(ChannelRecord* r) override {
        std::unique_lock<std::mutex> g(m_lock);
        records.emplace_back(reinterpret_cast<char*>(r->Data), r->DataLength);
        const size_t mine = records.size();
        m_changed.notify_all();
        m_changed.wait_for(g, std::chrono::seconds(20), [&] { return m_released >= mine; });
    }
    // True once the n-th record is inside the sink (or gone through it).
    bool AwaitHeld(size_t n) {
        std::unique_lock<std::mutex> g(m_lock);
        return m_changed.wait_for(g, std::chrono::seconds(10), [&] { return records.size() >= n; });
    }
    void ReleaseAll() {
        std::lock_guard<std::mutex> g(m_lock);
        m_released = SIZE_MAX;
        m_changed.notify_all();
    }
    void Release(size_t n) {
        std::lock_guard<std::mutex> g(m_lock);
        m_released = n;
        m_changed.notify_all();
    }
    std::vector<std::string> Records() {
        std::lock_guard<std::mutex> g(m_lock);
        return records;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> records;
    size_t m_released = 0;
};

// Polls a condition that other threads make true; false when it never held within 10 s.
bool AwaitCondition(const std::function<bool()>& done) {
    for (int i = 0; i < 2000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(ChannelWrite, LateAcknowledgementNeverAnswersTheNextRecordOfTheSlot) {
    // One slot, so that the next record must go where the late one was.
    std::string name = UniqueChannel("lateack");
    EngineChannel engine(name, 1);
    HoldingObserver observer;
    QVNSharedMemReader reader(name.c_str(), 1, &observer);
    QVNSharedMemWriter writer(name.c_str(), 1);
    ASSERT_TRUE(writer.IsReaderAttached());

    std::atomic<int> results[2] = {-1, -1};  // -1 while the write has not returned
    std::thread sender([&] {
        results[0] = writer.Write(109, "first", 5);
        results[1] = writer.Write(109, "second", 6);
    });
    ASSERT_TRUE(observer.AwaitHeld(1));
    // Either the sender has timed out on the first record, moved on and now waits for the second
    // one's acknowledgement, or it keeps the slot and waits out the first record's late one (then
    // it watches the record-ready event too, to learn whether the record was taken at all).
    const auto slotHolds = [&](const char* text) {
        const ChannelRecord* slot = engine.slot(0);
        return slot->DataLength == static_cast<int32_t>(std::strlen(text)) &&
               std::memcmp(slot->Data, text, std::strlen(text)) == 0;
    };
    ASSERT_TRUE(AwaitCondition([&] {
        return (slotHolds("second") &&
                TwEventWaiterCountForTesting(engine.finishedEvent(0)) == 1) ||
               TwEventWaiterCountForTesting(engine.notifyEvent(0)) == 1;
    }));
    // The first record's acknowledgement comes now, late.
    observer.Release(1);
    ASSERT_TRUE(observer.AwaitHeld(2));
    EXPECT_EQ(results[0], FALSE) << "acknowledged after the time-out: the chunk counts as failed";
    // The second record is inside the sink; nothing has acknowledged it, so its write must not
    // have reported success, neither now nor once it has given up on it.
    ASSERT_TRUE(AwaitCondition([&] {
        return results[1] != -1 || TwEventWaiterCountForTesting(engine.notifyEvent(0)) == 1;
    }));
    EXPECT_NE(results[1], TRUE)
        << "the first record's late acknowledgement was taken as the second's";
    observer.ReleaseAll();
    sender.join();
    EXPECT_EQ(results[1], FALSE);

    // The slot is whole again: the next write is acknowledged by its own record.
    EXPECT_TRUE(writer.Write(109, "third", 5));
    EXPECT_EQ(observer.Records(), (std::vector<std::string>{"first", "second", "third"}));
}

TEST(ChannelWrite, RecordNobodyTookNeverReachesALaterReader) {
    std::string name = UniqueChannel("withdrawn");
    EngineChannel engine(name, 1);
    // Attached as far as the probe can tell, but no reader thread waits for records.
    ResetEvent(engine.stopEvent());
    QVNSharedMemWriter writer(name.c_str(), 1);
    ASSERT_TRUE(writer.IsReaderAttached());
    EXPECT_FALSE(writer.Write(109, "stale", 5));
    SetEvent(engine.stopEvent());

    RecordingObserver observer;
    QVNSharedMemReader reader(name.c_str(), 1, &observer);
    ASSERT_TRUE(reader.IsAttached());
    // The slot's thread either reads what was left announced or settles down to wait.
    ASSERT_TRUE(AwaitCondition([&] {
        return observer.Count() > 0 || TwEventWaiterCountForTesting(engine.notifyEvent(0)) == 1;
    }));
    QVNSharedMemWriter fresh(name.c_str(), 1);
    EXPECT_TRUE(fresh.Write(109, "fresh", 5));
    ASSERT_TRUE(observer.WaitFor(1));
    std::lock_guard<std::mutex> g(observer.lock);
    ASSERT_EQ(observer.records.size(), 1u);
    EXPECT_EQ(observer.records[0].data, "fresh");
}

TEST(ChannelWrite, WriterDyingWithASlotLockLeavesTheSlotToTheNextWriter) {
    std::string name = UniqueChannel("abandoned");
    EngineChannel engine(name, 1);
    RecordingObserver observer;
    QVNSharedMemReader reader(name.c_str(), 1, &observer);
    // A writer that took the only slot's lock and ended without releasing it.
    std::thread([&] {
        HANDLE lock = OpenMutexA(MUTEX_ALL_ACCESS, FALSE,
                                 ChannelObjectName(QVN_WRITE_MUTEX_NAME, name, 0).c_str());
        ASSERT_NE(lock, nullptr);
        ASSERT_EQ(WaitForSingleObject(lock, 0), WAIT_OBJECT_0);
        CloseHandle(lock);
    }).join();
    QVNSharedMemWriter writer(name.c_str(), 1);
    EXPECT_TRUE(writer.Write(109, "after", 5));
    ASSERT_TRUE(observer.WaitFor(1));
    EXPECT_EQ(observer.records[0].data, "after");
    EXPECT_TRUE(writer.Write(109, "again", 5)) << "the lock was released after the takeover";
}

TEST(ChannelWrite, TwoWritersAtOnceEachPayloadArrivesWholeAndInOrder) {
    std::string name = UniqueChannel("twowriters");
    EngineChannel engine(name, 2);
    RecordingObserver observer;
    QVNSharedMemReader reader(name.c_str(), 2, &observer);
    // Three chunks each; every chunk starts with its writer's tag, the rest tells the chunks and
    // the writers apart byte by byte.
    const DWORD length = 2 * kChannelDataSize + 100;
    std::string payloads[2];
    for (int w = 0; w < 2; ++w) {
        payloads[w].resize(length);
        for (DWORD i = 0; i < length; ++i)
            payloads[w][i] = i % kChannelDataSize == 0 ? static_cast<char>('a' + w)
                                                       : static_cast<char>(i * 31 + w * 17);
    }
    // Enough rounds that the two writers meet at the slots many times.
    constexpr int kRounds = 200;
    std::atomic<int> ok{0};
    {
        std::vector<std::thread> writers;
        for (int w = 0; w < 2; ++w) {
            writers.emplace_back([&, w] {
                QVNSharedMemWriter writer(name.c_str(), 2);
                for (int round = 0; round < kRounds; ++round)
                    if (writer.Write(109, payloads[w].data(), length)) ++ok;
            });
        }
        for (auto& t : writers) t.join();
    }
    ASSERT_EQ(ok, 2 * kRounds);
    ASSERT_TRUE(observer.WaitFor(2 * 3 * kRounds));
    std::lock_guard<std::mutex> g(observer.lock);
    std::string joined[2];
    int expectedChunk[2] = {1, 1};
    int whole[2] = {0, 0};
    for (const auto& r : observer.records) {
        ASSERT_FALSE(r.data.empty());
        const int w = r.data[0] - 'a';
        ASSERT_TRUE(w == 0 || w == 1) << "a chunk of neither payload";
        EXPECT_EQ(r.chunkCount, 3);
        EXPECT_EQ(r.chunkNumber, expectedChunk[w]) << "writer " << w;
        joined[w] += r.data;
        if (++expectedChunk[w] > 3) {
            EXPECT_EQ(joined[w], payloads[w]) << "writer " << w;
            joined[w].clear();
            expectedChunk[w] = 1;
            ++whole[w];
        }
    }
    EXPECT_EQ(whole[0], kRounds);
    EXPECT_EQ(whole[1], kRounds);
}

// A reader as another engine might write it: it waits for the record-ready event, copies the
// record and acknowledges with a pulse, but leaves the event as the wait left it.
std::string TakeOneRecordAsAForeignReader(EngineChannel& engine) {
    if (WaitForSingleObject(engine.notifyEvent(0), 10000) != WAIT_OBJECT_0) return "<none>";
    const ChannelRecord* slot = engine.slot(0);
    std::string data(reinterpret_cast<const char*>(slot->Data), slot->DataLength);
    PulseEvent(engine.finishedEvent(0));
    return data;
}

TEST(ChannelWrite, EachRecordIsAnnouncedOnceWithEitherKindOfReadyEvent) {
    for (auto announce :
         {EngineChannel::Announce::AutoReset, EngineChannel::Announce::ManualReset}) {
        const bool manual = announce == EngineChannel::Announce::ManualReset;
        SCOPED_TRACE(manual ? "manual-reset" : "auto-reset");
        std::string name = UniqueChannel("announce");
        EngineChannel engine(name, 1, announce);
        ResetEvent(engine.stopEvent());  // attached, as far as the probe can tell
        QVNSharedMemWriter writer(name.c_str(), 1);
        ASSERT_TRUE(writer.IsReaderAttached());

        // Taken by a reader that was already waiting: answered, and no longer announced, so
        // that the reader's next wait does not read it a second time.
        auto reader =
            std::async(std::launch::async, [&] { return TakeOneRecordAsAForeignReader(engine); });
        ASSERT_TRUE(AwaitCondition(
            [&] { return TwEventWaiterCountForTesting(engine.notifyEvent(0)) == 1; }));
        EXPECT_TRUE(writer.Write(109, "once", 4));
        EXPECT_EQ(reader.get(), "once");
        EXPECT_EQ(WaitForSingleObject(engine.notifyEvent(0), 0), WAIT_TIMEOUT)
            << "the record is still announced after its answer";

        // A reader that starts waiting only after the announcement still finds it (a bare pulse
        // would have been lost).
        auto write = std::async(std::launch::async, [&] { return writer.Write(109, "later", 5); });
        ASSERT_TRUE(AwaitCondition(
            [&] { return TwEventWaiterCountForTesting(engine.finishedEvent(0)) == 1; }));
        EXPECT_EQ(TakeOneRecordAsAForeignReader(engine), "later");
        EXPECT_TRUE(write.get());
        EXPECT_EQ(WaitForSingleObject(engine.notifyEvent(0), 0), WAIT_TIMEOUT);

        // The system's own reader (the engine reads the settings channel with it) gets every
        // record exactly once and in order.
        SetEvent(engine.stopEvent());
        RecordingObserver observer;
        QVNSharedMemReader own(name.c_str(), 1, &observer);
        ASSERT_TRUE(own.IsAttached());
        QVNSharedMemWriter fresh(name.c_str(), 1);
        std::vector<std::string> sent;
        for (int i = 0; i < 30; ++i) {
            sent.push_back("record " + std::to_string(i));
            ASSERT_TRUE(fresh.Write(109, sent.back().data(), DWORD(sent.back().size()))) << i;
        }
        // A second reading of the last record would come at once; give it the chance to.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard<std::mutex> g(observer.lock);
        std::vector<std::string> received;
        for (const auto& r : observer.records) received.push_back(r.data);
        EXPECT_EQ(received, sent);
    }
}

TEST(ChannelWrite, DetachDuringTheWaitForTheAnswerEndsTheWriteAtOnce) {
    std::string name = UniqueChannel("stopwait");
    EngineChannel engine(name, 1);
    ResetEvent(engine.stopEvent());  // attached, but nobody will answer
    QVNSharedMemWriter writer(name.c_str(), 1);
    ASSERT_TRUE(writer.IsReaderAttached());
    auto write = std::async(std::launch::async, [&] { return writer.Write(109, "x", 1); });
    ASSERT_TRUE(
        AwaitCondition([&] { return TwEventWaiterCountForTesting(engine.finishedEvent(0)) == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto stopped = std::chrono::steady_clock::now();
    SetEvent(engine.stopEvent());
    EXPECT_FALSE(write.get());
    // Waiting on for the answer would last until 500 ms after the announcement.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::milliseconds(300))
        << "the write waited out its time-out after the reader detached";
    EXPECT_EQ(WaitForSingleObject(engine.notifyEvent(0), 0), WAIT_TIMEOUT) << "left announced";
}

// A reader that dies holding the records of several slots, taken but never answered, while the
// next reader is already on its way: whichever of them takes the dead reader's lock first, every
// record reaches the next reader exactly once, and no writer waits for ever.
TEST(ChannelWrite, RecordsADeadReaderTookReachTheNextReaderWhoeverTakesItsLockFirst) {
    constexpr int32_t kSlots = 4;
    for (int round = 0; round < 40 && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string name = UniqueChannel("deadreader");
        EngineChannel engine(name, kSlots);
        HANDLE quit = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        std::promise<void> attached;
        // Attaches as a reader does, takes every slot's record and ends without a word.
        std::thread dead([&] {
            WaitForSingleObject(engine.monitorMutex(), INFINITE);
            SetEvent(engine.monitorEvent());
            ResetEvent(engine.stopEvent());
            attached.set_value();
            for (int32_t i = 0; i < kSlots; ++i)
                WaitForSingleObject(engine.notifyEvent(i), INFINITE);
        });
        attached.get_future().wait();
        std::atomic<int> delivered{0}, returned{0};
        std::vector<std::thread> writers;
        for (int32_t i = 0; i < kSlots; ++i)
            writers.emplace_back([&, i] {
                DataChannelWriter writer(engine, quit);
                const std::string text = "record " + std::to_string(i);
                if (writer.Write(100 + i, 109, text.data(), int32_t(text.size()), i) ==
                    DataChannelWriter::Result::Delivered)
                    ++delivered;
                ++returned;
            });
        dead.join();

        RecordingObserver observer;
        {
            QVNSharedMemReader next(name.c_str(), kSlots, &observer);
            ASSERT_TRUE(next.IsAttached());
            EXPECT_TRUE(observer.WaitFor(kSlots)) << "a record stayed with the dead reader";
            EXPECT_TRUE(AwaitCondition([&] { return returned == kSlots; }))
                << "a writer waits for an answer that cannot come";
            SetEvent(quit);  // lets such a writer go, so that the test ends
            for (std::thread& t : writers) t.join();
        }
        EXPECT_EQ(delivered, kSlots);
        std::vector<std::string> received;
        for (const auto& r : observer.records) received.push_back(r.data);
        std::sort(received.begin(), received.end());
        EXPECT_EQ(received, (std::vector<std::string>{"record 0", "record 1", "record 2",
                                                      "record 3"}));
        CloseHandle(quit);
    }
}

// The objects of a two-slot channel made by hand, with slot 1's write lock missing.
class ChannelWithoutOneWriteLock final {
public:
    explicit ChannelWithoutOneWriteLock(const std::string& name) {
        for (int32_t i = 0; i < 2; ++i) {
            HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                sizeof(ChannelRecord),
                                                ChannelObjectName(QVN_FILE_NAME, name, i).c_str());
            m_handles.push_back(mapping);
            m_views.push_back(
                MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(ChannelRecord)));
            if (i == 0)
                m_handles.push_back(CreateMutexA(
                    nullptr, FALSE, ChannelObjectName(QVN_WRITE_MUTEX_NAME, name, i).c_str()));
            m_handles.push_back(CreateEventA(
                nullptr, FALSE, FALSE, ChannelObjectName(QVN_NOTIFY_READER_NAME, name, i).c_str()));
            m_handles.push_back(
                CreateEventA(nullptr, FALSE, FALSE,
                             ChannelObjectName(QVN_READER_FINISHED_NAME, name, i).c_str()));
        }
        m_handles.push_back(CreateEventA(nullptr, TRUE, TRUE,
                                         ChannelObjectName(QVN_STOP_EVENT_NAME, name).c_str()));
        m_handles.push_back(CreateEventA(nullptr, FALSE, FALSE,
                                         ChannelObjectName(QVN_MONITOR_EVENT_NAME, name).c_str()));
        m_handles.push_back(
            CreateMutexA(nullptr, FALSE, ChannelObjectName(QVN_MONITOR_MUTEX_NAME, name).c_str()));
    }
    ~ChannelWithoutOneWriteLock() {
        for (void* v : m_views)
            if (v) UnmapViewOfFile(v);
        for (HANDLE h : m_handles)
            if (h) CloseHandle(h);
    }
    bool ok() const {
        return std::find(m_handles.begin(), m_handles.end(), nullptr) == m_handles.end() &&
               std::find(m_views.begin(), m_views.end(), nullptr) == m_views.end();
    }

private:
    std::vector<HANDLE> m_handles;
    std::vector<void*> m_views;
};

TEST(ChannelWrite, MissingWriteLockOfOneSlotMakesEveryWriteFail) {
    std::string name = UniqueChannel("nolock");
    ChannelWithoutOneWriteLock channel(name);
    ASSERT_TRUE(channel.ok());
    // A reader that would take and answer a record on slot 0, so only the rule can stop it.
    RecordingObserver observer;
    QVNSharedMemReader reader(name.c_str(), 2, &observer);
    ASSERT_TRUE(reader.IsAttached());
    QVNSharedMemWriter writer(name.c_str(), 2);
    ASSERT_TRUE(writer.IsReaderAttached());
    EXPECT_FALSE(writer.Write(109, "x", 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(observer.Count(), 0u) << "a record went out on a channel missing a write lock";
}

TEST(ChannelRead, ReaderDetachesWithinHalfASecondWhileAThreadIsInsideAHandOver) {
    std::string name = UniqueChannel("detach");
    EngineChannel engine(name, 2);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> entered{false};
    std::atomic<bool> left{false};
    struct Blocking final : IQVNSharedMemReaderObserver {
        std::atomic<bool>* entered;
        std::atomic<bool>* left;
        std::shared_future<void> released;
        void OnRecord(ChannelRecord*) override {
            *entered = true;
            released.wait_for(std::chrono::seconds(10));
            *left = true;
        }
    } observer;
    observer.entered = &entered;
    observer.left = &left;
    observer.released = released;
    auto reader = std::make_unique<QVNSharedMemReader>(name.c_str(), 2);
    reader->SetObserver(&observer);
    QVNSharedMemWriter writer(name.c_str(), 2);
    auto write = std::async(std::launch::async, [&] { return writer.Write(109, "x", 1); });
    while (!entered) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto detach = std::async(std::launch::async, [&] { reader.reset(); });
    // Without the bounded wait the detach would last as long as the hand-over (10 s).
    EXPECT_EQ(detach.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(engine.IsReaderAttached());
    release.set_value();
    detach.get();
    write.get();
    // The straggling thread still runs our observer; let it leave before the test's locals go.
    while (!left) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST(ChannelRead, RecordWithImpossibleLengthIsDroppedButAcknowledged) {
    std::string name = UniqueChannel("badlen");
    EngineChannel engine(name, 1);
    RecordingObserver observer;
    QVNSharedMemReader reader(name.c_str(), 1);
    reader.SetObserver(&observer);
    for (int32_t length : {-1, 32769, INT32_MAX, 0x7FFF0000}) {
        ChannelRecord* slot = engine.slot(0);
        slot->Id = 9;
        slot->Kind = 106;
        slot->DataLength = length;
        EXPECT_EQ(SignalObjectAndWait(engine.notifyEvent(0), engine.finishedEvent(0), 5000, FALSE),
                  WAIT_OBJECT_0)
            << "acknowledged: " << length;
    }
    EXPECT_EQ(observer.Count(), 0u);
    ChannelRecord* slot = engine.slot(0);
    slot->DataLength = 3;
    std::memcpy(slot->Data, "abc", 3);
    EXPECT_EQ(SignalObjectAndWait(engine.notifyEvent(0), engine.finishedEvent(0), 5000, FALSE),
              WAIT_OBJECT_0);
    ASSERT_TRUE(observer.WaitFor(1)) << "the next good record still arrives";
    EXPECT_EQ(observer.records[0].data, "abc");
}

TEST(ChannelRead, RecordsWithoutObserverAreReadAndAcknowledged) {
    std::string name = UniqueChannel("noobs");
    EngineChannel engine(name, 1);
    QVNSharedMemReader reader(name.c_str(), 1);
    engine.slot(0)->DataLength = 0;
    EXPECT_EQ(SignalObjectAndWait(engine.notifyEvent(0), engine.finishedEvent(0), 5000, FALSE),
              WAIT_OBJECT_0);
}


// Takes every record without waiting, as the GUI side's hand-over does, and keeps it until the
// test finishes it.
class NoWaitObserver final : public IQVNSharedMemReaderObserver {
public:
    void OnRecord(ChannelRecord*) override { ++waited; }
    bool OnRecordNoWait(ChannelRecord* r) override {
        std::lock_guard<std::mutex> g(lock);
        held.push_back(r);
        copies.emplace_back(reinterpret_cast<char*>(r->Data), r->DataLength);
        changed.notify_all();
        return true;
    }
    // Waits until n records were taken; the nth.
    ChannelRecord* AwaitTaken(size_t n) {
        std::unique_lock<std::mutex> g(lock);
        if (!changed.wait_for(g, std::chrono::seconds(10), [&] { return held.size() >= n; }))
            return nullptr;
        return held[n - 1];
    }
    size_t Taken() {
        std::lock_guard<std::mutex> g(lock);
        return held.size();
    }
    std::mutex lock;
    std::condition_variable changed;
    std::vector<ChannelRecord*> held;
    std::vector<std::string> copies;  // the data as each record was taken
    std::atomic<int> waited{0};
};

std::future<DWORD> WriteRecord(EngineChannel& engine, const std::string& data, DWORD ms) {
    ChannelRecord* slot = engine.slot(0);
    slot->DataLength = static_cast<int32_t>(data.size());
    std::memcpy(slot->Data, data.data(), data.size());
    return std::async(std::launch::async, [&engine, ms] {
        return SignalObjectAndWait(engine.notifyEvent(0), engine.finishedEvent(0), ms, FALSE);
    });
}

TEST(ChannelRead, RecordTakenWithoutWaitingIsAnsweredOnceWhenFinishedAndItsBufferKeptTillThen) {
    // One slot, so that every record goes through the one reader thread and its one buffer.
    std::string name = UniqueChannel("nowait");
    EngineChannel engine(name, 1);
    NoWaitObserver observer;
    auto reader = std::make_unique<QVNSharedMemReader>(name.c_str(), 1, &observer);

    // Held: the writer hears nothing until the record is finished, and then once.
    auto first = WriteRecord(engine, "one", 10000);
    ChannelRecord* r1 = observer.AwaitTaken(1);
    ASSERT_NE(r1, nullptr);
    EXPECT_EQ(first.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
        << "a record answered while its observer still held it";
    EXPECT_TRUE(QVNSharedMemReader::FinishRecord(r1));
    EXPECT_EQ(first.get(), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_FALSE(QVNSharedMemReader::FinishRecord(r1)) << "a record finished twice";

    // A writer that gives up waiting and writes the slot again: the record still held must stay
    // as it was, and the new one wait in the slot until the held one is finished.
    auto gaveUp = WriteRecord(engine, "two", 50);
    ChannelRecord* r2 = observer.AwaitTaken(2);
    ASSERT_NE(r2, nullptr);
    EXPECT_EQ(gaveUp.get(), static_cast<DWORD>(WAIT_TIMEOUT));
    auto third = WriteRecord(engine, "three", 10000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(observer.Taken(), 2u) << "a record read into a buffer still held";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r2->Data), r2->DataLength), "two");
    EXPECT_TRUE(QVNSharedMemReader::FinishRecord(r2));
    ChannelRecord* r3 = observer.AwaitTaken(3);
    ASSERT_NE(r3, nullptr);
    EXPECT_EQ(observer.copies[2], "three");
    EXPECT_TRUE(QVNSharedMemReader::FinishRecord(r3));
    EXPECT_EQ(third.get(), static_cast<DWORD>(WAIT_OBJECT_0));

    // Detaching with a record held ends in bounded time; the record is still answered when it
    // is finished afterwards, through the handles its thread kept open for it.
    auto fourth = WriteRecord(engine, "four", 10000);
    ChannelRecord* r4 = observer.AwaitTaken(4);
    ASSERT_NE(r4, nullptr);
    auto detach = std::async(std::launch::async, [&] { reader.reset(); });
    EXPECT_EQ(detach.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(QVNSharedMemReader::FinishRecord(r4));
    EXPECT_EQ(fourth.get(), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(observer.waited.load(), 0) << "a record went the waiting way";

    ChannelRecord own{};
    EXPECT_FALSE(QVNSharedMemReader::FinishRecord(&own)) << "not a record a reader handed over";
    EXPECT_FALSE(QVNSharedMemReader::FinishRecord(nullptr));
}

}  // namespace
