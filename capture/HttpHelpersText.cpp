/*
 * Byte-wise trimming, ASCII lower-casing, substring replacement and percent-decoding over narrow
 * strings. Each function stands alone, and TrimView returns a view into the caller's text, so that
 * view lives only as long as the text.
 */
#include "HttpHelpersText.h"

bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view TrimView(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsWhiteSpace(text[begin])) ++begin;
    while (end > begin && IsWhiteSpace(text[end - 1])) --end;
    // An all-blank input leaves begin equal to end, giving an empty view.
    return text.substr(begin, end - begin);
}

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

std::string LowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    // Resuming after each match keeps hits non-overlapping: in "aaa" with from "aa" there is one
    // hit, at 0, and the last "a" is appended as it stands.
    for (size_t hit; (hit = text.find(from, pos)) != std::string_view::npos;
         pos = hit + from.size()) {
        out.append(text, pos, hit - pos);
        out.append(to);
    }
    out.append(text, pos);
    return out;
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

bool PercentDecode(const char* source, char* target, int* requiredLength, int capacity) {
    if (!source || !target) return false;
    bool ok = true;
    int n = 0;
    const char* p = source;
    while (*p) {
        if (n >= capacity) {
            // The buffer is full: only count what a large enough one would have needed.
            ok = false;
        } else if (ok) {
            if (*p == '%') {
                const int high = HexDigit(p[1]);
                // A bad first digit skips reading p[2], so a '%' just before the terminating NUL
                // never reads past it.
                const int low = high < 0 ? -1 : HexDigit(p[2]);
                if (high < 0 || low < 0) {
                    ok = false;
                    break;
                }
                target[n] = static_cast<char>(high * 16 + low);
                // Steps over the two hex digits; the ++p below steps over the '%'.
                p += 2;
            } else {
                target[n] = *p;
            }
        }
        ++n;
        ++p;
    }
    if (ok && n < capacity) target[n] = '\0';
    // Counts the NUL too: "a%41" decodes to "aA", so n is 2 and 3 is required.
    if (requiredLength) *requiredLength = n + 1;
    return ok && n + 1 <= capacity;
}
