/*
 * Accumulates per-group totals of finished transactions and turns them into the value chosen by
 * Metric. Add sums count and bytes, and widens the span from the earliest start to the latest end.
 * GetValue reads those totals.
 */
#include "ChartStatistic.h"

#include "HttpItem.h"

// Bodies plus the text lengths of both headers, in bytes.
double ChartByteCount(const HttpItem& item) {
    return static_cast<double>(item.ResponseContentSize) +
           static_cast<double>(item.ResponseHeader.size()) +
           static_cast<double>(item.RequestContentSize) +
           static_cast<double>(item.RequestHeader.size());
}

void ChartStatistic::Add(const HttpItem& item) {
    const int64_t end = item.Times.GetEndTime();
    // An end time of 0 marks an unfinished item, which adds nothing to the count, the bytes or the
    // span.
    if (end == 0) return;
    Count += 1;
    Bytes += ChartByteCount(item);
    const int64_t start = item.Times.GetStartTime();
    // FirstStart 0 means no start has been taken yet.
    if (FirstStart == 0 || FirstStart >= start) FirstStart = start;
    if (LastEnd <= end) LastEnd = end;
}

double ChartStatistic::GetValue() const {
    switch (Metric) {
        case ChartMetricRequestCount:
            return Count;
        case ChartMetricDataSizeKb:
            return Bytes * (1.0 / 1024);
        case ChartMetricTotalTimeSec:
            // Times are in milliseconds; for example, FirstStart 1000 and LastEnd 3500 give 2.5
            // seconds.
            return static_cast<double>(LastEnd - FirstStart) / 1000.0;
        case ChartMetricAvgSpeedKbPerSec:
            // A zero span gives 0 instead of dividing by zero. For example, 2048 bytes over 500 ms
            // give 2 kb / 0.5 s = 4 kb/sec.
            if (LastEnd == FirstStart) return 0;
            return (Bytes / 1024) / (static_cast<double>(LastEnd - FirstStart) / 1000.0);
        default:
            return 0;
    }
}
