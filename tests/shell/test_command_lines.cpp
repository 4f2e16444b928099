// The programs' command lines as a user first meets them: help and version print and end well
// (the desktop program without a display, before it would open a window), usage errors end with
// 2, and registering for the machine as an ordinary account says what to do instead.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../support/test_support.h"

namespace {

struct ProgramRun {
    int status = -1;
    std::string output;  // standard output and error together
};

// Runs the program with a shell's redirection of its error output into its standard output, with
// no display: a program that tried to open a window instead of answering would fail.
ProgramRun RunProgram(const std::vector<std::string>& args, const ChildOptions& extra = {}) {
    std::string command = "exec";
    for (const std::string& a : args) command += " '" + a + "'";
    command += " 2>&1";
    ChildOptions options = extra;
    for (const char* unset : {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="})
        options.env.push_back(unset);
    ChildProcess child({"/bin/sh", "-c", command}, options);
    ProgramRun run;
    if (!child.started()) return run;
    for (std::string line; !child.ended();) {
        line = child.ReadLine(60000);
        if (!line.empty() || !child.ended()) run.output += line + "\n";
    }
    run.status = child.Wait();
    return run;
}

struct AnswerCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* says;  // a part of what the program prints
};

class CommandLineTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(CommandLineTest, AnswersAndEndsWithTheStatusAUserExpects) {
    const AnswerCase& c = GetParam();
    const ProgramRun run = RunProgram(c.args);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, CommandLineTest,
    ::testing::Values(
        AnswerCase{"UiHelp", {TW_UI_PATH, "--help"}, 0, "usage: TracewellUI"},
        AnswerCase{"UiShortHelp", {TW_UI_PATH, "-h"}, 0, "-v, --version"},
        AnswerCase{"UiVersion", {TW_UI_PATH, "--version"}, 0, "Tracewell " TW_PRODUCT_VERSION},
        AnswerCase{"ReplayHelp", {TW_REPLAY_PATH, "--help"}, 0, "usage: tw_replay"},
        // Help wins over everything else on the line, also over a mistake.
        AnswerCase{"ReplayHelpAfterAMistake",
                   {TW_REPLAY_PATH, "--no-such", "-h"},
                   0,
                   "without it, the top rate"},
        AnswerCase{"ReplayUsageError", {TW_REPLAY_PATH, "--no-such"}, 2, "usage: tw_replay"},
        AnswerCase{"Har2LogHelp", {TW_HAR2LOG_PATH, "--help"}, 0, "usage: har2log"},
        AnswerCase{"Har2LogUsageError", {TW_HAR2LOG_PATH}, 2, "usage: har2log"},
        AnswerCase{"RegtoolHelp", {TW_REGTOOL_PATH, "--help"}, 0, "--user"},
        AnswerCase{"RegtoolUsageError", {TW_REGTOOL_PATH, "register"}, 2, "usage: tw_regtool"}),
    [](const auto& info) { return std::string(info.param.name); });

// The machine's registrations live in the common data folder, which only root may change: an
// ordinary account is told that, and that --user registers for itself, which then works.
TEST(RegtoolAsOrdinaryAccount, MachineRegistrationNeedsRootAndUserRegistrationWorks) {
    if (geteuid() != 0) GTEST_SKIP() << "switching to another account needs root";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    testsupport::TempFolder folder("tw-regtool");
    ASSERT_FALSE(folder.Path().empty());
    // The account's home for its own registration; the common folder stays root's.
    const std::filesystem::path home = folder.Path() / "home";
    const std::filesystem::path common = folder.Path() / "programdata";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(common);
    ASSERT_EQ(::chown(home.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ::chmod(folder.Path().c_str(), 0755);
    // The account must reach the programs of the build.
    if (::access(TW_REGTOOL_PATH, X_OK) != 0) GTEST_SKIP();
    ChildOptions asNobody;
    asNobody.switchAccount = true;
    asNobody.uid = nobody->pw_uid;
    asNobody.gid = nobody->pw_gid;
    asNobody.env = {"PROGRAMDATA=" + common.string(), "HOME=" + home.string(),
                    "XDG_CONFIG_HOME=" + (home / ".config").string()};

    const ProgramRun machine = RunProgram({TW_REGTOOL_PATH, "register", TW_API_PATH}, asNobody);
    if (machine.status == 126) GTEST_SKIP() << "the build folder is not open to other accounts";
    EXPECT_EQ(machine.status, 1) << machine.output;
    EXPECT_NE(machine.output.find("needs root"), std::string::npos) << machine.output;
    EXPECT_NE(machine.output.find("--user"), std::string::npos) << machine.output;
    EXPECT_FALSE(std::filesystem::exists(common / "Tracewell")) << "nothing was written";

    const ProgramRun user =
        RunProgram({TW_REGTOOL_PATH, "register", "--user", TW_API_PATH}, asNobody);
    EXPECT_EQ(user.status, 0) << user.output;
    EXPECT_NE(user.output.find("registered for the user"), std::string::npos) << user.output;
    EXPECT_TRUE(std::filesystem::exists(home / ".config/Tracewell/registry/user.hive"));
}

}  // namespace
