// The data side of the report: its column kinds with their titles and cell texts, and the
// single key its rows are ordered by. No widgets: the report view and its tests share it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "HttpItem.h"

enum ReportColumnType : int32_t {
    REPORT_COLUMN_ID = 1,
    REPORT_COLUMN_URL = 2,
    REPORT_COLUMN_DOMAIN = 3,
    REPORT_COLUMN_USER = 4,
    REPORT_COLUMN_APPLICATION = 5,
    REPORT_COLUMN_METHOD = 6,
    REPORT_COLUMN_STATUS = 7,
    REPORT_COLUMN_OFFSET = 8,
    REPORT_COLUMN_DURATION = 9,
    REPORT_COLUMN_SPEED = 10,
    REPORT_COLUMN_SIZE = 11,
    REPORT_COLUMN_VERSION = 12,
    REPORT_COLUMN_REQUEST_HEADER = 13,
    REPORT_COLUMN_RESPONSE_HEADER = 14,
};

inline constexpr int kReportFixedColumnCount = 12;

struct ReportColumn {
    int32_t Type = 0;
    std::string HeaderName;  // custom columns (13, 14) only

    std::string GetTitle() const;
    // row: the item's 0-based position in the sorted report; firstStartTime in milliseconds.
    std::string GetCellText(size_t row, const HttpItem* item, int64_t firstStartTime) const;
    // The columns of numbers ("#", Offset, Duration, Speed, Size), and the number of a cell of
    // one, as its text shows it (three decimals at most).
    bool IsNumber() const;
    double GetCellNumber(size_t row, const HttpItem* item, int64_t firstStartTime) const;
};

// Twelve switches, one per fixed column type 1..12, in type order.
struct ReportColumnFlags {
    std::array<int32_t, kReportFixedColumnCount> On = {1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0};
    // The profile value names, in the same order.
    static const std::array<const char*, kReportFixedColumnCount>& Names();
};

// Request and response bytes: both header texts and both content sizes, in 64 bits.
int64_t GetReportSize(const HttpItem* item);

// Codes of the report's order. 0 keeps arrival order; 1 and codes past 18 order nothing either.
enum ReportSortCode : int32_t {
    REPORT_SORT_NONE = 0,
    REPORT_SORT_URL = 2,
    REPORT_SORT_REQUEST_CUSTOM1 = 13,
    REPORT_SORT_RESPONSE_CUSTOM1 = 16,
    REPORT_SORT_LAST = 18,
};

// The report's order, process-wide: the frame's Sort By commands set it, the report reads it.
int32_t GetReportSortType();
void SetReportSortType(int32_t code);

inline constexpr int kReportCustomHeaderCount = 6;  // request 1..3, then response 1..3
// The custom header names the sort by a custom header reads; the report copies its choices
// into them before every sorted run.
const std::string& GetReportCustomHeaderName(int index);
void SetReportCustomHeaderName(int index, std::string name);

// The text after "Sort by: " for the current code; "" for codes that order nothing.
std::string GetSortLabel();
// True when a orders before b under the current code: texts without regard to the case of
// A..Z, times, durations, speeds and sizes ascending. Equal keys answer false both ways, so a
// stable sort keeps their arrival order.
bool CompareForReportSort(const HttpItem* a, const HttpItem* b);
// The key of one item under a code, computed once per item for a sort; monostate for codes that
// order nothing. Keys of one code compare as the code orders.
using ReportSortKey = std::variant<std::monostate, std::string, int64_t, double>;
ReportSortKey MakeReportSortKey(const HttpItem* item, int32_t code);
// True for the codes that order the rows (2 to 18).
bool ReportSortOrders(int32_t code);
// Stable sort of items by keys (one per item, in the same order).
void SortReportItemsByKeys(std::vector<const HttpItem*>& items,
                           const std::vector<ReportSortKey>& keys);
// Stable sort of items by the current code; nothing happens for codes that order nothing.
// Each item's key is computed once, not once per comparison.
void SortReportItems(std::vector<const HttpItem*>& items);
