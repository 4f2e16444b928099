// Throughput of the "data" channel end to end: the replay engine in its own process feeding an
// HttpReader in this one, every record handed by a reader thread to a pumping thread that sleeps
// on its queue's wake descriptor and drains the queue, as the desktop program's event loop does.
// Beside it the event ping-pong round trip between two processes. A record's road has three
// wake-ups (engine to reader thread, reader thread to pumping thread, pumping thread's answer
// to the engine), the last two shared by the records that wait together; with five slots under
// way at once, records/s at the round trips/s or above means the hand-over adds little beyond
// the kernel-object layer itself.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../tests/platform/child_process.h"
#include "event_pingpong.h"
#include "HttpReader.h"

namespace {

using Clock = std::chrono::steady_clock;

// Set when a run lost a record; the program then exits non-zero, so a script cannot miss it.
bool g_recordsLost = false;

// Each iteration is one whole engine run, so the run is long enough that start-up and the first
// record's latency are noise.
constexpr int64_t kTransactionsPerRun = 20000;

// Runs on the pumping thread only, one call at a time: no synchronisation needed.
class CountingSink final : public HttpReaderEvents {
public:
    uint64_t records = 0;
    Clock::time_point first{}, last{};

    void OnFiltered(uint32_t, const std::string&, const std::string&, int32_t, int32_t,
                    const std::string&) override {
        Count();
    }
    void OnConnectionStarted(uint32_t, const std::string&, const std::string&, int32_t, int32_t,
                             const std::string&, const TransactionTimes&) override {
        Count();
    }
    void OnConnectionFinished(uint32_t, const TransactionTimes&) override { Count(); }
    void OnConnectionFailed(uint32_t, const TransactionTimes&) override { Count(); }
    void OnRequestHeader(uint32_t, const std::string&, const std::string&, int32_t, int32_t,
                         const std::string&, const std::string&, const std::string&, int32_t,
                         int32_t, const TransactionTimes&) override {
        Count();
    }
    void OnRequestContentPacket(uint32_t, const uint8_t*, int32_t) override { Count(); }
    void OnResponseHeader(uint32_t, const std::string&, const std::string&, int32_t, int32_t,
                          const TransactionTimes&) override {
        Count();
    }
    void OnResponseContentPacket(uint32_t, const uint8_t*, int32_t) override { Count(); }

private:
    void Count() {
        last = Clock::now();
        if (records++ == 0) first = last;
    }
};

// Counts on the reader threads themselves, without the hand-over to the pumping thread: what the
// channel costs without it. Several reader threads call it at once.
class ReaderThreadCounter final : public IQVNSharedMemReaderObserver {
public:
    std::atomic<uint64_t> records{0};
    std::atomic<int64_t> firstNs{0}, lastNs{0};
    void OnRecord(ChannelRecord*) override {
        const int64_t now = Clock::now().time_since_epoch().count();
        int64_t none = 0;
        firstNs.compare_exchange_strong(none, now);
        int64_t last = lastNs.load();
        while (last < now && !lastNs.compare_exchange_weak(last, now)) {
        }
        records.fetch_add(1);
    }
};

// What the engine says it delivered; its byte count is the sum of DataLength + 20 over the
// records that were acknowledged, which the decoded sink calls cannot see.
struct EngineReport {
    bool ok = false;
    unsigned long long transactions = 0, records = 0, bytes = 0;
    double cpuSeconds = -1;  // the engine's processor time by the report, or -1
};

EngineReport WaitForEngineReport(ChildProcess& engine) {
    EngineReport report;
    for (;;) {
        // Generous: a stalled channel shows up as a missing report, not as a hung benchmark.
        std::string line = engine.ReadLine(60000);
        if (line.empty()) return report;
        if (std::sscanf(line.c_str(), "engine: sent %llu transactions, %llu records, %llu bytes",
                        &report.transactions, &report.records, &report.bytes) == 3) {
            // Not waited for until the caller's Wait, so even an engine that has ended by now
            // still gives its total.
            report.cpuSeconds = ProcessCpuSeconds(engine.pid());
            report.ok = true;
            return report;
        }
    }
}

// What one engine run delivered to the sink, and when.
struct SinkCount {
    uint64_t records = 0;
    Clock::time_point first{}, last{};
};

// The calling thread's (or process's) processor time and the times it went to sleep: what the
// pumping thread pays per record, which the machine's other work moves far less than the
// wall-clock rates.
struct ThreadUsage {
    double cpuSeconds = 0;
    long sleeps = 0;
    double queuedSeconds = 0;  // runnable but waiting for a processor; the calling thread only
    static ThreadUsage Now(int who = RUSAGE_THREAD) {
        rusage u{};
        getrusage(who, &u);
        return {static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                    static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6,
                u.ru_nvcsw,
                who == RUSAGE_THREAD ? QueuedSeconds("/proc/thread-self/schedstat") : 0};
    }
    ThreadUsage operator-(const ThreadUsage& o) const {
        return {cpuSeconds - o.cpuSeconds, sleeps - o.sleeps, queuedSeconds - o.queuedSeconds};
    }
};

// Pumps the thread's queue as the desktop program's event loop does: sleep on the queue's wake
// descriptor, then handle everything queued, until WM_QUIT.
void PumpLikeTheDesktop() {
    const int fd = TwGetThreadQueueWakeFd();
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, -1) < 0) continue;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return;
            DispatchMessageA(&msg);
        }
    }
}

// Attaches to the channel with the given observer and drains it until the engine reports its
// last transaction; the report line comes only after the last record was acknowledged, i.e.
// after the sink has returned for it, so stopping then loses nothing.
// *engineCpu and *readerUsage: the processor time of the engine, and the processor time and
// sleeps of this process (reader threads, pumping thread), from the engine's announcement to its
// report.
bool RunEngine(benchmark::State& state, const std::string& transactions,
               IQVNSharedMemReaderObserver* observer, bool pump, EngineReport* report,
               Clock::time_point* attach, ThreadUsage* pumpUsage, double* engineCpu,
               ThreadUsage* readerUsage) {
    // Never read in practice (nobody sends settings in this namespace), but a stray settings
    // document must not land in the user's settings folder.
    const std::string settingsDir = "/tmp/tw-bench-channel-" + std::to_string(getpid());
    const DWORD pumpThread = GetCurrentThreadId();
    // Another build's engine may be named, to compare two builds of the channel in one run.
    const char* replay = std::getenv("TW_BENCH_REPLAY");
    ChildProcess engine({replay && *replay ? replay : TW_REPLAY_PATH, "--generate", transactions, "--settings-dir", settingsDir});
    // The engine generates its traffic before it announces itself; that is not channel time.
    std::string ready = engine.ReadLine(60000);
    if (ready.rfind("engine: ready", 0) != 0) {
        state.SkipWithError("tw_replay did not start");
        return false;
    }
    const double engineBefore = ProcessCpuSeconds(engine.pid());
    const ThreadUsage processBefore = ThreadUsage::Now(RUSAGE_SELF);
    std::thread watcher([&] {
        *report = WaitForEngineReport(engine);
        PostThreadMessageA(pumpThread, WM_QUIT, 0, 0);
    });
    *attach = Clock::now();
    // The engine sends its first record the moment the reader attaches, and a reader thread
    // acknowledges a record that finds no observer without delivering it: the observer must be
    // in place from the reader's construction, or that first record is lost now and then.
    QVNSharedMemReader channel("data", 5, observer);
    if (!channel.IsAttached()) {
        state.SkipWithError("could not attach to the channel");
        engine.Kill();
        watcher.join();
        return false;
    }
    const ThreadUsage before = ThreadUsage::Now();
    if (pump) {
        PumpLikeTheDesktop();
    } else {
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        }
    }
    *pumpUsage = ThreadUsage::Now() - before;
    channel.SetObserver(nullptr);
    watcher.join();
    *readerUsage = ThreadUsage::Now(RUSAGE_SELF) - processBefore;
    *engineCpu = engineBefore >= 0 && report->cpuSeconds >= 0 ? report->cpuSeconds - engineBefore : -1;
    engine.Wait();
    return true;
}

// range(0): transactions per run; range(1): 1 hands every record over to this (pumping) thread
// as the desktop program does, 0 counts it on the reader thread that took it.
void BM_ChannelThroughput(benchmark::State& state) {
    const std::string transactions = std::to_string(state.range(0));
    const bool handOver = state.range(1) != 0;
    uint64_t totalRecords = 0, engineRecords = 0, engineBytes = 0;
    double totalSeconds = 0, firstRecordMs = 0, engineCpuTotal = 0;
    bool engineCpuKnown = true;
    ThreadUsage pumpTotal, readerTotal;

    for (auto _ : state) {
        EngineReport report;
        Clock::time_point attach;
        ThreadUsage pumpUsage;
        double engineCpu = -1;
        ThreadUsage readerUsage;
        SinkCount got;
        if (handOver) {
            CountingSink sink;
            HttpReader reader;
            reader.Start(&sink, nullptr);
            if (!RunEngine(state, transactions, &reader, true, &report, &attach, &pumpUsage,
                           &engineCpu, &readerUsage))
                break;
            reader.Stop();
            got = {sink.records, sink.first, sink.last};
        } else {
            ReaderThreadCounter counter;
            if (!RunEngine(state, transactions, &counter, false, &report, &attach, &pumpUsage,
                           &engineCpu, &readerUsage))
                break;
            got = {counter.records.load(), Clock::time_point(Clock::duration(counter.firstNs)),
                   Clock::time_point(Clock::duration(counter.lastNs))};
        }

        if (!report.ok || got.records < 2) {
            state.SkipWithError("the engine did not finish its run");
            break;
        }
        // Every record the engine saw acknowledged must have reached the sink; a difference is a
        // lost (or invented) record, never noise.
        if (report.records != got.records) {
            std::fprintf(stderr,
                         "bench_channel: RECORDS LOST: the engine delivered %llu records, the sink "
                         "got %llu\n",
                         report.records, static_cast<unsigned long long>(got.records));
            g_recordsLost = true;
            state.SkipWithError("records lost between the engine and the sink");
            break;
        }
        // From the first record to the last: attaching (reader threads starting, the engine
        // noticing the reader) is left out; counting that first record as well is off by one in
        // about 10^5.
        const double seconds = std::chrono::duration<double>(got.last - got.first).count();
        state.SetIterationTime(seconds);
        totalSeconds += seconds;
        totalRecords += got.records;
        engineRecords += report.records;
        engineBytes += report.bytes;
        pumpTotal.cpuSeconds += pumpUsage.cpuSeconds;
        pumpTotal.sleeps += pumpUsage.sleeps;
        pumpTotal.queuedSeconds += pumpUsage.queuedSeconds;
        readerTotal.cpuSeconds += readerUsage.cpuSeconds;
        readerTotal.sleeps += readerUsage.sleeps;
        if (engineCpu < 0) engineCpuKnown = false;
        engineCpuTotal += engineCpu;
        firstRecordMs += std::chrono::duration<double, std::milli>(got.first - attach).count();
    }

    using benchmark::Counter;
    state.counters["records_per_second"] =
        Counter(static_cast<double>(totalRecords), Counter::kIsRate);
    state.counters["MB_per_second"] =
        Counter(static_cast<double>(engineBytes) / 1e6, Counter::kIsRate);
    // Records the engine saw acknowledged but the sink never got.
    state.counters["records_dropped"] =
        static_cast<double>(engineRecords) - static_cast<double>(totalRecords);
    state.counters["records"] = static_cast<double>(totalRecords);
    state.counters["first_record_ms"] = Counter(firstRecordMs, Counter::kAvgIterations);
    state.counters["us_per_record"] =
        totalRecords ? totalSeconds * 1e6 / static_cast<double>(totalRecords) : 0;
    if (totalRecords) {
        // Processor time a record costs on each side of the channel (this process: the reader
        // threads and, with the hand-over, the pumping thread): a wait that spins before it
        // sleeps shows up here, as do threads woken for nothing.
        state.counters["reader_cpu_us_per_record"] =
            readerTotal.cpuSeconds * 1e6 / static_cast<double>(totalRecords);
        // Every thread of this process: each sleep is a wake-up someone paid for, and the
        // scheduler's latency on the way back.
        state.counters["reader_sleeps_per_record"] =
            static_cast<double>(readerTotal.sleeps) / static_cast<double>(totalRecords);
        if (engineCpuKnown)
            state.counters["engine_cpu_us_per_record"] =
                engineCpuTotal * 1e6 / static_cast<double>(totalRecords);
    }
    if (handOver && totalRecords) {
        // The pumping thread's share: below one sleep per record means it takes records in
        // batches, woken once for several.
        state.counters["pump_cpu_us_per_record"] =
            pumpTotal.cpuSeconds * 1e6 / static_cast<double>(totalRecords);
        state.counters["pump_sleeps_per_record"] =
            static_cast<double>(pumpTotal.sleeps) / static_cast<double>(totalRecords);
        // Time from the pumping thread's wake-ups (and preemptions) to its running: a wake-up
        // sent from another processor waits here for its interrupt to arrive, and in a virtual
        // machine for the host to run a halted processor again.
        state.counters["pump_queued_us_per_record"] =
            pumpTotal.queuedSeconds * 1e6 / static_cast<double>(totalRecords);
    }
}

void BM_EventPingPong(benchmark::State& state) { EventPingPong(state); }
void BM_EventPingPongOneProcessor(benchmark::State& state) {
    EventPingPong(state, Placement::OneProcessor);
}
void BM_EventPingPongTwoProcessors(benchmark::State& state) {
    EventPingPong(state, Placement::TwoProcessors);
}

// Picks the two rates out of the final runs as they are reported, so that the ratio uses exactly
// the figures printed above it.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    double recordsPerSecond = 0;             // handed over to the pumping thread
    double readerThreadRecordsPerSecond = 0;  // counted on the reader threads
    double roundTripsPerSecond = 0;
    double oneProcessorRoundTripsPerSecond = 0;
    double twoProcessorsRoundTripsPerSecond = 0;
    double pumpCpuUsPerRecord = 0;
    double cpuUsPerRoundTrip = 0;  // the ping-pong's own side
    double partnerCpuUsPerRoundTrip = 0;
    double channelCpuUsPerRecord = 0;  // engine and reader threads, without the hand-over

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // With repetitions, the medians; without, the single run.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || (run.run_type != Run::RT_Iteration && !median)) continue;
            if (auto it = run.counters.find("records_per_second"); it != run.counters.end()) {
                const bool handOver = run.run_name.args.size() >= 2 &&
                                      run.run_name.args.compare(run.run_name.args.size() - 2, 2,
                                                                "/1") == 0;
                (handOver ? recordsPerSecond : readerThreadRecordsPerSecond) = it->second.value;
                auto engine = run.counters.find("engine_cpu_us_per_record");
                auto reader = run.counters.find("reader_cpu_us_per_record");
                if (!handOver && engine != run.counters.end() && reader != run.counters.end())
                    channelCpuUsPerRecord = engine->second.value + reader->second.value;
            }
            if (auto it = run.counters.find("partner_cpu_us_per_round_trip"); it != run.counters.end())
                partnerCpuUsPerRoundTrip = it->second.value;
            if (auto it = run.counters.find("pump_cpu_us_per_record"); it != run.counters.end())
                pumpCpuUsPerRecord = it->second.value;
            if (auto it = run.counters.find("round_trips_per_second"); it != run.counters.end()) {
                const std::string& name = run.run_name.function_name;
                if (name == "BM_EventPingPongOneProcessor") {
                    oneProcessorRoundTripsPerSecond = it->second.value;
                    continue;
                }
                if (name == "BM_EventPingPongTwoProcessors") {
                    twoProcessorsRoundTripsPerSecond = it->second.value;
                    continue;
                }
                roundTripsPerSecond = it->second.value;
                if (run.iterations > 0)
                    cpuUsPerRoundTrip = run.GetAdjustedCPUTime() /
                                        benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e6;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

BENCHMARK(BM_ChannelThroughput)
    ->Args({kTransactionsPerRun, 1})
    ->Args({kTransactionsPerRun, 0})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventPingPong)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_EventPingPongOneProcessor)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_EventPingPongTwoProcessors)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv) {
    // Before any platform call: the namespace is read once, and the engine and the ping-pong
    // partner inherit it, so that runs beside tests or a live engine never meet their objects.
    const std::string ns = "bench-channel-" + std::to_string(getpid());
    setenv("TW_KOBJ_NAMESPACE", ns.c_str(), 1);

    // The machine's other work moves both rates a lot from one second to the next: unless told
    // otherwise, each is taken several times, the runs of the two interleaved, and the ratio is
    // that of the medians.
    std::vector<char*> args(argv, argv + argc);
    bool repetitionsGiven = false;
    for (char* a : args)
        if (std::string(a).rfind("--benchmark_repetitions", 0) == 0) repetitionsGiven = true;
    static char repetitions[] = "--benchmark_repetitions=3";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    if (!repetitionsGiven) args.insert(args.end(), {repetitions, interleave, aggregates});
    argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.recordsPerSecond > 0 && reporter.roundTripsPerSecond > 0)
        std::printf("ratio channel records/s to event round trips/s: %.3f\n",
                    reporter.recordsPerSecond / reporter.roundTripsPerSecond);
    // The same rate against the two placements the scheduler chooses between for the round
    // trip: the unpinned rate lies between them, nearer the first the busier the machine.
    if (reporter.recordsPerSecond > 0 && reporter.oneProcessorRoundTripsPerSecond > 0 &&
        reporter.twoProcessorsRoundTripsPerSecond > 0)
        std::printf("ratio channel records/s to event round trips/s with both partners on one "
                    "processor: %.3f, on two: %.3f\n",
                    reporter.recordsPerSecond / reporter.oneProcessorRoundTripsPerSecond,
                    reporter.recordsPerSecond / reporter.twoProcessorsRoundTripsPerSecond);
    if (reporter.readerThreadRecordsPerSecond > 0 && reporter.roundTripsPerSecond > 0)
        std::printf("ratio records/s without the hand-over to event round trips/s: %.3f\n",
                    reporter.readerThreadRecordsPerSecond / reporter.roundTripsPerSecond);
    if (reporter.pumpCpuUsPerRecord > 0 && reporter.cpuUsPerRoundTrip > 0)
        std::printf("ratio pumping thread's processor time per record to one side's per round "
                    "trip: %.3f\n",
                    reporter.pumpCpuUsPerRecord / reporter.cpuUsPerRoundTrip);
    if (reporter.channelCpuUsPerRecord > 0 && reporter.cpuUsPerRoundTrip > 0 &&
        reporter.partnerCpuUsPerRoundTrip > 0)
        std::printf("ratio processor time per record without the hand-over (both processes) to "
                    "per round trip (both sides): %.3f\n",
                    reporter.channelCpuUsPerRecord /
                        (reporter.cpuUsPerRoundTrip + reporter.partnerCpuUsPerRoundTrip));
    benchmark::Shutdown();
    return g_recordsLost ? 1 : 0;
}
