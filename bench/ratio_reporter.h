// The console report of a Google Benchmark program, followed by the ratios its opening comment
// promises: each a run's time per iteration over its reference's (or, for a speed, the
// reference's time over the run's), both from this run. A run is named by the start of its
// reported name ("BM_Save" matches "BM_Save/iterations:5").
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

class RatioReporter final : public benchmark::ConsoleReporter {
public:
    struct Ratio {
        const char* label;
        const char* run;        // the measured run
        const char* reference;  // the run it is set against
        bool speed = false;     // the run's speed as a part of the reference's
    };

    explicit RatioReporter(std::vector<Ratio> ratios) : m_ratios(std::move(ratios)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_times.emplace_back(run.benchmark_name(), run.GetAdjustedRealTime());
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        if (m_ratios.empty()) return;
        std::printf("\nRatios (time over the reference's, same run):\n");
        for (const Ratio& ratio : m_ratios) {
            const double run = Time(ratio.run), reference = Time(ratio.reference);
            if (run > 0 && reference > 0)
                std::printf("  %-28s %8.3f   (%s of %s over %s)\n", ratio.label,
                            ratio.speed ? reference / run : run / reference,
                            ratio.speed ? "speed" : "time", ratio.run, ratio.reference);
            else
                std::printf("  %-28s not measured (filtered out or failed)\n", ratio.label);
        }
    }

    // The time per iteration of the first run whose name starts with prefix; 0 when none ran.
    double Time(const std::string& prefix) const {
        for (const auto& [name, time] : m_times)
            if (name.compare(0, prefix.size(), prefix) == 0) return time;
        return 0;
    }

private:
    std::vector<Ratio> m_ratios;
    std::vector<std::pair<std::string, double>> m_times;
};

// The main of a benchmark program that prints ratios: Google Benchmark's flags (--help among
// them) and then the runs.
inline int RunWithRatios(int argc, char** argv, std::vector<RatioReporter::Ratio> ratios) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
