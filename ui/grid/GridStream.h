// The "Stream" grid: one row per transaction in arrival order, or, in tree mode, each request
// under the row of the earlier request its Referer names.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "grid/GridControl.h"
#include "grid/RowKeyTable.h"
#include "kit/chunkedvector.h"

class CGridStream final : public CGridControl {
    Q_OBJECT
public:
    static constexpr int kControlId = 1000;

    CGridStream(const ItemSource& items, QWidget* parent = nullptr);
    ~CGridStream() override;

    void AddItem(const HttpItem* item, int64_t firstTime) override;
    void SetTreeMode(int on) override;
    void Clear() override;
    void CreateColumns() override;
    void ResetColumns() override;
    // The row a new item goes under in tree mode; kNoRow for the top level.
    uint32_t FindParentByReferer(const HttpItem& item) const;

    // Row key -> ids of the latest item per distinct user, application and URL with that key.
    RowKeyTable ItemsByKey;

protected:
    ReportCell GetCell(uint32_t record, int column) const override;
    std::optional<std::string_view> SortText(uint32_t record, int column) const override;
    bool SortNumber(uint32_t record, int column, double* value) const override;
    void PrefetchSortValue(uint32_t record, int column, int step) const override;
    // The cells are read from the items and the rows' offsets, which nothing changes during a
    // sort.
    bool SortValuesFromAnyThread() const override { return true; }

private:
    void RememberRowKey(const HttpItem& item);
    // The value of a number column's cell; false for the other columns.
    bool NumberColumnValue(uint32_t record, const HttpItem& item, int column, double* value) const;
    // The record's offset in seconds, as shown: from the session's first time to its start.
    double Offset(uint32_t record) const;
    // Per record: milliseconds from the session's first time, which is all the precision the
    // times have. Four bytes a row hold ±24 days; an offset beyond (a restored session of last
    // month) is kFarOffset here and kept in m_farOffsets. In blocks, so that the millionth row
    // does not copy the offsets of all the others into fresh memory.
    static constexpr int32_t kFarOffset = INT32_MIN;
    ChunkedVector<int32_t> m_offsetMs;
    std::unordered_map<uint32_t, int64_t> m_farOffsets;
};
