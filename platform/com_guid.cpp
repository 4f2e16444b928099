// Identifiers in their braced text form, task memory, fresh identifiers.
#include <sys/random.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tw_comtypes.h"

namespace {

int HexDigit(OLECHAR c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Reads `digits` hex digits at text[*pos]; false on anything else.
bool ReadHex(LPCOLESTR text, size_t* pos, int digits, uint32_t* out) {
    uint32_t value = 0;
    for (int i = 0; i < digits; ++i) {
        // Reading stops at the first non-digit, including the NUL at the text's end, so a short
        // text is never read past its terminator.
        int d = HexDigit(text[*pos]);
        if (d < 0) return false;
        value = value << 4 | static_cast<uint32_t>(d);
        ++*pos;
    }
    *out = value;
    return true;
}

bool Expect(LPCOLESTR text, size_t* pos, OLECHAR c) {
    if (text[*pos] != c) return false;
    ++*pos;
    return true;
}

// Accepts exactly the braced 8-4-4-4-12 digit form in either case with nothing after the brace;
// guid is written only on success.
bool ParseGuid(LPCOLESTR text, GUID* guid) {
    if (!text) return false;
    size_t pos = 0;
    uint32_t v = 0;
    GUID g{};
    if (!Expect(text, &pos, u'{') || !ReadHex(text, &pos, 8, &v)) return false;
    g.Data1 = v;
    if (!Expect(text, &pos, u'-') || !ReadHex(text, &pos, 4, &v)) return false;
    g.Data2 = static_cast<uint16_t>(v);
    if (!Expect(text, &pos, u'-') || !ReadHex(text, &pos, 4, &v)) return false;
    g.Data3 = static_cast<uint16_t>(v);
    if (!Expect(text, &pos, u'-')) return false;
    // Data4's eight bytes are read as two pairs, a dash, then six pairs.
    for (int i = 0; i < 8; ++i) {
        if (i == 2 && !Expect(text, &pos, u'-')) return false;
        if (!ReadHex(text, &pos, 2, &v)) return false;
        g.Data4[i] = static_cast<uint8_t>(v);
    }
    if (!Expect(text, &pos, u'}') || text[pos] != 0) return false;
    *guid = g;
    return true;
}

}  // namespace

STDAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
    if (!pclsid) return E_INVALIDARG;
    // On failure the output is cleared here, while IIDFromString leaves its output untouched.
    if (!ParseGuid(lpsz, pclsid)) {
        *pclsid = GUID_NULL;
        return CO_E_CLASSSTRING;
    }
    return S_OK;
}

STDAPI IIDFromString(LPCOLESTR lpsz, LPIID lpiid) {
    if (!lpiid) return E_INVALIDARG;
    return ParseGuid(lpsz, lpiid) ? S_OK : E_INVALIDARG;
}

STDAPI_(int) StringFromGUID2(REFGUID g, LPOLESTR lpsz, int cchMax) {
    // The braced form is 38 characters plus a NUL, so a buffer under 39 units gives 0.
    if (!lpsz || cchMax < 39) return 0;
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                  g.Data4[5], g.Data4[6], g.Data4[7]);
    // The NUL is copied too; each ASCII char widens to one code unit.
    for (int i = 0; i < 39; ++i) lpsz[i] = static_cast<OLECHAR>(text[i]);
    return 39;
}

STDAPI StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) {
    if (!lplpsz) return E_INVALIDARG;
    *lplpsz = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(OLECHAR)));
    if (!*lplpsz) return E_OUTOFMEMORY;
    StringFromGUID2(rclsid, *lplpsz, 39);
    return S_OK;
}

STDAPI CoCreateGuid(GUID* pguid) {
    if (!pguid) return E_INVALIDARG;
    uint8_t bytes[16];
    size_t got = 0;
    // getrandom may return fewer bytes than asked; the loop fills the rest, and a zero or negative
    // result ends with E_FAIL.
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0) return E_FAIL;
        got += static_cast<size_t>(n);
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    // Bytes 0 to 3, 4 to 5 and 6 to 7 are read big-endian, so the version nibble set in byte 6 is
    // the first digit of Data3 in the text form.
    pguid->Data1 = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
                   static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
    pguid->Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
    pguid->Data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
    std::memcpy(pguid->Data4, bytes + 8, 8);
    return S_OK;
}

// A zero-size request still asks for one byte, so an empty allocation does not return null by
// itself.
STDAPI_(LPVOID) CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb ? cb : 1); }
STDAPI_(LPVOID) CoTaskMemRealloc(LPVOID pv, SIZE_T cb) { return std::realloc(pv, cb ? cb : 1); }
STDAPI_(void) CoTaskMemFree(LPVOID pv) { std::free(pv); }
