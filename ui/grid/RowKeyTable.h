// Row key -> transaction ids, for the Stream grid's referer tree.
//
// Every row of a live capture with its own URL adds a key, so a million rows mean close to a
// million keys; a hash multimap costs about forty bytes each (a node of its own and a bucket)
// and rehashes all of them at once as it grows, a stall of tens of milliseconds in the middle of
// a live capture. Here the pairs sit in open-addressing tables of eight-byte cells, filled to at
// most three quarters: eleven to twenty-one bytes a key and no allocation per key. The keys are
// spread over 256 such tables, so that a growth re-places a 256th of them. A key is a 32-bit
// hash, so different texts can share one: a key may hold several ids, met in the order they
// came. Nothing is ever removed but by clear.
#pragma once

#include <array>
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
        return VisitIn(m_parts[PartOf(key)], key, visit);
    }
    template <typename Fn>
    bool Visit(uint32_t key, Fn&& visit) const {
        return VisitIn(m_parts[PartOf(key)], key, visit);
    }

    // Adds id under key, after the ids it holds already. kNoId is not stored.
    void Add(uint32_t key, uint32_t id) {
        if (id == kNoId) return;
        Part& part = m_parts[PartOf(key)];
        if ((part.Size + 1) * 4 > part.Slots.size() * 3) Grow(part);
        Place(part.Slots, key, id);
        ++part.Size;
        ++m_size;
    }

    size_t size() const { return m_size; }
    void clear() {
        for (Part& part : m_parts) part = Part();
        m_size = 0;
    }

private:
    struct Slot {
        uint32_t Key;
        uint32_t Id = kNoId;
    };
    struct Part {
        std::vector<Slot> Slots;  // a power of two in size, or empty
        size_t Size = 0;
    };

    // Keys are hashes already, but of texts that often differ in a few bytes only: mixing
    // spreads neighbours over the parts and their cells. The part takes the top byte, the slot
    // the bits below it.
    static uint64_t Mix(uint32_t key) { return uint64_t{key} * 0x9E3779B97F4A7C15ull; }
    static size_t PartOf(uint32_t key) { return static_cast<size_t>(Mix(key) >> 56); }
    static size_t Home(const std::vector<Slot>& cells, uint32_t key) {
        return static_cast<size_t>(Mix(key) >> 24) & (cells.size() - 1);
    }

    template <typename P, typename Fn>
    static bool VisitIn(P& part, uint32_t key, Fn& visit) {
        auto& cells = part.Slots;
        if (cells.empty()) return false;
        for (size_t at = Home(cells, key);; at = (at + 1) & (cells.size() - 1)) {
            auto& slot = cells[at];
            if (slot.Id == kNoId) return false;
            if (slot.Key == key && visit(slot.Id)) return true;
        }
    }

    // Probing goes forward from the home slot and nothing is removed, so the ids of one key lie
    // along its probe path in the order they were placed.
    static void Place(std::vector<Slot>& cells, uint32_t key, uint32_t id) {
        size_t at = Home(cells, key);
        while (cells[at].Id != kNoId) at = (at + 1) & (cells.size() - 1);
        cells[at] = Slot{key, id};
    }

    static void Grow(Part& part) {
        std::vector<Slot> old(part.Slots.empty() ? 16 : part.Slots.size() * 2);
        old.swap(part.Slots);
        // Re-placed from a free slot on, so that a run wrapping past the end is read from its
        // start and the ids of every key keep their order.
        size_t start = 0;
        while (start < old.size() && old[start].Id != kNoId) ++start;
        for (size_t i = 0; i < old.size(); ++i) {
            const Slot& slot = old[(start + i) % old.size()];
            if (slot.Id != kNoId) Place(part.Slots, slot.Key, slot.Id);
        }
    }

    std::array<Part, 256> m_parts;
    size_t m_size = 0;
};
