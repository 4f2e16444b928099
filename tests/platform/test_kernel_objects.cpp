// Kernel objects within one process: names, errors, event and mutex semantics, waits.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "kernel_test_support.h"

namespace {

// Builds a name that is unique per process and per call: the process id separates concurrent test
// runs, and the atomic counter separates calls within one run. For example, the first call
// `UniqueName("map")` in process 1234 gives "Global\\tw_test_map_1234_0". The counter is
// post-incremented, so the first value is 0.
std::string UniqueName(const std::string& base) {
    static std::atomic<int> counter{0};
    return "Global\\tw_test_" + base + "_" + std::to_string(getpid()) + "_" +
           std::to_string(counter++);
}

// Owns one HANDLE and closes it on destruction unless it is null. A move leaves the source null,
// so exactly one destructor closes the handle. There is no move assignment, so tests that close a
// handle by hand set `h` to nullptr themselves to prevent a second close. The implicit conversion
// lets a Handle be passed straight to the API.
struct Handle {
    HANDLE h;
    explicit Handle(HANDLE handle) : h(handle) {}
    Handle(Handle&& other) noexcept : h(other.h) { other.h = nullptr; }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (h) CloseHandle(h);
    }
    operator HANDLE() const { return h; }
};

TEST(KernelNames, OpenOfMissingObjectFailsWithFileNotFound) {
    std::string name = UniqueName("missing");
    struct Case {
        const char* what;
        // A plain function pointer works here because the captureless lambdas below convert to it.
        HANDLE (*open)(const char*);
    } cases[] = {
        {"event", [](const char* n) { return OpenEventA(EVENT_ALL_ACCESS, FALSE, n); }},
        {"mutex", [](const char* n) { return OpenMutexA(MUTEX_ALL_ACCESS, FALSE, n); }},
        {"mapping", [](const char* n) { return OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, n); }},
    };
    for (const auto& c : cases) {
        // Clearing the error first means a matching code can only have come from this open call,
        // not from an earlier one.
        SetLastError(0);
        EXPECT_EQ(c.open(name.c_str()), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << c.what;
    }
}

TEST(KernelNames, CreateOfExistingObjectOpensItAndSaysSo) {
    std::string name = UniqueName("exists");
    Handle first(CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
    ASSERT_NE(first.h, nullptr);
    // A successful create of a fresh name is expected to set the last error too, to ERROR_SUCCESS,
    // not to leave it untouched.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // The second create must not reinitialise: the state set through the first handle shows.
    ASSERT_TRUE(SetEvent(first));
    // The second create asks for an unset event. The wait below still succeeds, which proves the
    // create's initial-state argument was ignored for an existing object.
    Handle second(CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
    ASSERT_NE(second.h, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);

    std::string mname = UniqueName("mexists");
    Handle m1(CreateMutexA(nullptr, FALSE, mname.c_str()));
    Handle m2(CreateMutexA(nullptr, FALSE, mname.c_str()));
    // The error is read straight after the second create; any later API call could overwrite it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    ASSERT_NE(m2.h, nullptr);
}

TEST(KernelNames, NameOfAnotherKindIsRejected) {
    std::string name = UniqueName("kind");
    Handle event(CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
    ASSERT_NE(event.h, nullptr);
    // The name already belongs to an event, so both a mutex create and a mapping open with it must
    // fail with ERROR_INVALID_HANDLE rather than make or find a second object.
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(KernelNames, GlobalAndLocalPrefixesNameTheSameObject) {
    // Removes the 7 characters of "Global\\" (six letters and the backslash), leaving
    // "tw_test_prefix_<pid>_<n>" to be re-prefixed below.
    std::string tail = UniqueName("prefix").substr(7);
    Handle g(CreateEventA(nullptr, TRUE, FALSE, ("Global\\" + tail).c_str()));
    ASSERT_NE(g.h, nullptr);
    Handle l(OpenEventA(EVENT_ALL_ACCESS, FALSE, ("Local\\" + tail).c_str()));
    EXPECT_NE(l.h, nullptr);
}

TEST(KernelNames, BadNamesAndHandlesFailCleanly) {
    // The name is 7 + 300 = 307 characters. It is expected to fail with
    // ERROR_FILENAME_EXCED_RANGE, not to be truncated.
    std::string tooLong = "Global\\" + std::string(300, 'x');
    EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, tooLong.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    // Characters that mean something to a file system stay part of the name.
    std::string odd = UniqueName("a/b\\..\\c d");
    // UniqueName puts the odd part in the middle, so the whole name is "Global\\tw_test_a/b\\..\\c
    // d_<pid>_<n>".
    Handle e(CreateEventA(nullptr, TRUE, FALSE, odd.c_str()));
    EXPECT_NE(e.h, nullptr);

    EXPECT_FALSE(SetEvent(nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // Only the return value is checked for a null close; the error code is checked on the wait
    // that follows.
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    // An unnamed, signalled event that is closed at once; its stale value is the bad handle used
    // below.
    HANDLE closed = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    ASSERT_TRUE(CloseHandle(closed));
    // Closing the same value twice must fail the second time.
    EXPECT_FALSE(CloseHandle(closed));
    EXPECT_FALSE(SetEvent(closed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    Handle good(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    HANDLE both[] = {good, closed};
    // `good` is signalled, yet the whole wait must fail because one handle in the array is dead. A
    // wait-any must not return index 0 while skipping the bad entry.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_FAILED);

    Handle mutex(CreateMutexA(nullptr, FALSE, nullptr));
    EXPECT_FALSE(SetEvent(mutex));  // a mutex is not an event
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // The counterpart of the line above: a release on an event fails, just as a set on a mutex
    // does.
    EXPECT_FALSE(ReleaseMutex(good));
}

TEST(KernelNames, ObjectDisappearsWithItsLastHandle) {
    std::string name = UniqueName("last");
    HANDLE a = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
    HANDLE b = OpenEventA(EVENT_ALL_ACCESS, FALSE, name.c_str());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // `a` is closed, but `b` still references the object, so the name must stay resolvable.
    CloseHandle(a);
    Handle c(OpenEventA(EVENT_ALL_ACCESS, FALSE, name.c_str()));
    EXPECT_NE(c.h, nullptr) << "still held through b";
    CloseHandle(b);
    // `c` is closed by hand and nulled so its destructor does not close it again; after this no
    // handle to the object is left.
    CloseHandle(c.h);
    c.h = nullptr;
    EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(KernelHandles, OnlyTheValuesGivenOutReachAnObject) {
    Handle live(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    ASSERT_NE(live.h, nullptr);
    // The live handle's value is kept as an integer so that nearby, never-issued values can be
    // built from it.
    const uintptr_t value = reinterpret_cast<uintptr_t>(live.h);
    // A handle closed before the next one is made: whatever the table does with the room it
    // leaves, the old value must neither reach the new object nor close it.
    HANDLE closed = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    ASSERT_TRUE(CloseHandle(closed));
    Handle successor(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    // The handle made after the close must not reuse the closed handle's value.
    ASSERT_NE(successor.h, closed) << "handle values are not given out again";
    const auto near = [value](uintptr_t offset) {
        return reinterpret_cast<HANDLE>(value + offset);
    };
    struct Case {
        const char* what;
        HANDLE handle;
    } cases[] = {
        {"a closed handle whose successor is open", closed},
        {"one past a live handle", near(1)},
        {"two past a live handle", near(2)},
        {"far past every handle made", near(uintptr_t(1) << 20)},
        {"as far again as a live handle's next use would be", near(uintptr_t(1) << 24)},
        {"below the first handle", reinterpret_cast<HANDLE>(uintptr_t(4))},
        {"INVALID_HANDLE_VALUE", INVALID_HANDLE_VALUE},
    };
    for (const auto& c : cases) {
        // Every case must be rejected by wait, set and close alike. Close must not tear down
        // `live` or `successor` through a value near theirs.
        EXPECT_EQ(WaitForSingleObject(c.handle, 0), WAIT_FAILED) << c.what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << c.what;
        EXPECT_FALSE(SetEvent(c.handle)) << c.what;
        EXPECT_FALSE(CloseHandle(c.handle)) << c.what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << c.what;
    }
    // Both events were created manual-reset and signalled. Zero-timeout waits therefore only read
    // their state, and success shows that none of the bogus closes above reached them.
    EXPECT_EQ(WaitForSingleObject(live, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(successor, 0), WAIT_OBJECT_0) << "closed through another value";
}

// Every wait and signal looks its handles up while other threads make and close handles: no
// look-up may fail, find a closed handle or stay shut out, and a thread asleep in a wait holds
// no one up.
TEST(KernelHandles, LookupsGoOnWhileOtherHandlesAreMadeAndClosed) {
    // An auto-reset event that stays unset until the end, so the sleeper below stays blocked in an
    // INFINITE wait throughout the churn.
    Handle asleep(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    ASSERT_NE(asleep.h, nullptr);
    auto sleeper = std::async(std::launch::async,
                              [&] { return WaitForSingleObject(asleep, INFINITE); });

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // Four threads each hammer their own auto-reset event 20000 times. Each set must succeed, and
    // the zero-timeout wait must find it signalled and consume it.
    for (int r = 0; r < 4; ++r) {
        threads.emplace_back([&failures] {
            Handle own(CreateEventA(nullptr, FALSE, FALSE, nullptr));
            for (int i = 0; i < 20000; ++i) {
                if (!SetEvent(own) || WaitForSingleObject(own, 0) != WAIT_OBJECT_0) ++failures;
            }
        });
    }
    // Two threads each create, set and close 2000 handles, so the handle table keeps changing
    // under the look-ups above.
    for (int w = 0; w < 2; ++w) {
        threads.emplace_back([&failures] {
            for (int i = 0; i < 2000; ++i) {
                HANDLE made = CreateEventA(nullptr, TRUE, FALSE, nullptr);
                if (made == nullptr || !SetEvent(made) || !CloseHandle(made)) ++failures;
                // Handles are not given out again: a closed one stays unknown.
                if (SetEvent(made) || GetLastError() != static_cast<DWORD>(ERROR_INVALID_HANDLE))
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    // The sleeper must still be blocked. Had it returned, the churn would have woken it
    // spuriously.
    EXPECT_EQ(sleeper.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "the sleeper woke without its event: the test proves nothing";
    // Only this set may end the sleeper's wait, and the wait must report success.
    ASSERT_TRUE(SetEvent(asleep));
    EXPECT_EQ(sleeper.get(), WAIT_OBJECT_0);
}

// ---------------------------------------------------------------------------------------------

TEST(KernelEvents, ManualKeepsStateAutoReleasesOne) {
    // A manual-reset event created signalled: each of the three zero-timeout waits sees it set,
    // because waiting does not clear it.
    Handle manual(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    ResetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

    // An auto-reset event created signalled: the first wait consumes the signal, so the second
    // times out.
    Handle autoEvent(CreateEventA(nullptr, FALSE, TRUE, nullptr));
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);
    SetEvent(autoEvent);
    SetEvent(autoEvent);  // setting twice does not count twice
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);
}

// Starts `count` threads that wait on `event` for up to waitMs and counts those released.
struct Waiters {
    // Counts threads that have started, not threads registered on the event. The tests therefore
    // use AwaitWaiters on the event rather than this counter.
    std::atomic<int> ready{0};
    std::atomic<int> released{0};
    std::vector<std::thread> threads;
    // Each thread captures `this`. The atomic members make Waiters neither copyable nor movable,
    // so the pointer stays valid until the destructor joins.
    Waiters(HANDLE event, int count, DWORD waitMs) {
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([this, event, waitMs] {
                ready++;
                if (WaitForSingleObject(event, waitMs) == WAIT_OBJECT_0) released++;
            });
        }
    }
    void Join() {
        for (auto& t : threads) t.join();
        // Clearing the vector makes a later Join, including the destructor's, a no-op.
        threads.clear();
    }
    ~Waiters() { Join(); }
};

TEST(KernelEvents, SetAutoEventReleasesExactlyOneOfSeveralWaiters) {
    Handle event(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    // Each waiter gives up after 1500 ms, so the two that are not released make the test last
    // about that long.
    Waiters w(event, 3, 1500);
    ASSERT_TRUE(AwaitWaiters(event, 3));
    SetEvent(event);
    w.Join();  // the two left over time out
    EXPECT_EQ(w.released.load(), 1);
    // The one released waiter consumed the auto-reset signal, so nothing is left set.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
}

TEST(KernelEvents, PulseReleasesOnlyThoseWaitingAtThatMoment) {
    struct Case {
        const char* what;
        BOOL manual;
        int waiters;
        int expectReleased;
    } cases[] = {
        {"manual pulse releases all waiters", TRUE, 3, 3},
        {"auto pulse releases one waiter", FALSE, 3, 1},
        {"pulse without waiters releases nobody", TRUE, 0, 0},
    };
    for (const auto& c : cases) {
        Handle event(CreateEventA(nullptr, c.manual, FALSE, nullptr));
        // With zero waiters no thread is started, and AwaitWaiters is asked for a count of 0.
        Waiters w(event, c.waiters, 1500);
        ASSERT_TRUE(AwaitWaiters(event, c.waiters)) << c.what;
        ASSERT_TRUE(PulseEvent(event));
        // Joining waits out the 1500 ms time-out of any waiter the pulse did not release.
        w.Join();
        EXPECT_EQ(w.released.load(), c.expectReleased) << c.what;
        // The pulse leaves nothing behind for a later waiter.
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << c.what;
        // A 50 ms wait also catches a signal that appears late, not only one that is present now.
        EXPECT_EQ(WaitForSingleObject(event, 50), WAIT_TIMEOUT) << c.what;
    }
}

TEST(KernelEvents, PulseOfSignalledEventResetsIt) {
    Handle event(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    // The manual event is set with no waiters, so the pulse releases nobody and leaves it reset.
    PulseEvent(event);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
}

// ---------------------------------------------------------------------------------------------

TEST(KernelWaits, WaitAnyReturnsLowestSignalledIndexForEverySubset) {
    constexpr int kCount = 5;
    std::vector<Handle> events;
    HANDLE raw[kCount];
    for (int i = 0; i < kCount; ++i) {
        events.emplace_back(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        // Only the raw values are copied, so a later reallocation that moves the Handle objects
        // does not affect `raw`.
        raw[i] = events.back();
    }
    // Masks 0 to 31 cover every subset of the five events. The events are manual-reset, so the
    // wait itself changes no state between masks.
    for (int mask = 0; mask < (1 << kCount); ++mask) {
        for (int i = 0; i < kCount; ++i) {
            if (mask & (1 << i))
                SetEvent(raw[i]);
            else
                ResetEvent(raw[i]);
        }
        // The expected result is the lowest set bit. For example, mask 12 (binary 01100) sets
        // events 2 and 3 and expects WAIT_OBJECT_0 + 2; mask 0 expects WAIT_TIMEOUT.
        DWORD expected = WAIT_TIMEOUT;
        for (int i = 0; i < kCount; ++i) {
            if (mask & (1 << i)) {
                expected = WAIT_OBJECT_0 + i;
                break;
            }
        }
        EXPECT_EQ(WaitForMultipleObjects(kCount, raw, FALSE, 0), expected) << "mask " << mask;
    }
}

TEST(KernelWaits, WaitAnyOnAutoEventsConsumesOnlyTheOneReturned) {
    Handle a(CreateEventA(nullptr, FALSE, TRUE, nullptr));
    Handle b(CreateEventA(nullptr, FALSE, TRUE, nullptr));
    HANDLE both[] = {a, b};
    // Both events start signalled. The first wait-any returns and resets only `a`, so `b` is still
    // available for the second wait, and the third finds both consumed.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
}

TEST(KernelWaits, FiniteAndInfiniteWaitsEndWhenSignalled) {
    // The same scenario runs once with a 5000 ms time-out and once with INFINITE, so both kinds of
    // wait must end on the set.
    for (DWORD timeout : {DWORD(5000), INFINITE}) {
        Handle a(CreateEventA(nullptr, FALSE, FALSE, nullptr));
        Handle b(CreateEventA(nullptr, FALSE, FALSE, nullptr));
        HANDLE both[] = {a, b};
        auto result = std::async(std::launch::async,
                                 [&] { return WaitForMultipleObjects(2, both, FALSE, timeout); });
        // The set comes only after the waiter is registered on `b`, and per the note on
        // AwaitWaiters, asleep. The test therefore exercises a wake-up from sleep.
        ASSERT_TRUE(AwaitWaiters(b, 1)) << "the waiter is asleep before the event is set";
        SetEvent(b);
        // A ten-second bound turns a wait that never ends into a failure.
        ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(result.get(), WAIT_OBJECT_0 + 1);
    }
    Handle never(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    EXPECT_EQ(WaitForSingleObject(never, 30), WAIT_TIMEOUT);
}

TEST(KernelWaits, WaitAllOverThreadsAndManualEvents) {
    Handle manual(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    std::atomic<bool> go{false};
    // The thread spins until `go` is true and then exits with code 7. Its handle becomes signalled
    // only at that exit.
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            while (!static_cast<std::atomic<bool>*>(p)->load()) Sleep(1);
            return 7;
        },
        &go, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    HANDLE both[] = {manual, thread};
    // The manual event is already set, but the wait-all needs the thread as well. Since the thread
    // is still running, the wait times out after 20 ms.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 20), WAIT_TIMEOUT);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    go = true;
    // Once `go` is set, the thread exits. Both objects are then signalled, and the wait-all
    // returns WAIT_OBJECT_0.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    CloseHandle(thread);

    Handle autoEvent(CreateEventA(nullptr, FALSE, TRUE, nullptr));
    HANDLE consuming[] = {manual, autoEvent};
    // Both objects are signalled, yet a wait-all that would have to consume an auto-reset event is
    // expected to be refused with ERROR_NOT_SUPPORTED.
    EXPECT_EQ(WaitForMultipleObjects(2, consuming, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST(KernelWaits, WaitAllAsleepIsWokenByTheSetThatCompletesIt) {
    // Woken then, not at its time-out: an INFINITE wait would never have returned.
    Handle first(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    Handle second(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    auto waited = std::async(std::launch::async, [&] {
        HANDLE both[] = {first, second};
        return WaitForMultipleObjects(2, both, TRUE, 60000);
    });
    // Both sets happen only after the waiter is registered, so the second set is the one that
    // completes the wait-all.
    ASSERT_TRUE(AwaitWaiters(second, 1));
    ASSERT_TRUE(SetEvent(first));
    ASSERT_TRUE(SetEvent(second));
    // The 30 s bound is half the 60 s time-out, so a return within it shows the set woke the
    // waiter, not the time-out.
    ASSERT_EQ(waited.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "asleep through the set that completed it";
    EXPECT_EQ(waited.get(), WAIT_OBJECT_0);
    // The waiter was woken through `second`, but it must also have been removed from `first`'s
    // waiter count.
    EXPECT_EQ(TwEventWaiterCountForTesting(first), 0) << "left counted as a waiter";
}

TEST(KernelWaits, IdleWaiterUsesNoCpu) {
    Handle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    // The same event appears twice, so the wait-any registers on one object twice and must still
    // sleep.
    HANDLE both[] = {event, event};
    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 500), WAIT_TIMEOUT);
    getrusage(RUSAGE_THREAD, &after);
    auto usec = [](const rusage& r) {
        // Converts user plus system time to microseconds; both timevals add seconds times a
        // million plus their microsecond parts.
        return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000000L + r.ru_utime.tv_usec +
               r.ru_stime.tv_usec;
    };
    // A polling loop would burn most of the half second; a sleeping waiter a few microseconds.
    EXPECT_LT(usec(after) - usec(before), 100000L);
}

// ---------------------------------------------------------------------------------------------

TEST(KernelMutexes, RecursiveForOwnerExclusiveForOthers) {
    // Created owned, the mutex starts at level 1; the owner's wait takes it to level 2 without
    // blocking.
    Handle mutex(CreateMutexA(nullptr, TRUE, nullptr));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // second level
    // Tries the mutex and a release from a new thread and blocks until that thread is done. The
    // last error is read inside that thread because it is kept per thread.
    auto other = [&] {
        return std::async(std::launch::async,
                          [&] {
                              DWORD r = WaitForSingleObject(mutex, 0);
                              BOOL released = ReleaseMutex(mutex);
                              return std::make_pair(r, std::make_pair(released, GetLastError()));
                          })
            .get();
    };
    auto r = other();
    EXPECT_EQ(r.first, WAIT_TIMEOUT);
    EXPECT_FALSE(r.second.first) << "another thread cannot release it";
    EXPECT_EQ(r.second.second, static_cast<DWORD>(ERROR_NOT_OWNER));
    // Level 2 drops to 1; the other thread must still be refused.
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(other().first, WAIT_TIMEOUT) << "still owned once";
    EXPECT_TRUE(ReleaseMutex(mutex));
    // The level is now 0, so this thread no longer owns the mutex and the release fails.
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    // Free now: another thread takes it (and the thread's end abandons it).
    EXPECT_EQ(other().first, WAIT_OBJECT_0);
}

TEST(KernelMutexes, ThreadDyingWithMutexAbandonsItToTheNextWaiter) {
    Handle mutex(CreateMutexA(nullptr, FALSE, nullptr));
    Handle other(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    // The thread takes the mutex and ends without releasing it.
    std::thread([&] { ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); }).join();
    HANDLE both[] = {other, mutex};
    // The event is never set, so the wait-any can only end on the mutex. That mutex is reported
    // abandoned at index 1, and the caller becomes its owner.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 1000), WAIT_ABANDONED_0 + 1);
    // The abandoned mutex is now ours and works normally.
    EXPECT_TRUE(ReleaseMutex(mutex));
    // After the release above, the mutex is free, so a zero-timeout wait takes it normally.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
}

TEST(KernelMutexes, SleepingWaiterGetsMutexWhenOwnerReleases) {
    Handle mutex(CreateMutexA(nullptr, TRUE, nullptr));
    Handle unrelated(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    auto result = std::async(std::launch::async, [&] {
        HANDLE both[] = {unrelated, mutex};
        // The waiter releases the mutex after the wait. If the waiter's thread ended still owning
        // it, the mutex would be abandoned.
        DWORD r = WaitForMultipleObjects(2, both, FALSE, INFINITE);
        ReleaseMutex(mutex);
        return r;
    });
    // The event belongs to the same wait: once it has a waiter, the mutex has a sleeper too.
    ASSERT_TRUE(AwaitWaiters(unrelated, 1));
    // Releasing to level 0 must hand the mutex to the sleeping waiter; that waiter's wait reports
    // index 1.
    ReleaseMutex(mutex);
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(result.get(), WAIT_OBJECT_0 + 1);
}

// ---------------------------------------------------------------------------------------------

TEST(KernelSignalAndWait, PulseAnswerIsNeverLost) {
    // The partner answers every ping with a PulseEvent, which reaches only a thread already
    // waiting. With a separate signal and wait the answer could fall between the two and the
    // pair would stall; registering as a waiter before signalling closes that gap.
    Handle ping(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    Handle pong(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    // Each side gives up after a 5 s wait, so a lost answer ends the test with a short count
    // instead of hanging it.
    constexpr int kRounds = 20000;
    std::atomic<int> partnerRounds{0};
    std::thread partner([&] {
        for (int i = 0; i < kRounds; ++i) {
            if (WaitForSingleObject(ping, 5000) != WAIT_OBJECT_0) return;
            PulseEvent(pong);
            partnerRounds++;
        }
    });
    int rounds = 0;
    // The loop stops at the first failed wait, so `rounds` shows how far the pair got.
    while (rounds < kRounds && SignalObjectAndWait(ping, pong, 5000, FALSE) == WAIT_OBJECT_0)
        ++rounds;
    partner.join();
    EXPECT_EQ(rounds, kRounds);
    EXPECT_EQ(partnerRounds.load(), kRounds);
}

TEST(KernelSignalAndWait, ReleasesMutexAndRejectsBadHandles) {
    Handle mutex(CreateMutexA(nullptr, TRUE, nullptr));
    Handle event(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    // The mutex is at level 1, so the signal releases it fully. The event is manual-reset and set,
    // so the wait returns at once.
    EXPECT_EQ(SignalObjectAndWait(mutex, event, 0, FALSE), WAIT_OBJECT_0);
    // This thread releases the mutex again after taking it, so its thread does not end owning it.
    auto taken = std::async(std::launch::async, [&] {
        DWORD r = WaitForSingleObject(mutex, 0);
        ReleaseMutex(mutex);
        return r;
    });
    EXPECT_EQ(taken.get(), WAIT_OBJECT_0) << "the signal released the mutex";
    // This thread gave up the mutex, so signalling it is a release by a non-owner and fails.
    EXPECT_EQ(SignalObjectAndWait(mutex, event, 0, FALSE), WAIT_FAILED) << "not the owner";
    // A null object to wait on makes the whole call fail.
    EXPECT_EQ(SignalObjectAndWait(event, nullptr, 0, FALSE), WAIT_FAILED);
}

// ---------------------------------------------------------------------------------------------
// Between its first look at the objects and its sleep, a waiter is registered but still running.
// These tests act in that window, right after the waiters registered, many times over, so that a
// wake-up lost there, or given twice, shows; AwaitWaiters lets the waiters fall asleep first.

// Busy-waits (up to 10 s) until `count` threads are registered on the event: unlike
// AwaitWaiters, it returns within microseconds, most often before they sleep.
bool AwaitWaitersAtOnce(HANDLE event, LONG count) {
    // Spins with yields instead of sleeping, so it notices the registration within microseconds.
    // The comparison is exact, so overshooting `count` never counts as reaching it. It returns
    // false after 10 s.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (TwEventWaiterCountForTesting(event) != count) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

// Like the spin above, but on a plain counter, and it accepts any value at or above `atLeast`.
bool AwaitCount(const std::atomic<int>& n, int atLeast) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (n.load() < atLeast) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(KernelWaitWindow, PulseAndSetReachWaitersThatHaveNotSleptYet) {
    enum class Op { Pulse, Set };
    struct Case {
        const char* what;
        BOOL manual;
        Op op;
        int releasedByIt;
    } cases[] = {
        {"manual pulse releases both waiters", TRUE, Op::Pulse, 2},
        {"auto pulse releases one of two waiters", FALSE, Op::Pulse, 1},
        {"auto set releases one of two waiters", FALSE, Op::Set, 1},
    };
    constexpr int kWaiters = 2;
    constexpr int kRounds = 150;
    for (const auto& c : cases) {
        Handle event(CreateEventA(nullptr, c.manual, FALSE, nullptr));
        for (int round = 0; round < kRounds; ++round) {
            // Each round uses fresh counters, so a waiter's result is counted only in its own
            // round.
            std::atomic<int> released{0}, failed{0};
            std::vector<std::thread> waiters;
            for (int i = 0; i < kWaiters; ++i)
                waiters.emplace_back([&] {
                    (WaitForSingleObject(event, 10000) == WAIT_OBJECT_0 ? released : failed)++;
                });
            // The operation below follows right after both waiters register, mostly while they are
            // still between registering and sleeping.
            ASSERT_TRUE(AwaitWaitersAtOnce(event, kWaiters)) << c.what;
            ASSERT_TRUE(c.op == Op::Pulse ? PulseEvent(event) : SetEvent(event)) << c.what;
            ASSERT_TRUE(AwaitCount(released, c.releasedByIt)) << c.what << ", round " << round;
            // A waiter released by mistake has returned by now.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            EXPECT_EQ(released.load(), c.releasedByIt) << c.what << ", round " << round;
            // Whoever is left is still waiting, and is released by a set of its own.
            for (int left = kWaiters - released.load(); left > 0; --left) {
                const int before = released.load();
                SetEvent(event);
                ASSERT_TRUE(AwaitCount(released, before + 1)) << c.what;
            }
            for (auto& t : waiters) t.join();
            EXPECT_EQ(failed.load(), 0) << c.what;
            // Every set was consumed by a waiter, so the event must be unset. A set left over from
            // a wake-up given twice would show here.
            ASSERT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << c.what << ", round " << round;
        }
    }
}

TEST(KernelWaitWindow, MutexAbandonedAsItsWaiterArrivesIsReportedOnce) {
    Handle mutex(CreateMutexA(nullptr, FALSE, nullptr));
    Handle unrelated(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    for (int round = 0; round < 100; ++round) {
        std::atomic<bool> owned{false}, die{false};
        std::thread owner([&] {
            // If the mutex is not free, the thread returns without setting `owned`, and the main
            // thread's spin below does not end.
            if (WaitForSingleObject(mutex, 0) != WAIT_OBJECT_0) return;
            owned = true;
            while (!die) std::this_thread::yield();
            // Ends holding the mutex.
        });
        while (!owned) std::this_thread::yield();
        auto waited = std::async(std::launch::async, [&] {
            HANDLE both[] = {unrelated, mutex};
            DWORD r = WaitForMultipleObjects(2, both, FALSE, 10000);
            // The waiter releases the mutex only if it obtained it, so the waiter does not itself
            // leave the mutex abandoned.
            if (r == WAIT_ABANDONED_0 + 1 || r == WAIT_OBJECT_0 + 1) ReleaseMutex(mutex);
            return r;
        });
        // The event is part of the same wait: registered on it, the waiter is in its wait.
        ASSERT_TRUE(AwaitWaitersAtOnce(unrelated, 1));
        // The owner ends while the waiter is registered, mostly before it has slept.
        die = true;
        owner.join();
        // The abandonment must be reported exactly once, to this waiter, as index 1.
        ASSERT_EQ(waited.get(), WAIT_ABANDONED_0 + 1) << "round " << round;
        // Handed over once: from then on it is an ordinary free mutex.
        ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "round " << round;
        ASSERT_TRUE(ReleaseMutex(mutex));
    }
}

TEST(KernelWaitWindow, ShortTimeOutsAreKeptAndSleptRatherThanPolled) {
    Handle event(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    constexpr int kWaits = 50;
    constexpr DWORD kTimeoutMs = 3;
    // These totals are plain longs written by each worker thread. Each worker is joined before the
    // next starts, so the writes never overlap.
    long cpuUs = 0, sleeps = 0;
    for (int i = 0; i < kWaits; ++i) {
        // A new thread each time, so that nothing a thread may keep from its earlier waits
        // hides a wait that polls.
        std::thread([&] {
            rusage before{}, after{};
            getrusage(RUSAGE_THREAD, &before);
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(WaitForSingleObject(event, kTimeoutMs), WAIT_TIMEOUT);
            // A wait that timed out must have lasted at least the full 3 ms.
            EXPECT_GE(std::chrono::steady_clock::now() - start,
                      std::chrono::milliseconds(kTimeoutMs));
            getrusage(RUSAGE_THREAD, &after);
            cpuUs += (after.ru_utime.tv_sec + after.ru_stime.tv_sec -
                      before.ru_utime.tv_sec - before.ru_stime.tv_sec) * 1000000L +
                     after.ru_utime.tv_usec + after.ru_stime.tv_usec - before.ru_utime.tv_usec -
                     before.ru_stime.tv_usec;
            // Voluntary context switches count the times the thread gave up the processor to
            // sleep.
            sleeps += after.ru_nvcsw - before.ru_nvcsw;
        }).join();
    }
    // A waiter that polled until its deadline would never have gone to sleep (and would have
    // burnt the whole 150 ms where the machine let it run). One kept off the processor past its
    // deadline before it slept does not sleep either, which a loaded machine does now and then.
    EXPECT_GE(sleeps, kWaits / 2);
    // 50 waits of 3 ms span 150 ms. Under 75 ms of CPU is half of that, far below what polling
    // would burn.
    EXPECT_LT(cpuUs, 75000L);
}

// ---------------------------------------------------------------------------------------------

TEST(KernelMappings, ViewsShareBytesAndRespectTheSize) {
    std::string name = UniqueName("map");
    Handle map(
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 32788, name.c_str()));
    ASSERT_NE(map.h, nullptr);
    Handle again(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.c_str()));
    ASSERT_NE(again.h, nullptr);
    auto* a = static_cast<unsigned char*>(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, 32788));
    // A size of 0 maps the whole object through the second handle.
    auto* b = static_cast<unsigned char*>(MapViewOfFile(again, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The last byte, index 32787, is written through one view and must be visible through the
    // other.
    a[32787] = 0x5a;
    EXPECT_EQ(b[32787], 0x5a);

    // One byte more than the mapping holds must fail with ERROR_ACCESS_DENIED.
    EXPECT_EQ(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, 32789), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // An offset of 4096 is expected to fail with ERROR_MAPPED_ALIGNMENT: a page-sized offset is
    // not aligned enough for a view.
    EXPECT_EQ(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 4096, 16), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MAPPED_ALIGNMENT));
    // An anonymous mapping of size 0 must be refused with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(MapViewOfFile(nullptr, FILE_MAP_ALL_ACCESS, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    // A view keeps the object alive after every handle is closed.
    CloseHandle(map.h);
    // Both handles are closed by hand and nulled, so their destructors do not close them again.
    map.h = nullptr;
    CloseHandle(again.h);
    again.h = nullptr;
    // Only the two views remain, and they keep the name resolvable.
    Handle reopened(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.c_str()));
    EXPECT_NE(reopened.h, nullptr);
    EXPECT_TRUE(UnmapViewOfFile(a));
    EXPECT_TRUE(UnmapViewOfFile(b));
    // The view has already been unmapped, so a second unmap of the same address fails.
    EXPECT_FALSE(UnmapViewOfFile(b));
}

TEST(KernelMisc, TickCountAndCriticalSections) {
    DWORD t0 = GetTickCount();
    Sleep(20);
    // The unsigned difference is read as signed, so it stays correct even if the counter wraps
    // between the two reads.
    EXPECT_GE(static_cast<int32_t>(GetTickCount() - t0), 20);
    // The replacement source reports 0xFFFFFFF0, 16 ticks before the 32-bit counter wraps, and
    // GetTickCount must pass it through unchanged.
    TwSetTickSourceForTesting([]() -> DWORD { return 0xFFFFFFF0u; });
    EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
    // The override is cleared with nullptr before anything else in the test reads the tick count.
    TwSetTickSourceForTesting(nullptr);

    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);  // recursive
    // The section is held twice by this thread, so a try from another thread must fail. If it did
    // succeed, that thread leaves again, so the section is not left held.
    EXPECT_FALSE(std::async(std::launch::async, [&] {
                     BOOL got = TryEnterCriticalSection(&cs);
                     if (got) LeaveCriticalSection(&cs);
                     return got;
                 }).get());
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    // After two leaves the section is free, and another thread's try must succeed.
    EXPECT_TRUE(std::async(std::launch::async, [&] {
                    BOOL got = TryEnterCriticalSection(&cs);
                    if (got) LeaveCriticalSection(&cs);
                    return got;
                }).get());
    DeleteCriticalSection(&cs);

    DWORD tid = 0;
    HANDLE t = CreateThread(
        nullptr, 0, [](LPVOID) -> DWORD { return GetCurrentThreadId(); }, nullptr, 0, &tid);
    ASSERT_NE(t, nullptr);
    // The thread's handle becomes signalled when it exits; only then is the exit code final.
    EXPECT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, tid);
    EXPECT_NE(tid, GetCurrentThreadId());
    CloseHandle(t);
}

}  // namespace
