// TracewellUI as a desktop session or a terminal ends it: SIGTERM or SIGINT must run the normal
// shut-down, so that the layout is saved and no named kernel object is left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "../platform/child_process.h"

namespace {

// The named objects of the namespace: one file each, besides the namespace's own lock file.
QStringList NamedObjects(const std::string& ns) {
    return QDir(QString::fromStdString("/dev/shm/tracewell-kobj/" + ns))
        .entryList({"o_*"}, QDir::Files | QDir::Hidden | QDir::System);
}

struct SignalCase {
    int signal;
    const char* name;
};

class AppSignalsTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(AppSignalsTest, EndsThroughTheNormalShutDownAndLeavesNoObjectBehind) {
    const SignalCase c = GetParam();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const std::string ns = std::string("app-signals-") + c.name + "-" + std::to_string(getpid());
    setenv("TW_KOBJ_NAMESPACE", ns.c_str(), 1);
    setenv("PROGRAMDATA", home.path().toUtf8().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8().constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);

    // The engine sends three transactions to the first reader and ends, so that the program is
    // the last holder of every object it opened: only its own shut-down can free them.
    ChildProcess engine({TW_REPLAY_PATH, "--har",
                         std::string(TW_SHARED_DATA_DIR) + "/har/safari.har", "--count", "3",
                         "--settings-dir", home.path().toStdString()});
    ASSERT_TRUE(engine.started());
    ASSERT_EQ(engine.ReadLine().rfind("engine: ready", 0), 0u);
    ChildProcess ui({TW_UI_PATH});
    ASSERT_TRUE(ui.started());
    std::string sent;
    while ((sent = engine.ReadLine(60000)).rfind("engine: sent", 0) != 0 && !sent.empty()) {
    }
    EXPECT_EQ(sent.rfind("engine: sent 3 transactions", 0), 0u) << sent;
    EXPECT_EQ(engine.Wait(), 0);
    ASSERT_FALSE(NamedObjects(ns).isEmpty()) << "the program holds nothing: the test proves nothing";

    ui.Signal(c.signal);
    EXPECT_EQ(ui.Wait(), 0) << "killed by the signal instead of ending normally";
    EXPECT_EQ(NamedObjects(ns), QStringList());
    QFile profile(home.path() + "/config/Quorvane/TracewellPro.conf");
    ASSERT_TRUE(profile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(profile.readAll().contains("NormalLayout")) << "the layout was not saved";
    QDir(QString::fromStdString("/dev/shm/tracewell-kobj/" + ns)).removeRecursively();
}

INSTANTIATE_TEST_SUITE_P(Signals, AppSignalsTest,
                         ::testing::Values(SignalCase{SIGTERM, "SIGTERM"},
                                           SignalCase{SIGINT, "SIGINT"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
