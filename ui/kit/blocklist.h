// A list of small values kept in blocks of at most a thousand or so, for a parent's rows or
// children when a capture puts tens of thousands below one parent and each new one lands among
// them: an insertion moves what follows it in its own block only, where a plain vector moves
// every later element (tens of kilobytes an insertion, a third of the time placing rows at a
// million). A list filled at its end keeps full blocks and finds an element with a shift; after
// insertions in the middle it finds the block by halving a table of the blocks' first indexes.
//
// Elements are reached by index and by random-access iterators that stay valid until the list
// changes, as a vector's do.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

template <class T, size_t MaxBlock = 1024>
class BlockList final {
public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        const_iterator(const BlockList* list, size_t at) : m_list(list), m_at(at) {}

        reference operator*() const {
            if (m_at < m_from || m_at >= m_to) {
                // The block is looked up once for a walk through it.
                const size_t block = m_list->BlockOf(m_at);
                m_from = m_list->m_starts[block];
                m_to = m_from + m_list->m_blocks[block].size();
                m_data = m_list->m_blocks[block].data();
            }
            return m_data[m_at - m_from];
        }
        pointer operator->() const { return &**this; }
        reference operator[](difference_type n) const { return *(*this + n); }

        const_iterator& operator++() {
            ++m_at;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++m_at;
            return before;
        }
        const_iterator& operator--() {
            --m_at;
            return *this;
        }
        const_iterator operator--(int) {
            const_iterator before = *this;
            --m_at;
            return before;
        }
        const_iterator& operator+=(difference_type n) {
            m_at = static_cast<size_t>(static_cast<difference_type>(m_at) + n);
            return *this;
        }
        const_iterator& operator-=(difference_type n) { return *this += -n; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.m_at) - static_cast<difference_type>(b.m_at);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.m_at == b.m_at;
        }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
            return a.m_at <=> b.m_at;
        }

    private:
        const BlockList* m_list = nullptr;
        size_t m_at = 0;
        // The block last read: [m_from, m_to) of the list, at m_data.
        mutable size_t m_from = 0, m_to = 0;
        mutable const T* m_data = nullptr;
    };
    using iterator = const_iterator;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;
    using value_type = T;
    using size_type = size_t;

    BlockList() = default;
    template <class It>
    BlockList(It first, It last) {
        assign(first, last);
    }

    size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    const T& operator[](size_t i) const {
        const size_t block = BlockOf(i);
        return m_blocks[block][i - m_starts[block]];
    }
    const T& front() const { return m_blocks.front().front(); }
    const T& back() const { return m_blocks.back().back(); }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_size}; }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    void clear() noexcept {
        m_blocks = {};
        m_starts = {};
        m_size = 0;
    }
    template <class It>
    void assign(It first, It last) {
        clear();
        for (; first != last; ++first) push_back(*first);
    }
    void push_back(const T& value) {
        if (m_blocks.empty() || m_blocks.back().size() >= MaxBlock) {
            m_starts.push_back(m_size);
            m_blocks.emplace_back();
        }
        m_blocks.back().push_back(value);
        ++m_size;
    }
    // Inserts before the at-th element (at the end when at is size()).
    void insert(size_t at, const T& value) { insert(at, &value, &value + 1); }
    template <class It>
    void insert(size_t at, It first, It last) {
        if (first == last) return;
        if (at >= m_size) {
            for (; first != last; ++first) push_back(*first);
            return;
        }
        const size_t block = BlockOf(at);
        std::vector<T>& into = m_blocks[block];
        const auto before = into.size();
        into.insert(into.begin() + static_cast<std::ptrdiff_t>(at - m_starts[block]), first, last);
        const size_t added = into.size() - before;
        m_size += added;
        for (size_t b = block + 1; b < m_starts.size(); ++b) m_starts[b] += added;
        if (into.size() > MaxBlock) Split(block);
    }

private:
    // The block that holds the i-th element (i < size()).
    size_t BlockOf(size_t i) const {
        // Full blocks, as a list filled at its end has, need no search.
        size_t guess = std::min(i / MaxBlock, m_starts.size() - 1);
        if (m_starts[guess] <= i && i - m_starts[guess] < m_blocks[guess].size()) return guess;
        const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), i);
        return static_cast<size_t>(after - m_starts.begin()) - 1;
    }
    // Cuts an overfull block into pieces of even size, each at most MaxBlock and each with no
    // room to spare: where new elements keep landing at one place, the pieces away from it stay
    // as they are, and only the piece that takes more grows.
    void Split(size_t block) {
        std::vector<T> whole = std::move(m_blocks[block]);
        const size_t pieces = (whole.size() + MaxBlock - 1) / MaxBlock;
        std::vector<std::vector<T>> parts(pieces);
        std::vector<size_t> starts(pieces);
        size_t from = 0;
        for (size_t p = 0; p < pieces; ++p) {
            const size_t to = whole.size() * (p + 1) / pieces;
            starts[p] = m_starts[block] + from;
            parts[p].assign(whole.begin() + static_cast<std::ptrdiff_t>(from),
                            whole.begin() + static_cast<std::ptrdiff_t>(to));
            from = to;
        }
        const auto at = static_cast<std::ptrdiff_t>(block);
        m_blocks.erase(m_blocks.begin() + at);
        m_blocks.insert(m_blocks.begin() + at, std::make_move_iterator(parts.begin()),
                        std::make_move_iterator(parts.end()));
        m_starts.erase(m_starts.begin() + at);
        m_starts.insert(m_starts.begin() + at, starts.begin(), starts.end());
    }

    std::vector<std::vector<T>> m_blocks;  // none empty
    std::vector<size_t> m_starts;          // per block: the index of its first element
    size_t m_size = 0;
};
