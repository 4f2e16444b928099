// The order of a column's rows by their raw values: numbers by value, texts byte by byte with the
// case of ASCII letters ignored, every number before every text in ascending order and after them
// in descending order, equal values in the order given (a stable sort either way).
//
// The keys are taken once, before sorting. Texts are ordered sixteen folded bytes at a time on
// plain integers by a radix sort; only rows still equal after those bytes look further, past the
// bytes that all of them share. A million rows sort without one comparison of two strings, a large
// column on several threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ReportSortKeys {
public:
    explicit ReportSortKeys(size_t reserve = 0);

    // The keys of rows 0..rows-1: add(keys, begin, end) adds those of rows begin..end-1 to keys.
    // When anyThread, a large column is cut into parts that threads gather at once, each into
    // keys of its own, joined in row order before this returns; otherwise one call does it all.
    using AddKeys = std::function<void(ReportSortKeys& keys, size_t begin, size_t end)>;
    static ReportSortKeys Gather(size_t rows, bool anyThread, const AddKeys& add);

    // Keys are added in the order of the rows they belong to.
    void AddNumber(double value);
    // A copy of the text, its ASCII letters folded, is kept: a million texts read again and
    // again while sorting are read from a few megabytes of their own instead of from items
    // scattered over the heap, and folded once.
    void AddText(std::string_view text);
    size_t Size() const { return m_kinds.size(); }

    // Positions 0..Size()-1 of the keys as added, in sorted order. A NaN sorts after every other
    // number (before them descending), so that the order stays strict.
    std::vector<uint32_t> Order(bool ascending) const;

private:
    // Adds other's keys after these, in their order.
    void Append(ReportSortKeys&& other);

    struct TextRef {
        const char* Data;
        size_t Size;
    };

    std::vector<bool> m_kinds;  // true: number
    std::vector<double> m_numbers;
    std::vector<TextRef> m_texts;
    // The copies back to back in blocks that never move: no allocation per row, and no block
    // copied again as the column grows.
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_free = nullptr;
    size_t m_freeSize = 0;
};

// How many parts a job over n rows is cut into: one, unless the rows are many and anyThread
// (the values they read may be read from any thread); then several for each thread.
size_t ReportWorkParts(size_t n, bool anyThread);
// Runs work(part, begin, end) for each of `parts` parts of [0, n) of about the same size, parts
// in no particular order, on up to as many threads as suit n (the calling thread among them);
// returns when every part is done.
void ReportRunParts(size_t n, size_t parts,
                    const std::function<void(size_t part, size_t begin, size_t end)>& work);
