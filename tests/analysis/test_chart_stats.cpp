// The chart statistics: the figures of a group, the three builders, the text templates and their
// formatter, and the settings round trip. No QApplication: the data side needs none.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <climits>

#include "ChartSettings.h"
#include "chart_test_items.h"
#include "test_item_har_source.h"

namespace {

// Starts from default-constructed settings and replaces only the style, the two grouping keys and
// the figure, so every other field keeps its default.
ChartSettings WithStyle(int style, int x1, int x2, int y1) {
    ChartSettings s;
    s.ChartStyle = style;
    s.X1 = x1;
    s.X2 = x2;
    s.Y1 = y1;
    return s;
}

// Two finished transactions of one domain: 10240 and 30720 bytes, 1000-2000 ms and 3000-5000 ms.
ChartItemList TwoOfOneDomain() {
    ChartItemList list;
    // Both items share host "a.com", so grouping by domain gives a single label. Their bytes add
    // up to 10 kb + 30 kb = 40 kb.
    list.AddWithBytes({.host = "a.com", .startMs = 1000, .endMs = 2000}, 10240);
    list.AddWithBytes({.host = "a.com", .startMs = 3000, .endMs = 5000}, 30720);
    return list;
}

TEST(ChartStatistic, FiguresOfEachMetric) {
    const ChartItemList list = TwoOfOneDomain();
    struct Case {
        int y1;
        double value;
    } cases[] = {
        {0, 2.0},   // request count
        {1, 40.0},  // (10240 + 30720) / 1024 kilobytes
        {2, 10.0},  // 40 kb over the 4 s from the first start to the last end
        {3, 4.0},   // the span, not the sum of durations (1 s + 2 s)
        {7, 0.0},   // no such figure
    };
    for (const Case& c : cases) {
        // Style 1 uses the group builder, so BuildGroupData fills Labels and Values. Values[0] is
        // the figure Y1 picks for the one "a.com" group.
        ChartSettings s = WithStyle(1, GroupDomain, GroupContentType, c.y1);
        s.BuildGroupData(list.items);
        ASSERT_EQ(s.Labels, std::vector<std::string>{"a.com"}) << "Y1 " << c.y1;
        EXPECT_DOUBLE_EQ(s.Values[0], c.value) << "Y1 " << c.y1;
    }
}

TEST(ChartStatistic, UnfinishedInstantAndHugeTransactions) {
    ChartItemList list;
    HttpItem& unfinished = list.Add({.endMs = 0});
    ChartStatistic s{.Metric = ChartMetricRequestCount};
    // An end time of 0 marks the item unfinished. Add leaves the statistic untouched, so Count and
    // FirstStart stay 0.
    s.Add(unfinished);
    EXPECT_EQ(s.Count, 0);
    EXPECT_EQ(s.FirstStart, 0);

    // Start equals end: no span, so the speed is 0 rather than a division by zero.
    ChartStatistic instant{.Metric = ChartMetricAvgSpeedKbPerSec};
    instant.Add(list.Add({.startMs = 4000, .endMs = 4000, .responseContentSize = 5000}));
    EXPECT_EQ(instant.GetValue(), 0.0);

    // Two bodies near 2 GB: a 32-bit sum would wrap to a negative size.
    ChartStatistic huge{.Metric = ChartMetricDataSizeKb};
    huge.Add(list.Add({.requestContentSize = INT_MAX, .responseContentSize = INT_MAX}));
    // INT_MAX twice is 4294967294 bytes, about 4194303.998 kb. The check just above 4*1024*1024 -
    // 1 passes only if the sum does not wrap.
    EXPECT_GT(huge.GetValue(), 4.0 * 1024 * 1024 - 1);
}

TEST(ChartBuilders, GroupData) {
    ChartItemList list;
    list.Add({.host = "apple.com", .status = "200"});
    list.Add({.host = "Zeta.org", .status = "404"});
    list.Add({.host = "www.apple.com", .status = "200"});  // same domain key as apple.com
    list.Add({.host = "pending.net", .endMs = 0});         // only unfinished: label with 0
    list.Add({.host = "", .status = ""});                  // empty keys read "[Empty]"

    struct Case {
        const char* name;
        int x1, y1;
        std::vector<std::string> labels;
        std::vector<double> values;
    } cases[] = {
        // Case-sensitive byte order: "Z" (0x5A) and "[" (0x5B) before "a".
        {"domains by count",
         GroupDomain,
         0,
         {"Zeta.org", "[Empty]", "apple.com", "pending.net"},
         {1, 1, 2, 0}},
        {"status codes", GroupStatus, 0, {"200", "404", "[Empty]"}, {2, 1, 1}},
        {"time has no key: one empty group", GroupTime, 0, {""}, {4}},
        {"unknown figure", GroupStatus, 9, {"200", "404", "[Empty]"}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        ChartSettings s = WithStyle(16, c.x1, GroupContentType, c.y1);
        s.BuildGroupData(list.items);
        EXPECT_EQ(s.Labels, c.labels) << c.name;
        EXPECT_EQ(s.Values, c.values) << c.name;
        EXPECT_EQ(s.SeriesCount(), 0) << c.name;
    }

    ChartSettings empty = WithStyle(16, GroupDomain, GroupContentType, 0);
    // An empty selection gives no labels at all, unlike the time key, where four finished items
    // give one "" group.
    empty.BuildGroupData({});
    EXPECT_EQ(empty.LabelCount(), 0);
}

TEST(ChartBuilders, StackedDataKeepsKeyPairsApart) {
    ChartItemList list;
    // Joined with "+" these two pairs would both read "a+b+c" and share one statistic.
    list.Add({.host = "a+b", .contentType = "c"});
    list.Add({.host = "a", .contentType = "b+c"});
    list.Add({.host = "a", .contentType = "b+c"});
    list.Add({.host = "feed.org", .contentType = "application/atom+xml"});

    // Style 21 is stacked. Labels come from the domain (X1) and series names from the content type
    // (X2), each in byte order, and SeriesValues[series][label] counts items. The two ("a", "b+c")
    // items put 2 at series "b+c", label "a".
    ChartSettings s = WithStyle(21, GroupDomain, GroupContentType, 0);
    s.BuildStackedData(list.items);
    ASSERT_EQ(s.Labels, (std::vector<std::string>{"a", "a+b", "feed.org"}));
    ASSERT_EQ(s.SeriesNames, (std::vector<std::string>{"application/atom+xml", "b+c", "c"}));
    const std::vector<std::vector<double>> expected = {
        {0, 0, 1},  // application/atom+xml
        {2, 0, 0},  // b+c: only under "a"
        {0, 1, 0},  // c: only under "a+b"
    };
    EXPECT_EQ(s.SeriesValues, expected);
    EXPECT_TRUE(s.Values.empty());
}

TEST(ChartBuilders, TimeSeriesHasAPointForEverySecondIncludingTheLast) {
    struct Case {
        const char* name;
        std::vector<std::pair<int64_t, int32_t>> startsAndBytes;  // start ms, byte count
        std::vector<double> kilobytes;
    } cases[] = {
        {"one second", {{100'000, 2048}, {100'900, 1024}}, {3}},
        {"two seconds", {{100'000, 1024}, {101'500, 2048}}, {1, 2}},
        // Starts in seconds 100, 100 and 103: four points, the last second's bytes shown.
        {"many seconds", {{100'000, 1024}, {100'200, 1024}, {103'000, 4096}}, {2, 0, 0, 4}},
        // A start never stamped (second 0) neither pulls the series back nor shows.
        {"unstamped start", {{0, 1024}, {200'000, 1024}, {201'000, 1024}}, {1, 1}},
        {"order does not matter", {{103'000, 4096}, {100'000, 1024}}, {1, 0, 0, 4}},
    };
    for (const Case& c : cases) {
        ChartItemList list;
        for (auto [start, bytes] : c.startsAndBytes)
            list.AddWithBytes({.startMs = start, .endMs = 0}, bytes);  // unfinished count too
        // Style 31 uses the time builder with Y1 1 (data size in kb). Each label is a second
        // counted from the first stamped start second.
        ChartSettings s = WithStyle(31, GroupTime, 0, 1);
        s.BuildTimeData(list.items);
        // For "many seconds" the starts fall in seconds 100, 100 and 103. That gives points 0..3
        // holding 2, 0, 0 and 4 kb; the last second is included, not cut off.
        EXPECT_EQ(s.Values, c.kilobytes) << c.name;
        ASSERT_EQ(s.LabelCount(), static_cast<int>(c.kilobytes.size())) << c.name;
        for (int k = 0; k < s.LabelCount(); ++k)
            EXPECT_EQ(s.Labels[k], std::to_string(k)) << c.name;
    }
}

TEST(ChartBuilders, TimeSeriesOverACorruptSpanIsCut) {
    ChartItemList list;
    list.AddWithBytes({.startMs = 1'000'000}, 1024);
    list.AddWithBytes({.startMs = INT64_MAX / 2}, 1024);  // a time from the far future
    ChartSettings s = WithStyle(31, GroupTime, 0, 1);
    s.BuildTimeData(list.items);
    // The far-future start would stretch the series over an enormous span. It stops at
    // kMaxTimePoints labels, and point 0 still holds the first item's 1 kb.
    ASSERT_EQ(s.LabelCount(), ChartSettings::kMaxTimePoints);
    EXPECT_EQ(s.Values[0], 1.0);
}

TEST(ChartBuilders, ItemKeysLeaveUnknownCodesAlone) {
    ChartItemList list;
    const HttpItem& item = list.Add({.host = "www.x.org", .contentType = "text/css; charset=a"});
    ChartSettings s = WithStyle(21, GroupDomain, GroupContentType, 2);
    std::string first = "old", second = "old";
    int metric = -1;
    EXPECT_EQ(s.GetItemKeys(item, first, second, metric), 1);
    EXPECT_EQ(first, "x.org");
    EXPECT_EQ(second, "text/css");
    EXPECT_EQ(metric, ChartMetricAvgSpeedKbPerSec);
    s.X1 = GroupTime;
    s.X2 = 17;
    s.Y1 = 4;
    first = second = "old";
    // X1 GroupTime has no key, and X2 17 and Y1 4 match no known code. The strings and the metric
    // keep whatever the caller put in them.
    s.GetItemKeys(item, first, second, metric);
    EXPECT_EQ(first, "old");
    EXPECT_EQ(second, "old");
    EXPECT_EQ(metric, ChartMetricAvgSpeedKbPerSec);
}

// Every finished transaction of the real captures lands in exactly one group, and the data size
// of all groups is the bytes of all transactions: nothing is lost or counted twice.
TEST(ChartBuilders, RealCapturesAddUp) {
    // The owning vector keeps the loaded items alive while raw pointers to them go to the
    // builders.
    const auto owned = LoadHarItems(std::string(TW_SHARED_DATA_DIR) + "/har");
    ASSERT_GT(owned.size(), 100u);
    std::vector<HttpItem*> items;
    double finished = 0, kilobytes = 0;
    for (const auto& item : owned) {
        items.push_back(item.get());
        // Only finished items are summed, because the group and stacked builders skip those with
        // end time 0.
        if (item->Times.GetEndTime() != 0) {
            finished += 1;
            kilobytes += ChartByteCount(*item) / 1024;
        }
    }
    for (int x1 : {GroupDomain, GroupContentType, GroupStatus, GroupMethod}) {
        // Style 1 groups by X1. Y1 0 gives request counts and Y1 1 gives kilobytes, so their sums
        // must match the totals above.
        ChartSettings count = WithStyle(1, x1, 0, 0), size = WithStyle(1, x1, 0, 1);
        count.BuildGroupData(items);
        size.BuildGroupData(items);
        double countSum = 0, sizeSum = 0;
        for (double v : count.Values) countSum += v;
        for (double v : size.Values) sizeSum += v;
        EXPECT_EQ(countSum, finished) << "X1 " << x1;
        // The kilobytes are added in a different order here than in the builder, so the sums may
        // differ in the last bits; hence a tolerance, not equality.
        EXPECT_NEAR(sizeSum, kilobytes, 1e-6) << "X1 " << x1;

        // With x1 as the series key under domain labels, each finished item adds one to exactly
        // one cell. When x1 is GroupDomain both keys coincide.
        ChartSettings stacked = WithStyle(21, GroupDomain, x1, 0);
        stacked.BuildStackedData(items);
        double stackedSum = 0;
        for (const auto& series : stacked.SeriesValues)
            for (double v : series) stackedSum += v;
        EXPECT_EQ(stackedSum, finished) << "X2 " << x1;
    }
}

TEST(ChartTemplates, FormatterPlaceholders) {
    ChartTemplateFields f;
    f.Label = "example.com";
    f.XLabel = "12";
    f.DataSetName = "image/png";
    f.Value = 1234.5678;
    f.Percent = 33.4;
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"{label}\n{percent|0}% ({value|0} requests)", "example.com\n33% (1235 requests)"},
        {"{xLabel}\n{value|2} kb", "12\n1234.57 kb"},
        {"{dataSetName}\n{xLabel}\n{value|2} kb/sec", "image/png\n12\n1234.57 kb/sec"},
        {"{value} and {percent}", "1234.57 and 33.4"},
        {"no placeholders", "no placeholders"},
        {"", ""},
        {"{unknown} {value|x} {label|2} {value|12}", "{unknown} {value|x} {label|2} {value|12}"},
        {"unclosed {value|2", "unclosed {value|2"},
        {"{}{{label}}", "{}{example.com}"},
    };
    // A placeholder is {name} or {name|digits}. An unknown name, non-numeric digits, digits on a
    // text field, "{value|12}" and an unclosed brace all stay as written. In "{{label}}" only the
    // inner placeholder is replaced.
    for (const Case& c : cases) EXPECT_EQ(FormatChartTemplate(c.text, f), c.expected) << c.text;
}

// {s} becomes "s" unless the number just before it reads exactly "1" as printed. So 1.4 with no
// decimals gives "1 second", while 1.0 with two decimals gives "1.00 seconds".
TEST(ChartTemplates, TheNounAfterACountIsSingularForOneOnly) {
    struct Case {
        double value;
        const char* text;
        const char* expected;
    } cases[] = {
        {1, "({value|0} request{s})", "(1 request)"},
        {0, "({value|0} request{s})", "(0 requests)"},
        {2, "({value|0} request{s})", "(2 requests)"},
        {1.4, "{value|0} second{s}", "1 second"},      // rounded to one: read as one
        {1.0, "{value|2} second{s}", "1.00 seconds"},  // "1.00" is not said as one
        {11, "{value|0} request{s}", "11 requests"},
        {1, "request{s}", "requests"},  // no number before it
    };
    for (const Case& c : cases) {
        ChartTemplateFields f;
        f.Value = c.value;
        EXPECT_EQ(FormatChartTemplate(c.text, f), c.expected) << c.value << " " << c.text;
    }
    // What the pie and the bars show for one request.
    ChartSettings s;
    s.ChartStyle = 1;
    s.Y1 = 0;
    ChartTemplateFields one;
    one.Label = "example.com";
    one.Value = 1;
    one.Percent = 100;
    // Style 1 with Y1 0 picks "{label}\n{percent|0}% ({value|0} request{s})", so one request
    // prints without the plural s.
    EXPECT_EQ(FormatChartTemplate(s.GetTextTemplates().LabelFormat, one),
              "example.com\n100% (1 request)");
}

TEST(ChartTemplates, TextsByFamilyAndFigure) {
    struct Case {
        int style, y1;
        ChartTextTemplates expected;
    } cases[] = {
        {1,
         0,
         {"{label}\n{percent|0}% ({value|0} request{s})", "",
          "{label}\n{percent|0}% ({value|0} request{s})"}},
        {7,
         2,
         {"{label}\n{percent|0}% ({value|2} kb/sec)", "",
          "{label}\n{percent|0}% ({value|2} kb/sec)"}},
        {17, 1, {"", "Data Size (kilobytes)", "{xLabel}\n{value|2} kb"}},
        {19, 3, {"", "Time (seconds)", "{xLabel}\n{value|0} second{s}"}},
        {22, 2, {"", "Speed (kilobytes / second)", "{dataSetName}\n{xLabel}\n{value|2} kb/sec"}},
        {32, 0, {"", "Data Size (kilobytes)", "{value|2} kb\n{xLabel} sec"}},
        {16, 4, {"", "", ""}},
        {40, 0, {"", "", ""}},
    };
    for (const Case& c : cases) {
        // Pie styles (1, 7) get a label format, the same text as tooltip and no axis title. Bar,
        // stacked and area styles (17, 19, 22, 32) get an axis title and a tooltip but no label
        // format. Y1 4 and style 40 give all three empty.
        const ChartTextTemplates t = WithStyle(c.style, 0, 1, c.y1).GetTextTemplates();
        EXPECT_EQ(t.LabelFormat, c.expected.LabelFormat) << c.style << "/" << c.y1;
        EXPECT_EQ(t.AxisTitle, c.expected.AxisTitle) << c.style << "/" << c.y1;
        EXPECT_EQ(t.Tooltip, c.expected.Tooltip) << c.style << "/" << c.y1;
    }
}

TEST(ChartStyles, FamiliesAndEnhancedMarker) {
    struct Case {
        int style;
        ChartFamily family;
        ChartBuilderKind builder;
        bool enhanced;
    } cases[] = {
        {0, ChartFamily::Pie, ChartBuilderKind::Group, false},
        {4, ChartFamily::Pie, ChartBuilderKind::Group, true},
        {5, ChartFamily::Doughnut, ChartBuilderKind::Group, false},
        {9, ChartFamily::Pie, ChartBuilderKind::Group, false},
        {10, ChartFamily::Bar, ChartBuilderKind::Group, false},
        {19, ChartFamily::Bar, ChartBuilderKind::Group, true},
        {20, ChartFamily::Stacked, ChartBuilderKind::Stacked, false},
        {23, ChartFamily::Stacked, ChartBuilderKind::Stacked, true},
        {30, ChartFamily::Area, ChartBuilderKind::Time, false},
        {33, ChartFamily::Area, ChartBuilderKind::Time, true},
        {40, ChartFamily::None, ChartBuilderKind::None, false},
    };
    for (const Case& c : cases) {
        // Among the sampled styles, 10-19 are bar and 20-29 stacked, each with its own builder,
        // 30-39 are area with the time builder, and 40 has none. In the first ten, 5 is a doughnut
        // while 0, 4 and 9 are pie. The enhanced marker is set for 4, 19, 23 and 33 only.
        EXPECT_EQ(GetChartFamily(c.style), c.family) << c.style;
        EXPECT_EQ(GetChartBuilderKind(c.style), c.builder) << c.style;
        EXPECT_EQ(IsEnhancedChartStyle(c.style), c.enhanced) << c.style;
    }
}

TEST(ChartSettingsProfile, RoundTripDefaultsAndDamage) {
    QTemporaryDir dir;
    QSettings profile(dir.filePath("profile.ini"), QSettings::IniFormat);

    ChartSettings defaults;
    // The temporary directory holds no profile yet, so every field loads its default.
    defaults.Load(profile);
    EXPECT_EQ(defaults.ChartStyle, 17);
    EXPECT_EQ(defaults.X1, 2);
    EXPECT_EQ(defaults.X2, 1);
    EXPECT_EQ(defaults.Y1, 0);
    EXPECT_EQ(defaults.ClrTitle, 0x804020);
    EXPECT_EQ(defaults.ClrBackground, 0xFFFFFF);
    EXPECT_EQ(defaults.ClrLegend, 0xFFFFFF);
    EXPECT_EQ(defaults.ShowLegend, 1);
    EXPECT_EQ(defaults.ShowLabels, 1);
    EXPECT_EQ(defaults.Horizontally, 0);
    EXPECT_EQ(defaults.NoScrolling, 0);

    ChartSettings saved;
    int32_t v = 100;
    // Gives the fields the distinct values 100..110 in this order. ClrLegend, seventh, must come
    // back as 106 under its own key.
    for (int32_t* f : {&saved.ChartStyle, &saved.X1, &saved.X2, &saved.Y1, &saved.ClrTitle,
                       &saved.ClrBackground, &saved.ClrLegend, &saved.ShowLegend, &saved.ShowLabels,
                       &saved.Horizontally, &saved.NoScrolling})
        *f = v++;  // distinct values: a field saved under another's name shows up
    // Labels are computed data, so Save leaves them out and the loaded settings have none.
    saved.Labels = {"not saved"};
    saved.Save(profile);
    EXPECT_EQ(profile.value("Settings/Charts/ClrLegend").toInt(), 106);
    ChartSettings loaded;
    loaded.Load(profile);
    v = 100;
    for (int32_t f : {loaded.ChartStyle, loaded.X1, loaded.X2, loaded.Y1, loaded.ClrTitle,
                      loaded.ClrBackground, loaded.ClrLegend, loaded.ShowLegend, loaded.ShowLabels,
                      loaded.Horizontally, loaded.NoScrolling})
        EXPECT_EQ(f, v++);
    EXPECT_TRUE(loaded.Labels.empty());

    // A value damaged by hand reads as its default, not as 0.
    profile.setValue("Settings/Charts/ChartStyle", "pie please");
    loaded.Load(profile);
    EXPECT_EQ(loaded.ChartStyle, 17);
    EXPECT_EQ(loaded.X1, 101);
}

}  // namespace
