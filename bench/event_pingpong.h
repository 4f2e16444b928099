// The reference most benchmarks here are read against: a round trip between two processes on a
// pair of auto-reset events through the kernel-object layer.
//
// Its rate depends on where the scheduler puts the two partners far more than on the layer: on a
// shared, loaded machine it moves between runs by up to four times (measured 77k to 380k round
// trips/s), fastest when both stay on one CPU and each wake-up is a hand-over there. A channel
// with a dozen threads over two processes never gets that, so read a rate ratio beside the
// processor time per round trip (the CPU column), which moves far less.
#pragma once

#include <benchmark/benchmark.h>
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

inline void EventPingPong(benchmark::State& state) {
    std::string suffix = std::to_string(getpid());
    std::string pingName = "Global\\tw_bench_ping_" + suffix;
    std::string pongName = "Global\\tw_bench_pong_" + suffix;
    HANDLE ping = CreateEventA(nullptr, FALSE, FALSE, pingName.c_str());
    HANDLE pong = CreateEventA(nullptr, FALSE, FALSE, pongName.c_str());
    ChildProcess partner({PINGPONG_PARTNER_PATH, "events", pingName, pongName});
    if (partner.ReadLine() != "ready") {
        state.SkipWithError("partner did not start");
    } else {
        const double partnerBefore = ProcessCpuSeconds(partner.pid());
        for (auto _ : state) {
            SetEvent(ping);
            if (WaitForSingleObject(pong, 10000) != WAIT_OBJECT_0) {
                state.SkipWithError("lost a round trip");
                break;
            }
        }
        const double partnerAfter = ProcessCpuSeconds(partner.pid());
        state.SetItemsProcessed(state.iterations());
        state.counters["round_trips_per_second"] = benchmark::Counter(
            static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        // The answering side's share (the CPU column is this side's): a waiter that spins
        // before it sleeps trades processor time for speed, and this shows the price.
        if (partnerBefore >= 0 && partnerAfter >= 0 && state.iterations() > 0)
            state.counters["partner_cpu_us_per_round_trip"] =
                (partnerAfter - partnerBefore) * 1e6 / static_cast<double>(state.iterations());
    }
    partner.Kill();
    CloseHandle(ping);
    CloseHandle(pong);
}
