// Registration of the server machine-wide and per user, the class lookup it enables, and the
// module's unload answer around an object's life (no engine runs: creation still succeeds).
#include <dlfcn.h>

#include <fstream>

#include "api_test_support.h"
#include "tw_winreg.h"

using namespace apitest;

namespace {

typedef HRESULT(STDAPICALLTYPE* InstallFn)(BOOL, LPCWSTR);
typedef HRESULT(STDAPICALLTYPE* PlainFn)(void);

std::string GuidText(REFGUID g) {
    OLECHAR w[39];
    StringFromGUID2(g, w, 39);
    return std::string(w, w + 38);
}

// A string value, or "<missing>".
std::string Value(HKEY root, const std::string& key, const char* name = nullptr) {
    char buffer[1024];
    DWORD size = sizeof buffer;
    if (RegGetValueA(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
        return "<missing>";
    return buffer;
}

bool KeyExists(HKEY root, const std::string& key) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

class Registration : public ::testing::Test {
protected:
    void SetUp() override {
        m_module = dlopen(TW_API_SERVER_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_module, nullptr) << dlerror();
        Register = reinterpret_cast<PlainFn>(dlsym(m_module, "DllRegisterServer"));
        Unregister = reinterpret_cast<PlainFn>(dlsym(m_module, "DllUnregisterServer"));
        Install = reinterpret_cast<InstallFn>(dlsym(m_module, "DllInstall"));
        CanUnloadNow = reinterpret_cast<PlainFn>(dlsym(m_module, "DllCanUnloadNow"));
        ASSERT_TRUE(Register && Unregister && Install && CanUnloadNow);
    }
    void TearDown() override {
        if (m_module) dlclose(m_module);
        m_module = nullptr;
    }

    // Checks the class's entries under a classes root.
    void ExpectRegistered(HKEY root, const std::string& classes) {
        const std::string clsid = GuidText(CLSID_TracewellApi);
        const std::string c = classes + "CLSID\\" + clsid;
        EXPECT_EQ(Value(root, classes + "Tracewell.Api.1"), "TracewellApi Class");
        EXPECT_EQ(Value(root, classes + "Tracewell.Api.1\\CLSID"), clsid);
        EXPECT_EQ(Value(root, classes + "Tracewell.Api"), "TracewellApi Class");
        EXPECT_EQ(Value(root, classes + "Tracewell.Api\\CurVer"), "Tracewell.Api.1");
        EXPECT_FALSE(KeyExists(root, classes + "Tracewell.Api\\CLSID"));
        EXPECT_EQ(Value(root, c), "TracewellApi Class");
        EXPECT_EQ(Value(root, c + "\\ProgID"), "Tracewell.Api.1");
        EXPECT_EQ(Value(root, c + "\\VersionIndependentProgID"), "Tracewell.Api");
        EXPECT_TRUE(KeyExists(root, c + "\\Programmable"));
        EXPECT_EQ(Value(root, c + "\\InprocServer32"), std::string(TW_API_SERVER_PATH));
        EXPECT_EQ(Value(root, c + "\\InprocServer32", "ThreadingModel"), "Apartment");
        EXPECT_EQ(Value(root, c + "\\TypeLib"), GuidText(LIBID_TracewellApiLib));
        EXPECT_EQ(Value(root, c + "\\Version"), "1.0");
    }

    PrivateEnvironment m_env{"registration"};
    void* m_module = nullptr;
    PlainFn Register = nullptr, Unregister = nullptr, CanUnloadNow = nullptr;
    InstallFn Install = nullptr;
};

TEST_F(Registration, MachineThenUserThenRemoval) {
    // "users" is not "user": the whole text must match, so this registers machine-wide.
    ASSERT_EQ(Install(TRUE, u"users"), S_OK);
    ExpectRegistered(HKEY_LOCAL_MACHINE, "Software\\Classes\\");
    EXPECT_FALSE(fs::exists(m_env.UserHive()) &&
                 KeyExists(HKEY_CURRENT_USER, "Software\\Classes\\Tracewell.Api"));
    ExpectRegistered(HKEY_CLASSES_ROOT, "");

    // The user's registration goes to the user's classes, in any case of "user".
    ASSERT_EQ(Install(TRUE, u"USER"), S_OK);
    ExpectRegistered(HKEY_CURRENT_USER, "Software\\Classes\\");

    // From now on the module registers per user: removal takes the user's entries and keeps
    // the machine's, and keeps the CLSID key itself.
    ASSERT_EQ(Unregister(), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Classes\\Tracewell.Api"));
    EXPECT_FALSE(
        KeyExists(HKEY_CURRENT_USER, "Software\\Classes\\CLSID\\" + GuidText(CLSID_TracewellApi)));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\Classes\\CLSID"));
    ExpectRegistered(HKEY_LOCAL_MACHINE, "Software\\Classes\\");
    // Removing what is not there is not an error.
    EXPECT_EQ(Install(FALSE, u"user"), S_OK);
}

// Per-user registration lasts as long as the module stays loaded: a client that loads it again
// after unloading it gets the machine-wide default, as with a module loaded for the first time.
TEST_F(Registration, ReloadedModuleRegistersMachineWideAgain) {
    ASSERT_EQ(Install(TRUE, u"user"), S_OK);
    ExpectRegistered(HKEY_CURRENT_USER, "Software\\Classes\\");
    ASSERT_EQ(Install(FALSE, u"user"), S_OK);
    TearDown();
    SetUp();
    ASSERT_EQ(Register(), S_OK);
    ExpectRegistered(HKEY_LOCAL_MACHINE, "Software\\Classes\\");
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Classes\\Tracewell.Api"))
        << "the reloaded module still registers per user";
    ASSERT_EQ(Unregister(), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Tracewell.Api"));
}

TEST_F(Registration, MachineRemovalKeepsTheClsidKey) {
    ASSERT_EQ(Register(), S_OK);
    ASSERT_EQ(Register(), S_OK) << "registering twice must be harmless";
    ExpectRegistered(HKEY_LOCAL_MACHINE, "Software\\Classes\\");
    ASSERT_EQ(Unregister(), S_OK);
    for (const char* gone : {"Tracewell.Api", "Tracewell.Api.1"})
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, gone)) << gone;
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "CLSID\\" + GuidText(CLSID_TracewellApi)));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID"));
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"Tracewell.Api", &clsid), CO_E_CLASSSTRING);
}

TEST_F(Registration, FailedRegistrationIsUndone) {
    // The machine's folder cannot be made: a file stands where it should be.
    fs::remove_all(m_env.root() / "programdata");
    std::ofstream(m_env.root() / "programdata") << "not a folder";
    EXPECT_TRUE(FAILED(Install(TRUE, nullptr)));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Tracewell.Api"));
}

TEST_F(Registration, ClassFoundThroughCurVerAndUnloadFollowsObjects) {
    ASSERT_EQ(Install(TRUE, u"user"), S_OK);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    for (const char16_t* progId : {u"Tracewell.Api", u"Tracewell.Api.1"}) {
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_TracewellApi));
    }

    EXPECT_EQ(CanUnloadNow(), S_OK);
    ITracewellApi* api = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_TracewellApi, nullptr, CLSCTX_INPROC_SERVER, IID_ITracewellApi,
                               reinterpret_cast<void**>(&api)),
              S_OK);
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    CoFreeUnusedLibraries();  // must not unload a module with a live object
    IDispatch* dispatch = nullptr;
    ASSERT_EQ(api->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    EXPECT_EQ(dispatch->Release(), 1u);

    // Claims no safety for scripts from untrusted sources.
    IObjectSafety* safety = nullptr;
    ASSERT_EQ(api->QueryInterface(IID_IObjectSafety, reinterpret_cast<void**>(&safety)), S_OK);
    DWORD supported = 99, enabled = 99;
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
    EXPECT_EQ(supported, 0u);
    EXPECT_EQ(enabled, 0u);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, INTERFACESAFE_FOR_UNTRUSTED_CALLER,
                                                INTERFACESAFE_FOR_UNTRUSTED_CALLER),
              E_FAIL);
    safety->Release();

    // A locked server stays, an unlocked one can go.
    IClassFactory* factory = nullptr;
    ASSERT_EQ(CoGetClassObject(CLSID_TracewellApi, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(api->Release(), 0u);
    factory->Release();
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(CanUnloadNow(), S_OK);

    // Aggregation asks for IUnknown only; other classes and contexts are refused.
    IUnknown* outer = reinterpret_cast<IUnknown*>(factory);
    void* out = nullptr;
    EXPECT_EQ(
        CoCreateInstance(CLSID_TracewellApi, outer, CLSCTX_INPROC_SERVER, IID_IDispatch, &out),
        CLASS_E_NOAGGREGATION);
    EXPECT_EQ(
        CoCreateInstance(CLSID_TracewellApi, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &out),
        REGDB_E_CLASSNOTREG);
    EXPECT_EQ(
        CoCreateInstance(IID_ITracewellApi, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &out),
        REGDB_E_CLASSNOTREG);

    // After the unload the class loads again.
    CoFreeUnusedLibraries();
    ASSERT_EQ(
        CoCreateInstance(CLSID_TracewellApi, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &out),
        S_OK);
    EXPECT_EQ(static_cast<IUnknown*>(out)->Release(), 0u);
    CoUninitialize();
}

TEST_F(Registration, AnObjectWithoutAnApartmentIsRefused) {
    ASSERT_EQ(Install(TRUE, u"user"), S_OK);
    void* out = nullptr;
    EXPECT_EQ(
        CoCreateInstance(CLSID_TracewellApi, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &out),
        CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), CO_E_NOTSUPPORTED);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    CoUninitialize();
    CoUninitialize();
}

}  // namespace
