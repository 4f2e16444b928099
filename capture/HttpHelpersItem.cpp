/*
 * Derives grid values and grouping keys from an HttpItem: duration and speed from its times and
 * sizes, and trimmed keys for method, status, domain and content type. When markEmpty is set,
 * "[Empty]" stands in for a blank key. HashLowerCase hashes text without regard to case.
 */
#include "HttpHelpersItem.h"

#include <climits>

#include "HttpHelpersHeaders.h"
#include "HttpHelpersText.h"
#include "SuperFastHash.h"

namespace {

std::string MakeKey(std::string_view value, bool markEmpty) {
    std::string key = Trim(value);
    if (key.empty() && markEmpty) return "[Empty]";
    return key;
}

}  // namespace

double GetDurationSec(const HttpItem* item) {
    // An end time of 0 gives 0 seconds instead of a duration.
    if (item == nullptr || item->Times.GetEndTime() == 0) return 0.0;
    return static_cast<double>(item->Times.GetDurationMs()) / 1000.0;
}

double GetSpeed(const HttpItem* item) {
    const double seconds = GetDurationSec(item);
    // This check also covers a null item, because GetDurationSec returns 0 for it, so item is
    // dereferenced below only when it is non-null.
    if (seconds == 0.0) return 0.0;
    // Summed in double: four int32 sizes and two lengths could overflow a 32-bit sum.
    const double bytes = static_cast<double>(item->ResponseContentSize) +
                         static_cast<double>(item->ResponseHeader.size()) +
                         static_cast<double>(item->RequestContentSize) +
                         static_cast<double>(item->RequestHeader.size());
    // The result is bytes per second. For example, 3000 bytes over 1.5 s gives 2000.
    return bytes / seconds;
}

std::string GetMethodKey(const HttpItem* item, bool markEmpty) {
    return item == nullptr ? "" : MakeKey(item->Method, markEmpty);
}

std::string GetStatusKey(const HttpItem* item, bool markEmpty) {
    return item == nullptr ? "" : MakeKey(item->Status, markEmpty);
}

std::string GetDomainKey(const HttpItem* item, bool markEmpty) {
    if (item == nullptr) return "";
    std::string host = ReplaceAll(item->Host, "www.", "");
    for (std::string_view prefix : {"www1.", "www2.", "www3."}) host = ReplaceAll(host, prefix, "");
    return MakeKey(host, markEmpty);
}

std::string GetContentTypeKey(const HttpItem* item, bool markEmpty) {
    if (item == nullptr) return "";
    std::string type = GetHeaderValue(item->ResponseHeader, "content-type:");
    const size_t semicolon = type.find(';');
    // Cutting at ';' drops parameters, so "text/html; charset=utf-8" gives "text/html".
    // GetHeaderValue has already lower-cased the value.
    if (semicolon != std::string::npos) type.resize(semicolon);
    return MakeKey(type, markEmpty);
}

uint32_t HashLowerCase(std::string_view text) {
    const std::string lower = LowerCase(text);
    // The hash takes an int length; longer texts hash their first INT_MAX bytes.
    const int length =
        lower.size() > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(lower.size());
    // Lower-casing first gives texts that differ only in case the same hash.
    return SuperFastHash(lower.data(), length);
}
