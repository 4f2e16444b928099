// Kernel objects across two real processes, including processes killed with SIGKILL.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "kernel_test_support.h"

namespace {

std::string UniqueName(const std::string& base) {
    static std::atomic<int> counter{0};
    return "Global\\tw_xproc_" + base + "_" + std::to_string(getpid()) + "_" +
           std::to_string(counter++);
}

ChildProcess Helper(std::vector<std::string> args) {
    args.insert(args.begin(), KOBJ_HELPER_PATH);
    return ChildProcess(std::move(args));
}

// Helper with the named objects in namespace ns.
ChildProcess HelperIn(const std::string& ns, std::vector<std::string> args) {
    args.insert(args.begin(), KOBJ_HELPER_PATH);
    return ChildProcess(std::move(args), ChildOptions{{"TW_KOBJ_NAMESPACE=" + ns}});
}

// A process of namespace ns that opens a name nobody made, and so sweeps the namespace of what
// killed holders left, and of the folder itself when nothing is left in it.
void OpenMissingIn(const std::string& ns, const std::string& name) {
    ChildProcess opener = HelperIn(ns, {"open-event", name});
    EXPECT_THAT(opener.ReadLine(), ::testing::StartsWith("fail open 2"));
    opener.Wait();
}

TEST(KernelAcrossProcesses, ObjectLivesWhileAnotherProcessHoldsItAndDiesWithIt) {
    // This is the single-reader probe's situation: a crashed holder must not leave an event
    // behind that a later Open would find and read as "somebody is attached". Gone means gone by
    // the time the holder can be waited for, also for a holder with threads of its own (a reader
    // with its channel's threads), whose address space the kernel may tear down long after.
    struct Case {
        const char* what;
        bool mapping;
        const char* threads;
    };
    const Case cases[] = {{"event, one thread", false, "0"},
                          {"event, six threads", false, "5"},
                          {"mapping with a view, six threads", true, "5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = UniqueName("held");
        ChildProcess child = c.mapping ? Helper({"hold-mapping", name, "held", c.threads})
                                       : Helper({"hold-event", name, c.threads});
        ASSERT_EQ(child.ReadLine(), "ready");
        if (c.mapping) {
            HANDLE m = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
            ASSERT_NE(m, nullptr);
            CloseHandle(m);
        } else {
            HANDLE e = OpenEventA(EVENT_ALL_ACCESS, FALSE, name.c_str());
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(WaitForSingleObject(e, 1), WAIT_TIMEOUT);
            CloseHandle(e);
        }
        child.Kill();
        if (c.mapping) {
            EXPECT_EQ(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.c_str()), nullptr);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
            continue;
        }
        EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, name.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        // And the name is free for a new object with fresh state.
        HANDLE fresh = CreateEventA(nullptr, TRUE, TRUE, name.c_str());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_OBJECT_0);
        CloseHandle(fresh);
    }
}

TEST(KernelAcrossProcesses, KilledHoldersObjectsAndAnEmptyNamespaceGoWithTheNextOpener) {
    // Nothing opens the killed holder's name again, so only a sweep of the namespace by
    // whichever process opens it next can remove what was left behind.
    const std::string ns = "test-sweep-" + std::to_string(getpid());
    const std::string dir = "/dev/shm/tracewell-kobj/" + ns;
    ChildProcess alive = HelperIn(ns, {"hold-event", "Global\\alive"});
    ChildProcess killed = HelperIn(ns, {"hold-mapping", "Global\\killed", "left behind", "3"});
    ASSERT_EQ(alive.ReadLine(), "ready");
    ASSERT_EQ(killed.ReadLine(), "ready");
    killed.Kill();
    ASSERT_TRUE(std::filesystem::exists(dir + "/o_killed")) << "nothing should have removed it yet";

    OpenMissingIn(ns, "Global\\another");
    EXPECT_FALSE(std::filesystem::exists(dir + "/o_killed"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/o_alive")) << "a held object must stay";

    // Once the last holder is gone too, the next opener leaves no folder behind.
    alive.Kill();
    OpenMissingIn(ns, "Global\\another");
    EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST(KernelAcrossProcesses, AnOpenerMeetingTheNamespaceAsItGoesFindsNothingRatherThanARefusal) {
    // One process makes and closes the namespace's only object, so the folder goes and comes
    // back many times; another opens a name nobody makes. Whatever moment its open falls on,
    // the name is missing: "access denied" would tell a window that the engine belongs to
    // somebody else.
    const std::string ns = "test-churn-" + std::to_string(getpid());
    ChildProcess churn = HelperIn(ns, {"churn", "Global\\coming_and_going", "20000"});
    ChildProcess opener = HelperIn(ns, {"open-missing", "Global\\never_made", "20000"});
    ASSERT_EQ(churn.ReadLine(), "ready");
    ASSERT_EQ(opener.ReadLine(), "ready");
    // Generous bounds: each side is a few thousand system calls, slow only on a loaded machine.
    EXPECT_EQ(opener.ReadLine(60000), "done");
    EXPECT_EQ(churn.ReadLine(60000), "done");
    opener.Wait();
    churn.Wait();
    EXPECT_FALSE(std::filesystem::exists("/dev/shm/tracewell-kobj/" + ns));
}

TEST(KernelAcrossProcesses, AnOpenerFindsWhatWasMadeAfterTheNamespaceItUsedWentAndCameBack) {
    // A window that used the namespace before keeps it open between calls. Another process
    // removed that folder with its last object, and an engine made a new one since: the window
    // must find the engine's objects, not answer from the folder it remembers.
    const std::string ns = "test-return-" + std::to_string(getpid());
    const std::string dir = "/dev/shm/tracewell-kobj/" + ns;
    ChildProcess holder = HelperIn(ns, {"hold-event", "Global\\first"});
    ASSERT_EQ(holder.ReadLine(), "ready");
    ChildProcess window = HelperIn(ns, {"open-on-signal", "Global\\made_later"});
    ASSERT_EQ(window.ReadLine(), "ready");
    ASSERT_TRUE(std::filesystem::exists(dir + "/o_first")) << "the holder keeps the folder";

    // The holder dies; the next opener sweeps its object and the empty folder with it.
    holder.Kill();
    OpenMissingIn(ns, "Global\\nothing");
    ASSERT_FALSE(std::filesystem::exists(dir));

    ChildProcess engine = HelperIn(ns, {"hold-event", "Global\\made_later"});
    ASSERT_EQ(engine.ReadLine(), "ready");
    window.Signal(SIGUSR1);
    EXPECT_EQ(window.ReadLine(), "opened");
    EXPECT_EQ(window.Wait(), 0);

    engine.Kill();
    OpenMissingIn(ns, "Global\\nothing");
    EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST(KernelAcrossProcesses, HeldElsewhereSeesOtherProcessesOnly) {
    // A reader's view of the capture engine: it holds the engine's objects itself, and must
    // still learn that the engine has gone, also when it was killed.
    std::string name = UniqueName("elsewhere");
    ChildProcess child = Helper({"hold-event", name});
    ASSERT_EQ(child.ReadLine(), "ready");
    HANDLE e = OpenEventA(EVENT_ALL_ACCESS, FALSE, name.c_str());
    ASSERT_NE(e, nullptr);
    // A second handle of our own is not another holder.
    HANDLE again = OpenEventA(EVENT_ALL_ACCESS, FALSE, name.c_str());
    EXPECT_TRUE(TwIsNamedObjectHeldElsewhere(e));
    EXPECT_TRUE(TwIsNamedObjectHeldElsewhere(e)) << "asking must not drop our own hold";
    child.Kill();
    EXPECT_FALSE(TwIsNamedObjectHeldElsewhere(e));
    EXPECT_FALSE(TwIsNamedObjectHeldElsewhere(again));
    // Our hold survived the questions: the object still exists with its state.
    CloseHandle(again);
    HANDLE third = OpenEventA(EVENT_ALL_ACCESS, FALSE, name.c_str());
    EXPECT_NE(third, nullptr);
    CloseHandle(third);
    CloseHandle(e);

    HANDLE unnamed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_FALSE(TwIsNamedObjectHeldElsewhere(unnamed));
    CloseHandle(unnamed);
    EXPECT_FALSE(TwIsNamedObjectHeldElsewhere(unnamed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(KernelAcrossProcesses, MappingBytesAreSharedAndFreedWithTheLastHolder) {
    std::string name = UniqueName("map");
    ChildProcess child = Helper({"hold-mapping", name, "hello from the child"});
    ASSERT_EQ(child.ReadLine(), "ready");
    HANDLE m = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
    ASSERT_NE(m, nullptr);
    auto* view = static_cast<const char*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(view, "hello from the child");
    child.Kill();
    // Our handle and view still hold it.
    HANDLE again = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
    EXPECT_NE(again, nullptr);
    CloseHandle(again);
    UnmapViewOfFile(view);
    CloseHandle(m);
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(KernelAcrossProcesses, EventSetByAnotherProcessWakesAWaiter) {
    std::string name = UniqueName("set");
    HANDLE e = CreateEventA(nullptr, FALSE, FALSE, name.c_str());
    ASSERT_NE(e, nullptr);
    auto waited = std::async(std::launch::async, [&] { return WaitForSingleObject(e, 10000); });
    ChildProcess child = Helper({"set-event", name});
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(waited.get(), WAIT_OBJECT_0);
    CloseHandle(e);
}

TEST(KernelAcrossProcesses, MutexOfKilledProcessIsAbandonedToWaiters) {
    struct Case {
        const char* what;
        bool waitBeforeKill;
    } cases[] = {{"waiter asleep when the owner dies", true},
                 {"waiter arrives after the owner died", false}};
    for (const auto& c : cases) {
        std::string name = UniqueName("abandon");
        ChildProcess child = Helper({"hold-mutex", name});
        ASSERT_EQ(child.ReadLine(), "ready") << c.what;
        HANDLE mutex = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name.c_str());
        ASSERT_NE(mutex, nullptr);
        HANDLE unrelated = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT) << c.what;
        std::future<DWORD> result;
        auto wait = [&] {
            HANDLE both[] = {unrelated, mutex};
            DWORD r = WaitForMultipleObjects(2, both, FALSE, 10000);
            ReleaseMutex(mutex);
            return r;
        };
        if (c.waitBeforeKill) {
            result = std::async(std::launch::async, wait);
            ASSERT_TRUE(AwaitWaiters(unrelated, 1)) << c.what;
        }
        child.Kill();
        if (!c.waitBeforeKill) result = std::async(std::launch::async, wait);
        EXPECT_EQ(result.get(), WAIT_ABANDONED_0 + 1) << c.what;
        // After the hand-over it is an ordinary mutex again.
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << c.what;
        ReleaseMutex(mutex);
        CloseHandle(unrelated);
        CloseHandle(mutex);
    }
}

TEST(KernelAcrossProcesses, AnEventOutlivesProcessesKilledInTheMiddleOfItsCalls) {
    // Each helper hammers the event from four threads (set, pulse, reset, waits that register and
    // leave) and is killed after a different number of its progress lines, at a different point
    // of those calls each round. Whatever a killed process was changing, the event must still
    // work here and not hang: the waiters it leaves counted are the only trace, and must not
    // keep a pulse or a set from its real waiters.
    constexpr int kRounds = 20;
    const std::string name = UniqueName("killed");
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, name.c_str());
    ASSERT_NE(event, nullptr);
    for (int round = 0; round < kRounds; ++round) {
        ChildProcess churn = Helper({"churn-event", name, "4"});
        ASSERT_EQ(churn.ReadLine(), "ready") << "round " << round;
        for (int lines = 0; lines < 1 + round % 4; ++lines)
            ASSERT_EQ(churn.ReadLine(), "churning") << "round " << round;
        churn.Kill();

        ASSERT_TRUE(ResetEvent(event));
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "round " << round;
        ASSERT_TRUE(SetEvent(event));
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "round " << round;
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "round " << round;
        const LONG leftBehind = TwEventWaiterCountForTesting(event);
        for (bool pulse : {true, false}) {
            auto waited =
                std::async(std::launch::async, [&] { return WaitForSingleObject(event, 10000); });
            ASSERT_TRUE(AwaitWaiters(event, leftBehind + 1)) << "round " << round;
            ASSERT_TRUE(pulse ? PulseEvent(event) : SetEvent(event));
            EXPECT_EQ(waited.get(), WAIT_OBJECT_0)
                << (pulse ? "pulse" : "set") << ", round " << round;
        }
    }
    CloseHandle(event);
}

TEST(KernelAcrossProcesses, AWaitKeepsItsEventWhenItsOnlyHandleHereIsClosed) {
    // Closing the handle a thread waits on, here its process's only hold on the object, neither
    // ends the wait nor pulls the object from under it: set from another process, it is taken.
    struct Case {
        const char* what;
        bool amongOthers;
    } cases[] = {{"waiting on it alone", false}, {"waiting on it among others", true}};
    for (const auto& c : cases) {
        const std::string name = UniqueName("closed");
        HANDLE event = CreateEventA(nullptr, FALSE, FALSE, name.c_str());
        HANDLE unrelated = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        ASSERT_TRUE(event && unrelated);
        auto waited = std::async(std::launch::async, [&] {
            HANDLE both[] = {unrelated, event};
            return c.amongOthers ? WaitForMultipleObjects(2, both, FALSE, 10000)
                                 : WaitForSingleObject(event, 10000);
        });
        ASSERT_TRUE(AwaitWaiters(event, 1)) << c.what;
        ASSERT_TRUE(CloseHandle(event)) << c.what;
        ChildProcess setter = Helper({"set-event", name});
        EXPECT_EQ(setter.Wait(), 0) << c.what;
        EXPECT_EQ(waited.get(), c.amongOthers ? WAIT_OBJECT_0 + 1 : WAIT_OBJECT_0) << c.what;
        CloseHandle(unrelated);
    }
}

TEST(KernelAcrossProcesses, StressTwoProcessesSeveralThreadsNoLostWakeUp) {
    // A plain counter in shared memory behind one mutex, incremented by threads of two processes,
    // while a second pair of processes plays ping-pong on two auto-reset events. Every wait is
    // bounded, so a lost wake-up shows as a failure instead of a hang.
    constexpr int kThreads = 4;
    constexpr long kRounds = 3000;
    constexpr long kPingPong = 5000;
    std::string mutexName = UniqueName("smutex");
    std::string mapName = UniqueName("smap");
    std::string ping = UniqueName("ping");
    std::string pong = UniqueName("pong");
    HANDLE mutex = CreateMutexA(nullptr, FALSE, mutexName.c_str());
    HANDLE map =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, mapName.c_str());
    HANDLE hPing = CreateEventA(nullptr, FALSE, FALSE, ping.c_str());
    HANDLE hPong = CreateEventA(nullptr, FALSE, FALSE, pong.c_str());
    ASSERT_TRUE(mutex && map && hPing && hPong);
    auto* counter = static_cast<volatile long*>(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(counter, nullptr);

    ChildProcess worker =
        Helper({"stress", mutexName, mapName, std::to_string(kThreads), std::to_string(kRounds)});
    ChildProcess echo = Helper({"echo", ping, pong, std::to_string(kPingPong)});
    ASSERT_EQ(worker.ReadLine(), "ready");
    ASSERT_EQ(echo.ReadLine(), "ready");

    std::atomic<int> failures{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < kThreads; ++t) {
        pool.emplace_back([&] {
            for (long i = 0; i < kRounds; ++i) {
                if (WaitForSingleObject(mutex, 10000) != WAIT_OBJECT_0) {
                    failures++;
                    return;
                }
                long v = *counter;
                *counter = v + 1;
                ReleaseMutex(mutex);
            }
        });
    }
    long turns = 0;
    DWORD r = SignalObjectAndWait(hPing, hPong, 10000, FALSE);
    while (r == WAIT_OBJECT_0 && ++turns < kPingPong)
        r = SignalObjectAndWait(hPing, hPong, 10000, FALSE);
    for (auto& t : pool) t.join();

    EXPECT_EQ(worker.ReadLine(), "done 0");
    EXPECT_EQ(worker.Wait(), 0);
    EXPECT_EQ(echo.Wait(), 0);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(turns, kPingPong);
    EXPECT_EQ(*counter, 2 * kThreads * kRounds);
    UnmapViewOfFile(const_cast<long*>(counter));
    for (HANDLE h : {mutex, map, hPing, hPong}) CloseHandle(h);
}

}  // namespace
