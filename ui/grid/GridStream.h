// The "Stream" grid: one row per transaction in arrival order, or, in tree mode, each request
// under the row of the earlier request its Referer names.
#pragma once

#include <unordered_map>
#include <vector>

#include "grid/GridControl.h"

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
    std::unordered_multimap<uint32_t, uint32_t> ItemsByKey;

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
    std::vector<double> m_offsets;  // per record: seconds from the session's first time
};
