// The Traffic Meter's samples: kilobytes of content received per quarter second since the first
// sample, kept for about the last twelve seconds. No widgets: the meter's window draws it and the
// frame's ticks decide when.
//
// One monotonic clock both places samples into slots and ages slots out, so a change of the
// wall-clock time (a user setting the clock, a time sync, a suspend) neither empties the meter
// nor freezes it. The clock is a parameter so that tests can script it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>

struct TrafficMeterSlot {
    int32_t SlotIndex;  // number of the 250 ms interval since the first sample
    int32_t Kilobytes;
};

class TrafficMeter final {
public:
    static constexpr int kValueCount = 50;
    static constexpr int64_t kSlotMs = 250;
    static constexpr int64_t kKeepMs = 12000;  // how long a slot stays on the chart
    static constexpr int32_t kIdleRedraws = 10;

    using Clock = std::function<int64_t()>;  // milliseconds, never going back
    static int64_t MonotonicMs();

    explicit TrafficMeter(Clock clock = MonotonicMs) : m_clock(std::move(clock)) {}

    // One received content packet; whole kilobytes count (a packet under 1024 bytes adds 0).
    void AddSample(uint32_t bytes);
    // Kilobytes of the oldest kValueCount slots, 0 past the last one.
    std::array<double, kValueCount> FillValues() const;
    // Drops the slots older than about twelve seconds.
    void PruneSlots();
    // Drops the slots; the next sample continues the old numbering.
    void Reset() { m_slots.clear(); }
    // Drops the slots and the time base: the next sample starts at slot 0.
    void Clear();
    // The frame's periodic tick while the meter is on show: whether to redraw now. Slots keep
    // it redrawing; once they are gone it redraws until the idle countdown runs out.
    bool TickWantsRedraw();

    const std::deque<TrafficMeterSlot>& Slots() const { return m_slots; }
    int32_t SlotCount() const { return static_cast<int32_t>(m_slots.size()); }
    int32_t IdleRedraws = 0;
    bool HasTimeBase() const { return m_hasTimeBase; }

private:
    Clock m_clock;
    bool m_hasTimeBase = false;
    int64_t m_firstTick = 0;  // the clock at the first sample
    std::deque<TrafficMeterSlot> m_slots;
};
