// Shell folders: the subset of SHGetFolderPathA that Tracewell calls.
//
// Only CSIDL_COMMON_APPDATA is supported, the machine-wide application data folder: $PROGRAMDATA
// when it is set and not empty, else /var/lib. Other folder ids fail with E_INVALIDARG. The folder
// is named, not created; CSIDL_FLAG_CREATE and the token and flags arguments are accepted and
// ignored.
#pragma once

#include "tw_comtypes.h"  // HRESULT and its codes
#include "tw_wintypes.h"

#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_FLAG_CREATE 0x8000
#define CSIDL_FLAG_MASK 0xFF00

// Writes the folder, without a trailing slash, into pszPath (MAX_PATH bytes). E_INVALIDARG for an
// unsupported csidl or a null pszPath; E_FAIL when the path does not fit (pszPath is then "").
TWAPI HRESULT WINAPI SHGetFolderPathA(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags,
                                      LPSTR pszPath);
