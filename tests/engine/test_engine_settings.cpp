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

    // Two quick sends: both arrive, each whole, in some order.
    big.Send();
    small.Send();
    std::string received[2];
    for (auto& text : received) {
        std::string header;
        ASSERT_TRUE(AwaitLine(engine, "settings: ", &header));
        std::string body;
        for (;;) {
            std::string l = engine.ReadLine(20000);
            if (l == "settings: end") break;
            ASSERT_FALSE(l.empty() && !engine.started());
            body += l + "\n";
        }
        if (!body.empty()) body.pop_back();
        text = body;
    }
    bool bigFirst = received[0] == bigText;
    EXPECT_TRUE((bigFirst && received[1] == smallText) ||
                (received[0] == smallText && received[1] == bigText))
        << "documents mixed or cut: " << received[0].size() << " and " << received[1].size();
    // settings.xml is whichever document came last, whole.
    EXPECT_EQ(ReadFile(dir / "settings" / "settings.xml"), bigFirst ? smallText : bigText);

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

}  // namespace
