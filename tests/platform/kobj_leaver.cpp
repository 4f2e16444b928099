// A test program's end as the test support meets it: makes named objects in a namespace named
// after its own pid and ends without closing them, as a process-wide settings writer does. With
// --wait it ends only at SIGUSR1, so that a test can have another process hold one of them first.
// With --unnamed it uses the namespace the test support gave it when it was started with none.
#include <signal.h>
#include <unistd.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    const bool wait = argc > 1 && std::strcmp(argv[1], "--wait") == 0;
    sigset_t end;
    sigemptyset(&end);
    sigaddset(&end, SIGUSR1);
    // Before any thread starts, so that every thread leaves the signal to sigwait.
    pthread_sigmask(SIG_BLOCK, &end, nullptr);
    std::string ns = "sweep-e2e-" + std::to_string(getpid());
    if (argc > 1 && std::strcmp(argv[1], "--unnamed") == 0) {
        const char* given = std::getenv("TW_KOBJ_NAMESPACE");
        ns = given ? given : "";
    } else {
        setenv("TW_KOBJ_NAMESPACE", ns.c_str(), 1);
    }
    if (!CreateEventA(nullptr, TRUE, FALSE, "Global\\left_event") ||
        !CreateMutexA(nullptr, FALSE, "Global\\left_mutex")) {
        std::printf("fail %u\n", static_cast<unsigned>(GetLastError()));
        return 2;
    }
    std::printf("namespace %s\n", ns.c_str());
    std::fflush(stdout);
    if (wait) {
        int signal = 0;
        sigwait(&end, &signal);
    }
    return 0;  // the handles stay open: the process's end drops the holds, not the names
}
