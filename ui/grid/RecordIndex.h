// Transaction id -> grid record, for a million rows.
//
// A hash map costs about forty bytes a row and, as it grows, rebuilds its whole table in one go:
// tens of milliseconds at a million rows, in the middle of a live capture. Ids come nearly in
// order, so the pairs are kept sorted in blocks of at most kBlock instead: a new id goes in at or
// near the end of the last block, a full block splits, and a look-up halves the blocks, then the
// block. That is about ten bytes a row, and no step ever touches more than one block.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

class RecordIndex {
public:
    using Entry = std::pair<uint32_t, uint32_t>;  // id, record
    static constexpr uint32_t kNone = 0xFFFFFFFF;
    static constexpr size_t kBlock = 1024;

    // Gives id its record, replacing the one it had.
    void Set(uint32_t id, uint32_t record) {
        if (m_blocks.empty()) NewBlock(0);
        const size_t b = BlockOf(id);
        std::vector<Entry>& block = m_blocks[b];
        const auto at = std::lower_bound(block.begin(), block.end(), id, IdLess);
        if (at != block.end() && at->first == id) {
            at->second = record;
            return;
        }
        block.insert(at, Entry{id, record});
        ++m_size;
        if (block.size() == kBlock) Split(b);
    }

    // kNone when id has no record.
    uint32_t Find(uint32_t id) const {
        if (m_blocks.empty()) return kNone;
        const std::vector<Entry>& block = m_blocks[BlockOf(id)];
        const auto at = std::lower_bound(block.begin(), block.end(), id, IdLess);
        return at != block.end() && at->first == id ? at->second : kNone;
    }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    void clear() {
        m_blocks.clear();
        m_size = 0;
    }

    // The entries in ascending id order.
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = const Entry*;
        using reference = const Entry&;

        Iterator() = default;
        Iterator(const std::vector<std::vector<Entry>>* blocks, size_t block)
            : m_blocks(blocks), m_block(block) {
            SkipEmpty();
        }
        reference operator*() const { return (*m_blocks)[m_block][m_pos]; }
        pointer operator->() const { return &**this; }
        Iterator& operator++() {
            ++m_pos;
            SkipEmpty();
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator& other) const {
            return m_block == other.m_block && m_pos == other.m_pos;
        }

    private:
        void SkipEmpty() {
            while (m_block < m_blocks->size() && m_pos >= (*m_blocks)[m_block].size()) {
                ++m_block;
                m_pos = 0;
            }
        }
        const std::vector<std::vector<Entry>>* m_blocks = nullptr;
        size_t m_block = 0;
        size_t m_pos = 0;
    };
    Iterator begin() const { return Iterator(&m_blocks, 0); }
    Iterator end() const { return Iterator(&m_blocks, m_blocks.size()); }

private:
    static bool IdLess(const Entry& entry, uint32_t id) { return entry.first < id; }

    // The block whose range takes id: the last one starting at or below it, else the first.
    // Every block but a lone first one holds entries.
    size_t BlockOf(uint32_t id) const {
        const auto after = std::upper_bound(m_blocks.begin() + 1, m_blocks.end(), id,
                                            [](uint32_t value, const std::vector<Entry>& block) {
                                                return value < block.front().first;
                                            });
        return static_cast<size_t>(after - m_blocks.begin()) - 1;
    }

    void NewBlock(size_t at) {
        std::vector<Entry> block;
        block.reserve(kBlock);
        m_blocks.insert(m_blocks.begin() + static_cast<std::ptrdiff_t>(at), std::move(block));
    }

    void Split(size_t b) {
        // The last block fills from its end as ids arrive in order: it keeps most of its entries,
        // so blocks stay nearly full. Any other block halves, leaving room on both sides.
        const size_t keep = b + 1 == m_blocks.size() ? kBlock - kBlock / 8 : kBlock / 2;
        NewBlock(b + 1);
        std::vector<Entry>& full = m_blocks[b];
        m_blocks[b + 1].assign(full.begin() + static_cast<std::ptrdiff_t>(keep), full.end());
        full.resize(keep);
    }

    std::vector<std::vector<Entry>> m_blocks;
    size_t m_size = 0;
};
