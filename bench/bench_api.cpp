// Event delivery of the automation server: the replay engine in its own process feeding
// TracewellApi, loaded through the COM runtime, whose events reach a C++ sink through IDispatch.
// Beside it the same generated traffic through a bare HttpReader (the channel alone), so the
// ratio of the two transaction rates shows what the object, the BSTR and SAFEARRAY copies and
// the dispatch calls add.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "../tests/platform/child_process.h"
#include "HttpReader.h"
#include "TracewellApi.h"

namespace {

using Clock = std::chrono::steady_clock;
// Passed to the engine as --generate; the rates divide by the count the engine reports, not by
// this.
constexpr int64_t kTransactions = 5000;

// Span from the first counted event to the last; with fewer than two events Seconds is zero, which
// the benchmarks reject before reporting.
struct Timing {
    uint64_t calls = 0;
    Clock::time_point first{}, last{};
    void Count() {
        last = Clock::now();
        if (calls++ == 0) first = last;
    }
    double Seconds() const { return std::chrono::duration<double>(last - first).count(); }
};

// The channel alone: every record decoded and handed to a sink that only counts.
class CountingReaderSink final : public HttpReaderEvents {
public:
    // Counts the same four kinds of event the automation object's event DISPIDs name, header and
    // content packets of requests and responses, so the two runs' event counts compare.
    Timing timing;
    void OnFiltered(uint32_t, const std::string&, const std::string&, int32_t, int32_t,
                    const std::string&) override {}
    void OnConnectionStarted(uint32_t, const std::string&, const std::string&, int32_t, int32_t,
                             const std::string&, const TransactionTimes&) override {}
    void OnConnectionFinished(uint32_t, const TransactionTimes&) override {}
    void OnConnectionFailed(uint32_t, const TransactionTimes&) override {}
    void OnRequestHeader(uint32_t, const std::string&, const std::string&, int32_t, int32_t,
                         const std::string&, const std::string&, const std::string&, int32_t,
                         int32_t, const TransactionTimes&) override {
        timing.Count();
    }
    void OnRequestContentPacket(uint32_t, const uint8_t*, int32_t) override { timing.Count(); }
    void OnResponseHeader(uint32_t, const std::string&, const std::string&, int32_t, int32_t,
                          const TransactionTimes&) override {
        timing.Count();
    }
    void OnResponseContentPacket(uint32_t, const uint8_t*, int32_t) override { timing.Count(); }
};

// A C++ event sink that counts; lives on the stack of the benchmark.
class CountingEventSink final : public IDispatch {
public:
    Timing timing;
    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, DIID__ITracewellApiEvents)) {
            *ppv = static_cast<IDispatch*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The sink lives on the benchmark's stack, so no count is kept and fixed values are returned.
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(GetTypeInfoCount)(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)
    (DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        // Every call counts, whatever its DISPID.
        timing.Count();
        return S_OK;
    }
};

// transactions is written by the watcher thread and read only after joining it.
struct EngineRun {
    std::unique_ptr<ChildProcess> engine;
    std::thread watcher;
    unsigned long long transactions = 0;
};

// Starts an engine and a thread that ends this thread's pump once the engine reports its run
// (which it does only after the last record was acknowledged).
bool StartEngine(EngineRun& run, const std::string& settingsDir) {
    run.engine = std::make_unique<ChildProcess>(
        std::vector<std::string>{TW_REPLAY_PATH, "--generate", std::to_string(kTransactions),
                                 "--settings-dir", settingsDir});
    // Waits up to 60 s for a first line beginning with the ready text; rfind at position 0 is a
    // prefix test.
    if (run.engine->ReadLine(60000).rfind("engine: ready", 0) != 0) return false;
    // Taken here, on the pumping thread, so the watcher posts its WM_QUIT to the thread that runs
    // Pump.
    const DWORD pumpThread = GetCurrentThreadId();
    run.watcher = std::thread([&run, pumpThread] {
        for (;;) {
            std::string line = run.engine->ReadLine(120000);
            // An empty line also ends the watch, so the pump is stopped even without a summary;
            // sscanf returning 1 means the summary line was read and its count stored.
            if (line.empty() ||
                std::sscanf(line.c_str(), "engine: sent %llu transactions", &run.transactions) == 1)
                break;
        }
        PostThreadMessageA(pumpThread, WM_QUIT, 0, 0);
    });
    return true;
}

// GetMessageA returns 0 on WM_QUIT and -1 on error; testing for above zero ends the loop on both.
void Pump() {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
}

std::string g_scratch;

void Report(benchmark::State& state, const Timing& t, unsigned long long transactions) {
    // With UseManualTime the reported time is the span between first and last event, so engine
    // start-up and teardown are left out.
    state.SetIterationTime(t.Seconds());
    // Example: 5000 transactions whose events span 0.5 s give 10000 per second.
    state.counters["transactions_per_second"] = transactions / t.Seconds();
    state.counters["events_per_second"] = static_cast<double>(t.calls) / t.Seconds();
    state.counters["events"] = static_cast<double>(t.calls);
}

void BM_ChannelOnly(benchmark::State& state) {
    for (auto _ : state) {
        EngineRun run;
        if (!StartEngine(run, g_scratch + "/engine")) {
            state.SkipWithError("tw_replay did not start");
            break;
        }
        CountingReaderSink sink;
        HttpReader reader;
        reader.Start(&sink, nullptr);
        // The reader is attached to the channel from here on; records arrive while Pump runs.
        QVNSharedMemReader channel("data", 5, &reader);
        Pump();
        // The reader is detached from the channel before it stops; the channel, declared after the
        // reader, is destroyed first at the end of the iteration.
        channel.SetObserver(nullptr);
        reader.Stop();
        // Joined before run.transactions is read, since the watcher thread writes it.
        run.watcher.join();
        run.engine->Wait();
        // Below two events the span is zero and the rates would divide by it.
        if (run.transactions == 0 || sink.timing.calls < 2) {
            state.SkipWithError("the engine did not finish its run");
            break;
        }
        Report(state, sink.timing, run.transactions);
    }
}

void BM_ApiEvents(benchmark::State& state) {
    for (auto _ : state) {
        EngineRun run;
        if (!StartEngine(run, g_scratch + "/engine")) {
            state.SkipWithError("tw_replay did not start");
            break;
        }
        CountingEventSink sink;
        ITracewellApi* api = nullptr;
        CLSID clsid{};
        IConnectionPointContainer* container = nullptr;
        IConnectionPoint* point = nullptr;
        DWORD cookie = 0;
        // Nothing is delivered before the pump starts: the engine's first record waits for this
        // thread, so advising after the creation loses no event.
        if (CLSIDFromProgID(u"Tracewell.Api", &clsid) != S_OK ||
            CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ITracewellApi,
                             reinterpret_cast<void**>(&api)) != S_OK ||
            api->QueryInterface(IID_IConnectionPointContainer,
                                reinterpret_cast<void**>(&container)) != S_OK ||
            container->FindConnectionPoint(DIID__ITracewellApiEvents, &point) != S_OK ||
            point->Advise(&sink, &cookie) != S_OK) {
            state.SkipWithError("could not create and advise the automation object");
            // Ends the engine so the watcher is not left reading from one that keeps running.
            run.engine->Kill();
            run.watcher.join();
            break;
        }
        Pump();
        // Unadvise before the releases, so the connection point no longer holds the stack sink
        // once this iteration ends.
        point->Unadvise(cookie);
        point->Release();
        container->Release();
        api->Release();
        run.watcher.join();
        run.engine->Wait();
        if (run.transactions == 0 || sink.timing.calls < 2) {
            state.SkipWithError("the engine did not finish its run");
            break;
        }
        Report(state, sink.timing, run.transactions);
    }
}

// Keeps each benchmark's transactions_per_second as reported, under api for BM_ApiEvents and under
// channel for any other name, then prints as the console reporter does.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    double channel = 0, api = 0;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Errored and aggregate runs carry no rate to compare.
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            auto it = run.counters.find("transactions_per_second");
            if (it == run.counters.end()) continue;
            (run.benchmark_name().rfind("BM_ApiEvents", 0) == 0 ? api : channel) = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

// One iteration each, since every iteration starts its own engine; the time is the one Report
// sets.
BENCHMARK(BM_ChannelOnly)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApiEvents)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // A private world before any platform call: kernel objects, registry hives, settings.
    char pattern[] = "/tmp/tw-bench-api-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so the pattern is a writable array.
    g_scratch = mkdtemp(pattern);
    // The process id in the namespace keeps concurrent runs on one machine apart.
    setenv("TW_KOBJ_NAMESPACE", ("bench-api-" + std::to_string(getpid())).c_str(), 1);
    setenv("PROGRAMDATA", (g_scratch + "/programdata").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (g_scratch + "/config").c_str(), 1);
    {
        // Registers the server per user from a separate process, before COM is started in this
        // one.
        ChildProcess regtool({TW_REGTOOL_PATH, "register", "--user", TW_API_SERVER_PATH});
        if (regtool.Wait() != 0) {
            std::fprintf(stderr, "bench_api: registration failed\n");
            return 1;
        }
    }
    // Apartment-threaded, as the client header asks: events are fired on this thread while Pump
    // runs.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Printed only when both benchmarks reported; for example 8000 against 10000 transactions per
    // second prints 0.800.
    if (reporter.channel > 0 && reporter.api > 0)
        std::printf("ratio automation-server transactions/s to channel-only transactions/s: %.3f\n",
                    reporter.api / reporter.channel);
    benchmark::Shutdown();
    CoUninitialize();
    std::filesystem::remove_all(g_scratch);
    return 0;
}
