/*
 * Samples land in quarter-second slots numbered from the clock reading at the first sample. The
 * chart's redraw reads the slots with FillValues and then calls PruneSlots, which ages them out on
 * the same clock. Each sample and each dropped slot restarts the idle countdown, and
 * TickWantsRedraw spends that countdown once the deque is empty.
 */
#include "TrafficMeter.h"

#include <chrono>

int64_t TrafficMeter::MonotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TrafficMeter::AddSample(uint32_t bytes) {
    const int64_t now = m_clock();
    if (!m_hasTimeBase) {
        m_hasTimeBase = true;
        m_firstTick = now;
    }
    const int32_t kb = static_cast<int32_t>(bytes >> 10);
    // A clock reading before the time base counts as slot 0, and the slot number is capped at
    // INT32_MAX. A sample whose slot is at or before the newest slot is added to the newest one.
    const int64_t elapsed = now > m_firstTick ? now - m_firstTick : 0;
    const int32_t slot = static_cast<int32_t>(std::min<int64_t>(elapsed / kSlotMs, INT32_MAX));
    if (!m_slots.empty() && m_slots.back().SlotIndex >= slot) {
        m_slots.back().Kilobytes += kb;
    } else {
        // After a pause only the empty slots that the next prune would keep are added: an idle
        // hour would otherwise append fourteen thousand of them at once.
        const int32_t keep = static_cast<int32_t>(kKeepMs / kSlotMs);
        int32_t next = m_slots.empty() ? slot : m_slots.back().SlotIndex + 1;
        // Keep is 48 slots. With the newest slot at 10 and a sample in slot 100, the deque is
        // cleared, and slots 52 to 99 come back empty before slot 100.
        if (slot - next > keep) {
            m_slots.clear();
            next = slot - keep;
        }
        for (; next < slot; ++next) m_slots.push_back({next, 0});
        m_slots.push_back({slot, kb});
    }
    IdleRedraws = kIdleRedraws;
}

std::array<double, TrafficMeter::kValueCount> TrafficMeter::FillValues() const {
    std::array<double, kValueCount> values{};
    for (size_t k = 0; k < values.size() && k < m_slots.size(); ++k)
        values[k] = m_slots[k].Kilobytes;
    return values;
}

void TrafficMeter::PruneSlots() {
    const int64_t now = m_clock();
    while (!m_slots.empty()) {
        // A slot stays until 12 seconds after its own start, so with slot 0 started at the time
        // base, it goes on the first prune after 12000 ms.
        const int64_t shownUntil = m_firstTick + m_slots.front().SlotIndex * kSlotMs + kKeepMs;
        if (shownUntil >= now) break;
        m_slots.pop_front();
        IdleRedraws = kIdleRedraws;
    }
}

void TrafficMeter::Clear() {
    m_slots.clear();
    m_hasTimeBase = false;
    m_firstTick = 0;
}

bool TrafficMeter::TickWantsRedraw() {
    if (!m_slots.empty()) return true;
    // With the countdown at 10 after the last slot went, nine more ticks answer true and the tenth
    // answers false.
    if (IdleRedraws > 0) --IdleRedraws;
    return IdleRedraws != 0;
}
