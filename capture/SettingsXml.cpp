/*
 * Encodes settings values as TinyXML attributes and reads them back. Numbers go through decimal
 * text, strings are first repaired to well-formed UTF-8, and match lists become a list element
 * with one child per item. The readers are lenient: they take a leading number, ignore the rest,
 * and fall back to a default for an absent attribute. A document written by the setters therefore
 * reads back to the same values.
 */
#include "SettingsXml.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>

#include "tw_comauto.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// TinyXML reads a document's text in steps as long as each lead byte announces: a value holding a
// malformed sequence (bytes of another code page, a character cut short) would take the closing
// quote into its last step when the document is read back, and the whole document would be
// refused, by this program at its next start and by the engine. Such sequences are written as
// U+FFFD; well-formed text keeps its bytes.
std::string WellFormedUtf8(const std::string& text) {
    // Pure ASCII is always well-formed, so it is returned without conversion.
    if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) return text;
    // Only the first INT32_MAX / 4 bytes are converted. Each UTF-16 unit re-encodes to at most
    // three bytes, so every count below stays within int.
    const int length = static_cast<int>(std::min<size_t>(text.size(), INT32_MAX / 4));
    // Without MB_ERR_INVALID_CHARS the conversion puts U+FFFD in place of each malformed sequence
    // instead of failing. For example, a lone byte 0xE9 comes back from the round trip as EF BF
    // BD.
    const int wideLength = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::u16string wide(static_cast<size_t>(wideLength), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), wideLength);
    const int narrowLength =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(narrowLength), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, out.data(), narrowLength, nullptr,
                        nullptr);
    return out;
}

}  // namespace

void SetIntAttribute(TiXmlElement* element, const char* name, int32_t value) {
    // Sixteen bytes hold the longest int32, "-2147483648", with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    element->SetAttribute(name, text);
}

void SetAddressAttribute(TiXmlElement* element, const char* name, uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(value));
    element->SetAttribute(name, text);
}

void SetStringAttribute(TiXmlElement* element, const char* name, const std::string& value) {
    element->SetAttribute(std::string(name), WellFormedUtf8(value));
}

bool ParseInt32Prefix(const char* text, int32_t& value) {
    while (IsBlank(*text)) ++text;
    bool negative = false;
    // The sign is consumed before a digit is required, so "+" or "-" alone returns false.
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    if (!IsDigit(*text)) return false;
    uint32_t magnitude = 0;
    // The magnitude wraps in uint32, and a minus then negates modulo 2^32, so "4294967295" and
    // "-1" both give -1.
    for (; IsDigit(*text); ++text) magnitude = magnitude * 10u + static_cast<uint32_t>(*text - '0');
    if (negative) magnitude = 0u - magnitude;
    value = static_cast<int32_t>(magnitude);
    return true;
}

uint32_t ParseUInt32Prefix(const char* text) {
    while (IsBlank(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    uint64_t magnitude = 0;
    for (; IsDigit(*text); ++text) {
        magnitude = magnitude * 10u + static_cast<uint64_t>(*text - '0');
        // Saturates as soon as the value passes 32 bits and returns before the sign is applied, so
        // "-99999999999" also yields 0xFFFFFFFF.
        if (magnitude > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    }
    uint32_t result = static_cast<uint32_t>(magnitude);
    // For example "-5" gives 0xFFFFFFFB, and text without digits gives 0.
    return negative ? 0u - result : result;
}

int32_t GetAttributeInt(const TiXmlElement* element, const char* name, int32_t def) {
    const char* text = element->Attribute(name);
    int32_t value = def;
    if (text && ParseInt32Prefix(text, value)) return value;
    return def;
}

uint32_t GetAttributeAddress(const TiXmlElement* element, const char* name) {
    const char* text = element->Attribute(name);
    return text ? ParseUInt32Prefix(text) : 0u;
}

std::string GetAttributeString(const TiXmlElement* element, const char* name,
                               const std::string& def) {
    // The std::string overload returns null only for an absent attribute, so an attribute that is
    // present but empty yields "" rather than def.
    const std::string* text = element->Attribute(std::string(name));
    return text ? *text : def;
}

void WriteMatchList(TiXmlElement* element, const char* listName, const MatchList& list,
                    const char* itemName) {
    // LinkEndChild hands each new element to its parent, which frees it with the document.
    auto* listElement = new TiXmlElement(listName);
    element->LinkEndChild(listElement);
    for (const MatchItem& item : list) {
        auto* itemElement = new TiXmlElement(itemName);
        listElement->LinkEndChild(itemElement);
        // Regex is written even when empty. Value is omitted when empty, and ReadMatchList reads
        // an absent Value back as "", so both forms give the same item.
        SetStringAttribute(itemElement, "Regex", item.Regex);
        if (!item.Value.empty()) SetStringAttribute(itemElement, "Value", item.Value);
    }
}

void ReadMatchList(const TiXmlElement* element, const char* listName, MatchList& list) {
    list.clear();
    const TiXmlElement* listElement = element->FirstChildElement(listName);
    if (!listElement) return;
    for (const TiXmlElement* item = listElement->FirstChildElement(); item;
         item = item->NextSiblingElement()) {
        MatchItem entry;
        entry.Regex = GetAttributeString(item, "Regex", "");
        entry.Value = GetAttributeString(item, "Value", "");
        list.push_back(std::move(entry));
    }
}
