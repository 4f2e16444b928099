// tw_replay: stands in for the capture engine. It creates the named objects of the "data" and
// "settings" channels, replays transactions from HAR files, log folders or a generator into the
// "data" channel at a chosen rate, reads the settings and command documents the system sends,
// keeps settings.xml in step with them and writes a log folder while its logger is on.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "EngineChannel.h"
#include "EnginePipeline.h"
#include "HarReader.h"
#include "LogFolderReader.h"
#include "LogFolderWriter.h"
#include "ReplayRecords.h"
#include "SettingsBase.h"
#include "SettingsReceiver.h"
#include "TrafficGenerator.h"

namespace {

struct Options {
    std::vector<std::string> harFiles;
    std::vector<std::string> logFolders;
    size_t generate = 0;
    size_t maxBody = 0;  // generated bodies cut to this size; 0: not cut
    double rate = 0;     // transactions per second; 0: as fast as the reader takes them
    bool loop = false;
    size_t count = 0;    // stop after this many transactions; 0: when the sources run out
    bool print = false;
    bool keepRunning = false;  // stay up for settings documents after the last transaction
    std::string settingsDir;
    std::string group;  // shares the channels and settings.xml with this group
};

void Usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: tw_replay [--har FILE]... [--log-folder DIR]... [--generate N]\n"
                 "                 [--max-body BYTES]\n"
                 "                 [--rate PER_SECOND] [--loop] [--count N] [--print]\n"
                 "                 [--stay] [--settings-dir DIR] [--group GROUP]\n");
}

void Help() {
    Usage(stdout);
    std::printf(
        "\nStands in for the capture engine: replays recorded transactions to TracewellUI or a\n"
        "TracewellApi client, and keeps settings.xml in step with the rules they send.\n\n"
        "  --har FILE           replay the transactions of a HAR capture (repeatable)\n"
        "  --log-folder DIR     replay the transactions of a log folder (repeatable)\n"
        "  --generate N         replay N generated transactions\n"
        "  --max-body BYTES     cut generated bodies to this size\n"
        "  --rate PER_SECOND    transactions per second; without it, the top rate: each\n"
        "                       transaction as soon as the reader has taken the one before\n"
        "  --loop               start again from the first transaction after the last\n"
        "  --count N            stop after N transactions\n"
        "  --print              print each transaction as it is sent\n"
        "  --stay               keep running for settings after the last transaction\n"
        "  --settings-dir DIR   the folder of settings.xml (default: the one TracewellUI\n"
        "                       of this account uses)\n"
        "  --group GROUP        share the channels and settings.xml with this group\n"
        "  -h, --help           show this help and exit\n");
}

bool Parse(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--har" && (v = value())) o->harFiles.push_back(v);
        else if (a == "--log-folder" && (v = value())) o->logFolders.push_back(v);
        else if (a == "--generate" && (v = value())) o->generate = std::strtoul(v, nullptr, 10);
        else if (a == "--max-body" && (v = value())) o->maxBody = std::strtoul(v, nullptr, 10);
        else if (a == "--rate" && (v = value())) o->rate = std::atof(v);
        else if (a == "--count" && (v = value())) o->count = std::strtoul(v, nullptr, 10);
        else if (a == "--settings-dir" && (v = value())) o->settingsDir = v;
        else if (a == "--group" && (v = value()))
            o->group = v;
        else if (a == "--loop") o->loop = true;
        else if (a == "--print") o->print = true;
        else if (a == "--stay") o->keepRunning = true;
        else return false;
    }
    return true;
}

// Every transaction of the sources. False, with the reason, when a source cannot be replayed: a
// file or folder that cannot be read, or a log folder none of whose transactions can be, since an
// engine that replays nothing of what it was given would only look like an idle one.
bool LoadSources(const Options& o, std::vector<ReplayTransaction>* all, std::string* error) {
    for (const auto& f : o.harFiles) {
        HarContents har = ReadHarFile(f);
        if (!har.Ok) {
            *error = f + ": " + har.Error;
            return false;
        }
        all->insert(all->end(), har.Transactions.begin(), har.Transactions.end());
    }
    for (const auto& d : o.logFolders) {
        LogFolderContents log = ReadLogFolder(d);
        if (!log.Ok) {
            *error = d + ": " + log.Error;
            return false;
        }
        for (const std::string& problem : log.Problems)
            std::fprintf(stderr, "tw_replay: %s: left out: %s\n", d.c_str(), problem.c_str());
        if (log.Transactions.empty() && !log.Problems.empty()) {
            *error = d + ": none of its transactions can be read (" + log.Problems.front() + ")";
            return false;
        }
        all->insert(all->end(), log.Transactions.begin(), log.Transactions.end());
    }
    if (o.generate > 0) {
        TrafficOptions t;
        t.Count = o.generate;
        t.MaxBodySize = o.maxBody;
        auto gen = GenerateTraffic(t);
        all->insert(all->end(), gen.begin(), gen.end());
    }
    return true;
}

// Milliseconds since 1970, the clock of log folders and HAR files: live rows then sort and
// measure against imported ones as the times they are.
int64_t CalendarNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Moves a transaction's times to now, keeping their differences, so that a replayed capture looks
// live.
void ShiftTimes(ReplayTransaction& t, int64_t nowMs) {
    TransactionTimes& x = t.Times;
    int64_t* fields[] = {&x.ConnectStart, &x.ConnectEnd, &x.SendStart,
                         &x.SendEnd,      &x.ReceiveStart, &x.ReceiveEnd};
    int64_t first = 0;
    for (int64_t* f : fields)
        if (*f != 0 && (first == 0 || *f < first)) first = *f;
    if (first == 0) return;
    for (int64_t* f : fields)
        if (*f != 0) *f += nowMs - first;
}

HANDLE g_quit = nullptr;

void WatchSignals(sigset_t set) {
    int sig = 0;
    sigwait(&set, &sig);
    SetEvent(g_quit);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            Help();
            return 0;
        }
    }
    Options options;
    if (!Parse(argc, argv, &options)) {
        Usage(stderr);
        return 2;
    }
    // Signals are taken by one thread that turns them into the quit event, so every wait of the
    // engine can end cleanly and the named objects are closed on the way out.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    g_quit = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread(WatchSignals, set).detach();

    std::vector<ReplayTransaction> transactions;
    std::string sourceError;
    if (!LoadSources(options, &transactions, &sourceError)) {
        std::fprintf(stderr, "tw_replay: %s\n", sourceError.c_str());
        return 1;
    }

    // Without a group the traffic and the rules are this account's alone (and root's); a group
    // lets the window of another account in it attach, as to an engine running as a service.
    TW_GROUP_SECURITY_DESCRIPTOR group{};
    SECURITY_ATTRIBUTES sharedWithGroup{sizeof sharedWithGroup, &group, FALSE};
    SECURITY_ATTRIBUTES* security = nullptr;
    SettingsSharing sharing;
    if (!options.group.empty()) {
        if (!TwInitializeGroupSecurityDescriptor(&group, options.group.c_str())) {
            std::fprintf(stderr, "tw_replay: no group called %s\n", options.group.c_str());
            return 2;
        }
        security = &sharedWithGroup;
        sharing.withGroup = true;
        sharing.groupId = group.GroupId;
    }
    EngineChannel data("data", 5, EngineChannel::Announce::AutoReset, security);
    EngineChannel settings("settings", 2, EngineChannel::Announce::AutoReset, security);
    if (!data.ok() || !settings.ok()) {
        const EngineChannel& failed = data.ok() ? settings : data;
        std::fprintf(stderr, "tw_replay: cannot create the channel objects (error %u)%s%s\n",
                     static_cast<unsigned>(failed.error()), failed.why().empty() ? "" : ": ",
                     failed.why().c_str());
        return 1;
    }
    std::string settingsDir = options.settingsDir.empty() ? GetSettingsFolder() : options.settingsDir;
    // Made (or shared) now, so that the window's user finds the folder in the form asked for,
    // and a folder that others could change is said at once.
    if (std::string error;
        !settingsDir.empty() && !PrepareSettingsFolder(settingsDir, sharing, &error))
        ReportSettingsProblemOnce(error);
    SettingsReceiver receiver(settingsDir, options.print, sharing);
    receiver.LoadKeptSettings();
    QVNSharedMemReader settingsReader("settings", 2);
    settingsReader.SetObserver(&receiver);

    std::printf("engine: ready, %zu transactions\n", transactions.size());
    std::fflush(stdout);

    TransactionPipeline writer(data, g_quit);
    size_t sent = 0;
    uint32_t nextId = 1;
    bool quit = false;
    const DWORD gapMs = options.rate > 0 ? static_cast<DWORD>(1000.0 / options.rate) : 0;
    while (!quit && !transactions.empty()) {
        size_t sentThisRound = 0;
        for (ReplayTransaction t : transactions) {
            if (options.count != 0 && sent >= options.count) break;
            // The engine does not monitor the excepted applications: nothing of theirs is sent.
            if (receiver.Exceptions()->Excludes(t)) continue;
            t.Id = nextId++;
            ShiftTimes(t, CalendarNowMs());
            // The rules apply when a sender takes the transaction, so that a rule change reaches
            // every transaction not yet under way, however many wait.
            auto build = [&receiver, t = std::move(t)]() mutable {
                // The rules of the last document received decide, as in the real engine: a
                // hidden transaction reaches the reader only as a Filtered record.
                if (receiver.Filter()->Hides(t)) t.Filtered = true;
                // A request an Auto-Responder rule matches never leaves: the engine's answer is
                // the response the reader sees.
                receiver.Responder()->Answer(t);
                // The modifier rules rewrite the request as it goes out and the response as the
                // application gets it, the engine's own answer included.
                receiver.Modifier()->Apply(t);
                TransactionPipeline::Built built;
                built.records = BuildRecords(t);
                // The logger writes what the reader took, as it is taken.
                built.delivered = [&receiver, t = std::move(t)] {
                    if (auto folder = receiver.LoggerFolder(); !folder.empty()) {
                        LogWriteResult w = WriteLogTransaction(folder, t);
                        if (!w.Ok)
                            std::fprintf(stderr, "tw_replay: logger: %s\n", w.Error.c_str());
                    }
                };
                return built;
            };
            if (!writer.Submit(std::move(build))) {
                quit = true;
                break;
            }
            ++sent;
            ++sentThisRound;
            if (gapMs > 0 && writer.Pause(gapMs)) {
                quit = true;
                break;
            }
        }
        if (!options.loop || (options.count != 0 && sent >= options.count)) break;
        // Every source is excepted: wait for a document that changes that instead of spinning.
        if (sentThisRound == 0 && writer.Pause(100)) break;
    }
    // The report comes only once every record has been acknowledged.
    if (!writer.Finish()) quit = true;
    sent = writer.transactionsDelivered();
    std::printf("engine: sent %zu transactions, %llu records, %llu bytes\n", sent,
                static_cast<unsigned long long>(writer.recordsDelivered()),
                static_cast<unsigned long long>(writer.bytesDelivered()));
    std::fflush(stdout);
    if (options.keepRunning && !quit) writer.Pause(INFINITE);
    settingsReader.SetObserver(nullptr);
    return 0;
}
