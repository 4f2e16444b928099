// A second process for the kernel-object tests. Each command does one thing to named objects and
// reports on stdout, so a test can drive it step by step and kill it at a chosen moment.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

namespace {

void Ready() {
    std::printf("ready\n");
    std::fflush(stdout);
}

[[noreturn]] void Park() {
    for (;;) pause();
}

// Threads that live as long as the process, the way a reader's threads wait on its channel.
void StartIdleThreads(const char* count) {
    for (int i = count ? std::atoi(count) : 0; i > 0; --i) std::thread(Park).detach();
}

int Fail(const char* what) {
    const DWORD error = GetLastError();
    char why[512];
    TwGetNamedObjectRefusal(why, sizeof why);
    std::printf("fail %s %u %s\n", what, error, why);
    std::fflush(stdout);
    return 2;
}

// The objects of a channel as one user would make them for another to use: a mapping holding
// text and an event to answer on.
std::string EventOf(const std::string& name) { return name + "_ev"; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Fail("usage");
    std::string cmd = argv[1];
    const char* name = argv[2];

    if (cmd == "hold-event") {  // create (or open) an event, keep it until killed; [threads]
        if (!CreateEventA(nullptr, TRUE, FALSE, name)) return Fail("create");
        StartIdleThreads(argc > 3 ? argv[3] : nullptr);
        Ready();
        Park();
    }
    if (cmd == "hold-mutex") {  // own a mutex until killed
        if (!CreateMutexA(nullptr, TRUE, name)) return Fail("create");
        if (WaitForSingleObject(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name), 0) != WAIT_OBJECT_0)
            return Fail("own");
        Ready();
        Park();
    }
    if (cmd == "hold-mapping") {  // create a mapping, write argv[3] into it, keep it until
                                  // killed; [threads]
        HANDLE m = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 65536, name);
        if (!m) return Fail("create");
        char* view = static_cast<char*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        if (!view) return Fail("map");
        std::strcpy(view, argc > 3 ? argv[3] : "");
        StartIdleThreads(argc > 4 ? argv[4] : nullptr);
        Ready();
        Park();
    }
    if (cmd == "hold-channel") {  // name text [group]: make the pair, wait for the answer on
                                  // the event and print what the mapping holds then
        if (argc < 4) return Fail("usage");
        TW_GROUP_SECURITY_DESCRIPTOR group{};
        SECURITY_ATTRIBUTES sa{sizeof sa, &group, FALSE};
        if (argc > 4 && !TwInitializeGroupSecurityDescriptor(&group, argv[4])) return Fail("group");
        SECURITY_ATTRIBUTES* security = argc > 4 ? &sa : nullptr;
        HANDLE m =
            CreateFileMappingA(INVALID_HANDLE_VALUE, security, PAGE_READWRITE, 0, 65536, name);
        HANDLE e = CreateEventA(security, FALSE, FALSE, EventOf(name).c_str());
        if (!m || !e) return Fail("create");
        char* view = static_cast<char*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        if (!view) return Fail("map");
        std::strcpy(view, argv[3]);
        Ready();
        if (WaitForSingleObject(e, 20000) != WAIT_OBJECT_0) return Fail("answer");
        std::printf("holds %s\n", view);
        std::fflush(stdout);
        return 0;
    }
    if (cmd == "use-channel") {  // name answer: read the mapping, write the answer, set the event
        if (argc < 4) return Fail("usage");
        HANDLE m = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name);
        if (!m) return Fail("open-mapping");
        HANDLE e = OpenEventA(EVENT_ALL_ACCESS, FALSE, EventOf(name).c_str());
        if (!e) return Fail("open-event");
        char* view = static_cast<char*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        if (!view) return Fail("map");
        std::printf("read %s\n", view);
        std::strcpy(view, argv[3]);
        SetEvent(e);
        std::fflush(stdout);
        return 0;
    }
    if (cmd == "create-event") {
        if (!CreateEventA(nullptr, TRUE, FALSE, name)) return Fail("create");
        std::printf("created\n");
        std::fflush(stdout);
        return 0;
    }
    if (cmd == "open-event") {
        if (!OpenEventA(EVENT_ALL_ACCESS, FALSE, name)) return Fail("open");
        std::printf("opened\n");
        std::fflush(stdout);
        return 0;
    }
    if (cmd == "open-on-signal") {  // name: make and close an object of its own first, so that
                                    // the namespace has been used; open name on SIGUSR1
        sigset_t usr1;
        sigemptyset(&usr1);
        sigaddset(&usr1, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
        HANDLE own = CreateEventA(nullptr, TRUE, FALSE, (std::string(name) + "_own").c_str());
        if (!own) return Fail("create");
        CloseHandle(own);
        Ready();
        int sig = 0;
        sigwait(&usr1, &sig);
        if (!OpenEventA(EVENT_ALL_ACCESS, FALSE, name)) return Fail("open");
        std::printf("opened\n");
        std::fflush(stdout);
        return 0;
    }
    if (cmd == "churn") {  // name rounds: make and close the namespace's only object, again and again
        const long rounds = argc > 3 ? std::atol(argv[3]) : 0;
        Ready();
        for (long i = 0; i < rounds; ++i) {
            HANDLE e = CreateEventA(nullptr, TRUE, FALSE, name);
            if (!e) return Fail("create");
            CloseHandle(e);
        }
        std::printf("done\n");
        std::fflush(stdout);
        return 0;
    }
    if (cmd == "open-missing") {  // name rounds: open a name nobody makes; every try must say so
        const long rounds = argc > 3 ? std::atol(argv[3]) : 0;
        Ready();
        for (long i = 0; i < rounds; ++i) {
            if (OpenEventA(EVENT_ALL_ACCESS, FALSE, name)) return Fail("opened");
            if (GetLastError() != ERROR_FILE_NOT_FOUND) return Fail("open");
        }
        std::printf("done\n");
        std::fflush(stdout);
        return 0;
    }
    if (cmd == "set-event") {
        HANDLE e = OpenEventA(EVENT_ALL_ACCESS, FALSE, name);
        if (!e || !SetEvent(e)) return Fail("set");
        return 0;
    }
    if (cmd == "churn-event") {
        // name threads: every thread sets, pulses, resets and waits on the auto-reset event, alone
        // and among others, without end; a line after every few hundred calls shows that the
        // churn goes on, so that a test can kill the process in the middle of it.
        if (argc < 4) return Fail("usage");
        HANDLE e = OpenEventA(EVENT_ALL_ACCESS, FALSE, name);
        HANDLE own = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        if (!e || !own) return Fail("open");
        Ready();
        for (int t = std::atoi(argv[3]); t > 0; --t) {
            std::thread([e, own, t] {
                HANDLE both[] = {own, e};
                for (long i = 0;; ++i) {
                    // Mostly calls that find the event set, so that the threads spend their
                    // time in the calls rather than asleep.
                    SetEvent(e);
                    WaitForSingleObject(e, 1);
                    SignalObjectAndWait(e, e, 1, FALSE);
                    PulseEvent(e);
                    SetEvent(e);
                    WaitForMultipleObjects(2, both, FALSE, 1);
                    ResetEvent(e);
                    if (t == 1 && i % 100 == 0) {
                        std::printf("churning\n");
                        std::fflush(stdout);
                    }
                }
            }).detach();
        }
        Park();
    }
    if (cmd == "echo") {
        // Ping-pong partner: waits for argv[2] and answers on argv[3], argv[4] times, handing over
        // with SignalObjectAndWait so that a pulse-free, auto-reset pair never loses a turn.
        if (argc < 5) return Fail("usage");
        HANDLE ping = OpenEventA(EVENT_ALL_ACCESS, FALSE, argv[2]);
        HANDLE pong = OpenEventA(EVENT_ALL_ACCESS, FALSE, argv[3]);
        long rounds = std::atol(argv[4]);
        if (!ping || !pong) return Fail("open");
        Ready();
        if (WaitForSingleObject(ping, 10000) != WAIT_OBJECT_0) return Fail("first");
        for (long i = 1; i < rounds; ++i) {
            if (SignalObjectAndWait(pong, ping, 10000, FALSE) != WAIT_OBJECT_0) return Fail("turn");
        }
        SetEvent(pong);
        return 0;
    }
    if (cmd == "stress") {
        // argv[2] mutex, argv[3] mapping holding a counter, argv[4] threads, argv[5] rounds.
        if (argc < 6) return Fail("usage");
        HANDLE mutex = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, argv[2]);
        HANDLE map = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, argv[3]);
        if (!mutex || !map) return Fail("open");
        auto* counter = static_cast<volatile long*>(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        int threads = std::atoi(argv[4]);
        long rounds = std::atol(argv[5]);
        Ready();
        std::vector<std::thread> pool;
        int failures = 0;
        for (int t = 0; t < threads; ++t) {
            pool.emplace_back([&] {
                for (long i = 0; i < rounds; ++i) {
                    if (WaitForSingleObject(mutex, 10000) != WAIT_OBJECT_0) {
                        __atomic_add_fetch(&failures, 1, __ATOMIC_RELAXED);
                        return;
                    }
                    long v = *counter;  // deliberately not atomic: the mutex must protect it
                    *counter = v + 1;
                    ReleaseMutex(mutex);
                }
            });
        }
        for (auto& t : pool) t.join();
        std::printf("done %d\n", failures);
        return failures == 0 ? 0 : 3;
    }
    return Fail("command");
}
