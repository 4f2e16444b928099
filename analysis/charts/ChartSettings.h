// The user's chart choices and the data the Diagrams window draws from them.
//
// The first eleven fields are the persisted settings ("Settings/Charts" in the profile); the
// ribbon's Diagrams commands set them directly and then ask the window to rebuild or redraw:
//   gallery choice      ChartStyle                     -> CChartsDlg::ApplyChartFilters
//   axis combo boxes    X1, X2, Y1                     -> CChartsDlg::ApplyChartFilters
//   colour commands     ClrBackground, ClrLegend       -> CChartsDlg::DrawChart
//   switches            ShowLegend, ShowLabels,
//                       Horizontally, NoScrolling      -> CChartsDlg::DrawChart (and, for
//                                                         NoScrolling, UpdateScrollBar)
//   Filters / Refresh                                  -> CChartsDlg::OnChartFilters /
//                                                         ApplyChartFilters
// The derived fields (labels, values, series) are filled by the builders from the filtered
// transactions and never saved. No widget and no QApplication is needed here.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ChartStatistic.h"

class QSettings;
struct HttpItem;

// How a ChartStyle is drawn. Styles the ribbon does not offer fall into the nearest family:
// below 10 pie (doughnut only for 5 to 8), 10 to 19 bar, 20 to 29 stacked, 30 to 39 area.
enum class ChartFamily { None, Pie, Doughnut, Bar, Stacked, Area };
ChartFamily GetChartFamily(int32_t style);

// Which builder fills the data of a style.
enum class ChartBuilderKind { None, Group, Stacked, Time };
ChartBuilderKind GetChartBuilderKind(int32_t style);

// True for the "Enhanced" gallery styles (3, 4, 7, 8, 18, 19, 23, 24, 33).
bool IsEnhancedChartStyle(int32_t style);

// Grouping codes of X1 and X2.
enum ChartGrouping : int32_t {
    GroupDomain = 0,
    GroupContentType = 1,
    GroupStatus = 2,
    GroupMethod = 3,
    GroupTime = 4,  // no key: area charts group by second
};

// Texts of one chart: the sector label format (pie and doughnut), the value-axis title (bar,
// stacked and area) and the tooltip. Placeholders are those of FormatChartTemplate.
struct ChartTextTemplates {
    std::string LabelFormat;
    std::string AxisTitle;
    std::string Tooltip;
};

// The values a template's placeholders take for one sector, bar, segment or point.
struct ChartTemplateFields {
    std::string Label;        // {label}: the sector's category
    std::string XLabel;       // {xLabel}: the bar's or point's category
    std::string DataSetName;  // {dataSetName}: the series of a stacked segment
    double Value = 0;         // {value} or {value|N}: N decimals
    double Percent = 0;       // {percent} or {percent|N}: share of the pie, 0 to 100
};

// Expands {label}, {xLabel}, {dataSetName}, {value|N} and {percent|N} (N one digit, the number
// of decimals; without it the shortest form of the number), and {s}: "s" unless the number
// before it was written as "1" (none before counts as a plural). Anything else, including an
// unknown or unclosed placeholder, is copied as it stands.
std::string FormatChartTemplate(const std::string& text, const ChartTemplateFields& fields);

class ChartSettings {
public:
    // Persisted, in the order they are saved.
    int32_t ChartStyle = 0;
    int32_t X1 = GroupStatus;
    int32_t X2 = GroupContentType;
    int32_t Y1 = 0;             // 0 request count, 1 data size, 2 average speed, 3 total time
    int32_t ClrTitle = 0;       // 0xRRGGBB
    int32_t ClrBackground = 0;  // 0xRRGGBB: background of the enhanced styles
    int32_t ClrLegend = 0;      // 0xRRGGBB: legend background of the enhanced styles
    int32_t ShowLegend = 0;     // pie, doughnut and stacked charts
    int32_t ShowLabels = 0;     // sector labels of pie and doughnut charts
    int32_t Horizontally = 0;   // bars and areas run along the vertical axis
    int32_t NoScrolling = 0;    // the whole chart fits the window

    // Derived, never saved.
    int32_t Scrollable = 0;                         // set before each drawing: 0 for styles 1 to 9
    std::vector<std::string> Labels;                // one per category
    std::vector<double> Values;                     // one per category (not stacked)
    std::vector<std::string> SeriesNames;           // stacked: one per series
    std::vector<std::vector<double>> SeriesValues;  // stacked: [series][category]

    int32_t LabelCount() const { return static_cast<int32_t>(Labels.size()); }
    int32_t SeriesCount() const { return static_cast<int32_t>(SeriesNames.size()); }

    // The profile section "Settings/Charts". A value that is missing or not an integer takes its
    // default (style 17, X1 2, X2 1, Y1 0, title colour 0x804020, white backgrounds, legend and
    // labels on, the two other switches off).
    void Load();
    void Load(QSettings& profile);
    void Save() const;
    void Save(QSettings& profile) const;

    void FreeData();

    // The X1 and X2 keys of item ("[Empty]" for an empty one) and the metric of Y1; a grouping
    // code outside 0 to 3 leaves its key, a Y1 outside 0 to 3 the metric, unchanged. Returns 1.
    int GetItemKeys(const HttpItem& item, std::string& first, std::string& second,
                    int& metric) const;
    // Y1 as a ChartMetric; ChartMetricNone for a Y1 outside 0 to 3.
    int32_t Metric() const;

    // Fill the derived fields from the filtered transactions; the caller frees old data first.
    void BuildGroupData(const std::vector<HttpItem*>& items);
    void BuildStackedData(const std::vector<HttpItem*>& items);
    void BuildTimeData(const std::vector<HttpItem*>& items);

    // The last steps of the builders: copy statistics in key order into the arrays. Empty
    // input sets nothing.
    void SetSeries(const std::map<std::string, ChartStatistic>& map);
    // Keys are pairs, so a key that itself contains any separator never meets another pair.
    void SetStackedSeries(const std::map<std::pair<std::string, std::string>, ChartStatistic>& map,
                          const std::set<std::string>& firstKeys,
                          const std::set<std::string>& secondKeys);
    // Kilobytes per second from first to last, both included: last - first + 1 points labelled
    // 0, 1, ... A span of more than kMaxTimePoints seconds (a corrupt time) is cut there.
    void SetTimeSeries(const std::map<int64_t, ChartStatistic>& bySecond, int64_t first,
                       int64_t last);
    static constexpr int64_t kMaxTimePoints = 1000000;

    ChartTextTemplates GetTextTemplates() const;
};

// The builders, item by item, so that a rebuild over many transactions can be spread over
// several turns of the event loop. Keys are interned: each distinct key text is held once, and
// the pairs of stacked data are pairs of key indexes.
class ChartDataBuilder {
public:
    explicit ChartDataBuilder(const ChartSettings& settings);
    ~ChartDataBuilder();
    ChartDataBuilder(const ChartDataBuilder&) = delete;
    ChartDataBuilder& operator=(const ChartDataBuilder&) = delete;

    void Add(const HttpItem& item);
    // Fills the derived fields of settings (which the caller has freed).
    void Finish(ChartSettings& settings);

private:
    struct State;
    std::unique_ptr<State> m_state;
};
