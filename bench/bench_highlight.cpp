// Recolouring a million rows after the highlighting rules changed, on the offscreen platform.
// The grid holds 1,000,000 transactions under the built-in rules; a pass then changes the rules
// and has the grid show them (the highlighter takes the new rules, the rows are repainted).
//
// Read recolour_ratio: that pass over a bare loop that only visits every row once (its record,
// transaction id and item), measured in the same run. Only the rows on screen are worked out, so
// the pass costs a repaint whatever the number of rows: a few bare loops at a million rows, and
// well under a second. eager_ratio is what working out every highlighted cell of every row would
// cost instead, for comparison.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>

#include "AppSettings.h"
#include "grid/GridStream.h"
#include "grid/RowHighlighting.h"
#include "grid_bench_items.h"
#include "kit/reportcells.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Fixture {
    Fixture() : grid(Items()) {
        AppSettings defaults;
        defaults.ApplyDefaults();
        rules = defaults.Highlights;
        highlighter.SetRules(rules);
        grid.SetHighlighter(&highlighter);
        grid.resize(1400, 900);
        grid.show();
        for (uint32_t id = 1; id <= kRows; ++id) grid.AddItem(Items().Find(id), 1000);
        grid.RefreshKeepSelection(true);
        QCoreApplication::processEvents();
    }
    ~Fixture() { grid.SetHighlighter(nullptr); }
    std::vector<HighlightRule> rules;
    RowHighlighter highlighter;
    CGridStream grid;
};

Fixture& Grid() {
    static Fixture* fixture = new Fixture;  // lives to the end of the process
    return *fixture;
}

double g_iterate = 0;

// The reference: every row visited once, from its record to its item.
void BM_IterateRows(benchmark::State& state) {
    Fixture& f = Grid();
    const ReportModel& model = f.grid.Grid->Model();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        size_t found = 0;
        for (uint32_t record = 0; record < model.RecordCount(); ++record)
            found += Items().Find(model.ItemData(record)) != nullptr;
        benchmark::DoNotOptimize(found);
        g_iterate = Seconds(start);
        state.SetIterationTime(g_iterate);
    }
}

void BM_RecolourAfterRuleEdit(benchmark::State& state) {
    Fixture& f = Grid();
    int round = 0;
    for (auto _ : state) {
        // An edit of one rule, as the Highlight Rules pane makes it.
        std::vector<HighlightRule> edited = f.rules;
        edited[0].Color = (++round % 2) ? 0x0000FF : 0x00FF00;
        const auto start = std::chrono::steady_clock::now();
        f.highlighter.SetRules(edited);
        f.grid.RecolourRows();
        f.grid.Grid->View()->viewport()->repaint();
        const double seconds = Seconds(start);
        state.SetIterationTime(seconds);
        state.counters["recolour_s"] = seconds;
        if (g_iterate > 0) state.counters["recolour_ratio"] = seconds / g_iterate;
    }
}

// What recolouring every row up front would cost: each highlighted cell of each row worked out.
void BM_EagerEveryCell(benchmark::State& state) {
    Fixture& f = Grid();
    const ReportModel& model = f.grid.Grid->Model();
    std::vector<int> columns;
    for (int c = 0; c < model.ColumnCount(); ++c)
        if (f.highlighter.MayStyle(model.Column(c).Id)) columns.push_back(c);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        size_t styled = 0;
        for (uint32_t record = 0; record < model.RecordCount(); ++record)
            for (int c : columns)
                styled += model.data(model.IndexOfRecord(record, c), Qt::ForegroundRole).isValid();
        benchmark::DoNotOptimize(styled);
        const double seconds = Seconds(start);
        state.SetIterationTime(seconds);
        state.counters["styled_cells"] = static_cast<double>(styled);
        if (g_iterate > 0) state.counters["eager_ratio"] = seconds / g_iterate;
    }
}

}  // namespace

BENCHMARK(BM_IterateRows)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_RecolourAfterRuleEdit)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_EagerEveryCell)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    static char name[] = "bench_highlight";
    static char* qtArgv[] = {name, nullptr};
    new QApplication(qtArgc, qtArgv);  // lives to the end of the process
    benchmark::Initialize(&argc, argv);  // --help answers before the data is made
    Grid();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
