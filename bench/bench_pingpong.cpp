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

#include <chrono>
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

// The ping-pongs on one processor in turns, a slice of each at a time and their order turned
// every round: run one after the other, each over seconds, the pair's ratio moved from 0.76 to
// 1.09 on one binary pinned to one processor, as whatever else the host ran came and went; in
// turns, all meet it alike. Besides the bare futex, the reference is also taken with each sleep
// of the calling side bounded as the event's wait is (10 s), which has the kernel arm a timer
// for every sleep: event_to_timed_futex_in_turns is the layer's own cost, and
// event_to_bare_futex_in_turns that with the timer's (both speeds, as the other ratios).
void BM_PingPongsInTurnsOneProcessor(benchmark::State& state) {
    constexpr int kSlice = 2000;  // round trips of one kind in a row: a few milliseconds
    constexpr DWORD kTimeoutMs = 10000;
    const std::string suffix = std::to_string(getpid());
    const std::string wordName = "/tw_bench_futex_turns_" + suffix;
    const int fd = shm_open(wordName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0 || ftruncate(fd, 4096) != 0) {
        if (fd >= 0) close(fd);
        shm_unlink(wordName.c_str());
        state.SkipWithError("shm_open failed");
        return;
    }
    auto* word = static_cast<std::atomic<uint32_t>*>(
        mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    close(fd);
    word->store(1);
    const std::string pingName = "Global\\tw_bench_turns_ping_" + suffix;
    const std::string pongName = "Global\\tw_bench_turns_pong_" + suffix;
    HANDLE ping = CreateEventA(nullptr, FALSE, FALSE, pingName.c_str());
    HANDLE pong = CreateEventA(nullptr, FALSE, FALSE, pongName.c_str());
    PingPongPlacement place(Placement::OneProcessor);
    ChildProcess futexPartner({PINGPONG_PARTNER_PATH, "futex", wordName});
    ChildProcess eventPartner({PINGPONG_PARTNER_PATH, "events", pingName, pongName});
    // The futex partner opens the word by name: it stays until the partner has it mapped.
    const bool started = futexPartner.ReadLine() == "ready" && eventPartner.ReadLine() == "ready";
    shm_unlink(wordName.c_str());
    if (!started) {
        state.SkipWithError("partner did not start");
    } else if (!place.Place(futexPartner.pid()) || !place.Place(eventPartner.pid())) {
        state.SkipWithError("could not place the partners on their processors");
    } else {
        using Clock = std::chrono::steady_clock;
        Clock::duration futexTime{}, timedFutexTime{}, eventTime{};
        const timespec timeout{kTimeoutMs / 1000, 0};
        const auto futexSlice = [&](bool timed) {
            const auto start = Clock::now();
            for (int i = 0; i < kSlice; ++i) {
                word->store(0, std::memory_order_release);
                pingpong::FutexWake(word);
                if (timed)
                    pingpong::WaitForTurnWithin(word, 1, timeout);
                else
                    pingpong::WaitForTurn(word, 1);
            }
            (timed ? timedFutexTime : futexTime) += Clock::now() - start;
        };
        const auto eventSlice = [&] {
            const auto start = Clock::now();
            for (int i = 0; i < kSlice; ++i) {
                SetEvent(ping);
                if (WaitForSingleObject(pong, kTimeoutMs) != WAIT_OBJECT_0) return false;
            }
            eventTime += Clock::now() - start;
            return true;
        };
        bool eventFirst = false;
        for (auto _ : state) {
            if (eventFirst && !eventSlice()) break;
            futexSlice(eventFirst);
            futexSlice(!eventFirst);
            if (!eventFirst && !eventSlice()) break;
            eventFirst = !eventFirst;
        }
        const auto ns = [&state](Clock::duration total) {
            return static_cast<double>(
                       std::chrono::duration_cast<std::chrono::nanoseconds>(total).count()) /
                   (static_cast<double>(state.iterations()) * kSlice);
        };
        if (eventTime.count() > 0 && futexTime.count() > 0 && timedFutexTime.count() > 0) {
            state.counters["futex_ns_per_round_trip"] = ns(futexTime);
            state.counters["timed_futex_ns_per_round_trip"] = ns(timedFutexTime);
            state.counters["event_ns_per_round_trip"] = ns(eventTime);
            const auto ratio = [](Clock::duration reference, Clock::duration run) {
                return static_cast<double>(reference.count()) / static_cast<double>(run.count());
            };
            state.counters["event_to_bare_futex_in_turns"] = ratio(futexTime, eventTime);
            state.counters["event_to_timed_futex_in_turns"] = ratio(timedFutexTime, eventTime);
        } else {
            state.SkipWithError("lost a round trip");
        }
    }
    word->store(2);
    pingpong::FutexWake(word);
    futexPartner.Wait();
    eventPartner.Kill();
    CloseHandle(ping);
    CloseHandle(pong);
    munmap(word, 4096);
}

BENCHMARK(BM_BareFutexPingPong)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_EventPingPong)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BareFutexPingPongOneProcessor)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_EventPingPongOneProcessor)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PingPongsInTurnsOneProcessor)->UseRealTime()->MinTime(4.0);

int main(int argc, char** argv) {
    return RunWithRatios(argc, argv,
                         {{"event_to_bare_futex", "BM_EventPingPong/", "BM_BareFutexPingPong/", true},
                          {"event_to_bare_futex_one_cpu", "BM_EventPingPongOneProcessor",
                           "BM_BareFutexPingPongOneProcessor", true}});
}
