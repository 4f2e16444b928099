// Internal state shared by the window and message-queue functions of tw_winuser.h.
//
// One process-wide mutex guards every class, window and queue. Window procedures always run with
// it released. The state is created on first use and never destroyed, so that threads still
// running at process exit never meet freed memory.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "tw_winuser.h"

namespace tw::winuser {

struct ThreadQueue;

struct WindowClass final {
    std::string m_name;  // as registered
    ATOM m_atom = 0;
    UINT m_style = 0;
    WNDPROC m_proc = nullptr;
    int m_wndExtra = 0;
    HINSTANCE m_instance = nullptr;
    int m_windows = 0;  // live windows of this class
};

struct Window final {
    HWND m_handle = nullptr;
    WindowClass* m_class = nullptr;
    ThreadQueue* m_owner = nullptr;
    WNDPROC m_proc = nullptr;
    HINSTANCE m_instance = nullptr;
    HWND m_parent = nullptr;
    LONG_PTR m_id = 0;
    LONG_PTR m_style = 0;
    LONG_PTR m_exStyle = 0;
    LONG_PTR m_userData = 0;
    std::vector<unsigned char> m_extra;
    // Set once DestroyWindow has started: no new cross-thread sends or posts are accepted.
    bool m_destroying = false;
};

// States of a cross-thread send, in SentMessage::m_state (a futex word).
constexpr uint32_t kSendPending = 0;   // queued or being handled
constexpr uint32_t kSendReleased = 1;  // the sender may return (and the message go)
constexpr uint32_t kSendAsleep = 2;    // pending, and the sender sleeps on m_state

// A cross-thread SendMessageA in flight. It lives on the sender's stack; the sender does not
// return before m_state is kSendReleased, so the receiver may use it until it sets that.
struct SentMessage final {
    HWND m_hwnd = nullptr;
    UINT m_msg = 0;
    WPARAM m_wParam = 0;
    LPARAM m_lParam = 0;
    LRESULT m_result = 0;
    SentMessage* m_next = nullptr;  // in the receiver's pending list
    uint32_t m_seq = 0;             // the receiver's m_sentSeq when it was queued
    bool m_cancelled = false;  // released because the window went away: result 0
    // A send whose sender did not wait (TwSendMessageNoWaitA): it lives on the heap, and m_done
    // gets its result (or 0 when cancelled) once, after which the message is freed.
    SENDASYNCPROC m_done = nullptr;
    ULONG_PTR m_doneData = 0;
    std::atomic<uint32_t> m_state{kSendPending};
};

struct ThreadQueue final {
    ThreadQueue() = default;
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    DWORD m_threadId = 0;
    int m_windows = 0;  // live windows this thread owns
    // Only the owner thread waits on it, in GetMessageA, for a sent or posted message.
    std::condition_variable m_wake;
    // Bumped whenever a send is queued here: the owner blocked in its own SendMessageA sleeps on
    // it (a futex word) besides its message's state, so that it serves sends meanwhile.
    std::atomic<uint32_t> m_sentSeq{0};
    std::atomic<bool> m_sendWaiting{false};  // the owner sleeps in its own SendMessageA
    SentMessage* m_sentHead = nullptr;  // FIFO of pending sends
    SentMessage* m_sentTail = nullptr;
    // No-wait sends to this thread's windows cancelled with the lock held, whose completions are
    // still to be called without it (runCancelledNoWait).
    std::vector<SentMessage*> m_cancelledNoWait;
    std::deque<MSG> m_posted;
    // QS_ kinds queued since the owner last looked (GetQueueStatus, GetMessageA, PeekMessageA).
    UINT m_addedKinds = 0;
    bool m_quit = false;
    int m_quitCode = 0;
    int m_wakeFd = -1;  // eventfd, created on request
    bool m_wakeFdSignalled = false;
    // Senders that marked m_wakeFd signalled and write it once they have let go of the lock
    // (signalWake): the descriptor is closed only when none is left.
    std::atomic<int> m_wakesInFlight{0};
};

constexpr size_t kMaxPostedMessages = 10000;

struct State final {
    std::mutex m_lock;
    std::unordered_map<std::string, WindowClass*> m_classesByName;  // key: lower-case name
    std::unordered_map<ATOM, WindowClass*> m_classesByAtom;
    std::unordered_map<uintptr_t, Window*> m_windows;
    std::unordered_map<DWORD, ThreadQueue*> m_queues;  // by thread id
    uintptr_t m_nextHandle = 0x10000;
    ATOM m_nextAtom = 0xC000;
};

State& state();

// The calling thread's queue, created on first use. Called with lock held.
ThreadQueue* currentQueue();

// The live window of a handle, or nullptr. Called with lock held.
Window* findWindow(HWND hwnd);

// Brings the wake descriptor in line with the queue's contents. Called with lock held.
void updateWake(ThreadQueue* q);

// Appends a send to the receiver's pending list and wakes it. Called with lock held.
void pushSent(ThreadQueue* q, SentMessage* m);
// The same, except that the wake descriptor's write is left to the caller, for once it has let
// go of the lock (signalWake with the result, when not -1): the owner it wakes then finds the
// lock free instead of going back to sleep on it. Called with lock held.
int pushSentWakingLater(ThreadQueue* q, SentMessage* m);
// Writes the descriptor pushSentWakingLater returned. Called without the lock.
void signalWake(ThreadQueue* q, int fd);

// Releases a sender at once with the given result (a send cancelled or abandoned). Called with
// lock held.
void completeSent(SentMessage* m, LRESULT result);

// Releases every pending send to hwnd with a 0 result, or every pending send when hwnd is NULL.
// The completions of no-wait sends among them are left to runCancelledNoWait. Called with lock
// held.
void cancelSent(ThreadQueue* q, HWND hwnd);

// Calls the completions of the no-wait sends to q's windows cancelled so far. Called without
// the lock, on q's thread, by every call that may have cancelled sends, before it returns.
void runCancelledNoWait(ThreadQueue* q);

// Handles the oldest pending send of q (the calling thread's queue), if any, and releases its
// sender (or calls its completion); releases the lock around the window procedure. Returns false
// when nothing was pending. Called with lock held.
bool handleOneSent(std::unique_lock<std::mutex>& lock, ThreadQueue* q);

// Handles the sends pending when it is called, in order, but none queued meanwhile. A steady
// stream of sends, each sender sending again as soon as it is released, would otherwise keep the
// caller here for as long as the stream lasts. Called with lock held.
void handlePendingSent(std::unique_lock<std::mutex>& lock, ThreadQueue* q);

// The QS_ kinds of message that q holds now. Called with lock held.
UINT queuedKinds(const ThreadQueue* q);

// Blocks the calling thread (whose queue is self) in a cross-thread send of m, serving sends to
// its own windows meanwhile. Returns with the lock released, once m is released. Called with
// lock held.
void awaitSent(std::unique_lock<std::mutex>& lock, ThreadQueue* self, SentMessage* m);

// Removes a window from the table and frees it, with its posted messages. Called with lock held.
void eraseWindow(Window* w);

DWORD currentThreadId();

}  // namespace tw::winuser
