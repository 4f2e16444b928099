// The test support's sweep of kernel-object namespaces that test processes name after their own
// pid: what a process leaves at its end goes, what another living process holds or owns stays.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "../support/kobj_namespaces.h"
#include "../support/test_support.h"
#include "child_process.h"

namespace fs = std::filesystem;

namespace {

// A pid that belonged to a process now gone (and reaped).
pid_t GonePid() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

// A second process holding a file as the kernel-object layer holds one (a shared flock), or its
// namespace's lock as the layer takes it (exclusive), until the end of the test.
class Holder final {
public:
    Holder(const fs::path& file, int operation) {
        int ready[2];
        if (pipe(ready) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            // Only system calls: the test may have other threads.
            const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
            const char ok = fd >= 0 && flock(fd, operation) == 0 ? '1' : '0';
            (void)!write(ready[1], &ok, 1);
            for (;;) pause();
        }
        close(ready[1]);
        char ok = '0';
        m_holding = m_pid > 0 && read(ready[0], &ok, 1) == 1 && ok == '1';
        close(ready[0]);
    }
    ~Holder() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    bool holding() const { return m_holding; }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    bool m_holding = false;
};

// A namespace folder as the layer leaves it: its lock file and two objects.
fs::path MakeNamespace(const fs::path& root, const std::string& name) {
    const fs::path dir = root / name;
    fs::create_directory(dir);
    chmod(dir.c_str(), 0700);
    for (const char* file : {".lock", "o_event", "o_mapping"})
        EXPECT_TRUE(testsupport::WriteFile(dir / file, "")) << dir / file;
    return dir;
}

TEST(KobjSweep, TakesWhatNobodyElseHoldsOfItsOwnOrOfProcessesGone) {
    testsupport::TempFolder root("tw-kobj-sweep");
    ASSERT_FALSE(root.Path().empty());
    const pid_t self = getpid();
    const pid_t gone = GonePid();
    const std::string own = std::to_string(self);
    const std::string dead = std::to_string(gone);
    // A living process of another owner: a child that holds nothing.
    Holder living(root.Path(), LOCK_SH);
    ASSERT_TRUE(living.holding());
    std::vector<std::unique_ptr<Holder>> holders;
    int selfHold = -1;

    struct Case {
        std::string name;
        bool removed;
    };
    std::vector<Case> cases;
    const auto add = [&](const std::string& name, bool removed) {
        cases.push_back({name, removed});
        return MakeNamespace(root.Path(), name);
    };
    add("own-nothing-held-" + own, true);
    {
        // This process's own holds do not count: it is about to end.
        const fs::path dir = add("own-held-by-itself-" + own, true);
        selfHold = open((dir / "o_event").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_EQ(flock(selfHold, LOCK_SH), 0);
    }
    {
        const fs::path dir = add("own-held-by-a-child-" + own, false);
        holders.push_back(std::make_unique<Holder>(dir / "o_mapping", LOCK_SH));
    }
    add("gone-nothing-held-" + dead, true);
    {
        const fs::path dir = add("gone-a-link-planted-" + dead, true);
        fs::create_symlink("/etc/passwd", dir / "o_link");
    }
    {
        const fs::path dir = add("gone-held-by-its-child-" + dead, false);
        holders.push_back(std::make_unique<Holder>(dir / "o_event", LOCK_SH));
    }
    {
        const fs::path dir = add("gone-lock-taken-" + dead, false);
        holders.push_back(std::make_unique<Holder>(dir / ".lock", LOCK_EX));
    }
    {
        const fs::path dir = add("gone-a-folder-inside-" + dead, false);
        fs::create_directory(dir / "o_folder");
    }
    {
        const fs::path dir = add("gone-a-stranger-inside-" + dead, false);
        ASSERT_TRUE(testsupport::WriteFile(dir / "notes.txt", "x"));
    }
    add("living-owner-" + std::to_string(living.pid()), false);
    // A pid that names a thread now (of this process): the process that had it is gone, though
    // kill() still reaches the number.
    std::promise<pid_t> threadId;
    std::promise<void> sweptPromise;
    std::thread thread([&] {
        threadId.set_value(gettid());
        sweptPromise.get_future().wait();
    });
    add("a-thread-not-a-process-" + std::to_string(threadId.get_future().get()), true);
    add("test-program-12345678", false);  // a build's hash, not a pid
    add("gone-zero-padded-0" + dead, false);
    for (const auto& holder : holders) ASSERT_TRUE(holder->holding());

    size_t expected = 0;
    for (const Case& c : cases) expected += c.removed ? 1 : 0;
    EXPECT_EQ(testsupport::SweepTestNamespaces(root.Path().string(), self), expected);
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(root.Path() / c.name), !c.removed) << c.name;
        if (!c.removed) {
            EXPECT_TRUE(fs::exists(root.Path() / c.name / ".lock")) << c.name;
            EXPECT_TRUE(fs::exists(root.Path() / c.name / "o_event")) << c.name;
        }
    }
    EXPECT_TRUE(fs::exists("/etc/passwd")) << "a planted link was followed";
    close(selfHold);
    sweptPromise.set_value();
    thread.join();

    // Once the holders are gone, a later sweep (any test's end) takes what they held, but
    // never the namespace of an owner still running.
    holders.clear();
    EXPECT_EQ(testsupport::SweepTestNamespaces(root.Path().string(), GonePid()), 2u);
    EXPECT_TRUE(fs::exists(root.Path() / ("own-held-by-a-child-" + own)))
        << "the test's own pid is still running";
    EXPECT_FALSE(fs::exists(root.Path() / ("gone-held-by-its-child-" + dead)));
    EXPECT_FALSE(fs::exists(root.Path() / ("gone-lock-taken-" + dead)));
    EXPECT_TRUE(fs::exists(root.Path() / ("living-owner-" + std::to_string(living.pid()))));
}

// The whole way, in the real root: a program of the test support that ends without closing its
// objects leaves no namespace behind; one whose object another process still holds keeps it for
// that process, until a later sweep after that process is gone.
TEST(KobjSweep, AProgramsEndTakesItsNamespaceUnlessAnotherProcessHoldsIt) {
    const fs::path root = testsupport::kKobjRoot;
    const auto leaverNamespace = [](ChildProcess& leaver) {
        const std::string line = leaver.ReadLine(60000);
        return line.rfind("namespace ", 0) == 0 ? line.substr(10) : std::string();
    };
    {
        ChildProcess leaver({KOBJ_LEAVER_PATH});
        const std::string ns = leaverNamespace(leaver);
        ASSERT_FALSE(ns.empty());
        ASSERT_EQ(leaver.Wait(), 0);
        EXPECT_FALSE(fs::exists(root / ns)) << "its end left " << root / ns;
    }
    ChildProcess leaver({KOBJ_LEAVER_PATH, "--wait"});
    const std::string ns = leaverNamespace(leaver);
    ASSERT_FALSE(ns.empty());
    ASSERT_TRUE(fs::exists(root / ns / "o_left_event")) << "the objects are named otherwise now";
    {
        ChildProcess holder({KOBJ_HELPER_PATH, "hold-event", "Global\\left_event"},
                            ChildOptions{{"TW_KOBJ_NAMESPACE=" + ns}});
        ASSERT_EQ(holder.ReadLine(60000), "ready");
        leaver.Signal(SIGUSR1);
        ASSERT_EQ(leaver.Wait(), 0);
        EXPECT_TRUE(fs::exists(root / ns / "o_left_event")) << "taken from a living holder";
        EXPECT_TRUE(fs::exists(root / ns / "o_left_mutex"));
        holder.Kill();
    }
    // Any pid but this test's: its own namespaces are not this call's to judge. Another
    // program's end may be sweeping the folder right now, holding its lock, and may have read
    // the holds before the holder went: the folder goes with whichever sweep comes later.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        testsupport::SweepTestNamespaces(root.string(), GonePid());
        if (!fs::exists(root / ns) || std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(fs::exists(root / ns)) << "left after its last holder went";
}

// A test program started with no namespace named (run by hand) gets one of its own, which goes
// at its end: its objects never land among those of the account's default namespace.
TEST(KobjSweep, AProgramStartedWithNoNamespaceUsesOneOfItsOwn) {
    ChildProcess leaver({KOBJ_LEAVER_PATH, "--unnamed"}, ChildOptions{{"TW_KOBJ_NAMESPACE="}});
    const std::string line = leaver.ReadLine(60000);
    EXPECT_EQ(line, "namespace test-" + std::to_string(leaver.pid()));
    ASSERT_EQ(leaver.Wait(), 0);
    EXPECT_FALSE(fs::exists(fs::path(testsupport::kKobjRoot) / line.substr(10)));
}

}  // namespace
