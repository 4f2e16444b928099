// The replay engine's settings side, driven the way the desktop program drives the real engine:
// documents sent through the settings sender reach the engine whole, settings.xml follows them,
// and the logger command makes the engine write what it replays as a log folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "../capture/null_sink.h"
#include "../support/test_support.h"
#include "AppSettings.h"
#include "EngineCommand.h"
#include "HttpReader.h"
#include "LogFolderReader.h"
#include "TrafficGenerator.h"

namespace fs = std::filesystem;

namespace {

using testsupport::AwaitLine;
using testsupport::AwaitOptions;
using testsupport::ReadFile;

// The replay engine as a second process with a settings folder of its own, generating a few
// transactions once a reader attaches. Every test ends it with SIGTERM, which must end it
// cleanly, closing its objects.
class EngineSettings : public ::testing::Test {
protected:
    void SetUp() override {
        // One namespace for every test of the process: its channel objects are named once.
        setenv("TW_KOBJ_NAMESPACE", ("engine-settings-" + std::to_string(getpid())).c_str(), 1);
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir = fs::temp_directory_path() / ("tw-" + name + "-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        if (engine) {
            engine->Signal(SIGTERM);
            EXPECT_EQ(engine->Wait(), 0);
        }
        fs::remove_all(dir);
    }
    void StartEngine(int transactions) {
        engine = std::make_unique<ChildProcess>(std::vector<std::string>{
            TW_REPLAY_PATH, "--generate", std::to_string(transactions), "--print", "--stay",
            "--settings-dir", (dir / "settings").string()});
        ASSERT_TRUE(AwaitLine(*engine, "engine: ready", nullptr));
    }
    // Reads the next settings document the engine printed.
    bool NextDocument(std::string* text) {
        std::string header;
        if (!AwaitLine(*engine, "settings: ", &header)) return false;
        std::string body;
        for (;;) {
            std::string l = engine->ReadLine(20000);
            if (l == "settings: end") break;
            if (l.empty() && engine->ended()) return false;
            body += l + "\n";
        }
        if (!body.empty()) body.pop_back();
        *text = body;
        return true;
    }
    std::string SettingsXml() { return ReadFile(dir / "settings" / "settings.xml"); }

    fs::path dir;
    std::unique_ptr<ChildProcess> engine;
};

// A document far over one chunk: many rules with long patterns.
AppSettings BigSettings() {
    AppSettings big;
    for (int i = 0; i < 400; ++i) {
        HttpFilterRule rule;
        rule.Name = "rule " + std::to_string(i) + " " + std::string(100, 'a' + i % 26);
        rule.App = "app" + std::to_string(i) + ".exe";
        big.HttpFilters.push_back(rule);
    }
    return big;
}

TEST_F(EngineSettings, ADocumentOfSeveralChunksArrivesWholeAndIsKept) {
    ASSERT_NO_FATAL_FAILURE(StartEngine(6));
    AppSettings big = BigSettings();
    const std::string bigText = big.ToXmlString();
    ASSERT_GT(bigText.size(), 2u * 32768u) << "must need several chunks";
    big.Send();
    std::string received;
    ASSERT_TRUE(NextDocument(&received));
    EXPECT_TRUE(received == bigText) << "document cut or mixed: " << received.size();
    EXPECT_EQ(SettingsXml(), bigText);
}

TEST_F(EngineSettings, OfTwoQuickSendsTheNewerArrivesLastAndIsKept) {
    ASSERT_NO_FATAL_FAILURE(StartEngine(6));
    AppSettings big = BigSettings();
    AppSettings small;
    const std::string bigText = big.ToXmlString();
    const std::string smallText = small.ToXmlString();
    // Each arrives whole, the newer last (the older may be skipped when the newer came before
    // it went out), and settings.xml is the newer.
    big.Send();
    small.Send();
    std::string received;
    ASSERT_TRUE(NextDocument(&received));
    if (received == bigText) {
        ASSERT_TRUE(NextDocument(&received));
    }
    EXPECT_TRUE(received == smallText) << "documents mixed or cut: " << received.size();
    EXPECT_EQ(SettingsXml(), smallText);
}

TEST_F(EngineSettings, TheLoggerWritesWhatIsReplayedStampedNow) {
    ASSERT_NO_FATAL_FAILURE(StartEngine(6));
    const fs::path logDir = dir / "log";
    EngineCommand on;
    on.Command = 1;
    on.IntVal = 1;
    on.StrVal = logDir.string();
    on.Send();
    ASSERT_TRUE(AwaitLine(*engine, "logger: on", nullptr));

    NullSink sink;
    HttpReader reader;
    reader.Start(&sink, nullptr);
    QVNSharedMemReader channel("data", 5, &reader);
    ASSERT_TRUE(channel.IsAttached());
    bool done = false;
    for (int i = 0; i < 20000 && !done; ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        std::string l = engine->ReadLine(5);
        done = l.rfind("engine: sent 6 transactions", 0) == 0;
    }
    EXPECT_TRUE(done);
    channel.SetObserver(nullptr);
    reader.Stop();

    EngineCommand off;
    off.Command = 1;
    off.IntVal = 0;
    off.Send();
    EXPECT_TRUE(AwaitLine(*engine, "logger: off", nullptr));

    // The folder holds what was replayed: the engine's --generate traffic is the generator's
    // with its default seed. Times are moved to the engine's clock when sent, so they are left out.
    TrafficOptions generated;
    generated.Count = 6;
    const std::vector<ReplayTransaction> replayed = GenerateTraffic(generated);
    LogFolderContents log = ReadLogFolder(logDir);
    ASSERT_TRUE(log.Ok) << log.Error;
    EXPECT_TRUE(log.Problems.empty());
    ASSERT_EQ(log.Transactions.size(), replayed.size());
    // Replayed as live: stamped now, on the calendar clock of log folders and HAR files.
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    for (const ReplayTransaction& got : log.Transactions)
        EXPECT_LT(std::llabs(got.Times.GetStartTime() - now), int64_t{24} * 3600 * 1000)
            << got.Times.GetStartTime() << " is not now";
    for (size_t i = 0; i < replayed.size(); ++i) {
        const ReplayTransaction& want = replayed[i];
        const ReplayTransaction& got = log.Transactions[i];
        SCOPED_TRACE(want.Url);
        EXPECT_EQ(got.Id, want.Id);
        EXPECT_EQ(got.Url, want.Url);
        EXPECT_EQ(got.UserName, want.UserName);
        EXPECT_EQ(got.AppName, want.AppName);
        EXPECT_EQ(got.IpAddr, want.IpAddr);
        EXPECT_EQ(got.Failed, want.Failed);
        EXPECT_EQ(got.RequestHeader, want.RequestHeader);
        EXPECT_TRUE(got.RequestBody == want.RequestBody) << "request body differs";
        EXPECT_EQ(got.Status, want.Status);
        EXPECT_EQ(got.ResponseHeader, want.ResponseHeader);
        EXPECT_TRUE(got.ResponseBody == want.ResponseBody) << "response body differs";
    }
}

// A rule added and at once renamed, and the logger switched off and at once on again, twenty
// times over through the real channel: each round the engine must end with the renamed rule in
// settings.xml and its logger on. A marker command sent last tells when a round has arrived.
TEST_F(EngineSettings, QuickSendsLeaveTheEngineWithTheNewestDocumentAndCommand) {
    ASSERT_NO_FATAL_FAILURE(StartEngine(1));
    int stale = 0, loggerOff = 0;
    for (int round = 0; round < 20; ++round) {
        AppSettings settings;
        HttpFilterRule rule;
        rule.Name = "added " + std::to_string(round);
        settings.HttpFilters.push_back(rule);
        settings.Send();
        settings.HttpFilters[0].Name = "renamed " + std::to_string(round);
        settings.Send();
        EngineCommand off;
        off.Command = EngineCommand::kLogger;
        off.IntVal = 0;
        off.Send();
        EngineCommand on = off;
        on.IntVal = 1;
        on.StrVal = (dir / "log").string();
        on.Send();
        EngineCommand marker;
        marker.Command = 99;
        marker.IntVal = round;
        marker.Send();

        const std::string end = "command: Command=99 IntVal=" + std::to_string(round) + " ";
        std::string logger;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            // Bounded only so that a broken sender cannot hang the run.
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "round " << round;
            std::string l = engine->ReadLine(1000);
            ASSERT_FALSE(l.empty() && engine->ended()) << "the engine went away";
            if (l.rfind("logger: ", 0) == 0) logger = l;
            if (l.rfind(end, 0) == 0) break;
        }
        if (SettingsXml() != settings.ToXmlString()) ++stale;
        if (logger.rfind("logger: on", 0) != 0) ++loggerOff;
    }
    EXPECT_EQ(stale, 0) << "rounds that left the older document in settings.xml";
    EXPECT_EQ(loggerOff, 0) << "rounds that left the logger off";
}

// Sources the engine cannot replay end it with the reason, instead of leaving an engine that
// replays nothing: a HAR file too large to read, and a log folder none of whose transactions
// can be read.
TEST(EngineSources, UnusableSourcesEndTheEngineWithTheReason) {
    setenv("TW_KOBJ_NAMESPACE", ("engine-sources-" + std::to_string(getpid())).c_str(), 1);
    const fs::path dir =
        fs::temp_directory_path() / ("tw-engine-sources-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "logs");
    const fs::path har = dir / "huge.har";
    { std::ofstream(har) << "{"; }
    fs::resize_file(har, uintmax_t{300} * 1024 * 1024);  // sparse: nothing is written
    {
        std::ofstream(dir / "logs" / "1_details.txt") << "Url: http://a/\n";
        fs::create_symlink("/etc/passwd", dir / "logs" / "1_request_header.txt");
    }
    const struct {
        const char* option;
        fs::path source;
        const char* reason;
    } cases[] = {
        {"--har", har, "too large"},
        {"--log-folder", dir / "logs", "symbolic link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        ChildProcess engine({"/bin/sh", "-c",
                             std::string("exec '") + TW_REPLAY_PATH + "' " + c.option + " '" +
                                 c.source.string() + "' --stay 2>&1"});
        std::string output;
        while (!engine.ended()) output += engine.ReadLine(20000) + "\n";
        EXPECT_NE(engine.Wait(), 0) << output;
        EXPECT_NE(output.find(c.source.string()), std::string::npos) << output;
        EXPECT_NE(output.find(c.reason), std::string::npos) << output;
        EXPECT_EQ(output.find("engine: ready"), std::string::npos) << output;
    }
    fs::remove_all(dir);
}

// A pipe as settings.xml would hold the engine before it ever said it was ready; it is refused
// at once, with the file and the reason, and the engine runs with its built-in rules.
TEST_F(EngineSettings, APipeAsSettingsFileNeitherHoldsTheEngineNorApplies) {
    fs::create_directories(dir / "settings");
    ::chmod((dir / "settings").c_str(), 0755);
    const fs::path pipe = dir / "settings" / "settings.xml";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    engine = std::make_unique<ChildProcess>(std::vector<std::string>{
        "/bin/sh", "-c",
        std::string("exec '") + TW_REPLAY_PATH + "' --generate 1 --stay --settings-dir '" +
            (dir / "settings").string() + "' 2>&1"});
    std::vector<std::string> said;
    AwaitOptions options;
    options.timeoutMs = 30000;
    options.skipped = &said;
    const bool ready = AwaitLine(*engine, "engine: ready", nullptr, options);
    if (!ready) {
        // Let a held engine go, so that it can be ended.
        for (int i = 0; i < 3; ++i) ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK));
    }
    EXPECT_TRUE(ready);
    std::string all;
    for (const std::string& l : said) all += l + "\n";
    EXPECT_NE(all.find(pipe.string() + " is not a regular file"), std::string::npos) << all;
}

// An object file planted in the engine's namespace (a pipe, a link) ends the engine with the
// file and the reason, not with an error code that says nothing.
TEST(EngineObjects, APlantedObjectFileIsNamedWithTheReason) {
    const std::string ns = "engine-objects-" + std::to_string(getpid());
    setenv("TW_KOBJ_NAMESPACE", ns.c_str(), 1);
    const fs::path nsDir = fs::path("/dev/shm/tracewell-kobj") / ns;
    const fs::path settings =
        fs::temp_directory_path() / ("tw-engine-objects-" + std::to_string(getpid()));
    fs::create_directories(settings);
    const std::string command = std::string("exec '") + TW_REPLAY_PATH +
                                "' --generate 1 --stay --settings-dir '" + settings.string() +
                                "' 2>&1";
    // The names of the engine's objects, as one running engine makes them.
    std::vector<std::string> names;
    {
        ChildProcess engine({"/bin/sh", "-c", command});
        ASSERT_TRUE(AwaitLine(engine, "engine: ready", nullptr));
        for (const auto& e : fs::directory_iterator(nsDir))
            if (e.path().filename().string().rfind("o_", 0) == 0)
                names.push_back(e.path().filename().string());
        engine.Signal(SIGTERM);
        EXPECT_EQ(engine.Wait(), 0);
    }
    ASSERT_FALSE(names.empty());
    std::sort(names.begin(), names.end());
    const struct {
        const char* what;
        const char* reason;
    } cases[] = {{"pipe", "is not an object file"}, {"link", "is a link"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(nsDir);
        ::chmod(nsDir.c_str(), 0700);
        const fs::path planted = nsDir / names.back();
        if (std::string(c.what) == "pipe")
            ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0);
        else
            fs::create_symlink("/etc/passwd", planted);
        ChildProcess engine({"/bin/sh", "-c", command});
        std::string output;
        while (!engine.ended()) output += engine.ReadLine(20000) + "\n";
        EXPECT_NE(engine.Wait(), 0) << output;
        EXPECT_NE(output.find(planted.string() + " " + c.reason), std::string::npos) << output;
        EXPECT_EQ(output.find("(error 0)"), std::string::npos) << output;
        std::error_code ec;
        fs::remove_all(nsDir, ec);
    }
    fs::remove_all(settings);
}

}  // namespace
