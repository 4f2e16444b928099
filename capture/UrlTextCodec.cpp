/*
 * Converts texts for the URL/Text Converter between plain bytes and their URL-escaped, Base64 and
 * hexadecimal forms. Encoders walk the input one byte, or one three-byte group, at a time and
 * append to a string reserved up front. Strict decoders stop with nothing at the first bad
 * character, while the lenient Base64 decoder skips anything outside the alphabet. URL decoding is
 * handed to PercentDecode, and both URL directions give nothing once the result would pass
 * kUrlConvertMaxLength. The helpers in the unnamed namespace serve these functions; Base64Value is
 * also declared in the header.
 */
#include "UrlTextCodec.h"

#include <array>
#include <cstdint>
#include <vector>

#include "HttpHelpersText.h"

namespace {

// True for each byte UrlEncodeText escapes: all bytes from 0x01 to 0x20 and from 0x7F up, plus the
// listed single bytes and short ranges. A zero byte and "%" (0x25) lie outside every range and are
// copied unchanged.
bool IsUnsafeUrlByte(unsigned char b) {
    return (b >= 0x01 && b <= 0x20) || (b >= 0x22 && b <= 0x24) || b == 0x26 || b == 0x2B ||
           b == 0x2C || (b >= 0x3B && b <= 0x40) || (b >= 0x5B && b <= 0x5E) || b == 0x60 ||
           (b >= 0x7B && b <= 0x7D) || b >= 0x7F;
}

// Value of one hexadecimal digit of either case, or -1 so that HexDecodeText can reject the pair.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Appends one four-character group for n bytes (1 to 3) at in; bytes past n are never read and
// count as zero. Example: n = 1 with byte 0x4D gives group 0x4D0000, whose top two 6-bit fields
// are 19 and 16, so "TQ==" is appended.
void AppendBase64Group(std::string& out, const unsigned char* in, std::size_t n) {
    const uint32_t group = (uint32_t{in[0]} << 16) | (n > 1 ? uint32_t{in[1]} << 8 : 0) |
                           (n > 2 ? uint32_t{in[2]} : 0);
    out += kBase64Alphabet[(group >> 18) & 63];
    out += kBase64Alphabet[(group >> 12) & 63];
    out += n > 1 ? kBase64Alphabet[(group >> 6) & 63] : '=';
    out += n > 2 ? kBase64Alphabet[group & 63] : '=';
}

}  // namespace

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::optional<std::string> UrlEncodeText(std::string_view text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (IsUnsafeUrlByte(b)) {
            out += '%';
            out += kDigits[b >> 4];
            out += kDigits[b & 15];
        } else {
            out += c;
        }
        // Checked after every byte, so an over-long result stops early instead of being built in
        // full; an input of exactly kUrlConvertMaxLength unescaped bytes still passes.
        if (out.size() > kUrlConvertMaxLength) return std::nullopt;
    }
    return out;
}

std::optional<std::string> UrlDecodeText(std::string_view text) {
    // PercentDecode reads up to a NUL, so a text holding one is cut there, as the box shows it.
    const std::string source(text.substr(0, text.find('\0')));
    // The result keeps required - 1 bytes, so required includes one byte past the decoded text;
    // the extra slot in the buffer leaves room for it.
    std::vector<char> target(kUrlConvertMaxLength + 1);
    int required = 0;
    if (!PercentDecode(source.c_str(), target.data(), &required, static_cast<int>(target.size())))
        return std::nullopt;
    return std::string(target.data(), static_cast<std::size_t>(required - 1));
}

std::string Base64EncodeLines(std::string_view bytes) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::string out;
    out.reserve(bytes.size() / 57 * 78 + 80);
    std::size_t i = 0;
    // Each full 57-byte chunk becomes 19 groups, 76 characters, then CR LF. Example: 60 bytes give
    // one 78-character line and then 4 characters for the last 3 bytes; exactly 57 bytes end with
    // CR LF and nothing after it.
    for (; i + 57 <= bytes.size(); i += 57) {
        for (std::size_t j = 0; j < 57; j += 3) AppendBase64Group(out, in + i + j, 3);
        out += "\r\n";
    }
    for (; i < bytes.size(); i += 3) AppendBase64Group(out, in + i, std::min<std::size_t>(3, bytes.size() - i));
    return out;
}

// Gathers six bits per alphabet character and emits three bytes for every four characters.
std::string Base64DecodeLenient(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    uint32_t group = 0;
    int count = 0;
    for (char c : text) {
        const int v = Base64Value(c);
        if (v < 0) continue;
        group = (group << 6) | static_cast<uint32_t>(v);
        if (++count == 4) {
            out += static_cast<char>((group >> 16) & 0xFF);
            out += static_cast<char>((group >> 8) & 0xFF);
            out += static_cast<char>(group & 0xFF);
            group = 0;
            count = 0;
        }
    }
    // Two leftover characters give one byte, three give two, one gives none. Example: "TQ" leaves
    // group = 19 << 6 | 16 = 1232, and 1232 >> 4 = 77, the byte 0x4D.
    if (count == 2) {
        out += static_cast<char>((group >> 4) & 0xFF);
    } else if (count == 3) {
        out += static_cast<char>((group >> 10) & 0xFF);
        out += static_cast<char>((group >> 2) & 0xFF);
    }
    return out;
}

std::string HexEncodeBytes(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

std::optional<std::string> HexDecodeText(std::string_view text) {
    // An odd length is refused before any pair is read, so text[i + 1] is always in range.
    if (text.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
    }
    return out;
}
