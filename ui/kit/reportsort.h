// The order of a column's rows by their raw values: numbers by value, texts byte by byte (the
// caller folds case beforehand), every number before every text in ascending order and after
// them in descending order, equal values in the order given (a stable sort either way).
//
// The keys are taken once, before sorting; a million rows sort without one string comparison
// walking a shared prefix twice: texts are ordered eight bytes at a time on plain integers,
// and only rows still equal after those bytes look further.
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
    // The text is copied with the case of its ASCII letters folded, as sorting ignores it.
    void AddText(std::string_view text);
    size_t Size() const { return m_kinds.size(); }

    // Positions 0..Size()-1 of the keys as added, in sorted order. A NaN sorts after every other
    // number (before them descending), so that the order stays strict.
    std::vector<uint32_t> Order(bool ascending) const;

private:
    std::vector<bool> m_kinds;  // true: number
    std::vector<double> m_numbers;
    // Every text back to back in one buffer: no allocation per row, and neighbouring rows'
    // texts share cache lines.
    std::string m_textBytes;
    std::vector<size_t> m_textStarts{0};  // text i is [m_textStarts[i], m_textStarts[i + 1])
};
