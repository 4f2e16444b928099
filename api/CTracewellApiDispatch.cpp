// IDispatch of the automation object, for scripting clients: names, and calls by dispatch id.
#include <cstring>

#include "ApiStrings.h"
#include "CTracewellApi.h"

namespace {

struct Member {
    const char* name;
    DISPID id;
};
const Member kMembers[] = {{"StartLogger", DISPID_TRACEWELL_STARTLOGGER},
                           {"StopLogger", DISPID_TRACEWELL_STOPLOGGER},
                           {"LoadSettings", DISPID_TRACEWELL_LOADSETTINGS}};

bool SameName(const OLECHAR* wide, const char* name) {
    size_t i = 0;
    for (; name[i]; ++i) {
        OLECHAR c = wide[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<OLECHAR>(c - u'A' + u'a');
        char n = name[i];
        if (n >= 'A' && n <= 'Z') n = static_cast<char>(n - 'A' + 'a');
        if (c != static_cast<OLECHAR>(n)) return false;
    }
    return wide[i] == 0;
}

// A string argument as a script may pass it: a string by value, by reference or in a variant
// reference, or any value the automation conversion turns into a string (a number, a boolean);
// empty and null count as a null string. *owned is set when the string was made here and must be
// freed after the call.
HRESULT StringArgument(VARIANT* arg, BSTR* out, BSTR* owned) {
    *owned = nullptr;
    if (arg->vt == (VT_VARIANT | VT_BYREF) && arg->pvarVal) arg = arg->pvarVal;
    switch (arg->vt) {
        case VT_BSTR:
            *out = arg->bstrVal;
            return S_OK;
        case VT_BSTR | VT_BYREF:
            *out = arg->pbstrVal ? *arg->pbstrVal : nullptr;
            return S_OK;
        case VT_EMPTY:
        case VT_NULL:
            *out = nullptr;
            return S_OK;
        default: {
            VARIANT converted;
            VariantInit(&converted);
            HRESULT hr = VariantChangeType(&converted, arg, 0, VT_BSTR);
            if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
            *out = *owned = converted.bstrVal;
            return S_OK;
        }
    }
}

// Frees a converted argument when the call that used it returns.
struct OwnedString final {
    BSTR value = nullptr;
    OwnedString() = default;
    OwnedString(const OwnedString&) = delete;
    OwnedString& operator=(const OwnedString&) = delete;
    ~OwnedString() { SysFreeString(value); }
};

}  // namespace

STDMETHODIMP CTracewellApi::GetTypeInfoCount(UINT* pctinfo) {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}

STDMETHODIMP CTracewellApi::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
    if (ppTInfo) *ppTInfo = nullptr;
    return DISP_E_BADINDEX;  // there is no type information to hand out
}

STDMETHODIMP CTracewellApi::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID,
                                          DISPID* rgDispId) {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (!rgszNames || !rgDispId || cNames == 0) return E_INVALIDARG;
    HRESULT hr = S_OK;
    rgDispId[0] = DISPID_UNKNOWN;
    for (const Member& m : kMembers)
        if (rgszNames[0] && SameName(rgszNames[0], m.name)) rgDispId[0] = m.id;
    if (rgDispId[0] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    // Parameters are not addressed by name.
    for (UINT i = 1; i < cNames; ++i) {
        rgDispId[i] = DISPID_UNKNOWN;
        hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

STDMETHODIMP CTracewellApi::Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags,
                                   DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO*,
                                   UINT* puArgErr) {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (!pDispParams) return E_INVALIDARG;
    if (!(wFlags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (pDispParams->cNamedArgs > 0) return DISP_E_NONAMEDARGS;
    if (pDispParams->cArgs > 0 && !pDispParams->rgvarg) return E_INVALIDARG;
    const UINT count = pDispParams->cArgs;
    VARIANT* args = pDispParams->rgvarg;
    if (pVarResult) VariantInit(pVarResult);

    OwnedString converted;
    auto pathArgument = [&](BSTR* path) -> HRESULT {
        // The first argument is the last.
        HRESULT hr = StringArgument(&args[count - 1], path, &converted.value);
        if (FAILED(hr) && puArgErr) *puArgErr = count - 1;
        return hr;
    };

    switch (dispIdMember) {
        case DISPID_TRACEWELL_STARTLOGGER: {
            if (count != 1) return DISP_E_BADPARAMCOUNT;
            BSTR path = nullptr;
            HRESULT hr = pathArgument(&path);
            return FAILED(hr) ? hr : StartLogger(path);
        }
        case DISPID_TRACEWELL_STOPLOGGER:
            if (count != 0) return DISP_E_BADPARAMCOUNT;
            return StopLogger();
        case DISPID_TRACEWELL_LOADSETTINGS: {
            // The result comes back as the call's value, or in a VT_BOOL reference passed as a
            // second argument.
            if (count != 1 && count != 2) return DISP_E_BADPARAMCOUNT;
            VARIANT_BOOL* out = nullptr;
            if (count == 2) {
                if (args[0].vt != (VT_BOOL | VT_BYREF) || !args[0].pboolVal) {
                    if (puArgErr) *puArgErr = 0;
                    return DISP_E_TYPEMISMATCH;
                }
                out = args[0].pboolVal;
            }
            BSTR path = nullptr;
            HRESULT hr = pathArgument(&path);
            if (FAILED(hr)) return hr;
            VARIANT_BOOL result = VARIANT_FALSE;
            hr = LoadSettings(path, &result);
            if (FAILED(hr)) return hr;
            if (out) *out = result;
            if (pVarResult) {
                pVarResult->vt = VT_BOOL;
                pVarResult->boolVal = result;
            }
            return S_OK;
        }
        default:
            return DISP_E_MEMBERNOTFOUND;
    }
}
