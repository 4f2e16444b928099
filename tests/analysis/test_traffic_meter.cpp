// The Traffic Meter's samples against a scripted clock: slots, pruning, reset and clear, the
// idle countdown, and time jumps.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "TrafficMeter.h"

namespace {

struct ScriptedClock {
    int64_t now = 10000;
    TrafficMeter::Clock Get() {
        return [this] { return now; };
    }
};

std::vector<std::pair<int32_t, int32_t>> SlotsOf(const TrafficMeter& meter) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const TrafficMeterSlot& s : meter.Slots()) out.emplace_back(s.SlotIndex, s.Kilobytes);
    return out;
}

using Slots = std::vector<std::pair<int32_t, int32_t>>;

TEST(TrafficMeterTest, SamplesFillQuarterSecondSlotsOfWholeKilobytes) {
    ScriptedClock clock;
    TrafficMeter meter(clock.Get());
    meter.AddSample(3000);  // 2 whole kilobytes at the time base
    EXPECT_EQ(SlotsOf(meter), (Slots{{0, 2}}));
    clock.now += 100;
    meter.AddSample(1024);  // same quarter second
    EXPECT_EQ(SlotsOf(meter), (Slots{{0, 3}}));
    clock.now = 10600;
    meter.AddSample(2048);  // slot 2: slot 1 is filled in empty
    EXPECT_EQ(SlotsOf(meter), (Slots{{0, 3}, {1, 0}, {2, 2}}));
    for (int i = 0; i < 20; ++i) meter.AddSample(1023);  // under a kilobyte each: nothing
    EXPECT_EQ(SlotsOf(meter), (Slots{{0, 3}, {1, 0}, {2, 2}}));
    const auto values = meter.FillValues();
    EXPECT_EQ(values[0], 3);
    EXPECT_EQ(values[2], 2);
    EXPECT_EQ(values[3], 0);
    EXPECT_EQ(meter.IdleRedraws, TrafficMeter::kIdleRedraws);
}

TEST(TrafficMeterTest, ResetKeepsTheNumberingAndClearStartsAgain) {
    ScriptedClock clock;
    TrafficMeter meter(clock.Get());
    meter.AddSample(1024);
    clock.now += 1000;
    meter.Reset();
    meter.AddSample(1024);
    EXPECT_EQ(SlotsOf(meter), (Slots{{4, 1}}));
    clock.now += 1000;
    meter.Clear();
    EXPECT_FALSE(meter.HasTimeBase());
    meter.AddSample(1024);
    EXPECT_EQ(SlotsOf(meter), (Slots{{0, 1}}));
}

TEST(TrafficMeterTest, SlotsAgeOutAfterTwelveSecondsAndTheIdleCountdownThenEnds) {
    ScriptedClock clock;
    TrafficMeter meter(clock.Get());
    meter.AddSample(4096);      // slot 0
    clock.now += 1000;
    meter.AddSample(4096);      // slot 4
    clock.now += 11000;         // slot 0 is 12 s old: still shown
    meter.PruneSlots();
    ASSERT_EQ(meter.SlotCount(), 5);
    EXPECT_TRUE(meter.TickWantsRedraw());
    clock.now += 1;             // slot 0 is now older than twelve seconds
    meter.PruneSlots();
    EXPECT_EQ(meter.Slots().front().SlotIndex, 1);
    clock.now += 1000;
    meter.PruneSlots();
    EXPECT_EQ(meter.SlotCount(), 0);
    EXPECT_EQ(meter.IdleRedraws, TrafficMeter::kIdleRedraws);
    // Nine more redraws while the countdown runs from 10 to 0, then none until a sample.
    int redraws = 0;
    for (int tick = 0; tick < 30; ++tick) redraws += meter.TickWantsRedraw() ? 1 : 0;
    EXPECT_EQ(redraws, 9);
    meter.AddSample(2048);
    EXPECT_TRUE(meter.TickWantsRedraw());
}

// Samples are placed and pruned by one clock. A meter that placed them by a tick count but
// pruned them by the wall clock emptied itself when the wall clock jumped ahead and never let
// a slot go when it jumped back. Nothing but the meter's own clock reaches it now, and that
// clock is a monotonic one.
TEST(TrafficMeterTest, OneMonotonicClockPlacesAndPrunes) {
    static_assert(std::chrono::steady_clock::is_steady);
    const int64_t a = TrafficMeter::MonotonicMs();
    const int64_t b = TrafficMeter::MonotonicMs();
    EXPECT_LE(a, b);

    ScriptedClock clock;
    TrafficMeter meter(clock.Get());
    meter.AddSample(2048);
    // A pause of an hour (a suspended machine): the next sample brings only the empty slots of
    // the last twelve seconds, not fourteen thousand of them, and what the chart shows ends with
    // the new sample.
    clock.now += 3600 * 1000;
    meter.AddSample(5120);
    EXPECT_LE(meter.SlotCount(), 50);
    EXPECT_EQ(meter.Slots().back().Kilobytes, 5);
    EXPECT_EQ(meter.Slots().back().SlotIndex, 3600 * 4);
    meter.PruneSlots();
    EXPECT_EQ(meter.Slots().back().Kilobytes, 5) << "the newest sample survives the prune";
    EXPECT_GE(meter.SlotCount(), 48);
    // The clock standing still (as a monotonic one may between two reads) keeps everything.
    const int32_t before = meter.SlotCount();
    meter.PruneSlots();
    EXPECT_EQ(meter.SlotCount(), before);
}

}  // namespace
