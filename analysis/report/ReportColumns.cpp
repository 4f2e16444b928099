/*
 * Holds the report's column texts and numbers, and the process-wide sort state: a sort code and
 * six custom header names. A sort maps each item to a ReportSortKey variant, with A..Z folded for
 * texts. SortReportItems computes each key once and stable-sorts an index order, while
 * CompareForReportSort rebuilds both keys on every call. Codes 13 to 18 read the custom names at
 * index code minus 13: 0 to 2 for request headers, 3 to 5 for response headers.
 */
#include "ReportColumns.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "HttpHelpersHeaders.h"
#include "HttpHelpersItem.h"

namespace {

// Indexed by column type minus 1. The first title is "#", whereas the profile name in Names() is
// "ID".
const char* const kFixedTitles[kReportFixedColumnCount] = {
    "#",      "URL",    "Domain",   "User",  "Application", "Method",
    "Status", "Offset", "Duration", "Speed", "Size",        "Version"};

// Both start out ordering nothing: code 0, and every custom name set to "None" until the report
// copies its choices in.
int32_t g_sortType = REPORT_SORT_NONE;
std::array<std::string, kReportCustomHeaderCount> g_customNames = {"None", "None", "None",
                                                                   "None", "None", "None"};

std::string Decimal3(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// The text with A..Z lowered and nothing else changed: the C library's case-insensitive
// comparison of two such texts is then plain byte order.
std::string FoldCase(const std::string& text) {
    std::string folded = text;
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

}  // namespace

// Every key of one code holds the same alternative, so the variant's comparison comes down to
// comparing the values. Code 8, the Offset column, orders by the start time itself rather than by
// the offset. Code 1 and unknown codes give monostate, which compares equal to itself.
ReportSortKey MakeReportSortKey(const HttpItem* item, int32_t code) {
    switch (code) {
        case 2:
            return FoldCase(item->Url);
        case 3:
            return FoldCase(item->Host);
        case 4:
            return FoldCase(item->UserName);
        case 5:
            return FoldCase(item->AppName);
        case 6:
            return FoldCase(item->Method);
        case 7:
            return FoldCase(item->Status);
        case 8:
            return item->Times.GetStartTime();
        case 9:
            return GetDurationSec(item);
        case 10:
            return GetSpeed(item);
        case 11:
            return GetReportSize(item);
        case 12:
            return FoldCase(item->HttpVersion);
        case 13:
        case 14:
        case 15:
            // Codes 13 to 15 read names 0 to 2, and codes 16 to 18 read names 3 to 5, which are
            // the response slots.
            return FoldCase(
                GetHeaderValue(item->RequestHeader, GetReportCustomHeaderName(code - 13)));
        case 16:
        case 17:
        case 18:
            return FoldCase(
                GetHeaderValue(item->ResponseHeader, GetReportCustomHeaderName(code - 13)));
        default:
            return std::monostate{};
    }
}

bool ReportSortOrders(int32_t code) { return code >= 2 && code <= REPORT_SORT_LAST; }

const std::array<const char*, kReportFixedColumnCount>& ReportColumnFlags::Names() {
    static const std::array<const char*, kReportFixedColumnCount> names = {
        "ID",     "URL",    "Domain",   "User",  "Application", "Method",
        "Status", "Offset", "Duration", "Speed", "Size",        "Version"};
    return names;
}

int64_t GetReportSize(const HttpItem* item) {
    return static_cast<int64_t>(item->RequestHeader.size()) + item->RequestContentSize +
           static_cast<int64_t>(item->ResponseHeader.size()) + item->ResponseContentSize;
}

std::string ReportColumn::GetTitle() const {
    // Types 1 to 12 map straight onto the fixed titles, while custom types add their header name.
    if (Type >= 1 && Type <= kReportFixedColumnCount) return kFixedTitles[Type - 1];
    if (Type == REPORT_COLUMN_REQUEST_HEADER) return "Request: " + HeaderName;
    if (Type == REPORT_COLUMN_RESPONSE_HEADER) return "Response: " + HeaderName;
    return {};
}

bool ReportColumn::IsNumber() const {
    switch (Type) {
        case REPORT_COLUMN_ID:
        case REPORT_COLUMN_OFFSET:
        case REPORT_COLUMN_DURATION:
        case REPORT_COLUMN_SPEED:
        case REPORT_COLUMN_SIZE:
            return true;
        default:
            return false;
    }
}

namespace {

// The value of a number column before it is rounded for its text.
double RawCellNumber(int32_t type, size_t row, const HttpItem* item, int64_t firstStartTime) {
    switch (type) {
        case REPORT_COLUMN_ID:
            return static_cast<double>(row + 1);
        case REPORT_COLUMN_OFFSET:
            // The start time relative to the first item's start time, divided by 1000. With start
            // times in milliseconds, this gives seconds.
            return static_cast<double>(TimeDifference(item->Times.GetStartTime(), firstStartTime)) /
                   1000.0;
        case REPORT_COLUMN_DURATION:
            return GetDurationSec(item);
        case REPORT_COLUMN_SPEED:
            // Speed and size are both divided by 1024 before they are shown.
            return GetSpeed(item) / 1024.0;
        case REPORT_COLUMN_SIZE:
            return static_cast<double>(GetReportSize(item)) / 1024.0;
        default:
            return 0;
    }
}

}  // namespace

double ReportColumn::GetCellNumber(size_t row, const HttpItem* item, int64_t firstStartTime) const {
    // The ID stays whole. Other values round to three decimals, so 1.23456 becomes 1234.56, then
    // 1235, then 1.235, which matches the "%.3f" text of the same raw value.
    const double value = RawCellNumber(Type, row, item, firstStartTime);
    // Rounded to the three decimals its text shows.
    return Type == REPORT_COLUMN_ID ? value : std::round(value * 1000.0) / 1000.0;
}

std::string ReportColumn::GetCellText(size_t row, const HttpItem* item,
                                      int64_t firstStartTime) const {
    switch (Type) {
        case REPORT_COLUMN_ID:
            return std::to_string(row + 1);
        case REPORT_COLUMN_URL:
            return item->Url;
        case REPORT_COLUMN_DOMAIN:
            return item->Host;
        case REPORT_COLUMN_USER:
            return item->UserName;
        case REPORT_COLUMN_APPLICATION:
            return item->AppName;
        case REPORT_COLUMN_METHOD:
            return item->Method;
        case REPORT_COLUMN_STATUS:
            return item->Status;
        case REPORT_COLUMN_OFFSET:
        case REPORT_COLUMN_DURATION:
        case REPORT_COLUMN_SPEED:
        case REPORT_COLUMN_SIZE:
            // The text is printed from the unrounded value, and "%.3f" itself rounds it to three
            // decimals.
            return Decimal3(RawCellNumber(Type, row, item, firstStartTime));
        case REPORT_COLUMN_VERSION:
            return item->HttpVersion;
        case REPORT_COLUMN_REQUEST_HEADER:
            return GetHeaderValue(item->RequestHeader, HeaderName);
        case REPORT_COLUMN_RESPONSE_HEADER:
            return GetHeaderValue(item->ResponseHeader, HeaderName);
        default:
            return {};
    }
}

int32_t GetReportSortType() { return g_sortType; }
void SetReportSortType(int32_t code) { g_sortType = code; }

const std::string& GetReportCustomHeaderName(int index) {
    // A static empty string lets an out-of-range index still get a reference. A setter with an
    // out-of-range index does nothing.
    static const std::string none;
    return index >= 0 && index < kReportCustomHeaderCount ? g_customNames[index] : none;
}

void SetReportCustomHeaderName(int index, std::string name) {
    if (index >= 0 && index < kReportCustomHeaderCount) g_customNames[index] = std::move(name);
}

std::string GetSortLabel() {
    const int32_t code = g_sortType;
    // The label table runs from code 2, so labels[code - 2] is "URL" for code 2 and "Version" for
    // code 12.
    if (code >= 2 && code <= 12) {
        static const char* const labels[] = {"URL",    "Domain",      "User",   "Application",
                                             "Method", "Status Code", "Offset", "Duration",
                                             "Speed",  "Size",        "Version"};
        return labels[code - 2];
    }
    if (code >= 13 && code <= 15) {
        // Numbers run from 1 within each group. Code 13 gives "Custom Request Header #1", and code
        // 16 gives "Custom Response Header #1" with the name at index 3.
        return "Custom Request Header #" + std::to_string(code - 12) + " - (" +
               GetReportCustomHeaderName(code - 13) + ")";
    }
    if (code >= 16 && code <= 18) {
        return "Custom Response Header #" + std::to_string(code - 15) + " - (" +
               GetReportCustomHeaderName(code - 13) + ")";
    }
    return {};
}

bool CompareForReportSort(const HttpItem* a, const HttpItem* b) {
    if (!ReportSortOrders(g_sortType)) return false;
    // This builds both keys afresh for each comparison. SortReportItems avoids that cost by
    // building each key once.
    return MakeReportSortKey(a, g_sortType) < MakeReportSortKey(b, g_sortType);
}

void SortReportItemsByKeys(std::vector<const HttpItem*>& items,
                           const std::vector<ReportSortKey>& keys) {
    // The indices are sorted instead of the items, so keys[a] keeps naming item a. Keys must hold
    // at least one entry per item.
    std::vector<size_t> order(items.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
    std::vector<const HttpItem*> sorted;
    sorted.reserve(items.size());
    for (size_t index : order) sorted.push_back(items[index]);
    // The swap hands the sorted order back to the caller's vector, and the old order goes with the
    // temporary.
    items.swap(sorted);
}

void SortReportItems(std::vector<const HttpItem*>& items) {
    const int32_t code = g_sortType;
    // For codes that order nothing, no keys are built and the arrival order stays.
    if (!ReportSortOrders(code)) return;
    std::vector<ReportSortKey> keys;
    keys.reserve(items.size());
    for (const HttpItem* item : items) keys.push_back(MakeReportSortKey(item, code));
    SortReportItemsByKeys(items, keys);
}
