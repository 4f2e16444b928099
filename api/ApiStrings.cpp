/*
 * Converts between wide OLE text and narrow std::string through the Windows code-page functions,
 * each direction measuring the length first and then filling a buffer of that size.
 */
#include "ApiStrings.h"

#include <limits>

std::string WideToNarrow(const OLECHAR* text) {
    if (!text || !text[0]) return {};
    const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), n, nullptr, nullptr);
    // Passing -1 as the length makes the count include the terminating NUL, so "ab" gives n = 3
    // and the string is cut back to 2.
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

BSTR NarrowToBstr(const std::string& text) {
    if (text.empty() || text.size() > size_t(std::numeric_limits<int>::max()))
        return SysAllocStringLen(nullptr, 0);
    const int size = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), size, nullptr, 0);
    BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(n > 0 ? n : 0));
    if (out && n > 0) MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), size, out, n);
    return out;
}
