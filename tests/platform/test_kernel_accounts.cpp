// Who can reach named kernel objects: the user that made them, root, and a group named on
// purpose; and that nothing planted in a namespace is followed. The second account is real: a
// child switched to "nobody" (the test runs as root in CI), or to an id no account uses.
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

const std::string kRoot = "/dev/shm/tracewell-kobj";

std::string OwnNamespaceDir() {
    const char* ns = std::getenv("TW_KOBJ_NAMESPACE");
    return kRoot + "/" + (ns && *ns ? ns : "global");
}

std::string UniqueNamespace(const std::string& what) {
    static std::atomic<int> counter{0};
    return "test-accounts-" + what + "-" + std::to_string(getpid()) + "-" +
           std::to_string(counter++);
}

std::string Refusal() {
    char why[512];
    TwGetNamedObjectRefusal(why, sizeof why);
    return why;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Removes a namespace the test made, whatever its children left in it.
class NamespaceFolder final {
public:
    explicit NamespaceFolder(const std::string& what)
        : m_name(UniqueNamespace(what)), m_dir(kRoot + "/" + m_name) {}
    ~NamespaceFolder() {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    NamespaceFolder(const NamespaceFolder&) = delete;
    NamespaceFolder& operator=(const NamespaceFolder&) = delete;
    const std::string& name() const { return m_name; }
    const std::string& dir() const { return m_dir; }

private:
    std::string m_name;
    std::string m_dir;
};

struct Account {
    uid_t uid;
    gid_t gid;
};

// The helper and the platform library copied where every account can run them: the build folder
// may lie under a home folder that the second account cannot enter.
class PublicHelper final {
public:
    PublicHelper() {
        char pattern[] = "/tmp/tw-kobj-helper-XXXXXX";
        if (!mkdtemp(pattern)) return;
        m_dir = pattern;
        chmod(m_dir.c_str(), 0755);
        std::error_code ec;
        fs::copy_file(KOBJ_HELPER_PATH, m_dir + "/kobj_helper", ec);
        fs::copy_file(TWPLATFORM_PATH, m_dir + "/" + fs::path(TWPLATFORM_PATH).filename().string(),
                      ec);
        chmod((m_dir + "/kobj_helper").c_str(), 0755);
    }
    ~PublicHelper() {
        std::error_code ec;
        if (!m_dir.empty()) fs::remove_all(m_dir, ec);
    }
    PublicHelper(const PublicHelper&) = delete;
    PublicHelper& operator=(const PublicHelper&) = delete;

    // Runs the helper in the namespace ns, as the account given (or as the test's own).
    ChildProcess Run(std::vector<std::string> args, const std::string& ns,
                     const Account* as = nullptr) const {
        args.insert(args.begin(), m_dir + "/kobj_helper");
        ChildOptions options;
        options.env = {"TW_KOBJ_NAMESPACE=" + ns, "LD_LIBRARY_PATH=" + m_dir};
        if (as) {
            options.switchAccount = true;
            options.uid = as->uid;
            options.gid = as->gid;
        }
        return ChildProcess(std::move(args), options);
    }

private:
    std::string m_dir;
};

// Runs a shell line as the account and returns what it printed, up to its "end".
std::string ShellAs(const Account& as, const std::string& script, std::vector<std::string> args) {
    args.insert(args.begin(), {"/bin/sh", "-c", script + "; echo end", "sh"});
    ChildOptions options;
    options.switchAccount = true;
    options.uid = as.uid;
    options.gid = as.gid;
    ChildProcess shell(std::move(args), options);
    std::string all;
    for (std::string line = shell.ReadLine(); !line.empty(); line = shell.ReadLine()) {
        all += line + "\n";
        if (line == "end") break;
    }
    return all;
}

class KernelAccounts : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "a second account needs root to switch to (setresuid); run as root";
        const passwd* nobody = getpwnam("nobody");
        if (!nobody) GTEST_SKIP() << "this machine has no account \"nobody\"";
        m_nobody = {nobody->pw_uid, nobody->pw_gid};
        // An id that no account and no group uses: a third user outside nobody's group.
        for (uid_t id = 61000; id < 62000; ++id) {
            if (!getpwuid(id) && !getgrgid(id)) {
                m_stranger = {id, id};
                break;
            }
        }
        ASSERT_NE(m_stranger.uid, 0u);
    }

    Account m_root{0, 0};
    Account m_nobody{0, 0};
    Account m_stranger{0, 0};
    PublicHelper m_helper;
};

TEST_F(KernelAccounts, AnotherUserCanNeitherOpenNorReadNorWriteAPrivateChannel) {
    const NamespaceFolder folderOf("private");
    const std::string& ns = folderOf.name();
    const std::string& dir = folderOf.dir();
    ChildProcess owner = m_helper.Run({"hold-channel", "Global\\channel", "secret traffic"}, ns);
    ASSERT_EQ(owner.ReadLine(), "ready");

    // Made for the owner alone.
    struct stat folder {
    }, file{};
    ASSERT_EQ(stat(dir.c_str(), &folder), 0);
    ASSERT_EQ(stat((dir + "/o_channel").c_str(), &file), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(folder.st_uid, 0u);
    EXPECT_EQ(file.st_mode & 07777, 0600u);

    // Through the platform layer: neither the data nor the event, nor a creation of the name.
    ChildProcess user =
        m_helper.Run({"use-channel", "Global\\channel", "pushed rule"}, ns, &m_nobody);
    const std::string line = user.ReadLine();
    EXPECT_THAT(line, StartsWith("fail open-mapping 5 "));
    EXPECT_THAT(line, HasSubstr("belongs to user root"));
    ChildProcess creator = m_helper.Run({"create-event", "Global\\channel_ev"}, ns, &m_nobody);
    EXPECT_THAT(creator.ReadLine(), StartsWith("fail create 5 "));

    // Around it, at the files themselves.
    EXPECT_EQ(ShellAs(m_nobody,
                      "cat \"$1\" >/dev/null 2>&1 && echo read; (echo x >>\"$1\") 2>/dev/null && "
                      "echo wrote; ls \"$2\" >/dev/null 2>&1 && echo listed; "
                      "(: >\"$2/o_planted\") 2>/dev/null && echo planted",
                      {dir + "/o_channel", dir}),
              "end\n");

    // The owner's channel is as it was.
    ChildProcess own = m_helper.Run({"use-channel", "Global\\channel", "owner's answer"}, ns);
    EXPECT_EQ(own.ReadLine(), "read secret traffic");
    EXPECT_EQ(owner.ReadLine(), "holds owner's answer");
}

TEST_F(KernelAccounts, RootOpensAnotherUsersChannel) {
    const NamespaceFolder folderOf("root");
    const std::string& ns = folderOf.name();
    ChildProcess owner =
        m_helper.Run({"hold-channel", "Global\\channel", "nobody's traffic"}, ns, &m_nobody);
    ASSERT_EQ(owner.ReadLine(), "ready");
    struct stat folder {};
    ASSERT_EQ(stat((kRoot + "/" + ns).c_str(), &folder), 0);
    EXPECT_EQ(folder.st_uid, m_nobody.uid);
    ChildProcess admin = m_helper.Run({"use-channel", "Global\\channel", "root's answer"}, ns);
    EXPECT_EQ(admin.ReadLine(), "read nobody's traffic");
    EXPECT_EQ(owner.ReadLine(), "holds root's answer");
}

TEST_F(KernelAccounts, AGroupNamedAtCreationLetsItsMembersInAndNobodyElse) {
    const group* shared = getgrgid(m_nobody.gid);
    ASSERT_NE(shared, nullptr);
    const std::string groupName = shared->gr_name;
    const NamespaceFolder folderOf("group");
    const std::string& ns = folderOf.name();
    const std::string& dir = folderOf.dir();
    ChildProcess owner =
        m_helper.Run({"hold-channel", "Global\\channel", "shared traffic", groupName}, ns);
    ASSERT_EQ(owner.ReadLine(), "ready");

    struct stat folder {
    }, file{};
    ASSERT_EQ(stat(dir.c_str(), &folder), 0);
    ASSERT_EQ(stat((dir + "/o_channel").c_str(), &file), 0);
    EXPECT_EQ(folder.st_mode & 07777, 02770u);
    EXPECT_EQ(folder.st_gid, m_nobody.gid);
    EXPECT_EQ(file.st_mode & 07777, 0660u);
    EXPECT_EQ(file.st_gid, m_nobody.gid);

    // A user outside the group is still kept out.
    ChildProcess stranger =
        m_helper.Run({"use-channel", "Global\\channel", "stranger's answer"}, ns, &m_stranger);
    EXPECT_THAT(stranger.ReadLine(), StartsWith("fail open-mapping 5 "));
    // A member reads what the owner wrote and answers through the shared objects.
    ChildProcess member =
        m_helper.Run({"use-channel", "Global\\channel", "member's answer"}, ns, &m_nobody);
    EXPECT_EQ(member.ReadLine(), "read shared traffic");
    EXPECT_EQ(owner.ReadLine(), "holds member's answer");
}

TEST_F(KernelAccounts, ANamespaceFolderPlantedByAnotherUserIsRefused) {
    // The planter made the namespace before its victim could: the victim must not put its
    // objects there, nor take the planter's objects for its engine's.
    struct Case {
        const char* what;
        mode_t mode;
        const Account* victim;
        const char* command;
    };
    const Case cases[] = {
        {"root creating in a private folder of another user", 0700, &m_root, "create-event"},
        {"root creating in a folder every user may write", 01777, &m_root, "create-event"},
        {"a user creating in another user's readable folder", 0755, &m_nobody, "create-event"},
        {"a user opening in a folder every user may write", 01777, &m_nobody, "open-event"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const NamespaceFolder folderOf("planted-folder");
        const std::string& ns = folderOf.name();
        const std::string& dir = folderOf.dir();
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        ASSERT_EQ(chown(dir.c_str(), m_stranger.uid, m_stranger.gid), 0);
        ASSERT_EQ(chmod(dir.c_str(), c.mode), 0);
        ChildProcess victim = m_helper.Run({c.command, "Global\\event"}, ns, c.victim);
        const std::string line = victim.ReadLine();
        EXPECT_THAT(line, StartsWith(std::string("fail ") +
                                     (c.command[0] == 'c' ? "create" : "open") + " 5 "));
        EXPECT_THAT(line, HasSubstr("is not shared with this user"));
        victim.Wait();
        // Nothing was made in it, and it stays the planter's.
        EXPECT_TRUE(fs::is_empty(dir));
        struct stat st {};
        ASSERT_EQ(stat(dir.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, m_stranger.uid);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
}

TEST(KernelPrivacy, ObjectsAreMadeForTheirOwnerAlone) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, "Global\\tw_privacy_event");
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 65536,
                                        "Global\\tw_privacy_mapping");
    ASSERT_NE(event, nullptr);
    ASSERT_NE(mapping, nullptr);
    const std::string dir = OwnNamespaceDir();
    for (const std::string& path :
         {dir, dir + "/.lock", dir + "/o_tw_privacy_event", dir + "/o_tw_privacy_mapping"}) {
        SCOPED_TRACE(path);
        struct stat st {};
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_EQ(st.st_mode & 07777, S_ISDIR(st.st_mode) ? 0700u : 0600u);
    }
    CloseHandle(event);
    CloseHandle(mapping);
}

TEST(KernelPrivacy, SecurityDescriptorsOtherThanAGroupAreRejected) {
    TW_GROUP_SECURITY_DESCRIPTOR group{};
    EXPECT_FALSE(TwInitializeGroupSecurityDescriptor(&group, "no-such-group-of-tracewell"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NONE_MAPPED));
    EXPECT_FALSE(TwInitializeGroupSecurityDescriptor(nullptr, "root"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // A descriptor written for another platform is not guessed at.
    unsigned char foreign[64] = {1, 0, 4, 0x80};
    SECURITY_ATTRIBUTES sa{sizeof sa, foreign, FALSE};
    EXPECT_EQ(CreateEventA(&sa, TRUE, FALSE, "Global\\tw_privacy_foreign"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SECURITY_DESCR));
    EXPECT_FALSE(fs::exists(OwnNamespaceDir() + "/o_tw_privacy_foreign"));
}

TEST(KernelPrivacy, NothingPlantedUnderAnObjectsNameIsFollowed) {
    // The namespace must exist for anything to be planted in it.
    HANDLE keep = CreateEventA(nullptr, TRUE, FALSE, "Global\\tw_planted_keep");
    ASSERT_NE(keep, nullptr);
    const std::string dir = OwnNamespaceDir();
    // Another file that the plant leads to; on the same file system, so that a hard link works.
    const std::string target = "/dev/shm/tw-planted-target-" + std::to_string(getpid());

    struct Case {
        const char* what;
        const char* plant;
        const char* refusal;
        bool needsRoot;
    };
    const Case cases[] = {
        {"a link to another file", "symlink", "is a link", false},
        {"a second name of another file", "hardlink", "another name", false},
        {"a pipe", "fifo", "not an object file", false},
        {"a file every user can write", "open", "every user", false},
        {"a file of another user", "foreign", "belongs to user", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && geteuid() != 0) continue;  // only root can give a file away
        {
            std::ofstream out(target, std::ios::binary | std::ios::trunc);
            out << "untouched";
        }
        chmod(target.c_str(), 0600);
        const std::string name = std::string("tw_planted_") + c.plant;
        const std::string path = dir + "/o_" + name;
        const std::string plant = c.plant;
        // A live holder, so that the plant is not simply judged stale. It holds the file before
        // the file has the object's name: the other tests of this program share the namespace,
        // and one sweeping it at that moment would remove a file nobody held as stale.
        int holder = -1;
        if (plant == "symlink") {
            ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
        } else if (plant == "hardlink") {
            holder = open(target.c_str(), O_RDONLY);
            ASSERT_EQ(flock(holder, LOCK_SH), 0);
            ASSERT_EQ(link(target.c_str(), path.c_str()), 0);
        } else if (plant == "fifo") {
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        } else {
            const std::string made = target + "-" + plant;
            fs::copy_file(target, made, fs::copy_options::overwrite_existing);
            chmod(made.c_str(), plant == "open" ? 0666 : 0600);
            if (plant == "foreign") {
                ASSERT_EQ(chown(made.c_str(), 65534, 65534), 0);
            }
            holder = open(made.c_str(), O_RDONLY);
            ASSERT_EQ(flock(holder, LOCK_SH), 0);
            ASSERT_EQ(rename(made.c_str(), path.c_str()), 0);
        }

        const std::string global = "Global\\" + name;
        EXPECT_EQ(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, global.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_THAT(Refusal(), HasSubstr(c.refusal));
        EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 65536,
                                     global.c_str()),
                  nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, global.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        // Neither read nor written through, nor taken away.
        EXPECT_EQ(ReadFile(target), "untouched");
        struct stat st {};
        EXPECT_EQ(lstat(path.c_str(), &st), 0);
        if (holder >= 0) close(holder);
        unlink(path.c_str());
    }
    unlink(target.c_str());
    CloseHandle(keep);
}

TEST(KernelPrivacy, ANamespaceThatIsALinkIsRefused) {
    // A link in the shared root that leads to a folder of the caller's own: following it would
    // put the objects wherever the planter chose.
    char pattern[] = "/dev/shm/tw-planted-folder-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string ns = UniqueNamespace("link");
    const std::string dir = kRoot + "/" + ns;
    ASSERT_EQ(symlink(pattern, dir.c_str()), 0);
    ChildProcess child(std::vector<std::string>{KOBJ_HELPER_PATH, "create-event", "Global\\event"},
                       ChildOptions{{"TW_KOBJ_NAMESPACE=" + ns}});
    const std::string line = child.ReadLine();
    EXPECT_THAT(line, StartsWith("fail create 5 "));
    EXPECT_THAT(line, HasSubstr("is a link"));
    EXPECT_TRUE(fs::is_empty(pattern));
    unlink(dir.c_str());
    rmdir(pattern);
}

}  // namespace

namespace {

// With no namespace named, an account's engine and window meet in a folder no other account
// can take first: a name another account made beforehand is passed over, by root's engine as
// by any other, so no local account can keep another's engine from starting.
// Ids that no account and no group uses, from a start of this process's own: the tests of the
// default namespaces meet in names made of account ids, so two runs at the same time (a normal
// and a sanitizer build) must not share them. Each test takes them from a range of its own
// (starts 3,000 apart), since both run at the same time in a parallel run.
std::vector<uid_t> FreeIds(uid_t from, size_t count) {
    std::vector<uid_t> ids;
    for (uid_t id = from + static_cast<uid_t>(getpid() % 500) * 4; ids.size() < count; ++id)
        if (!getpwuid(id) && !getgrgid(id)) ids.push_back(id);
    return ids;
}

TEST_F(KernelAccounts, NoAccountCanTakeAnotherAccountsDefaultNamespace) {
    // What was planted goes also when an assertion below ends the test early: a folder left
    // would make every later run fail to plant it.
    struct Cleanup {
        std::vector<std::string> dirs;
        ~Cleanup() {
            std::error_code ec;
            for (const std::string& d : dirs) fs::remove_all(kRoot + "/" + d, ec);
        }
    } cleanup;
    auto plant = [&](const std::string& name) {
        const bool made = ShellAs(m_nobody, "mkdir -m 700 \"$1\" 2>/dev/null && echo made",
                                  {kRoot + "/" + name}) == "made\nend\n";
        if (made) cleanup.dirs.push_back(name);
        return made;
    };
    // The account is the first whose folder this test could plant: the making claims it, so a
    // folder of the same name that another run made, or left, moves the test to the next id.
    const std::vector<uid_t> ids = FreeIds(63000, 16);
    const auto plantedId = std::find_if(ids.begin(), ids.end(), [&](uid_t candidate) {
        return plant("user-" + std::to_string(candidate));
    });
    ASSERT_NE(plantedId, ids.end()) << "no account's default folder could be planted";
    const Account account{*plantedId, *plantedId};
    const std::string own = "user-" + std::to_string(account.uid);
    // Root's namespace is planted only when nothing of root's is there. Any process of root's
    // that names no namespace may make it at any moment, so the making itself decides.
    const bool rootToo = plant("global");
    const std::vector<std::string> planted = cleanup.dirs;
    for (int i = 1; i < 16; ++i) {
        cleanup.dirs.push_back(own + "." + std::to_string(i));
        const std::string alternative = "global." + std::to_string(i);
        if (rootToo && !fs::exists(kRoot + "/" + alternative)) cleanup.dirs.push_back(alternative);
    }

    struct Case {
        const char* who;
        const Account* as;
    };
    std::vector<Case> cases = {{"an ordinary account", &account}};
    if (rootToo) cases.push_back({"root", nullptr});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        ChildProcess owner =
            m_helper.Run({"hold-channel", "Global\\channel", "own traffic"}, "", c.as);
        ASSERT_EQ(owner.ReadLine(), "ready");
        ChildProcess window = m_helper.Run({"use-channel", "Global\\channel", "answer"}, "", c.as);
        EXPECT_EQ(window.ReadLine(), "read own traffic");
        EXPECT_EQ(owner.ReadLine(), "holds answer");
    }
    // What nobody planted is as it was, and was not used.
    for (const std::string& name : planted) {
        struct stat st {};
        ASSERT_EQ(lstat((kRoot + "/" + name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_uid, m_nobody.uid) << name;
        EXPECT_TRUE(fs::is_empty(kRoot + "/" + name)) << name;
    }
}

// With no namespace named, the window of a group member meets an engine of another account
// that shares with that group, as the engine of a service account is met; an account outside
// the group stays in its own.
TEST_F(KernelAccounts, AGroupMemberMeetsASharedEngineByDefault) {
    const group* shared = getgrgid(m_nobody.gid);
    ASSERT_NE(shared, nullptr);
    const std::string groupName = shared->gr_name;  // the next look-up reuses its storage
    // Accounts of their own, apart from those of the other tests (which may run at the same
    // time, in their own processes, and also use the namespaces of the default names): the
    // engine's and the member's primary group is nobody's, the outsider's is its own. An id whose
    // folder is already there is somebody else's, neither used nor removed: the next one serves.
    std::vector<uid_t> ids;
    for (const uid_t id : FreeIds(66000, 48))
        if (ids.size() < 3 && !fs::exists(kRoot + "/user-" + std::to_string(id))) ids.push_back(id);
    ASSERT_EQ(ids.size(), 3u) << "too many of 48 free ids have a folder in use";
    const Account engineAccount{ids[0], m_nobody.gid};
    const Account member{ids[1], m_nobody.gid};
    const Account outsider{ids[2], ids[2]};
    const std::vector<std::string> dirs{kRoot + "/user-" + std::to_string(engineAccount.uid),
                                        kRoot + "/user-" + std::to_string(member.uid),
                                        kRoot + "/user-" + std::to_string(outsider.uid)};
    struct Cleanup {
        std::vector<std::string> dirs;
        ~Cleanup() {
            std::error_code ec;
            for (const std::string& d : dirs) fs::remove_all(d, ec);
        }
    } cleanup{dirs};
    ChildProcess engine = m_helper.Run(
        {"hold-channel", "Global\\group-channel", "shared traffic", groupName}, "", &engineAccount);
    ASSERT_EQ(engine.ReadLine(), "ready");
    struct stat folder {};
    ASSERT_EQ(stat(cleanup.dirs[0].c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 07777, 02770u);

    ChildProcess stranger =
        m_helper.Run({"use-channel", "Global\\group-channel", "outsider"}, "", &outsider);
    EXPECT_THAT(stranger.ReadLine(), StartsWith("fail open-mapping 2"));
    ChildProcess window =
        m_helper.Run({"use-channel", "Global\\group-channel", "member's answer"}, "", &member);
    EXPECT_EQ(window.ReadLine(), "read shared traffic");
    EXPECT_EQ(engine.ReadLine(), "holds member's answer");
}

}  // namespace
