// The Diagrams tab following live traffic: 20,000 transactions a second arrive for a few seconds
// while the tab shows a pie, a bar, a stacked and an area chart in turn. Measured: the event
// loop's longest stall (it must stay under 50 ms) and the GUI thread's processor time, each
// against the same arrival with no Diagrams tab, in the same run.
//
// Usage: bench_chart_redraw [SECONDS]   (default 5 per chart; runs on the offscreen platform)
#include <QApplication>
#include <QChartView>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ChartsDlg.h"
#include "bench_args.h"
#include "chart_bench_items.h"
#include "event_loop_stall.h"

namespace {

constexpr double kPerSecond = 20'000;

struct Figures {
    size_t transactions = 0;
    int draws = 0;
    EventLoopStall stall;
    double cpuSeconds = 0;
    double redrawMs = 0;   // one redraw of the final chart, painted: the longest of five
    double rebuildMs = 0;  // one rebuild of the final chart at once, as Refresh does
};

// Transactions arrive as the capture path hands them to the views: every 10 ms the ones due by
// then join the list and the window is told that items changed. They are made beforehand, so
// that the stall measured is the window's and not the copying of the captures' headers.
Figures Run(int style, double seconds) {
    const auto expected = static_cast<size_t>(kPerSecond * seconds * 1.2);
    std::vector<std::unique_ptr<HttpItem>> owned;
    owned.reserve(expected);
    for (size_t i = 0; i < expected; ++i) owned.push_back(ChartItem(i, kPerSecond));
    std::vector<HttpItem*> items;
    items.reserve(expected);
    std::unique_ptr<CChartsDlg> dlg;
    if (style > 0) {
        dlg = std::make_unique<CChartsDlg>(&items);
        ChartSettings& s = dlg->Settings();
        s.ChartStyle = style;
        s.X1 = style >= 30 ? GroupTime : GroupDomain;
        s.X2 = GroupContentType;
        s.Y1 = 1;
        dlg->resize(1400, 800);
        dlg->show();
        dlg->ApplyChartFilters();
    }
    QElapsedTimer clock;
    clock.start();
    QTimer feed;
    feed.setInterval(10);
    QObject::connect(&feed, &QTimer::timeout, [&] {
        const auto due = static_cast<size_t>(kPerSecond * clock.nsecsElapsed() / 1e9);
        if (due <= items.size()) return;
        while (items.size() < due && items.size() < owned.size())
            items.push_back(owned[items.size()].get());
        if (dlg) dlg->NoteItemsChanged();
    });
    feed.start();
    const double cpuStart = ThreadCpuMs();
    QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000));
    Figures f;
    f.stall = PumpMeasuringStalls([&deadline] { return deadline.hasExpired(); });
    f.cpuSeconds = (ThreadCpuMs() - cpuStart) / 1000;
    feed.stop();
    f.transactions = items.size();
    if (dlg) {
        f.draws = dlg->DrawCount();
        for (int i = 0; i < 5; ++i) {
            const double start = ThreadCpuMs();
            dlg->DrawChart();
            dlg->Viewer()->viewport()->repaint();
            f.redrawMs = std::max(f.redrawMs, ThreadCpuMs() - start);
        }
        const double start = ThreadCpuMs();
        dlg->ApplyChartFilters();
        dlg->Viewer()->viewport()->repaint();
        f.rebuildMs = ThreadCpuMs() - start;
        dlg->NoteItemsCleared();  // the items go first
    }
    return f;
}

}  // namespace

constexpr const char* kUsage =
    "Usage: bench_chart_redraw [SECONDS]   (default 5 per chart)\n"
    "  The event loop's longest stall and the GUI thread's processor time while the Diagrams\n"
    "  tab follows live traffic, against the same traffic with no Diagrams tab.\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    double seconds = 0;
    if (!ReadPositive(argc, argv, 1, 5, seconds, kUsage)) return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir profile;
    QCoreApplication::setOrganizationName("Quorvane");
    QCoreApplication::setApplicationName("TracewellPro");
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profile.path());
    if (ChartSourceItems().empty()) {
        std::fprintf(stderr, "no HAR items\n");
        return 1;
    }

    const Figures bare = Run(0, seconds);
    std::printf("%.0f transactions a second for %.1f s each\n", kPerSecond, seconds);
    // The stall in processor time is the work that held the loop; the wall-clock stall adds
    // whatever else ran on the machine meanwhile.
    // The redraw and the rebuild at once are measured after the run, over all its transactions.
    std::printf("%-22s %12s %6s %14s %13s %8s %8s %10s %11s\n", "", "transactions", "draws",
                "stall wall ms", "stall cpu ms", "cpu s", "x bare", "redraw ms", "rebuild ms");
    auto row = [&bare](const char* name, const Figures& f) {
        std::printf("%-22s %12zu %6d %14.0f %13.1f %8.2f %8.2f %10.1f %11.1f\n", name,
                    f.transactions, f.draws, f.stall.wallMs, f.stall.cpuMs, f.cpuSeconds,
                    bare.cpuSeconds > 0 ? f.cpuSeconds / bare.cpuSeconds : 0, f.redrawMs,
                    f.rebuildMs);
    };
    row("arrival only", bare);
    const struct {
        const char* name;
        int style;
    } charts[] = {{"pie (1)", 1},
                  {"3D bar (17)", 17},
                  {"3D stacked bars (22)", 22},
                  {"3D area (32)", 32}};
    double worst = 0;
    for (const auto& c : charts) {
        const Figures f = Run(c.style, seconds);
        worst = std::max(worst, f.stall.cpuMs);
        row(c.name, f);
    }
    std::printf("longest event-loop stall with the Diagrams tab: %.1f ms of work (bound 50 ms)\n",
                worst);
    return 0;
}
