// Text search of the find commands: the bounded byte search of the text views, and a prepared
// searcher for the grids, the quick filter and the body search.
//
// Texts are UTF-8 as they came. Without match case two characters are equal when their Unicode
// case foldings are (so "É" finds "é", and "K" finds the Kelvin sign); with match case the bytes
// must be equal. Bytes that are not valid UTF-8 match only themselves. A whole-word hit has a
// boundary on each side: the start or end of the text, white space, punctuation or a symbol
// (accented letters, CJK and digits are word characters).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Offset of the first occurrence of `pattern` in `data` at or after `start` that ends within the
// smaller of `end` and `limit`; -1 when there is none or an argument is unusable (null data or
// pattern, empty pattern, negative start). Without matchCase letters compare by their case
// folding, as TextSearcher does.
int SearchText(const char* data, const char* pattern, int start, int end, int limit,
               bool matchCase);

// x rounded to three decimals, halves away from minus infinity.
double RoundTo3(double x);

class TextSearcher {
public:
    struct Hit {
        size_t Offset = 0;
        size_t Length = 0;  // bytes of data; may differ from the pattern's without match case
    };

    TextSearcher(std::string_view pattern, bool matchCase, bool wholeWord);

    bool EmptyPattern() const { return m_pattern.empty(); }
    // The first hit in data[0, size) that starts in [from, limit). The bytes before from are only
    // context for the whole-word test, and data[0] and data[size] count as the ends of the text.
    // An empty pattern never hits.
    std::optional<Hit> Find(const char* data, size_t size, size_t from, size_t limit) const;
    // Whether the pattern occurs in the whole text; an empty pattern occurs in every text.
    bool Contains(std::string_view text) const;
    // The most bytes of data one hit can cover.
    size_t MaxHitBytes() const { return m_maxHitBytes; }

private:
    bool MatchAt(const unsigned char* data, size_t size, size_t p, size_t* length) const;
    bool IsWholeWord(const unsigned char* data, size_t size, size_t p, size_t length) const;

    std::string m_pattern;
    bool m_matchCase;
    bool m_wholeWord;
    std::vector<char32_t> m_folded;      // the pattern's case-folded characters
    std::vector<unsigned char> m_leads;  // the bytes the anchor character can start with
    size_t m_anchor = 0;                 // byte offset of the anchor character in every hit
    size_t m_maxHitBytes = 0;
};

// Finds a pattern in a text that arrives in pieces (a body's content packets), as if the pieces
// were one text: a hit may span any number of piece boundaries. Keeps only a short tail of the
// text between pieces.
class StreamSearch {
public:
    explicit StreamSearch(const TextSearcher& searcher) : m_searcher(searcher) {}
    // True once a hit is found; later pieces are ignored.
    bool Feed(const char* data, size_t size);
    // The text ends here: true when it held a hit.
    bool Finish();
    void Reset();

private:
    const TextSearcher& m_searcher;
    std::string m_window;  // unsearched bytes, after a few bytes of context
    size_t m_from = 0;     // first position of m_window not yet tried
    bool m_found = false;
};
