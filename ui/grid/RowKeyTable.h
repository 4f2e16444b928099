// Row key -> transaction ids, for the Stream grid's referer tree.
//
// Every row of a live capture with its own URL adds a key, so a million rows mean close to a
// million keys; a hash multimap costs about forty bytes each (a node of its own and a bucket).
// Here the pairs sit in one open-addressing table of eight-byte slots, filled to at most three
// quarters: eleven to twenty-one bytes a key and no allocation per key. A key is a 32-bit hash,
// so different texts can share one: a key may hold several ids, met in the order they came.
// Nothing is ever removed but by clear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class RowKeyTable {
public:
    static constexpr uint32_t kNoId = 0xFFFFFFFF;  // never stored: it marks a free slot

    // Calls visit(id) for each id under key, oldest first, until it returns true; through a
    // table that is not const, the id may be changed through a reference. True when a visit
    // returned true.
    template <typename Fn>
    bool Visit(uint32_t key, Fn&& visit) {
        return VisitIn(*this, key, visit);
    }
    template <typename Fn>
    bool Visit(uint32_t key, Fn&& visit) const {
        return VisitIn(*this, key, visit);
    }

    // Adds id under key, after the ids it holds already. kNoId is not stored.
    void Add(uint32_t key, uint32_t id) {
        if (id == kNoId) return;
        if ((m_size + 1) * 4 > m_slots.size() * 3) Grow();
        Place(key, id);
        ++m_size;
    }

    size_t size() const { return m_size; }
    void clear() {
        m_slots.clear();
        m_slots.shrink_to_fit();
        m_size = 0;
    }

private:
    struct Slot {
        uint32_t Key;
        uint32_t Id = kNoId;
    };

    template <typename Table, typename Fn>
    static bool VisitIn(Table& table, uint32_t key, Fn& visit) {
        if (table.m_slots.empty()) return false;
        for (size_t at = table.Home(key);; at = (at + 1) & (table.m_slots.size() - 1)) {
            auto& slot = table.m_slots[at];
            if (slot.Id == kNoId) return false;
            if (slot.Key == key && visit(slot.Id)) return true;
        }
    }

    // Keys are hashes already, but of texts that often differ in a few bytes only: mixing
    // spreads neighbours over the table.
    size_t Home(uint32_t key) const {
        return static_cast<size_t>((uint64_t{key} * 0x9E3779B97F4A7C15ull) >> 32) &
               (m_slots.size() - 1);
    }

    // Probing goes forward from the home slot and nothing is removed, so the ids of one key lie
    // along its probe path in the order they were placed; growing re-places them in table
    // order, which keeps that order within every key's path.
    void Place(uint32_t key, uint32_t id) {
        size_t at = Home(key);
        while (m_slots[at].Id != kNoId) at = (at + 1) & (m_slots.size() - 1);
        m_slots[at] = Slot{key, id};
    }

    void Grow() {
        std::vector<Slot> old(m_slots.empty() ? 16 : m_slots.size() * 2);
        old.swap(m_slots);
        // Walk the old table from a free slot on, so that a run wrapping past the end is read
        // from its start and the ids of a key keep their order.
        size_t start = 0;
        while (start < old.size() && old[start].Id != kNoId) ++start;
        for (size_t i = 0; i < old.size(); ++i) {
            const Slot& slot = old[(start + i) % old.size()];
            if (slot.Id != kNoId) Place(slot.Key, slot.Id);
        }
    }

    std::vector<Slot> m_slots;  // a power of two in size, or empty
    size_t m_size = 0;
};
