// Threads, critical sections, Sleep and the tick count. See tw_processthreadsapi.h.
#include <errno.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <memory>

#include "kobject.h"
#include "tw_processthreadsapi.h"
#include "tw_synchapi.h"

using namespace tw::kobj;

namespace {

// Built by CreateThread and handed to the new thread, which takes ownership and frees it; the
// shared_ptr keeps the ThreadObject alive for the whole run, apart from the handle table's own
// reference.
struct ThreadStart {
    std::shared_ptr<ThreadObject> object;
    LPTHREAD_START_ROUTINE proc;
    LPVOID param;
};

// Publishes the kernel id first so CreateThread can stop waiting. The exit code is stored before
// done, so a waiter that sees done with acquire ordering also reads the final code.
void* ThreadMain(void* arg) {
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
    start->object->tid.store(static_cast<uint32_t>(syscall(SYS_gettid)), std::memory_order_release);
    start->object->tid.notify_all();
    DWORD code = start->proc(start->param);
    start->object->exitCode.store(code, std::memory_order_release);
    start->object->done.store(1, std::memory_order_release);
    FutexWakeAll(&start->object->done, false);
    return nullptr;
}

// Null means the real monotonic clock is used; set through TwSetTickSourceForTesting.
std::atomic<TwTickSource> g_tickSource{nullptr};

}  // namespace

TWAPI HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize,
                                 LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                                 DWORD dwCreationFlags, LPDWORD lpThreadId) {
    if (lpStartAddress == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Any nonzero flag is rejected, since the thread always starts running at once.
    if (dwCreationFlags != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    auto object = std::make_shared<ThreadObject>();
    auto* start = new ThreadStart{object, lpStartAddress, lpParameter};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Detached because nothing joins the thread; completion is seen through done and exitCode
    // instead.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // Zero keeps the pthread default; smaller requests are raised to 64 KiB, so 4096 becomes
    // 65536.
    if (dwStackSize != 0) pthread_attr_setstacksize(&attr, dwStackSize < 65536 ? 65536 : dwStackSize);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, ThreadMain, start);
    pthread_attr_destroy(&attr);
    // The thread never ran, so start is still owned here and must be freed; object goes with its
    // last shared_ptr.
    if (rc != 0) {
        delete start;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // wait(0) blocks until ThreadMain stores a nonzero id.
    if (lpThreadId) {
        // The id is the kernel's thread id, which only the new thread can read.
        object->tid.wait(0, std::memory_order_acquire);
        *lpThreadId = object->tid.load(std::memory_order_acquire);
    }
    return InsertHandle(object);
}

TWAPI BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
    auto obj = LookupHandle(hThread);
    if (!obj) return FALSE;
    // exitCode is read without checking done.
    if (obj->kind() != Kind::Thread || lpExitCode == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *lpExitCode = static_cast<ThreadObject*>(obj.get())->exitCode.load(std::memory_order_acquire);
    return TRUE;
}

TWAPI DWORD WINAPI GetCurrentThreadId(void) { return static_cast<DWORD>(syscall(SYS_gettid)); }

TWAPI DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

TWAPI ULONGLONG WINAPI GetTickCount64(void) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // For example, 5 s and 250,000,000 ns give 5250 ms; CLOCK_MONOTONIC ignores wall-clock
    // changes.
    return static_cast<ULONGLONG>(ts.tv_sec) * 1000u + static_cast<ULONGLONG>(ts.tv_nsec / 1000000);
}

TWAPI DWORD WINAPI GetTickCount(void) {
    // The cast keeps the low 32 bits, so the value wraps after about 49.7 days.
    if (TwTickSource source = g_tickSource.load(std::memory_order_acquire)) return source();
    return static_cast<DWORD>(GetTickCount64());
}

// Passing nullptr restores the real clock.
TWAPI void TwSetTickSourceForTesting(TwTickSource source) {
    g_tickSource.store(source, std::memory_order_release);
}

TWAPI void WINAPI Sleep(DWORD dwMilliseconds) {
    if (dwMilliseconds == INFINITE) {
        // pause returns after each handled signal, so it loops forever.
        for (;;) pause();
    }
    timespec ts{static_cast<time_t>(dwMilliseconds / 1000),
                static_cast<long>(dwMilliseconds % 1000) * 1000000L};
    // nanosleep writes the time left into ts, so a restart after EINTR sleeps only the remainder;
    // 1500 ms starts as {1, 500000000}.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// ---------------------------------------------------------------------------------------------
// Critical sections

static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::Opaque));

namespace {
// The mutex lives inside the CRITICAL_SECTION's own storage; the static_assert above checks that
// it fits.
pthread_mutex_t* Cs(LPCRITICAL_SECTION cs) { return reinterpret_cast<pthread_mutex_t*>(cs->Opaque); }
}  // namespace

TWAPI void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Recursive, so the owning thread may enter again; each Enter needs a matching Leave.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(Cs(cs), &attr);
    pthread_mutexattr_destroy(&attr);
}

TWAPI void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_lock(Cs(cs)); }

TWAPI BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
    // Fails only while another thread holds the lock; the owner succeeds again.
    return pthread_mutex_trylock(Cs(cs)) == 0 ? TRUE : FALSE;
}

TWAPI void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_unlock(Cs(cs)); }

TWAPI void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_destroy(Cs(cs)); }
