// The request grid at scale, on the offscreen platform: 1,000,000 transactions added in the
// batches the capture path hands over at 20,000 transactions per second (timer 4 runs every 50 ms
// and moves everything queued once more than 25 wait: 1,000 per batch), each batch followed by
// the refresh that keeps the selection and by one turn of the event loop; then a sort by a number
// column and by a text column, a grouping and a scroll to the end.
//
// The Structure grid takes the same rows into its URL tree (five hosts, 977 folders each, a
// leaf per transaction placed by name among its folder's leaves), in the same batches, with the
// longest, median and 99th-percentile batch in processor time and the batches over 50 ms; and
// again as a live capture of a few sites fills it: tens of thousands of leaves a folder under a
// few names, folders closed, fifty rows a batch.
//
// Read insert_ratio: the grid's insertion time over a bare list taking the same rows in the same
// batches, measured in the same run: a table model of item ids in a plain tree view, each batch
// one row insertion and one turn of the event loop, cell texts built only for the rows shown, as
// the grid builds them. Neither formats a text per row on insertion. rows_per_s must stay above 20,000, sort_text_s
// and group_s below half a second and sort_number_s below a quarter. A large text column is
// sorted by several threads: *_process_cpu_s counts every thread's processor time, *_cpu_s the
// GUI thread's. sort_*_ratio sets each sort's time against a bare std::stable_sort of the same
// keys gathered from the items in the same run. bytes_per_row is the grid's own memory (the items
// are built before).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QScrollBar>
#include <QTreeView>
#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HttpHelpers.h"
#include "grid/GridStream.h"
#include "grid/GridStructure.h"
#include "grid_bench_items.h"
#include "kit/reportcells.h"

namespace {

constexpr uint32_t kBatch = 1000;

// Large blocks (a million-row vector) are mapped on their own and counted apart from the arena.
size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Processor time of this thread: on a machine shared with other work the wall clock measures
// the neighbours as much as the grid, so each figure is given on both clocks.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The bare list's times by batch size, for the grids' insert ratios in the same run.
struct BareTimes {
    double seconds = 0, cpuSeconds = 0;
};
std::map<uint32_t, BareTimes> g_bare;

// The least a list of these rows needs: the ids, and a cell's text when the view shows it.
class BareRows final : public QAbstractTableModel {
public:
    explicit BareRows(const VectorItems& items) : m_items(items) {}
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_ids.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 12; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        const HttpItem* item = m_items.Find(m_ids[static_cast<size_t>(index.row())]);
        return QString::fromStdString(BareCellTexts(*item)[static_cast<size_t>(index.column())]);
    }
    void Append(uint32_t first, uint32_t last) {
        const int at = static_cast<int>(m_ids.size());
        beginInsertRows({}, at, at + static_cast<int>(last - first));
        for (uint32_t id = first; id <= last; ++id) m_ids.push_back(id);
        endInsertRows();
    }

private:
    const VectorItems& m_items;
    std::vector<uint32_t> m_ids;
};

// The reference: the same rows into the bare list, in batches of range(0) rows. A grid taking
// its rows in batches of another size gets no insert ratio: a plain view lays out all its rows
// after each batch, so its time depends on the batch size as much as on the rows.
void BM_BareListRows(benchmark::State& state) {
    const VectorItems& items = Items();
    const auto batch = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        BareRows rows(items);
        QTreeView view;
        view.setUniformRowHeights(true);
        view.setRootIsDecorated(false);
        view.setModel(&rows);
        view.resize(1400, 900);
        view.show();
        QCoreApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadCpuSeconds();
        for (uint32_t first = 1; first <= kRows; first += batch) {
            rows.Append(first, std::min(first + batch - 1, kRows));
            QCoreApplication::processEvents();
        }
        g_bare[batch] = {Seconds(start), ThreadCpuSeconds() - cpuStart};
    }
    state.counters["rows_per_s"] = benchmark::Counter(
        static_cast<double>(kRows), benchmark::Counter::kIsIterationInvariantRate);
}

// The insertion's figures: times, rates against the bare loop of the same run, memory per row.
void SetInsertCounters(benchmark::State& state, uint32_t batch, double insert, double insertCpu,
                       size_t heapBefore, size_t heapAfter) {
    const auto found = g_bare.find(batch);
    const BareTimes bare = found != g_bare.end() ? found->second : BareTimes{};
    state.SetIterationTime(insert);
    state.counters["insert_s"] = insert;
    state.counters["insert_cpu_s"] = insertCpu;
    state.counters["rows_per_s"] = kRows / insert;
    // The grid's insertion rate as a share of the bare list's: 1 would be no cost of its own.
    if (bare.seconds > 0) state.counters["insert_ratio"] = bare.seconds / insert;
    if (bare.cpuSeconds > 0) state.counters["insert_ratio_cpu"] = bare.cpuSeconds / insertCpu;
    state.counters["bytes_per_row"] =
        static_cast<double>(heapAfter - heapBefore) / static_cast<double>(kRows);
}

// The sorts' reference: the same million URLs and durations, taken from the items, URLs folded
// to lower case, ordered by std::stable_sort (what a plain sort of the raw values costs on this
// machine in this run).
double g_bareTextSortSeconds = 0, g_bareNumberSortSeconds = 0;

void BM_BareSorts(benchmark::State& state) {
    const VectorItems& items = Items();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::vector<std::pair<std::string, uint32_t>> texts;
        texts.reserve(kRows);
        for (uint32_t id = 1; id <= kRows; ++id) {
            std::string url = items.Find(id)->Url;
            for (char& c : url) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            texts.emplace_back(std::move(url), id);
        }
        std::stable_sort(texts.begin(), texts.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        benchmark::DoNotOptimize(texts.front());
        g_bareTextSortSeconds = Seconds(start);

        start = std::chrono::steady_clock::now();
        std::vector<std::pair<double, uint32_t>> numbers;
        numbers.reserve(kRows);
        for (uint32_t id = 1; id <= kRows; ++id)
            numbers.emplace_back(GetDurationSec(items.Find(id)), id);
        std::stable_sort(numbers.begin(), numbers.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        benchmark::DoNotOptimize(numbers.front());
        g_bareNumberSortSeconds = Seconds(start);
    }
    state.counters["text_sort_s"] = g_bareTextSortSeconds;
    state.counters["number_sort_s"] = g_bareNumberSortSeconds;
}

void BM_GridMillionRows(benchmark::State& state) {
    const VectorItems& items = Items();
    for (auto _ : state) {
        const size_t heapBefore = HeapInUse();
        CGridStream grid(items);
        grid.resize(1400, 900);
        grid.show();
        QCoreApplication::processEvents();

        auto start = std::chrono::steady_clock::now();
        double cpu = ThreadCpuSeconds();
        for (uint32_t first = 1; first <= kRows; first += kBatch) {
            for (uint32_t id = first; id < first + kBatch; ++id) grid.AddItem(items.Find(id), 1000);
            grid.RefreshKeepSelection(true);
            QCoreApplication::processEvents();
        }
        const double insert = Seconds(start);
        const double insertCpu = ThreadCpuSeconds() - cpu;
        const size_t heapAfter = HeapInUse();

        // One step with the event loop's turn after it (where the view lays its rows out), on
        // the three clocks.
        struct Timed {
            double Wall, Cpu, ProcessCpu;
        };
        auto timed = [](const auto& step) {
            const auto wall = std::chrono::steady_clock::now();
            const double thread = ThreadCpuSeconds(), process = ProcessCpuSeconds();
            step();
            QCoreApplication::processEvents();
            return Timed{Seconds(wall), ThreadCpuSeconds() - thread, ProcessCpuSeconds() - process};
        };
        const Timed sortNumber = timed(
            [&grid] { grid.Grid->SortBy(grid.ColumnById(COLUMN_DURATION), Qt::DescendingOrder); });
        const Timed sortText =
            timed([&grid] { grid.Grid->SortBy(grid.ColumnById(COLUMN_URL), Qt::AscendingOrder); });
        const Timed group =
            timed([&grid] { grid.Grid->AddGroupColumn(grid.ColumnById(COLUMN_DOMAIN)); });

        grid.Grid->RemoveGroupColumn(grid.ColumnById(COLUMN_DOMAIN));
        QCoreApplication::processEvents();
        start = std::chrono::steady_clock::now();
        grid.Grid->View()->scrollToBottom();
        QCoreApplication::processEvents();
        grid.Grid->View()->viewport()->repaint();
        const double scroll = Seconds(start);

        SetInsertCounters(state, kBatch, insert, insertCpu, heapBefore, heapAfter);
        state.counters["sort_number_s"] = sortNumber.Wall;
        state.counters["sort_text_s"] = sortText.Wall;
        state.counters["group_s"] = group.Wall;
        state.counters["scroll_end_s"] = scroll;
        state.counters["sort_number_cpu_s"] = sortNumber.Cpu;
        state.counters["sort_text_cpu_s"] = sortText.Cpu;
        state.counters["group_cpu_s"] = group.Cpu;
        state.counters["sort_number_process_cpu_s"] = sortNumber.ProcessCpu;
        state.counters["sort_text_process_cpu_s"] = sortText.ProcessCpu;
        state.counters["group_process_cpu_s"] = group.ProcessCpu;
        // The grid's sorts, selection and view included, against the plain sorts: below 1 is
        // faster than a bare std::stable_sort of the keys.
        if (g_bareTextSortSeconds > 0)
            state.counters["sort_text_ratio"] = sortText.Wall / g_bareTextSortSeconds;
        if (g_bareNumberSortSeconds > 0)
            state.counters["sort_number_ratio"] = sortNumber.Wall / g_bareNumberSortSeconds;
    }
}

// The Structure grid's insertion in batches of `batch` rows; `open`: every host shows its
// folders, as a user leaves the tree open.
void RunStructure(benchmark::State& state, const VectorItems& items, bool open, uint32_t batch) {
    for (auto _ : state) {
        const size_t heapBefore = HeapInUse();
        CGridStructure grid(items);
        grid.resize(1400, 900);
        grid.show();
        QCoreApplication::processEvents();
        if (open) {
            QObject::connect(&grid.Grid->Model(), &QAbstractItemModel::rowsInserted,
                             [&grid](const QModelIndex& parent) {
                                 if (!parent.isValid()) grid.Grid->View()->expandAll();
                             });
        }

        const auto start = std::chrono::steady_clock::now();
        const double cpu = ThreadCpuSeconds();
        std::vector<double> batchesCpu;
        batchesCpu.reserve(kRows / batch + 1);
        for (uint32_t first = 1; first <= kRows; first += batch) {
            const double batchCpu = ThreadCpuSeconds();
            const uint32_t last = std::min(first + batch - 1, kRows);
            for (uint32_t id = first; id <= last; ++id) grid.AddItem(items.Find(id), 1000);
            grid.RefreshKeepSelection(false);
            QCoreApplication::processEvents();
            batchesCpu.push_back(ThreadCpuSeconds() - batchCpu);
        }
        const double insert = Seconds(start);
        const double insertCpu = ThreadCpuSeconds() - cpu;
        const size_t heapAfter = HeapInUse();

        SetInsertCounters(state, batch, insert, insertCpu, heapBefore, heapAfter);
        // On a machine shared with other work a batch now and then takes several times its
        // usual time in any of its steps; the median and the 99th percentile show the batches'
        // own spread beside the longest.
        std::sort(batchesCpu.begin(), batchesCpu.end());
        state.counters["longest_batch_cpu_ms"] = batchesCpu.back() * 1e3;
        state.counters["median_batch_cpu_ms"] = batchesCpu[batchesCpu.size() / 2] * 1e3;
        state.counters["p99_batch_cpu_ms"] = batchesCpu[batchesCpu.size() * 99 / 100] * 1e3;
        state.counters["batches_over_50ms"] = static_cast<double>(
            batchesCpu.end() - std::upper_bound(batchesCpu.begin(), batchesCpu.end(), 0.05));
    }
}

void BM_StructureMillionRows(benchmark::State& state) {
    RunStructure(state, Items(), true, kBatch);
}

// The tree a live capture of a few sites makes: eight hosts and ten resources, so that a
// folder holds tens of thousands of leaves under a handful of names, each new leaf landing among
// them; the folders closed, as the grid starts; and the small batches the capture path places a
// turn of the event loop at a time. The items' URLs are changed for the run and put back after.
void BM_StructureFewFoldersMillionRows(benchmark::State& state) {
    static const char* const kPaths[] = {"/",
                                         "/index.html",
                                         "/assets/app.js",
                                         "/assets/site.css",
                                         "/api/v1/items",
                                         "/api/v1/user/profile",
                                         "/img/logo.png",
                                         "/img/photos/beach.jpg",
                                         "/feed.xml",
                                         "/downloads/package.bin"};
    VectorItems& items = Items();
    std::vector<std::array<ItemString, 3>> kept(items.Items.size());
    for (size_t i = 0; i < items.Items.size(); ++i) {
        HttpItem& item = *items.Items[i];
        const uint32_t mixed = item.Id * 2654435761u;  // spreads neighbours over sites and pages
        const uint32_t page = (mixed >> 16) % 10;
        kept[i] = {std::move(item.Host), std::move(item.Path), std::move(item.ExtraInfo)};
        item.Host = "site" + std::to_string((mixed >> 8) % 8) + ".example";
        item.Path = kPaths[page];
        item.ExtraInfo = page == 4 ? "?page=2&limit=50" : "";
    }
    RunStructure(state, items, false, 50);
    for (size_t i = 0; i < items.Items.size(); ++i) {
        HttpItem& item = *items.Items[i];
        item.Host = std::move(kept[i][0]);
        item.Path = std::move(kept[i][1]);
        item.ExtraInfo = std::move(kept[i][2]);
    }
}

}  // namespace

BENCHMARK(BM_BareListRows)->Arg(kBatch)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BareSorts)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GridMillionRows)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_StructureMillionRows)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_StructureFewFoldersMillionRows)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    static char name[] = "bench_grid";
    static char* qtArgv[] = {name, nullptr};
    new QApplication(qtArgc, qtArgv);  // lives to the end of the process
    benchmark::Initialize(&argc, argv);  // --help answers before the data is made
    Items();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
