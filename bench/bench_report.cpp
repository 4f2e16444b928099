// The report of 100,000 transactions (the real captures' transactions repeated, so URLs and
// header blocks have real lengths) written as an HTML page, a TSV file and a workbook, with every
// fixed column and the two default custom header columns, on the offscreen platform.
//
// Read ratio: the export's time over writing the same bytes (the finished file read back into
// memory) with one fwrite to the same folder, measured in the same iteration; longest_stall_ms:
// the longest the event loop waited while the export ran from it (for the tab, the first screen
// included), longest_stall_cpu_ms the same in the GUI thread's processor time. The export's time
// covers the whole run: copying the item list, building every cell text, escaping or cleaning
// it, writing beside the target, syncing and renaming.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QPrinter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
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
#include "ReportPreview.h"
#include "app/UiSeams.h"
#include "event_loop_stall.h"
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
    double stallSum = 0;
    double stallCpuSum = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        // Run from the event loop, as a command runs, so that the longest wait of the loop
        // meanwhile shows how responsive the window stays.
        bool done = false;
        const auto start = std::chrono::steady_clock::now();
        QTimer::singleShot(0, [&] {
            if (!(report.*run)(path)) state.SkipWithError("export failed");
            done = true;
        });
        const EventLoopStall stall = PumpMeasuringStalls([&] { return done; });
        const double exported = SecondsSince(start);
        stallSum += stall.wallMs / 1000.0;
        stallCpuSum += stall.cpuMs / 1000.0;

        const std::string written = ReadWholeFile(path);
        bytes = written.size();
        const double reference = FwriteSeconds(copy, written);

        state.SetIterationTime(exported);
        ratioSum += exported / reference;
    }
    SetShellRunner(old);
    state.counters["ratio"] = ratioSum / static_cast<double>(state.iterations());
    state.counters["longest_stall_ms"] = 1000 * stallSum / static_cast<double>(state.iterations());
    state.counters["longest_stall_cpu_ms"] =
        1000 * stallCpuSum / static_cast<double>(state.iterations());
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["rows"] = static_cast<double>(Items().items.size());
}

void BM_ReportHtml(benchmark::State& state) { RunExport(state, &CReportCtrl::ExportHtml, "html"); }
void BM_ReportTsv(benchmark::State& state) { RunExport(state, &CReportCtrl::ExportTsv, "tsv"); }
void BM_ReportExcel(benchmark::State& state) {
    RunExport(state, &CReportCtrl::ExportExcel, "xlsx");
}

// Resident memory of the process in MB.
double ResidentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

// What the Reports tab costs when it is opened, through the calls a tab switch makes on a
// visible window: the first screen (ShowReport returns and the window has painted), then the
// rest of the run and the header lists made from the event loop, the longest the loop waited
// meanwhile, the memory the run added and what stayed after the capture's items were let go.
// The reference is writing the same report as an HTML file.
void BM_ReportTabOpened(benchmark::State& state) {
    const std::vector<HttpItem*> items(Items().items.begin(),
                                       Items().items.begin() + state.range(0));
    QTemporaryDir folder;
    const std::string path = (folder.path() + "/page.html").toStdString();
    double firstSum = 0, stallSum = 0, stallCpuSum = 0, writeSum = 0, addedSum = 0, keptSum = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const double before = ResidentMb();
        CReportCtrl report(&items);
        report.resize(1200, 800);
        report.show();
        report.LoadSettings();
        for (int type = 1; type <= kReportFixedColumnCount; ++type)
            report.SetColumnFlag(type, true);
        QCoreApplication::processEvents();
        // Opened from the event loop, as the tab switch is: the wait measured from the pump's
        // start takes in the first screen like every later step.
        double first = 0;
        QTimer::singleShot(0, [&] {
            const auto start = std::chrono::steady_clock::now();
            report.ShowReport(items.front()->Times.GetStartTime(), 0);
            report.repaint();  // the first screen painted, as the window's next paint does
            first = SecondsSince(start);
        });
        const EventLoopStall stall =
            PumpMeasuringStalls([&] { return first > 0 && !report.Building(); });
        const double added = ResidentMb() - before;
        report.NoteItemsCleared();
        const double kept = ResidentMb() - before;

        const auto writeStart = std::chrono::steady_clock::now();
        report.ExportHtml(path);
        const double written = SecondsSince(writeStart);
        state.SetIterationTime(first);
        firstSum += first;
        stallSum += stall.wallMs / 1000.0;
        stallCpuSum += stall.cpuMs / 1000.0;
        writeSum += written;
        addedSum += added;
        keptSum += kept;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["first_screen_ms"] = 1000 * firstSum / n;
    state.counters["longest_stall_ms"] = 1000 * stallSum / n;
    state.counters["longest_stall_cpu_ms"] = 1000 * stallCpuSum / n;
    state.counters["write_html_ms"] = 1000 * writeSum / n;
    state.counters["first_screen_to_write"] = firstSum / writeSum;
    state.counters["stall_to_write"] = stallSum / writeSum;
    state.counters["added_MB"] = addedSum / n;
    state.counters["kept_after_clear_MB"] = keptSum / n;
    state.counters["rows"] = static_cast<double>(items.size());
}

// Shows the report of the items with every column, as the window does, and lets it build.
void ShowWholeReport(CReportCtrl& report, const std::vector<HttpItem*>& items) {
    report.resize(1200, 800);
    report.show();
    report.LoadSettings();
    for (int type = 1; type <= kReportFixedColumnCount; ++type) report.SetColumnFlag(type, true);
    report.ShowReport(items.front()->Times.GetStartTime(), 0);
    PumpMeasuringStalls([&] { return !report.Building(); });
}

// Printing the report of 100,000 rows to a PDF file: the longest the event loop waited while
// the pages were drawn (the print lets it run between steps), against writing the HTML file.
void BM_ReportPrinted(benchmark::State& state) {
    const std::vector<HttpItem*>& items = Items().items;
    QTemporaryDir folder;
    CReportCtrl report(&items);
    ShowWholeReport(report, items);
    double stallSum = 0, stallCpuSum = 0, printSum = 0, writeSum = 0;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(folder.path() + "/report.pdf");
        report.ChoosePageOrientation(printer);
        bool done = false;
        const auto start = std::chrono::steady_clock::now();
        QTimer::singleShot(0, [&] {
            report.PrintTo(printer);
            done = true;
        });
        const EventLoopStall stall = PumpMeasuringStalls([&] { return done; });
        const double printed = SecondsSince(start);
        const auto writeStart = std::chrono::steady_clock::now();
        report.ExportHtml((folder.path() + "/page.html").toStdString());
        writeSum += SecondsSince(writeStart);
        state.SetIterationTime(printed);
        stallSum += stall.wallMs / 1000.0;
        stallCpuSum += stall.cpuMs / 1000.0;
        printSum += printed;
    }
    state.counters["longest_stall_ms"] = 1000 * stallSum / static_cast<double>(state.iterations());
    state.counters["longest_stall_cpu_ms"] =
        1000 * stallCpuSum / static_cast<double>(state.iterations());
    state.counters["print_to_write"] = printSum / writeSum;
    state.counters["stall_to_write"] = stallSum / writeSum;
}

// The print preview of the report (10,000 and 100,000 rows), opened from the event loop as the
// command opens it, then driven as a reader does: to pages spread over the whole report and the
// last one, zoomed out as far as it goes (the most pages in sight at once) and back. Reports the
// longest the event loop waited meanwhile, how long until the first page was drawn, and the
// resident memory the preview added at its largest (sampled at every step), against the pages
// of the report. range(0): rows; the memory added is to stay the same for ten times the pages.
void BM_ReportPreview(benchmark::State& state) {
    const std::vector<HttpItem*> items(Items().items.begin(),
                                       Items().items.begin() + state.range(0));
    CReportCtrl report(&items);
    ShowWholeReport(report, items);
    double stallSum = 0, stallCpuSum = 0, openSum = 0, addedSum = 0;
    int pages = 0;
    long long painted = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const double before = ResidentMb();
        double peak = before;
        bool done = false;
        double opened = 0;
        int step = 0;
        const auto start = std::chrono::steady_clock::now();
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<ReportPreviewDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->View().PagesPainted() == 0) return;
            if (opened == 0) opened = SecondsSince(start);
            peak = std::max(peak, ResidentMb());
            ReportPreviewView& view = dialog->View();
            pages = dialog->PageCount();
            constexpr int kSpread = 24;
            if (step < kSpread) {
                view.ShowPage(
                    static_cast<int>(static_cast<long long>(pages - 1) * step / (kSpread - 1)));
            } else if (step == kSpread) {
                view.SetZoom(ReportPreviewView::kMinZoom);
            } else if (step == kSpread + 1) {
                view.ShowPage(pages / 2);
            } else if (step == kSpread + 2) {
                view.SetZoom(1.0);
            } else {
                painted = view.PagesPainted();
                dialog->close();
                driver.stop();
            }
            ++step;
        });
        driver.start();
        QTimer::singleShot(0, [&] {
            report.PrintPreview();
            done = true;
        });
        const EventLoopStall stall = PumpMeasuringStalls([&] { return done; });
        const double total = SecondsSince(start);
        state.SetIterationTime(total);
        stallSum += stall.wallMs / 1000.0;
        stallCpuSum += stall.cpuMs / 1000.0;
        openSum += opened;
        addedSum += peak - before;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["longest_stall_ms"] = 1000 * stallSum / n;
    state.counters["longest_stall_cpu_ms"] = 1000 * stallCpuSum / n;
    state.counters["first_page_ms"] = 1000 * openSum / n;
    state.counters["added_MB"] = addedSum / n;
    state.counters["pages"] = pages;
    state.counters["pages_drawn"] = static_cast<double>(painted);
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
BENCHMARK(BM_ReportPreview)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK(BM_ReportPrinted)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ReportHtml)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_ReportTsv)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_ReportExcel)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    static char name[] = "bench_report";
    static char* qtArgv[] = {name, nullptr};
    new QApplication(qtArgc, qtArgv);    // lives to the end of the process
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
