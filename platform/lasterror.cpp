/*
 * Keeps one error code per thread, read by GetLastError and written by SetLastError.
 */
#include "tw_wintypes.h"

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

TWAPI DWORD WINAPI GetLastError(void) { return t_lastError; }

TWAPI void WINAPI SetLastError(DWORD dwErrCode) { t_lastError = dwErrCode; }
