// Aggregating 1,000,000 transactions for the Diagrams charts, per key, per key pair and per
// second, against a bare loop that reads the same fields of the same transactions in the same
// run. The ratios printed at the end are the figures of interest, not the absolute times.
//
// The million pointers cycle through 50,000 distinct items made from the real captures (each
// with its own times), which keeps the working set well beyond the caches without holding a
// million copies of the captures' headers.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

#include "ChartFilters.h"
#include "ChartSettings.h"
#include "chart_bench_items.h"

namespace {

constexpr size_t kTransactions = 1'000'000;
constexpr size_t kDistinct = 50'000;

const std::vector<HttpItem*>& Transactions() {
    static std::vector<std::unique_ptr<HttpItem>> owned;
    static const std::vector<HttpItem*> items = [] {
        for (size_t i = 0; i < kDistinct; ++i) owned.push_back(ChartItem(i, 100));
        std::vector<HttpItem*> list;
        list.reserve(kTransactions);
        for (size_t i = 0; i < kTransactions; ++i) list.push_back(owned[i % kDistinct].get());
        return list;
    }();
    return items;
}

// Reads what the aggregation reads: the key texts, the timing block and the four sizes.
void BareLoop(benchmark::State& state) {
    const auto& items = Transactions();
    for (auto _ : state) {
        uint64_t sum = 0;
        for (const HttpItem* item : items) {
            sum += item->Host.size() + item->ResponseHeader.size() + item->Status.size() +
                   item->Method.size() + item->RequestHeader.size();
            sum += static_cast<uint64_t>(item->Times.GetStartTime() + item->Times.GetEndTime());
            sum += static_cast<uint64_t>(item->RequestContentSize + item->ResponseContentSize);
            sum += static_cast<unsigned char>(item->Host.empty() ? 0 : item->Host[0]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * items.size()));
}

void Build(benchmark::State& state, int style, int x1, int x2) {
    const auto& items = Transactions();
    ChartSettings s;
    s.ChartStyle = style;
    s.X1 = x1;
    s.X2 = x2;
    s.Y1 = 1;
    for (auto _ : state) {
        s.FreeData();
        if (style < 20)
            s.BuildGroupData(items);
        else if (style < 30)
            s.BuildStackedData(items);
        else
            s.BuildTimeData(items);
        benchmark::DoNotOptimize(s.Labels.data());
    }
    state.counters["labels"] = s.LabelCount();
    state.counters["series"] = s.SeriesCount();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * items.size()));
}

void FilterThenBuild(benchmark::State& state) {
    const auto& items = Transactions();
    ChartSettings s;
    s.ChartStyle = 16;
    s.X1 = GroupDomain;
    for (auto _ : state) {
        ChartFilterSet filters;
        filters.MethodFilter = "get";
        filters.RequestParamName = "User-Agent";
        filters.RequestParamValue = "Is Not Empty";
        s.FreeData();
        s.BuildGroupData(ChartFilter(filters).Apply(items));
        benchmark::DoNotOptimize(s.Labels.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * items.size()));
}

BENCHMARK(BareLoop)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Build, PerDomain, 16, GroupDomain, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Build, PerContentType, 16, GroupContentType, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Build, PerStatus, 16, GroupStatus, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Build, PerMethod, 16, GroupMethod, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Build, PerDomainAndContentType, 21, GroupDomain, GroupContentType)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Build, PerSecond, 31, GroupTime, 0)->Unit(benchmark::kMillisecond);
BENCHMARK(FilterThenBuild)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration, to print the ratios to the bare loop at the end.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (ChartSourceItems().empty()) {
        std::fprintf(stderr, "no HAR items\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto bare = reporter.times.find("BareLoop");
    if (bare == reporter.times.end() || bare->second <= 0) return 0;
    std::printf("\nTime per 1,000,000 transactions as a ratio to the bare loop (%.1f ms):\n",
                bare->second);
    for (const auto& [name, time] : reporter.times)
        if (name != "BareLoop") std::printf("  %-40s %6.1f x\n", name.c_str(), time / bare->second);
    benchmark::Shutdown();
    return 0;
}
