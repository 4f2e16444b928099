// Who may reach a named kernel object (events, mutexes, file mappings).
//
// Contract:
// - An object created without security attributes, or with attributes whose descriptor is null,
//   is private to the creating user, as an object made without security attributes is on the
//   original platform: only processes of that user and of root (the administrator) can open it.
//   Another user's Open* or Create* of its name fails with ERROR_ACCESS_DENIED.
// - Sharing is on purpose: security attributes whose descriptor is a TW_GROUP_SECURITY_DESCRIPTOR
//   made by TwInitializeGroupSecurityDescriptor give the object to that group as well (read and
//   write), so that an engine running under one account can serve a window of another account in
//   that group. The caller must belong to the group (or be root).
// - Named objects of a namespace live in one folder (tw_synchapi.h); its owner is the user that
//   created the namespace's first object, and the folder is removed again with the last object.
//   A namespace whose folder belongs to another user and is not shared with one of the caller's
//   groups is refused with ERROR_ACCESS_DENIED. Root opens the objects of any user's namespace,
//   but creates objects only in namespaces of its own, of root, or shared with it.
// - Nothing planted in a namespace is followed: a link, a folder or object file that is not what
//   this layer makes (another owner, access for every user, a second name) is refused with
//   ERROR_ACCESS_DENIED and never read or written through. TwGetNamedObjectRefusal says why in
//   plain words.
//
// Deliberately not supported: the original platform's security descriptors, access control
// lists and access rights. A descriptor that is not a TW_GROUP_SECURITY_DESCRIPTOR fails the
// creation with ERROR_INVALID_SECURITY_DESCR.
#pragma once

#include "tw_wintypes.h"

#define ERROR_NONE_MAPPED 1332L
#define ERROR_INVALID_SECURITY_DESCR 1338L

// Not Win32: a descriptor that names the one group that shares an object with its creator.
typedef struct _TW_GROUP_SECURITY_DESCRIPTOR {
    DWORD Magic;    // set by TwInitializeGroupSecurityDescriptor
    DWORD GroupId;  // the POSIX group id
} TW_GROUP_SECURITY_DESCRIPTOR;

// Not Win32: fills the descriptor for the named group (a group name, or a numeric group id).
// FALSE with ERROR_NONE_MAPPED when no such group exists, ERROR_INVALID_PARAMETER for null
// arguments.
TWAPI BOOL TwInitializeGroupSecurityDescriptor(TW_GROUP_SECURITY_DESCRIPTOR* descriptor,
                                               LPCSTR groupName);

// Not Win32: why the calling thread's last open or creation of a named object was refused, in
// plain words ("" when the last one was not refused). Copies up to size - 1 bytes and a NUL;
// returns the length of the whole text.
TWAPI DWORD TwGetNamedObjectRefusal(LPSTR buffer, DWORD size);
