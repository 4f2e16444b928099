// Compact id containers for the item store, which keeps some for every transaction of a session.
//
// IdMap: a map from 32-bit ids to 32-bit values kept as one sorted array of pairs: 8 bytes an entry
// where a tree node costs 64, and a lookup is a binary search over memory that is read in order.
//
// Made for ids that mostly arrive rising (the engine numbers transactions in order; its slots
// shuffle only the last few): an id above every key is appended, any other is inserted in place,
// which moves the entries above it. An id far below the top in a large map is therefore slow to
// insert; the store meets one only in rare cases (the lowest free offline id).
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

    size_t size() const noexcept { return m_entries.size(); }
    bool empty() const noexcept { return m_entries.empty(); }
    void clear() noexcept { m_entries = {}; }
    // The highest id; the map must not be empty.
    uint32_t HighestId() const noexcept { return m_entries.back().Id; }

    const uint32_t* Find(uint32_t id) const noexcept {
        // The newest ids are asked for most often: look at the top first.
        if (m_entries.empty() || id > m_entries.back().Id) return nullptr;
        if (id == m_entries.back().Id) return &m_entries.back().Value;
        const auto it = LowerBound(id);
        return it != m_entries.end() && it->Id == id ? &it->Value : nullptr;
    }
    bool Contains(uint32_t id) const noexcept { return Find(id) != nullptr; }

    // Maps id to value, replacing what it mapped to before.
    void Set(uint32_t id, uint32_t value) {
        if (m_entries.empty() || id > m_entries.back().Id) {
            m_entries.push_back({id, value});
            return;
        }
        const auto it = LowerBound(id);
        if (it != m_entries.end() && it->Id == id) {
            m_entries[static_cast<size_t>(it - m_entries.begin())].Value = value;
        } else {
            m_entries.insert(it, {id, value});
        }
    }

private:
    std::vector<Entry>::const_iterator LowerBound(uint32_t id) const noexcept {
        return std::lower_bound(m_entries.begin(), m_entries.end(), id,
                                [](const Entry& e, uint32_t key) { return e.Id < key; });
    }

    std::vector<Entry> m_entries;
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
