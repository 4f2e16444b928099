// The capture path's cost: transactions per second from the replay engine into the main frame's
// item store and both grids, against the same engine feeding a reader whose sink does nothing,
// in the same run, each timed from when its reader attaches (the window's creation before that is
// printed apart). Also the event loop's longest stall while the traffic arrives and the
// anonymous resident memory (what only swap could page out: bodies and headers live in files
// the system pages out, so resident memory as a whole says little) added per stored
// transaction, over the whole run and for the transactions after the first fifth, beside its
// header and body bytes.
//
// Usage: bench_capture [TRANSACTIONS [MAX_BODY_BYTES]]
//   (default 100000 transactions with the generator's bodies; runs on the offscreen platform)
// A million transactions fit in memory with small bodies, e.g. bench_capture 1000000 256.
// With TW_BENCH_SLOW_EVENTS=MS set, every event of either run that held the GUI thread for at
// least MS milliseconds of its processor time is listed with its receiver, and so is every gap
// between two ticks of the stall measure that long in processor or wall time, with the events
// that made it, how many of them were queue drains, and what the scheduler did with the thread.
// With TW_BENCH_UNSLICED=1 the grids take each flush's rows in one turn, as a baseline.
// With TW_BENCH_CHANNEL_ONLY=1 only the channel-only run is made, with TW_BENCH_STORE_ONLY=1
// only the run into the store and grids (for a long run that watches memory). With
// TW_BENCH_MEMORY_EVERY=S the resident memory is printed every S seconds of that run. With
// TW_BENCH_LOOP_TO=N the engine sends TRANSACTIONS generated ones over and over, N in all. With
// TW_BENCH_REAL_TRAFFIC=1 the engine sends the shared real captures over and over instead,
// TRANSACTIONS in all.
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSettings>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../tests/capture/null_sink.h"
#include "CaptureStore.h"
#include "HttpReader.h"
#include "bench_args.h"
#include "engine_run.h"
#include "event_loop_stall.h"
#include "frame/FrameCapture.h"
#include "frame/MainFrame.h"

namespace {

// What the scheduler did with the calling thread so far: how long it waited, runnable, for a
// processor, and how often it slept (on a lock or a wait) or was put aside for another thread.
// On a loaded machine these tell a gap the program made from one the machine made.
struct ThreadSched {
    double waitedMs = 0;
    long slept = 0, preempted = 0;

    static ThreadSched Now() {
        ThreadSched now;
        if (FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
            unsigned long long ranNs = 0, waitedNs = 0;
            if (std::fscanf(f, "%llu %llu", &ranNs, &waitedNs) == 2)
                now.waitedMs = static_cast<double>(waitedNs) / 1e6;
            std::fclose(f);
        }
        if (FILE* f = std::fopen("/proc/thread-self/status", "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, f)) {
                std::sscanf(line, "voluntary_ctxt_switches: %ld", &now.slept);
                std::sscanf(line, "nonvoluntary_ctxt_switches: %ld", &now.preempted);
            }
            std::fclose(f);
        }
        return now;
    }
};

// Times each outermost event; nested ones are part of the event that sent them. The events
// between two ticks of the stall measure are kept, so that a long gap can be told apart into
// the events that made it.
class TimingApplication final : public QApplication {
public:
    using QApplication::QApplication;
    double slowMs = -1;  // below zero: no listing
    bool listing = false;

    // Lists the run about to start, when a listing was asked for.
    void StartListing(const char* run) {
        listing = slowMs >= 0;
        if (!listing) return;
        std::printf("%s:\n", run);
        m_sched = ThreadSched::Now();
    }

    bool notify(QObject* receiver, QEvent* event) override {
        if (listing && m_depth > 0 && event->type() == QEvent::Paint) return NotePaint(receiver, event);
        if (!listing || m_depth > 0) return QApplication::notify(receiver, event);
        ++m_depth;
        // Read before the event: it may delete its receiver (a deferred delete does).
        const auto* timer = qobject_cast<const QTimer*>(receiver);
        const char* receiverClass = receiver ? receiver->metaObject()->className() : "?";
        const QObject* owner = receiver ? receiver->parent() : nullptr;
        const char* ownerClass = owner ? owner->metaObject()->className() : "-";
        const int interval = timer ? timer->interval() : -1;
        const double start = ThreadCpuMs();
        const double wallStart = WallMs();
        const int type = event->type();
        const bool result = QApplication::notify(receiver, event);
        const double ms = ThreadCpuMs() - start;
        const double wallMs = WallMs() - wallStart;
        --m_depth;
        {
            char key[160];
            std::snprintf(key, sizeof key, "type %d, %s (in %s), timer %d ms", type, receiverClass,
                          ownerClass, interval);
            EventTotal& total = m_totals[key];
            ++total.count;
            total.cpuMs += ms;
            total.wallMs += wallMs;
        }
        ++m_gapEvents;
        if (type == QEvent::SockAct) {
            ++m_gapDrains;
            m_gapDrainMs += ms;
        }
        if (ms >= 1 || wallMs >= 1) {
            char text[200];
            // The monotonic start time lets a profile taken with perf -k CLOCK_MONOTONIC be cut
            // down to the samples of this one event.
            std::snprintf(text, sizeof text,
                          "%.1f ms (%.1f ms wall), type %d, receiver %s (in %s), timer %d ms, at "
                          "%.6f s",
                          ms, wallMs, type, receiverClass, ownerClass, interval, wallStart / 1e3);
            if (ms >= slowMs) std::printf("  slow event: %s\n", text);
            m_gap.emplace_back(text);
        }
        return result;
    }

    // Ends the run's listing with the time its events took, by kind, the costliest first.
    void EndListing() {
        if (!listing) return;
        listing = false;
        std::vector<std::pair<std::string, EventTotal>> totals(m_totals.begin(), m_totals.end());
        std::sort(totals.begin(), totals.end(),
                  [](const auto& a, const auto& b) { return a.second.cpuMs > b.second.cpuMs; });
        std::printf("  events by kind (processor ms, wall ms, count):\n");
        for (size_t i = 0; i < totals.size() && i < 15; ++i)
            std::printf("    %9.0f %9.0f %8zu  %s\n", totals[i].second.cpuMs,
                        totals[i].second.wallMs, totals[i].second.count, totals[i].first.c_str());
        m_totals.clear();
    }

    // Called at each tick: lists the events of a gap of slowMs or more.
    void EndGap(double wallMs, double cpuMs) {
        if (!listing) return;
        const ThreadSched sched = ThreadSched::Now();
        if (cpuMs >= slowMs || wallMs >= slowMs) {
            std::printf("  slow gap: %.1f ms (%.1f ms wall) between ticks: %d events, %d queue "
                        "drains taking %.1f ms; the thread waited %.1f ms for a processor, slept "
                        "%ld times, was put aside %ld times%s; its events of 1 ms or more:\n",
                        cpuMs, wallMs, m_gapEvents, m_gapDrains, m_gapDrainMs,
                        sched.waitedMs - m_sched.waitedMs, sched.slept - m_sched.slept,
                        sched.preempted - m_sched.preempted,
                        // The wall figure leaves out the tick's own interval.
                        cpuMs > wallMs + 6 ? "; its processor time ran ahead of the wall clock"
                                           : "");
            for (const std::string& e : m_gap) std::printf("      %s\n", e.c_str());
        }
        m_sched = sched;
        m_gap.clear();
        m_gapEvents = m_gapDrains = 0;
        m_gapDrainMs = 0;
    }

private:
    // A window repaint paints its widgets inside one event: each widget's own paint of 2 ms or
    // more is listed with the gap, so that a slow repaint shows which widget it was.
    bool NotePaint(QObject* receiver, QEvent* event) {
        const char* receiverClass = receiver->metaObject()->className();
        const QObject* owner = receiver->parent();
        const char* ownerClass = owner ? owner->metaObject()->className() : "-";
        const double start = ThreadCpuMs();
        const bool result = QApplication::notify(receiver, event);
        const double ms = ThreadCpuMs() - start;
        if (ms >= 2) {
            char text[160];
            std::snprintf(text, sizeof text, "  paint of %s (in %s): %.1f ms", receiverClass,
                          ownerClass, ms);
            m_gap.emplace_back(text);
        }
        return result;
    }
    static double WallMs() {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    }
    int m_depth = 0;
    struct EventTotal {
        size_t count = 0;
        double cpuMs = 0, wallMs = 0;
    };
    std::map<std::string, EventTotal> m_totals;  // of the run being listed, by kind of event
    std::vector<std::string> m_gap;
    ThreadSched m_sched;  // at the last tick
    int m_gapEvents = 0, m_gapDrains = 0;  // outermost events, and socket activations among them
    double m_gapDrainMs = 0;
};

// Every gap between two ticks of a run's stall measure. On a shared virtual machine a thread's
// processor time itself jumps now and then by tens of milliseconds over work that takes a
// fraction of one, so the longest gap of a run says as much about the machine as about the
// program: the channel-only run's gaps, with the same records and the same pump, are the
// reference, and the count of long gaps says more than the single longest one.
struct Gaps {
    std::vector<double> wallMs, cpuMs;
    void Add(double wall, double cpu) {
        wallMs.push_back(wall);
        cpuMs.push_back(cpu);
    }
    static size_t Over(const std::vector<double>& v, double ms) {
        return static_cast<size_t>(std::count_if(v.begin(), v.end(), [ms](double x) { return x >= ms; }));
    }
    void Print(const char* run, const EventLoopStall& longest) const {
        std::printf("%s: longest stall %.0f ms (%.0f ms processor time); gaps of 50 ms or more: "
                    "%zu wall, %zu processor time, of %zu\n",
                    run, longest.wallMs, longest.cpuMs, Over(wallMs, 50), Over(cpuMs, 50),
                    cpuMs.size());
    }
};

// A field of /proc/self/status in kilobytes: VmRSS (resident memory), RssAnon (the part only
// swap could page out), RssFile (pages of files, which the kernel reclaims as it needs).
long StatusKb(const char* field = "VmRSS:") {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == field) {
            long kb = 0;
            status >> kb;
            return kb;
        }
    }
    return 0;
}
long ResidentKb() { return StatusKb(); }

}  // namespace

constexpr const char* kUsage =
    "Usage: bench_capture [TRANSACTIONS [MAX_BODY_BYTES]]\n"
    "  The capture path's rate against the channel alone, the event loop's longest stall and\n"
    "  the resident memory per transaction (default 100000 transactions with the replay\n"
    "  engine's generated bodies). Environment: TW_BENCH_SLOW_EVENTS=MS lists slow events,\n"
    "  TW_BENCH_UNSLICED=1 places each flush's rows in one turn, TW_BENCH_CHANNEL_ONLY=1 runs\n"
    "  the channel alone, TW_BENCH_STORE_ONLY=1 the store and grids alone,\n"
    "  TW_BENCH_MEMORY_EVERY=S prints the resident memory every S seconds of that run,\n"
    "  TW_BENCH_LOOP_TO=N has the engine send the TRANSACTIONS over and over, N in all,\n"
    "  TW_BENCH_REAL_TRAFFIC=1 the shared real captures over and over, TRANSACTIONS in all.\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    double n = 0, maxBody = 0;
    if (!ReadPositive(argc, argv, 1, 100000, n, kUsage) ||
        !ReadPositive(argc, argv, 2, 1, maxBody, kUsage))
        return 2;
    setenv("TW_KOBJ_NAMESPACE", ("bench-capture-" + std::to_string(getpid())).c_str(), 1);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string count = std::to_string(static_cast<long long>(n));
    std::vector<std::string> engineArgs;
    if (argc > 2) engineArgs = {"--max-body", std::to_string(static_cast<long long>(maxBody))};
    // A long run sends the generated transactions again and again (under new ids), so that the
    // engine holds only the first round in its memory.
    std::string total = count;
    if (const char* loop = std::getenv("TW_BENCH_LOOP_TO")) {
        total = loop;
        n = std::atof(loop);
        if (!(n > 0)) return 2;
        engineArgs.insert(engineArgs.end(), {"--loop", "--count", total});
    }
    std::string generated = count;
    if (std::getenv("TW_BENCH_REAL_TRAFFIC")) {
        generated = "0";
        engineArgs.clear();
        for (const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::path(TW_SHARED_DATA_DIR) / "har"))
            if (entry.path().extension() == ".har")
                engineArgs.insert(engineArgs.end(), {"--har", entry.path().string()});
        engineArgs.insert(engineArgs.end(), {"--loop", "--count", total});
    }
    TimingApplication app(argc, argv);
    if (const char* slow = std::getenv("TW_BENCH_SLOW_EVENTS")) app.slowMs = std::atof(slow);
    QTemporaryDir profile;
    QCoreApplication::setOrganizationName("Quorvane");
    QCoreApplication::setApplicationName("TracewellPro");
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profile.path());
    const std::string settingsDir = profile.path().toStdString();

    // The channel alone.
    double channelSeconds = 0, channelCpu = 0;
    EventLoopStall channelStall;
    Gaps channelGaps, frameGaps;
    const bool storeOnly = std::getenv("TW_BENCH_STORE_ONLY") != nullptr;
    if (!storeOnly) {
        EngineRun run(generated, settingsDir, engineArgs);
        if (!run.Start()) return 1;
        NullSink sink;
        HttpReader reader;
        reader.Start(&sink, nullptr);
        // The records reach the hidden window through the platform queue, drained from the Qt
        // loop as the frame does.
        QSocketNotifier notifier(TwGetThreadQueueWakeFd(), QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated,
                         [] { HttpReader::PumpQueue(HttpReader::kPumpBudgetNs); });
        QElapsedTimer elapsed;
        elapsed.start();
        const double cpuStart = ThreadCpuMs();
        QVNSharedMemReader channel("data", 5, &reader);
        app.StartListing("channel only");
        channelStall = PumpMeasuringStalls([&run] { return run.done.load(); },
                                           [&app, &channelGaps](double wallMs, double cpuMs) {
                                               channelGaps.Add(wallMs, cpuMs);
                                               app.EndGap(wallMs, cpuMs);
                                           });
        app.EndListing();
        channelSeconds = elapsed.nsecsElapsed() / 1e9;
        channelCpu = (ThreadCpuMs() - cpuStart) / 1e3;
        channel.SetObserver(nullptr);
        reader.Stop();
    }

    if (std::getenv("TW_BENCH_CHANNEL_ONLY")) {
        std::printf("channel only:        %.0f transactions/s\n", n / channelSeconds);
        channelGaps.Print("event loop, channel only", channelStall);
        std::printf("GUI thread processor time while the traffic arrived: %.2f s\n", channelCpu);
        return 0;
    }

    // The store and both grids.
    AppSettings settings;
    const long rssBefore = ResidentKb();
    const long anonBefore = StatusKb("RssAnon:");
    double frameSeconds = 0, settleSeconds = 0, frameCpu = 0, setupSeconds = 0;
    EventLoopStall stall;
    long rssAfter = 0;
    double bytesPerItem = 0;
    size_t stored = 0;
    // Resident memory once a fifth of the transactions are stored: the growth from there to the
    // end is what each further transaction costs, without the window's own memory (code, fonts,
    // style, backing store) that the figure over the whole run spreads over the transactions.
    // The bytes stored are counted only after the last reading of resident memory: counting
    // reads every packet, which brings the bodies kept in files back into memory.
    struct Mark {
        long rssKb = 0;
        long anonKb = 0;
        size_t items = 0;
        double bytes = 0;
        long growthKb = 0;  // from here to the end
    } mark;
    long anonAfter = 0, fileAfter = 0;
    const auto headerAndBodyBytes = [](const CaptureStore& store, size_t count) {
        double total = 0;
        count = std::min(count, store.Items().size());
        for (size_t i = 0; i < count; ++i) {
            const HttpItem* item = store.Items()[i];
            total += static_cast<double>(item->RequestHeader.size() + item->ResponseHeader.size());
            for (const auto& p : item->RequestContent) total += p.Size;
            for (const auto& p : item->ResponseContent) total += p.Size;
        }
        return total;
    };
    {
        EngineRun run(generated, settingsDir, engineArgs);
        if (!run.Start()) return 1;
        CMainFrame frame(settings);
        // Both runs are timed from when the reader attaches and the loop starts taking records:
        // the window's creation and first layout come before that, once, and are not traffic.
        QElapsedTimer setup;
        setup.start();
        if (!frame.Create()) return 1;
        if (std::getenv("TW_BENCH_UNSLICED")) frame.Capture()->SetPlacementSlice(INT64_MAX, SIZE_MAX);
        frame.resize(1400, 900);
        frame.show();
        setupSeconds = setup.nsecsElapsed() / 1e9;
        QElapsedTimer elapsed;
        elapsed.start();
        const char* every = std::getenv("TW_BENCH_MEMORY_EVERY");
        const qint64 memoryEvery = every ? static_cast<qint64>(std::atof(every) * 1000) : 0;
        qint64 nextMemoryMs = memoryEvery;
        const double cpuStart = ThreadCpuMs();
        app.StartListing("store and grids");
        stall = PumpMeasuringStalls(
            [&] {
                if (mark.items == 0 && frame.Store().Items().size() >= static_cast<size_t>(n / 5)) {
                    mark.rssKb = ResidentKb();
                    mark.anonKb = StatusKb("RssAnon:");
                    mark.items = frame.Store().Items().size();
                }
                if (memoryEvery > 0 && elapsed.elapsed() >= nextMemoryMs) {
                    nextMemoryMs += memoryEvery;
                    std::fprintf(stderr,
                                 "%6.0f s: %zu transactions, resident %ld MB (%ld MB anonymous)\n",
                                 elapsed.elapsed() / 1e3, frame.Store().Items().size(),
                                 ResidentKb() / 1024, StatusKb("RssAnon:") / 1024);
                }
                return run.done.load();
            },
                                    [&app, &frameGaps](double wallMs, double cpuMs) {
                                        frameGaps.Add(wallMs, cpuMs);
                                        app.EndGap(wallMs, cpuMs);
                                    });
        frameSeconds = elapsed.nsecsElapsed() / 1e9;
        frameCpu = (ThreadCpuMs() - cpuStart) / 1e3;
        app.EndListing();
        const CaptureStore& store = frame.Store();
        QDeadlineTimer deadline(120000);
        while ((store.PendingNewCount() || store.PendingChangedCount() || store.FlushScheduled() ||
                frame.Capture()->PlacingRows()) &&
               !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        settleSeconds = elapsed.nsecsElapsed() / 1e9;
        rssAfter = ResidentKb();
        anonAfter = StatusKb("RssAnon:");
        fileAfter = StatusKb("RssFile:") + StatusKb("RssShmem:");
        stored = store.Items().size();
        const double total = headerAndBodyBytes(store, stored);
        mark.bytes = headerAndBodyBytes(store, mark.items);
        bytesPerItem = stored ? total / static_cast<double>(stored) : 0;
        if (mark.items != 0 && stored > mark.items) {
            mark.bytes = (total - mark.bytes) / static_cast<double>(stored - mark.items);
            mark.growthKb = rssAfter - mark.rssKb;
        } else {
            mark.items = 0;
        }
    }

    const double channelRate = n / channelSeconds;
    const double frameRate = n / frameSeconds;
    const double perItem = stored ? 1024.0 / static_cast<double>(stored) : 0;
    std::printf("transactions: %s (stored %zu)\n", total.c_str(), stored);
    if (!storeOnly) std::printf("channel only:        %.0f transactions/s\n", channelRate);
    std::printf("store and grids:     %.0f transactions/s (all rows in the grids after %.2f s)\n",
                frameRate, settleSeconds);
    if (!storeOnly)
        std::printf(
            "ratio store+grids to channel only: %.3f (the window's creation before the "
            "traffic, %.2f s, not counted)\n",
            frameRate / channelRate, setupSeconds);
    std::printf("longest event-loop stall: %.0f ms (%.0f ms of the GUI thread's processor time)\n",
                stall.wallMs, stall.cpuMs);
    if (!storeOnly) channelGaps.Print("event loop, channel only", channelStall);
    frameGaps.Print("event loop, store and grids", stall);
    std::printf("GUI thread processor time while the traffic arrived: channel only %.2f s, store "
                "and grids %.2f s\n",
                channelCpu, frameCpu);
    std::printf("anonymous memory growth per transaction: %.0f bytes (its header and body bytes: "
                "%.0f); resident memory growth per transaction %.0f bytes; resident at the end "
                "%.0f MB: %.0f MB anonymous, %.0f MB of files (bodies, headers, code)\n",
                (anonAfter - anonBefore) * perItem, bytesPerItem, (rssAfter - rssBefore) * perItem,
                rssAfter / 1024.0, anonAfter / 1024.0, fileAfter / 1024.0);
    if (mark.items != 0) {
        const double more = 1024.0 / static_cast<double>(stored - mark.items);
        std::printf("after the first %zu transactions: anonymous memory growth %.0f bytes per "
                    "transaction (its header and body bytes: %.0f); resident memory growth %.0f "
                    "bytes per transaction\n",
                    mark.items, (anonAfter - mark.anonKb) * more, mark.bytes,
                    mark.growthKb * more);
    }
    return 0;
}
