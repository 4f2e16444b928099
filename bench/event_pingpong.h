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

#include <string>

#include <windows.h>

#include "../tests/platform/child_process.h"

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
        for (auto _ : state) {
            SetEvent(ping);
            if (WaitForSingleObject(pong, 10000) != WAIT_OBJECT_0) {
                state.SkipWithError("lost a round trip");
                break;
            }
        }
        state.SetItemsProcessed(state.iterations());
        state.counters["round_trips_per_second"] = benchmark::Counter(
            static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    }
    partner.Kill();
    CloseHandle(ping);
    CloseHandle(pong);
}
