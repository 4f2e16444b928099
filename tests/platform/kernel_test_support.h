// Waiting until another thread is asleep in a wait, for tests of what wakes it. Sleeping for a
// while instead would turn a late thread into a test of the non-blocking path without a word.
#pragma once

#include <windows.h>

#include <chrono>
#include <thread>

// Waits (up to 10 s) until `count` threads are registered on the event, in a wait on it alone
// or on several objects with it.
inline bool AwaitWaiters(HANDLE event, LONG count) {
    for (int i = 0; i < 2000; ++i) {
        if (TwEventWaiterCountForTesting(event) == count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}
