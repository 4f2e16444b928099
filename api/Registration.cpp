/*
 * Writes or removes the server's COM registration under Software\Classes of the current user or
 * the local machine. UpdateRegistry opens that root and drives Register or Unregister through a
 * Writer, which skips every call after the first failure and keeps that error for the HRESULT.
 * Register writes the ProgIDs, then deletes the class, type library and interface keys whole
 * before refilling them. Each helper opens its key through RegKey, so the handle is closed when
 * the helper returns.
 */
#include "Registration.h"

#include <vector>

#include "ApiModule.h"
#include "TracewellApi.h"
#include "tw_winreg.h"

namespace {

const char* const kClassName = "TracewellApi Class";

std::string GuidText(REFGUID guid) {
    OLECHAR wide[39];
    // The braced text form is 38 characters plus a terminator, filling the 39-element buffer; the
    // string takes the 38, converting each OLECHAR to char.
    StringFromGUID2(guid, wide, 39);
    return std::string(wide, wide + 38);
}

// Open key that closes itself.
class RegKey final {
public:
    RegKey() = default;
    ~RegKey() {
        if (m_key) RegCloseKey(m_key);
    }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    // Gives the handle's address to a creating call to fill; the destructor closes whatever it
    // left there.
    HKEY* put() { return &m_key; }
    HKEY get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

LONG SetString(HKEY parent, const std::string& subkey, const char* name, const std::string& value) {
    RegKey key;
    LONG status = RegCreateKeyExA(parent, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_WRITE, nullptr, key.put(), nullptr);
    if (status != ERROR_SUCCESS) return status;
    // The size counts the terminating NUL, which REG_SZ data includes.
    return RegSetValueExA(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1));
}

LONG CreateOnly(HKEY parent, const std::string& subkey) {
    RegKey key;
    // Makes the key with no values; its presence is all it records.
    return RegCreateKeyExA(parent, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                           nullptr, key.put(), nullptr);
}

// A key that is already gone is what removal wants.
LONG RemoveTree(HKEY parent, const std::string& subkey) {
    LONG status = RegDeleteTreeA(parent, subkey.c_str());
    // Deleting a missing key counts as success, so unregistering twice, or a Remove before a first
    // registration, does not fail.
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

struct Writer {
    HKEY root;
    LONG status = ERROR_SUCCESS;
    void Set(const std::string& subkey, const char* name, const std::string& value) {
        // Each call runs only while no earlier one failed, so status ends as the first error and
        // nothing after it is written.
        if (status == ERROR_SUCCESS) status = SetString(root, subkey, name, value);
    }
    void Create(const std::string& subkey) {
        if (status == ERROR_SUCCESS) status = CreateOnly(root, subkey);
    }
    void Remove(const std::string& subkey) {
        if (status == ERROR_SUCCESS) status = RemoveTree(root, subkey);
    }
};

void Register(Writer& w, const std::string& modulePath) {
    const std::string clsid = GuidText(CLSID_TracewellApi);
    const std::string libid = GuidText(LIBID_TracewellApiLib);
    const std::string classKey = "CLSID\\" + clsid;

    w.Set(TRACEWELL_API_PROGID_VERSIONED, nullptr, kClassName);
    w.Set(std::string(TRACEWELL_API_PROGID_VERSIONED) + "\\CLSID", nullptr, clsid);
    w.Set(TRACEWELL_API_PROGID, nullptr, kClassName);
    // CurVer points the version-independent ProgID at the versioned one.
    w.Set(std::string(TRACEWELL_API_PROGID) + "\\CurVer", nullptr, TRACEWELL_API_PROGID_VERSIONED);

    // The class key is replaced whole, so nothing of an older registration survives in it.
    w.Remove(classKey);
    w.Set(classKey, nullptr, kClassName);
    w.Set(classKey + "\\ProgID", nullptr, TRACEWELL_API_PROGID_VERSIONED);
    w.Set(classKey + "\\VersionIndependentProgID", nullptr, TRACEWELL_API_PROGID);
    w.Create(classKey + "\\Programmable");
    w.Set(classKey + "\\InprocServer32", nullptr, modulePath);
    w.Set(classKey + "\\InprocServer32", "ThreadingModel", "Apartment");
    w.Set(classKey + "\\TypeLib", nullptr, libid);
    w.Set(classKey + "\\Version", nullptr, "1.0");

    // The type library is the interface definition shipped beside the module; its key tells
    // clients which library, version and module the identifiers belong to.
    const std::string libKey = "TypeLib\\" + libid + "\\1.0";
    // Removes every version under the library id, not only 1.0, before the 1.0 key is written.
    w.Remove("TypeLib\\" + libid);
    w.Set(libKey, nullptr, "TracewellApiLib");
    w.Set(libKey + "\\FLAGS", nullptr, "0");
    // Under the version key come the locale id 0 and the platform subkey, whose value is the
    // module path.
    w.Set(libKey + "\\0\\linux64", nullptr, modulePath);
    for (const auto& [iid, name] : {std::pair{IID_ITracewellApi, "ITracewellApi"},
                                    std::pair{DIID__ITracewellApiEvents, "_ITracewellApiEvents"}}) {
        const std::string key = "Interface\\" + GuidText(iid);
        w.Remove(key);
        w.Set(key, nullptr, name);
        w.Set(key + "\\TypeLib", nullptr, libid);
        w.Set(key + "\\TypeLib", "Version", "1.0");
    }
}

void Unregister(Writer& w) {
    w.Remove(TRACEWELL_API_PROGID_VERSIONED);
    w.Remove(TRACEWELL_API_PROGID);
    w.Remove("CLSID\\" + GuidText(CLSID_TracewellApi));  // "CLSID" itself stays
    w.Remove("TypeLib\\" + GuidText(LIBID_TracewellApiLib));
    w.Remove("Interface\\" + GuidText(IID_ITracewellApi));
    w.Remove("Interface\\" + GuidText(DIID__ITracewellApiEvents));
}

}  // namespace

HRESULT UpdateRegistry(bool perUser, bool doRegister, const std::string& modulePath) {
    // Registering needs the module path; unregistering ignores it.
    if (doRegister && modulePath.empty()) return E_FAIL;
    RegKey classes;
    // Creates Software\Classes when absent; full access because the writer both creates and
    // deletes subtrees beneath it.
    LONG status = RegCreateKeyExA(perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE,
                                  "Software\\Classes", 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, classes.put(), nullptr);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    Writer writer{classes.get()};
    if (doRegister)
        Register(writer, modulePath);
    else
        Unregister(writer);
    return writer.status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(writer.status);
}
