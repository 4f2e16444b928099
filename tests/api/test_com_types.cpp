// The automation types of the COM subset: BSTR, text conversion, VARIANT, byte arrays and the
// braced identifier form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tw_com.h"

namespace {

// SysAllocString copies five UTF-16 units (é is one unit), so the length is 5 and the byte length
// is 10, five times two. The four bytes just before the returned pointer hold that byte count, and
// a NUL unit sits at index 5, past the text.
TEST(Bstr, LengthPrefixAndTerminator) {
    BSTR s = SysAllocString(u"h\u00e9llo");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 5u);
    EXPECT_EQ(SysStringByteLen(s), 10u);
    uint32_t prefix = 0;
    std::memcpy(&prefix, reinterpret_cast<const char*>(s) - 4, 4);
    EXPECT_EQ(prefix, 10u) << "clients read the byte count in front of the text";
    EXPECT_EQ(s[5], 0);
    SysFreeString(s);

    // Embedded NULs and odd byte counts survive; a null BSTR is the empty string.
    BSTR n = SysAllocStringLen(u"a\0b", 3);
    // SysAllocStringLen copies exactly the count it is given, so the NUL at index 1 is kept and
    // the length is 3, not 1.
    EXPECT_EQ(SysStringLen(n), 3u);
    EXPECT_EQ(n[1], 0);
    // SysAllocStringByteLen takes a byte count, and the byte length stays 3 rather than being
    // rounded to whole UTF-16 units.
    BSTR odd = SysAllocStringByteLen("abc", 3);
    EXPECT_EQ(SysStringByteLen(odd), 3u);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    // SysReAllocString replaces the string behind n and returns TRUE, so n now has length 2 and is
    // the one freed below.
    EXPECT_TRUE(SysReAllocString(&n, u"xy"));
    EXPECT_EQ(SysStringLen(n), 2u);
    SysFreeString(n);
    SysFreeString(odd);
    SysFreeString(nullptr);
}

// Each case pairs UTF-8 input with the UTF-16 it must decode to. Each rejected byte gets its own
// U+FFFD: the cut E2 82 gives two, and so does the overlong C0 AF.
TEST(TextConversion, Utf8AndUtf16BothWays) {
    struct Case {
        const char* name;
        std::string narrow;
        std::u16string wide;
    } cases[] = {
        {"ascii", "GET /", u"GET /"},
        {"two-byte", "caf\xc3\xa9", u"caf\u00e9"},
        {"astral pair", "\xf0\x9f\x98\x80", u"\U0001F600"},
        {"invalid byte",
         "a\xff"
         "b",
         u"a\uFFFDb"},
        {"cut sequence at the end", "a\xe2\x82", u"a\uFFFD\uFFFD"},
        {"overlong form", "\xc0\xaf", u"\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        // This is the first of two passes: a null output with size 0 returns the number of units
        // needed, for example 2 for the astral pair, which is a surrogate pair. The input length
        // is given, so no terminator is counted or written.
        int n = MultiByteToWideChar(CP_ACP, 0, c.narrow.data(), int(c.narrow.size()), nullptr, 0);
        std::u16string wide(size_t(n), u'\0');
        // The second pass uses CP_THREAD_ACP, and the test expects it to decode the same UTF-8 as
        // CP_ACP.
        MultiByteToWideChar(CP_THREAD_ACP, 0, c.narrow.data(), int(c.narrow.size()), wide.data(),
                            n);
        EXPECT_EQ(wide, c.wide) << c.name;
    }
    // An unpaired surrogate becomes the replacement character, and says so.
    const char16_t lone[] = {u'x', 0xD800, u'y', 0};
    char out[16] = {};
    BOOL usedDefault = FALSE;
    // A length of -1 makes the input NUL-terminated and counts the terminator: x (1) + U+FFFD (3
    // bytes) + y (1) + NUL (1) = 6.
    int n = WideCharToMultiByte(CP_ACP, 0, lone, -1, out, sizeof out, nullptr, &usedDefault);
    EXPECT_EQ(n, 6);  // x, three bytes, y, NUL
    EXPECT_STREQ(out, "x\xef\xbf\xbdy");
    EXPECT_TRUE(usedDefault);
    // Too small a buffer is an error, not a cut string.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abcdef", -1, out, 3, nullptr, nullptr), 0);
    // The 3-byte buffer cannot hold "abcdef" plus its NUL (7 bytes), so the call returns 0 and
    // sets ERROR_INSUFFICIENT_BUFFER. The test reads the error right after that call.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

// A vector of 70000 elements with lower bound 0 has upper bound 69999, the last index written
// below.
TEST(SafeArray, BytesWithBoundsAndLocks) {
    SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, 0, 70000);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(SafeArrayGetDim(a), 1u);
    EXPECT_EQ(SafeArrayGetElemsize(a), 1u);
    LONG lo = -1, hi = -1;
    EXPECT_EQ(SafeArrayGetLBound(a, 1, &lo), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(a, 1, &hi), S_OK);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 69999);
    // A one-dimensional array has no dimension 2.
    EXPECT_EQ(SafeArrayGetUBound(a, 2, &hi), DISP_E_BADINDEX);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(a, &data), S_OK);
    static_cast<uint8_t*>(data)[69999] = 0xAB;
    // SafeArrayAccessData holds a lock, so destroying the array is refused while the data is in
    // use. The array stays valid, and v takes it over later.
    EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED) << "destroying data in use";
    EXPECT_EQ(SafeArrayUnaccessData(a), S_OK);
    // With no lock left, a second unlock is refused rather than taking the count below zero.
    EXPECT_EQ(SafeArrayUnaccessData(a), E_UNEXPECTED);

    SAFEARRAY* empty = SafeArrayCreateVector(VT_UI1, 0, 0);
    ASSERT_NE(empty, nullptr);
    // An empty vector's upper bound is its lower bound minus one: 0 - 1 = -1.
    EXPECT_EQ(SafeArrayGetUBound(empty, 1, &hi), S_OK);
    EXPECT_EQ(hi, -1);
    EXPECT_EQ(SafeArrayCreateVector(VT_BSTR, 0, 4), nullptr) << "only byte arrays are supported";

    // A variant owns its array: copying duplicates it, clearing frees it.
    VARIANT v, copy;
    VariantInit(&v);
    VariantInit(&copy);
    // v now owns a, which is unlocked since the call above. VariantClear(&v) frees a, so a is
    // never destroyed on its own.
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = a;
    ASSERT_EQ(VariantCopy(&copy, &v), S_OK);
    // VariantCopy makes a deep copy: a different array holding the same bytes, including the 0xAB
    // at index 69999.
    ASSERT_NE(copy.parray, a);
    EXPECT_EQ(static_cast<uint8_t*>(copy.parray->pvData)[69999], 0xAB);
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(VariantClear(&copy), S_OK);
    EXPECT_EQ(SafeArrayDestroy(empty), S_OK);
}

TEST(Variant, StringsAreOwnedReferencesAreNot) {
    VARIANT s, c, r;
    VariantInit(&s);
    VariantInit(&c);
    VariantInit(&r);
    s.vt = VT_BSTR;
    s.bstrVal = SysAllocString(u"text");
    ASSERT_EQ(VariantCopy(&c, &s), S_OK);
    EXPECT_NE(c.bstrVal, s.bstrVal);
    EXPECT_EQ(SysStringLen(c.bstrVal), 4u);
    // A VT_BYREF variant only points at s. Clearing r empties r but leaves s's string alive, still
    // 4 units long.
    r.vt = VT_VARIANT | VT_BYREF;
    r.pvarVal = &s;
    EXPECT_EQ(VariantClear(&r), S_OK);  // a reference frees nothing
    EXPECT_EQ(SysStringLen(s.bstrVal), 4u);
    EXPECT_EQ(VariantClear(&s), S_OK);
    EXPECT_EQ(VariantClear(&c), S_OK);
    VARIANT bad;
    VariantInit(&bad);
    // 0x0FFE is not a known type, so the clear is refused.
    bad.vt = 0x0FFE;
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
    // The 24 bytes are an 8-byte header (vt and three reserved words) followed by a 16-byte union.
    static_assert(sizeof(VARIANT) == 24, "the 64-bit Windows layout");
}

TEST(Guid, BracedTextRoundTrip) {
    const GUID g =
        TW_GUID_INIT(0x01234567, 0x89AB, 0xCDEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF);
    OLECHAR text[39];
    // The braced form is 38 characters, and the return value of 39 counts the NUL. A 38-unit
    // buffer has no room for it, so that call returns 0.
    ASSERT_EQ(StringFromGUID2(g, text, 39), 39);
    EXPECT_EQ(std::u16string(text), u"{01234567-89AB-CDEF-0123-456789ABCDEF}");
    EXPECT_EQ(StringFromGUID2(g, text, 38), 0);
    GUID back{};
    // Parsing accepts lowercase hex digits.
    EXPECT_EQ(CLSIDFromString(u"{01234567-89ab-cdef-0123-456789abcdef}", &back), S_OK);
    EXPECT_TRUE(IsEqualGUID(back, g));
    // These are refused, in order: no braces, one digit short, one digit extra, a non-hex G, and
    // empty text.
    for (const char16_t* bad :
         {u"01234567-89AB-CDEF-0123-456789ABCDEF", u"{01234567-89AB-CDEF-0123-456789ABCDE}",
          u"{01234567-89AB-CDEF-0123-456789ABCDEFF}", u"{0123456G-89AB-CDEF-0123-456789ABCDEF}",
          u""})
        EXPECT_EQ(CLSIDFromString(bad, &back), CO_E_CLASSSTRING);
    GUID a{}, b{};
    ASSERT_EQ(CoCreateGuid(&a), S_OK);
    ASSERT_EQ(CoCreateGuid(&b), S_OK);
    EXPECT_FALSE(IsEqualGUID(a, b));
    // The top four bits of the 16-bit Data3 hold the version, so shifting right by 12 leaves just
    // those bits.
    EXPECT_EQ(a.Data3 >> 12, 4) << "random identifiers are version 4";
}

}  // namespace
