// Named file mappings (shared memory backed by the page file, i.e. by /dev/shm here).
//
// Contract: CreateFileMappingA with hFile INVALID_HANDLE_VALUE creates (or opens, with
// ERROR_ALREADY_EXISTS) a mapping of the given size; its lifetime follows the same rules as the
// other named kernel objects (tw_synchapi.h): it lives while a handle or a mapped view holds it.
// MapViewOfFile maps bytes from an offset that is a multiple of 64 KiB; a view that would reach
// past the mapping's size fails with ERROR_ACCESS_DENIED, a misaligned offset with
// ERROR_MAPPED_ALIGNMENT. Every process sees the same bytes at once.
//
// Deliberately not supported: mappings of real files (hFile other than INVALID_HANDLE_VALUE fails
// with ERROR_NOT_SUPPORTED), copy-on-write views, MapViewOfFileEx at a chosen address, and
// enforcement of read-only access.
#pragma once

#include "tw_wintypes.h"

TWAPI HANDLE WINAPI CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES lpAttributes,
                                       DWORD flProtect, DWORD dwMaximumSizeHigh,
                                       DWORD dwMaximumSizeLow, LPCSTR lpName);
TWAPI HANDLE WINAPI OpenFileMappingA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
TWAPI LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess,
                                  DWORD dwFileOffsetHigh, DWORD dwFileOffsetLow,
                                  SIZE_T dwNumberOfBytesToMap);
TWAPI BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress);

#define ERROR_INVALID_ADDRESS 487L
