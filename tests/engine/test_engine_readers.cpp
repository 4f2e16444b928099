// The replay engine with readers in other processes that come and go the way users make them:
// a reader killed in the middle of the stream, or while the engine is idle, must free the channel
// at once for the next reader, and no record may be lost or repeated across the two.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/test_support.h"
#include "QVNSharedMem.h"
#include "ReplayRecords.h"
#include "TrafficGenerator.h"

namespace {

uint32_t Fnv1a(const uint8_t* p, size_t n) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}

// What the reader child prints for a record. Header records carry times that the engine moves to
// its own clock, so only their lengths are compared; bodies are compared byte for byte (by hash).
std::string Line(uint32_t id, int32_t kind, const std::vector<uint8_t>& payload) {
    const bool body = kind == RequestContent || kind == ResponseContent;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%u %d %zu %08x", id, kind, payload.size(),
                  body ? Fnv1a(payload.data(), payload.size()) : 0u);
    return buf;
}

std::string Normalised(const std::string& printed) {
    unsigned id = 0, hash = 0;
    int kind = 0, length = 0;
    if (std::sscanf(printed.c_str(), "%u %d %d %x", &id, &kind, &length, &hash) != 4)
        return "unreadable: " + printed;
    const bool body = kind == RequestContent || kind == ResponseContent;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%u %d %d %08x", id, kind, length, body ? hash : 0u);
    return buf;
}

// The records `tw_replay --generate count` sends, in the order of the generator.
std::vector<std::string> ExpectedRecords(size_t count) {
    TrafficOptions options;
    options.Count = count;
    std::vector<std::string> lines;
    uint32_t id = 1;
    for (ReplayTransaction t : GenerateTraffic(options)) {
        t.Id = id++;
        for (const ReplayRecord& r : BuildRecords(t).Records)
            lines.push_back(Line(r.Id, r.Kind, r.Payload));
    }
    return lines;
}

// User plus system CPU time of a process so far, in milliseconds.
long CpuMs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), {});
    auto close = all.rfind(')');  // the command name may hold blanks
    if (close == std::string::npos) return -1;
    std::istringstream fields(all.substr(close + 2));
    std::string f;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::stol(f);
        if (i == 15) stime = std::stol(f);
    }
    return (utime + stime) * 1000 / sysconf(_SC_CLK_TCK);
}

// The engine's command line, its settings kept in a folder of the test's own.
std::vector<std::string> EngineArgs(const testsupport::TempFolder& settings,
                                    std::vector<std::string> args) {
    args.insert(args.begin(), TW_REPLAY_PATH);
    args.push_back("--settings-dir");
    args.push_back(settings.Path().string());
    return args;
}

bool AwaitLine(ChildProcess& p, const std::string& prefix) {
    for (;;) {
        std::string l = p.ReadLine(30000);
        if (l.empty()) return false;
        if (l.rfind(prefix, 0) == 0) return true;
    }
}

// Collects a reader child's record lines until a line starting with `stop` (not collected, but
// kept in *stopLine when given) or until *records holds `total`. False when the child went quiet
// first.
bool ReadRecords(ChildProcess& reader, const std::string& stop, std::vector<std::string>* records,
                 size_t total = SIZE_MAX, std::string* stopLine = nullptr) {
    while (records->size() < total) {
        std::string l = reader.ReadLine(30000);
        if (l.empty()) return false;
        if (!stop.empty() && l.rfind(stop, 0) == 0) {
            if (stopLine) *stopLine = l;
            return true;
        }
        records->push_back(l);
    }
    return true;
}

// Record lines by transaction id, each transaction's in arrival order: the engine keeps the
// records of one transaction in order, while transactions interleave.
std::map<uint32_t, std::vector<std::string>> ByTransaction(const std::vector<std::string>& lines) {
    std::map<uint32_t, std::vector<std::string>> out;
    for (const std::string& l : lines) out[static_cast<uint32_t>(std::stoul(l))].push_back(l);
    return out;
}

std::unique_ptr<ChildProcess> StartReader(long hangAt = 0, bool handOver = false) {
    std::vector<std::string> args{TW_READER_CHILD_PATH};
    if (handOver) args.push_back("--hand-over");
    if (hangAt > 0) {
        args.push_back("--hang-at");
        args.push_back(std::to_string(hangAt));
    }
    return std::make_unique<ChildProcess>(args);
}

// Starts readers until one attaches: one started right after its predecessor died may find the
// channel still taken, until the engine has noticed. Null when none attached within 10 s.
std::unique_ptr<ChildProcess> StartReaderOnceFree() {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        auto reader = StartReader();
        if (reader->ReadLine(10000) == "attached") return reader;
        reader->Wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return nullptr;
}

// Transaction by transaction and record by record, so that a lost, doubled or reordered one is
// named.
void ExpectEveryRecordOnce(const std::vector<std::string>& expected,
                           std::vector<std::string> received) {
    for (std::string& l : received) l = Normalised(l);
    const auto want = ByTransaction(expected);
    auto got = ByTransaction(received);
    for (const auto& [id, records] : want) {
        SCOPED_TRACE("transaction " + std::to_string(id));
        const std::vector<std::string>& in = got[id];
        for (size_t i = 0; i < records.size(); ++i) {
            ASSERT_LT(i, in.size()) << "lost from record " << i << ": " << records[i];
            ASSERT_EQ(in[i], records[i]) << "record " << i;
        }
        EXPECT_EQ(in.size(), records.size()) << "a record arrived twice";
    }
    EXPECT_EQ(got.size(), want.size()) << "records of a transaction that was never sent";
    EXPECT_EQ(received.size(), expected.size());
}

TEST(EngineReaders, KilledReaderFreesTheChannelAndTheNextReaderGetsEveryRecordOnce) {
    constexpr size_t kTransactions = 40;
    const std::vector<std::string> expected = ExpectedRecords(kTransactions);
    constexpr long kHangAt = 57;
    ASSERT_GT(expected.size(), size_t(kHangAt) + 20) << "the kill must fall mid-stream";

    testsupport::TempFolder settings;
    ChildProcess engine(
        EngineArgs(settings, {"--generate", std::to_string(kTransactions), "--stay"}));
    ASSERT_TRUE(AwaitLine(engine, "engine: ready"));

    // The first reader takes 56 records and stops responding inside the 57th hand-over; then it
    // is killed there, the record neither acknowledged nor withdrawn by the reader itself.
    auto first = StartReader(kHangAt);
    ASSERT_EQ(first->ReadLine(30000), "attached");
    std::vector<std::string> received;
    ASSERT_TRUE(ReadRecords(*first, "hanging", &received));
    first->Kill();

    // Nobody is attached now: the engine must wait, not spin. A busy loop would burn about a
    // second of CPU here; the bound leaves room for a loaded machine.
    const long cpuBefore = CpuMs(engine.pid());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const long idleCpu = CpuMs(engine.pid()) - cpuBefore;
    EXPECT_LT(idleCpu, 400) << "the engine busy-waits while no reader is attached";

    // The next reader is let in and receives the rest, starting with the withdrawn record.
    auto second = StartReader();
    ASSERT_EQ(second->ReadLine(30000), "attached") << "the dead reader still holds the channel";
    ReadRecords(*second, "", &received, expected.size());
    ASSERT_TRUE(
        AwaitLine(engine, "engine: sent " + std::to_string(kTransactions) + " transactions"));
    std::string extra = second->ReadLine(300);
    EXPECT_EQ(extra, "") << "a record arrived twice";

    ExpectEveryRecordOnce(expected, received);

    // Killed while the engine idles after its last record: the channel is free again at once.
    second->Kill();
    std::unique_ptr<ChildProcess> third = StartReaderOnceFree();
    EXPECT_TRUE(third) << "an idle engine does not notice its reader died";
    if (third) third->Kill();

    engine.Signal(SIGTERM);
    EXPECT_EQ(engine.Wait(), 0);
}

// The desktop program's way: the records of several slots wait in the GUI thread's queue and are
// taken in one go, the reader threads released together afterwards. Killed while its GUI thread
// hangs inside one record's handler, with the other slots' records queued behind it (handed over
// but never handled, nor acknowledged): those are withdrawn and go to the next reader, while every
// record handled before (acknowledged, though its reader thread may not have been released yet)
// is not offered again.
TEST(EngineReaders, ReaderKilledInsideAGuiThreadBatchLeavesItsQueuedRecordsToTheNextReader) {
    constexpr size_t kTransactions = 40;
    const std::vector<std::string> expected = ExpectedRecords(kTransactions);
    constexpr long kHangAt = 83;
    ASSERT_GT(expected.size(), size_t(kHangAt) + 20) << "the kill must fall mid-stream";
    // CTest runs the cases of this program side by side: this one's engine and readers keep to
    // kernel objects of their own (this process makes none of its own).
    const char* ns = std::getenv("TW_KOBJ_NAMESPACE");
    const std::string own = std::string(ns ? ns : "test") + "-gui-batch";
    setenv("TW_KOBJ_NAMESPACE", own.c_str(), 1);

    testsupport::TempFolder settings;
    ChildProcess engine(
        EngineArgs(settings, {"--generate", std::to_string(kTransactions), "--stay"}));
    ASSERT_TRUE(AwaitLine(engine, "engine: ready"));
    auto first = StartReader(kHangAt, true);
    ASSERT_EQ(first->ReadLine(30000), "attached");
    std::vector<std::string> received;
    std::string hanging;
    ASSERT_TRUE(ReadRecords(*first, "hanging", &received, SIZE_MAX, &hanging));
    ASSERT_EQ(received.size(), size_t(kHangAt - 1));
    // The child hangs once another slot's record waits behind the hung one; without that the
    // kill would find no half-handled batch and the case would test nothing more than the first.
    ASSERT_TRUE(hanging.ends_with(" queued")) << hanging;
    first->Kill();

    auto second = StartReaderOnceFree();
    ASSERT_TRUE(second) << "the dead reader still holds the channel";
    ReadRecords(*second, "", &received, expected.size());
    ASSERT_TRUE(
        AwaitLine(engine, "engine: sent " + std::to_string(kTransactions) + " transactions"));
    EXPECT_EQ(second->ReadLine(300), "") << "a record arrived twice";
    ExpectEveryRecordOnce(expected, received);

    second->Kill();
    engine.Signal(SIGTERM);
    EXPECT_EQ(engine.Wait(), 0);
}

// Takes records on the reader threads themselves and holds one slot's hand-over: the engine must
// go on offering other transactions on the other slots meanwhile, each transaction's records on
// one slot (one reader thread) and in order.
class SlotRecorder final : public IQVNSharedMemReaderObserver {
public:
    struct Taken {
        std::thread::id thread;
        std::string line;
    };
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Taken> taken;
    uint32_t heldId = 0;  // the transaction whose record is held
    bool othersWhileHeld = false;

    void OnRecord(ChannelRecord* r) override {
        std::unique_lock<std::mutex> guard(lock);
        taken.push_back(
            {std::this_thread::get_id(),
             Line(r->Id, r->Kind, std::vector<uint8_t>(r->Data, r->Data + r->DataLength))});
        changed.notify_all();
        // Hold the first record past a transaction's request header (the engine starts its
        // first transaction for a new reader alone, so an opening record must not be held)
        // until three other transactions have had records taken.
        if (heldId != 0 || r->Kind == ConnectionStarted || r->Kind == RequestHeader ||
            r->Kind == Filtered)
            return;
        heldId = r->Id;
        othersWhileHeld = changed.wait_for(guard, std::chrono::seconds(20), [&] {
            std::set<std::string> ids;
            for (const Taken& t : taken)
                if (std::stoul(t.line) != heldId) ids.insert(t.line.substr(0, t.line.find(' ')));
            return ids.size() >= 3;
        });
    }
};

TEST(EngineReaders, TransactionsInterleaveAcrossSlotsEachOnOneSlotInOrder) {
    setenv("TW_KOBJ_NAMESPACE", ("engine-slots-" + std::to_string(getpid())).c_str(), 1);
    constexpr size_t kTransactions = 60;
    testsupport::TempFolder settings;
    ChildProcess engine(EngineArgs(settings, {"--generate", std::to_string(kTransactions)}));
    ASSERT_TRUE(AwaitLine(engine, "engine: ready"));
    SlotRecorder recorder;
    {
        QVNSharedMemReader reader("data", 5, &recorder);
        ASSERT_TRUE(reader.IsAttached());
        ASSERT_TRUE(AwaitLine(engine, "engine: sent " + std::to_string(kTransactions)));
        reader.SetObserver(nullptr);
    }
    EXPECT_EQ(engine.Wait(), 0);
    std::lock_guard<std::mutex> guard(recorder.lock);
    ASSERT_NE(recorder.heldId, 0u);
    EXPECT_TRUE(recorder.othersWhileHeld)
        << "while one slot's record was held, no other transaction came on the other slots";

    std::map<uint32_t, std::set<std::thread::id>> threads;
    std::set<std::thread::id> allThreads;
    std::vector<std::string> lines;
    for (const auto& t : recorder.taken) {
        threads[static_cast<uint32_t>(std::stoul(t.line))].insert(t.thread);
        allThreads.insert(t.thread);
        lines.push_back(t.line);
    }
    for (const auto& [id, used] : threads)
        EXPECT_EQ(used.size(), 1u) << "transaction " << id << " came on several slots";
    EXPECT_GT(allThreads.size(), 1u) << "every transaction came on one slot";
    EXPECT_EQ(ByTransaction(lines), ByTransaction(ExpectedRecords(kTransactions)));
}

// A program that only reads, and exits with its reader still attached, ends cleanly: the
// reader's teardown at exit finds the channel's names still there (under the sanitizers a read
// of anything already destroyed aborts the child).
TEST(EngineReaders, AProgramThatOnlyReadsExitsCleanlyWithItsReaderAttached) {
    setenv("TW_KOBJ_NAMESPACE", ("engine-attach-only-" + std::to_string(getpid())).c_str(), 1);
    testsupport::TempFolder settings;
    ChildProcess engine(EngineArgs(settings, {"--generate", "3", "--stay"}));
    ASSERT_TRUE(AwaitLine(engine, "engine: ready"));
    ChildProcess reader({TW_ATTACH_ONLY_CHILD_PATH});
    ASSERT_TRUE(reader.started());
    EXPECT_EQ(reader.Wait(), 0) << "it did not attach, or its exit failed";
    engine.Signal(SIGTERM);
    EXPECT_EQ(engine.Wait(), 0);
}

}  // namespace
