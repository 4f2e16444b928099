// The item store's id containers against the standard containers they stand in for, under the
// orders in which ids really arrive and under random ones.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "IdMap.h"
#include "SpreadGrowth.h"

namespace {

// Ids in the orders the store meets: the engine's rising ids, five slots shuffling the newest,
// a restore's run below live ids, ids replaced, and the extremes of the range.
struct IdOrder {
    const char* name;
    std::vector<uint32_t> ids;
};

std::vector<IdOrder> Orders() {
    std::vector<IdOrder> orders;
    std::vector<uint32_t> rising, slots, falling;
    for (uint32_t i = 1; i <= 300; ++i) rising.push_back(i);
    for (uint32_t group = 0; group < 60; ++group)
        for (uint32_t k : {3u, 1u, 5u, 2u, 4u}) slots.push_back(group * 5 + k);
    for (uint32_t i = 300; i >= 1; --i) falling.push_back(i);
    orders.push_back({"rising", rising});
    orders.push_back({"five slots interleaved", slots});
    orders.push_back({"falling: every insert at the front", falling});
    orders.push_back({"repeated ids replace their value", {5, 9, 5, 2, 9, 9, 1, 5}});
    orders.push_back({"range ends", {0xFFFFFFFEu, 1, 0xFFFFFFFFu, 0, 0x80000000u}});
    std::mt19937 random(7);
    std::vector<uint32_t> scattered;
    for (int i = 0; i < 2000; ++i) scattered.push_back(random() % 700);
    orders.push_back({"random with repeats", scattered});
    return orders;
}

// Also with blocks of a few entries, so that ids land between blocks and fill and split them.
TEST(IdMap, FindsWhatAStdMapFinds) {
    for (const size_t blockSize : {IdMap::kDefaultBlock, size_t{2}, size_t{5}})
        for (const IdOrder& order : Orders()) {
            SCOPED_TRACE(std::string(order.name) + ", blocks of " + std::to_string(blockSize));
            IdMap map(blockSize);
            std::map<uint32_t, uint32_t> reference;
            uint32_t value = 0;
            for (uint32_t id : order.ids) {
                map.Set(id, ++value);
                reference[id] = value;
                ASSERT_EQ(map.size(), reference.size());
                ASSERT_EQ(map.HighestId(), reference.rbegin()->first);
            }
            // Every stored id, and the ids around each, present or not.
            std::set<uint32_t> probes;
            for (const auto& [id, v] : reference) {
                probes.insert(id);
                probes.insert(id - 1);
                probes.insert(id + 1);
            }
            for (uint32_t id : probes) {
                const uint32_t* found = map.Find(id);
                const auto it = reference.find(id);
                if (it == reference.end()) {
                    EXPECT_EQ(found, nullptr) << id;
                } else {
                    ASSERT_NE(found, nullptr) << id;
                    EXPECT_EQ(*found, it->second) << id;
                }
            }
        }
    IdMap empty;
    EXPECT_EQ(empty.Find(0), nullptr);
    EXPECT_EQ(empty.Find(1), nullptr);
}

TEST(IdRanges, HoldsWhatAStdSetHoldsInFewRuns) {
    for (const IdOrder& order : Orders()) {
        SCOPED_TRACE(order.name);
        IdRanges ranges;
        std::set<uint32_t> reference;
        for (uint32_t id : order.ids) {
            ranges.Insert(id);
            reference.insert(id);
        }
        std::set<uint32_t> probes;
        for (uint32_t id : reference) {
            probes.insert(id);
            probes.insert(id - 1);
            probes.insert(id + 1);
        }
        for (uint32_t id : probes) EXPECT_EQ(ranges.Contains(id), reference.count(id) == 1) << id;
        // As many runs as the reference has gaps, so consecutive ids cost nothing each.
        size_t runs = 0;
        for (auto it = reference.begin(); it != reference.end(); ++it)
            if (it == reference.begin() || *std::prev(it) + 1 != *it) ++runs;
        EXPECT_EQ(ranges.RunCount(), runs);
    }
}

TEST(IdRanges, FillingAGapJoinsItsNeighbours) {
    IdRanges ranges;
    for (uint32_t id : {1u, 2u, 4u, 5u}) ranges.Insert(id);
    EXPECT_EQ(ranges.RunCount(), 2u);
    ranges.Insert(3);
    EXPECT_EQ(ranges.RunCount(), 1u);
    for (uint32_t id = 1; id <= 5; ++id) EXPECT_TRUE(ranges.Contains(id)) << id;
    EXPECT_FALSE(ranges.Contains(0));
    EXPECT_FALSE(ranges.Contains(6));
}

// A vector grown a few elements an append into its successor holds every element once, in
// order, after every append: across many swaps, after a reset halfway to one, and after the
// vector was reserved and cleared by others in between.
TEST(SpreadGrowth, KeepsEveryElementInOrder) {
    SpreadGrowth<uint32_t> growth(8);
    std::vector<uint32_t> list;
    const std::vector<uint32_t>* reader = &list;  // what the store's readers hold
    std::vector<uint32_t> expected;
    const auto append = [&](uint32_t value) {
        growth.Append(list, value);
        expected.push_back(value);
        ASSERT_EQ(*reader, expected) << "after appending " << value;
    };
    for (uint32_t v = 0; v < 3000; ++v) append(v);
    growth.Reset();
    list.reserve(list.size() + 100);
    for (uint32_t v = 3000; v < 9000; ++v) {
        append(v);
        if (v == 5000) growth.Reset();  // part way into a successor's filling
    }
    growth.Reset();
    list.clear();
    expected.clear();
    for (uint32_t v = 0; v < 200; ++v) append(v);
}

}  // namespace
