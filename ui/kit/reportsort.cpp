#include "kit/reportsort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

struct NumberSlot {
    uint64_t Key;  // ordered as the values are (see NumberKey)
    uint32_t Position;
};

// The double as an unsigned integer in the same order: negative values with every bit flipped,
// the others with the sign bit set. -0 counts as 0 and every NaN as one value above infinity,
// so that equal values stay equal and keep the order they came in.
uint64_t NumberKey(double value) {
    if (std::isnan(value)) return ~uint64_t{0};
    if (value == 0) value = 0;  // -0
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & (uint64_t{1} << 63)) ? ~bits : bits | (uint64_t{1} << 63);
}

// A stable least-significant-digit radix sort on the keys, eleven bits a pass; a pass whose
// digit is the same for every key (the high bits of values of one magnitude) is skipped.
void SortNumbers(std::vector<NumberSlot>& slots) {
    constexpr int kBits = 11;
    constexpr size_t kBuckets = size_t{1} << kBits;
    constexpr int kPasses = (64 + kBits - 1) / kBits;
    std::vector<uint32_t> counts(kBuckets * kPasses, 0);
    for (const NumberSlot& s : slots) {
        for (int p = 0; p < kPasses; ++p)
            ++counts[p * kBuckets + ((s.Key >> (p * kBits)) & (kBuckets - 1))];
    }
    std::vector<NumberSlot> other(slots.size());
    for (int p = 0; p < kPasses; ++p) {
        uint32_t* count = &counts[p * kBuckets];
        const uint32_t first =
            static_cast<uint32_t>((slots.front().Key >> (p * kBits)) & (kBuckets - 1));
        if (count[first] == slots.size()) continue;
        uint32_t start = 0;
        for (size_t b = 0; b < kBuckets; ++b) {
            const uint32_t n = count[b];
            count[b] = start;
            start += n;
        }
        for (const NumberSlot& s : slots)
            other[count[(s.Key >> (p * kBits)) & (kBuckets - 1)]++] = s;
        slots.swap(other);
    }
}

// Eight bytes of a text with the case of their ASCII letters folded, all at once: a byte from 'A'
// to 'Z' gains the case bit 0x20, every other byte (also those above 0x7f) stays.
uint64_t FoldAsciiWord(uint64_t bytes) {
    constexpr uint64_t kOnes = 0x0101010101010101;
    constexpr uint64_t kHigh = 0x8080808080808080;
    const uint64_t low = bytes & ~kHigh;  // below 0x80 each, so no byte carries into the next
    const uint64_t atLeastA = low + kOnes * (0x80 - 'A');
    const uint64_t aboveZ = low + kOnes * (0x80 - 'Z' - 1);
    const uint64_t upper = atLeastA & ~aboveZ & ~bytes & kHigh;
    return bytes | (upper >> 2);
}

// The eight bytes of a text from depth on, folded, as an integer in the same order as the bytes
// (zeros past the end).
uint64_t ChunkAt(const char* text, size_t size, size_t depth) {
    uint64_t bytes = 0;
    if (depth + 8 <= size) {
        std::memcpy(&bytes, text + depth, 8);
    } else if (depth < size) {
        std::memcpy(&bytes, text + depth, size - depth);
    }
    bytes = FoldAsciiWord(bytes);
    if constexpr (std::endian::native == std::endian::little) bytes = __builtin_bswap64(bytes);
    return bytes;
}

// One text at a depth: its chunk there, and (from its size) how many bytes are left, capped at 9
// for "more than this chunk". Two texts equal in both are equal up to here; with a rest below 9
// they are equal altogether, otherwise the next chunk decides.
struct TextSlot {
    uint64_t Chunk;
    const char* Text;
    uint32_t Size;
    uint32_t Position;  // into the text list; also the tie-breaker that keeps the sort stable
};

constexpr uint32_t kMore = 9;

uint32_t RestAt(const TextSlot& slot, size_t depth) {
    return slot.Size <= depth ? 0
                              : static_cast<uint32_t>(std::min<size_t>(slot.Size - depth, kMore));
}

// How far ahead of the slot in hand a text is asked for: the texts lie scattered over the items,
// and a few dozen misses in flight hide most of the memory's delay.
constexpr size_t kAhead = 16;

// Sorts n slots, which are in the order of their positions, stably on their chunk and rest at
// depth: a least-significant-digit radix sort a byte a pass, a pass skipped where every slot has
// the same byte (a run of texts that share their first bytes).
void SortRange(TextSlot* slots, TextSlot* scratch, size_t n, size_t depth, bool ascending) {
    if (n < 64) {
        std::sort(slots, slots + n, [depth, ascending](const TextSlot& a, const TextSlot& b) {
            if (a.Chunk != b.Chunk) return ascending ? a.Chunk < b.Chunk : a.Chunk > b.Chunk;
            const uint32_t x = RestAt(a, depth), y = RestAt(b, depth);
            if (x != y) return ascending ? x < y : x > y;
            return a.Position < b.Position;
        });
        return;
    }
    // Digit 0 is the rest, digits 1 to 8 the chunk's bytes from the lowest up. Descending is the
    // ascending order of the complemented digits: still stable.
    constexpr int kDigits = 9;
    auto digit = [depth, ascending](const TextSlot& s, int d) -> uint32_t {
        const uint32_t v =
            d == 0 ? RestAt(s, depth) : static_cast<uint32_t>((s.Chunk >> ((d - 1) * 8)) & 0xFF);
        return ascending ? v : 255 - v;
    };
    std::array<std::array<uint32_t, 256>, kDigits> counts{};
    for (size_t i = 0; i < n; ++i) {
        for (int d = 0; d < kDigits; ++d) ++counts[d][digit(slots[i], d)];
    }
    TextSlot* from = slots;
    TextSlot* to = scratch;
    for (int d = 0; d < kDigits; ++d) {
        std::array<uint32_t, 256>& count = counts[d];
        if (count[digit(from[0], d)] == n) continue;
        uint32_t start = 0;
        for (uint32_t& c : count) {
            const uint32_t k = c;
            c = start;
            start += k;
        }
        for (size_t i = 0; i < n; ++i) to[count[digit(from[i], d)]++] = from[i];
        std::swap(from, to);
    }
    if (from != slots) std::copy(from, from + n, slots);
}

// Sorts slots stably, most significant chunk first; a run of texts that agree so far is sorted
// again on its next chunk, after skipping the bytes every text of the run shares (so a thousand
// copies of one long URL cost one pass, not one per chunk).
void SortTexts(std::vector<TextSlot>& slots, bool ascending) {
    std::vector<TextSlot> scratch(slots.size());
    struct Range {
        size_t Begin, End, Depth;
    };
    // A work list, not recursion: a text can be megabytes long.
    std::vector<Range> work{{0, slots.size(), 0}};
    while (!work.empty()) {
        const Range range = work.back();
        work.pop_back();
        TextSlot* s = slots.data() + range.Begin;
        const size_t n = range.End - range.Begin;
        const size_t from = range.Depth;
        const TextSlot& first = s[0];
        size_t shared = first.Size > from ? first.Size - from : 0;
        for (size_t i = 1; i < n && shared > 0; ++i) {
            if (i + kAhead < n) __builtin_prefetch(s[i + kAhead].Text + from);
            const TextSlot& t = s[i];
            const size_t limit = std::min<size_t>(shared, t.Size > from ? t.Size - from : 0);
            size_t k = 0;
            while (k < limit) {
                const uint64_t diff =
                    ChunkAt(first.Text, first.Size, from + k) ^ ChunkAt(t.Text, t.Size, from + k);
                if (diff != 0) {
                    k += static_cast<size_t>(std::countl_zero(diff)) / 8;
                    break;
                }
                k += 8;
            }
            shared = std::min(k, limit);
        }
        const size_t depth = from + shared;
        for (size_t i = 0; i < n; ++i) {
            if (i + kAhead < n) __builtin_prefetch(s[i + kAhead].Text + depth);
            s[i].Chunk = ChunkAt(s[i].Text, s[i].Size, depth);
        }
        SortRange(s, scratch.data() + range.Begin, n, depth, ascending);
        for (size_t i = 0; i < n;) {
            const uint32_t rest = RestAt(s[i], depth);
            size_t j = i + 1;
            while (j < n && s[j].Chunk == s[i].Chunk && RestAt(s[j], depth) == rest) ++j;
            if (rest == kMore && j - i > 1)
                work.push_back({range.Begin + i, range.Begin + j, depth + 8});
            i = j;
        }
    }
}

}  // namespace

ReportSortKeys::ReportSortKeys(size_t reserve) { m_kinds.reserve(reserve); }

void ReportSortKeys::AddNumber(double value) {
    m_kinds.push_back(true);
    m_numbers.push_back(value);
}

void ReportSortKeys::AddText(std::string_view text) {
    m_kinds.push_back(false);
    m_texts.push_back({nullptr, m_copies.size(), text.size()});
    m_copies.append(text);
}

void ReportSortKeys::AddTextInPlace(std::string_view text) {
    m_kinds.push_back(false);
    m_texts.push_back({text.data(), 0, text.size()});
}

std::vector<uint32_t> ReportSortKeys::Order(bool ascending) const {
    std::vector<NumberSlot> numbers;
    std::vector<TextSlot> texts;
    std::vector<uint32_t> textRow;  // text index -> row position
    numbers.reserve(m_numbers.size());
    texts.reserve(m_texts.size());
    textRow.reserve(m_texts.size());
    for (size_t row = 0, n = 0; row < m_kinds.size(); ++row) {
        if (m_kinds[row]) {
            // Descending is the ascending order of the complemented keys: still stable.
            const uint64_t key = NumberKey(m_numbers[n++]);
            numbers.push_back({ascending ? key : ~key, static_cast<uint32_t>(row)});
        } else {
            const TextRef& ref = m_texts[textRow.size()];
            // A grid's text never reaches 4 GiB (an item's text field cannot hold that much).
            texts.push_back({0, ref.Data != nullptr ? ref.Data : m_copies.data() + ref.Start,
                             static_cast<uint32_t>(std::min<size_t>(ref.Size, UINT32_MAX)),
                             static_cast<uint32_t>(textRow.size())});
            textRow.push_back(static_cast<uint32_t>(row));
        }
    }

    if (numbers.size() > 1) SortNumbers(numbers);
    if (texts.size() > 1) SortTexts(texts, ascending);

    std::vector<uint32_t> order;
    order.reserve(m_kinds.size());
    auto addNumbers = [&] {
        for (const NumberSlot& s : numbers) order.push_back(s.Position);
    };
    auto addTexts = [&] {
        for (const TextSlot& s : texts) order.push_back(textRow[s.Position]);
    };
    if (ascending) {
        addNumbers();
        addTexts();
    } else {
        addTexts();
        addNumbers();
    }
    return order;
}
