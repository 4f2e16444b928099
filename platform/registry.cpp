// The registry calls over the two hive files (registry_store.h).
#include <algorithm>
#include <cstring>
#include <new>
#include <set>

#include "registry_store.h"
#include "tw_winreg.h"

using twreg::HiveFile;
using twreg::Key;

namespace {

// Classes is a merged view of Software\Classes in both hives: reads look in the user's hive first,
// then the machine's.
enum class Scope { Machine, User, Classes };
enum class Hive { Machine, User };

// Stamped into every RegHandle so that Decode takes only such pointers for opened keys;
// RegCloseKey zeroes it.
constexpr uint32_t kHandleMagic = 0x5457524B;  // "TWRK"

// An opened key's HKEY is the address of one of these. It stores a scope and a path rather than a
// place in hive data, so every call reloads the hives and Resolve checks again that the key
// exists.
struct RegHandle {
    uint32_t magic = kHandleMagic;
    Scope scope;
    std::vector<std::string> path;  // below the scope's root
};

using Path = std::vector<std::string>;

// The prefix that Classes-scope paths get in either hive.
const Path& ClassesRoot() {
    static const Path root{"Software", "Classes"};
    return root;
}

// A new HiveFile on the hive's path for each use; nothing stays open between calls.
HiveFile FileOf(Hive h) {
    return HiveFile(h == Hive::Machine ? twreg::MachineHivePath() : twreg::UserHivePath());
}

// Concatenation: {"Software","Classes"} joined with {".txt"} gives {"Software","Classes",".txt"}.
Path Join(const Path& a, const Path& b) {
    Path p = a;
    p.insert(p.end(), b.begin(), b.end());
    return p;
}

// The handle's scope and path, for predefined keys and opened ones; false for anything else.
bool Decode(HKEY hKey, Scope* scope, Path* path) {
    // Cleared first so the three predefined roots come back with an empty path.
    path->clear();
    if (hKey == HKEY_CLASSES_ROOT) return *scope = Scope::Classes, true;
    if (hKey == HKEY_CURRENT_USER) return *scope = Scope::User, true;
    if (hKey == HKEY_LOCAL_MACHINE) return *scope = Scope::Machine, true;
    auto value = reinterpret_cast<ULONG_PTR>(hKey);
    // Null and values from 0x80000000 to 0x800000FF are refused here, before anything is read
    // through them as a RegHandle.
    if (hKey == nullptr || (value >= 0x80000000u && value <= 0x800000FFu)) return false;
    const auto* handle = reinterpret_cast<const RegHandle*>(hKey);
    // Only a pointer whose first word is kHandleMagic is taken for an opened key.
    if (handle->magic != kHandleMagic) return false;
    *scope = handle->scope;
    *path = handle->path;
    return true;
}

bool IsPredefined(HKEY hKey) {
    return hKey == HKEY_CLASSES_ROOT || hKey == HKEY_CURRENT_USER || hKey == HKEY_LOCAL_MACHINE;
}

// Both hives, loaded once per call.
struct View {
    // Both trees as parsed for this call; a hive the scope does not need stays empty.
    Key machine, user;
    LONG Load(Scope scope) {
        LONG status = ERROR_SUCCESS;
        // Machine scope loads only the machine hive, User scope only the user's, and Classes loads
        // both; the first failure stops loading and is returned.
        if (scope != Scope::User) status = FileOf(Hive::Machine).Load(&machine);
        if (status == ERROR_SUCCESS && scope != Scope::Machine)
            status = FileOf(Hive::User).Load(&user);
        return status;
    }
    Key& Root(Hive h) { return h == Hive::Machine ? machine : user; }
};

// Where a key of a scope lives for reading: the hive and the path from its root.
struct Location {
    Hive hive;
    Path path;
};

// For Classes the path is prefixed with Software\Classes, and the user's hive wins if it holds the
// key. Otherwise the machine's is chosen even when it lacks the key, leaving the caller's Find to
// fail.
Location ReadLocation(View& view, Scope scope, const Path& path) {
    if (scope == Scope::Machine) return {Hive::Machine, path};
    if (scope == Scope::User) return {Hive::User, path};
    Path full = Join(ClassesRoot(), path);
    if (view.user.Find(full)) return {Hive::User, full};
    return {Hive::Machine, full};
}

// Where a new key of a classes path goes: the hive holding its nearest existing ancestor, the
// user's first; the machine's when neither holds any part of it.
Location CreateLocation(View& view, Scope scope, const Path& path) {
    // Outside Classes a new key goes where a read would look.
    if (scope != Scope::Classes) return ReadLocation(view, scope, path);
    // Walks prefixes from the longest down to one element. For {"A","B","C"}, with the user
    // holding Classes\A and the machine Classes\A\B: n=3 finds neither, and n=2 finds A\B in the
    // machine hive, so the key goes there. An empty path skips the loop and lands in the machine
    // hive.
    for (size_t n = path.size(); n >= 1; --n) {
        Path prefix = Join(ClassesRoot(), Path(path.begin(), path.begin() + long(n)));
        if (view.user.Find(prefix)) return {Hive::User, Join(ClassesRoot(), path)};
        if (view.machine.Find(prefix)) return {Hive::Machine, Join(ClassesRoot(), path)};
    }
    return {Hive::Machine, Join(ClassesRoot(), path)};
}

// Resolves hKey + lpSubKey; checks that an opened key still exists.
LONG Resolve(HKEY hKey, LPCSTR lpSubKey, Scope* scope, Path* path, View* view) {
    Path base;
    if (!Decode(hKey, scope, &base)) return ERROR_INVALID_HANDLE;
    Path sub;
    // A null subkey means hKey's own key; a subkey that SplitPath rejects gives
    // ERROR_INVALID_PARAMETER.
    if (lpSubKey && !twreg::SplitPath(lpSubKey, &sub)) return ERROR_INVALID_PARAMETER;
    // Fills the caller's view, which the caller then reuses for its own lookups.
    LONG status = view->Load(*scope);
    if (status != ERROR_SUCCESS) return status;
    // Predefined roots need no check, but an opened key may have been deleted since it was opened,
    // so it is looked up again.
    if (!IsPredefined(hKey)) {
        Location own = ReadLocation(*view, *scope, base);
        if (!view->Root(own.hive).Find(own.path)) return ERROR_KEY_DELETED;
    }
    *path = Join(base, sub);
    return ERROR_SUCCESS;
}

HKEY NewHandle(Scope scope, Path path) {
    // Allocation failure yields a null HKEY, which callers turn into ERROR_NOT_ENOUGH_MEMORY.
    auto* handle = new (std::nothrow) RegHandle{kHandleMagic, scope, std::move(path)};
    return reinterpret_cast<HKEY>(handle);
}

// With no size pointer the call succeeds only if there is also no buffer. A buffer that is too
// small gets nothing copied: *size is set to the needed count and ERROR_MORE_DATA is returned,
// e.g. 5 bytes of data against *size 4 gives *size 5. Without a buffer only the size is reported.
LONG CopyOut(const std::string& data, LPBYTE out, LPDWORD size) {
    if (!size) return out ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    const DWORD need = static_cast<DWORD>(data.size());
    if (out && *size < need) {
        *size = need;
        return ERROR_MORE_DATA;
    }
    if (out && need) std::memcpy(out, data.data(), need);
    *size = need;
    return ERROR_SUCCESS;
}

// Unknown types map to 0, so RegGetValueA refuses them whatever flags it is given.
DWORD TypeFlag(DWORD type) {
    switch (type) {
        case REG_NONE:
            return RRF_RT_REG_NONE;
        case REG_SZ:
            return RRF_RT_REG_SZ;
        case REG_EXPAND_SZ:
            return RRF_RT_REG_EXPAND_SZ;
        case REG_BINARY:
            return RRF_RT_REG_BINARY;
        case REG_DWORD:
            return RRF_RT_REG_DWORD;
        case REG_MULTI_SZ:
            return RRF_RT_REG_MULTI_SZ;
        case REG_QWORD:
            return RRF_RT_REG_QWORD;
        default:
            return 0;
    }
}

// The value as a read finds it, or an error.
LONG FindValue(HKEY hKey, LPCSTR lpSubKey, LPCSTR lpValueName, twreg::Value* out) {
    Scope scope;
    Path path;
    View view;
    LONG status = Resolve(hKey, lpSubKey, &scope, &path, &view);
    if (status != ERROR_SUCCESS) return status;
    Location where = ReadLocation(view, scope, path);
    Key* key = view.Root(where.hive).Find(where.path);
    if (!key) return ERROR_FILE_NOT_FOUND;
    // Value names are matched folded; a null name looks up the value named "".
    auto it = key->values.find(twreg::Fold(lpValueName ? lpValueName : ""));
    if (it == key->values.end()) return ERROR_FILE_NOT_FOUND;
    *out = it->second;
    return ERROR_SUCCESS;
}

// Runs `change` on the key at hKey + lpSubKey in the hive that holds it.
LONG ChangeKey(HKEY hKey, LPCSTR lpSubKey, const std::function<LONG(Key&, Key*, bool*)>& change,
               bool parentNeeded = false) {
    Scope scope;
    Path path;
    View view;
    LONG status = Resolve(hKey, lpSubKey, &scope, &path, &view);
    if (status != ERROR_SUCCESS) return status;
    // The hive is chosen from the view that Resolve loaded; inside Update the key is found again
    // in the root passed in, so a key gone by then gives ERROR_FILE_NOT_FOUND.
    Location where = ReadLocation(view, scope, path);
    // An empty path here is a hive root, which has no parent and so cannot be removed.
    if (parentNeeded && where.path.empty()) return ERROR_ACCESS_DENIED;
    // The change reports through *dirty whether it altered the tree.
    return FileOf(where.hive).Update([&](Key& root, bool* dirty) -> LONG {
        Key* key = root.Find(where.path);
        if (!key) return ERROR_FILE_NOT_FOUND;
        Key* parent = nullptr;
        // parent stays null for a hive root.
        if (!where.path.empty()) parent = root.Find(Path(where.path.begin(), where.path.end() - 1));
        return change(*key, parent, dirty);
    });
}

}  // namespace

TWAPI LSTATUS WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM,
                                     const LPSECURITY_ATTRIBUTES, PHKEY phkResult,
                                     LPDWORD lpdwDisposition) {
    // Cleared first so that every failure leaves the caller a null handle.
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    Scope scope;
    Path path;
    View view;
    LONG status = Resolve(hKey, lpSubKey, &scope, &path, &view);
    if (status != ERROR_SUCCESS) return status;
    Location where = CreateLocation(view, scope, path);
    bool created = false;
    status = FileOf(where.hive).Update([&](Key& root, bool* dirty) -> LONG {
        // Make supplies created, so *dirty is set only when a key was actually added.
        root.Make(where.path, &created);
        *dirty = created;
        return ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS) return status;
    *phkResult = NewHandle(scope, path);
    if (!*phkResult) return ERROR_NOT_ENOUGH_MEMORY;
    if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

TWAPI LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    Scope scope;
    Path path;
    View view;
    LONG status = Resolve(hKey, lpSubKey, &scope, &path, &view);
    if (status != ERROR_SUCCESS) return status;
    Location where = ReadLocation(view, scope, path);
    // Opening never creates; a missing key gives ERROR_FILE_NOT_FOUND.
    if (!view.Root(where.hive).Find(where.path)) return ERROR_FILE_NOT_FOUND;
    *phkResult = NewHandle(scope, path);
    return *phkResult ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

TWAPI LSTATUS WINAPI RegCloseKey(HKEY hKey) {
    // Closing a predefined root does nothing and succeeds.
    if (IsPredefined(hKey)) return ERROR_SUCCESS;
    Scope scope;
    Path path;
    if (!Decode(hKey, &scope, &path)) return ERROR_INVALID_HANDLE;
    auto* handle = reinterpret_cast<RegHandle*>(hKey);
    handle->magic = 0;  // a second close is caught, not a double free
    delete handle;
    return ERROR_SUCCESS;
}

TWAPI LSTATUS WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType,
                                    const BYTE* lpData, DWORD cbData) {
    // Null data is accepted only with cbData 0, which stores an empty value.
    if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
    twreg::Value value;
    value.name = lpValueName ? lpValueName : "";
    value.type = dwType;
    // Bytes are stored exactly as given; no terminator is added to string types.
    if (cbData) value.data.assign(reinterpret_cast<const char*>(lpData), cbData);
    // With a null subkey the value goes on hKey's own key, in whichever hive a read finds it.
    return ChangeKey(hKey, nullptr, [&](Key& key, Key*, bool* dirty) -> LONG {
        // The map key is the folded name, while the stored Value keeps the caller's spelling; an
        // existing value of the same folded name is replaced.
        key.values[twreg::Fold(value.name)] = value;
        *dirty = true;
        return ERROR_SUCCESS;
    });
}

TWAPI LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType,
                                      LPBYTE lpData, LPDWORD lpcbData) {
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    twreg::Value value;
    LONG status = FindValue(hKey, nullptr, lpValueName, &value);
    if (status != ERROR_SUCCESS) return status;
    if (lpType) *lpType = value.type;
    return CopyOut(value.data, lpData, lpcbData);
}

TWAPI LSTATUS WINAPI RegGetValueA(HKEY hkey, LPCSTR lpSubKey, LPCSTR lpValue, DWORD dwFlags,
                                  LPDWORD pdwType, LPVOID pvData, LPDWORD pcbData) {
    // At least one RRF_RT_ type bit must be requested.
    if ((pvData && !pcbData) || (dwFlags & RRF_RT_ANY) == 0) return ERROR_INVALID_PARAMETER;
    twreg::Value value;
    LONG status = FindValue(hkey, lpSubKey, lpValue, &value);
    if (status != ERROR_SUCCESS) return status;
    if (!(TypeFlag(value.type) & dwFlags)) return ERROR_UNSUPPORTED_TYPE;
    if (pdwType) *pdwType = value.type;
    std::string data = value.data;
    // A string is cut at its first NUL and given exactly one terminator: "ab" (2 bytes) comes back
    // as "ab\0" (3 bytes), and "ab\0\0" as "ab\0".
    if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) {
        auto nul = data.find('\0');
        if (nul != std::string::npos) data.resize(nul);
        data.push_back('\0');
    }
    return CopyOut(data, static_cast<LPBYTE>(pvData), pcbData);
}

TWAPI LSTATUS WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
    // The name is folded once, outside the change.
    const std::string name = twreg::Fold(lpValueName ? lpValueName : "");
    return ChangeKey(hKey, nullptr, [&](Key& key, Key*, bool* dirty) -> LONG {
        if (key.values.erase(name) == 0) return ERROR_FILE_NOT_FOUND;
        *dirty = true;
        return ERROR_SUCCESS;
    });
}

TWAPI LSTATUS WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
    // Unlike RegDeleteTreeA, a null subkey is refused rather than meaning hKey itself.
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    return ChangeKey(
        hKey, lpSubKey,
        [&](Key& key, Key* parent, bool* dirty) -> LONG {
            // Only a key with no subkeys can be deleted, and never a hive root.
            if (!key.subkeys.empty() || !parent) return ERROR_ACCESS_DENIED;
            parent->subkeys.erase(twreg::Fold(key.name));
            *dirty = true;
            return ERROR_SUCCESS;
        },
        true);
}

TWAPI LSTATUS WINAPI RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey) {
    // A non-empty subkey deletes that key and everything under it; a null or empty one empties
    // hKey's key but keeps the key itself.
    const bool whole = lpSubKey && *lpSubKey;
    return ChangeKey(
        hKey, lpSubKey,
        [&](Key& key, Key* parent, bool* dirty) -> LONG {
            if (whole) {
                if (!parent) return ERROR_ACCESS_DENIED;
                parent->subkeys.erase(twreg::Fold(key.name));
            } else {
                key.subkeys.clear();
                key.values.clear();
            }
            *dirty = true;
            return ERROR_SUCCESS;
        },
        whole);
}

TWAPI LSTATUS WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName,
                                   LPDWORD, LPSTR, LPDWORD, PFILETIME lpftLastWriteTime) {
    if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
    Scope scope;
    Path path;
    View view;
    LONG status = Resolve(hKey, nullptr, &scope, &path, &view);
    if (status != ERROR_SUCCESS) return status;
    // The map is ordered by folded name, and indexes follow that order. emplace keeps the first
    // entry for a name, and the user's hive is collected first, so a name present in both hives is
    // listed once with the user's spelling.
    std::map<std::string, std::string> names;  // folded -> as written, the user's spelling first
    auto collect = [&](Key* key) {
        if (key)
            for (const auto& [folded, sub] : key->subkeys) names.emplace(folded, sub->name);
    };
    // Classes enumeration merges the subkeys of both hives.
    if (scope == Scope::Classes) {
        collect(view.user.Find(Join(ClassesRoot(), path)));
        collect(view.machine.Find(Join(ClassesRoot(), path)));
    } else {
        Location where = ReadLocation(view, scope, path);
        collect(view.Root(where.hive).Find(where.path));
    }
    if (dwIndex >= names.size()) return ERROR_NO_MORE_ITEMS;
    auto it = names.begin();
    std::advance(it, dwIndex);
    const std::string& name = it->second;
    // lpcchName counts characters including the NUL: for "abc", a count of 3 gives
    // ERROR_MORE_DATA, while 4 copies 4 bytes and sets the count to 3.
    if (*lpcchName <= name.size()) return ERROR_MORE_DATA;
    std::memcpy(lpName, name.c_str(), name.size() + 1);
    *lpcchName = static_cast<DWORD>(name.size());
    // No write times are recorded, so the time is always zero.
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}
