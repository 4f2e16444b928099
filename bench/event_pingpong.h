// The reference most benchmarks here are read against: a round trip between two processes on a
// pair of auto-reset events through the kernel-object layer.
//
// Its rate depends on where the scheduler puts the two partners far more than on the layer: on a
// shared, loaded machine it moves between runs by up to four times (measured 77k to 380k round
// trips/s), fastest when both stay on one CPU and each wake-up is a hand-over there. A channel
// with a dozen threads over two processes never gets that, so read a rate ratio beside the
// processor time per round trip (the CPU column), which moves far less, and beside the two
// placements the scheduler chooses between, measured on purpose: both partners on one
// processor, and each on its own. A machine busy with other work leaves the scheduler no idle
// processor to spread the pair to, so there the unpinned rate comes near the first; on a quiet
// one it spreads them, and every wake-up crosses processors, which in a virtual machine costs
// an interrupt through the host and, for a halted processor, the host's wake-up as well.
#pragma once

#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <cstring>

#include <cstdio>
#include <string>

#include <windows.h>

#include "../tests/platform/child_process.h"

// Processor time (user and system) that process pid has used so far, in seconds; negative when
// it cannot be read. A child that has ended but was not waited for yet still reports its total.
inline double ProcessCpuSeconds(pid_t pid) {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f) return -1;
    char line[1024];
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!read) return -1;
    // The command name may hold spaces and parentheses: the fields start after the last ')'.
    const char* p = std::strrchr(line, ')');
    unsigned long utime = 0, stime = 0;
    if (!p || std::sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime,
                          &stime) != 2)
        return -1;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// How long a thread has waited, runnable, for a processor so far, in seconds; negative when it
// cannot be read. path: a schedstat file, /proc/thread-self/schedstat or /proc/PID/schedstat
// (a process's first thread). It also holds a wake-up's way to a processor that was halted.
inline double QueuedSeconds(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return -1;
    unsigned long long running = 0, waiting = 0;
    const bool read = std::fscanf(f, "%llu %llu", &running, &waiting) == 2;
    std::fclose(f);
    return read ? static_cast<double>(waiting) / 1e9 : -1;
}

// Where the two partners of a ping-pong run.
enum class Placement {
    Any,             // wherever the scheduler puts them
    OneProcessor,    // both on the processor the benchmark thread is on
    TwoProcessors,   // each on its own
};

// Keeps the calling thread, and optionally a child process, on chosen processors for its life,
// then gives the thread its processors back.
class PingPongPlacement final {
public:
    explicit PingPongPlacement(Placement placement) : m_placement(placement) {
        if (placement == Placement::Any) return;
        if (sched_getaffinity(0, sizeof m_saved, &m_saved) != 0) return;
        const int here = sched_getcpu();
        int other = -1;
        for (int cpu = 0; cpu < CPU_SETSIZE && other < 0; ++cpu)
            if (cpu != here && CPU_ISSET(cpu, &m_saved)) other = cpu;
        if (here < 0 || (placement == Placement::TwoProcessors && other < 0)) return;
        CPU_ZERO(&m_self);
        CPU_SET(here, &m_self);
        CPU_ZERO(&m_partner);
        CPU_SET(placement == Placement::OneProcessor ? here : other, &m_partner);
        m_pinned = sched_setaffinity(0, sizeof m_self, &m_self) == 0;
    }
    ~PingPongPlacement() {
        if (m_pinned) sched_setaffinity(0, sizeof m_saved, &m_saved);
    }
    PingPongPlacement(const PingPongPlacement&) = delete;
    PingPongPlacement& operator=(const PingPongPlacement&) = delete;

    // False when the placement could not be made (one processor only, or no permission).
    bool Place(pid_t partner) {
        if (m_placement == Placement::Any) return true;
        return m_pinned && sched_setaffinity(partner, sizeof m_partner, &m_partner) == 0;
    }

private:
    Placement m_placement;
    bool m_pinned = false;
    cpu_set_t m_saved{}, m_self{}, m_partner{};
};

inline void EventPingPong(benchmark::State& state, Placement placement = Placement::Any) {
    std::string suffix = std::to_string(getpid());
    std::string pingName = "Global\\tw_bench_ping_" + suffix;
    std::string pongName = "Global\\tw_bench_pong_" + suffix;
    HANDLE ping = CreateEventA(nullptr, FALSE, FALSE, pingName.c_str());
    HANDLE pong = CreateEventA(nullptr, FALSE, FALSE, pongName.c_str());
    PingPongPlacement place(placement);
    ChildProcess partner({PINGPONG_PARTNER_PATH, "events", pingName, pongName});
    if (partner.ReadLine() != "ready") {
        state.SkipWithError("partner did not start");
    } else if (!place.Place(partner.pid())) {
        state.SkipWithError("could not place the partners on their processors");
    } else {
        const std::string partnerSchedstat =
            "/proc/" + std::to_string(partner.pid()) + "/schedstat";
        const double partnerBefore = ProcessCpuSeconds(partner.pid());
        const double queuedBefore = QueuedSeconds("/proc/thread-self/schedstat");
        const double partnerQueuedBefore = QueuedSeconds(partnerSchedstat);
        for (auto _ : state) {
            SetEvent(ping);
            if (WaitForSingleObject(pong, 10000) != WAIT_OBJECT_0) {
                state.SkipWithError("lost a round trip");
                break;
            }
        }
        const double partnerAfter = ProcessCpuSeconds(partner.pid());
        const double queuedAfter = QueuedSeconds("/proc/thread-self/schedstat");
        const double partnerQueuedAfter = QueuedSeconds(partnerSchedstat);
        state.SetItemsProcessed(state.iterations());
        state.counters["round_trips_per_second"] = benchmark::Counter(
            static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        // The answering side's share (the CPU column is this side's): a waiter that spins
        // before it sleeps trades processor time for speed, and this shows the price.
        if (partnerBefore >= 0 && partnerAfter >= 0 && state.iterations() > 0)
            state.counters["partner_cpu_us_per_round_trip"] =
                (partnerAfter - partnerBefore) * 1e6 / static_cast<double>(state.iterations());
        // Both sides' time from being woken to running, a round trip.
        if (queuedBefore >= 0 && queuedAfter >= 0 && partnerQueuedBefore >= 0 &&
            partnerQueuedAfter >= 0 && state.iterations() > 0)
            state.counters["queued_us_per_round_trip"] =
                (queuedAfter - queuedBefore + partnerQueuedAfter - partnerQueuedBefore) * 1e6 /
                static_cast<double>(state.iterations());
    }
    partner.Kill();
    CloseHandle(ping);
    CloseHandle(pong);
}
