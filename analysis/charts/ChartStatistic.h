// The figures of one group of transactions, as the Diagrams charts show them.
#pragma once

#include <cstdint>

struct HttpItem;

// The figure a chart shows for a group.
enum ChartMetric : int32_t {
    ChartMetricNone = 0,
    ChartMetricRequestCount = 1,
    ChartMetricDataSizeKb = 2,
    ChartMetricTotalTimeSec = 3,
    ChartMetricAvgSpeedKbPerSec = 4,
};

struct ChartStatistic {
    double Count = 0;        // finished transactions added
    double Bytes = 0;        // header and body bytes of both directions
    int64_t FirstStart = 0;  // earliest start in ms; 0 = none yet
    int64_t LastEnd = 0;     // latest end in ms; 0 = none yet
    int32_t Metric = ChartMetricNone;

    // An unfinished transaction (end time 0) changes nothing.
    void Add(const HttpItem& item);
    // The figure of Metric; 0 for an unknown metric.
    double GetValue() const;
};

// Header and body bytes of both directions. Summed wide: four 32-bit sizes can pass 2 GB
// together, and a wrapped sum would show a negative size.
double ChartByteCount(const HttpItem& item);
