// One run of the report over the capture: its rows in report order and, for the window that
// shows and prints them, the texts of their cells. A run at 100,000 transactions is far too much
// work for one go on the GUI thread, so it is done in steps that each end at a deadline: first
// the sort keys, then one sort, then the cell texts row after row. The window shows the rows
// already made while the rest follows.
//
// The run reads the items only inside Build and keeps their pointers until Clear: the owner
// clears the run before the capture frees its items. The cell texts are kept packed in large
// blocks (a cell costs its bytes and two more), cut to kMaxCellBytes, with tabs and line breaks
// made blanks: the window shows one line per cell and elides what does not fit.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "HttpItem.h"
#include "ReportColumns.h"

class ReportTable final {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr size_t kMaxCellBytes = 512;

    ReportTable() = default;
    ~ReportTable() = default;
    ReportTable(const ReportTable&) = delete;
    ReportTable& operator=(const ReportTable&) = delete;

    // Starts a run over items (arrival order), ordered by sortCode. With cells false the run
    // only orders the items (the exports write their cells themselves).
    void Start(const std::vector<HttpItem*>& items, std::vector<ReportColumn> columns,
               int64_t firstStartTime, int32_t sortCode, bool cells = true);
    // Works until deadline, and makes at most maxRows rows of cells. True when the run is over.
    bool Build(Clock::time_point deadline, size_t maxRows = SIZE_MAX);
    // Forgets the items and gives back the memory of every row.
    void Clear();

    bool Finished() const { return m_ordered && (!m_cells || m_built == m_items.size()); }
    // The items are in report order (the sort is done); Items() is then the report's rows.
    bool Ordered() const { return m_ordered; }
    const std::vector<const HttpItem*>& Items() const { return m_items; }
    // Work done so far, 0..1, for a progress bar.
    double Progress() const;

    size_t RowCount() const { return m_items.size(); }
    size_t BuiltRows() const { return m_built; }
    const std::vector<ReportColumn>& Columns() const { return m_columns; }
    int64_t FirstStartTime() const { return m_firstStartTime; }
    // The text of a cell of a built row; empty for a row not built yet.
    std::string_view Cell(size_t row, size_t column) const;
    // The longest text of each column among the rows built so far (its title included).
    const std::string& Longest(size_t column) const { return m_longest[column]; }
    // Bytes held for the rows' texts.
    size_t Bytes() const;

private:
    void AppendRow(size_t row);
    char* Reserve(size_t bytes);

    std::vector<const HttpItem*> m_items;
    std::vector<ReportColumn> m_columns;
    int64_t m_firstStartTime = 0;
    int32_t m_sortCode = 0;
    bool m_cells = true;

    std::vector<ReportSortKey> m_keys;  // while the keys are made
    bool m_ordered = false;
    size_t m_built = 0;

    // Row r's cells start at m_rowAt[r]: block index in the high half, offset in the low half.
    // Each cell is a two-byte length and its bytes.
    std::vector<uint64_t> m_rowAt;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_usedInLast = 0;
    std::vector<std::string> m_longest;
    std::string m_scratch;
};
