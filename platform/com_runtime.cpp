// The COM runtime: apartments, class lookup in the registry, in-process servers.
#include <dlfcn.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tw_combase.h"
#include "tw_winreg.h"

namespace {

// Times this thread has initialised without a matching uninitialise; only the first counts toward
// g_apartments.
thread_local int t_apartmentInits = 0;
// Threads with an open apartment; when the count falls to zero, servers that allow it are
// unloaded.
std::atomic<int> g_apartments{0};

// One loaded server library and its two exports; canUnloadNow may be null, and such a server is
// never unloaded.
struct Server {
    void* handle = nullptr;
    LPFNGETCLASSOBJECT getClassObject = nullptr;
    LPFNCANUNLOADNOW canUnloadNow = nullptr;
};

// A function-local static, so the lock is built on first use, whenever that is.
std::mutex& ServersLock() {
    static std::mutex lock;
    return lock;
}
// By library path. Leaked on purpose: servers may still be asked at exit.
std::map<std::string, Server>& Servers() {
    static auto* servers = new std::map<std::string, Server>;
    return *servers;
}

std::string Narrow(LPCOLESTR text) {
    // The first call measures the UTF-8 length including the NUL, the second fills it, and the
    // resize drops the NUL; a failed measure gives an empty string.
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

std::string GuidText(REFGUID guid) {
    OLECHAR text[39];
    StringFromGUID2(guid, text, 39);
    return Narrow(text);
}

// A string value under HKEY_CLASSES_ROOT, or false.
bool ReadClassesString(const std::string& key, std::string* out) {
    DWORD size = 0;
    // The first call only sizes the value; the second reads it, and the trailing NUL counted in
    // size is trimmed.
    if (RegGetValueA(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ,
                     nullptr, nullptr, &size) != ERROR_SUCCESS)
        return false;
    std::string value(size, '\0');
    if (RegGetValueA(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ,
                     nullptr, value.data(), &size) != ERROR_SUCCESS)
        return false;
    value.resize(size > 0 ? size - 1 : 0);
    *out = value;
    return true;
}

// Asks every loaded server whether it can go, and unloads those that say S_OK.
void FreeUnused() {
    // Handles are gathered under the lock and closed after it is released, so dlclose and the
    // library's teardown run without ServersLock held.
    std::vector<void*> unload;
    {
        std::lock_guard<std::mutex> guard(ServersLock());
        for (auto it = Servers().begin(); it != Servers().end();) {
            if (it->second.canUnloadNow && it->second.canUnloadNow() == S_OK) {
                unload.push_back(it->second.handle);
                it = Servers().erase(it);
            } else {
                ++it;
            }
        }
    }
    for (void* handle : unload) dlclose(handle);
}

HRESULT LoadServer(const std::string& path, Server* out) {
    std::lock_guard<std::mutex> guard(ServersLock());
    // A path already loaded is served from the map, so each library is opened once however many
    // classes it provides.
    auto it = Servers().find(path);
    if (it != Servers().end()) {
        *out = it->second;
        return S_OK;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return CO_E_DLLNOTFOUND;
    Server server;
    server.handle = handle;
    server.getClassObject =
        reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(handle, "DllGetClassObject"));
    server.canUnloadNow = reinterpret_cast<LPFNCANUNLOADNOW>(dlsym(handle, "DllCanUnloadNow"));
    // A library without DllGetClassObject cannot serve classes and is closed again;
    // DllCanUnloadNow is optional.
    if (!server.getClassObject) {
        dlclose(handle);
        return CO_E_ERRORINDLL;
    }
    Servers()[path] = server;
    *out = server;
    return S_OK;
}

}  // namespace

STDAPI CoInitializeEx(LPVOID, DWORD dwCoInit) {
    // Only apartment-threaded mode is accepted; asking for another mode on an initialised thread
    // gives RPC_E_CHANGED_MODE. Repeat calls return S_FALSE and each needs its own CoUninitialize.
    if ((dwCoInit & COINIT_APARTMENTTHREADED) == 0)
        return t_apartmentInits > 0 ? RPC_E_CHANGED_MODE : CO_E_NOTSUPPORTED;
    if (t_apartmentInits++ > 0) return S_FALSE;
    ++g_apartments;
    return S_OK;
}

STDAPI CoInitialize(LPVOID pvReserved) {
    return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

STDAPI_(void) CoUninitialize(void) {
    // Calls beyond the matching count do nothing; the last open apartment's final call unloads
    // idle servers.
    if (t_apartmentInits == 0) return;
    if (--t_apartmentInits > 0) return;
    if (--g_apartments == 0) FreeUnused();
}

STDAPI CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
    if (!lpszProgID || !lpclsid) return E_INVALIDARG;
    *lpclsid = GUID_NULL;
    std::string progId = Narrow(lpszProgID);
    if (progId.empty()) return CO_E_CLASSSTRING;
    // A version-independent ProgID names its current version under CurVer; a few steps are
    // plenty, and the bound ends a loop of CurVer keys.
    for (int step = 0; step < 8; ++step) {
        std::string clsid;
        if (ReadClassesString(progId + "\\CLSID", &clsid)) {
            // The CLSID text is widened byte by byte, enough for the ASCII braced form; any other
            // text fails to parse.
            std::vector<OLECHAR> wide(clsid.size() + 1, 0);
            for (size_t i = 0; i < clsid.size(); ++i)
                wide[i] = static_cast<OLECHAR>(static_cast<unsigned char>(clsid[i]));
            return CLSIDFromString(wide.data(), lpclsid) == S_OK ? S_OK : CO_E_CLASSSTRING;
        }
        std::string next;
        // Without a CLSID the ProgID may redirect through CurVer; a missing or empty CurVer ends
        // the search.
        if (!ReadClassesString(progId + "\\CurVer", &next) || next.empty()) break;
        progId = next;
    }
    return CO_E_CLASSSTRING;
}

STDAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    // Requires an initialised thread; only in-process servers registered under InprocServer32 are
    // found.
    if (t_apartmentInits == 0) return CO_E_NOTINITIALIZED;
    if ((dwClsContext & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
    std::string path;
    if (!ReadClassesString("CLSID\\" + GuidText(rclsid) + "\\InprocServer32", &path) ||
        path.empty())
        return REGDB_E_CLASSNOTREG;
    Server server;
    HRESULT hr = LoadServer(path, &server);
    if (FAILED(hr)) return hr;
    return server.getClassObject(rclsid, riid, ppv);
}

STDAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                        LPVOID* ppv) {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory,
                                  reinterpret_cast<LPVOID*>(&factory));
    if (FAILED(hr)) return hr;
    // The factory reference is released whether or not CreateInstance succeeds.
    hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    factory->Release();
    return hr;
}

STDAPI_(void) CoFreeUnusedLibraries(void) { FreeUnused(); }
