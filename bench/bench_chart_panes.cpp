// The chart panes and the Traffic Meter under load (offscreen).
//
// 1. Each of the five chart panes shown (rebuilt and painted once) for a selection of N
//    transactions made from the real captures, against a bare loop over the same items reading
//    the fields the panes read, in the same run: read pane_ratio.
// 2. The replay engine sending generated traffic at 20,000 transactions a second into the main
//    frame with the Traffic Meter on show: the event loop's longest stall, the meter's longest
//    single redraw, and the same run with the meter's pane closed for reference.
//
// Stalls are taken on the wall clock and in the GUI thread's processor time (on a busy machine the
// first counts other processes too).
//
// Usage: bench_chart_panes [N] [LIVE_TRANSACTIONS]   (defaults 100000 and 100000)
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "ChartPanes.h"
#include "RealTimeChartViewer.h"
#include "TrafficMeter.h"
#include "bench_args.h"
#include "chart_bench_items.h"
#include "engine_run.h"
#include "event_loop_stall.h"
#include "frame/FrameCapture.h"
#include "frame/MainFrame.h"
#include "kit/dockpane.h"
#include "pane/PaneToolsBase.h"

namespace {

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Best(int runs, const std::function<void()>& work) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) best = std::min(best, Seconds(work));
    return best;
}

// What every pane reads of every item, read in a plain loop.
int64_t BareLoop(const std::vector<HttpItem*>& items) {
    int64_t sum = 0;
    for (const HttpItem* item : items) {
        const TransactionTimes& t = item->Times;
        sum += item->ResponseContentSize + item->RequestContentSize +
               static_cast<int64_t>(item->ResponseHeader.size() + item->RequestHeader.size());
        sum += t.GetStartTime() + t.GetEndTime() + static_cast<int64_t>(item->Url.size()) +
               static_cast<int64_t>(item->Host.size() + item->ResponseContentType.size());
    }
    return sum;
}

template <class Dlg>
double ShowPane(const std::vector<HttpItem*>& items) {
    CPaneToolsBase<Dlg> host{std::function<void(uint32_t)>()};
    host.Create(nullptr, "Chart", 1006);
    host.resize(420, 600);
    host.show();
    QCoreApplication::processEvents();
    return Best(3, [&] {
        host.ShowItems(items);
        // A large selection is taken in over several turns of the loop.
        while (host.Dialog.Filling()) QCoreApplication::processEvents();
        host.Dialog.repaint();
        QCoreApplication::processEvents();
    });
}


struct LiveResult {
    EventLoopStall stall;
    double longestRedrawMs = 0;
    double longestFeedMs = 0;
    int redraws = 0;
    size_t stored = 0;
    int64_t meterKb = 0;
};

LiveResult Live(const std::string& count, const std::string& settingsDir, bool meterOnShow) {
    LiveResult result;
    AppSettings settings;
    EngineRun run(count, settingsDir, {"--rate", "20000"});
    if (!run.Start()) return result;
    CMainFrame frame(settings);
    if (!frame.Create()) return result;
    frame.resize(1400, 900);
    frame.show();
    DockPane* meterPane = frame.Pane(1005);
    if (meterOnShow) {
        meterPane->show();
        meterPane->EnsureWindow();
    } else {
        meterPane->close();
    }
    // The window's first layout and paint are not part of the traffic.
    QDeadlineTimer settle(300);
    while (!settle.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    CRealTimeChartViewer* meter = frame.Capture()->TrafficMeterWindow();
    result.stall = PumpMeasuringStalls([&run] { return run.done.load(); });
    if (meter) {
        // One more redraw, timed, over what the meter holds at the end of the traffic.
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            meter->Redraw();
            meter->repaint();
            result.longestRedrawMs = std::max(result.longestRedrawMs, t.nsecsElapsed() / 1e6);
        }
    }
    for (const TrafficMeterSlot& s : frame.Capture()->Meter().Slots()) result.meterKb += s.Kilobytes;
    result.stored = frame.Store().Items().size();
    return result;
}

// The same loop and stall measure with nothing to do: what the machine's load alone costs.
EventLoopStall IdleLoopStall(int seconds) {
    QDeadlineTimer deadline(seconds * 1000);
    return PumpMeasuringStalls([&deadline] { return deadline.hasExpired(); });
}

// The meter alone, on show, fed the content packets of 20,000 transactions a second (four
// packets of 8,000 bytes each) by a 1 ms timer, ticked as the frame ticks it (every second and
// every 50 ms): the event loop's longest stall over a few seconds, and how often it redrew.
LiveResult MeterAlone(int seconds) {
    LiveResult result;
    TrafficMeter meter;
    CRealTimeChartViewer view(meter);
    view.resize(360, 100);
    view.show();
    // The first layout and paint are not part of the traffic.
    QDeadlineTimer settle(300);
    while (!settle.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QElapsedTimer clock;
    clock.start();
    int64_t fed = 0;  // transactions so far
    QTimer feed;
    feed.setInterval(1);
    QObject::connect(&feed, &QTimer::timeout, [&] {
        QElapsedTimer t;
        t.start();
        const int64_t due = clock.elapsed() * 20;
        for (; fed < due; ++fed)
            for (int p = 0; p < 4; ++p) meter.AddSample(8000);
        result.longestFeedMs = std::max(result.longestFeedMs, t.nsecsElapsed() / 1e6);
    });
    auto tick = [&] {
        if (!meter.TickWantsRedraw()) return;
        QElapsedTimer t;
        t.start();
        view.Redraw();
        view.repaint();  // the paint the redraw asks for, timed with it
        result.longestRedrawMs = std::max(result.longestRedrawMs, t.nsecsElapsed() / 1e6);
    };
    QTimer second, selection;
    second.setInterval(1000);
    selection.setInterval(50);
    QObject::connect(&second, &QTimer::timeout, tick);
    QObject::connect(&selection, &QTimer::timeout, tick);
    feed.start();
    second.start();
    selection.start();
    QDeadlineTimer deadline(seconds * 1000);
    const int before = view.RedrawCount();
    result.stall = PumpMeasuringStalls([&deadline] { return deadline.hasExpired(); });
    result.redraws = view.RedrawCount() - before;
    result.stored = static_cast<size_t>(fed);
    for (const TrafficMeterSlot& s : meter.Slots()) result.meterKb += s.Kilobytes;
    return result;
}

}  // namespace

constexpr const char* kUsage =
    "Usage: bench_chart_panes [N] [LIVE_TRANSACTIONS]   (defaults 100000 and 100000)\n"
    "  The five chart panes shown for N transactions against a bare loop (pane_ratio), and the\n"
    "  Traffic Meter under LIVE_TRANSACTIONS of live traffic against its pane closed.\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    double count = 0, liveCount = 0;
    if (!ReadPositive(argc, argv, 1, 100000, count, kUsage) ||
        !ReadPositive(argc, argv, 2, 100000, liveCount, kUsage))
        return 2;
    setenv("TW_KOBJ_NAMESPACE", ("bench-chart-panes-" + std::to_string(getpid())).c_str(), 1);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const auto n = static_cast<size_t>(count);
    const std::string live = std::to_string(static_cast<long long>(liveCount));
    QApplication app(argc, argv);
    QTemporaryDir profile;
    QCoreApplication::setOrganizationName("Quorvane");
    QCoreApplication::setApplicationName("TracewellPro");
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profile.path());

    std::vector<std::unique_ptr<HttpItem>> owned;
    std::vector<HttpItem*> items;
    for (size_t i = 0; i < n; ++i) {
        owned.push_back(ChartItem(i, 20000));
        owned.back()->Id = static_cast<uint32_t>(i + 1);
        items.push_back(owned.back().get());
    }
    volatile int64_t sink = 0;
    const double bare = Best(5, [&] { sink = sink + BareLoop(items); });
    std::printf("selection: %zu transactions; bare loop over them: %.3f ms\n", n, bare * 1e3);
    struct Pane {
        const char* name;
        double (*show)(const std::vector<HttpItem*>&);
    };
    const Pane panes[] = {{"Timeline", ShowPane<CChartTimelineDlg>},
                          {"Sizes", ShowPane<CChartSizesDlg>},
                          {"Types", ShowPane<CChartTypesDlg>},
                          {"Domains", ShowPane<CChartDomainsDlg>},
                          {"Durations", ShowPane<CChartDurationsDlg>}};
    double all = 0;
    for (const Pane& p : panes) {
        const double s = p.show(items);
        all += s;
        std::printf("  %-10s shown in %8.1f ms   pane_ratio %.0f\n", p.name, s * 1e3, s / bare);
    }
    std::printf("all five panes: %.1f ms, pane_ratio %.0f\n", all * 1e3, all / bare);

    const EventLoopStall idle = IdleLoopStall(5);
    const LiveResult alone = MeterAlone(5);
    std::printf("meter alone: %zu transactions in 5 s (20,000/s), %d redraws\n", alone.stored,
                alone.redraws);
    std::printf("  longest event-loop stall: %.0f ms, %.1f ms of processor time (idle loop in the "
                "same run: %.0f ms, %.1f ms)\n",
                alone.stall.wallMs, alone.stall.cpuMs, idle.wallMs, idle.cpuMs);
    std::printf("  longest meter work in one go: redraw and paint %.2f ms, samples of 1 ms %.2f "
                "ms\n",
                alone.longestRedrawMs, alone.longestFeedMs);

    const std::string settingsDir = profile.path().toStdString();
    const LiveResult hidden = Live(live, settingsDir, false);
    const LiveResult shown = Live(live, settingsDir, true);
    std::printf("live: %s transactions at 20,000/s (stored %zu and %zu)\n", live.c_str(),
                hidden.stored, shown.stored);
    std::printf("  longest event-loop stall, meter closed:  %.0f ms, %.1f ms of processor time\n",
                hidden.stall.wallMs, hidden.stall.cpuMs);
    std::printf("  longest event-loop stall, meter on show: %.0f ms, %.1f ms of processor time "
                "(ratio to closed %.2f)\n",
                shown.stall.wallMs, shown.stall.cpuMs,
                hidden.stall.cpuMs > 0 ? shown.stall.cpuMs / hidden.stall.cpuMs : 0.0);
    std::printf("  meter: longest redraw %.2f ms, %lld kb in its slots at the end\n",
                shown.longestRedrawMs, static_cast<long long>(shown.meterKb));
    return 0;
}
