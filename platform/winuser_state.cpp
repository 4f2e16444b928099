#include "winuser_state.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace tw::winuser {
namespace {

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
        if (q->m_wakeFd >= 0) close(q->m_wakeFd);
    }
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

void pushSent(ThreadQueue* q, SentMessage* m) {
    m->m_next = nullptr;
    if (q->m_sentTail != nullptr) {
        q->m_sentTail->m_next = m;
    } else {
        q->m_sentHead = m;
    }
    q->m_sentTail = m;
    q->m_wake.notify_one();
    updateWake(q);
}

void completeSent(SentMessage* m, LRESULT result) {
    m->m_result = result;
    m->m_done = true;
    // Notified with the lock held: once the sender sees m_done it may return and end its thread,
    // freeing its queue.
    m->m_sender->m_wake.notify_one();
}

void cancelSent(ThreadQueue* q, HWND hwnd) {
    SentMessage* keptHead = nullptr;
    SentMessage* keptTail = nullptr;
    for (SentMessage* m = q->m_sentHead; m != nullptr;) {
        SentMessage* next = m->m_next;
        if (hwnd == nullptr || m->m_hwnd == hwnd) {
            m->m_cancelled = true;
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
    updateWake(q);

    Window* w = findWindow(m->m_hwnd);
    if (w == nullptr || w->m_owner != q) {
        // Cannot happen while DestroyWindow and thread exit cancel their sends; kept so that a
        // sender is never left waiting.
        m->m_cancelled = true;
        completeSent(m, 0);
        return true;
    }
    WNDPROC proc = w->m_proc;
    lock.unlock();
    LRESULT result = 0;
    try {
        result = proc(m->m_hwnd, m->m_msg, m->m_wParam, m->m_lParam);
    } catch (...) {
        lock.lock();
        completeSent(m, 0);
        throw;
    }
    lock.lock();
    completeSent(m, result);
    return true;
}

void eraseWindow(Window* w) {
    State& s = state();
    s.m_windows.erase(reinterpret_cast<uintptr_t>(w->m_handle));
    --w->m_class->m_windows;
    auto& posted = w->m_owner->m_posted;
    const HWND h = w->m_handle;
    posted.erase(
        std::remove_if(posted.begin(), posted.end(), [h](const MSG& m) { return m.hwnd == h; }),
        posted.end());
    cancelSent(w->m_owner, h);
    delete w;
}

}  // namespace tw::winuser
