// Sweeps the kernel-object namespaces of a test process that is about to end (its pid on the
// command line) and those of test processes that are gone, as every test program does at its own
// end (kobj_namespaces.h): for tests written in another language, which run this last.
#include <cstdio>
#include <cstdlib>

#include "kobj_namespaces.h"

int main(int argc, char** argv) {
    const long pid = argc == 2 ? std::strtol(argv[1], nullptr, 10) : 0;
    if (pid <= 0) {
        std::fprintf(stderr, "Usage: tw_kobj_sweep PID\n");
        return 2;
    }
    std::printf("%zu\n",
                testsupport::SweepTestNamespaces(testsupport::kKobjRoot, static_cast<pid_t>(pid)));
    return 0;
}
