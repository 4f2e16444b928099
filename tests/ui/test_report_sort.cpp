// The report's column sort against a plain std::stable_sort with the obvious comparator (numbers
// before texts, texts byte by byte with ASCII case folded), on keys chosen to trip a sort that
// works eight folded bytes at a time: texts that are prefixes of each other, texts that differ
// only past a long shared prefix or only in a NUL byte or a trailing byte, letters next to the
// bytes that case folding must leave alone, equal texts that must keep their order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kit/reportmodel.h"
#include "kit/reportsort.h"

namespace {

struct Key {
    Key(double value) : Number(true), Value(value) {}
    Key(std::string text) : Text(std::move(text)) {}
    Key(const char* text) : Text(text) {}
    bool Number = false;
    double Value = 0;
    std::string Text;
};

std::string Folded(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// What the grid did before it sorted keys in chunks; NaN placed last so that the order is strict.
std::vector<uint32_t> Reference(const std::vector<Key>& keys, bool ascending) {
    std::vector<std::string> folded;
    for (const Key& k : keys) folded.push_back(Folded(k.Text));
    auto compare = [&](uint32_t i, uint32_t j) -> int {
        const Key& a = keys[i];
        const Key& b = keys[j];
        if (a.Number != b.Number) return a.Number ? -1 : 1;
        if (a.Number) {
            const double x = a.Value, y = b.Value;
            if (std::isnan(x) != std::isnan(y)) return std::isnan(x) ? 1 : -1;
            if (std::isnan(x) || x == y) return 0;
            return x < y ? -1 : 1;
        }
        const int c = folded[i].compare(folded[j]);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    };
    std::vector<uint32_t> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const int c = compare(a, b);
        return ascending ? c < 0 : c > 0;
    });
    return order;
}

std::vector<uint32_t> Sorted(const std::vector<Key>& keys, bool ascending) {
    ReportSortKeys sortKeys;
    for (const Key& k : keys) {
        if (k.Number) {
            sortKeys.AddNumber(k.Value);
        } else {
            sortKeys.AddText(k.Text);
        }
    }
    return sortKeys.Order(ascending);
}

std::string WithNul(const char* a, const char* b) { return std::string(a) + '\0' + b; }

struct Case {
    const char* name;
    std::vector<Key> keys;
};

TEST(ReportSort, MatchesAStableSortOfTheSameKeys) {
    const std::string longPrefix(300, 'x');
    const std::string huge((1 << 20) + 3, 'h');
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"texts that are prefixes of each other",
         {"abcdefghij", "abcdefgh", "abc", "", "abcdefghi"}},
        {"a difference only past a long shared prefix",
         {longPrefix + "b", longPrefix + "a", longPrefix, longPrefix + "a", longPrefix + "ab"}},
        {"a NUL byte against the end of a text",
         {WithNul("abc", ""), "abc", WithNul("abc", "d"), "abc\x01", WithNul("abcdefgh", "")}},
        {"bytes above 0x7f order after ASCII", {"\xc3\xa9t\xc3\xa9", "ete", "\xff", "z"}},
        {"equal texts keep their order", {"same", "other", "same", "same", "", ""}},
        {"case is ignored, equal but for case keeps the order",
         {"Same", "same", "SAME", "sAmE", "samE", "Other", "same"}},
        {"the bytes next to the letters are not folded",
         {"@", "A", "Z", "[", "`", "a", "z", "{", "\xc1", "\xe1", "\xda", "\xfa", "\x41\x80"}},
        {"case decides nothing past a long shared prefix",
         {longPrefix + "B", longPrefix + "a", longPrefix + "b", longPrefix + "A" + longPrefix,
          "X" + longPrefix, "x" + longPrefix}},
        {"empty texts before all others", {"a", "", "A", "", "\x01"}},
        {"texts around the sixteen bytes a level takes",
         {"0123456789abcdeF1", "0123456789ABCDEF", "0123456789abcde",
          WithNul("0123456789abcdef", ""), "0123456789abcdef0123456789abcdef", "0123456789abcdef",
          "0123456789abcdeg", "0123456789abcdef0123456789abcdeF"}},
        {"one text apart early among many that share a long prefix",
         [&] {
             std::vector<Key> keys;
             for (int i = 0; i < 100; ++i) keys.push_back(longPrefix + std::to_string(i % 7));
             // Between the texts a run looks at first to guess what they all share.
             keys[5] = longPrefix.substr(0, 20) + "z";
             keys[50] = longPrefix.substr(0, 40) + "y";
             return keys;
         }()},
        {"texts longer than a block of copies, between short ones",
         {"m", huge + "b", "", huge + "A", huge, "M", huge + "a"}},
        {"equal numbers keep their order, NaN last", {2.0, nan, 1.0, 2.0, -0.0, 0.0, nan, -1.5}},
        {"numbers before texts", {"b", 3.0, "a", 1.0, "", 2.0}},
        {"signs, magnitudes, infinities and the smallest values (bit patterns in order)",
         {1e300, -1e-310, -inf, 5e-324, 0.5, -2.0, inf, -0.0, 1e-310, -1e300, 2.0, -5e-324, 0.0,
          nan, 1.0000000000000002, 1.0}},
        {"values apart only in their lowest bits", {1.0 + 2e-16, 1.0, 1.0 + 4e-16, 1.0 + 2e-16}},
        {"a single key", {"only"}},
        {"no keys", {}},
    };
    for (const Case& c : cases) {
        for (bool ascending : {true, false}) {
            EXPECT_EQ(Sorted(c.keys, ascending), Reference(c.keys, ascending))
                << c.name << (ascending ? " ascending" : " descending");
        }
    }
}

// A million-row column of durations has as many distinct values as rows: every digit of the
// keys matters somewhere, and the keys of one magnitude share their high bits.
TEST(ReportSort, MatchesAStableSortOnManyNumbers) {
    std::mt19937_64 random(15);
    std::vector<Key> keys;
    for (int i = 0; i < 50000; ++i) {
        const double v = static_cast<double>(random() % 3000000) / 1000.0;
        keys.push_back(i % 7 == 0 ? -v : v);
        if (i % 1000 == 0) keys.push_back(std::numeric_limits<double>::quiet_NaN());
    }
    for (bool ascending : {true, false})
        EXPECT_EQ(Sorted(keys, ascending), Reference(keys, ascending));
}

// URLs the way a capture has them: a few hosts, many shared path prefixes in any case, some
// duplicates and some longer than any chunk, so that runs split and recurse at several depths.
TEST(ReportSort, MatchesAStableSortOnManyUrlLikeTexts) {
    std::mt19937 random(15);
    const char* hosts[] = {"https://www.example.com", "https://www.example.co", "http://a",
                           "https://cdn.example.net"};
    std::vector<Key> keys;
    for (int i = 0; i < 20000; ++i) {
        std::string url = hosts[random() % 4];
        const int parts = static_cast<int>(random() % 5);
        for (int p = 0; p < parts; ++p) {
            const char* segment[] = {"/seg", "/Seg", "/SEG"};
            url += segment[random() % 3] + std::to_string(random() % 7);
        }
        if (random() % 3 == 0)
            url += std::string(random() % 20, static_cast<char>('a' + random() % 3));
        keys.push_back(url);
        if (random() % 10 == 0) keys.push_back(static_cast<double>(random() % 50));
    }
    for (bool ascending : {true, false})
        EXPECT_EQ(Sorted(keys, ascending), Reference(keys, ascending));
}

// A column large enough to be sorted by several threads: runs of every size, some shared out
// whole, some in batches, texts equal but for case spread over the whole column, so that a
// thread working on the wrong slots or a run lost between threads shows in the order.
TEST(ReportSort, MatchesAStableSortOnAColumnLargeEnoughForThreads) {
    std::mt19937 random(15);
    const char* hosts[] = {"https://www.example.com/", "HTTPS://WWW.EXAMPLE.COM/",
                           "https://cdn.example.net/", "http://a/"};
    std::vector<Key> keys;
    for (int i = 0; i < 300000; ++i) {
        std::string url = hosts[random() % 4];
        url += random() % 2 ? "assets/" : "Assets/";
        url += std::to_string(random() % 500) + "/file" + std::to_string(random() % 2000);
        if (random() % 4 == 0) url += std::string(random() % 40, 'x');
        keys.push_back(url);
    }
    for (bool ascending : {true, false})
        EXPECT_EQ(Sorted(keys, ascending), Reference(keys, ascending));
}

// A report of texts in two columns, read from any thread as the request grid's are.
class TwoTextColumns final : public IReportCells {
public:
    std::vector<std::string> Sorted, Grouped;
    ReportCell GetCell(uint32_t record, int column) const override {
        return CXTPReportRecordItemTextUvo(column == 0 ? Sorted[record] : Grouped[record]);
    }
    std::optional<std::string_view> SortText(uint32_t record, int column) const override {
        return column == 0 ? Sorted[record] : Grouped[record];
    }
    bool SortValuesFromAnyThread() const override { return true; }
};

// Grouping a large sorted report reads the group values in the records' own order and on
// several threads, then places them in the rows' order. Groups apart only in case compare
// equal, so their order is that of their first rows in the sort order: a grouping that let the
// order of reading decide would put "get" and "GET" the wrong way round. Each group keeps the
// rows' sort order.
TEST(ReportSort, GroupingALargeSortedReportKeepsTheSortOrderInItsGroups) {
    std::mt19937 random(15);
    const char* values[] = {"GET", "get", "Post", "post", "PUT", "", "Get"};
    TwoTextColumns cells;
    for (int i = 0; i < 90000; ++i) {
        cells.Sorted.push_back("https://h/" + std::to_string(random() % 5000));
        cells.Grouped.push_back(values[random() % 7]);
    }
    ReportModel model(cells);
    model.AddColumn({0, "Url"});
    model.AddColumn({1, "Method"});
    for (uint32_t r = 0; r < cells.Sorted.size(); ++r) model.AddRecord(r);
    model.Populate();
    model.SetSort(0, Qt::DescendingOrder);
    model.SetGroupColumns({1});

    std::vector<std::pair<std::string, uint32_t>> rows;
    for (uint32_t r = 0; r < cells.Sorted.size(); ++r)
        rows.emplace_back(Folded(cells.Sorted[r]), r);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> groups;  // in the order of their first rows
    std::map<std::string, std::vector<uint32_t>> members;
    for (const auto& [text, r] : rows) {
        const std::string& value = cells.Grouped[r];
        if (members.find(value) == members.end()) groups.push_back(value);
        members[value].push_back(r);
    }
    std::stable_sort(groups.begin(), groups.end(), [](const std::string& a, const std::string& b) {
        return Folded(a) < Folded(b);
    });
    std::vector<std::string> expectedCaptions;
    std::vector<uint32_t> expectedRecords;
    for (const std::string& value : groups) {
        expectedCaptions.push_back("Method: " + value + " (" +
                                   std::to_string(members[value].size()) + ")");
        expectedRecords.insert(expectedRecords.end(), members[value].begin(), members[value].end());
    }
    std::vector<std::string> captions;
    for (int row = 0; row < model.rowCount(); ++row)
        captions.push_back(model.index(row, 0).data().toString().toStdString());
    EXPECT_EQ(captions, expectedCaptions);
    EXPECT_EQ(model.RecordsInRowOrder(), expectedRecords);
}

}  // namespace
