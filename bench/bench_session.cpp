// Session files with 100,000 transactions of the real captures (the shared HAR files, repeated
// under new ids and times): saving against writing the same bytes raw, restoring against reading
// them raw, and the anonymous resident memory (what only swap could page out) added per
// transaction by a restore, against the same transactions arriving through the live capture path
// (channel records decoded into the item store). Both keep their bodies in block files in a
// folder, as the window does; the save reports the resident memory of files it leaves behind
// per transaction (the body files' pages it read). Printed at the end: the save's and the restore's speed as a part of
// the raw write's and read's.
//
// Usage: bench_session [--benchmark_...]   (TW_SESSION_TRANSACTIONS overrides 100000)
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/ui/quiet_views.h"
#include "CaptureStore.h"
#include "SessionFile.h"
#include "ratio_reporter.h"
#include "real_traffic.h"

namespace fs = std::filesystem;

namespace {

struct QuietTimers final : ICaptureTimers {
    void Restart(CaptureTimer) override {}
    void Kill(CaptureTimer) override {}
};

struct Store {
    AppSettings settings;
    QuietViews views;
    QuietTimers timers;
    CaptureStore store{settings, views, timers};
    explicit Store(const fs::path& bodies) { store.SetBodyFolder(bodies.string()); }
    // What the grids would take on the next flush, so that the queues do not count as held.
    void Flush() {
        while (store.PendingNewCount() || store.PendingChangedCount()) store.FlushPendingItems();
    }
};

size_t Transactions() {
    const char* n = std::getenv("TW_SESSION_TRANSACTIONS");
    return n ? std::strtoul(n, nullptr, 10) : 100000;
}

// A field of /proc/self/status in bytes: RssAnon (what only swap could page out), RssFile and
// RssShmem (pages of files mapped in, the body blocks' among them).
size_t StatusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == field) {
            size_t kb = 0;
            status >> kb;
            return kb * 1024;
        }
    }
    return 0;
}

// Anonymous resident memory, the heap's unused top given back first (as a Clear does) so that
// what one measurement freed does not hide the next one's growth.
size_t AnonResident() {
    PacketBlocks::FinishUnmapping();
    malloc_trim(0);
    return StatusBytes("RssAnon:");
}

// Pages of files (the body blocks among them) resident in the process.
size_t FileResident() { return StatusBytes("RssFile:") + StatusBytes("RssShmem:"); }

double HeaderBytes(const std::vector<HttpItem*>& items) {
    double total = 0;
    for (const HttpItem* item : items)
        total += static_cast<double>(item->RequestHeader.size() + item->ResponseHeader.size());
    return total;
}

struct Fixture {
    fs::path folder;
    fs::path session;  // written by this program's SaveSession
    fs::path bodies;   // the block files of the live and the restored bodies
    std::string bytes;
    size_t count = 0;
    double liveAnonPerItem = 0;
    size_t fileResidentBeforeSave = 0;
    double headerBytesPerItem = 0;
    std::unique_ptr<Store> live;  // kept for the save benchmark

    Fixture() {
        char pattern[] = "/tmp/tw-bench-session-XXXXXX";
        folder = mkdtemp(pattern);
        session = folder / "session.hds";
        bodies = folder / "bodies";
        fs::create_directory(bodies);
        const std::vector<ReplayTransaction> traffic = RealTraffic(Transactions());
        live = std::make_unique<Store>(bodies);
        const size_t before = AnonResident();
        FeedLive(traffic, live->store);
        live->Flush();
        count = live->store.Items().size();
        liveAnonPerItem =
            (static_cast<double>(AnonResident()) - static_cast<double>(before)) / count;
        headerBytesPerItem = HeaderBytes(live->store.Items()) / static_cast<double>(count);
        fileResidentBeforeSave = FileResident();
        std::ofstream out(session, std::ios::binary);
        SaveSession(out, {}, live->store.Items());
        out.close();
        std::ifstream in(session, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ~Fixture() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

Fixture& Data() {
    static Fixture fixture;
    return fixture;
}

void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(Data().bytes.size()));
    state.counters["transactions"] = static_cast<double>(Data().count);
}

void BM_SaveSession(benchmark::State& state) {
    Fixture& d = Data();
    SessionFileHeader header;
    for (auto _ : state) {
        std::ofstream out(d.session, std::ios::binary | std::ios::trunc);
        const SessionSaveResult result = SaveSession(out, header, d.live->store.Items());
        out.close();
        if (!result.Ok) state.SkipWithError(result.Error.c_str());
    }
    // The save reads every body from its block file: what of that stays resident in the
    // process, over what the live capture left.
    const double added =
        static_cast<double>(FileResident()) - static_cast<double>(d.fileResidentBeforeSave);
    SetBytes(state);
    state.counters["resident_added_per_item"] = added / static_cast<double>(d.count);
}

void BM_WriteRaw(benchmark::State& state) {
    Fixture& d = Data();
    for (auto _ : state) {
        // The same file as the save, so that both replace an existing file of the same size.
        std::ofstream out(d.session, std::ios::binary | std::ios::trunc);
        out.write(d.bytes.data(), static_cast<std::streamsize>(d.bytes.size()));
        out.close();
    }
    SetBytes(state);
}

void BM_RestoreSession(benchmark::State& state) {
    Fixture& d = Data();
    // The live store is let go first: a restore replaces the session it held.
    d.live.reset();
    double anonPerItem = 0;
    bool exact = true;
    for (auto _ : state) {
        auto store = std::make_unique<Store>(d.bodies);
        state.PauseTiming();
        const size_t before = AnonResident();
        state.ResumeTiming();
        SessionLoadResult loaded = LoadSessionFile(d.session, {}, store->store.BodyFolder());
        if (!loaded.Ok) state.SkipWithError(loaded.Error.c_str());
        // Every item into the store at once: the window takes them in slices on a timer, which
        // this store has not, and the memory of all of them is what is measured.
        store->store.AdoptItems(std::move(loaded.Items));
        store->store.FinishAdoption();
        store->Flush();
        state.PauseTiming();
        anonPerItem = (static_cast<double>(AnonResident()) - static_cast<double>(before)) /
                      static_cast<double>(d.count);
        // The bodies read back from their block files: saved again, the session is the file
        // it was restored from. Its bytes are read only after the memory was measured.
        std::ostringstream again;
        SaveSession(again, {}, store->store.Items());
        exact = exact && again.str() == d.bytes;
        store.reset();
        state.ResumeTiming();
    }
    if (!exact) state.SkipWithError("the restored session differs from the saved one");
    SetBytes(state);
    state.counters["anon_bytes_per_item"] = anonPerItem;
    state.counters["live_anon_bytes_per_item"] = d.liveAnonPerItem;
    state.counters["header_bytes_per_item"] = d.headerBytesPerItem;
}

void BM_ReadRaw(benchmark::State& state) {
    Fixture& d = Data();
    // The reference is the reading alone: the buffer exists (and is paged in) beforehand.
    std::string buffer(d.bytes.size(), '\0');
    for (auto _ : state) {
        std::ifstream in(d.session, std::ios::binary);
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        benchmark::DoNotOptimize(buffer.data());
    }
    SetBytes(state);
}

BENCHMARK(BM_WriteRaw)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SaveSession)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadRaw)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RestoreSession)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(argc, argv,
                         {{"save_to_raw_write", "BM_SaveSession", "BM_WriteRaw", true},
                          {"restore_to_raw_read", "BM_RestoreSession", "BM_ReadRaw", true}});
}
