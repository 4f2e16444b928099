// The second process of the ping-pong benchmark. "events PING PONG": answers every ping with a
// pong through the kernel-object layer. "futex SHMNAME": the same with a bare futex word.
#include <fcntl.h>
#include <sys/mman.h>

#include <cstdio>
#include <string>

#include <windows.h>

#include "pingpong_shared.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::string mode = argv[1];
    if (mode == "events" && argc >= 4) {
        HANDLE ping = OpenEventA(EVENT_ALL_ACCESS, FALSE, argv[2]);
        HANDLE pong = OpenEventA(EVENT_ALL_ACCESS, FALSE, argv[3]);
        if (!ping || !pong) return 3;
        std::printf("ready\n");
        std::fflush(stdout);
        // Ends when the benchmark kills it.
        while (WaitForSingleObject(ping, INFINITE) == WAIT_OBJECT_0) SetEvent(pong);
        return 0;
    }
    if (mode == "futex") {
        int fd = shm_open(argv[2], O_RDWR, 0600);
        if (fd < 0) return 3;
        auto* word = static_cast<std::atomic<uint32_t>*>(
            mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        if (word == MAP_FAILED) return 3;
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;) {
            pingpong::WaitForTurn(word, 0);
            if (word->load() == 2) return 0;
            word->store(1, std::memory_order_release);
            pingpong::FutexWake(word);
        }
    }
    return 2;
}
