// The Win32 subset that Tracewell's code is written against, implemented on POSIX by
// libtwplatform. Including this header instead of the real one keeps the code portable.
#pragma once

#include "tw_wintypes.h"
#include "tw_synchapi.h"
#include "tw_memoryapi.h"
#include "tw_processthreadsapi.h"
#include "tw_security.h"
#if __has_include("tw_winuser.h")
#include "tw_winuser.h"
#endif
#if __has_include("tw_shlobj.h")
#include "tw_shlobj.h"
#endif
