/*
 * Turns HttpItem records into the numbers and texts the chart panes show: a wide byte count,
 * totals over finished items, per-key group sums and tooltip strings. ChartTotalsSum takes items
 * one at a time, and Totals should be read only after every item has been added.
 * ComputeChartTotals is the same loop run over a whole vector. ChartItemFacts::Of copies the
 * fields a tooltip needs, so the Format functions work from that copy and never from the item.
 */
#include "ChartPaneData.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "HttpItem.h"
#include "TransactionTimes.h"

// Four 32-bit sizes can pass 2 GB together: summed in 32 bits they would show a negative size
// and a bar pointing left. The sum is exact in a double.
int64_t ChartPaneByteCount(const HttpItem& item) {
    return static_cast<int64_t>(ChartByteCount(item));
}

ChartItemFacts ChartItemFacts::Of(const HttpItem& item) {
    ChartItemFacts facts;
    facts.Times = item.Times;
    facts.IsClient = item.IsClient;
    // Header sizes are narrowed to int32_t. The tooltip divides each size by 1024.0, so a
    // 1536-byte header reads 1.500 kb.
    facts.RequestHeaderSize = static_cast<int32_t>(item.RequestHeader.size());
    facts.RequestContentSize = item.RequestContentSize;
    facts.ResponseHeaderSize = static_cast<int32_t>(item.ResponseHeader.size());
    facts.ResponseContentSize = item.ResponseContentSize;
    facts.Bytes = ChartPaneByteCount(item);
    return facts;
}

bool IsFinishedItem(const HttpItem& item) { return item.Times.GetEndTime() != 0; }

void ChartTotalsSum::Add(const HttpItem& item) {
    // The unfinished test comes before any field changes, so neither the span nor the maxima ever
    // see an item that has no end time.
    if (!IsFinishedItem(item)) return;
    m_span.Add(item);
    m_maxima.MaxSize = std::max(m_maxima.MaxSize, ChartPaneByteCount(item));
    m_maxima.MaxDuration = std::max(m_maxima.MaxDuration, item.Times.GetDurationMs());
}

ChartTotals ChartTotalsSum::Totals() const {
    // The maxima are copied as they are. The span and the byte total come from m_span, and
    // TotalSize is its byte count truncated to int64_t.
    ChartTotals totals = m_maxima;
    totals.FirstStart = m_span.FirstStart;
    totals.LastEnd = m_span.LastEnd;
    totals.TotalSize = static_cast<int64_t>(m_span.Bytes);
    return totals;
}

ChartTotals ComputeChartTotals(const std::vector<HttpItem*>& items) {
    ChartTotalsSum sum;
    for (const HttpItem* item : items)
        if (item != nullptr) sum.Add(*item);
    return sum.Totals();
}

ChartGroupTotal& ChartGroups::AddToGroupTotals(int64_t bytes, const std::string& key) {
    // try_emplace stores the next index only for an unseen key. For a known key it returns the
    // existing slot. Example: keys a, b, a give group a with Count 2 and group b with Count 1, in
    // that order.
    auto [it, added] = m_index.try_emplace(key, m_groups.size());
    if (added) {
        m_groups.push_back({key, bytes, 1});
        // The returned reference points into m_groups, so it lasts only until a new key grows the
        // vector.
        return m_groups.back();
    }
    ChartGroupTotal& group = m_groups[it->second];
    group.Bytes += bytes;
    group.Count += 1;
    return group;
}

namespace {

std::string PhasesText(const ChartItemFacts& item) {
    const TransactionTimes& t = item.Times;
    const auto phases = GetTransactionPhases(t, item.IsClient);
    std::string text;
    char line[96];
    for (const TransactionPhase& phase : phases) {
        // The Waiting phase is worded by FormatWaitingText instead of as a plain millisecond
        // count.
        if (std::string(phase.Label) == "Waiting")
            std::snprintf(line, sizeof line, "Waiting: %s\n", FormatWaitingText(phase.Ms).c_str());
        else
            std::snprintf(line, sizeof line, "%s: %" PRId64 " ms\n", phase.Label, phase.Ms);
        // snprintf cuts each phase line to fit the 96-byte buffer.
        text += line;
    }
    // The total is the transaction's own duration, not the sum of the phases, and the text has no
    // trailing newline.
    std::snprintf(line, sizeof line, "Total: %" PRId64 " ms", t.GetDurationMs());
    return text + line;
}

}  // namespace

std::string FormatDurationsTooltip(const ChartItemFacts& item) { return PhasesText(item); }

std::string FormatTimelineTooltip(const ChartItemFacts& item, int64_t firstStart) {
    char line[64];
    // The offset is the item's start measured from firstStart. Example: a start of 1200 with
    // firstStart 1000 gives "Offset: 200 ms".
    std::snprintf(line, sizeof line, "\n-----\nOffset: %" PRId64 " ms",
                  TimeDifference(item.Times.GetStartTime(), firstStart));
    return PhasesText(item) + line;
}

std::string FormatSizesTooltip(const ChartItemFacts& item) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "Request Header: %.3f kb\nRequest Content: %.3f kb\nResponse Header: %.3f "
                  "kb\nResponse Content: %.3f kb\nTotal: %.3f kb",
                  item.RequestHeaderSize / 1024.0, item.RequestContentSize / 1024.0,
                  item.ResponseHeaderSize / 1024.0, item.ResponseContentSize / 1024.0,
                  item.Bytes / 1024.0);
    return text;
}
