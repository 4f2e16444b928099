#include "kit/reportsort.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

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

// One text at a depth: the next eight bytes as a big-endian integer (zeros past the end), and
// how many bytes are left, capped at 9 for "more than this chunk". Two texts equal in both are
// equal up to here; with a rest below 9 they are equal altogether, otherwise the next chunk
// decides.
struct TextSlot {
    uint64_t Chunk;
    uint32_t Rest;
    uint32_t Position;  // into the text list; also the tie-breaker that keeps the sort stable
};

constexpr uint32_t kMore = 9;

void FillSlot(TextSlot& slot, std::string_view text, size_t depth) {
    uint64_t chunk = 0;
    const size_t size = text.size();
    for (size_t k = 0; k < 8; ++k) {
        const size_t at = depth + k;
        chunk = (chunk << 8) | (at < size ? static_cast<unsigned char>(text[at]) : 0u);
    }
    slot.Chunk = chunk;
    slot.Rest = static_cast<uint32_t>(size <= depth ? 0 : std::min<size_t>(size - depth, kMore));
}

// Sorts slots (each naming one of texts) stably, most significant chunk first; a run of texts
// that agree so far is sorted again on its next chunk, after skipping the bytes every text of
// the run shares (so a thousand copies of one long URL cost one pass, not one per chunk).
template <typename Texts>
void SortTexts(std::vector<TextSlot>& slots, const Texts& texts, bool ascending) {
    auto less = [ascending](const TextSlot& a, const TextSlot& b) {
        if (a.Chunk != b.Chunk) return ascending ? a.Chunk < b.Chunk : a.Chunk > b.Chunk;
        if (a.Rest != b.Rest) return ascending ? a.Rest < b.Rest : a.Rest > b.Rest;
        return a.Position < b.Position;
    };
    struct Range {
        size_t Begin, End, Depth;
    };
    // A work list, not recursion: a text can be megabytes long.
    std::vector<Range> work{{0, slots.size(), 0}};
    while (!work.empty()) {
        Range range = work.back();
        work.pop_back();
        const std::string_view first = texts(slots[range.Begin].Position);
        size_t shared = first.size() > range.Depth ? first.size() - range.Depth : 0;
        for (size_t i = range.Begin + 1; i < range.End && shared > 0; ++i) {
            const std::string_view text = texts(slots[i].Position);
            const size_t limit =
                std::min(shared, text.size() > range.Depth ? text.size() - range.Depth : 0);
            size_t k = 0;
            while (k < limit && text[range.Depth + k] == first[range.Depth + k]) ++k;
            shared = k;
        }
        const size_t depth = range.Depth + shared;
        for (size_t i = range.Begin; i < range.End; ++i)
            FillSlot(slots[i], texts(slots[i].Position), depth);
        std::sort(slots.begin() + static_cast<long>(range.Begin),
                  slots.begin() + static_cast<long>(range.End), less);
        for (size_t i = range.Begin; i < range.End;) {
            size_t j = i + 1;
            while (j < range.End && slots[j].Chunk == slots[i].Chunk &&
                   slots[j].Rest == slots[i].Rest)
                ++j;
            if (slots[i].Rest == kMore && j - i > 1) work.push_back({i, j, depth + 8});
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
    const size_t start = m_textBytes.size();
    m_textBytes.append(text);
    for (size_t i = start; i < m_textBytes.size(); ++i) {
        char& c = m_textBytes[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    m_textStarts.push_back(m_textBytes.size());
}

std::vector<uint32_t> ReportSortKeys::Order(bool ascending) const {
    std::vector<NumberSlot> numbers;
    std::vector<TextSlot> texts;
    std::vector<uint32_t> textRow;  // text index -> row position
    numbers.reserve(m_numbers.size());
    texts.reserve(m_textStarts.size() - 1);
    textRow.reserve(m_textStarts.size() - 1);
    for (size_t row = 0, n = 0; row < m_kinds.size(); ++row) {
        if (m_kinds[row]) {
            // Descending is the ascending order of the complemented keys: still stable.
            const uint64_t key = NumberKey(m_numbers[n++]);
            numbers.push_back({ascending ? key : ~key, static_cast<uint32_t>(row)});
        } else {
            texts.push_back({0, 0, static_cast<uint32_t>(textRow.size())});
            textRow.push_back(static_cast<uint32_t>(row));
        }
    }

    if (numbers.size() > 1) SortNumbers(numbers);
    auto text = [this](uint32_t i) {
        return std::string_view(m_textBytes.data() + m_textStarts[i],
                                m_textStarts[i + 1] - m_textStarts[i]);
    };
    if (texts.size() > 1) SortTexts(texts, text, ascending);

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
