// Who may change the common settings folder and settings.xml: the owner (and a group named on
// purpose), never every user; a file that others could have changed is not applied.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tinyxml.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <sstream>
#include <string>

#include "../platform/child_process.h"
#include "AppSettings.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

std::string Read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// An id no account of the machine uses, as a second account that has no name.
constexpr uid_t kUnusedId = 54321;

// Runs check in a forked child switched to uid/gid; its exit code (0: the check held; 2: the
// account could not be switched to; 3: the child died).
int RunAs(uid_t uid, gid_t gid, const std::function<bool()>& check) {
    const pid_t child = ::fork();
    if (child < 0) return 3;
    if (child == 0) {
        if (!SwitchToAccount(uid, gid)) ::_exit(2);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 3;
    return WEXITSTATUS(status);
}

// Puts an environment variable back as it was.
class EnvironmentKept final {
public:
    explicit EnvironmentKept(const char* name) : m_name(name) {
        if (const char* value = std::getenv(name)) m_value = value, m_had = true;
    }
    ~EnvironmentKept() {
        if (m_had)
            ::setenv(m_name, m_value.c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    EnvironmentKept(const EnvironmentKept&) = delete;
    EnvironmentKept& operator=(const EnvironmentKept&) = delete;

private:
    const char* m_name;
    std::string m_value;
    bool m_had = false;
};

// A temporary PROGRAMDATA that every account can pass through, and a umask that would make
// anything it does not override private or open, as the case needs.
class SettingsAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tw-settings-access-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        ::chmod(m_dir.c_str(), 0755);
        if (const char* old = std::getenv("PROGRAMDATA")) m_oldProgramData = old;
        ::setenv("PROGRAMDATA", m_dir.c_str(), 1);
        m_folder = m_dir / "TracewellPro";
    }
    void TearDown() override {
        ::umask(m_oldUmask);
        if (m_oldProgramData.empty())
            ::unsetenv("PROGRAMDATA");
        else
            ::setenv("PROGRAMDATA", m_oldProgramData.c_str(), 1);
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    fs::path m_dir;
    fs::path m_folder;
    std::string m_oldProgramData;
    mode_t m_oldUmask = ::umask(022);
};

TEST_F(SettingsAccessTest, FolderAndFileAreMadeForTheirOwnerWhateverTheUmask) {
    for (mode_t mask : {mode_t{0}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        fs::remove_all(m_folder);
        ::umask(mask);
        ASSERT_EQ(GetSettingsFolder(), m_folder.string());
        EXPECT_EQ(ModeOf(m_folder), 0755u);
        std::string error;
        ASSERT_TRUE(WriteSettingsFile(m_folder, "<TracewellPro/>", {}, &error)) << error;
        EXPECT_EQ(ModeOf(m_folder / "settings.xml"), 0644u);
        EXPECT_EQ(Read(m_folder / "settings.xml"), "<TracewellPro/>");
        // Only the file itself: no half-written copy is left beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1);
    }
}

TEST_F(SettingsAccessTest, AGroupNamedForSharingMayChangeFolderAndFile) {
    // Root may give the folder to any group; another user to one of its own.
    const gid_t group = ::geteuid() == 0 ? 65534 : ::getegid();
    SettingsSharing sharing{true, group};
    std::string error;
    // An existing folder of ours is shared from the first write on.
    ASSERT_EQ(GetSettingsFolder(), m_folder.string());
    ASSERT_TRUE(WriteSettingsFile(m_folder, "<TracewellPro/>", sharing, &error)) << error;
    struct stat folder {
    }, file{};
    ASSERT_EQ(::stat(m_folder.c_str(), &folder), 0);
    ASSERT_EQ(::stat((m_folder / "settings.xml").c_str(), &file), 0);
    EXPECT_EQ(folder.st_mode & 07777, 02770u);
    EXPECT_EQ(folder.st_gid, group);
    EXPECT_EQ(file.st_mode & 07777, 0660u);
    EXPECT_EQ(file.st_gid, group);
    EXPECT_TRUE(SettingsFileIsTrusted((m_folder / "settings.xml").string(), &error)) << error;
}

TEST_F(SettingsAccessTest, WhatOthersCouldChangeIsNeitherWrittenNorApplied) {
    AppSettings kept;
    kept.Reset();
    kept.HttpsMode = 1;
    const std::string document = kept.ToXmlString();
    struct Case {
        const char* what;
        mode_t folderMode;
        mode_t fileMode;
        bool writable;  // the folder may still be written
    };
    const Case cases[] = {
        {"a folder every user may write", 0777, 0644, false},
        {"a folder its group may write, not shared", 0775, 0644, false},
        {"a file every user may write", 0755, 0666, true},
        {"a file its group may write, in a folder not shared", 0755, 0664, true},
    };
    std::set<std::string> said;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_folder);
        ASSERT_EQ(GetSettingsFolder(), m_folder.string());
        std::string error;
        ASSERT_TRUE(WriteSettingsFile(m_folder, document, {}, &error)) << error;
        ::chmod(m_folder.c_str(), c.folderMode);
        ::chmod((m_folder / "settings.xml").c_str(), c.fileMode);

        const std::string path = AppSettings().GetFilePath();
        std::string problem;
        EXPECT_FALSE(SettingsFileIsTrusted(path, &problem));
        EXPECT_THAT(problem, HasSubstr("can be changed by other users"));
        // The rules in it are not taken, and the reason is said.
        AppSettings loaded;
        loaded.HttpsMode = 7;
        ::testing::internal::CaptureStderr();
        loaded.LoadFromTrustedFile(path);
        const std::string told = ::testing::internal::GetCapturedStderr();
        // Said once: the same problem again is not repeated.
        EXPECT_EQ(told.find(problem) != std::string::npos, said.insert(problem).second) << told;
        EXPECT_EQ(loaded.HttpsMode, 7);

        EXPECT_EQ(WriteSettingsFile(m_folder, "<TracewellPro/>", {}, &error), c.writable);
        if (!c.writable) {
            EXPECT_THAT(error, HasSubstr("can be changed by other users"));
            EXPECT_EQ(Read(m_folder / "settings.xml"), document);
        }
    }
}

TEST_F(SettingsAccessTest, AFolderThatCannotBeMadeIsSaidOnce) {
    // Under a file, as the default /var/lib is for an ordinary user: no folder can be made there.
    std::ofstream(m_dir / "file") << "x";
    ::setenv("PROGRAMDATA", (m_dir / "file").c_str(), 1);
    ::testing::internal::CaptureStderr();
    GetSettingsFolder();
    GetSettingsFolder();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(said, HasSubstr("cannot be made"));
    EXPECT_THAT(said, HasSubstr("PROGRAMDATA"));
    EXPECT_EQ(said.find("cannot be made"), said.rfind("cannot be made")) << said;
    std::string error;
    EXPECT_FALSE(WriteSettingsFile((m_dir / "file" / "TracewellPro").string(), "<TracewellPro/>",
                                   {}, &error));
    EXPECT_THAT(error, HasSubstr("cannot be made"));
}

TEST_F(SettingsAccessTest, AFolderThisUserCannotWriteIsSaid) {
    ASSERT_EQ(GetSettingsFolder(), m_folder.string());
    ::chmod(m_folder.c_str(), 0555);
    const auto writeRefused = [&] {
        std::string error;
        const bool wrote = WriteSettingsFile(m_folder, "<TracewellPro/>", {}, &error);
        return !wrote && error.find("cannot be written by this user") != std::string::npos;
    };
    if (::geteuid() != 0) {
        EXPECT_TRUE(writeRefused());
    } else {
        // Root may write any folder, so the refusal is asked for in a child that runs as an
        // ordinary account.
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody) GTEST_SKIP() << "this machine has no account \"nobody\"";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!SwitchToAccount(nobody->pw_uid, nobody->pw_gid)) ::_exit(2);
            ::_exit(writeRefused() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: written or not said; 2: could not switch account";
    }
    ::chmod(m_folder.c_str(), 0755);
}

// Rules in a settings.xml that another account owns, or that leads to one, would be that
// account's rules for this one's engine: none of them is applied, and the reason is said.
TEST_F(SettingsAccessTest, AnotherAccountsFileAppliesNothingAndTheReasonIsSaid) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of another account need root to make (chown); run as root";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "this machine has no account \"nobody\"";
    AppSettings planted;
    planted.Reset();
    planted.HttpsMode = 1;
    const std::string document = planted.ToXmlString();
    const fs::path elsewhere = m_dir / "elsewhere";
    struct Case {
        const char* what;
        uid_t folderOwner;
        uid_t fileOwner;
        bool link;  // settings.xml links to the file, which lies in another folder
        const char* said;
    };
    const Case cases[] = {
        {"a file and folder of nobody", nobody->pw_uid, nobody->pw_uid, false,
         "belongs to user nobody"},
        {"a file of an unused id in a folder of ours", 0, kUnusedId, false,
         "belongs to user id 54321"},
        {"a link to a file of nobody", 0, nobody->pw_uid, true, "is a link"},
        {"a link to a file of ours", 0, 0, true, "is a link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_folder);
        fs::remove_all(elsewhere);
        ASSERT_EQ(GetSettingsFolder(), m_folder.string());
        fs::create_directories(elsewhere);
        const fs::path file = (c.link ? elsewhere : m_folder) / "settings.xml";
        std::ofstream(file) << document;
        ::chmod(file.c_str(), 0644);
        ASSERT_EQ(::chown(file.c_str(), c.fileOwner, c.fileOwner), 0);
        if (c.link) fs::create_symlink(file, m_folder / "settings.xml");
        ASSERT_EQ(::chown(m_folder.c_str(), c.folderOwner, c.folderOwner), 0);

        const std::string path = AppSettings().GetFilePath();
        std::string problem;
        EXPECT_FALSE(SettingsFileIsTrusted(path, &problem));
        EXPECT_THAT(problem, HasSubstr(c.said));
        AppSettings loaded;
        loaded.HttpsMode = 7;
        ::testing::internal::CaptureStderr();
        loaded.LoadFromTrustedFile(path);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded.HttpsMode, 7);
        // Kept for a window made later, which shows what was said before it.
        EXPECT_THAT(ReportedSettingsProblems(), ::testing::Contains(problem));
        ::chown(m_folder.c_str(), 0, 0);
    }
    // The engine's folder of another account is not written either.
    fs::remove_all(m_folder);
    ASSERT_EQ(GetSettingsFolder(), m_folder.string());
    ASSERT_EQ(::chown(m_folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    std::string error;
    EXPECT_FALSE(WriteSettingsFile(m_folder, document, {}, &error));
    EXPECT_THAT(error, HasSubstr("belongs to user nobody"));
}

// A pipe planted as settings.xml (or made by mistake in the account's own folder) would hold the
// engine and the window before they ever start: it is refused at once, as any file that is not
// a regular one.
TEST_F(SettingsAccessTest, APipeAsSettingsFileIsRefusedWithoutWaiting) {
    ASSERT_EQ(GetSettingsFolder(), m_folder.string());
    const fs::path pipe = m_folder / "settings.xml";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    AppSettings loaded;
    loaded.HttpsMode = 7;
    std::string problem;
    bool unreadable = false;
    TiXmlDocument parsed;
    auto reading = std::async(std::launch::async, [&] {
        SettingsFileIsTrusted(pipe.string(), &problem);
        ::testing::internal::CaptureStderr();
        loaded.LoadFromTrustedFile(pipe.string());
        ::testing::internal::GetCapturedStderr();
        return ParseSettingsFile(pipe.string(), &parsed, &unreadable);
    });
    if (reading.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // Let the stuck reader go, each open of it in turn, so that the failure is reported
        // rather than hung on.
        while (reading.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK));
        FAIL() << "reading a pipe as settings.xml waited for a writer";
    }
    EXPECT_FALSE(reading.get());
    EXPECT_TRUE(unreadable);
    EXPECT_THAT(problem, HasSubstr("is not a regular file"));
    EXPECT_EQ(loaded.HttpsMode, 7);
}

// Without PROGRAMDATA, root keeps the machine-wide folder; an ordinary account, which can
// neither make nor write /var/lib/TracewellPro, keeps its rules in a folder of its own, where
// they are still there at the next start.
TEST_F(SettingsAccessTest, AnOrdinaryAccountKeepsItsSettingsInAFolderOfItsOwn) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a second account needs root to switch to (setresuid); run as root";
    ::unsetenv("PROGRAMDATA");
    const EnvironmentKept keptHome("HOME"), keptDataHome("XDG_DATA_HOME");
    const fs::path home = m_dir / "home";
    fs::create_directories(home);
    ASSERT_EQ(::chown(home.c_str(), kUnusedId, kUnusedId), 0);
    struct Case {
        const char* what;
        const char* dataHome;  // XDG_DATA_HOME, or nullptr for unset
        fs::path expected;
    };
    const Case cases[] = {
        {"no XDG_DATA_HOME", nullptr, home / ".local/share/TracewellPro"},
        {"XDG_DATA_HOME named", "data", home / "data/TracewellPro"},
        {"a relative XDG_DATA_HOME is passed over", "relative", home / ".local/share/TracewellPro"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::setenv("HOME", home.c_str(), 1);
        if (!c.dataHome)
            ::unsetenv("XDG_DATA_HOME");
        else if (std::string(c.dataHome) == "relative")
            ::setenv("XDG_DATA_HOME", "relative/share", 1);
        else
            ::setenv("XDG_DATA_HOME", (home / c.dataHome).c_str(), 1);
        const int status = RunAs(kUnusedId, kUnusedId, [&] {
            const size_t saidBefore = ReportedSettingsProblems().size();
            AppSettings kept;
            kept.Reset();
            kept.HttpsMode = 1;
            std::string error;
            if (GetSettingsFolder() != c.expected.string()) return false;
            if (!WriteSettingsFile(GetSettingsFolder(), kept.ToXmlString(), {}, &error))
                return false;
            // The next start reads it back, and has nothing to say about it.
            AppSettings read;
            read.LoadFromTrustedFile(read.GetFilePath());
            return read.HttpsMode == 1 && ReportedSettingsProblems().size() == saidBefore;
        });
        EXPECT_EQ(status, 0) << "1: another folder, or the rules were not kept; 2: no switch";
        std::error_code ec;
        fs::remove_all(c.expected, ec);
    }
    // Root keeps the machine-wide folder, which every account's engine started by root uses.
    std::string folder;
    ::setenv("HOME", home.c_str(), 1);
    const char* common = "/var/lib/TracewellPro";
    const bool existed = fs::exists(common);
    folder = GetSettingsFolder();
    EXPECT_EQ(folder, common);
    if (!existed) fs::remove(common);
}

TEST_F(SettingsAccessTest, AnotherUserCanNeitherChangeNorReplaceTheSettings) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a second account needs root to switch to (setresuid); run as root";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "this machine has no account \"nobody\"";
    ASSERT_EQ(GetSettingsFolder(), m_folder.string());
    std::string error;
    ASSERT_TRUE(WriteSettingsFile(m_folder, "<TracewellPro/>", {}, &error)) << error;
    ChildOptions options;
    options.switchAccount = true;
    options.uid = nobody->pw_uid;
    options.gid = nobody->pw_gid;
    const std::string file = (m_folder / "settings.xml").string();
    ChildProcess shell({"/bin/sh", "-c",
                        "(echo evil >>\"$1\") 2>/dev/null && echo wrote; "
                        "(echo evil >\"$2/new.xml\") 2>/dev/null && echo added; "
                        "mv \"$2/new.xml\" \"$1\" 2>/dev/null && echo replaced; "
                        "chmod 666 \"$1\" 2>/dev/null && echo opened; echo end",
                        "sh", file, m_folder.string()},
                       options);
    EXPECT_EQ(shell.ReadLine(), "end");
    EXPECT_EQ(Read(file), "<TracewellPro/>");
    EXPECT_EQ(ModeOf(file), 0644u);
}

}  // namespace
