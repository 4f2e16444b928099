#include "SearchText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>

int SearchText(const char* data, const char* pattern, int start, int end, int limit,
               bool matchCase) {
    if (!data || !pattern || *pattern == '\0') return -1;
    // A negative start would read in front of the caller's buffer.
    if (start < 0) return -1;
    const int64_t n = static_cast<int64_t>(std::strlen(pattern));
    // Bounds compare as unsigned, so a negative bound does not shrink the window below the other.
    const uint32_t w = std::min(static_cast<uint32_t>(end), static_cast<uint32_t>(limit));
    const int64_t window = static_cast<int32_t>(w);
    for (int64_t p = start; p < window - n + 1; ++p) {
        int64_t i = 0;
        for (; i < n; ++i) {
            const unsigned char d = static_cast<unsigned char>(data[p + i]);
            const unsigned char c = static_cast<unsigned char>(pattern[i]);
            if (d >= 0x80) break;
            if (matchCase ? d != c : std::tolower(d) != std::tolower(c)) break;
        }
        if (i == n) return static_cast<int>(p);
    }
    return -1;
}

double RoundTo3(double x) { return std::floor(x * 1000 + 0.5) / 1000; }
