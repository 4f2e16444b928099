// The five functions the module exports (TracewellApi.map hides everything else).
#include "ApiModule.h"
#include "Registration.h"
#include "TracewellApi.h"

STDAPI DllCanUnloadNow(void) { return ApiModule::LockCount() == 0 ? S_OK : S_FALSE; }

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualCLSID(rclsid, CLSID_TracewellApi)) return CLASS_E_CLASSNOTAVAILABLE;
    return TracewellApiFactory()->QueryInterface(riid, ppv);
}

STDAPI DllRegisterServer(void) {
    return UpdateRegistry(ApiModule::PerUser(), true, ApiModule::ModulePath());
}

STDAPI DllUnregisterServer(void) {
    return UpdateRegistry(ApiModule::PerUser(), false, ApiModule::ModulePath());
}

STDAPI DllInstall(BOOL bInstall, LPCWSTR pszCmdLine) {
    // "user", in any case, and nothing more: the comparison covers the terminator.
    static const char kUser[] = "user";
    bool user = pszCmdLine != nullptr;
    for (int i = 0; user && i < 5; ++i) {
        OLECHAR c = pszCmdLine[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<OLECHAR>(c - u'A' + u'a');
        user = c == static_cast<OLECHAR>(kUser[i]);
    }
    if (user) ApiModule::SetPerUser(true);
    if (!bInstall) return DllUnregisterServer();
    HRESULT hr = DllRegisterServer();
    if (FAILED(hr)) DllUnregisterServer();  // undo what was written before the failure
    return hr;
}
