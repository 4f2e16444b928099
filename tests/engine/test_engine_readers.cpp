// The replay engine with readers in other processes that come and go the way users make them:
// a reader killed in the middle of the stream, or while the engine is idle, must free the channel
// at once for the next reader, and no record may be lost or repeated across the two.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../platform/child_process.h"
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

// The records `tw_replay --generate count` sends, in order.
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

bool AwaitLine(ChildProcess& p, const std::string& prefix) {
    for (;;) {
        std::string l = p.ReadLine(30000);
        if (l.empty()) return false;
        if (l.rfind(prefix, 0) == 0) return true;
    }
}

// Collects a reader child's record lines until a line starting with `stop` (not collected) or
// until *records holds `total`. False when the child went quiet first.
bool ReadRecords(ChildProcess& reader, const std::string& stop, std::vector<std::string>* records,
                 size_t total = SIZE_MAX) {
    while (records->size() < total) {
        std::string l = reader.ReadLine(30000);
        if (l.empty()) return false;
        if (!stop.empty() && l.rfind(stop, 0) == 0) return true;
        records->push_back(l);
    }
    return true;
}

std::unique_ptr<ChildProcess> StartReader(long hangAt = 0) {
    std::vector<std::string> args{TW_READER_CHILD_PATH};
    if (hangAt > 0) {
        args.push_back("--hang-at");
        args.push_back(std::to_string(hangAt));
    }
    return std::make_unique<ChildProcess>(args);
}

TEST(EngineReaders, KilledReaderFreesTheChannelAndTheNextReaderGetsEveryRecordOnce) {
    constexpr size_t kTransactions = 40;
    const std::vector<std::string> expected = ExpectedRecords(kTransactions);
    constexpr long kHangAt = 57;
    ASSERT_GT(expected.size(), size_t(kHangAt) + 20) << "the kill must fall mid-stream";

    ChildProcess engine({TW_REPLAY_PATH, "--generate", std::to_string(kTransactions), "--stay"});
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

    // Record by record, so that a lost or doubled one is named.
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_LT(i, received.size()) << "lost from record " << i << ": " << expected[i];
        ASSERT_EQ(Normalised(received[i]), expected[i])
            << "record " << i << " (reader " << (i + 1 < size_t(kHangAt) ? 1 : 2) << ")";
    }
    EXPECT_EQ(received.size(), expected.size());

    // Killed while the engine idles after its last record: the channel is free again at once.
    second->Kill();
    const auto killed = std::chrono::steady_clock::now();
    std::unique_ptr<ChildProcess> third;
    bool attached = false;
    while (!attached && std::chrono::steady_clock::now() - killed < std::chrono::seconds(10)) {
        third = StartReader();
        attached = third->ReadLine(10000) == "attached";
        if (!attached) {
            third->Wait();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    EXPECT_TRUE(attached) << "an idle engine does not notice its reader died";
    third->Kill();

    engine.Signal(SIGTERM);
    EXPECT_EQ(engine.Wait(), 0);
}

}  // namespace
