// The bare-futex side of the ping-pong benchmark: one word in shared memory, no library between.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>

namespace pingpong {

inline void FutexWait(std::atomic<uint32_t>* word, uint32_t expected) {
    syscall(SYS_futex, word, FUTEX_WAIT, expected, nullptr, nullptr, 0);
}

inline void FutexWake(std::atomic<uint32_t>* word) {
    syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// Turn 0: the partner's move; 1: ours; 2: stop. Each side hands the turn over and sleeps until
// it comes back, the same shape as the event round trip.
inline void WaitForTurn(std::atomic<uint32_t>* word, uint32_t mine) {
    for (;;) {
        uint32_t v = word->load(std::memory_order_acquire);
        if (v == mine || v == 2) return;
        FutexWait(word, v);
    }
}

}  // namespace pingpong
