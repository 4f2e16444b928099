// Events, mutexes and the waits on them. See tw_synchapi.h for the contract.
#include <errno.h>
#include <linux/futex.h>
#include <time.h>

#include <boost/container/small_vector.hpp>

#include <climits>
#include <cstring>
#include <memory>

#include "kobject.h"
#include "tw_synchapi.h"

using namespace tw::kobj;

namespace {

constexpr uint32_t kFutexWaiters = FUTEX_WAITERS;
constexpr uint32_t kFutexOwnerDied = FUTEX_OWNER_DIED;
constexpr uint32_t kFutexTidMask = FUTEX_TID_MASK;

uint32_t* MutexWord(MutexState& m) {
    // glibc keeps the futex word of a mutex in its first int; the kernel's robust-futex
    // hand-over (owner died) writes and wakes that word, so waiters sleep on it directly.
    return reinterpret_cast<uint32_t*>(&m.mutex.__data.__lock);
}

void InitRobust(pthread_mutex_t* m, int type) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&attr, type);
    pthread_mutex_init(m, &attr);
    pthread_mutexattr_destroy(&attr);
}

struct EventInit {
    bool manual;
    bool initial;
};

void InitEvent(SharedHeader* h, const void* arg) {
    auto* a = static_cast<const EventInit*>(arg);
    EventState& e = h->event;
    InitRobust(&e.lock, PTHREAD_MUTEX_NORMAL);
    e.seq = 0;
    e.manualReset = a->manual ? 1 : 0;
    e.signalled = a->initial ? 1 : 0;
    e.waiters = e.pulseGen = e.tickets = e.ticketGen = 0;
}

void InitMutex(SharedHeader* h, const void*) {
    InitRobust(&h->mutex.mutex, PTHREAD_MUTEX_RECURSIVE);
    h->mutex.sleepers = 0;
}

std::shared_ptr<SharedObject> Typed(HANDLE h, Kind kind) {
    auto obj = LookupHandle(h);
    if (!obj) return nullptr;
    if (obj->kind() != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return std::static_pointer_cast<SharedObject>(obj);
}

HANDLE OpenOrCreate(LPCSTR name, Kind kind, const SECURITY_ATTRIBUTES* security,
                    void (*init)(SharedHeader*, const void*), const void* arg, bool* created) {
    auto file = SharedFile::Acquire(name, kind, true, 0, created, security, init, arg);
    if (!file) return nullptr;
    DWORD err = GetLastError();
    HANDLE h = InsertHandle(std::make_shared<SharedObject>(kind, file));
    SetLastError(err);
    return h;
}

// ---------------------------------------------------------------------------------------------
// Event operations on the shared state

void EventSignal(EventState& e) {
    LockState(&e.lock);
    e.signalled = 1;
    __atomic_add_fetch(&e.seq, 1, __ATOMIC_RELEASE);
    bool wake = e.waiters != 0;
    UnlockState(&e.lock);
    if (wake) FutexWakeAll(&e.seq, true);
}

void EventPulse(EventState& e) {
    LockState(&e.lock);
    bool wake = false;
    if (e.manualReset) {
        if (e.waiters != 0) {
            ++e.pulseGen;
            wake = true;
        }
    } else if (e.waiters > e.tickets) {
        ++e.tickets;
        e.ticketGen = ++e.pulseGen;
        wake = true;
    }
    e.signalled = 0;
    if (wake) __atomic_add_fetch(&e.seq, 1, __ATOMIC_RELEASE);
    UnlockState(&e.lock);
    if (wake) FutexWakeAll(&e.seq, true);
}

// ---------------------------------------------------------------------------------------------
// The wait machinery

enum class TryResult { NotYet, Acquired, Abandoned };

timespec DeadlineAfter(DWORD ms) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

constexpr size_t kInlineWaits = 4;

struct WaitEntry {
    std::shared_ptr<Object> object;
    bool registered = false;  // events: counted in EventState::waiters; mutexes: in sleepers
    uint32_t myGen = 0;       // events: pulseGen when we registered
};

class Waiter {
public:
    // Resolves the handles; false with ERROR_INVALID_HANDLE for any bad one.
    bool Resolve(DWORD count, const HANDLE* handles) {
        if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        m_entries.resize(count);
        for (DWORD i = 0; i < count; ++i) {
            auto obj = LookupHandle(handles[i]);
            if (!obj || obj->kind() == Kind::Mapping) {
                SetLastError(ERROR_INVALID_HANDLE);
                return false;
            }
            m_entries[i].object = std::move(obj);
        }
        return true;
    }

    // Counts the caller as waiting on every event now, so that a pulse from here on reaches it.
    void RegisterAll() {
        for (auto& entry : m_entries) {
            if (entry.object->kind() != Kind::Event) continue;
            EventState& e = Shared(entry)->header()->event;
            LockState(&e.lock);
            Register(entry, e);
            UnlockState(&e.lock);
        }
    }

    DWORD WaitAny(DWORD ms) {
        const bool finite = ms != INFINITE;
        const timespec deadline = finite ? DeadlineAfter(ms) : timespec{};
        boost::container::small_vector<WaitWord, kInlineWaits> words(m_entries.size());
        for (;;) {
            // Snapshot the words before looking at the states: a change after the look makes
            // the sleep below return at once, so no wake-up is lost.
            for (size_t i = 0; i < m_entries.size(); ++i) words[i] = Word(m_entries[i]);
            for (size_t i = 0; i < m_entries.size(); ++i) {
                TryResult r = TryAcquire(m_entries[i], ms != 0);
                if (r != TryResult::NotYet) {
                    Leave(i);
                    return (r == TryResult::Abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) +
                           static_cast<DWORD>(i);
                }
            }
            if (ms == 0) {
                Leave(SIZE_MAX);
                return WAIT_TIMEOUT;
            }
            // Straight to sleep, with no spin first: measured with the channel and the event
            // ping-pong, a spin of a few microseconds before the sleep gained nothing (partners on
            // one processor hand over through the sleep anyway, and a channel's partner on
            // another is rarely quicker than the spin) and cost the reader threads processor
            // time on every record.
            bool retry = false;
            for (size_t i = 0; i < m_entries.size() && !retry; ++i) {
                if (m_entries[i].object->kind() == Kind::Mutex && !ArmMutexWord(m_entries[i], &words[i]))
                    retry = true;
            }
            if (retry) continue;
            FutexWaitResult slept = FutexWaitAny(words.data(), words.size(), finite ? &deadline : nullptr);
            if (slept == FutexWaitResult::Failed) {
                Leave(SIZE_MAX);
                SetLastError(ERROR_NOT_SUPPORTED);
                return WAIT_FAILED;
            }
            if (slept == FutexWaitResult::TimedOut) {
                // One last look: a state that changed right at the deadline still counts.
                for (size_t i = 0; i < m_entries.size(); ++i) {
                    TryResult r = TryAcquire(m_entries[i], true);
                    if (r != TryResult::NotYet) {
                        Leave(i);
                        return (r == TryResult::Abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) +
                               static_cast<DWORD>(i);
                    }
                }
                Leave(SIZE_MAX);
                return WAIT_TIMEOUT;
            }
        }
    }

    // Wait-all over objects that a wait does not consume (threads, manual-reset events).
    DWORD WaitAll(DWORD ms) {
        for (auto& entry : m_entries) {
            Kind k = entry.object->kind();
            if (k == Kind::Mutex ||
                (k == Kind::Event && !Shared(entry)->header()->event.manualReset)) {
                SetLastError(ERROR_NOT_SUPPORTED);
                return WAIT_FAILED;
            }
        }
        const bool finite = ms != INFINITE;
        const timespec deadline = finite ? DeadlineAfter(ms) : timespec{};
        for (;;) {
            boost::container::small_vector<WaitWord, kInlineWaits> pending;
            for (auto& entry : m_entries) {
                WaitWord w = Word(entry);
                if (!IsSignalledPassive(entry)) pending.push_back(w);
            }
            if (pending.empty()) return WAIT_OBJECT_0;
            if (ms == 0) return WAIT_TIMEOUT;
            FutexWaitResult slept = FutexWaitAny(pending.data(), pending.size(), finite ? &deadline : nullptr);
            if (slept == FutexWaitResult::Failed) {
                SetLastError(ERROR_NOT_SUPPORTED);
                return WAIT_FAILED;
            }
            if (slept == FutexWaitResult::TimedOut) {
                for (auto& entry : m_entries)
                    if (!IsSignalledPassive(entry)) return WAIT_TIMEOUT;
                return WAIT_OBJECT_0;
            }
        }
    }

    // Gives up a registration made by RegisterAll without taking anything.
    void Cancel() { Leave(SIZE_MAX); }

private:
    static SharedObject* Shared(WaitEntry& entry) {
        return static_cast<SharedObject*>(entry.object.get());
    }

    // Called with the event's lock held.
    static void Register(WaitEntry& entry, EventState& e) {
        if (entry.registered) return;
        ++e.waiters;
        entry.myGen = e.pulseGen;
        entry.registered = true;
    }

    // Called with the event's lock held.
    static void Unregister(WaitEntry& entry, EventState& e) {
        --e.waiters;
        if (e.tickets > e.waiters) e.tickets = e.waiters;
        entry.registered = false;
    }

    static WaitWord Word(WaitEntry& entry) {
        if (entry.object->kind() == Kind::Thread) {
            auto* t = static_cast<ThreadObject*>(entry.object.get());
            return {&t->done, t->done.load(std::memory_order_acquire), false};
        }
        SharedHeader* h = Shared(entry)->header();
        if (entry.object->kind() == Kind::Event)
            return {&h->event.seq, __atomic_load_n(&h->event.seq, __ATOMIC_ACQUIRE), true};
        uint32_t* w = MutexWord(h->mutex);
        return {w, __atomic_load_n(w, __ATOMIC_ACQUIRE), true};
    }

    static bool IsSignalledPassive(WaitEntry& entry) {
        if (entry.object->kind() == Kind::Thread)
            return static_cast<ThreadObject*>(entry.object.get())->done.load() != 0;
        return __atomic_load_n(&Shared(entry)->header()->event.signalled, __ATOMIC_ACQUIRE) != 0;
    }

    // Makes sure that the owner's release (or the kernel, when the owner dies) wakes us: the
    // waiters bit must be set in the word we sleep on. False when the mutex changed meanwhile.
    static bool ArmMutexWord(WaitEntry& entry, WaitWord* word) {
        MutexState& m = Shared(entry)->header()->mutex;
        if (!entry.registered) {
            // Counted before the word is read again: a release either sees us and wakes us, or
            // happened before that read and we do not sleep.
            __atomic_add_fetch(&m.sleepers, 1, __ATOMIC_SEQ_CST);
            entry.registered = true;
        }
        uint32_t* w = MutexWord(m);
        uint32_t v = __atomic_load_n(w, __ATOMIC_SEQ_CST);
        if ((v & kFutexTidMask) == 0 || (v & kFutexOwnerDied)) return false;
        if (!(v & kFutexWaiters)) {
            if (!__atomic_compare_exchange_n(w, &v, v | kFutexWaiters, false, __ATOMIC_ACQ_REL,
                                             __ATOMIC_ACQUIRE))
                return false;
            v |= kFutexWaiters;
        }
        word->expected = v;
        return true;
    }

    TryResult TryAcquire(WaitEntry& entry, bool mayRegister) {
        switch (entry.object->kind()) {
            case Kind::Thread:
                return static_cast<ThreadObject*>(entry.object.get())->done.load() != 0
                           ? TryResult::Acquired
                           : TryResult::NotYet;
            case Kind::Event: {
                EventState& e = Shared(entry)->header()->event;
                LockState(&e.lock);
                TryResult r = TryResult::NotYet;
                if (e.signalled) {
                    if (!e.manualReset) e.signalled = 0;
                    r = TryResult::Acquired;
                } else if (entry.registered) {
                    if (e.manualReset) {
                        if (e.pulseGen != entry.myGen) r = TryResult::Acquired;
                    } else if (e.tickets != 0 &&
                               static_cast<int32_t>(e.ticketGen - entry.myGen) > 0) {
                        --e.tickets;
                        r = TryResult::Acquired;
                    }
                } else if (mayRegister) {
                    Register(entry, e);
                }
                // Taken: the registration goes in the same hold of the lock, which is a good
                // part of a wake-up's work on the waiting side (Leave passes over it then).
                if (r == TryResult::Acquired && entry.registered) Unregister(entry, e);
                UnlockState(&e.lock);
                return r;
            }
            case Kind::Mutex: {
                SharedObject* so = Shared(entry);
                MutexState& m = so->header()->mutex;
                int rc = pthread_mutex_trylock(&m.mutex);
                if (rc != 0 && rc != EOWNERDEAD) return TryResult::NotYet;
                if (rc == EOWNERDEAD) pthread_mutex_consistent(&m.mutex);
                // Taking the lock clears the waiters bit; while others sleep on the word it must
                // stay set, so that the kernel wakes them should we die holding it.
                uint32_t others = __atomic_load_n(&m.sleepers, __ATOMIC_SEQ_CST) -
                                  (entry.registered ? 1u : 0u);
                if (others != 0) __atomic_or_fetch(MutexWord(m), kFutexWaiters, __ATOMIC_ACQ_REL);
                PinOwnedMutex(so->fileRef());
                return rc == EOWNERDEAD ? TryResult::Abandoned : TryResult::Acquired;
            }
            default:
                return TryResult::NotYet;
        }
    }

    // Leaves the wait having taken entry `taken` (SIZE_MAX: none).
    void Leave(size_t taken) {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            WaitEntry& entry = m_entries[i];
            if (entry.object->kind() == Kind::Event && entry.registered) {
                EventState& e = Shared(entry)->header()->event;
                LockState(&e.lock);
                Unregister(entry, e);
                UnlockState(&e.lock);
            } else if (entry.object->kind() == Kind::Mutex) {
                MutexState& m = Shared(entry)->header()->mutex;
                if (entry.registered) {
                    __atomic_sub_fetch(&m.sleepers, 1, __ATOMIC_SEQ_CST);
                    entry.registered = false;
                }
                if (i == taken) continue;
                // The kernel wakes a single waiter when an owner dies; if that was us and we
                // leave with another object, pass the wake-up on.
                uint32_t* w = MutexWord(m);
                uint32_t v = __atomic_load_n(w, __ATOMIC_ACQUIRE);
                if ((v & kFutexTidMask) == 0 || (v & kFutexOwnerDied)) FutexWakeAll(w, true);
            }
        }
    }

    // A wait is on one or two objects nearly always: their entries and words stay on the
    // stack, since a heap allocation and its release were a fifth of a round trip's work.
    boost::container::small_vector<WaitEntry, kInlineWaits> m_entries;
};

bool SignalObject(HANDLE h) {
    auto obj = LookupHandle(h);
    if (!obj) return false;
    if (obj->kind() == Kind::Event) {
        EventSignal(static_cast<SharedObject*>(obj.get())->header()->event);
        return true;
    }
    if (obj->kind() == Kind::Mutex) return ReleaseMutex(h) != FALSE;
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Exported calls

TWAPI HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                                 BOOL bInitialState, LPCSTR lpName) {
    EventInit init{bManualReset != FALSE, bInitialState != FALSE};
    bool created = false;
    return OpenOrCreate(lpName, Kind::Event, lpEventAttributes, InitEvent, &init, &created);
}

TWAPI HANDLE WINAPI OpenEventA(DWORD, BOOL, LPCSTR lpName) {
    return OpenNamedObject(lpName, Kind::Event);
}

TWAPI BOOL WINAPI SetEvent(HANDLE hEvent) {
    auto obj = Typed(hEvent, Kind::Event);
    if (!obj) return FALSE;
    EventSignal(obj->header()->event);
    return TRUE;
}

TWAPI BOOL WINAPI ResetEvent(HANDLE hEvent) {
    auto obj = Typed(hEvent, Kind::Event);
    if (!obj) return FALSE;
    EventState& e = obj->header()->event;
    LockState(&e.lock);
    e.signalled = 0;
    UnlockState(&e.lock);
    return TRUE;
}

TWAPI BOOL WINAPI PulseEvent(HANDLE hEvent) {
    auto obj = Typed(hEvent, Kind::Event);
    if (!obj) return FALSE;
    EventPulse(obj->header()->event);
    return TRUE;
}

TWAPI HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner,
                                 LPCSTR lpName) {
    bool created = false;
    HANDLE h = OpenOrCreate(lpName, Kind::Mutex, lpMutexAttributes, InitMutex, nullptr, &created);
    if (h != nullptr && created && bInitialOwner) {
        DWORD err = GetLastError();
        WaitForSingleObject(h, 0);
        SetLastError(err);
    }
    return h;
}

TWAPI HANDLE WINAPI OpenMutexA(DWORD, BOOL, LPCSTR lpName) {
    return OpenNamedObject(lpName, Kind::Mutex);
}

TWAPI BOOL WINAPI ReleaseMutex(HANDLE hMutex) {
    auto obj = Typed(hMutex, Kind::Mutex);
    if (!obj) return FALSE;
    MutexState& m = obj->header()->mutex;
    uint32_t* w = MutexWord(m);
    if (pthread_mutex_unlock(&m.mutex) != 0) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    UnpinOwnedMutex(obj->file());
    // A recursive release that leaves the mutex owned wakes nobody, and with nobody asleep there
    // is nobody to wake (the fence pairs with the sleepers count taken before a waiter's last
    // look at the word).
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    uint32_t v = __atomic_load_n(w, __ATOMIC_SEQ_CST);
    if ((v & kFutexTidMask) == 0 && __atomic_load_n(&m.sleepers, __ATOMIC_SEQ_CST) != 0)
        FutexWakeAll(w, true);
    return TRUE;
}

TWAPI DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}

TWAPI DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                          DWORD dwMilliseconds) {
    Waiter waiter;
    if (!waiter.Resolve(nCount, lpHandles)) return WAIT_FAILED;
    return bWaitAll ? waiter.WaitAll(dwMilliseconds) : waiter.WaitAny(dwMilliseconds);
}

TWAPI DWORD WINAPI SignalObjectAndWait(HANDLE hObjectToSignal, HANDLE hObjectToWaitOn,
                                       DWORD dwMilliseconds, BOOL) {
    return TwSignalObjectAndWaitAny(hObjectToSignal, 1, &hObjectToWaitOn, dwMilliseconds);
}

TWAPI DWORD TwSignalObjectAndWaitAny(HANDLE hObjectToSignal, DWORD nCount, const HANDLE* lpHandles,
                                     DWORD dwMilliseconds) {
    Waiter waiter;
    if (!waiter.Resolve(nCount, lpHandles)) return WAIT_FAILED;
    if (dwMilliseconds != 0) waiter.RegisterAll();
    if (!SignalObject(hObjectToSignal)) {
        DWORD err = GetLastError();
        waiter.Cancel();
        SetLastError(err);
        return WAIT_FAILED;
    }
    return waiter.WaitAny(dwMilliseconds);
}

TWAPI LONG TwEventWaiterCountForTesting(HANDLE hEvent) {
    auto obj = Typed(hEvent, Kind::Event);
    if (!obj) return -1;
    EventState& e = obj->header()->event;
    LockState(&e.lock);
    LONG n = static_cast<LONG>(e.waiters);
    UnlockState(&e.lock);
    return n;
}

TWAPI BOOL TwIsNamedObjectHeldElsewhere(HANDLE hObject) {
    auto obj = LookupHandle(hObject);
    if (!obj) return FALSE;
    auto* shared = dynamic_cast<SharedObject*>(obj.get());
    SetLastError(ERROR_SUCCESS);
    return shared && shared->file()->HeldElsewhere() ? TRUE : FALSE;
}

TWAPI BOOL WINAPI CloseHandle(HANDLE hObject) { return RemoveHandle(hObject) ? TRUE : FALSE; }
