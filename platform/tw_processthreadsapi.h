// Threads, ids and the millisecond tick count.
//
// Contract: CreateThread starts a thread at once; its handle is waitable and becomes signalled
// when the thread procedure returns (GetExitCodeThread then gives its result, STILL_ACTIVE
// before). Closing the handle does not stop the thread. GetTickCount is a monotonic millisecond
// clock that wraps at 2^32.
//
// Deliberately not supported: CREATE_SUSPENDED and other creation flags (ERROR_NOT_SUPPORTED),
// TerminateThread, thread priorities, ExitThread.
#pragma once

#include "tw_wintypes.h"

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);

#define STILL_ACTIVE 259
#define CREATE_SUSPENDED 0x00000004u

TWAPI HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                                 LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                                 DWORD dwCreationFlags, LPDWORD lpThreadId);
TWAPI BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
TWAPI DWORD WINAPI GetCurrentThreadId(void);
TWAPI DWORD WINAPI GetCurrentProcessId(void);
TWAPI DWORD WINAPI GetTickCount(void);
TWAPI ULONGLONG WINAPI GetTickCount64(void);

// Not Win32: lets a test replace the clock behind GetTickCount (null restores the real one).
typedef DWORD (*TwTickSource)(void);
TWAPI void TwSetTickSourceForTesting(TwTickSource source);
