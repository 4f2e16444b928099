/*
 * Persists the chart choices, turns filtered transactions into the labels and values a chart
 * draws, and expands the chart's text templates. Load and Save both walk kPersisted, one table of
 * profile name, member and fallback. Each Build method copies the settings with a fixed style so
 * ChartDataBuilder picks the group, stacked or time builder, then feeds it every item. Finish then
 * hands sorted maps to SetSeries, SetStackedSeries or SetTimeSeries. Inside the builder, each key
 * text is interned in a KeyTable, and host, status and method keys are also cached by their raw
 * text in a RawKeyCache. Statistics are therefore kept by small integer indexes until Finish turns
 * them back into texts.
 */
#include "ChartSettings.h"

#include <QSettings>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <string_view>
#include <unordered_map>

#include "HttpHelpersItem.h"
#include "HttpItem.h"

namespace {

// Profile group under which every persisted field is read and written.
constexpr const char* kSection = "Settings/Charts";

// One persisted setting: its profile key, the member it fills, and the value Load gives when the
// key is missing or not an integer.
struct PersistedField {
    const char* name;
    int32_t ChartSettings::*field;
    int32_t fallback;
};

// In the order they are saved.
const PersistedField kPersisted[] = {
    {"ChartStyle", &ChartSettings::ChartStyle, 17},
    {"X1", &ChartSettings::X1, GroupStatus},
    {"X2", &ChartSettings::X2, GroupContentType},
    {"Y1", &ChartSettings::Y1, 0},
    {"ClrTitle", &ChartSettings::ClrTitle, 0x804020},
    {"ClrBackground", &ChartSettings::ClrBackground, 0xFFFFFF},
    {"ClrLegend", &ChartSettings::ClrLegend, 0xFFFFFF},
    {"ShowLegend", &ChartSettings::ShowLegend, 1},
    {"ShowLabels", &ChartSettings::ShowLabels, 1},
    {"Horizontally", &ChartSettings::Horizontally, 0},
    {"NoScrolling", &ChartSettings::NoScrolling, 0},
};

// The key of item under a grouping code; false (key untouched) for a code without a key.
bool KeyOf(int32_t code, const HttpItem& item, std::string& key) {
    // Only domain, content type, status and method have keys. GroupTime and any unknown code
    // return false and leave key as it was.
    switch (code) {
        case GroupDomain:
            key = GetDomainKey(&item, true);
            return true;
        case GroupContentType:
            key = GetContentTypeKey(&item, true);
            return true;
        case GroupStatus:
            key = GetStatusKey(&item, true);
            return true;
        case GroupMethod:
            key = GetMethodKey(&item, true);
            return true;
        default:
            return false;
    }
}

// Interns key texts: each distinct text gets the next index.
class KeyTable {
public:
    // try_emplace stores a new key with index equal to the current count, and the vector keeps a
    // pointer to the map's own copy so Key can read the text back. For example, interning "a",
    // "b", "a" gives 0, 1, 0 and Size 2.
    int32_t Intern(std::string&& key) {
        auto [it, added] = m_index.try_emplace(std::move(key), static_cast<int32_t>(m_keys.size()));
        if (added) m_keys.push_back(&it->first);
        return it->second;
    }
    size_t Size() const { return m_keys.size(); }
    // index must be one that Intern returned; it is not range-checked.
    const std::string& Key(int32_t index) const { return *m_keys[static_cast<size_t>(index)]; }

private:
    // Key text to its index.
    std::unordered_map<std::string, int32_t> m_index;
    std::vector<const std::string*> m_keys;  // node addresses stay put across rehashing
};

// The key index of each raw text seen (host, status or method): a key costs trimming and, for
// a domain, several passes over the host, a lookup one hash, and a capture holds few distinct
// texts for many transactions. Content types are not cached: their raw text is the whole
// response header, which differs from one transaction to the next.
class RawKeyCache {
public:
    // A raw text seen before returns its index without calling KeyOf; otherwise the key is built
    // from item and interned. The lookup uses the raw text alone, so each cache serves one
    // grouping code (raw1 for x1, raw2 for x2). Two raw texts that give the same key share one
    // index through the table.
    int32_t Index(const std::string& raw, int32_t code, const HttpItem& item, KeyTable& table) {
        auto it = m_byRaw.find(raw);
        if (it != m_byRaw.end()) return it->second;
        std::string key;
        KeyOf(code, item, key);
        const int32_t index = table.Intern(std::move(key));
        // Copied into the deque before emplacing, so the view key points at storage that push_back
        // never moves, not into the item.
        m_raw.push_back(raw);
        m_byRaw.emplace(m_raw.back(), index);
        return index;
    }

private:
    std::deque<std::string> m_raw;  // stable addresses for the views below
    std::unordered_map<std::string_view, int32_t> m_byRaw;
};

// The interned key index of item under a grouping code; a code without a key gives the key ""
// (the text the key starts from).
int32_t KeyIndex(int32_t code, const HttpItem& item, KeyTable& table, RawKeyCache& cache,
                 std::string& scratch) {
    // Content type and codes without a key take the uncached path. scratch is cleared because
    // KeyOf leaves it untouched for codes without a key, which then intern the empty text.
    switch (code) {
        case GroupDomain:
            return cache.Index(item.Host, code, item, table);
        case GroupStatus:
            return cache.Index(item.Status, code, item, table);
        case GroupMethod:
            return cache.Index(item.Method, code, item, table);
        default:
            scratch.clear();
            KeyOf(code, item, scratch);
            return table.Intern(std::move(scratch));
    }
}

// A negative decimals uses %g (up to six significant digits, no trailing zeros); otherwise fixed
// point. For example, 3 with -1 gives "3", and 1.5 with 2 gives "1.50".
std::string FormatNumber(double value, int decimals) {
    char text[64];
    if (decimals < 0)
        std::snprintf(text, sizeof text, "%g", value);
    else
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

// Only upper bounds are tested, so a negative style is Pie. For example, 6 gives Doughnut, 17 Bar,
// 21 Stacked, 35 Area and 45 None.
ChartFamily GetChartFamily(int32_t style) {
    if (style < 10) return style >= 5 && style <= 8 ? ChartFamily::Doughnut : ChartFamily::Pie;
    if (style < 20) return ChartFamily::Bar;
    if (style < 30) return ChartFamily::Stacked;
    if (style < 40) return ChartFamily::Area;
    return ChartFamily::None;
}

// Pie, doughnut and bar styles (all below 20, negatives included) share the Group builder.
ChartBuilderKind GetChartBuilderKind(int32_t style) {
    if (style < 20) return ChartBuilderKind::Group;
    if (style < 30) return ChartBuilderKind::Stacked;
    if (style < 40) return ChartBuilderKind::Time;
    return ChartBuilderKind::None;
}

bool IsEnhancedChartStyle(int32_t style) {
    switch (style) {
        case 3:
        case 4:
        case 7:
        case 8:
        case 18:
        case 19:
        case 23:
        case 24:
        case 33:
            return true;
        default:
            return false;
    }
}

std::string FormatChartTemplate(const std::string& text, const ChartTemplateFields& f) {
    std::string out;
    out.reserve(text.size() + 32);
    size_t pos = 0;
    std::string lastNumber;  // as written, for the plural ending after it
    while (pos < text.size()) {
        const size_t open = text.find('{', pos);
        const size_t close = open == std::string::npos ? open : text.find('}', open);
        // With no '{', or no '}' after it, the rest is copied as it stands, so "a {b" stays "a
        // {b".
        if (close == std::string::npos) {
            out.append(text, pos, std::string::npos);
            break;
        }
        out.append(text, pos, open - pos);
        const std::string_view inner(text.data() + open + 1, close - open - 1);
        std::string_view name = inner;
        int decimals = -1;
        bool known = true;
        // After '|', anything but a single digit makes the name unknown, so "{value|10}" is
        // copied. A known name with digits, such as "{label|2}", reaches the else branch because
        // text names require decimals < 0.
        if (const size_t bar = inner.find('|'); bar != std::string_view::npos) {
            name = inner.substr(0, bar);
            const std::string_view digits = inner.substr(bar + 1);
            if (digits.size() == 1 && digits[0] >= '0' && digits[0] <= '9')
                decimals = digits[0] - '0';
            else
                known = false;
        }
        // For example, "{value|0} request{s}" with Value 1 writes "1 request" and with 2 writes "2
        // requests". With "{value|2}", Value 1 is written "1.00", so the s is added.
        const bool number = name == "value" || name == "percent";
        if (known && number) {
            lastNumber = FormatNumber(name == "value" ? f.Value : f.Percent, decimals);
            out += lastNumber;
        } else if (known && decimals < 0 && name == "s") {
            // "1 request", "0 requests", "1.50 seconds": the noun is singular only for one.
            if (lastNumber != "1") out += 's';
        } else if (known && decimals < 0 && name == "label") {
            // Field texts are inserted as they are; braces inside them are not expanded, because
            // the scan continues in text, not in out.
            out += f.Label;
        } else if (known && decimals < 0 && name == "xLabel") {
            out += f.XLabel;
        } else if (known && decimals < 0 && name == "dataSetName") {
            out += f.DataSetName;
        } else {
            // Not a placeholder: the brace stands for itself and the scan goes on after it, so
            // a placeholder inside stray braces still expands.
            out += '{';
            // For example, "{{value}}" first closes at the inner '}', giving the unknown name
            // "{value", so '{' is emitted and the scan restarts at index 1. "{value}" then
            // expands, and the last '}' is copied as trailing text.
            pos = open + 1;
            continue;
        }
        pos = close + 1;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

void ChartSettings::Load() {
    // A default-constructed QSettings uses the application's organization and application names.
    QSettings profile;
    Load(profile);
}

void ChartSettings::Load(QSettings& profile) {
    profile.beginGroup(kSection);
    for (const PersistedField& p : kPersisted) {
        bool ok = false;
        // toInt reports failure both for a missing key and for a stored value that is not an
        // integer, and either way the fallback is used.
        const int value = profile.value(p.name).toInt(&ok);
        this->*p.field = ok ? value : p.fallback;
    }
    profile.endGroup();
}

void ChartSettings::Save() const {
    QSettings profile;
    Save(profile);
}

void ChartSettings::Save(QSettings& profile) const {
    profile.beginGroup(kSection);
    // Every field is written, changed or not.
    for (const PersistedField& p : kPersisted) profile.setValue(p.name, this->*p.field);
    profile.endGroup();
}

// Clears only the derived arrays; the persisted fields and Scrollable keep their values.
void ChartSettings::FreeData() {
    Labels.clear();
    Values.clear();
    SeriesNames.clear();
    SeriesValues.clear();
}

// The Y1 codes in the same order as the rows of kUnits in GetTextTemplates.
int32_t ChartSettings::Metric() const {
    switch (Y1) {
        case 0:
            return ChartMetricRequestCount;
        case 1:
            return ChartMetricDataSizeKb;
        case 2:
            return ChartMetricAvgSpeedKbPerSec;
        case 3:
            return ChartMetricTotalTimeSec;
        default:
            return ChartMetricNone;
    }
}

int ChartSettings::GetItemKeys(const HttpItem& item, std::string& first, std::string& second,
                               int& metric) const {
    KeyOf(X1, item, first);
    KeyOf(X2, item, second);
    if (Y1 >= 0 && Y1 <= 3) metric = Metric();
    return 1;
}

// The copy with style 1 only forces the Group builder, and Finish writes into *this, whose
// ChartStyle is left unchanged. Each item is dereferenced, so items must hold no null pointer.
void ChartSettings::BuildGroupData(const std::vector<HttpItem*>& items) {
    ChartSettings shape = *this;
    shape.ChartStyle = 1;
    ChartDataBuilder builder(shape);
    for (const HttpItem* item : items) builder.Add(*item);
    builder.Finish(*this);
}

// Style 21 forces the Stacked builder; same copy-and-finish pattern as BuildGroupData.
void ChartSettings::BuildStackedData(const std::vector<HttpItem*>& items) {
    ChartSettings shape = *this;
    shape.ChartStyle = 21;
    ChartDataBuilder builder(shape);
    for (const HttpItem* item : items) builder.Add(*item);
    builder.Finish(*this);
}

// Style 31 forces the Time builder, whatever X1, X2 or Y1 hold.
void ChartSettings::BuildTimeData(const std::vector<HttpItem*>& items) {
    ChartSettings shape = *this;
    shape.ChartStyle = 31;
    ChartDataBuilder builder(shape);
    for (const HttpItem* item : items) builder.Add(*item);
    builder.Finish(*this);
}

// Map order is key order, so labels come out sorted by text. Entries are appended, not replaced,
// which is why callers free old data first.
void ChartSettings::SetSeries(const std::map<std::string, ChartStatistic>& map) {
    if (map.empty()) return;
    Labels.reserve(map.size());
    Values.reserve(map.size());
    for (const auto& [key, statistic] : map) {
        Labels.push_back(key);
        Values.push_back(statistic.GetValue());
    }
}

void ChartSettings::SetStackedSeries(
    const std::map<std::pair<std::string, std::string>, ChartStatistic>& map,
    const std::set<std::string>& firstKeys, const std::set<std::string>& secondKeys) {
    // Any empty input returns with the fields as they were.
    if (map.empty() || firstKeys.empty() || secondKeys.empty()) return;
    Labels.assign(firstKeys.begin(), firstKeys.end());
    SeriesNames.assign(secondKeys.begin(), secondKeys.end());
    // A zero matrix: a (category, series) pair with no transactions stays 0. For example, keys {a,
    // b} × {x, y} with only (a, x) and (b, y) give [[va, 0], [0, vb]].
    SeriesValues.assign(SeriesNames.size(), std::vector<double>(Labels.size(), 0.0));
    for (size_t j = 0; j < SeriesNames.size(); ++j) {
        for (size_t i = 0; i < Labels.size(); ++i) {
            auto it = map.find({Labels[i], SeriesNames[j]});
            if (it != map.end()) SeriesValues[j][i] = it->second.GetValue();
        }
    }
}

void ChartSettings::SetTimeSeries(const std::map<int64_t, ChartStatistic>& bySecond, int64_t first,
                                  int64_t last) {
    if (bySecond.empty() || last < first) return;
    // For example, first 100 and last 104 give five points labelled 0 to 4, as offsets from first,
    // not clock times.
    const int64_t count = std::min(last - first + 1, kMaxTimePoints);
    Labels.reserve(static_cast<size_t>(count));
    Values.assign(static_cast<size_t>(count), 0.0);
    for (int64_t k = 0; k < count; ++k) Labels.push_back(std::to_string(k));
    // lower_bound skips seconds before first, such as the 0 bucket of unstamped starts; the break
    // drops seconds beyond the cap.
    for (auto it = bySecond.lower_bound(first); it != bySecond.end(); ++it) {
        const int64_t k = it->first - first;
        if (k >= count) break;
        Values[static_cast<size_t>(k)] = it->second.GetValue();
    }
}

ChartTextTemplates ChartSettings::GetTextTemplates() const {
    struct Unit {
        const char* axis;
        const char* pieValue;  // the value part of a sector label
        const char* barValue;
    };
    static const Unit kUnits[] = {
        {"Request Count", "{value|0} request{s}", "{value|0} request{s}"},
        {"Data Size (kilobytes)", "{value|2} kb", "{value|2} kb"},
        {"Speed (kilobytes / second)", "{value|2} kb/sec", "{value|2} kb/sec"},
        {"Time (seconds)", "{value|0} second{s}", "{value|0} second{s}"},
    };
    ChartTextTemplates t;
    const ChartFamily family = GetChartFamily(ChartStyle);
    // Area charts ignore Y1: they always show kilobytes per second, matching the Time builder's
    // fixed metric. For example, the tooltip reads "3.50 kb" then "12 sec".
    if (family == ChartFamily::Area) {
        t.AxisTitle = "Data Size (kilobytes)";
        t.Tooltip = "{value|2} kb\n{xLabel} sec";
        return t;
    }
    // The None family or an unknown Y1 leaves all three texts empty.
    if (family == ChartFamily::None || Y1 < 0 || Y1 > 3) return t;
    const Unit& u = kUnits[Y1];
    if (family == ChartFamily::Pie || family == ChartFamily::Doughnut) {
        // For example, Y1 0 gives "{label}", a line break, then "{percent|0}% ({value|0}
        // request{s})".
        t.LabelFormat = std::string("{label}\n{percent|0}% (") + u.pieValue + ")";
        t.Tooltip = t.LabelFormat;
    } else if (family == ChartFamily::Bar) {
        t.AxisTitle = u.axis;
        t.Tooltip = std::string("{xLabel}\n") + u.barValue;
    } else {
        t.AxisTitle = u.axis;
        t.Tooltip = std::string("{dataSetName}\n{xLabel}\n") + u.barValue;
    }
    return t;
}

// ---------------------------------------------------------------------------------------------

struct ChartDataBuilder::State {
    // kind, the grouping codes and the metric are copied from the settings once. key1 and key2 are
    // scratch buffers that KeyIndex reuses for codes without a cache.
    ChartBuilderKind kind;
    int32_t x1, x2, metric;
    KeyTable first, second;
    RawKeyCache raw1, raw2;
    std::vector<ChartStatistic> groups;                    // by first-key index
    std::unordered_map<uint64_t, ChartStatistic> pairs;    // (first << 32 | second) index
    std::unordered_map<int64_t, ChartStatistic> bySecond;  // absolute start second
    std::string key1, key2;
};

// The builder keeps copies of the values it needs, not a reference, so the settings may change
// between Add calls and Finish.
ChartDataBuilder::ChartDataBuilder(const ChartSettings& s) : m_state(new State) {
    State& st = *m_state;
    st.kind = GetChartBuilderKind(s.ChartStyle);
    st.x1 = s.X1;
    st.x2 = s.X2;
    st.metric = s.Metric();
}

ChartDataBuilder::~ChartDataBuilder() = default;

void ChartDataBuilder::Add(const HttpItem& item) {
    State& st = *m_state;
    switch (st.kind) {
        case ChartBuilderKind::Group: {
            // Intern hands out 0, 1, 2, ... in order, so a new key's index equals groups.size(),
            // and one push_back keeps groups indexed by key.
            const int32_t i = KeyIndex(st.x1, item, st.first, st.raw1, st.key1);
            // The group exists even when the item is unfinished: its label shows with value 0.
            if (static_cast<size_t>(i) == st.groups.size()) st.groups.push_back({});
            // ChartStatistic::Add ignores items with no end time, so such a group's count stays 0.
            st.groups[static_cast<size_t>(i)].Add(item);
            break;
        }
        case ChartBuilderKind::Stacked: {
            // Each index fits in 32 bits; the pair is packed with first in the high half. For
            // example, i 2 and j 5 give 0x0000000200000005.
            const uint64_t i =
                static_cast<uint32_t>(KeyIndex(st.x1, item, st.first, st.raw1, st.key1));
            const uint64_t j =
                static_cast<uint32_t>(KeyIndex(st.x2, item, st.second, st.raw2, st.key2));
            st.pairs[i << 32 | j].Add(item);
            break;
        }
        case ChartBuilderKind::Time: {
            // Unfinished transactions count as well: every byte lands in its start second.
            ChartStatistic& bucket = st.bySecond[item.Times.GetStartTime() / 1000];
            // Only Bytes grows here; Count and the span stay 0, and Finish sets the data-size
            // metric so GetValue reads Bytes / 1024.
            bucket.Bytes += ChartByteCount(item);
            break;
        }
        case ChartBuilderKind::None:
            break;
    }
}

void ChartDataBuilder::Finish(ChartSettings& settings) {
    State& st = *m_state;
    switch (st.kind) {
        case ChartBuilderKind::Group: {
            std::map<std::string, ChartStatistic> map;
            // Interned keys are distinct, so emplace never drops a group; the map then sorts the
            // groups by text.
            for (size_t i = 0; i < st.groups.size(); ++i) {
                ChartStatistic s = st.groups[i];
                // The metric is set once here rather than on every Add.
                s.Metric = st.metric;
                map.emplace(st.first.Key(static_cast<int32_t>(i)), s);
            }
            settings.SetSeries(map);
            break;
        }
        case ChartBuilderKind::Stacked: {
            std::map<std::pair<std::string, std::string>, ChartStatistic> map;
            std::set<std::string> firstKeys, secondKeys;
            for (size_t i = 0; i < st.first.Size(); ++i)
                firstKeys.insert(st.first.Key(static_cast<int32_t>(i)));
            for (size_t j = 0; j < st.second.Size(); ++j)
                secondKeys.insert(st.second.Key(static_cast<int32_t>(j)));
            for (const auto& [pair, statistic] : st.pairs) {
                ChartStatistic s = statistic;
                s.Metric = st.metric;
                // The high 32 bits give the first-key index and the low 32 bits the second.
                map.emplace(std::make_pair(st.first.Key(static_cast<int32_t>(pair >> 32)),
                                           st.second.Key(static_cast<int32_t>(pair & 0xFFFFFFFF))),
                            s);
            }
            settings.SetStackedSeries(map, firstKeys, secondKeys);
            break;
        }
        case ChartBuilderKind::Time: {
            // A start second of 0 is a start time that was never stamped: it does not pull the
            // series back to the epoch.
            int64_t first = 0;
            // first becomes the smallest nonzero second, and it stays 0 when every bucket is 0.
            for (const auto& [second, bucket] : st.bySecond)
                if (second != 0 && (first == 0 || second < first)) first = second;
            // For example, buckets {0, 50, 52} give first 50 and last 52, so three points result;
            // the 0 bucket is in the map but lower_bound skips it.
            int64_t last = first;
            std::map<int64_t, ChartStatistic> map;
            for (const auto& [second, bucket] : st.bySecond) {
                ChartStatistic s = bucket;
                s.Metric = ChartMetricDataSizeKb;
                map.emplace(second, s);
                if (second > last) last = second;
            }
            settings.SetTimeSeries(map, first, last);
            break;
        }
        case ChartBuilderKind::None:
            break;
    }
}
