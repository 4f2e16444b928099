/*
 * Process-wide helpers for the module. They keep an atomic lock count and a per-user flag, resolve
 * the module's own path, and pin the module in memory. They also count data-reader users,
 * releasing the reader when the count drops to zero, and probe whether a reader is attached
 * through the engine's stop event.
 */
#include "ApiModule.h"

#include <dlfcn.h>

#include <atomic>
#include <climits>
#include <cstdlib>

#include "QVNSharedMem.h"

namespace {

std::atomic<long> g_locks{0};
std::atomic<bool> g_perUser{false};
int g_readerUsers = 0;  // creating thread only, as the objects themselves

}  // namespace

namespace ApiModule {

void Lock() { ++g_locks; }
void Unlock() { --g_locks; }
long LockCount() { return g_locks.load(); }

void SetPerUser(bool perUser) { g_perUser = perUser; }
bool PerUser() { return g_perUser; }

std::string ModulePath() {
    Dl_info info{};
    // dladdr on one of this module's own functions finds the shared object holding it, and
    // realpath resolves links; either failure returns an empty string.
    if (!dladdr(reinterpret_cast<void*>(&ModulePath), &info) || !info.dli_fname) return {};
    char resolved[PATH_MAX];
    if (!realpath(info.dli_fname, resolved)) return {};
    return resolved;
}

void KeepLoaded() {
    static std::atomic<bool> pinned{false};
    // exchange lets only the first caller do the work, even when several threads call at once.
    if (pinned.exchange(true)) return;
    const std::string path = ModulePath();
    // Asking again for a module already loaded, with RTLD_NODELETE, makes it stay.
    void* self =
        path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    // The extra reference from dlopen is dropped at once; RTLD_NODELETE keeps the module loaded
    // anyway.
    if (self) dlclose(self);
}

void ReaderUserAdded() { ++g_readerUsers; }

void ReaderUserRemoved() {
    // Removals at zero are ignored, so ReleaseDataReader runs only on the step from one user to
    // none.
    if (g_readerUsers > 0 && --g_readerUsers == 0) ReleaseDataReader();
}

bool DataReaderAttachedNow() {
    const std::string name = ChannelObjectName(QVN_STOP_EVENT_NAME, "data");
    HANDLE stop = OpenEventA(EVENT_ALL_ACCESS, FALSE, name.c_str());
    if (!stop) return false;  // no engine: nobody can be attached
    // A 1 ms wait that times out means the event is unsignalled, which is taken as a reader being
    // attached.
    const bool attached = WaitForSingleObject(stop, 1) == WAIT_TIMEOUT;
    CloseHandle(stop);
    return attached;
}

}  // namespace ApiModule
