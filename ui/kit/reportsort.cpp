#include "kit/reportsort.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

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

// The eight bytes of a copied (folded) text from depth on, as an integer in the same order as the
// bytes (zeros past the end).
uint64_t ChunkAt(const char* text, size_t size, size_t depth) {
    uint64_t bytes = 0;
    if (depth + 8 <= size) {
        std::memcpy(&bytes, text + depth, 8);
    } else if (depth < size) {
        std::memcpy(&bytes, text + depth, size - depth);
    }
    if constexpr (std::endian::native == std::endian::little) bytes = __builtin_bswap64(bytes);
    return bytes;
}

// One text at a depth: its next sixteen bytes there as two integers, and (from its size) how
// many bytes are left, capped at kMore for "more than these". Two texts equal in all three are
// equal up to here; with a rest below kMore they are equal altogether, otherwise the bytes after
// decide. Each level reads every text of its run from memory once, and sixteen bytes a level
// take a URL past its host in one level where eight bytes took two.
struct TextSlot {
    uint64_t High;
    uint64_t Low;
    const char* Text;
    uint32_t Size;
    uint32_t Position;  // into the text list; also the tie-breaker that keeps the sort stable
};

constexpr size_t kKeyBytes = 16;
constexpr uint32_t kMore = kKeyBytes + 1;

uint32_t RestAt(const TextSlot& slot, size_t depth) {
    return slot.Size <= depth ? 0
                              : static_cast<uint32_t>(std::min<size_t>(slot.Size - depth, kMore));
}

void FillKey(TextSlot& slot, size_t depth) {
    slot.High = ChunkAt(slot.Text, slot.Size, depth);
    slot.Low = ChunkAt(slot.Text, slot.Size, depth + 8);
}

bool SameKey(const TextSlot& a, const TextSlot& b, size_t depth) {
    return a.High == b.High && a.Low == b.Low && RestAt(a, depth) == RestAt(b, depth);
}

// How far ahead of the slot in hand a text is asked for: the texts lie scattered over the copies,
// and a few dozen misses in flight hide most of the memory's delay.
constexpr size_t kAhead = 16;

// Sorts n slots, which are in the order of their positions, stably on their key and rest at
// depth: a most-significant-digit radix sort a byte a pass, from the key's highest byte down to
// the rest. Each bucket first looks for the highest byte on which its slots differ, so bytes that
// they all share (a host, "/assets/") cost one look together and no move, and a bucket whose
// slots are all alike is done.
void SortRange(TextSlot* slots, TextSlot* scratch, size_t n, size_t depth, bool ascending) {
    // Digits 16 down to 9 are High's bytes from the highest, 8 down to 1 Low's, digit 0 the rest.
    // Descending is the ascending order of the complemented digits: still stable.
    auto digit = [depth, ascending](const TextSlot& s, int d) -> uint32_t {
        uint64_t v = 0;
        if (d == 0) {
            v = RestAt(s, depth);
        } else if (d > 8) {
            v = (s.High >> ((d - 9) * 8)) & 0xFF;
        } else {
            v = (s.Low >> ((d - 1) * 8)) & 0xFF;
        }
        return ascending ? static_cast<uint32_t>(v) : 255 - static_cast<uint32_t>(v);
    };
    struct Bucket {
        size_t Begin, End;
    };
    // At most 256 buckets for each of the seventeen digits wait at once.
    std::vector<Bucket> work{{0, n}};
    while (!work.empty()) {
        const Bucket bucket = work.back();
        work.pop_back();
        TextSlot* s = slots + bucket.Begin;
        const size_t count = bucket.End - bucket.Begin;
        if (count < 64) {
            // Every slot here agrees on the digits above the ones that split the bucket.
            std::sort(s, s + count, [depth, ascending](const TextSlot& a, const TextSlot& b) {
                if (a.High != b.High) return ascending ? a.High < b.High : a.High > b.High;
                if (a.Low != b.Low) return ascending ? a.Low < b.Low : a.Low > b.Low;
                const uint32_t x = RestAt(a, depth), y = RestAt(b, depth);
                if (x != y) return ascending ? x < y : x > y;
                return a.Position < b.Position;
            });
            continue;
        }
        uint64_t high = 0, low = 0;
        bool rests = false;
        const uint32_t rest = RestAt(s[0], depth);
        for (size_t i = 1; i < count; ++i) {
            high |= s[i].High ^ s[0].High;
            low |= s[i].Low ^ s[0].Low;
            rests |= RestAt(s[i], depth) != rest;
        }
        int d = 0;
        if (high != 0) {
            d = 9 + (63 - std::countl_zero(high)) / 8;
        } else if (low != 0) {
            d = 1 + (63 - std::countl_zero(low)) / 8;
        } else if (!rests) {
            continue;  // all alike
        }
        std::array<uint32_t, 256> counts{};
        for (size_t i = 0; i < count; ++i) ++counts[digit(s[i], d)];
        std::array<uint32_t, 256> starts{};
        uint32_t start = 0;
        for (size_t b = 0; b < 256; ++b) {
            starts[b] = start;
            start += counts[b];
        }
        TextSlot* out = scratch + bucket.Begin;
        std::array<uint32_t, 256> next = starts;
        for (size_t i = 0; i < count; ++i) out[next[digit(s[i], d)]++] = s[i];
        std::copy(out, out + count, s);
        if (d == 0) continue;
        for (size_t b = 0; b < 256; ++b) {
            if (counts[b] > 1)
                work.push_back({bucket.Begin + starts[b], bucket.Begin + starts[b] + counts[b]});
        }
    }
}

// From this many rows on, a column's keys are gathered and its texts sorted by several threads.
constexpr size_t kThreadedSize = size_t{1} << 16;

unsigned SortThreads(size_t rows) {
    if (rows < kThreadedSize) return 1;
    return std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
}

// How many parts a job for `threads` threads is cut into. On a machine busy with other work the
// system holds a thread back now and then for several milliseconds; with many small parts the
// others take over its share meanwhile, and only the part in its hands waits.
size_t PartsFor(unsigned threads) { return threads <= 1 ? 1 : size_t{threads} * 8; }

// Runs fn(part, begin, end) for each of `parts` parts of [0, n) of about the same size, on up to
// `threads` threads, the calling thread among them, each taking the next part that nobody has
// taken; a thread that cannot be started leaves its parts to the others.
template <typename Fn>
void ParallelParts(size_t n, size_t parts, unsigned threads, const Fn& fn) {
    std::atomic<size_t> next{0};
    auto run = [&fn, &next, n, parts] {
        for (size_t p = next++; p < parts; p = next++) fn(p, n * p / parts, n * (p + 1) / parts);
    };
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < std::min<size_t>(threads, parts); ++t) {
        try {
            helpers.emplace_back(run);
        } catch (const std::system_error&) {
            break;
        }
    }
    run();
    for (std::thread& t : helpers) t.join();
}

// Sorts slots stably, most significant bytes first; a run of texts that agree so far is sorted
// again on its next sixteen bytes, after skipping the bytes every text of the run shares (so a
// thousand copies of one long URL cost one pass, not one per sixteen bytes).
//
// The time goes on reading texts scattered over the items, a cache miss each, so a large column
// is sorted by several threads at once: each run of texts is a piece of work of its own, over a
// part of the slots that no other thread touches, and the texts are only read. The caller waits
// until every thread is done.
class TextSorter {
public:
    TextSorter(std::vector<TextSlot>& slots, bool ascending)
        : m_slots(slots), m_scratch(slots.size()), m_ascending(ascending) {}

    void Sort() {
        const size_t n = m_slots.size();
        const unsigned threads = SortThreads(n);
        std::vector<Range> local;
        Batch batch;
        Process({0, n, 0}, local, batch, threads);
        // The first run's own runs are shared out in batches; what is left is the calling
        // thread's to start with.
        if (!batch.Ranges.empty())
            local.insert(local.end(), batch.Ranges.begin(), batch.Ranges.end());
        if (threads == 1) {
            Drain(local, 1);
            return;
        }
        if (!local.empty()) {
            m_queue.push_back(std::move(local));
            local.clear();
        }
        m_pending = m_queue.size();
        std::vector<std::thread> helpers;
        for (unsigned t = 1; t < threads; ++t) {
            try {
                helpers.emplace_back([this, threads] { Work(threads); });
            } catch (const std::system_error&) {
                break;  // fewer threads: the work gets done all the same
            }
        }
        Work(threads);
        for (std::thread& t : helpers) t.join();
    }

private:
    struct Range {
        size_t Begin, End, Depth;
    };
    struct Batch {
        std::vector<Range> Ranges;
        size_t Slots = 0;
    };
    // Runs from this size on are shared out as pieces of work of their own, smaller runs in
    // batches of about this size.
    static constexpr size_t kShareSize = 1 << 14;

    void Work(unsigned threads) {
        std::vector<Range> local;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_queue.empty() || m_pending == 0; });
                if (m_queue.empty()) return;
                local = std::move(m_queue.back());
                m_queue.pop_back();
            }
            Drain(local, threads);
            std::lock_guard<std::mutex> lock(m_mutex);
            if (--m_pending == 0) m_wake.notify_all();
        }
    }

    // Sorts the runs in local and every run they lead to, handing large ones to the others.
    void Drain(std::vector<Range>& local, unsigned threads) {
        Batch batch;
        while (!local.empty()) {
            const Range range = local.back();
            local.pop_back();
            Process(range, local, batch, threads);
        }
    }

    void Share(std::vector<Range> ranges) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(ranges));
        ++m_pending;
        m_wake.notify_one();
    }

    void Process(const Range& range, std::vector<Range>& local, Batch& batch, unsigned threads) {
        TextSlot* s = m_slots.data() + range.Begin;
        const size_t n = range.End - range.Begin;
        const size_t from = range.Depth;
        const TextSlot& first = s[0];
        const size_t most = first.Size > from ? first.Size - from : 0;
        // How many bytes from `from` on a text shares with the first, up to limit.
        auto common = [&first, from](const TextSlot& t, size_t limit) {
            limit = std::min<size_t>(limit, t.Size > from ? t.Size - from : 0);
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
            return std::min(k, limit);
        };
        // The bytes every text of the run shares are skipped. A few texts spread over the run
        // give a guess, and one read of each text both checks it and takes its key past it;
        // only a guess that some text contradicts costs a second read, at the bytes they all
        // share.
        size_t guess = most;
        const size_t step = std::max<size_t>(1, n / 32);
        for (size_t i = step; i < n && guess > 0; i += step) guess = common(s[i], guess);
        guess = common(s[n - 1], guess);
        auto fill = [&](size_t begin, size_t end, size_t shared, bool check) {
            const size_t depth = from + shared;
            auto prefetch = [s, end, from, depth](size_t i) {
                if (i >= end) return;
                __builtin_prefetch(s[i].Text + from);
                __builtin_prefetch(s[i].Text + depth + kKeyBytes - 1);
            };
            for (size_t i = begin; i < begin + kAhead; ++i) prefetch(i);
            size_t least = shared;
            for (size_t i = begin; i < end; ++i) {
                prefetch(i + kAhead);
                if (check && least > 0) least = std::min(least, common(s[i], least));
                FillKey(s[i], depth);
            }
            return least;
        };
        // Only the first run of a column is split over threads here; later runs are pieces of
        // work of their own.
        const unsigned splitThreads = range.Begin == 0 && n == m_slots.size() ? threads : 1;
        const size_t parts = PartsFor(splitThreads);
        auto fillAll = [&](size_t shared, bool check) {
            if (parts == 1) return fill(0, n, shared, check);
            std::vector<size_t> least(parts, shared);
            ParallelParts(n, parts, splitThreads, [&](size_t part, size_t begin, size_t end) {
                least[part] = fill(begin, end, shared, check);
            });
            return *std::min_element(least.begin(), least.end());
        };
        size_t shared = guess;
        const size_t least = fillAll(guess, guess > 0);
        if (least < guess) {
            shared = least;
            fillAll(shared, false);
        }
        const size_t depth = from + shared;
        SortRange(s, m_scratch.data() + range.Begin, n, depth, m_ascending);
        for (size_t i = 0; i < n;) {
            size_t j = i + 1;
            while (j < n && SameKey(s[j], s[i], depth)) ++j;
            if (RestAt(s[i], depth) == kMore && j - i > 1) {
                const Range run{range.Begin + i, range.Begin + j, depth + kKeyBytes};
                if (threads == 1) {
                    local.push_back(run);
                } else if (j - i >= kShareSize) {
                    Share({run});
                } else {
                    batch.Ranges.push_back(run);
                    batch.Slots += j - i;
                    if (batch.Slots >= kShareSize) {
                        Share(std::move(batch.Ranges));
                        batch = Batch();
                    }
                }
            }
            i = j;
        }
        if (!batch.Ranges.empty() && parts == 1) {
            local.insert(local.end(), batch.Ranges.begin(), batch.Ranges.end());
            batch = Batch();
        }
    }

    std::vector<TextSlot>& m_slots;
    std::vector<TextSlot> m_scratch;  // each run uses its own part of it
    const bool m_ascending;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::vector<Range>> m_queue;  // pieces of work, each a list of runs
    size_t m_pending = 0;                     // pieces in the queue or being worked on
};

}  // namespace

ReportSortKeys::ReportSortKeys(size_t reserve) {
    // Only the kind the column holds is filled; the other reservation costs no memory touched.
    m_kinds.reserve(reserve);
    m_numbers.reserve(reserve);
    m_texts.reserve(reserve);
}

ReportSortKeys ReportSortKeys::Gather(size_t rows, bool anyThread, const AddKeys& add) {
    const unsigned threads = anyThread ? SortThreads(rows) : 1;
    const size_t count = PartsFor(threads);
    std::vector<ReportSortKeys> parts;
    parts.reserve(count);
    for (size_t p = 0; p < count; ++p) parts.emplace_back(rows / count + 1);
    ParallelParts(rows, count, threads,
                  [&](size_t part, size_t begin, size_t end) { add(parts[part], begin, end); });
    if (parts.size() == 1) return std::move(parts[0]);
    // Reserved at its full size, so that joining the parts copies each of them once.
    ReportSortKeys keys(rows);
    for (ReportSortKeys& part : parts) keys.Append(std::move(part));
    return keys;
}

void ReportSortKeys::Append(ReportSortKeys&& other) {
    m_kinds.insert(m_kinds.end(), other.m_kinds.begin(), other.m_kinds.end());
    m_numbers.insert(m_numbers.end(), other.m_numbers.begin(), other.m_numbers.end());
    m_texts.insert(m_texts.end(), other.m_texts.begin(), other.m_texts.end());
    // The texts' copies stay where they are; only the blocks holding them change hands.
    for (std::unique_ptr<char[]>& block : other.m_blocks) m_blocks.push_back(std::move(block));
    other = ReportSortKeys();
}

void ReportSortKeys::AddNumber(double value) {
    m_kinds.push_back(true);
    m_numbers.push_back(value);
}

void ReportSortKeys::AddText(std::string_view text) {
    m_kinds.push_back(false);
    if (text.size() > m_freeSize) {
        constexpr size_t kBlockSize = size_t{1} << 20;
        const size_t size = std::max(kBlockSize, text.size());
        m_blocks.emplace_back(new char[size]);
        m_free = m_blocks.back().get();
        m_freeSize = size;
    }
    // Folded as copied, eight bytes at a time: the sort reads each text several times.
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, text.data() + i, 8);
        word = FoldAsciiWord(word);
        std::memcpy(m_free + i, &word, 8);
    }
    for (; i < text.size(); ++i) {
        const char c = text[i];
        m_free[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    m_texts.push_back({text.empty() ? "" : m_free, text.size()});
    m_free += text.size();
    m_freeSize -= text.size();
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
            texts.push_back({0, 0, ref.Data,
                             static_cast<uint32_t>(std::min<size_t>(ref.Size, UINT32_MAX)),
                             static_cast<uint32_t>(textRow.size())});
            textRow.push_back(static_cast<uint32_t>(row));
        }
    }

    if (numbers.size() > 1) SortNumbers(numbers);
    if (texts.size() > 1) TextSorter(texts, ascending).Sort();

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

size_t ReportWorkParts(size_t n, bool anyThread) {
    return anyThread ? PartsFor(SortThreads(n)) : 1;
}

void ReportRunParts(size_t n, size_t parts,
                    const std::function<void(size_t part, size_t begin, size_t end)>& work) {
    ParallelParts(n, parts, SortThreads(n), work);
}
