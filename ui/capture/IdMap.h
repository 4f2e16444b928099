// Compact id containers for the item store, which keeps some for every transaction of a session.
//
// IdMap: a map from 32-bit ids to 32-bit values kept as sorted arrays of pairs: 8 bytes an entry
// where a tree node costs 64, and a lookup is a binary search over memory that is read in order.
// The pairs are kept in blocks of a few thousand, so that the map never moves all of them at once:
// a single array would copy millions of entries into fresh memory each time it doubled, one
// stall of the GUI thread tens of milliseconds long at a million items.
//
// Made for ids that mostly arrive rising (the engine numbers transactions in order; its slots
// shuffle only the last few): an id above every key is appended, any other is inserted in place
// in its block, which moves the entries above it there, and a full block is split in two.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

class IdMap final {
public:
    struct Entry {
        uint32_t Id;
        uint32_t Value;
    };
    static constexpr size_t kDefaultBlock = 4096;  // 32 KB, below the size malloc maps apart

    explicit IdMap(size_t blockSize = kDefaultBlock)
        : m_blockSize(std::max<size_t>(blockSize, 2)) {}

    size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    void clear() noexcept {
        m_blocks = {};
        m_firstIds = {};
        m_size = 0;
    }
    // The highest id; the map must not be empty.
    uint32_t HighestId() const noexcept { return m_blocks.back().back().Id; }

    const uint32_t* Find(uint32_t id) const noexcept {
        // The newest ids are asked for most often: look at the top first.
        if (m_size == 0 || id > HighestId()) return nullptr;
        if (id == HighestId()) return &m_blocks.back().back().Value;
        if (id < m_firstIds.front()) return nullptr;
        const std::vector<Entry>& block = m_blocks[BlockOf(id)];
        const auto it = LowerBound(block, id);
        return it != block.end() && it->Id == id ? &it->Value : nullptr;
    }
    bool Contains(uint32_t id) const noexcept { return Find(id) != nullptr; }

    // Maps id to value, replacing what it mapped to before.
    void Set(uint32_t id, uint32_t value) {
        if (m_size == 0 || id > HighestId()) {
            if (m_blocks.empty() || m_blocks.back().size() >= m_blockSize)
                AddBlock(m_blocks.size());
            if (m_blocks.back().empty()) m_firstIds.back() = id;
            m_blocks.back().push_back({id, value});
            ++m_size;
            return;
        }
        size_t b = id < m_firstIds.front() ? 0 : BlockOf(id);
        auto it = LowerBound(m_blocks[b], id);
        if (it != m_blocks[b].end() && it->Id == id) {
            m_blocks[b][static_cast<size_t>(it - m_blocks[b].begin())].Value = value;
            return;
        }
        if (it == m_blocks[b].end() && b + 1 < m_blocks.size() &&
            m_blocks[b + 1].size() < m_blockSize) {
            // Between two blocks (an id the slots held back past a block's end): the next block
            // takes it at its front, so that the full one is not split for it.
            ++b;
            it = m_blocks[b].begin();
        } else if (m_blocks[b].size() >= m_blockSize) {
            // The upper half moves to a block of its own after this one.
            AddBlock(b + 1);
            std::vector<Entry>& full = m_blocks[b];
            const auto half = full.begin() + static_cast<std::ptrdiff_t>(full.size() / 2);
            m_blocks[b + 1].assign(half, full.end());
            full.erase(half, full.end());
            m_firstIds[b + 1] = m_blocks[b + 1].front().Id;
            if (id > full.back().Id) ++b;
            it = LowerBound(m_blocks[b], id);
        }
        std::vector<Entry>& block = m_blocks[b];
        block.insert(block.begin() + (it - block.begin()), {id, value});
        m_firstIds[b] = block.front().Id;
        ++m_size;
    }

private:
    static std::vector<Entry>::const_iterator LowerBound(const std::vector<Entry>& block,
                                                         uint32_t id) noexcept {
        return std::lower_bound(block.begin(), block.end(), id,
                                [](const Entry& e, uint32_t key) { return e.Id < key; });
    }
    // The last block whose first id is at most id; id must not be below the first block's.
    size_t BlockOf(uint32_t id) const noexcept {
        const auto after = std::upper_bound(m_firstIds.begin(), m_firstIds.end(), id);
        return static_cast<size_t>(after - m_firstIds.begin()) - 1;
    }
    void AddBlock(size_t at) {
        std::vector<Entry> block;
        block.reserve(m_blockSize);
        m_blocks.insert(m_blocks.begin() + static_cast<std::ptrdiff_t>(at), std::move(block));
        m_firstIds.insert(m_firstIds.begin() + static_cast<std::ptrdiff_t>(at), 0);
    }

    size_t m_blockSize;
    std::vector<std::vector<Entry>> m_blocks;  // each sorted, each above the one before
    std::vector<uint32_t> m_firstIds;          // the first id of each block
    size_t m_size = 0;
};

// A set of 32-bit ids kept as sorted, disjoint runs [First, Last]: ids handed out one after the
// other cost nothing each. Same insertion pattern as IdMap.
class IdRanges final {
public:
    bool empty() const noexcept { return m_runs.empty(); }
    void clear() noexcept { m_runs = {}; }
    size_t RunCount() const noexcept { return m_runs.size(); }

    bool Contains(uint32_t id) const noexcept {
        if (m_runs.empty() || id > m_runs.back().Last) return false;
        const auto it = RunAfter(id);
        return it != m_runs.begin() && std::prev(it)->Last >= id;
    }

    void Insert(uint32_t id) {
        if (!m_runs.empty() && m_runs.back().Last < id) {
            if (uint64_t{m_runs.back().Last} + 1 == id) {
                m_runs.back().Last = id;
            } else {
                m_runs.push_back({id, id});
            }
            return;
        }
        auto after = RunAfter(id);  // the first run starting above id
        const size_t at = static_cast<size_t>(after - m_runs.begin());
        const bool joinsBefore = at > 0 && uint64_t{m_runs[at - 1].Last} + 1 >= id;
        if (at > 0 && m_runs[at - 1].Last >= id) return;  // already in
        const bool joinsAfter = at < m_runs.size() && m_runs[at].First == uint64_t{id} + 1;
        if (joinsBefore && joinsAfter) {
            m_runs[at - 1].Last = m_runs[at].Last;
            m_runs.erase(m_runs.begin() + static_cast<std::ptrdiff_t>(at));
        } else if (joinsBefore) {
            m_runs[at - 1].Last = id;
        } else if (joinsAfter) {
            m_runs[at].First = id;
        } else {
            m_runs.insert(m_runs.begin() + static_cast<std::ptrdiff_t>(at), {id, id});
        }
    }

private:
    struct Run {
        uint32_t First;
        uint32_t Last;
    };

    std::vector<Run>::const_iterator RunAfter(uint32_t id) const noexcept {
        return std::upper_bound(m_runs.begin(), m_runs.end(), id,
                                [](uint32_t key, const Run& r) { return key < r.First; });
    }

    std::vector<Run> m_runs;
};
