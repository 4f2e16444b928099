// The order of a column's rows by their raw values: numbers by value, texts byte by byte with the
// case of ASCII letters ignored, every number before every text in ascending order and after them
// in descending order, equal values in the order given (a stable sort either way).
//
// The keys are taken once, before sorting. Texts are ordered eight folded bytes at a time on plain
// integers by a radix sort; only rows still equal after those bytes look further, past the bytes
// that all of them share. A million rows sort without one comparison of two strings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ReportSortKeys {
public:
    explicit ReportSortKeys(size_t reserve = 0);

    // Keys are added in the order of the rows they belong to.
    void AddNumber(double value);
    // A copy of the text is kept.
    void AddText(std::string_view text);
    // The text is read where it stands, without a copy: its bytes must stay as they are until
    // Order has returned. A million texts kept in the items themselves sort without copying 50 MB.
    void AddTextInPlace(std::string_view text);
    size_t Size() const { return m_kinds.size(); }

    // Positions 0..Size()-1 of the keys as added, in sorted order. A NaN sorts after every other
    // number (before them descending), so that the order stays strict.
    std::vector<uint32_t> Order(bool ascending) const;

private:
    struct TextRef {
        const char* Data;  // nullptr: a copy at Start in m_copies
        size_t Start;
        size_t Size;
    };

    std::vector<bool> m_kinds;  // true: number
    std::vector<double> m_numbers;
    std::vector<TextRef> m_texts;
    std::string m_copies;  // the copied texts back to back: no allocation per row
};
