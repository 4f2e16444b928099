// The item store's own share of a capture: heap held per stored transaction beyond its header
// and body bytes, and the rate at which decoded records go into the store against decoding the
// same records into a sink that keeps nothing, in the same run.
//
// The traffic is the replay engine's generator (what bench_capture sends), with the records of
// five transactions interleaved as the engine's five slots deliver them, and the grids' flush
// run as often as the frame's timer would. The views take nothing, so what is held is the
// store's alone: items, their texts and packets, and the store's bookkeeping.
//
// Usage: bench_store [--benchmark_filter=...]
//   StoreMemory/N/B: N transactions with bodies of at most B bytes (0: the generator's own mix).
//   DecodeIntoNothing/B, DecodeIntoStore/B/P: the rate of records, bodies as above, P=1 at the
//   channel's pace; the CPU column is the feeding thread's own time, as the GUI thread's is in
//   the frame (paced, only that column means anything).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../tests/capture/null_sink.h"
#include "../tests/ui/decode_replay_record.h"
#include "../tests/ui/quiet_views.h"
#include "CaptureStore.h"
#include "HttpReader.h"
#include "PacketBlocks.h"
#include "ReplayRecords.h"
#include "TrafficGenerator.h"
#include "ratio_reporter.h"

namespace {

struct ArmedTimers final : ICaptureTimers {
    bool flushArmed = false;
    void Restart(CaptureTimer timer) override { flushArmed |= timer == TIMER_FLUSH; }
    void Kill(CaptureTimer timer) override {
        if (timer == TIMER_FLUSH) flushArmed = false;
    }
};

// Heap in use, the large blocks that malloc maps on their own and the blocks of body packets
// included.
size_t HeapInUse() {
    PacketBlocks::FinishUnmapping();
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd + static_cast<size_t>(PacketBlocks::MappedBytes());
}

constexpr size_t kChunk = 10000;  // transactions generated at a time, to keep the source small
constexpr size_t kSlots = 5;

// The records of transactions [first, first + count) of a long generated capture, five
// transactions at a time with their records taken in turn, as the engine's slots interleave them.
std::vector<ReplayRecord> ChunkRecords(size_t first, size_t count, size_t maxBody) {
    TrafficOptions options;
    options.Seed = 1 + first / kChunk;
    options.Count = count;
    options.FirstId = static_cast<uint32_t>(first + 1);
    // Each chunk starts after the one before: no transaction begins before the session.
    options.StartMs = 1700000000000 + static_cast<int64_t>(first) * 100;
    options.MaxBodySize = maxBody;
    const std::vector<ReplayTransaction> traffic = GenerateTraffic(options);
    std::vector<ReplayRecord> records;
    for (size_t group = 0; group < traffic.size(); group += kSlots) {
        std::vector<ReplayRecordList> lists;
        for (size_t i = group; i < std::min(group + kSlots, traffic.size()); ++i)
            lists.push_back(BuildRecords(traffic[i]));
        for (size_t turn = 0;; ++turn) {
            bool any = false;
            for (ReplayRecordList& list : lists) {
                if (turn >= list.Records.size()) continue;
                any = true;
                records.push_back(std::move(list.Records[turn]));
            }
            if (!any) break;
        }
    }
    return records;
}

// Decodes records into store, running the grids' flush as often as the frame's timer would: it
// fires every 50 ms, a few hundred records apart. Paced, the records come no faster than the
// channel brings them in the frame (some 50,000 a second), with the thread asleep in between
// as the GUI thread waits for the next: work other threads do for the store meanwhile is then
// off the feeding thread's processor time, as it is in the frame.
void Feed(const std::vector<ReplayRecord>& records, ChannelRecord& slot, CaptureStore& store,
          ArmedTimers& timers, bool paced = false) {
    size_t since = 0;
    size_t fed = 0;
    for (const ReplayRecord& record : records) {
        DecodeThroughSlot(record, slot, &store);
        if (paced && ++fed % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (++since >= 200 && timers.flushArmed) {
            store.OnTimer(TIMER_FLUSH);
            since = 0;
        }
    }
}

struct Held {
    size_t heap = 0;
    size_t payload = 0;
    size_t items = 0;
};

void StoreMemory(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    const size_t maxBody = static_cast<size_t>(state.range(1));
    Held held;
    for (auto _ : state) {
        AppSettings settings;
        QuietViews views;
        ArmedTimers timers;
        auto store = std::make_unique<CaptureStore>(settings, views, timers);
        auto slot = std::make_unique<ChannelRecord>();
        malloc_trim(0);
        const size_t heapBefore = HeapInUse();
        for (size_t first = 0; first < count; first += kChunk) {
            std::vector<ReplayRecord> records =
                ChunkRecords(first, std::min(kChunk, count - first), maxBody);
            Feed(records, *slot, *store, timers);
        }
        while (store->PendingNewCount() || store->PendingChangedCount()) store->FlushPendingItems();
        held.heap = HeapInUse() - heapBefore;
        held.items = store->Items().size();
        held.payload = 0;
        for (const HttpItem* item : store->Items()) {
            held.payload += item->RequestHeader.size() + item->ResponseHeader.size();
            for (const ContentPacket& p : item->RequestContent) held.payload += p.Size;
            for (const ContentPacket& p : item->ResponseContent) held.payload += p.Size;
        }
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(held.items);
    const double payload = static_cast<double>(held.payload) / n;
    state.counters["stored"] = n;
    state.counters["header_body_per_item"] = payload;
    state.counters["heap_per_item"] = static_cast<double>(held.heap) / n;
    state.counters["overhead_per_item"] = static_cast<double>(held.heap) / n - payload;
    state.counters["sizeof_HttpItem"] = sizeof(HttpItem);
}

// The same records into the store and into a sink that keeps nothing: the ratio of the two is
// the store's own cost per record, finding the item by id included. With bodies of at most
// B bytes (0: the generator's own, some 15 KB a transaction, where copying the bodies into
// fresh memory is most of the cost).
const std::vector<ReplayRecord>& RateRecords(size_t maxBody) {
    static std::map<size_t, std::vector<ReplayRecord>> records;
    auto it = records.find(maxBody);
    if (it == records.end())
        it = records.emplace(maxBody, ChunkRecords(0, maxBody == 0 ? 10000 : 20000, maxBody)).first;
    return it->second;
}

void DecodeIntoStore(benchmark::State& state) {
    const std::vector<ReplayRecord>& records = RateRecords(static_cast<size_t>(state.range(0)));
    const bool paced = state.range(1) != 0;
    auto slot = std::make_unique<ChannelRecord>();
    AppSettings settings;
    QuietViews views;
    ArmedTimers timers;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<CaptureStore>(settings, views, timers);
        state.ResumeTiming();
        Feed(records, *slot, *store, timers, paced);
        state.PauseTiming();
        store.reset();
        // A capture fills memory it never had: the freed pages go back, to be faulted in anew.
        malloc_trim(0);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records.size()));
}

void DecodeIntoNothing(benchmark::State& state) {
    const std::vector<ReplayRecord>& records = RateRecords(static_cast<size_t>(state.range(0)));
    auto slot = std::make_unique<ChannelRecord>();
    NullSink sink;
    for (auto _ : state) {
        for (const ReplayRecord& record : records) DecodeThroughSlot(record, *slot, &sink);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records.size()));
}

}  // namespace

BENCHMARK(StoreMemory)
    ->Args({100000, 0})
    ->Args({100000, 256})
    ->Args({1000000, 256})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeIntoNothing)->Arg(256)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeIntoStore)
    ->Args({256, 0})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return RunWithRatios(
        argc, argv,
        {{"store_to_nothing_small", "DecodeIntoStore/256/0", "DecodeIntoNothing/256"},
         {"store_to_nothing", "DecodeIntoStore/0/0", "DecodeIntoNothing/0"}});
}
