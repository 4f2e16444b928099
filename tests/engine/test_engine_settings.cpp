// The replay engine's settings side, driven the way the desktop program drives the real engine:
// documents sent through the settings sender reach the engine whole, settings.xml follows them,
// and the logger command makes the engine write what it replays as a log folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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
using testsupport::ReadFile;

TEST(EngineSettings, DocumentsArriveWholeAndTheLoggerWritesWhatIsReplayed) {
    setenv("TW_KOBJ_NAMESPACE", ("engine-settings-" + std::to_string(getpid())).c_str(), 1);
    fs::path dir = fs::temp_directory_path() / ("tw-engine-settings-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path logDir = dir / "log";

    ChildProcess engine({TW_REPLAY_PATH, "--generate", "6", "--print", "--stay", "--settings-dir",
                         (dir / "settings").string()});
    ASSERT_TRUE(AwaitLine(engine, "engine: ready", nullptr));

    // A document far over one chunk: many rules with long patterns.
    AppSettings big;
    for (int i = 0; i < 400; ++i) {
        HttpFilterRule rule;
        rule.Name = "rule " + std::to_string(i) + " " + std::string(100, 'a' + i % 26);
        rule.App = "app" + std::to_string(i) + ".exe";
        big.HttpFilters.push_back(rule);
    }
    AppSettings small;
    const std::string bigText = big.ToXmlString();
    const std::string smallText = small.ToXmlString();
    ASSERT_GT(bigText.size(), 2u * 32768u) << "must need several chunks";

    // Reads the next settings document the engine printed.
    auto nextDocument = [&engine](std::string* text) {
        std::string header;
        if (!AwaitLine(engine, "settings: ", &header)) return false;
        std::string body;
        for (;;) {
            std::string l = engine.ReadLine(20000);
            if (l == "settings: end") break;
            if (l.empty() && engine.ended()) return false;
            body += l + "\n";
        }
        if (!body.empty()) body.pop_back();
        *text = body;
        return true;
    };
    // A document of several chunks arrives whole.
    big.Send();
    std::string received;
    ASSERT_TRUE(nextDocument(&received));
    EXPECT_TRUE(received == bigText) << "document cut or mixed: " << received.size();
    EXPECT_EQ(ReadFile(dir / "settings" / "settings.xml"), bigText);
    // Two quick sends: each arrives whole, the newer last (the older may be skipped when the
    // newer came before it went out), and settings.xml is the newer.
    big.Send();
    small.Send();
    ASSERT_TRUE(nextDocument(&received));
    if (received == bigText) ASSERT_TRUE(nextDocument(&received));
    EXPECT_TRUE(received == smallText) << "documents mixed or cut: " << received.size();
    EXPECT_EQ(ReadFile(dir / "settings" / "settings.xml"), smallText);

    EngineCommand on;
    on.Command = 1;
    on.IntVal = 1;
    on.StrVal = logDir.string();
    on.Send();
    ASSERT_TRUE(AwaitLine(engine, "logger: on", nullptr));

    NullSink sink;
    HttpReader reader;
    reader.Start(&sink, nullptr);
    QVNSharedMemReader channel("data", 5, &reader);
    ASSERT_TRUE(channel.IsAttached());
    bool done = false;
    for (int i = 0; i < 20000 && !done; ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        std::string l = engine.ReadLine(5);
        done = l.rfind("engine: sent 6 transactions", 0) == 0;
    }
    EXPECT_TRUE(done);
    channel.SetObserver(nullptr);
    reader.Stop();

    EngineCommand off;
    off.Command = 1;
    off.IntVal = 0;
    off.Send();
    EXPECT_TRUE(AwaitLine(engine, "logger: off", nullptr));

    // The folder holds what was replayed: the engine's --generate traffic is the generator's
    // with its default seed. Times are moved to the engine's clock when sent, so they are left out.
    TrafficOptions generated;
    generated.Count = 6;
    const std::vector<ReplayTransaction> replayed = GenerateTraffic(generated);
    LogFolderContents log = ReadLogFolder(logDir);
    ASSERT_TRUE(log.Ok) << log.Error;
    EXPECT_TRUE(log.Problems.empty());
    ASSERT_EQ(log.Transactions.size(), replayed.size());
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

    // SIGTERM ends the engine cleanly, closing its objects.
    engine.Signal(SIGTERM);
    EXPECT_EQ(engine.Wait(), 0);
    fs::remove_all(dir);
}

// A rule added and at once renamed, and the logger switched off and at once on again, twenty
// times over through the real channel: each round the engine must end with the renamed rule in
// settings.xml and its logger on. A marker command sent last tells when a round has arrived.
TEST(EngineSettings, QuickSendsLeaveTheEngineWithTheNewestDocumentAndCommand) {
    // The namespace of the test before, when both run in one process: the process's channel
    // objects are named once.
    setenv("TW_KOBJ_NAMESPACE", ("engine-settings-" + std::to_string(getpid())).c_str(), 1);
    fs::path dir = fs::temp_directory_path() / ("tw-engine-order-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ChildProcess engine({TW_REPLAY_PATH, "--generate", "1", "--print", "--stay", "--settings-dir",
                         (dir / "settings").string()});
    ASSERT_TRUE(AwaitLine(engine, "engine: ready", nullptr));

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
            std::string l = engine.ReadLine(1000);
            ASSERT_FALSE(l.empty() && engine.ended()) << "the engine went away";
            if (l.rfind("logger: ", 0) == 0) logger = l;
            if (l.rfind(end, 0) == 0) break;
        }
        if (ReadFile(dir / "settings" / "settings.xml") != settings.ToXmlString()) ++stale;
        if (logger.rfind("logger: on", 0) != 0) ++loggerOff;
    }
    EXPECT_EQ(stale, 0) << "rounds that left the older document in settings.xml";
    EXPECT_EQ(loggerOff, 0) << "rounds that left the logger off";

    engine.Signal(SIGTERM);
    EXPECT_EQ(engine.Wait(), 0);
    fs::remove_all(dir);
}

}  // namespace
