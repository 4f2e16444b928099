#include "SearchText.h"

#include <string.h>  // memmem

#include <QChar>
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

// A byte that does not start a valid UTF-8 character stands for itself, as a code point no valid
// sequence decodes to (the low surrogates), so that it equals only the same byte.
constexpr char32_t kRawByte = 0xDC00;

char32_t Decode(const unsigned char* p, size_t n, size_t* length) {
    const unsigned char b = p[0];
    *length = 1;
    if (b < 0x80) return b;
    size_t need = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3, cp = b & 0x07, min = 0x10000;
    } else {
        return kRawByte | b;
    }
    if (need >= n) return kRawByte | b;
    for (size_t i = 1; i <= need; ++i) {
        if ((p[i] & 0xC0) != 0x80) return kRawByte | b;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kRawByte | b;
    *length = need + 1;
    return cp;
}

char32_t Fold(char32_t cp) {
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    if ((cp & 0xFF00) == kRawByte) return cp;
    return QChar::toCaseFolded(cp);
}

size_t Encode(char32_t cp, unsigned char* out) {
    if ((cp & 0xFF00) == kRawByte && cp <= 0xDCFF) {
        out[0] = static_cast<unsigned char>(cp & 0xFF);
        return 1;
    }
    if (cp < 0x80) {
        out[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 4;
}

// Every character whose folding differs from itself, by its folding: the characters a folded
// pattern character can meet in the text besides itself. Built once, from Qt's Unicode tables.
const std::unordered_map<char32_t, std::vector<char32_t>>& FoldSources() {
    static const auto* table = [] {
        auto* t = new std::unordered_map<char32_t, std::vector<char32_t>>;
        for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
            if (cp >= 0xD800 && cp <= 0xDFFF) continue;
            const char32_t folded = Fold(cp);
            if (folded != cp) (*t)[folded].push_back(cp);
        }
        return t;
    }();
    return *table;
}

// How rare a character is in web text, roughly: letters by their frequency in English, other
// ASCII characters between the common and the rare letters, anything else as rare.
int Rarity(char32_t cp) {
    static constexpr std::string_view kLettersByFrequency = "etaoinsrhldcumfpgwybvkxjqz";
    if (cp >= 0x80) return 40;
    const size_t at = kLettersByFrequency.find(static_cast<char>(cp));
    if (at != std::string_view::npos) return static_cast<int>(at);
    return 12;
}

bool IsBoundary(char32_t cp) {
    if (cp < 0x80) {
        return std::isspace(static_cast<unsigned char>(cp)) ||
               std::ispunct(static_cast<unsigned char>(cp));
    }
    if ((cp & 0xFF00) == kRawByte) return false;
    return QChar::isSpace(cp) || QChar::isPunct(cp) || QChar::isSymbol(cp);
}

// The character that ends just before p.
char32_t DecodeBefore(const unsigned char* data, size_t p) {
    for (size_t k = 1; k <= 4 && k <= p; ++k) {
        const unsigned char b = data[p - k];
        if ((b & 0xC0) == 0x80 && k < 4) continue;  // a continuation byte: look further back
        size_t length = 0;
        const char32_t cp = Decode(data + p - k, k, &length);
        if (length == k) return cp;
        break;
    }
    return kRawByte | data[p - 1];
}

}  // namespace

TextSearcher::TextSearcher(std::string_view pattern, bool matchCase, bool wholeWord)
    : m_pattern(pattern), m_matchCase(matchCase), m_wholeWord(wholeWord) {
    if (m_pattern.empty()) return;
    const auto* p = reinterpret_cast<const unsigned char*>(m_pattern.data());
    if (m_matchCase) {
        m_leads.push_back(p[0]);
        m_maxHitBytes = m_pattern.size();
        return;
    }
    for (size_t i = 0; i < m_pattern.size();) {
        size_t length = 0;
        m_folded.push_back(Fold(Decode(p + i, m_pattern.size() - i, &length)));
        i += length;
    }
    // A folded character may stand for characters of another length (the Kelvin sign is three
    // bytes, "k" one), so a hit is bounded by the longest form, four bytes.
    m_maxHitBytes = 4 * m_folded.size();
    // Candidates are found by one character of the pattern; the rarer in text, the fewer
    // candidates to check. Past the first character only ASCII characters whose every form is
    // one byte are usable: then the candidate's offset in a hit is fixed.
    size_t anchor = 0;
    for (size_t i = 1; i < m_folded.size(); ++i) {
        const char32_t prev = m_folded[i - 1];
        if (prev >= 0x80 || prev == 'k' || prev == 's') break;
        const char32_t c = m_folded[i];
        if (c >= 0x80 || c == 'k' || c == 's') continue;
        if (Rarity(c) > Rarity(m_folded[anchor])) anchor = i;
    }
    m_anchor = anchor;
    const char32_t first = m_folded[anchor];
    std::vector<char32_t> sources{first};
    const auto& table = FoldSources();
    if (const auto it = table.find(first); it != table.end()) {
        sources.insert(sources.end(), it->second.begin(), it->second.end());
    }
    for (char32_t cp : sources) {
        unsigned char bytes[4];
        Encode(cp, bytes);
        if (std::find(m_leads.begin(), m_leads.end(), bytes[0]) == m_leads.end()) {
            m_leads.push_back(bytes[0]);
        }
    }
}

bool TextSearcher::MatchAt(const unsigned char* data, size_t size, size_t p, size_t* length) const {
    if (m_matchCase) {
        if (size - p < m_pattern.size() ||
            std::memcmp(data + p, m_pattern.data(), m_pattern.size()) != 0) {
            return false;
        }
        *length = m_pattern.size();
        return true;
    }
    size_t i = p;
    for (char32_t want : m_folded) {
        if (i >= size) return false;
        const unsigned char b = data[i];
        if (b < 0x80) {
            // ASCII text: no decoding; only "k" and "s" have folding sources outside ASCII, and
            // those start with a byte of 0x80 or above.
            if (static_cast<char32_t>((b >= 'A' && b <= 'Z') ? b + 32 : b) != want) return false;
            ++i;
            continue;
        }
        size_t n = 0;
        if (Fold(Decode(data + i, size - i, &n)) != want) return false;
        i += n;
    }
    *length = i - p;
    return true;
}

bool TextSearcher::IsWholeWord(const unsigned char* data, size_t size, size_t p,
                               size_t length) const {
    // The ends of the searched bytes are boundaries; StreamSearch keeps context around its
    // pieces so that they are the ends of the text.
    if (p > 0 && !IsBoundary(DecodeBefore(data, p))) return false;
    const size_t end = p + length;
    size_t n = 0;
    return end >= size || IsBoundary(Decode(data + end, size - end, &n));
}

std::optional<TextSearcher::Hit> TextSearcher::Find(const char* text, size_t size, size_t from,
                                                    size_t limit) const {
    if (m_pattern.empty() || text == nullptr) return std::nullopt;
    limit = std::min(limit, size);
    const auto* data = reinterpret_cast<const unsigned char*>(text);
    if (m_matchCase) {
        const size_t n = m_pattern.size();
        for (size_t start = from; start < limit;) {
            const size_t end = std::min(size, limit - 1 + n);
            if (end < start + n) return std::nullopt;
            const void* at = memmem(data + start, end - start, m_pattern.data(), n);
            if (at == nullptr) return std::nullopt;
            const auto p = static_cast<size_t>(static_cast<const unsigned char*>(at) - data);
            if (!m_wholeWord || IsWholeWord(data, size, p, n)) return Hit{p, n};
            start = p + 1;
        }
        return std::nullopt;
    }
    // The next position of each lead byte; the smallest is the next candidate. Each list is
    // advanced by memchr, so text without candidates is skipped at memory speed.
    std::array<size_t, 8> next{};
    const size_t leads = std::min(m_leads.size(), next.size());
    // Positions of the anchor character: a hit starting at p has it at p + m_anchor.
    const size_t end = std::min(size, limit + m_anchor);
    auto seek = [&](size_t k, size_t at) {
        if (at >= end) return next[k] = end;
        const void* hit = std::memchr(data + at, m_leads[k], end - at);
        return next[k] =
                   hit ? static_cast<size_t>(static_cast<const unsigned char*>(hit) - data) : end;
    };
    for (size_t k = 0; k < leads; ++k) seek(k, from + m_anchor);
    while (true) {
        size_t k = 0;
        for (size_t j = 1; j < leads; ++j) {
            if (next[j] < next[k]) k = j;
        }
        const size_t q = next[k];
        if (q >= end) return std::nullopt;
        const size_t p = q - m_anchor;
        size_t length = 0;
        if (MatchAt(data, size, p, &length) &&
            (!m_wholeWord || IsWholeWord(data, size, p, length))) {
            return Hit{p, length};
        }
        seek(k, q + 1);
    }
}

bool TextSearcher::Contains(std::string_view text) const {
    if (m_pattern.empty()) return true;
    return Find(text.data(), text.size(), 0, text.size()).has_value();
}

bool StreamSearch::Feed(const char* data, size_t size) {
    if (m_found || m_searcher.EmptyPattern() || size == 0) return m_found;
    // The last bytes of each piece wait for the next one: a hit there may go on in it, and a
    // whole word needs the character after it. Four bytes in front of the next position stay as
    // the context of the whole-word test.
    const size_t keep = m_searcher.MaxHitBytes() + 4;
    if (size < keep + 8) {
        // A small piece: added to the tail and searched there.
        m_window.append(data, size);
        if (m_window.size() > keep) {
            const size_t limit = m_window.size() - keep;
            if (limit > m_from) {
                if (m_searcher.Find(m_window.data(), m_window.size(), m_from, limit)) {
                    return m_found = true;
                }
                m_from = limit;
            }
        }
        if (m_from > 4) {
            const size_t drop = m_from - 4;
            m_window.erase(0, drop);
            m_from -= drop;
        }
        return false;
    }
    // A large piece is searched where it lies; only the seam with the tail is copied: hits that
    // start in the tail or in the piece's first four bytes.
    const size_t tail = m_window.size();
    m_window.append(data, keep + 8);
    if (tail + 4 > m_from && m_searcher.Find(m_window.data(), m_window.size(), m_from, tail + 4)) {
        return m_found = true;
    }
    if (size - keep > 4 && m_searcher.Find(data, size, 4, size - keep)) return m_found = true;
    m_window.assign(data + size - keep - 4, keep + 4);
    m_from = 4;
    return false;
}

bool StreamSearch::Finish() {
    if (m_found) return true;
    if (m_searcher.EmptyPattern()) return false;
    m_found =
        m_searcher.Find(m_window.data(), m_window.size(), m_from, m_window.size()).has_value();
    return m_found;
}

void StreamSearch::Reset() {
    m_window.clear();
    m_from = 0;
    m_found = false;
}

int SearchText(const char* data, const char* pattern, int start, int end, int limit,
               bool matchCase) {
    if (!data || !pattern || *pattern == '\0') return -1;
    // A negative start would read in front of the caller's buffer.
    if (start < 0) return -1;
    // Bounds compare as unsigned, so a negative bound does not shrink the window below the other.
    const uint32_t w = std::min(static_cast<uint32_t>(end), static_cast<uint32_t>(limit));
    const auto window = static_cast<size_t>(std::max<int32_t>(static_cast<int32_t>(w), 0));
    if (static_cast<size_t>(start) >= window) return -1;
    const TextSearcher searcher(pattern, matchCase, false);
    const auto hit = searcher.Find(data, window, static_cast<size_t>(start), window);
    return hit ? static_cast<int>(hit->Offset) : -1;
}

double RoundTo3(double x) { return std::floor(x * 1000 + 0.5) / 1000; }
