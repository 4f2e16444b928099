/*
 * Decodes Base64 text into bytes, skipping spaces, tabs and line ends. It returns nullopt for a
 * character outside the alphabet, a character after padding, or padding that does not complete the
 * last group.
 */
#include "Base64.h"

#include <cstdint>

#include "UrlTextCodec.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::optional<std::string> DecodeBase64(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3 + 3);
    uint32_t group = 0;
    int sextets = 0;
    int padding = 0;
    for (char c : text) {
        if (IsSpace(c)) {
            continue;
        }
        if (c == '=') {
            ++padding;
            continue;
        }
        const int sextet = Base64Value(c);
        if (sextet < 0 || padding > 0) {
            return std::nullopt;
        }
        // Each character adds six bits; four of them fill 24 bits, which are emitted as three
        // bytes.
        group = (group << 6) | static_cast<uint32_t>(sextet);
        if (++sextets == 4) {
            bytes.push_back(static_cast<char>(group >> 16));
            bytes.push_back(static_cast<char>(group >> 8));
            bytes.push_back(static_cast<char>(group));
            group = 0;
            sextets = 0;
        }
    }
    // A lone sextet cannot carry a byte; padding must complete the last group and nothing more.
    if (sextets == 1 || padding > 2 || (padding > 0 && sextets + padding != 4)) {
        return std::nullopt;
    }
    // Two leftover sextets hold 12 bits and give one byte, for example "QQ==". Three leftover
    // sextets hold 18 bits and give two bytes; the extra low bits are dropped.
    if (sextets == 2) {
        bytes.push_back(static_cast<char>(group >> 4));
    } else if (sextets == 3) {
        bytes.push_back(static_cast<char>(group >> 10));
        bytes.push_back(static_cast<char>(group >> 2));
    }
    return bytes;
}
