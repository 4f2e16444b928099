// The bare-futex side of the ping-pong benchmark: one word in shared memory, no library between.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>

namespace pingpong {

inline void FutexWait(std::atomic<uint32_t>* word, uint32_t expected) {
    syscall(SYS_futex, word, FUTEX_WAIT, expected, nullptr, nullptr, 0);
}

// FutexWait with a time-out, as a wait that must not hang for good sleeps: the kernel then arms
// a timer for the sleep and cancels it on the wake-up.
inline void FutexWaitFor(std::atomic<uint32_t>* word, uint32_t expected, const timespec& timeout) {
    syscall(SYS_futex, word, FUTEX_WAIT, expected, &timeout, nullptr, 0);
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

// WaitForTurn with each sleep bounded by timeout.
inline void WaitForTurnWithin(std::atomic<uint32_t>* word, uint32_t mine, const timespec& timeout) {
    for (;;) {
        uint32_t v = word->load(std::memory_order_acquire);
        if (v == mine || v == 2) return;
        FutexWaitFor(word, v, timeout);
    }
}

}  // namespace pingpong
