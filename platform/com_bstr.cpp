// BSTR (a 32-bit byte count, the UTF-16 code units, a NUL code unit) and the UTF-8 / UTF-16
// conversions behind the Win32 code-page functions.
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "tw_comauto.h"

namespace {

// Size of the byte-count prefix that sits just before the pointer handed out as a BSTR.
constexpr size_t kPrefix = sizeof(uint32_t);

// The block holds the prefix, the bytes and two NUL bytes; malloc's alignment keeps the text
// aligned for char16_t.
BSTR AllocBytes(const void* data, size_t bytes) {
    // Keeps bytes at most 2^32 - 1 - 6, so the stored 32-bit count holds the length and the
    // prefix, text and two NUL bytes fit the same range.
    if (bytes > std::numeric_limits<uint32_t>::max() - kPrefix - 2) return nullptr;
    auto* block = static_cast<uint8_t*>(std::malloc(kPrefix + bytes + 2));
    if (!block) return nullptr;
    const uint32_t count = static_cast<uint32_t>(bytes);
    std::memcpy(block, &count, kPrefix);
    // A null source gives a zero-filled text of the requested length instead of a failure.
    if (data)
        std::memcpy(block + kPrefix, data, bytes);
    else
        std::memset(block + kPrefix, 0, bytes);
    // Two zero bytes end the text with a NUL code unit; a byte length from SysAllocStringByteLen
    // may be odd, and the pair still follows the last byte.
    block[kPrefix + bytes] = 0;
    block[kPrefix + bytes + 1] = 0;
    // The BSTR points past the prefix; SysFreeString and SysStringByteLen step back over it.
    return reinterpret_cast<BSTR>(block + kPrefix);
}

// Counts code units up to the first NUL; s must not be null.
size_t WideLength(const OLECHAR* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// All four accepted code pages are converted as UTF-8 by the functions below; any other is
// refused.
bool KnownCodePage(UINT cp) {
    return cp == CP_ACP || cp == CP_OEMCP || cp == CP_THREAD_ACP || cp == CP_UTF8;
}

// One UTF-8 sequence at s[i..end): the code point, or U+FFFD for a malformed sequence (which
// then consumes one byte, so the rest resynchronises).
char32_t DecodeUtf8(const unsigned char* s, size_t end, size_t* i) {
    const unsigned char b = s[*i];
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b < 0x80) {
        ++*i;
        return b;
    } else if ((b & 0xE0) == 0xC0) {
        extra = 1, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3, cp = b & 0x07, min = 0x10000;
    } else {
        ++*i;
        return 0xFFFD;
    }
    // A lead byte needing extra continuation bytes requires *i + extra < end. Example: 0xE2 at the
    // last-but-one position has only one byte after it, so it yields U+FFFD.
    if (*i + static_cast<size_t>(extra) >= end) {  // cut short by the end of the text
        ++*i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char c = s[*i + static_cast<size_t>(k)];
        if ((c & 0xC0) != 0x80) {
            ++*i;
            return 0xFFFD;
        }
        cp = cp << 6 | (c & 0x3F);
    }
    // Overlong forms (below min), values past U+10FFFF and surrogate code points are refused, each
    // consuming only the lead byte.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++*i;
        return 0xFFFD;
    }
    *i += static_cast<size_t>(extra) + 1;
    return cp;
}

std::u16string Utf8ToUtf16(const char* s, size_t n) {
    std::u16string out;
    out.reserve(n);
    const auto* u = reinterpret_cast<const unsigned char*>(s);
    size_t i = 0;
    while (i < n) {
        char32_t cp = DecodeUtf8(u, n, &i);
        // Code points above U+FFFF become a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving
        // 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(const char16_t* s, size_t n, bool* usedDefault) {
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        char32_t cp = s[i];
        // A high surrogate followed by a low one joins into one code point; any other surrogate,
        // lone or out of order, becomes U+FFFD and sets usedDefault.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
            if (usedDefault) *usedDefault = true;
        }
        // The encoded length follows the code point: one byte below 0x80, two below 0x800, three
        // below 0x10000, four above.
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

}  // namespace

// Null gives null; the length is measured up to the first NUL.
STDAPI_(BSTR) SysAllocString(const OLECHAR* psz) {
    if (!psz) return nullptr;
    return AllocBytes(psz, WideLength(psz) * sizeof(OLECHAR));
}

// pch may be null, which gives cch zeroed code units.
STDAPI_(BSTR) SysAllocStringLen(const OLECHAR* pch, UINT cch) {
    return AllocBytes(pch, static_cast<size_t>(cch) * sizeof(OLECHAR));
}

STDAPI_(BSTR) SysAllocStringByteLen(LPCSTR psz, UINT len) { return AllocBytes(psz, len); }

// Allocates before freeing, so on failure the old string stays in place; a null psz frees the old
// string and stores null.
STDAPI_(INT) SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
    if (!pbstr) return FALSE;
    BSTR fresh = SysAllocString(psz);
    if (psz && !fresh) return FALSE;
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return TRUE;
}

STDAPI_(void) SysFreeString(BSTR bstr) {
    if (bstr) std::free(reinterpret_cast<uint8_t*>(bstr) - kPrefix);
}

// The prefix is read with memcpy, so no aligned 32-bit access is needed; null counts as empty.
STDAPI_(UINT) SysStringByteLen(BSTR bstr) {
    if (!bstr) return 0;
    uint32_t count;
    std::memcpy(&count, reinterpret_cast<const uint8_t*>(bstr) - kPrefix, kPrefix);
    return count;
}

// An odd byte count rounds down to whole code units.
STDAPI_(UINT) SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / sizeof(OLECHAR); }

// dwFlags is not read. A negative cbMultiByte counts the terminating NUL, so the result counts its
// code unit too; cchWideChar of 0 only asks for the size.
TWAPI int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr,
                                     int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar) {
    if (!KnownCodePage(CodePage)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!lpMultiByteStr || cbMultiByte == 0 || cchWideChar < 0 ||
        (cchWideChar > 0 && !lpWideCharStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t n = cbMultiByte < 0 ? std::strlen(lpMultiByteStr) + 1 : size_t(cbMultiByte);
    std::u16string wide = Utf8ToUtf16(lpMultiByteStr, n);
    if (wide.size() > size_t(std::numeric_limits<int>::max())) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (cchWideChar == 0) return static_cast<int>(wide.size());
    // When the buffer is too small nothing is written.
    if (wide.size() > size_t(cchWideChar)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpWideCharStr, wide.data(), wide.size() * sizeof(char16_t));
    return static_cast<int>(wide.size());
}

// dwFlags and lpDefaultChar are not read; unpaired surrogates become U+FFFD, and lpUsedDefaultChar
// reports that even for a size-only query.
TWAPI int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr,
                                     int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
                                     LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar) {
    if (!KnownCodePage(CodePage)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!lpWideCharStr || cchWideChar == 0 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !lpMultiByteStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t n = cchWideChar < 0 ? WideLength(lpWideCharStr) + 1 : size_t(cchWideChar);
    bool usedDefault = false;
    std::string narrow = Utf16ToUtf8(lpWideCharStr, n, &usedDefault);
    if (lpUsedDefaultChar) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
    if (narrow.size() > size_t(std::numeric_limits<int>::max())) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (cbMultiByte == 0) return static_cast<int>(narrow.size());
    if (narrow.size() > size_t(cbMultiByte)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpMultiByteStr, narrow.data(), narrow.size());
    return static_cast<int>(narrow.size());
}
