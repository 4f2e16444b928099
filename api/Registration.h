// The registry entries of the server: its ProgIDs, its class, its type library and interfaces,
// written to and removed from the machine's classes or, per user, the user's classes.
#pragma once

#include <string>

#include "tw_com.h"

// `classesRoot` is the key under which the classes live: HKEY_LOCAL_MACHINE\Software\Classes
// (the machine part of HKEY_CLASSES_ROOT) or HKEY_CURRENT_USER\Software\Classes.
HRESULT UpdateRegistry(bool perUser, bool doRegister, const std::string& modulePath);
