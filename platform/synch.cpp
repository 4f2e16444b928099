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

// The fields of EventState::word. `waiters` counts the threads registered as waiting right now
// (a wait registers before it sleeps, so that a pulse from then on reaches it); `tickets` the
// auto-reset pulses not yet taken by a waiter; `gen` is bumped by every pulse that released
// someone, and a waiter that registered under another generation has been pulsed. A manual-reset
// event's pulse releases every registered waiter, so a waiter sees the generation move once
// before it may go; it is compared for inequality only.
struct EventFields {
    static constexpr uint64_t kSignalled = 1;
    static constexpr int kWaitersShift = 1;
    static constexpr int kTicketsShift = 17;
    static constexpr int kGenShift = 33;
    static constexpr uint32_t kMaxCount = 0xFFFF;  // waiters and tickets (never more than waiters)
    static constexpr uint32_t kGenMask = 0x7FFFFFFF;

    bool signalled;
    uint32_t waiters;
    uint32_t tickets;
    uint32_t gen;

    static EventFields Of(uint64_t word) {
        return {(word & kSignalled) != 0,
                static_cast<uint32_t>(word >> kWaitersShift) & kMaxCount,
                static_cast<uint32_t>(word >> kTicketsShift) & kMaxCount,
                static_cast<uint32_t>(word >> kGenShift) & kGenMask};
    }
    uint64_t Word() const {
        return (signalled ? kSignalled : 0) | static_cast<uint64_t>(waiters) << kWaitersShift |
               static_cast<uint64_t>(tickets) << kTicketsShift |
               static_cast<uint64_t>(gen) << kGenShift;
    }
    void Unregister() {
        --waiters;
        if (tickets > waiters) tickets = waiters;
    }
};

void InitEvent(SharedHeader* h, const void* arg) {
    auto* a = static_cast<const EventInit*>(arg);
    EventState& e = h->event;
    e.seq = 0;
    e.manualReset = a->manual ? 1 : 0;
    e.word = EventFields{a->initial, 0, 0, 0}.Word();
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
    return std::static_pointer_cast<SharedObject>(std::move(obj));
}

// The event behind h, alive while `hold` lasts; null (and ERROR_INVALID_HANDLE) if h is none.
EventState* FindEvent(const HandleReadHold& hold, HANDLE h) {
    const std::shared_ptr<Object>* obj = hold.Find(h);
    if (!obj) return nullptr;
    if ((*obj)->kind() != Kind::Event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return &static_cast<SharedObject*>(obj->get())->header()->event;
}

HANDLE OpenOrCreate(LPCSTR name, Kind kind, const SECURITY_ATTRIBUTES* security,
                    void (*init)(SharedHeader*, const void*), const void* arg, bool* created) {
    auto file = SharedFile::Acquire(name, kind, true, 0, created, security, init, arg);
    if (!file) return nullptr;
    DWORD err = GetLastError();
    HANDLE h = InsertHandle(std::make_shared<SharedObject>(kind, file));
    if (h) SetLastError(err);  // a failure keeps its own error
    return h;
}

// ---------------------------------------------------------------------------------------------
// Event operations on the shared state

uint64_t LoadWord(const EventState& e) { return __atomic_load_n(&e.word, __ATOMIC_ACQUIRE); }

bool ReplaceWord(EventState& e, uint64_t* seen, const EventFields& f) {
    return __atomic_compare_exchange_n(&e.word, seen, f.Word(), false, __ATOMIC_SEQ_CST,
                                       __ATOMIC_ACQUIRE);
}

void EventSignal(EventState& e) {
    // A waiter registers before it reads seq in its sleep, and this reads the waiters after
    // marking the event: a waiter that slept on the old seq is counted here and woken below.
    const uint64_t before = __atomic_fetch_or(&e.word, EventFields::kSignalled, __ATOMIC_SEQ_CST);
    __atomic_add_fetch(&e.seq, 1, __ATOMIC_SEQ_CST);
    if (EventFields::Of(before).waiters != 0) FutexWakeAll(&e.seq, true);
}

void EventPulse(EventState& e) {
    const bool manual = e.manualReset != 0;
    uint64_t seen = LoadWord(e);
    bool wake = false;
    for (;;) {
        EventFields f = EventFields::Of(seen);
        wake = false;
        if (manual) {
            wake = f.waiters != 0;
        } else if (f.waiters > f.tickets) {
            ++f.tickets;
            wake = true;
        }
        if (wake) f.gen = (f.gen + 1) & EventFields::kGenMask;
        f.signalled = false;
        if (ReplaceWord(e, &seen, f)) break;
    }
    if (!wake) return;
    __atomic_add_fetch(&e.seq, 1, __ATOMIC_SEQ_CST);
    FutexWakeAll(&e.seq, true);
}

// One thread's registration on an event for the length of one wait.
struct EventWaiter {
    bool registered = false;
    uint32_t gen = 0;  // the generation when it registered
};

enum class EventTake { Taken, NotYet, TooManyWaiters };

// Takes the event when it is signalled or, for a registered waiter, when a pulse released it;
// otherwise registers the waiter when mayRegister. A waiter that takes it leaves its
// registration in the same step, a good part of a wake-up's work on the waiting side.
EventTake EventTryTake(EventState& e, EventWaiter& w, bool mayRegister) {
    const bool manual = e.manualReset != 0;
    if (!manual && !w.registered) {
        // The common first look, at an auto-reset event: taken in one step when it is set, and
        // an event that is not loses nothing by it.
        const uint64_t before =
            __atomic_fetch_and(&e.word, ~EventFields::kSignalled, __ATOMIC_SEQ_CST);
        if (before & EventFields::kSignalled) return EventTake::Taken;
        if (!mayRegister) return EventTake::NotYet;
    }
    uint64_t seen = LoadWord(e);
    for (;;) {
        EventFields f = EventFields::Of(seen);
        bool taken = false;
        if (f.signalled) {
            if (!manual) f.signalled = false;
            taken = true;
        } else if (w.registered) {
            if (f.gen != w.gen && (manual || f.tickets != 0)) {
                if (!manual) --f.tickets;
                taken = true;
            }
        } else if (mayRegister) {
            if (f.waiters == EventFields::kMaxCount) return EventTake::TooManyWaiters;
            ++f.waiters;
        }
        if (taken && w.registered) f.Unregister();
        // A manual-reset event taken by a waiter that holds no registration changes nothing.
        if (taken && manual && !w.registered) return EventTake::Taken;
        if (!taken && (w.registered || !mayRegister)) return EventTake::NotYet;
        if (ReplaceWord(e, &seen, f)) {
            if (taken) {
                w.registered = false;
                return EventTake::Taken;
            }
            w.registered = true;
            w.gen = f.gen;
            return EventTake::NotYet;
        }
    }
}

// Counts the waiter as waiting without looking at the state: false when the event has as many
// waiters as it can count.
bool EventRegister(EventState& e, EventWaiter& w) {
    if (w.registered) return true;
    uint64_t seen = LoadWord(e);
    for (;;) {
        EventFields f = EventFields::Of(seen);
        if (f.waiters == EventFields::kMaxCount) return false;
        ++f.waiters;
        if (ReplaceWord(e, &seen, f)) {
            w.registered = true;
            w.gen = f.gen;
            return true;
        }
    }
}

void EventUnregister(EventState& e, EventWaiter& w) {
    if (!w.registered) return;
    uint64_t seen = LoadWord(e);
    for (;;) {
        EventFields f = EventFields::Of(seen);
        f.Unregister();
        if (ReplaceWord(e, &seen, f)) break;
    }
    w.registered = false;
}

// ---------------------------------------------------------------------------------------------
// The wait machinery

enum class TryResult { NotYet, Acquired, Abandoned, TooManyWaiters };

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
    bool registered = false;  // mutexes: counted in MutexState::sleepers
    EventWaiter event;        // events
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
    // False (ERROR_NOT_ENOUGH_MEMORY, nobody registered) when an event has all the waiters it can
    // count.
    bool RegisterAll() {
        for (auto& entry : m_entries) {
            if (entry.object->kind() != Kind::Event) continue;
            if (!EventRegister(Shared(entry)->header()->event, entry.event)) {
                Leave(SIZE_MAX);
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return false;
            }
        }
        return true;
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
                if (r == TryResult::TooManyWaiters) {
                    Leave(SIZE_MAX);
                    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                    return WAIT_FAILED;
                }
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
        // Counted as a waiter on its events before the first look: SetEvent wakes only when it
        // counts sleepers, and uncounted this wait slept through the set that completed it.
        if (ms != 0 && !RegisterAll()) return WAIT_FAILED;
        const bool finite = ms != INFINITE;
        const timespec deadline = finite ? DeadlineAfter(ms) : timespec{};
        for (;;) {
            boost::container::small_vector<WaitWord, kInlineWaits> pending;
            for (auto& entry : m_entries) {
                WaitWord w = Word(entry);
                if (!IsSignalledPassive(entry)) pending.push_back(w);
            }
            if (pending.empty()) return LeaveWith(WAIT_OBJECT_0);
            if (ms == 0) return WAIT_TIMEOUT;
            FutexWaitResult slept =
                FutexWaitAny(pending.data(), pending.size(), finite ? &deadline : nullptr);
            if (slept == FutexWaitResult::Failed) {
                Leave(SIZE_MAX);
                SetLastError(ERROR_NOT_SUPPORTED);
                return WAIT_FAILED;
            }
            if (slept == FutexWaitResult::TimedOut) {
                for (auto& entry : m_entries)
                    if (!IsSignalledPassive(entry)) return LeaveWith(WAIT_TIMEOUT);
                return LeaveWith(WAIT_OBJECT_0);
            }
        }
    }

    // Gives up a registration made by RegisterAll without taking anything.
    void Cancel() { Leave(SIZE_MAX); }

private:
    // Leaves the wait without taking anything, for a wait-all's result.
    DWORD LeaveWith(DWORD result) {
        Leave(SIZE_MAX);
        return result;
    }

    static SharedObject* Shared(WaitEntry& entry) {
        return static_cast<SharedObject*>(entry.object.get());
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
        return EventFields::Of(LoadWord(Shared(entry)->header()->event)).signalled;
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
            case Kind::Event:
                switch (EventTryTake(Shared(entry)->header()->event, entry.event, mayRegister)) {
                    case EventTake::Taken:
                        return TryResult::Acquired;
                    case EventTake::TooManyWaiters:
                        return TryResult::TooManyWaiters;
                    case EventTake::NotYet:
                        break;
                }
                return TryResult::NotYet;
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
            if (entry.object->kind() == Kind::Event) {
                EventUnregister(Shared(entry)->header()->event, entry.event);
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

// The event calls work under a read hold of the handle table rather than a reference of their
// own: taking and dropping one was two atomic steps of the few a signal costs.
TWAPI BOOL WINAPI SetEvent(HANDLE hEvent) {
    HandleReadHold hold;
    EventState* e = FindEvent(hold, hEvent);
    if (!e) return FALSE;
    EventSignal(*e);
    return TRUE;
}

TWAPI BOOL WINAPI ResetEvent(HANDLE hEvent) {
    HandleReadHold hold;
    EventState* e = FindEvent(hold, hEvent);
    if (!e) return FALSE;
    __atomic_fetch_and(&e->word, ~EventFields::kSignalled, __ATOMIC_SEQ_CST);
    return TRUE;
}

TWAPI BOOL WINAPI PulseEvent(HANDLE hEvent) {
    HandleReadHold hold;
    EventState* e = FindEvent(hold, hEvent);
    if (!e) return FALSE;
    EventPulse(*e);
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

// A wait on one event, the common wait, goes without the machinery of a wait on several objects.
TWAPI DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    std::shared_ptr<Object> kept;  // keeps the event while this thread sleeps on it
    EventState* e = nullptr;
    EventWaiter waiter;
    uint32_t seen = 0;
    {
        HandleReadHold hold;
        const std::shared_ptr<Object>* obj = hold.Find(hHandle);
        if (!obj) return WAIT_FAILED;
        if ((*obj)->kind() == Kind::Event) {
            e = &static_cast<SharedObject*>(obj->get())->header()->event;
            // Read before the look at the state: a change after the look moves it, and the sleep
            // below returns at once.
            seen = __atomic_load_n(&e->seq, __ATOMIC_ACQUIRE);
            switch (EventTryTake(*e, waiter, dwMilliseconds != 0)) {
                case EventTake::Taken:
                    return WAIT_OBJECT_0;
                case EventTake::TooManyWaiters:
                    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                    return WAIT_FAILED;
                case EventTake::NotYet:
                    break;
            }
            if (dwMilliseconds == 0) return WAIT_TIMEOUT;
            kept = *obj;
        }
    }
    if (!e) return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);

    // Registered on the event and not signalled at the first look: now to sleep. The deadline
    // counts from here, which is later than the call by that look.
    const bool finite = dwMilliseconds != INFINITE;
    const timespec deadline = finite ? DeadlineAfter(dwMilliseconds) : timespec{};
    for (;;) {
        const WaitWord word{&e->seq, seen, true};
        const FutexWaitResult slept = FutexWaitAny(&word, 1, finite ? &deadline : nullptr);
        if (slept == FutexWaitResult::Failed) {
            EventUnregister(*e, waiter);
            SetLastError(ERROR_NOT_SUPPORTED);
            return WAIT_FAILED;
        }
        seen = __atomic_load_n(&e->seq, __ATOMIC_ACQUIRE);
        // Registered, so this only takes or not; at the deadline it is the last look, and a
        // state that changed right then still counts.
        if (EventTryTake(*e, waiter, true) == EventTake::Taken) return WAIT_OBJECT_0;
        if (slept == FutexWaitResult::TimedOut) {
            EventUnregister(*e, waiter);
            return WAIT_TIMEOUT;
        }
    }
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
    if (dwMilliseconds != 0 && !waiter.RegisterAll()) return WAIT_FAILED;
    if (!SignalObject(hObjectToSignal)) {
        DWORD err = GetLastError();
        waiter.Cancel();
        SetLastError(err);
        return WAIT_FAILED;
    }
    return waiter.WaitAny(dwMilliseconds);
}

TWAPI LONG TwEventWaiterCountForTesting(HANDLE hEvent) {
    HandleReadHold hold;
    EventState* e = FindEvent(hold, hEvent);
    if (!e) return -1;
    return static_cast<LONG>(EventFields::Of(LoadWord(*e)).waiters);
}

TWAPI BOOL TwIsNamedObjectHeldElsewhere(HANDLE hObject) {
    auto obj = LookupHandle(hObject);
    if (!obj) return FALSE;
    auto* shared = dynamic_cast<SharedObject*>(obj.get());
    SetLastError(ERROR_SUCCESS);
    return shared && shared->file()->HeldElsewhere() ? TRUE : FALSE;
}

TWAPI BOOL WINAPI CloseHandle(HANDLE hObject) { return RemoveHandle(hObject) ? TRUE : FALSE; }
