// Round trip between two processes: an event ping-pong through the kernel-object layer beside a
// bare futex ping-pong between the same two kinds of process. The ratio of the two is the cost
// of the layer (object lookup, state lock, waiter bookkeeping) over the kernel's own hand-over.
// Each is also taken with both processes kept on one processor, where every hand-over is a
// switch on that processor: the unpinned pair's rate depends on where the scheduler puts them
// far more than on the layer, so the pinned ratio is the one that shows the layer's cost.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <windows.h>

#include <string>

#include "../tests/platform/child_process.h"
#include "event_pingpong.h"
#include "pingpong_shared.h"
#include "ratio_reporter.h"

namespace {

void BM_EventPingPong(benchmark::State& state) { EventPingPong(state); }
void BM_EventPingPongOneProcessor(benchmark::State& state) {
    EventPingPong(state, Placement::OneProcessor);
}

void BareFutexPingPong(benchmark::State& state, Placement placement) {
    std::string name = "/tw_bench_futex_" + std::to_string(getpid());
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0 || ftruncate(fd, 4096) != 0) {
        state.SkipWithError("shm_open failed");
        return;
    }
    auto* word = static_cast<std::atomic<uint32_t>*>(
        mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    word->store(1);
    PingPongPlacement place(placement);
    ChildProcess partner({PINGPONG_PARTNER_PATH, "futex", name});
    if (partner.ReadLine() != "ready") {
        state.SkipWithError("partner did not start");
        return;
    }
    if (!place.Place(partner.pid())) {
        state.SkipWithError("could not place the partners on their processors");
        word->store(2);
        pingpong::FutexWake(word);
        partner.Wait();
        return;
    }
    for (auto _ : state) {
        word->store(0, std::memory_order_release);
        pingpong::FutexWake(word);
        pingpong::WaitForTurn(word, 1);
    }
    state.SetItemsProcessed(state.iterations());
    word->store(2);
    pingpong::FutexWake(word);
    partner.Wait();
    munmap(word, 4096);
    close(fd);
    shm_unlink(name.c_str());
}

void BM_BareFutexPingPong(benchmark::State& state) { BareFutexPingPong(state, Placement::Any); }
void BM_BareFutexPingPongOneProcessor(benchmark::State& state) {
    BareFutexPingPong(state, Placement::OneProcessor);
}

}  // namespace

BENCHMARK(BM_BareFutexPingPong)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_EventPingPong)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BareFutexPingPongOneProcessor)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_EventPingPongOneProcessor)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv) {
    return RunWithRatios(argc, argv,
                         {{"event_to_bare_futex", "BM_EventPingPong/", "BM_BareFutexPingPong/", true},
                          {"event_to_bare_futex_one_cpu", "BM_EventPingPongOneProcessor",
                           "BM_BareFutexPingPongOneProcessor", true}});
}
