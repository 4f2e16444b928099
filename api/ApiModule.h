// Module-wide state of TracewellApi: the lock count that DllCanUnloadNow reports, the
// registration mode, and the process's use of the "data" reader.
#pragma once

#include <string>

#include "tw_com.h"

namespace ApiModule {

// Live objects, client locks (IClassFactory::LockServer) and held class factories.
void Lock();
void Unlock();
long LockCount();

// Registration goes to the user's classes once DllInstall was asked for "user".
void SetPerUser(bool perUser);
bool PerUser();

// The module's own file, as an absolute path; "" when it cannot be named.
std::string ModulePath();

// Keeps the module mapped for the rest of the process. Called before the module starts a thread
// of its own (the channel's reader threads, the settings senders): such a thread may still be
// finishing after the last object is gone, and an unload would pull its code from under it.
// Until then an unload is a real one, and a later load starts from the initial state (machine
// registration, no locks), as a freshly loaded module does.
void KeepLoaded();

// An object started observing the process's "data" reader / stopped. When the last one stops,
// the reader is detached and destroyed, so that another reader (TracewellUI, another process's
// object, a later object of this process) can attach.
void ReaderUserAdded();
void ReaderUserRemoved();

// Whether a reader, this process's or another's, is attached to the "data" channel now. Unlike
// the channel's cached probe, this looks at the channel itself, so a reader this process has
// just released does not count.
bool DataReaderAttachedNow();

}  // namespace ApiModule

// The class factory of CTracewellApi (one cached object).
IClassFactory* TracewellApiFactory();
