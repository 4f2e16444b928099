// VARIANT life cycle and SAFEARRAY of bytes.
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "tw_comauto.h"

namespace {

// Arrays support one-byte elements only, so every created array has cbElements 1 and its element
// count equals its byte count.
bool ByteElement(VARTYPE vt) { return vt == VT_UI1 || vt == VT_I1; }

// The block holds the header with cDims bounds, then the data.
size_t HeaderSize(UINT dims) {
    // SAFEARRAY declares room for one bound; each further dimension adds one. Example: cDims 3
    // adds two bounds.
    return sizeof(SAFEARRAY) + (dims > 1 ? (dims - 1) * sizeof(SAFEARRAYBOUND) : 0);
}

// Multiplies the element counts and fails once the product would pass the 32-bit maximum; a zero
// dimension makes the count 0. Example: 70000 by 70000 is about 4.9 billion and is refused.
bool ElementCount(UINT dims, const SAFEARRAYBOUND* bounds, size_t* count) {
    size_t total = 1;
    for (UINT i = 0; i < dims; ++i) {
        if (bounds[i].cElements != 0 &&
            total > std::numeric_limits<uint32_t>::max() / bounds[i].cElements)
            return false;
        total *= bounds[i].cElements;
    }
    *count = total;
    return true;
}

// Types VariantClear and VariantCopy know how to release or copy; references pass since they own
// nothing, and arrays only with byte elements.
bool KnownType(VARTYPE vt) {
    if (vt & VT_BYREF) return true;  // a reference owns nothing
    if (vt & VT_ARRAY) return ByteElement(vt & VT_TYPEMASK);
    switch (vt) {
        case VT_EMPTY:
        case VT_NULL:
        case VT_I2:
        case VT_I4:
        case VT_R4:
        case VT_R8:
        case VT_BSTR:
        case VT_DISPATCH:
        case VT_ERROR:
        case VT_BOOL:
        case VT_UNKNOWN:
        case VT_I1:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_I8:
        case VT_UI8:
        case VT_INT:
        case VT_UINT:
            return true;
        default:
            return false;
    }
}

}  // namespace

STDAPI_(SAFEARRAY*) SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
    // Byte elements and 1 to 64 dimensions only; 64 matches the bounds buffer in SafeArrayCopy.
    if (!ByteElement(vt) || cDims == 0 || cDims > 64 || !rgsabound) return nullptr;
    size_t count = 0;
    if (!ElementCount(cDims, rgsabound, &count)) return nullptr;
    // calloc zeroes the header, so cLocks starts at 0.
    auto* psa = static_cast<SAFEARRAY*>(std::calloc(1, HeaderSize(cDims)));
    if (!psa) return nullptr;
    psa->cDims = static_cast<USHORT>(cDims);
    psa->fFeatures = FADF_HAVEVARTYPE;
    psa->cbElements = 1;
    // An empty array still gets a one-byte block, so a created array's pvData is not null.
    psa->pvData = std::calloc(count ? count : 1, 1);
    if (!psa->pvData) {
        std::free(psa);
        return nullptr;
    }
    // The bounds are stored last dimension first, as the array's own layout has it.
    for (UINT i = 0; i < cDims; ++i) psa->rgsabound[i] = rgsabound[cDims - 1 - i];
    return psa;
}

STDAPI_(SAFEARRAY*) SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
    SAFEARRAYBOUND bound{cElements, lLbound};
    return SafeArrayCreate(vt, 1, &bound);
}

STDAPI SafeArrayDestroy(SAFEARRAY* psa) {
    if (!psa) return S_OK;
    // A locked array is reported and kept, so data handed out by SafeArrayAccessData is not freed
    // under its user.
    if (psa->cLocks > 0) return DISP_E_ARRAYISLOCKED;
    std::free(psa->pvData);
    std::free(psa);
    return S_OK;
}

STDAPI SafeArrayLock(SAFEARRAY* psa) {
    if (!psa) return E_INVALIDARG;
    // cLocks is 16 bits wide, so a full count is refused instead of wrapping to 0.
    if (psa->cLocks == 0xFFFF) return E_UNEXPECTED;
    ++psa->cLocks;
    return S_OK;
}

STDAPI SafeArrayUnlock(SAFEARRAY* psa) {
    if (!psa) return E_INVALIDARG;
    if (psa->cLocks == 0) return E_UNEXPECTED;
    --psa->cLocks;
    return S_OK;
}

STDAPI SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
    if (!psa || !ppvData) return E_INVALIDARG;
    HRESULT hr = SafeArrayLock(psa);
    *ppvData = SUCCEEDED(hr) ? psa->pvData : nullptr;
    return hr;
}

STDAPI SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

// Dimensions are numbered from 1, the first dimension being the last stored bound.
STDAPI SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
    if (!psa || !plLbound) return E_INVALIDARG;
    if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
    *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
    return S_OK;
}

STDAPI SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
    if (!psa || !plUbound) return E_INVALIDARG;
    if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
    const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - nDim];
    *plUbound = static_cast<LONG>(static_cast<int64_t>(b.lLbound) + b.cElements - 1);
    return S_OK;
}

STDAPI_(UINT) SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }
STDAPI_(UINT) SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

STDAPI SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
    if (!psa || !pvt) return E_INVALIDARG;
    *pvt = VT_UI1;
    return S_OK;
}

STDAPI SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
    if (!ppsaOut) return E_INVALIDARG;
    *ppsaOut = nullptr;
    if (!psa) return S_OK;
    SAFEARRAYBOUND bounds[64];
    // Bounds are put back in caller order, first dimension first, so SafeArrayCreate reverses them
    // into the same stored layout; a null source gives a null copy with S_OK.
    for (UINT i = 0; i < psa->cDims; ++i) bounds[i] = psa->rgsabound[psa->cDims - 1 - i];
    SAFEARRAY* copy = SafeArrayCreate(VT_UI1, psa->cDims, bounds);
    if (!copy) return E_OUTOFMEMORY;
    size_t count = 0;
    // The count cannot fail here, since the source array was created from the same bounds.
    ElementCount(psa->cDims, bounds, &count);
    if (count) std::memcpy(copy->pvData, psa->pvData, count);
    *ppsaOut = copy;
    return S_OK;
}

STDAPI_(void) VariantInit(VARIANTARG* pvarg) {
    if (!pvarg) return;
    // Zeroing the whole union makes every pointer member read as null after init.
    std::memset(pvarg, 0, sizeof *pvarg);
    pvarg->vt = VT_EMPTY;
}

STDAPI VariantClear(VARIANTARG* pvarg) {
    if (!pvarg) return E_INVALIDARG;
    if (!KnownType(pvarg->vt)) return DISP_E_BADVARTYPE;
    // Only owned values are released: arrays destroyed, BSTRs freed, interfaces released; a locked
    // array makes the call fail and leaves the variant as it was.
    if (!(pvarg->vt & VT_BYREF)) {
        if (pvarg->vt & VT_ARRAY) {
            HRESULT hr = SafeArrayDestroy(pvarg->parray);
            if (FAILED(hr)) return hr;
        } else if (pvarg->vt == VT_BSTR) {
            SysFreeString(pvarg->bstrVal);
        } else if ((pvarg->vt == VT_UNKNOWN || pvarg->vt == VT_DISPATCH) && pvarg->punkVal) {
            pvarg->punkVal->Release();
        }
    }
    VariantInit(pvarg);
    return S_OK;
}

STDAPI VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
    if (!pvargDest || !pvargSrc) return E_INVALIDARG;
    if (!KnownType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
    // Returns before clearing, since clearing the destination would free the source.
    if (pvargDest == pvargSrc) return S_OK;
    HRESULT hr = VariantClear(pvargDest);
    if (FAILED(hr)) return hr;
    // A shallow copy first, then the owned member is replaced by its own copy or given an extra
    // reference.
    VARIANT copy = *pvargSrc;
    if (!(copy.vt & VT_BYREF)) {
        if (copy.vt & VT_ARRAY) {
            hr = SafeArrayCopy(pvargSrc->parray, &copy.parray);
            if (FAILED(hr)) return hr;
        } else if (copy.vt == VT_BSTR && pvargSrc->bstrVal) {
            // Copies by byte length, so an odd byte count and embedded NULs survive.
            copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(pvargSrc->bstrVal),
                                                 SysStringByteLen(pvargSrc->bstrVal));
            // The destination was already cleared, so on this failure it stays VT_EMPTY.
            if (!copy.bstrVal) return E_OUTOFMEMORY;
        } else if ((copy.vt == VT_UNKNOWN || copy.vt == VT_DISPATCH) && copy.punkVal) {
            copy.punkVal->AddRef();
        }
    }
    *pvargDest = copy;
    return S_OK;
}

namespace {

// The text of a value of the given plain type stored at p; false when the type has no text.
bool ValueText(VARTYPE vt, const void* p, USHORT flags, std::string* text) {
    // 64 characters hold any 64-bit integer in decimal and the shortest round-trip form of a float
    // or double.
    char buffer[64];
    std::to_chars_result r{buffer, std::errc()};
    auto number = [&](auto value) { r = std::to_chars(buffer, buffer + sizeof buffer, value); };
    switch (vt) {
        case VT_EMPTY:
            text->clear();
            return true;
        case VT_I1:
            number(*static_cast<const signed char*>(p));
            break;
        case VT_UI1:
            number(*static_cast<const unsigned char*>(p));
            break;
        case VT_I2:
            number(*static_cast<const SHORT*>(p));
            break;
        case VT_UI2:
            number(*static_cast<const USHORT*>(p));
            break;
        case VT_I4:
            number(*static_cast<const LONG*>(p));
            break;
        case VT_UI4:
            number(*static_cast<const ULONG*>(p));
            break;
        case VT_INT:
            number(*static_cast<const INT*>(p));
            break;
        case VT_UINT:
            number(*static_cast<const UINT*>(p));
            break;
        case VT_I8:
            number(*static_cast<const LONGLONG*>(p));
            break;
        case VT_UI8:
            number(*static_cast<const ULONGLONG*>(p));
            break;
        case VT_R4:
            number(*static_cast<const FLOAT*>(p));
            break;
        case VT_R8:
            number(*static_cast<const DOUBLE*>(p));
            break;
        case VT_BOOL: {
            // Any non-zero VARIANT_BOOL counts as true; VARIANT_ALPHABOOL picks the words over the
            // numeric -1 and 0.
            const bool on = *static_cast<const VARIANT_BOOL*>(p) != VARIANT_FALSE;
            *text = (flags & VARIANT_ALPHABOOL) ? (on ? "True" : "False") : (on ? "-1" : "0");
            return true;
        }
        default:
            return false;
    }
    if (r.ec != std::errc()) return false;
    text->assign(buffer, r.ptr);
    return true;
}

}  // namespace

STDAPI VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags,
                         VARTYPE vt) {
    if (!pvargDest || !pvarSrc) return E_INVALIDARG;
    // Conversion to BSTR is the only target supported.
    if (vt != VT_BSTR) return DISP_E_BADVARTYPE;
    const VARIANT* src = pvarSrc;
    // One level of VT_VARIANT reference is followed to the variant it points at.
    if (src->vt == (VT_VARIANT | VT_BYREF)) {
        src = src->pvarVal;
        // A reference to a reference is not a value a caller can mean.
        if (!src || (src->vt == (VT_VARIANT | VT_BYREF))) return DISP_E_TYPEMISMATCH;
    }
    if (src->vt & VT_ARRAY) return DISP_E_TYPEMISMATCH;
    const VARTYPE type = src->vt & VT_TYPEMASK;
    const void* value = &src->llVal;  // every plain value starts at the union's start
    // A by-reference value is read through byref with the same type dispatch as a direct one.
    if (src->vt & VT_BYREF) {
        if (!src->byref) return DISP_E_TYPEMISMATCH;
        value = src->byref;
    }
    BSTR converted = nullptr;
    if (type == VT_BSTR) {
        BSTR original = *static_cast<const BSTR*>(value);
        // A BSTR source is duplicated with its full length; a null BSTR becomes an empty, non-null
        // string.
        converted = SysAllocStringLen(original, original ? SysStringLen(original) : 0);
    } else {
        std::string text;
        // A reference to VT_EMPTY has no value to read.
        if (type == VT_EMPTY && (src->vt & VT_BYREF)) return DISP_E_TYPEMISMATCH;
        if (!ValueText(type, value, wFlags, &text)) return DISP_E_TYPEMISMATCH;
        // Decimal digits, signs, points and letters only: ASCII, one code unit per byte.
        std::u16string wide(text.begin(), text.end());
        converted = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    }
    // The new string exists before the destination is cleared, so pvargDest may be pvarSrc, and
    // any failure up to here leaves the destination unchanged.
    if (!converted) return E_OUTOFMEMORY;
    HRESULT hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
        SysFreeString(converted);
        return hr;
    }
    pvargDest->vt = VT_BSTR;
    pvargDest->bstrVal = converted;
    return S_OK;
}
