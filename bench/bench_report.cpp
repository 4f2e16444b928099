// The report of 100,000 transactions (the real captures' transactions repeated, so URLs and
// header blocks have real lengths) written as an HTML page, a TSV file and a workbook, with every
// fixed column and the two default custom header columns, on the offscreen platform.
//
// Read ratio: the export's time over writing the same bytes (the finished file read back into
// memory) with one fwrite to the same folder, measured in the same iteration. The export's time
// covers the whole run: copying the item list, building every cell text, escaping or cleaning
// it, writing beside the target, syncing and renaming.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CaptureStore.h"
#include "HarReader.h"
#include "HttpHelpersHeaders.h"
#include "ReportCtrl.h"
#include "app/UiSeams.h"
#include "write_reference.h"

namespace {

constexpr uint32_t kItems = 100000;

struct Session {
    std::vector<std::unique_ptr<HttpItem>> owned;
    std::vector<HttpItem*> items;
};

Session& Items() {
    static Session* session = [] {
        std::vector<ReplayTransaction> real;
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(
                 std::filesystem::path(TW_SHARED_DATA_DIR) / "har")) {
            if (entry.path().extension() == ".har") files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            const HarContents har = ReadHarFile(file);
            if (har.Ok) real.insert(real.end(), har.Transactions.begin(), har.Transactions.end());
        }
        auto* s = new Session;
        if (real.empty()) return s;
        s->owned.reserve(kItems);
        for (uint32_t id = 1; id <= kItems; ++id) {
            const ReplayTransaction& t = real[id % real.size()];
            auto item = std::make_unique<HttpItem>();
            item->Id = id;
            item->Times = t.Times;
            CaptureStore::SetItemUrl(*item, &t.Url, t.Times);
            item->UserName = t.UserName;
            item->AppName = t.AppName + " *64";
            item->RequestHeader = t.RequestHeader;
            item->Method = GetRequestMethod(t.RequestHeader);
            item->RequestContentSize = t.RequestContentSize;
            item->Status = t.Status;
            item->ResponseHeader = t.ResponseHeader;
            item->HttpVersion = GetHttpVersion(t.ResponseHeader);
            item->ResponseContentSize = t.ResponseContentSize;
            s->items.push_back(item.get());
            s->owned.push_back(std::move(item));
        }
        return s;
    }();
    return *session;
}

using Export = bool (CReportCtrl::*)(const std::string&);

void RunExport(benchmark::State& state, Export run, const char* extension) {
    QTemporaryDir folder;
    CReportCtrl report(&Items().items);
    report.LoadSettings();
    for (int type = 1; type <= kReportFixedColumnCount; ++type) report.SetColumnFlag(type, true);
    report.SetCustomHeader(0, "Host");
    report.SetCustomHeader(3, "Content-Type");
    // The shell would open the workbook: nobody is to see it here.
    struct NoShell final : ShellRunner {
        bool Open(const std::string&) override { return true; }
        bool Run(const std::string&, const std::vector<std::string>&) override { return true; }
    } noShell;
    ShellRunner* old = SetShellRunner(&noShell);
    const std::string path = (folder.path() + "/report.").toStdString() + extension;
    const std::string copy = (folder.path() + "/copy.").toStdString() + extension;
    double ratioSum = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!(report.*run)(path)) state.SkipWithError("export failed");
        const double exported = SecondsSince(start);

        const std::string written = ReadWholeFile(path);
        bytes = written.size();
        const double reference = FwriteSeconds(copy, written);

        state.SetIterationTime(exported);
        ratioSum += exported / reference;
    }
    SetShellRunner(old);
    state.counters["ratio"] = ratioSum / static_cast<double>(state.iterations());
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["rows"] = static_cast<double>(Items().items.size());
}

void BM_ReportHtml(benchmark::State& state) { RunExport(state, &CReportCtrl::ExportHtml, "html"); }
void BM_ReportTsv(benchmark::State& state) { RunExport(state, &CReportCtrl::ExportTsv, "tsv"); }
void BM_ReportExcel(benchmark::State& state) {
    RunExport(state, &CReportCtrl::ExportExcel, "xlsx");
}

// What the Reports tab costs when it is opened: the header lists refilled, the report written
// and laid out in the window, for a part of the items (ratio: over writing the same page alone).
void BM_ReportTabOpened(benchmark::State& state) {
    const std::vector<HttpItem*> items(Items().items.begin(),
                                       Items().items.begin() + state.range(0));
    CReportCtrl report(&items);
    report.resize(1200, 800);
    report.LoadSettings();
    QTemporaryDir folder;
    const std::string path = (folder.path() + "/page.html").toStdString();
    double ratioSum = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        report.ShowReport(items.front()->Times.GetStartTime(), 0);
        if (report.ReportFilePath().empty()) state.SkipWithError("nothing shown");
        QCoreApplication::processEvents();
        const double shown = SecondsSince(start);
        const auto writeStart = std::chrono::steady_clock::now();
        report.ExportHtml(path);
        const double written = SecondsSince(writeStart);
        state.SetIterationTime(shown);
        ratioSum += shown / written;
    }
    state.counters["ratio_to_writing"] = ratioSum / static_cast<double>(state.iterations());
    state.counters["rows"] = static_cast<double>(items.size());
}

}  // namespace

BENCHMARK(BM_ReportTabOpened)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK(BM_ReportHtml)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_ReportTsv)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_ReportExcel)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    static char name[] = "bench_report";
    static char* qtArgv[] = {name, nullptr};
    new QApplication(qtArgc, qtArgv);  // lives to the end of the process
    benchmark::Initialize(&argc, argv);  // --help answers before the data is made
    // A profile of its own: the report saves its choices at every run.
    static QTemporaryDir profile;
    QCoreApplication::setOrganizationName("Quorvane");
    QCoreApplication::setApplicationName("TracewellPro");
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profile.path());
    if (Items().items.size() != kItems) {
        std::fprintf(stderr, "the shared captures were not found\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
