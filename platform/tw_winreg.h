// Registry subset: the calls a COM server's registration and the COM runtime need.
//
// Contract:
// - Two hives, each a file: the machine's under the common application data folder
//   (SHGetFolderPathA(CSIDL_COMMON_APPDATA) + "/Tracewell/registry/machine.hive") and the user's
//   under the user's configuration folder ($XDG_CONFIG_HOME, else $HOME/.config, +
//   "/Tracewell/registry/user.hive"). HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER are their roots.
// - HKEY_CLASSES_ROOT is the merged view of HKEY_CURRENT_USER\Software\Classes and
//   HKEY_LOCAL_MACHINE\Software\Classes: every path is looked up in the user's classes first,
//   so a key present there hides the machine's key of the same path and its values; enumeration
//   lists the subkeys of both, each name once. A write through HKEY_CLASSES_ROOT goes to the hive
//   whose classes hold the key, or its nearest existing ancestor, the user's first; when neither
//   does, to the machine's.
// - Key and value names compare without regard to ASCII case and keep the case they were made
//   with. Value data are stored as given (a REG_SZ keeps whatever terminator the caller passed);
//   RegGetValueA hands strings back NUL-terminated.
// - Every call reads the hive file afresh, so several processes see one another's writes. A write
//   holds an exclusive flock on the hive's ".lock" file beside it, reads the hive, changes it and
//   replaces the file by rename, so a reader sees the old or the new hive, never a mix, and two
//   writers never lose each other's changes. A hive file that cannot be parsed is reported as
//   ERROR_BADDB and never overwritten.
// - An open key is a name, not a reference: a key deleted by anyone after it was opened gives
//   ERROR_KEY_DELETED on later calls through the handle.
// Deliberately not supported: HKEY_USERS and the other predefined keys, security, volatile keys,
// symbolic links, notifications, transactions, 32/64-bit views (KEY_WOW64_* is accepted and
// ignored), RegLoadKey and the wide-character functions.
#pragma once

#include "tw_wintypes.h"

struct HKEY__;
typedef HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef LONG LSTATUS;
typedef DWORD REGSAM;

#ifndef TW_FILETIME_DEFINED
#define TW_FILETIME_DEFINED
typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;
#endif

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7
#define REG_QWORD 11

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F

#define REG_OPTION_NON_VOLATILE 0x0
#define REG_CREATED_NEW_KEY 0x1
#define REG_OPENED_EXISTING_KEY 0x2

#define RRF_RT_REG_NONE 0x00000001
#define RRF_RT_REG_SZ 0x00000002
#define RRF_RT_REG_EXPAND_SZ 0x00000004
#define RRF_RT_REG_BINARY 0x00000008
#define RRF_RT_REG_DWORD 0x00000010
#define RRF_RT_REG_MULTI_SZ 0x00000020
#define RRF_RT_REG_QWORD 0x00000040
#define RRF_RT_ANY 0x0000FFFF

#ifndef ERROR_MORE_DATA
#define ERROR_MORE_DATA 234L
#endif
#ifndef ERROR_NO_MORE_ITEMS
#define ERROR_NO_MORE_ITEMS 259L
#endif
#ifndef ERROR_BADDB
#define ERROR_BADDB 1009L
#endif
#ifndef ERROR_KEY_DELETED
#define ERROR_KEY_DELETED 1018L
#endif
#ifndef ERROR_UNSUPPORTED_TYPE
#define ERROR_UNSUPPORTED_TYPE 1630L
#endif
#ifndef ERROR_WRITE_FAULT
#define ERROR_WRITE_FAULT 29L
#endif
#ifndef ERROR_FILE_INVALID
#define ERROR_FILE_INVALID 1006L
#endif

TWAPI LSTATUS WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass,
                                     DWORD dwOptions, REGSAM samDesired,
                                     const LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                     PHKEY phkResult, LPDWORD lpdwDisposition);
TWAPI LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                   PHKEY phkResult);
TWAPI LSTATUS WINAPI RegCloseKey(HKEY hKey);
TWAPI LSTATUS WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                                    const BYTE* lpData, DWORD cbData);
// lpData NULL: only the size; a buffer too small: ERROR_MORE_DATA with the size needed.
TWAPI LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved,
                                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
// Like RegQueryValueExA on lpSubKey (NULL: hKey itself), with the type filter dwFlags
// (RRF_RT_*: ERROR_UNSUPPORTED_TYPE when the value's type is not allowed); strings come back
// NUL-terminated, the terminator counted in *pcbData.
TWAPI LSTATUS WINAPI RegGetValueA(HKEY hkey, LPCSTR lpSubKey, LPCSTR lpValue, DWORD dwFlags,
                                  LPDWORD pdwType, LPVOID pvData, LPDWORD pcbData);
TWAPI LSTATUS WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);
// Only a key without subkeys (ERROR_ACCESS_DENIED otherwise).
TWAPI LSTATUS WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);
// The key with everything under it; lpSubKey NULL: the values and subkeys of hKey, which stays.
TWAPI LSTATUS WINAPI RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey);
// Subkey names in case-insensitive order; ERROR_NO_MORE_ITEMS past the last.
TWAPI LSTATUS WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName,
                                   LPDWORD lpReserved, LPSTR lpClass, LPDWORD lpcchClass,
                                   PFILETIME lpftLastWriteTime);
