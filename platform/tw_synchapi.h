// Kernel synchronisation objects: events, mutexes, waits, critical sections.
//
// Contract (what holds across processes):
// - Named objects live in one namespace per machine. "Global\" and "Local\" prefixes name the same
//   namespace. The environment variable TW_KOBJ_NAMESPACE, when set, selects a private namespace
//   instead, so that test processes running side by side never meet.
// - Create* of an existing name opens that object and sets ERROR_ALREADY_EXISTS (a successful
//   Create* of a new object sets ERROR_SUCCESS); Open* of a missing name fails with a null handle
//   and ERROR_FILE_NOT_FOUND; a name used by an object of another kind fails with
//   ERROR_INVALID_HANDLE; a name longer than MAX_PATH fails with ERROR_FILENAME_EXCED_RANGE.
// - An object lives while any process holds a handle to it and disappears with the last handle,
//   also when the last holder was killed: a name whose holders are all gone is missing.
// - A mutex is owned by a thread and recursive for its owner. When the owning thread or process
//   dies, the next waiter gets it with WAIT_ABANDONED(_0 + i). ReleaseMutex by another thread fails
//   with ERROR_NOT_OWNER.
// - A manual-reset event keeps its state; an auto-reset event releases one waiter and resets.
//   PulseEvent releases only the threads that are waiting at that moment (all of them for a manual
//   event, one for an auto event) and leaves the event non-signalled.
// - WaitForMultipleObjects (wait-any) returns WAIT_OBJECT_0 + i or WAIT_ABANDONED_0 + i for the
//   lowest index that is signalled, WAIT_TIMEOUT, or WAIT_FAILED (ERROR_INVALID_HANDLE) for a null,
//   closed or non-waitable handle in the array. Waiters sleep in the kernel; nothing polls.
// - SignalObjectAndWait registers the caller as a waiter before it signals, so a PulseEvent or
//   SetEvent that answers the signal cannot be lost in between.
// - A process killed in the middle of any call leaves the objects usable by the others; an event
//   keeps no lock that a dead process could leave held. At most 65535 threads wait on one event
//   at a time; a wait beyond that fails with ERROR_NOT_ENOUGH_MEMORY.
// - Who may open a named object is the business of its creation's security attributes
//   (tw_security.h): without them, only the creating user (and root).
//
// Deliberately not supported: access rights (accepted, not enforced), handle inheritance,
// DuplicateHandle, semaphores, alertable waits (the flag is ignored and WAIT_IO_COMPLETION never
// returned), and wait-all (bWaitAll TRUE) over objects whose wait consumes them (auto-reset
// events, mutexes): that fails with ERROR_NOT_SUPPORTED. Wait-all over threads and manual-reset
// events works. Requires Linux 5.16 or later (futex_waitv).
#pragma once

#include "tw_wintypes.h"

TWAPI HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                                 BOOL bInitialState, LPCSTR lpName);
TWAPI HANDLE WINAPI OpenEventA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
TWAPI BOOL WINAPI SetEvent(HANDLE hEvent);
TWAPI BOOL WINAPI ResetEvent(HANDLE hEvent);
TWAPI BOOL WINAPI PulseEvent(HANDLE hEvent);

TWAPI HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner,
                                 LPCSTR lpName);
TWAPI HANDLE WINAPI OpenMutexA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
TWAPI BOOL WINAPI ReleaseMutex(HANDLE hMutex);

TWAPI DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
TWAPI DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                          DWORD dwMilliseconds);
TWAPI DWORD WINAPI SignalObjectAndWait(HANDLE hObjectToSignal, HANDLE hObjectToWaitOn,
                                       DWORD dwMilliseconds, BOOL bAlertable);

// Not Win32: SignalObjectAndWait with a wait-any over several objects, for channel writers,
// which must hear a record's acknowledgement pulse or learn that its reader went away.
TWAPI DWORD TwSignalObjectAndWaitAny(HANDLE hObjectToSignal, DWORD nCount, const HANDLE* lpHandles,
                                     DWORD dwMilliseconds);

// Not Win32: TRUE while a process other than the caller holds a handle to the named object
// (the object, or any handle of the caller, may be of any kind). The objects a process opened
// outlive it while another holds them, so a reader asks this to learn that the process that made
// them has gone, also when it was killed. FALSE for unnamed objects and for objects only the
// caller holds; FALSE with ERROR_INVALID_HANDLE for a bad handle.
TWAPI BOOL TwIsNamedObjectHeldElsewhere(HANDLE hObject);

TWAPI BOOL WINAPI CloseHandle(HANDLE hObject);

// A critical section is a recursive in-process lock. The storage is opaque.
typedef struct _RTL_CRITICAL_SECTION {
    alignas(8) unsigned char Opaque[64];
} RTL_CRITICAL_SECTION, CRITICAL_SECTION, *LPCRITICAL_SECTION;

TWAPI void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
TWAPI void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
TWAPI BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
TWAPI void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
TWAPI void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

TWAPI void WINAPI Sleep(DWORD dwMilliseconds);

// Not Win32: the number of threads (of all processes) registered as waiting on an event right
// now, or -1 for a bad handle. Lets tests know that waiters are asleep before they pulse.
TWAPI LONG TwEventWaiterCountForTesting(HANDLE hEvent);
