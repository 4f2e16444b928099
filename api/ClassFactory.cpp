// The cached class factory of CTracewellApi. A client holding it keeps the module loaded.
#include "ApiModule.h"
#include "CTracewellApi.h"

namespace {

class TracewellApiClassFactory final : public IClassFactory {
public:
    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Counts here are module locks, not references to this object: the factory is a static that is
    // never deleted, so each AddRef takes a lock and each Release drops one, and the 2 and 1
    // returned are fixed values rather than counts.
    STDMETHOD_(ULONG, AddRef)() override {
        ApiModule::Lock();
        return 2;
    }
    STDMETHOD_(ULONG, Release)() override {
        ApiModule::Unlock();
        return 1;
    }
    STDMETHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override {
        return CTracewellApi::CreateInstance(pUnkOuter, riid, ppvObject);
    }
    STDMETHOD(LockServer)(BOOL fLock) override {
        if (fLock)
            ApiModule::Lock();
        else
            ApiModule::Unlock();
        return S_OK;
    }
};

}  // namespace

IClassFactory* TracewellApiFactory() {
    // Built on the first call and shared by every caller until the process ends; DllGetClassObject
    // queries this same object each time.
    static TracewellApiClassFactory factory;
    return &factory;
}
