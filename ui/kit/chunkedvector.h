// A vector kept in blocks of a fixed number of elements, for what a grid keeps per row of a
// million: growing adds a block and never copies what it holds into fresh memory, which a plain
// vector does each time it doubles, touching every page of the new array at once (thousands of
// page faults in one call at a million rows). An element stays at its address until clear or a
// resize below it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

template <class T, unsigned BlockShift = 14>
class ChunkedVector final {
    static constexpr size_t kBlock = size_t{1} << BlockShift;
    static constexpr size_t kMask = kBlock - 1;

public:
    template <class Owner, class Value>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = Value*;
        using reference = Value&;
        Iterator() = default;
        Iterator(Owner* owner, size_t at) : m_owner(owner), m_at(at) {}
        Value& operator*() const { return (*m_owner)[m_at]; }
        Value* operator->() const { return &(*m_owner)[m_at]; }
        Iterator& operator++() {
            ++m_at;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++m_at;
            return before;
        }
        bool operator==(const Iterator& other) const { return m_at == other.m_at; }

    private:
        Owner* m_owner = nullptr;
        size_t m_at = 0;
    };
    using iterator = Iterator<ChunkedVector, T>;
    using const_iterator = Iterator<const ChunkedVector, const T>;

    size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    T& operator[](size_t i) noexcept { return m_blocks[i >> BlockShift][i & kMask]; }
    const T& operator[](size_t i) const noexcept { return m_blocks[i >> BlockShift][i & kMask]; }
    T& back() noexcept { return (*this)[m_size - 1]; }
    const T& back() const noexcept { return (*this)[m_size - 1]; }

    void push_back(const T& value) {
        LastBlockWithRoom().push_back(value);
        ++m_size;
    }
    // Grows with copies of value or drops the elements from n on.
    void resize(size_t n, const T& value = T()) {
        while (m_size < n) {
            std::vector<T>& block = LastBlockWithRoom();
            const size_t add = std::min(n - m_size, kBlock - block.size());
            block.insert(block.end(), add, value);
            m_size += add;
        }
        if (n < m_size) {
            m_blocks.resize((n + kMask) >> BlockShift);
            if (!m_blocks.empty() && (n & kMask) != 0) m_blocks.back().resize(n & kMask);
            m_size = n;
        }
    }
    void clear() noexcept {
        m_blocks = {};
        m_size = 0;
    }

    iterator begin() { return {this, 0}; }
    iterator end() { return {this, m_size}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_size}; }

private:
    std::vector<T>& LastBlockWithRoom() {
        if (m_blocks.empty() || m_blocks.back().size() == kBlock) {
            m_blocks.emplace_back();
            m_blocks.back().reserve(kBlock);
        }
        return m_blocks.back();
    }

    std::vector<std::vector<T>> m_blocks;  // each but the last holds kBlock elements
    size_t m_size = 0;
};
