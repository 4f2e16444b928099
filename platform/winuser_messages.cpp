// Sending, posting and retrieving messages.
#include <sys/eventfd.h>

#include <ctime>

#include "winuser_state.h"

using namespace tw::winuser;

namespace {

// As a filter, (HWND)-1 selects only messages whose hwnd is null, that is, thread messages.
const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

DWORD tickCount() {
    timespec ts{};
    // Milliseconds of the monotonic clock, computed in 64 bits and truncated to 32. The value
    // wraps after about 49.7 days.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<DWORD>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                              static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

bool inRange(UINT msg, UINT min, UINT max) {
    // Bounds are inclusive. Min and max both 0x0400 match only WM_USER, and min greater than max
    // matches nothing.
    return (min == 0 && max == 0) || (msg >= min && msg <= max);
}

bool matches(const MSG& m, HWND filter, UINT min, UINT max) {
    if (filter == kThreadMessagesOnly) {
        if (m.hwnd != nullptr) return false;
    } else if (filter != nullptr && m.hwnd != filter) {
        return false;
    }
    return inRange(m.message, min, max);
}

// A window filter must name a live window of the calling thread, or the caller would wait for
// messages that can never come. Called with lock held.
bool filterValid(ThreadQueue* q, HWND filter) {
    if (filter == nullptr || filter == kThreadMessagesOnly) return true;
    const Window* w = findWindow(filter);
    return w != nullptr && w->m_owner == q;
}

enum class Fetched { None, Message };

// Handles the sends pending on entry, then takes the first matching posted message, or WM_QUIT
// when no posted message matches. Called with lock held.
Fetched fetch(std::unique_lock<std::mutex>& lock, ThreadQueue* q, MSG* out, HWND filter, UINT min,
              UINT max, bool remove) {
    // Clearing here is what makes GetQueueStatus's low word mean "since the last GetMessageA or
    // PeekMessageA". handlePendingSent takes the lock by reference, so the posted list is scanned
    // only after it returns.
    q->m_addedKinds = 0;
    handlePendingSent(lock, q);
    // The first match in arrival order wins. Without remove, the message is copied but stays
    // queued and the descriptor is left alone.
    for (auto it = q->m_posted.begin(); it != q->m_posted.end(); ++it) {
        if (!matches(*it, filter, min, max)) continue;
        *out = *it;
        if (remove) {
            q->m_posted.erase(it);
            updateWake(q);
        }
        return Fetched::Message;
    }
    // WM_QUIT is considered only when no posted message matches. It ignores the window filter and
    // obeys only the range, so range 0x0400 to 0x0400 never returns it.
    if (q->m_quit && inRange(WM_QUIT, min, max)) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q->m_quitCode), 0, tickCount(), {}};
        if (remove) {
            q->m_quit = false;
            updateWake(q);
        }
        return Fetched::Message;
    }
    // Runs when nothing matched, so an emptied queue leaves the descriptor unreadable.
    updateWake(q);
    return Fetched::None;
}

BOOL post(ThreadQueue* q, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The caller holds the lock. A pending WM_QUIT is a flag, not an entry, so it does not count
    // toward kMaxPostedMessages.
    if (q->m_posted.size() >= kMaxPostedMessages) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return FALSE;
    }
    q->m_posted.push_back(MSG{hwnd, msg, wParam, lParam, tickCount(), {}});
    q->m_addedKinds |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    // Wakes the owner if it waits in GetMessageA on m_wake.
    q->m_wake.notify_one();
    updateWake(q);
    return TRUE;
}

}  // namespace

TWAPI LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    std::unique_lock lock(state().m_lock);
    ThreadQueue* self = currentQueue();
    Window* w = findWindow(hWnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // A same-thread send bypasses the queue and the m_destroying check. The procedure therefore
    // still receives sends from its own thread during WM_DESTROY.
    if (w->m_owner == self) {
        WNDPROC proc = w->m_proc;
        lock.unlock();
        return proc(hWnd, Msg, wParam, lParam);
    }
    if (w->m_destroying) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // The message can live on this stack because awaitSent returns only once the message is
    // handled or cancelled. A cancelled send returns 0 with ERROR_INVALID_WINDOW_HANDLE.
    SentMessage m;
    m.m_hwnd = hWnd;
    m.m_msg = Msg;
    m.m_wParam = wParam;
    m.m_lParam = lParam;
    pushSent(w->m_owner, &m);
    awaitSent(lock, self, &m);
    if (m.m_cancelled) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return m.m_result;
}

TWAPI BOOL TwSendMessageNoWaitA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam,
                                SENDASYNCPROC lpCompletion, ULONG_PTR dwData) {
    if (lpCompletion == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::unique_lock lock(state().m_lock);
    Window* w = findWindow(hWnd);
    if (w == nullptr || w->m_destroying) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The direct path passes dwData as the completion's ULONG_PTR argument, as the queued path
    // stores it in m_doneData.
    if (w->m_owner == currentQueue()) {
        WNDPROC proc = w->m_proc;
        lock.unlock();
        lpCompletion(hWnd, Msg, dwData, proc(hWnd, Msg, wParam, lParam));
        return TRUE;
    }
    // Allocated on the heap because the caller does not wait for the owner to handle it.
    auto* m = new SentMessage;
    m->m_hwnd = hWnd;
    m->m_msg = Msg;
    m->m_wParam = wParam;
    m->m_lParam = lParam;
    m->m_done = lpCompletion;
    m->m_doneData = dwData;
    ThreadQueue* owner = w->m_owner;
    // A negative value means no descriptor needs writing. Writing happens after unlocking, so the
    // woken thread does not find the lock still held.
    const int wakeFd = pushSentWakingLater(owner, m);
    lock.unlock();
    if (wakeFd >= 0) signalWake(owner, wakeFd);
    return TRUE;
}

TWAPI BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    std::lock_guard lock(state().m_lock);
    // A null window posts a thread message to the caller's own queue.
    if (hWnd == nullptr) return post(currentQueue(), nullptr, Msg, wParam, lParam);
    Window* w = findWindow(hWnd);
    if (w == nullptr || w->m_destroying) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return post(w->m_owner, hWnd, Msg, wParam, lParam);
}

TWAPI BOOL WINAPI PostThreadMessageA(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
    State& s = state();
    std::lock_guard lock(s.m_lock);
    currentQueue();  // posting to oneself works on the first call too
    auto it = s.m_queues.find(idThread);
    if (it == s.m_queues.end()) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return post(it->second, nullptr, Msg, wParam, lParam);
}

TWAPI void WINAPI PostQuitMessage(int nExitCode) {
    std::lock_guard lock(state().m_lock);
    ThreadQueue* q = currentQueue();
    // A flag rather than a queue entry, so only the last exit code survives repeated calls.
    q->m_quit = true;
    q->m_quitCode = nExitCode;
    q->m_addedKinds |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    updateWake(q);
}

// Returns -1 on a bad argument or filter, FALSE for WM_QUIT (which is removed), and TRUE
// otherwise.
TWAPI BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    if (lpMsg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    std::unique_lock lock(state().m_lock);
    ThreadQueue* q = currentQueue();
    for (;;) {
        // Checked on every round: a sent message may have destroyed the filter window.
        if (!filterValid(q, hWnd)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return -1;
        }
        if (fetch(lock, q, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true) == Fetched::Message) {
            return lpMsg->message == WM_QUIT ? FALSE : TRUE;
        }
        // Sends queued while the others were handled are served on the next round.
        if (q->m_sentHead == nullptr) q->m_wake.wait(lock);
    }
}

TWAPI BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                               UINT wRemoveMsg) {
    if (lpMsg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::unique_lock lock(state().m_lock);
    ThreadQueue* q = currentQueue();
    if (!filterValid(q, hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Only the PM_REMOVE bit is read; PM_NOYIELD has no effect. Unlike GetMessageA, this never
    // waits.
    const bool remove = (wRemoveMsg & PM_REMOVE) != 0;
    return fetch(lock, q, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, remove) == Fetched::Message
               ? TRUE
               : FALSE;
}

TWAPI LRESULT WINAPI DispatchMessageA(const MSG* lpMsg) {
    if (lpMsg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Returns 0 without error, as a thread message has no window procedure.
    if (lpMsg->hwnd == nullptr) return 0;  // a thread message has no procedure
    std::unique_lock lock(state().m_lock);
    Window* w = findWindow(lpMsg->hwnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (w->m_owner != currentQueue()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    WNDPROC proc = w->m_proc;
    lock.unlock();
    return proc(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

TWAPI DWORD WINAPI GetQueueStatus(UINT flags) {
    std::lock_guard lock(state().m_lock);
    ThreadQueue* q = currentQueue();
    // Example: after a PostMessageA that is still queued, GetQueueStatus(QS_POSTMESSAGE) gives
    // 0x00080008, and a second call gives 0x00080000. Masking with now drops kinds that were added
    // but have since left the queue.
    const UINT now = queuedKinds(q) & flags;
    const UINT added = q->m_addedKinds & now;
    q->m_addedKinds = 0;
    return (static_cast<DWORD>(now) << 16) | added;
}

// No input is modelled, so there is never anything to translate.
TWAPI BOOL WINAPI TranslateMessage(const MSG* lpMsg) { return FALSE; }

TWAPI int TwGetThreadQueueWakeFd(void) {
    std::lock_guard lock(state().m_lock);
    ThreadQueue* q = currentQueue();
    // The eventfd is created on the first call, non-blocking and close-on-exec, and later calls
    // return the same descriptor. updateWake makes it readable at once if messages are already
    // queued. Any eventfd failure is reported as ERROR_TOO_MANY_OPEN_FILES.
    if (q->m_wakeFd < 0) {
        const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (fd < 0) {
            SetLastError(ERROR_TOO_MANY_OPEN_FILES);
            return -1;
        }
        q->m_wakeFd = fd;
        q->m_wakeFdSignalled = false;
        updateWake(q);
    }
    return q->m_wakeFd;
}
