#include "winuser_state.h"

#include "kobject.h"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdlib>

namespace tw::winuser {
namespace {

// Lets the sender go. After the store the message may be gone: the wake-up only names its
// address, which a sleeper never mistakes for its own unless it is one.
void release(SentMessage* m) {
    if (m->m_state.exchange(kSendReleased, std::memory_order_acq_rel) == kSendAsleep)
        tw::kobj::FutexWakeAll(&m->m_state, false);
}

// Hands a no-wait send's result to its completion and frees it. Called with lock held; the lock
// is released around the completion.
void completeNoWait(std::unique_lock<std::mutex>& lock, SentMessage* m, LRESULT result) {
    lock.unlock();
    m->m_done(m->m_hwnd, m->m_msg, m->m_doneData, result);
    delete m;
    lock.lock();
}


pthread_key_t g_queueKey;

// Thread exit. The windows' procedures are not called: the thread's other thread-local state may
// already be gone, and the procedures belong to code that expected DestroyWindow first.
void onThreadExit(void* value) {
    auto* q = static_cast<ThreadQueue*>(value);
    State& s = state();
    {
        std::lock_guard lock(s.m_lock);
        std::vector<Window*> owned;
        for (auto& [handle, w] : s.m_windows) {
            if (w->m_owner == q) owned.push_back(w);
        }
        for (Window* w : owned) eraseWindow(w);
        cancelSent(q, nullptr);
        s.m_queues.erase(q->m_threadId);
    }
    // No sender can reach the queue any more; one that marked its descriptor may still be on
    // its way to write it.
    while (q->m_wakesInFlight.load(std::memory_order_acquire) != 0) sched_yield();
    if (q->m_wakeFd >= 0) close(q->m_wakeFd);
    runCancelledNoWait(q);
    delete q;
}

State* makeState() {
    auto* s = new State;
    if (pthread_key_create(&g_queueKey, onThreadExit) != 0) std::abort();
    return s;
}

}  // namespace

State& state() {
    static State* s = makeState();
    return *s;
}

DWORD currentThreadId() {
    thread_local DWORD t_id = static_cast<DWORD>(syscall(SYS_gettid));
    return t_id;
}

ThreadQueue* currentQueue() {
    auto* q = static_cast<ThreadQueue*>(pthread_getspecific(g_queueKey));
    if (q == nullptr) {
        q = new ThreadQueue;
        q->m_threadId = currentThreadId();
        state().m_queues[q->m_threadId] = q;
        pthread_setspecific(g_queueKey, q);
    }
    return q;
}

Window* findWindow(HWND hwnd) {
    State& s = state();
    auto it = s.m_windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == s.m_windows.end() ? nullptr : it->second;
}

void updateWake(ThreadQueue* q) {
    if (q->m_wakeFd < 0) return;
    const bool pending = q->m_sentHead != nullptr || !q->m_posted.empty() || q->m_quit;
    // The flag mirrors the eventfd counter, so each change costs one syscall and a reader that
    // polls between two changes always sees the current state.
    if (pending && !q->m_wakeFdSignalled) {
        const uint64_t one = 1;
        if (write(q->m_wakeFd, &one, sizeof one) == sizeof one) q->m_wakeFdSignalled = true;
    } else if (!pending && q->m_wakeFdSignalled) {
        uint64_t value = 0;
        if (read(q->m_wakeFd, &value, sizeof value) == sizeof value) q->m_wakeFdSignalled = false;
    }
}

namespace {

void queueSent(ThreadQueue* q, SentMessage* m) {
    m->m_next = nullptr;
    m->m_seq = q->m_sentSeq.load(std::memory_order_relaxed) + 1;
    q->m_addedKinds |= QS_SENDMESSAGE;
    if (q->m_sentTail != nullptr) {
        q->m_sentTail->m_next = m;
    } else {
        q->m_sentHead = m;
    }
    q->m_sentTail = m;
    q->m_wake.notify_one();
    q->m_sentSeq.fetch_add(1, std::memory_order_release);
    if (q->m_sendWaiting.load(std::memory_order_acquire))
        tw::kobj::FutexWakeAll(&q->m_sentSeq, false);
}

}  // namespace

void pushSent(ThreadQueue* q, SentMessage* m) {
    queueSent(q, m);
    updateWake(q);
}

int pushSentWakingLater(ThreadQueue* q, SentMessage* m) {
    queueSent(q, m);
    if (q->m_wakeFd < 0 || q->m_wakeFdSignalled) return -1;
    // Marked now, written later: meanwhile the owner may empty the queue and find nothing to
    // read, which leaves the mark; the write then makes the descriptor readable over an empty
    // queue once, and the owner's next look reads it back. Counter and mark agree again.
    q->m_wakeFdSignalled = true;
    q->m_wakesInFlight.fetch_add(1, std::memory_order_relaxed);
    return q->m_wakeFd;
}

void signalWake(ThreadQueue* q, int fd) {
    const uint64_t one = 1;
    (void)!write(fd, &one, sizeof one);
    q->m_wakesInFlight.fetch_sub(1, std::memory_order_release);
}

void completeSent(SentMessage* m, LRESULT result) {
    m->m_result = result;
    release(m);
}

void runCancelledNoWait(ThreadQueue* q) {
    std::vector<SentMessage*> cancelled;
    {
        std::lock_guard lock(state().m_lock);
        if (q->m_cancelledNoWait.empty()) return;
        cancelled.swap(q->m_cancelledNoWait);
    }
    for (SentMessage* m : cancelled) {
        m->m_done(m->m_hwnd, m->m_msg, m->m_doneData, 0);
        delete m;
    }
}

void cancelSent(ThreadQueue* q, HWND hwnd) {
    SentMessage* keptHead = nullptr;
    SentMessage* keptTail = nullptr;
    for (SentMessage* m = q->m_sentHead; m != nullptr;) {
        SentMessage* next = m->m_next;
        if (hwnd == nullptr || m->m_hwnd == hwnd) {
            m->m_cancelled = true;
            if (m->m_done != nullptr)
                // Its completion may call back into this layer, so it waits for the lock to go.
                q->m_cancelledNoWait.push_back(m);
            else
                completeSent(m, 0);
        } else {
            m->m_next = nullptr;
            if (keptTail != nullptr) {
                keptTail->m_next = m;
            } else {
                keptHead = m;
            }
            keptTail = m;
        }
        m = next;
    }
    q->m_sentHead = keptHead;
    q->m_sentTail = keptTail;
    updateWake(q);
}

bool handleOneSent(std::unique_lock<std::mutex>& lock, ThreadQueue* q) {
    SentMessage* m = q->m_sentHead;
    if (m == nullptr) return false;
    q->m_sentHead = m->m_next;
    if (q->m_sentHead == nullptr) q->m_sentTail = nullptr;
    // The wake descriptor is brought in line once the send is handled, not here: while others
    // wait it stays readable, so sends handled back to back cost no system call on it, and the
    // loop that watches it does not see it go quiet while a procedure still runs.

    Window* w = findWindow(m->m_hwnd);
    if (w == nullptr || w->m_owner != q) {
        // Cannot happen while DestroyWindow and thread exit cancel their sends; kept so that a
        // sender is never left waiting.
        m->m_cancelled = true;
        if (m->m_done != nullptr)
            completeNoWait(lock, m, 0);
        else
            completeSent(m, 0);
        updateWake(q);
        return true;
    }
    WNDPROC proc = w->m_proc;
    lock.unlock();
    LRESULT result = 0;
    try {
        result = proc(m->m_hwnd, m->m_msg, m->m_wParam, m->m_lParam);
    } catch (...) {
        if (m->m_done != nullptr) {
            m->m_done(m->m_hwnd, m->m_msg, m->m_doneData, 0);
            delete m;
            lock.lock();
        } else {
            lock.lock();
            completeSent(m, 0);
        }
        updateWake(q);
        throw;
    }
    if (m->m_done != nullptr) {
        // Nobody waits for it: the completion answers at once, before the lock is taken again.
        m->m_done(m->m_hwnd, m->m_msg, m->m_doneData, result);
        delete m;
        lock.lock();
    } else {
        lock.lock();
        completeSent(m, result);
    }
    updateWake(q);
    return true;
}

void awaitSent(std::unique_lock<std::mutex>& lock, ThreadQueue* self, SentMessage* m) {
    for (;;) {
        // The receiver may be sending to us right now.
        if (handleOneSent(lock, self)) continue;
        uint32_t state = kSendPending;
        if (!m->m_state.compare_exchange_strong(state, kSendAsleep, std::memory_order_acq_rel) &&
            state == kSendReleased)
            break;
        // Read under the lock: a send queued after this wakes us, one queued before is served
        // on the next round.
        const uint32_t seq = self->m_sentSeq.load(std::memory_order_acquire);
        self->m_sendWaiting.store(true, std::memory_order_release);
        lock.unlock();
        const tw::kobj::WaitWord words[2] = {{&m->m_state, kSendAsleep, false},
                                              {&self->m_sentSeq, seq, false}};
        if (tw::kobj::FutexWaitAny(words, 2, nullptr) == tw::kobj::FutexWaitResult::Failed) {
            // Without futex_waitv: look again every millisecond.
            timespec deadline{};
            clock_gettime(CLOCK_MONOTONIC, &deadline);
            deadline.tv_nsec += 1000000;
            if (deadline.tv_nsec >= 1000000000) {
                deadline.tv_sec += 1;
                deadline.tv_nsec -= 1000000000;
            }
            tw::kobj::FutexWaitAny(words, 1, &deadline);
        }
        self->m_sendWaiting.store(false, std::memory_order_release);
        // Released: leave without the lock, which stays free for the receiver and the next sender.
        if (m->m_state.load(std::memory_order_acquire) == kSendReleased) break;
        lock.lock();
    }
    if (lock.owns_lock()) lock.unlock();
}

void handlePendingSent(std::unique_lock<std::mutex>& lock, ThreadQueue* q) {
    // Sequence numbers rather than the last pending message's address: a window procedure may
    // cancel that message (DestroyWindow), and its sender may then queue a new one at the same
    // address.
    const uint32_t last = q->m_sentSeq.load(std::memory_order_relaxed);
    while (q->m_sentHead != nullptr && static_cast<int32_t>(q->m_sentHead->m_seq - last) <= 0)
        handleOneSent(lock, q);
}

UINT queuedKinds(const ThreadQueue* q) {
    UINT kinds = 0;
    if (q->m_sentHead != nullptr) kinds |= QS_SENDMESSAGE;
    if (!q->m_posted.empty() || q->m_quit) kinds |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    return kinds;
}

void eraseWindow(Window* w) {
    State& s = state();
    s.m_windows.erase(reinterpret_cast<uintptr_t>(w->m_handle));
    --w->m_class->m_windows;
    --w->m_owner->m_windows;
    auto& posted = w->m_owner->m_posted;
    const HWND h = w->m_handle;
    posted.erase(
        std::remove_if(posted.begin(), posted.end(), [h](const MSG& m) { return m.hwnd == h; }),
        posted.end());
    cancelSent(w->m_owner, h);
    delete w;
}

}  // namespace tw::winuser
