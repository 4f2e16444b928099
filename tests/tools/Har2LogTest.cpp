// Runs the converter as a user would and reads its folder back.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "HarReader.h"
#include "LogFolderReader.h"

namespace fs = std::filesystem;

namespace {

// Runs the converter through the shell with its output thrown away and returns its exit code. It
// returns -1 when the shell reports no normal exit, for instance when a signal ended it.
int RunHar2Log(const std::string& arguments) {
    const int status =
        std::system((std::string(TW_HAR2LOG) + " " + arguments + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Har2LogTest, ConvertsSeveralFilesWithIdsRunningOnAndReportsBadOnes) {
    std::string pattern = (fs::temp_directory_path() / "tw-har2log-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    const std::string har = std::string(TW_SHARED_DATA_DIR) + "/har/";
    const fs::path bad = folder / "bad.har";
    {
        std::FILE* f = std::fopen(bad.c_str(), "w");
        std::fputs("{\"log\":", f);
        std::fclose(f);
    }

    const fs::path out = folder / "out";
    // Three inputs of which the middle one is cut-off JSON. The run must exit with 1, yet the two
    // good files are still converted into out.
    EXPECT_EQ(
        RunHar2Log(out.string() + " " + har + "chrome.har " + bad.string() + " " + har + "rss.har"),
        1);
    const LogFolderContents contents = ReadLogFolder(out);
    ASSERT_TRUE(contents.Ok);
    ASSERT_EQ(contents.Transactions.size(), 4u) << "the bad file is skipped, the others written";
    // Ids run on from file to file: the first file's three entries take 1 to 3, and rss.har's
    // single entry takes 4.
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(contents.Transactions[i].Id, i + 1);
    EXPECT_EQ(contents.Transactions[3].Url, ReadHarFile(har + "rss.har").Transactions[0].Url);

    // A second run into the folder that now exists, with only good input, exits with 0.
    EXPECT_EQ(RunHar2Log(out.string() + " " + har + "rss.har"), 0);
    EXPECT_EQ(RunHar2Log(out.string()), 2) << "no input file is a usage error";
    fs::remove_all(folder);
}

}  // namespace
