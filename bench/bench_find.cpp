// The searches at scale, on the offscreen platform, each against a bare loop over the same data
// measured in the same run:
// - the quick filter over 1,000,000 rows of the flat grid (typed into the box, tested in slices,
//   then the rows rebuilt) against a loop that builds the same cell texts and scans them with
//   strcasestr;
// - Advanced Search over 1 GB of bodies (1,024 transactions of 1 MB in 32 KB packets, made of
//   the real captures' bodies) against memmem over the same packets, with and without match
//   case; the text searched is in no body, so both read everything.
// Read filter_ratio and search_ratio_*: the search's time over its reference. stall_ms is the
// longest the event loop waited while the search ran (a 1 ms timer's largest gap); it must stay
// below 200.
#include <benchmark/benchmark.h>
#include <string.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/UiSeams.h"
#include "find/FindGridDlg.h"
#include "grid/GridStream.h"
#include "grid_bench_items.h"
#include "ratio_reporter.h"
#include "test_item_har_source.h"

namespace {

constexpr const char* kFilterText = "file4242";  // about a hundred rows of the million
constexpr const char* kAbsent = "needle-not-in-any-body";
constexpr size_t kBodyItems = 1024;
constexpr size_t kBodyBytes = 1u << 20;

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The largest gap between the event loop's turns while it is running.
class StallMeter {
public:
    StallMeter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_clock.start();
        m_timer.start();
    }
    qint64 LongestMs() {
        m_longest = std::max(m_longest, m_clock.elapsed());
        return m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

class SilentPrompter final : public MessagePrompter {
public:
    int ShowDialog(bool, int, const std::string&, QWidget*) override { return IDOK; }
    int ShowSystemBox(const std::string&, int, bool) override { return IDOK; }
};

CGridStream& MillionRowGrid() {
    static CGridStream* grid = [] {
        auto* g = new CGridStream(Items());
        g->resize(1400, 900);
        g->show();
        for (uint32_t id = 1; id <= kRows; ++id) g->AddItem(Items().Find(id), 1000);
        g->RefreshKeepSelection(true);
        QCoreApplication::processEvents();
        return g;
    }();
    return *grid;
}

void BM_BareScanCellTexts(benchmark::State& state) {
    const VectorItems& items = Items();
    for (auto _ : state) {
        size_t hits = 0;
        for (uint32_t id = 1; id <= kRows; ++id) {
            for (const std::string& text : BareCellTexts(*items.Find(id))) {
                if (strcasestr(text.c_str(), kFilterText) != nullptr) {
                    ++hits;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(hits);
        state.counters["rows_shown"] = static_cast<double>(hits);
    }
}

void BM_QuickFilterMillionRows(benchmark::State& state) {
    CGridStream& grid = MillionRowGrid();
    QLineEdit* edit = grid.QuickFilter->Edit;
    for (auto _ : state) {
        StallMeter meter;
        const auto start = std::chrono::steady_clock::now();
        edit->setText(QString::fromLatin1(kFilterText));
        while (grid.QuickFilter->Filtering()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        const double filter = Seconds(start);
        const qint64 stall = meter.LongestMs();
        state.SetIterationTime(filter);
        state.counters["filter_s"] = filter;
        state.counters["stall_ms"] = static_cast<double>(stall);
        state.counters["longest_slice_ms"] =
            static_cast<double>(grid.QuickFilter->Task().LongestSliceMs());
        state.counters["rows_shown"] = grid.Grid->Model().rowCount();

        // Emptying the box shows every row again at once.
        StallMeter clearMeter;
        const auto clearStart = std::chrono::steady_clock::now();
        edit->clear();
        QCoreApplication::processEvents();
        state.counters["clear_s"] = Seconds(clearStart);
        state.counters["clear_stall_ms"] = static_cast<double>(clearMeter.LongestMs());
    }
}

// 1 GB of bodies made of the real captures' text bodies, one after the other, over and over.
const VectorItems& BodyItems() {
    static VectorItems* items = [] {
        std::string text;
        for (const auto& item : LoadHarItems(std::string(TW_SHARED_DATA_DIR) + "/har")) {
            if (item->ResponseContentType.find("text") == std::string::npos &&
                item->ResponseContentType.find("javascript") == std::string::npos &&
                item->ResponseContentType.find("json") == std::string::npos) {
                continue;
            }
            for (const ContentPacket& p : item->ResponseContent) {
                text.append(reinterpret_cast<const char*>(p.Data()),
                            static_cast<size_t>(p.Size));
            }
        }
        auto* source = new VectorItems;
        size_t at = 0;
        for (uint32_t id = 1; id <= kBodyItems; ++id) {
            auto item = std::make_unique<HttpItem>();
            item->Id = id;
            item->Url = "https://example.org/body/" + std::to_string(id);
            item->Host = "example.org";
            item->Method = "GET";
            item->Status = "200";
            item->RequestHeader = "GET /body/" + std::to_string(id) + " HTTP/1.1\r\n\r\n";
            item->ResponseHeader = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
            for (size_t done = 0; done < kBodyBytes; done += kMaxContentPacketSize) {
                std::string packet;
                while (packet.size() < kMaxContentPacketSize) {
                    const size_t n =
                        std::min(kMaxContentPacketSize - packet.size(), text.size() - at);
                    packet.append(text, at, n);
                    at = (at + n) % text.size();
                }
                AppendContentPacket(packet.data(), static_cast<int32_t>(packet.size()),
                                    item->ResponseContent);
            }
            source->Items.push_back(std::move(item));
        }
        return source;
    }();
    return *items;
}

void BM_MemmemBodies(benchmark::State& state) {
    const VectorItems& items = BodyItems();
    const size_t n = strlen(kAbsent);
    for (auto _ : state) {
        size_t hits = 0;
        for (const auto& item : items.Items) {
            for (const ContentPacket& p : item->ResponseContent) {
                if (memmem(p.Data(), static_cast<size_t>(p.Size), kAbsent, n)) ++hits;
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodyItems * kBodyBytes));
}

void BM_AdvancedSearchBodies(benchmark::State& state) {
    const bool matchCase = state.range(0) != 0;
    const VectorItems& items = BodyItems();
    CGridStream grid(items);
    grid.resize(1000, 700);
    grid.show();
    for (const auto& item : items.Items) grid.AddItem(item.get(), 1000);
    grid.RefreshKeepSelection(true);
    QCoreApplication::processEvents();
    SilentPrompter prompter;
    MessagePrompter* old = SetPrompter(&prompter);
    CFindGridContentDlg dialog;
    dialog.Grid = &grid;
    dialog.FindWhat->setText(QString::fromLatin1(kAbsent));
    dialog.FindWhere->setCurrentIndex(2);
    dialog.MatchCase->setChecked(matchCase);
    for (auto _ : state) {
        dialog.SearchPosition = 0;
        StallMeter meter;
        const auto start = std::chrono::steady_clock::now();
        dialog.FindButton->click();
        while (dialog.Searching()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double search = Seconds(start);
        state.SetIterationTime(search);
        state.counters["stall_ms"] = static_cast<double>(meter.LongestMs());
        state.counters["longest_slice_ms"] = static_cast<double>(dialog.Task().LongestSliceMs());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodyItems * kBodyBytes));
    SetPrompter(old);
}

}  // namespace

BENCHMARK(BM_BareScanCellTexts)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_QuickFilterMillionRows)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_MemmemBodies)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AdvancedSearchBodies)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    static char name[] = "bench_find";
    static char* qtArgv[] = {name, nullptr};
    new QApplication(qtArgc, qtArgv);  // lives to the end of the process
    return RunWithRatios(
        argc, argv,
        {{"filter_ratio", "BM_QuickFilterMillionRows", "BM_BareScanCellTexts"},
         {"search_ratio_match_case", "BM_AdvancedSearchBodies/1", "BM_MemmemBodies"},
         {"search_ratio_any_case", "BM_AdvancedSearchBodies/0", "BM_MemmemBodies"}});
}
