/*
 * Finds the scheme before the first "://" and checks its characters. It then cuts the authority at
 * the first '/', '?' or '#', drops credentials and port, and splits the rest into path and
 * query-plus-fragment.
 */
#include "UrlSplitter.h"

bool SplitUrl(std::string_view url, UrlParts* parts) {
    *parts = UrlParts{};
    const size_t schemeEnd = url.find("://");
    // A leading "://" has no scheme and is rejected.
    if (schemeEnd == std::string_view::npos || schemeEnd == 0) return false;
    for (char c : url.substr(0, schemeEnd)) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '+' || c == '-' || c == '.';
        if (!ok) return false;
    }
    std::string_view rest = url.substr(schemeEnd + 3);
    size_t authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    std::string_view tail = authorityEnd == std::string_view::npos ? std::string_view{}
                                                                   : rest.substr(authorityEnd);
    // Credentials end at the last '@' of the authority.
    if (size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);
    std::string_view host = authority;
    if (!host.empty() && host.front() == '[') {
        // An IPv6 literal keeps its brackets; only a port after them is cut.
        size_t close = host.find(']');
        if (close == std::string_view::npos) return false;
        host = host.substr(0, close + 1);
    } else if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
        host = host.substr(0, colon);
    }
    if (host.empty()) return false;
    // A tail of "/a?b#c" gives Path "/a" and ExtraInfo "?b#c".
    size_t extra = tail.find_first_of("?#");
    parts->Scheme = url.substr(0, schemeEnd);
    parts->Host = host;
    parts->Path = tail.substr(0, extra);
    if (extra != std::string_view::npos) parts->ExtraInfo = tail.substr(extra);
    return true;
}
