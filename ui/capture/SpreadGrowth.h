// Appends to a std::vector that others read as it stands, without ever copying the whole vector
// into fresh memory in one call. A plain push_back that finds the vector full moves every element
// into a new array twice the size, and the first write to each of its pages is a page fault: at
// half a million pointers a thousand of them, tens of milliseconds in the one append.
//
// Here, once the vector is three quarters full, its successor is set aside (reserved, not yet
// touched) and each append also copies a few elements into it, so that it holds them all by the
// time the vector is full; that append swaps the two, and the vector object its readers hold
// goes on with the new array. Elements are never changed after they are appended, which is what
// keeps the copy true; anything else that changes the vector's storage calls Reset first.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

template <class T>
class SpreadGrowth final {
public:
    // Vectors below from elements grow as usual: their copies are short.
    explicit SpreadGrowth(size_t from = size_t{1} << 16) : m_from(std::max<size_t>(from, 4)) {}

    void Append(std::vector<T>& list, const T& value) {
        if (list.size() < list.capacity()) {
            list.push_back(value);
        } else if (m_next.capacity() > list.size()) {
            // The successor holds all but the last few, which the copy-ahead could not reach.
            m_next.insert(m_next.end(), list.begin() + static_cast<std::ptrdiff_t>(m_next.size()),
                          list.end());
            m_next.push_back(value);
            list.swap(m_next);
            m_next = {};
        } else {
            m_next = {};
            list.push_back(value);
        }
        if (list.capacity() < m_from || list.size() < list.capacity() / 4 * 3) return;
        if (m_next.capacity() == 0) m_next.reserve(list.capacity() * 2);
        // Four more a new element fill the successor from three quarters full on; one more, so
        // that it is ahead.
        const size_t upTo = std::min(list.size(), m_next.size() + 5);
        m_next.insert(m_next.end(), list.begin() + static_cast<std::ptrdiff_t>(m_next.size()),
                      list.begin() + static_cast<std::ptrdiff_t>(upTo));
    }

    // Drops the successor; for a vector cleared, reserved or otherwise changed.
    void Reset() noexcept { m_next = {}; }

private:
    size_t m_from;
    std::vector<T> m_next;  // a prefix of the vector, in an array twice its capacity
};
