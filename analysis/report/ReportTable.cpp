#include "ReportTable.h"

#include <algorithm>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "ExportText.h"

namespace {

// Empties a container and gives its memory back (assigning {} keeps the capacity).
template <class Container>
void Release(Container& container) {
    Container().swap(container);
}

constexpr size_t kBlockBytes = 1 << 20;
// How often a step looks at the clock: a key or a row takes microseconds.
constexpr size_t kClockEvery = 64;

}  // namespace

void ReportTable::Start(const std::vector<HttpItem*>& items, std::vector<ReportColumn> columns,
                        int64_t firstStartTime, int32_t sortCode, bool cells) {
    Clear();
    m_items.assign(items.begin(), items.end());
    m_columns = std::move(columns);
    m_firstStartTime = firstStartTime;
    m_sortCode = sortCode;
    m_cells = cells;
    m_ordered = !ReportSortOrders(sortCode);
    if (!m_ordered) m_keys.reserve(m_items.size());
    m_longest.resize(m_columns.size());
    for (size_t c = 0; c < m_columns.size(); ++c) m_longest[c] = m_columns[c].GetTitle();
    if (m_cells) m_rowAt.reserve(m_items.size());
}

void ReportTable::Clear() {
    const bool held = !m_blocks.empty() || m_items.capacity() > 0;
    Release(m_items);
    Release(m_columns);
    Release(m_keys);
    Release(m_rowAt);
    Release(m_blocks);
    Release(m_longest);
    Release(m_scratch);
    m_usedInLast = 0;
    m_built = 0;
    m_ordered = false;
#if defined(__GLIBC__)
    // The blocks were returned to the allocator; have it give the pages back to the system too,
    // so that a cleared capture costs nothing for a report it no longer has.
    if (held) malloc_trim(0);
#endif
}

double ReportTable::Progress() const {
    if (m_items.empty()) return 1.0;
    const double total = static_cast<double>(m_items.size());
    // Keys and cells count alike; a run without keys or without cells has only the other half.
    const double keys = m_ordered ? total : static_cast<double>(m_keys.size());
    const double keyShare = ReportSortOrders(m_sortCode) ? 1.0 : 0.0;
    const double cellShare = m_cells ? 1.0 : 0.0;
    const double parts = keyShare + cellShare;
    if (parts == 0) return 1.0;
    return (keyShare * keys / total + cellShare * static_cast<double>(m_built) / total) / parts;
}

bool ReportTable::Build(Clock::time_point deadline, size_t maxRows) {
    if (!m_ordered) {
        while (m_keys.size() < m_items.size()) {
            m_keys.push_back(MakeReportSortKey(m_items[m_keys.size()], m_sortCode));
            if (m_keys.size() % kClockEvery == 0 && Clock::now() >= deadline) return false;
        }
        SortReportItemsByKeys(m_items, m_keys);
        Release(m_keys);
        m_ordered = true;
        if (Clock::now() >= deadline) return Finished();
    }
    if (!m_cells) return true;
    const size_t end = m_items.size() - m_built > maxRows ? m_built + maxRows : m_items.size();
    while (m_built < end) {
        AppendRow(m_built);
        ++m_built;
        if (m_built % kClockEvery == 0 && Clock::now() >= deadline) break;
    }
    return Finished();
}

char* ReportTable::Reserve(size_t bytes) {
    if (m_blocks.empty() || m_usedInLast + bytes > kBlockBytes) {
        m_blocks.push_back(std::make_unique<char[]>(std::max(bytes, kBlockBytes)));
        m_usedInLast = 0;
    }
    char* at = m_blocks.back().get() + m_usedInLast;
    m_usedInLast += bytes;
    return at;
}

void ReportTable::AppendRow(size_t row) {
    const HttpItem* item = m_items[row];
    // The cells of the row cleaned and cut first, then copied into the block in one piece.
    m_scratch.clear();
    for (size_t c = 0; c < m_columns.size(); ++c) {
        const std::string text = m_columns[c].GetCellText(row, item, m_firstStartTime);
        std::string cell;
        AppendTsvCell(cell, text.size() > kMaxCellBytes * 4
                                ? std::string_view(text).substr(0, kMaxCellBytes * 4)
                                : std::string_view(text));
        if (!IsValidUtf8(cell)) cell = MakeValidUtf8(cell);
        if (cell.size() > kMaxCellBytes) {
            // Cut at a character boundary at or below the limit.
            size_t cut = kMaxCellBytes;
            while (cut > 0 && (static_cast<unsigned char>(cell[cut]) & 0xC0) == 0x80) --cut;
            cell.resize(cut);
        }
        const auto length = static_cast<uint16_t>(cell.size());
        m_scratch.append(reinterpret_cast<const char*>(&length), sizeof length);
        m_scratch.append(cell);
        if (cell.size() > m_longest[c].size()) m_longest[c] = cell;
    }
    char* at = Reserve(m_scratch.size());
    std::memcpy(at, m_scratch.data(), m_scratch.size());
    m_rowAt.push_back((static_cast<uint64_t>(m_blocks.size() - 1) << 32) |
                      static_cast<uint64_t>(at - m_blocks.back().get()));
}

std::string_view ReportTable::Cell(size_t row, size_t column) const {
    if (row >= m_built || column >= m_columns.size()) return {};
    const uint64_t place = m_rowAt[row];
    const char* at = m_blocks[place >> 32].get() + (place & 0xFFFFFFFFu);
    for (size_t c = 0;; ++c) {
        uint16_t length = 0;
        std::memcpy(&length, at, sizeof length);
        at += sizeof length;
        if (c == column) return {at, length};
        at += length;
    }
}

size_t ReportTable::Bytes() const {
    return m_blocks.size() * kBlockBytes + m_rowAt.capacity() * sizeof(uint64_t) +
           m_items.capacity() * sizeof(const HttpItem*);
}
