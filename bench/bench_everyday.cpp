// Everyday work in the main window with a session of N real-capture transactions (offscreen),
// each figure beside a reference taken in the same run:
//
// 1. Every row selected, then each right-hand pane brought on show in turn: the event loop's
//    longest stall (against the 100 ms a window may take), and the heap the panes added.
// 2. The processor time the window takes while idle with every row selected, against the same
//    window idle and empty at the start.
// 3. Resident memory after Clear, after the live session and after a restored one, against the
//    fresh window's.
// 4. The longest gap between two turns of the event loop during Save Session, Restore Session
//    and Export to Excel, and during a theme switch.
//
// Stalls are taken on the wall clock and in the GUI thread's processor time (on a busy machine
// the first counts other processes too).
//
// Usage: bench_everyday [N]   (default 100000)
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <fstream>
#include <string>

#include "ChartPanes.h"
#include "GridExportCommands.h"
#include "app/UiSeams.h"
#include "bench_args.h"
#include "event_loop_stall.h"
#include "frame/FrameCapture.h"
#include "frame/FrameIds.h"
#include "frame/MainFrame.h"
#include "grid/GridStream.h"
#include "kit/dockpane.h"
#include "kit/ribboncommands.h"
#include "pane/PaneToolsBase.h"
#include "real_traffic.h"

namespace {

double ResidentMb() {
    long pages = 0, resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

double HeapMb() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / 1048576.0;
}

double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void PumpFor(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Processor time of the whole process per second of wall clock while the loop waits for events.
double IdleCpuPercent(int seconds) {
    const double before = ProcessCpuMs();
    QDeadlineTimer deadline(seconds * 1000);
    QTimer wake;  // the loop must come back to look at the deadline
    wake.start(100);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return (ProcessCpuMs() - before) / (seconds * 10.0);
}

// Runs work from the event loop and measures the loop's longest stall until work has returned,
// done() holds and the loop has run a while more (the paints that follow the work count too).
EventLoopStall StallOf(const std::function<void()>& work, const std::function<bool()>& done) {
    bool returned = false;
    QElapsedTimer since;
    QTimer::singleShot(0, [&] {
        work();
        returned = true;
        since.start();
    });
    return PumpMeasuringStalls([&] { return returned && since.elapsed() >= 100 && done(); });
}

class BenchFiles final : public FileChooser {
public:
    std::string path;
    std::string ChooseSaveFile(QWidget*, const std::string&, const std::string&,
                               const std::string&) override {
        return path;
    }
    std::string ChooseOpenFile(QWidget*, const std::string&, const std::string&,
                               const std::string&) override {
        return path;
    }
};

class BenchShell final : public ShellRunner {
public:
    bool Open(const std::string&) override { return true; }
    bool Run(const std::string&, const std::vector<std::string>&) override { return true; }
};

class BenchPrompter final : public MessagePrompter {
public:
    int ShowDialog(bool, int, const std::string&, QWidget*) override { return 1; }  // IDOK
    int ShowSystemBox(const std::string&, int, bool) override { return 1; }
};

template <class Dlg>
bool ChartFilled(DockPane* dock) {
    auto* host =
        dock && dock->HasWindow() ? dynamic_cast<CPaneToolsBase<Dlg>*>(dock->widget()) : nullptr;
    return host && !host->Dialog.Filling() && host->Dialog.Model().rowCount() > 0;
}

void Trigger(CMainFrame& frame, int command) {
    frame.UpdateCommandStates();
    if (QAction* action = frame.Commands()->Action(command)) action->trigger();
}

void PrintStall(const char* what, const EventLoopStall& stall) {
    std::printf("  %-34s longest stall %6.0f ms wall, %6.1f ms processor (ratio to 100 ms %.2f)\n",
                what, stall.wallMs, stall.cpuMs, stall.cpuMs / 100.0);
}

}  // namespace

constexpr const char* kUsage =
    "Usage: bench_everyday [N]   (default 100000)\n"
    "  Everyday work in the main window with a session of N real-capture transactions: stalls\n"
    "  when panes show every row selected, idle processor time, resident memory after Clear\n"
    "  and restore, and stalls during Save Session, Restore Session, Export and a theme switch.\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    double count = 0;
    if (!ReadPositive(argc, argv, 1, 100000, count, kUsage)) return 2;
    setenv("TW_KOBJ_NAMESPACE", ("bench-everyday-" + std::to_string(getpid())).c_str(), 1);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const auto n = static_cast<size_t>(count);
    QApplication app(argc, argv);
    QTemporaryDir profile;
    QTemporaryDir files;
    setenv("PROGRAMDATA", profile.path().toLocal8Bit().constData(), 1);
    QCoreApplication::setOrganizationName("Quorvane");
    QCoreApplication::setApplicationName("TracewellPro");
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profile.path());
    BenchFiles chooser;
    BenchShell shell;
    BenchPrompter prompter;
    SetFileChooser(&chooser);
    SetShellRunner(&shell);
    SetPrompter(&prompter);

    AppSettings settings;
    CMainFrame frame(settings);
    AddGridExports(frame.Seams());
    if (!frame.Create()) return 1;
    frame.resize(1400, 900);
    frame.show();
    PumpFor(500);
    const double freshRss = ResidentMb();
    const double freshIdle = IdleCpuPercent(3);
    std::printf("fresh window: %.0f MB resident, idle %.2f %% of a processor\n", freshRss,
                freshIdle);

    {
        const std::vector<ReplayTransaction> traffic = RealTraffic(n);
        FeedLive(traffic, frame.Store());
    }
    // The traffic's own copy is the benchmark's, not the window's.
    malloc_trim(0);
    QDeadlineTimer placed(600000);
    while (!placed.hasExpired() &&
           (frame.Store().PendingNewCount() || frame.Store().PendingChangedCount() ||
            frame.Capture()->PlacingRows()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    PumpFor(500);
    std::printf("session: %zu transactions, %.0f MB resident\n", frame.Store().Items().size(),
                ResidentMb());

    // 1. Every row selected, each pane on show in turn.
    std::printf("1. every row selected, each pane shown:\n");
    QTreeView* grid = frame.StreamGrid()->Grid->View();
    grid->setFocus();
    const double heapBefore = HeapMb();
    PrintStall("select all", StallOf([&] { grid->selectAll(); }, [] { return true; }));
    PumpFor(300);
    struct Pane {
        int id;
        const char* name;
        bool (*filled)(DockPane*);
    };
    const Pane panes[] = {{1004, "Summary", nullptr},
                          {1006, "Timeline", ChartFilled<CChartTimelineDlg>},
                          {1007, "Sizes", ChartFilled<CChartSizesDlg>},
                          {1008, "Types", ChartFilled<CChartTypesDlg>},
                          {1009, "Domains", ChartFilled<CChartDomainsDlg>},
                          {1010, "Durations", ChartFilled<CChartDurationsDlg>}};
    double longest = 0;
    for (const Pane& p : panes) {
        DockPane* dock = frame.Pane(p.id);
        QDeadlineTimer limit(60000);
        QDeadlineTimer shortWait(400);
        const EventLoopStall stall = StallOf(
            [&] {
                dock->show();
                dock->raise();
            },
            [&] {
                return limit.hasExpired() || (p.filled ? p.filled(dock) : shortWait.hasExpired());
            });
        longest = std::max(longest, stall.cpuMs);
        PrintStall((std::string("show ") + p.name).c_str(), stall);
    }
    const double heapShown = HeapMb();
    frame.StreamGrid()->SelectItem(1, true);
    PumpFor(500);
    const double heapOne = HeapMb();
    std::printf(
        "  heap added with every row selected and each pane shown: %.1f MB; after "
        "selecting one row: %.1f MB (ratio to 30 MB %.2f)\n",
        heapShown - heapBefore, heapOne - heapBefore, (heapShown - heapBefore) / 30.0);

    // 2. Idle with every row selected.
    grid->selectAll();
    PumpFor(1000);
    const double idle = IdleCpuPercent(5);
    std::printf("2. idle with %zu rows selected: %.2f %% of a processor (fresh window %.2f %%)\n",
                frame.StreamGrid()->GetSelectedItemIds().size(), idle, freshIdle);

    // 4. Long writes and the theme switch.
    std::printf("4. long writes:\n");
    PrintStall("theme switch to black",
               StallOf([&] { Trigger(frame, FrameId::CmdThemeBlack); }, [] { return true; }));
    PrintStall("theme switch to white",
               StallOf([&] { Trigger(frame, FrameId::CmdThemeWhite); }, [] { return true; }));
    chooser.path = files.filePath("everyday.xlsx").toStdString();
    PrintStall("Export to Excel",
               StallOf([&] { Trigger(frame, FrameId::CmdExportToExcel); }, [] { return true; }));
    chooser.path = files.filePath("everyday.hds").toStdString();
    PrintStall("Save Session",
               StallOf([&] { Trigger(frame, FrameId::CmdSaveSession); }, [] { return true; }));

    // 3. Clear, after the live session and after a restored one.
    PrintStall("Clear after the live session",
               StallOf([&] { Trigger(frame, FrameId::CmdClear); }, [] { return true; }));
    PumpFor(1000);
    const double liveCleared = ResidentMb();
    // Until every restored row is in the grids: the items are taken in over several turns.
    PrintStall("Restore Session", StallOf([&] { Trigger(frame, FrameId::CmdRestoreSession); },
                                          [&] {
                                              CaptureStore& store = frame.Store();
                                              return !store.Adopting() &&
                                                     !store.PendingNewCount() &&
                                                     !frame.Capture()->PlacingRows();
                                          }));
    PumpFor(500);
    std::printf("  restored: %zu transactions, %.0f MB resident\n", frame.Store().Items().size(),
                ResidentMb());
    PrintStall("Clear after the restored session",
               StallOf([&] { Trigger(frame, FrameId::CmdClear); }, [] { return true; }));
    PumpFor(1000);
    const double restoredCleared = ResidentMb();
    std::printf(
        "3. resident after Clear: live session %.0f MB, restored session %.0f MB; fresh "
        "window %.0f MB (differences %.0f and %.0f MB, ratio to 100 MB %.2f and %.2f)\n",
        liveCleared, restoredCleared, freshRss, liveCleared - freshRss, restoredCleared - freshRss,
        (liveCleared - freshRss) / 100.0, (restoredCleared - freshRss) / 100.0);
    std::printf("longest pane stall %.1f ms of processor time; machine load %s\n", longest, [] {
        std::ifstream in("/proc/loadavg");
        static std::string load;
        std::getline(in, load);
        return load.c_str();
    }());
    SetFileChooser(nullptr);
    SetShellRunner(nullptr);
    SetPrompter(nullptr);
    return 0;
}
