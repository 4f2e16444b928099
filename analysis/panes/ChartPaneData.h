// What the chart panes compute from the selected transactions, apart from any widget: the byte
// count and totals the footers show, the group totals of the Types and Domains panes and the
// bar cells' tooltips.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "ChartStatistic.h"
#include "TransactionTimes.h"

struct HttpItem;

// Header and body bytes of both directions, summed wide as the Diagrams sum them.
int64_t ChartPaneByteCount(const HttpItem& item);
// A transaction is finished once it has an end time.
bool IsFinishedItem(const HttpItem& item);

// Over the finished items of a selection (null entries are skipped).
struct ChartTotals {
    int64_t FirstStart = 0;  // earliest start in ms, 0 = none
    int64_t LastEnd = 0;
    int64_t MaxSize = 0;
    int64_t MaxDuration = 0;
    int64_t TotalSize = 0;
};
ChartTotals ComputeChartTotals(const std::vector<HttpItem*>& items);

// The same totals over items given one at a time (a large selection comes in slices).
class ChartTotalsSum {
public:
    // An unfinished item changes nothing.
    void Add(const HttpItem& item);
    ChartTotals Totals() const;

private:
    ChartStatistic m_span;  // the time span and the bytes as the Diagrams count them
    ChartTotals m_maxima;
};

struct ChartGroupTotal {
    std::string Key;
    int64_t Bytes = 0;
    int32_t Count = 0;
};

// The groups of the Types and Domains panes in the order they were first met; a key is found in
// constant time however many groups there are.
class ChartGroups {
public:
    // The group of key gets the bytes and one more transaction; a new key makes a new group.
    ChartGroupTotal& AddToGroupTotals(int64_t bytes, const std::string& key);
    std::vector<ChartGroupTotal>& Groups() { return m_groups; }

private:
    std::vector<ChartGroupTotal> m_groups;
    std::unordered_map<std::string, size_t> m_index;
};

// What a row's tooltip tells of its transaction, copied when the row is made: the tooltip text
// is built only when a tooltip is shown, and the item may be gone by then.
struct ChartItemFacts {
    TransactionTimes Times;
    int32_t IsClient = 1;
    int32_t RequestHeaderSize = 0;
    int32_t RequestContentSize = 0;
    int32_t ResponseHeaderSize = 0;
    int32_t ResponseContentSize = 0;
    int64_t Bytes = 0;  // ChartPaneByteCount

    static ChartItemFacts Of(const HttpItem& item);
};

// The phases of the transaction in the order its direction gives them, and the total.
std::string FormatDurationsTooltip(const ChartItemFacts& item);
// The same followed by the offset of the item's start from firstStart.
std::string FormatTimelineTooltip(const ChartItemFacts& item, int64_t firstStart);
// Headers, contents and the total in kilobytes.
std::string FormatSizesTooltip(const ChartItemFacts& item);
