// The report's block list against a plain vector given the same insertions: the patterns a
// capture makes (appends, new rows always landing at a few fixed places, one place moving up),
// random places, runs inserted at once, with blocks small enough that every pattern splits
// blocks many times over; and every way of reading it back (index, iterators walked, jumped
// and reversed, halving searches).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kit/blocklist.h"

namespace {

template <class List>
void ExpectSame(const List& list, const std::vector<uint32_t>& expected, const std::string& when) {
    ASSERT_EQ(list.size(), expected.size()) << when;
    ASSERT_EQ(list.empty(), expected.empty()) << when;
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(list[i], expected[i]) << when << " @" << i;
    EXPECT_EQ(std::vector<uint32_t>(list.begin(), list.end()), expected) << when;
    EXPECT_EQ(std::vector<uint32_t>(list.rbegin(), list.rend()),
              std::vector<uint32_t>(expected.rbegin(), expected.rend()))
        << when;
    if (expected.empty()) return;
    EXPECT_EQ(list.front(), expected.front()) << when;
    EXPECT_EQ(list.back(), expected.back()) << when;
    // Jumps in both directions from iterators that have read another block.
    auto it = list.begin();
    for (size_t step : {size_t{0}, expected.size() / 3, expected.size() - 1, size_t{1}}) {
        if (step >= expected.size()) continue;  // a list of one has no second element
        it = list.begin() + static_cast<std::ptrdiff_t>(step);
        ASSERT_EQ(*it, expected[step]) << when << " jump to " << step;
        ASSERT_EQ(list.end() - it, static_cast<std::ptrdiff_t>(expected.size() - step)) << when;
        ASSERT_EQ(it[0], expected[step]) << when;
    }
    it = list.end();
    --it;
    EXPECT_EQ(*it, expected.back()) << when;
}

struct Pattern {
    const char* name;
    // Where the n-th insertion goes, given the list's size and a random source.
    size_t (*place)(size_t n, size_t size, std::mt19937& random);
};

const Pattern kPatterns[] = {
    {"appends", [](size_t, size_t size, std::mt19937&) { return size; }},
    {"always at the front", [](size_t, size_t, std::mt19937&) { return size_t{0}; }},
    // A folder's leaves under a few names, each new one before its peers: the same few places,
    // moving down as the runs above them grow.
    {"a few fixed places", [](size_t n, size_t size, std::mt19937&) { return size * (n % 4) / 4; }},
    {"just before the last",
     [](size_t, size_t size, std::mt19937&) { return size == 0 ? 0 : size - 1; }},
    {"random",
     [](size_t, size_t size, std::mt19937& random) {
         return std::uniform_int_distribution<size_t>(0, size)(random);
     }},
};

TEST(BlockListTest, InsertionsKeepEveryElementOnceInOrder) {
    for (const Pattern& pattern : kPatterns) {
        std::mt19937 random(7);
        BlockList<uint32_t, 8> list;
        std::vector<uint32_t> expected;
        for (uint32_t n = 0; n < 2000; ++n) {
            const size_t at = pattern.place(n, expected.size(), random);
            list.insert(at, n);
            expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), n);
            if (n % 97 == 0) ExpectSame(list, expected, std::string(pattern.name) + " midway");
        }
        ExpectSame(list, expected, pattern.name);
    }
}

TEST(BlockListTest, RunsInsertedAtOnceLandWhole) {
    std::mt19937 random(11);
    BlockList<uint32_t, 8> list;
    std::vector<uint32_t> expected;
    uint32_t next = 0;
    // Runs from one element to several blocks long, at random places and at the end.
    for (size_t length : {1, 3, 8, 9, 30, 1, 17, 64, 2, 100, 5}) {
        for (int round = 0; round < 6; ++round) {
            std::vector<uint32_t> run(length);
            for (uint32_t& value : run) value = next++;
            const size_t at =
                round % 3 == 0 ? expected.size()
                               : std::uniform_int_distribution<size_t>(0, expected.size())(random);
            list.insert(at, run.begin(), run.end());
            expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), run.begin(),
                            run.end());
        }
        ExpectSame(list, expected, "runs of " + std::to_string(length));
    }
    // Nothing inserted: nothing changes.
    list.insert(3, expected.end(), expected.end());
    ExpectSame(list, expected, "an empty run");
}

TEST(BlockListTest, AssignClearAndSearchAcrossBlocks) {
    std::vector<uint32_t> sorted;
    for (uint32_t n = 0; n < 500; ++n) sorted.push_back(n * 2);
    BlockList<uint32_t, 8> list(sorted.begin(), sorted.end());
    ExpectSame(list, sorted, "assigned");
    // Odd values go in where a halving search over the list puts them.
    for (uint32_t odd = 999; odd < 1000; odd -= 50) {  // down to 49, then past zero
        const auto at = std::lower_bound(list.begin(), list.end(), odd);
        list.insert(static_cast<size_t>(at - list.begin()), odd);
        sorted.insert(std::lower_bound(sorted.begin(), sorted.end(), odd), odd);
    }
    ExpectSame(list, sorted, "searched in");
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
    EXPECT_EQ(std::upper_bound(list.begin(), list.end(), 499u) - list.begin(),
              std::upper_bound(sorted.begin(), sorted.end(), 499u) - sorted.begin());

    list.clear();
    ExpectSame(list, {}, "cleared");
    list.insert(0, 5u);
    list.push_back(6u);
    ExpectSame(list, {5, 6}, "refilled");
    list.assign(sorted.begin(), sorted.begin() + 3);
    ExpectSame(list, {0, 2, 4}, "reassigned");
}

// The size the report uses, at a size where the blocks split.
TEST(BlockListTest, DefaultBlocksSplitAndKeepOrder) {
    BlockList<uint32_t> list;
    std::vector<uint32_t> expected;
    std::mt19937 random(3);
    for (uint32_t n = 0; n < 20000; ++n) {
        const size_t at = kPatterns[n % 5].place(n, expected.size(), random);
        list.insert(at, n);
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), n);
    }
    ExpectSame(list, expected, "20,000 mixed");
}

}  // namespace
