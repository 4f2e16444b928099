/*
 * Fills the chart panes' rows from a selection that arrives in slices [begin, end) of one items
 * vector. The slice starting at zero adds the columns, and every slice adds rows for its finished
 * items. Each URL pane makes its bar from the totals it holds. The Timeline pane switches to one
 * row per phase when the selection holds a single item. Types and Domains only gather sums while
 * slices arrive; they make their rows in FinishRows, sorted by bytes.
 */
#include "ChartPanes.h"

#include <algorithm>

#include "HttpHelpersContentType.h"
#include "HttpItem.h"

namespace {

// Every transaction whose key is empty is filed under this caption, so all such transactions share
// one row.
const std::string kEmptyKey = "[empty]";

// Finished transactions of items[begin, end) only, with their places in items: an unfinished
// one has no size or duration to show yet.
template <class Visit>
void ForEachFinished(const std::vector<HttpItem*>& items, size_t begin, size_t end, Visit visit) {
    // Null entries are skipped here, so no FillRows ever dereferences one. The index passed on is
    // the item's place in the whole vector, not in the slice.
    for (size_t i = begin; i < end; ++i)
        if (items[i] != nullptr && IsFinishedItem(*items[i])) visit(*items[i], i);
}

}  // namespace

void CChartTimelineDlg::FillRows(const std::vector<HttpItem*>& items, size_t begin, size_t end) {
    // A one-item selection takes the phase branch on every call. An empty selection, or one with
    // more items, takes the URL-row branch.
    const HttpItem* only = items.size() == 1 ? items[0] : nullptr;
    if (only == nullptr) {
        // Only the slice that starts at zero adds columns, so later slices add rows under the same
        // two columns.
        if (begin == 0) {
            AddColumn("URL", 50);
            AddColumn("Timeline", 80);
        }
        ForEachFinished(items, begin, end, [this](const HttpItem& item, size_t index) {
            AddUrlRow(item, index, item.Times.GetStartTime());
        });
        return;
    }
    // A single unfinished item adds no columns and no rows.
    if (!IsFinishedItem(*only)) return;
    // One transaction: a row per phase over its own start to end, in the order the phases run.
    AddColumn("#", 15);
    AddColumn("Name", 50);
    AddColumn("Timeline", 80);
    struct PhaseRow {
        int Number;
        const char* Name;
        int32_t Phase;
    };
    using Cell = CChartTimelineReportRecordItem;
    // Each phase keeps the same number in both orders. Outgoing transactions run connect, send,
    // wait, receive; incoming ones have no connect row and run receive, wait, send.
    static const PhaseRow kOutgoing[] = {{1, "Connecting", Cell::kConnecting},
                                         {3, "Sending", Cell::kSending},
                                         {4, "Waiting", Cell::kWaiting},
                                         {5, "Receiving", Cell::kReceiving}};
    static const PhaseRow kIncoming[] = {{5, "Receiving", Cell::kReceiving},
                                         {4, "Waiting", Cell::kWaiting},
                                         {3, "Sending", Cell::kSending}};
    const bool outgoing = only->IsClient != 0;
    const PhaseRow* first = outgoing ? std::begin(kOutgoing) : std::begin(kIncoming);
    const PhaseRow* last = outgoing ? std::end(kOutgoing) : std::end(kIncoming);
    for (const PhaseRow* p = first; p != last; ++p) {
        ChartRow& row = AddRow();
        row.Cells.resize(3);
        row.Cells[0].CellKind = ChartCell::Kind::Number;
        row.Cells[0].Number = CXTPReportRecordItemNumberUvo(p->Number, "%.f");
        row.Cells[1].CellKind = ChartCell::Kind::Text;
        row.Cells[1].Text = p->Name;
        row.Cells[2].CellKind = ChartCell::Kind::Bar;
        // Each phase bar is scaled to the item's own start-to-end range, which the phase
        // constructor takes from the times, not to the selection's axis.
        row.Cells[2].Bar = std::make_unique<Cell>(only->Times, p->Phase, only->IsClient);
    }
}

ChartReportModel::Bar CChartTimelineDlg::UrlBar(const HttpItem& item, const ChartRow&) const {
    // Every transaction over the one time axis of the rows shown.
    return std::make_unique<CChartTimelineReportRecordItem>(
        item.Times, m_totals.FirstStart, m_totals.LastEnd, std::string(), item.IsClient);
}

void CChartSizesDlg::FillRows(const std::vector<HttpItem*>& items, size_t begin, size_t end) {
    if (begin == 0) {
        AddColumn("URL", 50);
        AddColumn("Size", 80);
    }
    ForEachFinished(items, begin, end, [this](const HttpItem& item, size_t index) {
        AddUrlRow(item, index, ChartPaneByteCount(item));
    });
}

ChartReportModel::Bar CChartSizesDlg::UrlBar(const HttpItem&, const ChartRow& row) const {
    // row.Key is the value the row was added with, here the byte count. The bar runs from 0 to the
    // largest size, and text mode 0 prints kilobytes, so 5120 bytes reads "5.0 kb".
    return std::make_unique<CChartReportRecordItem>(row.Key, 0, 0, m_totals.MaxSize, 0, "%.1f kb",
                                                    std::string());
}

void CChartDurationsDlg::FillRows(const std::vector<HttpItem*>& items, size_t begin, size_t end) {
    if (begin == 0) {
        AddColumn("URL", 50);
        AddColumn("Duration", 80);
    }
    ForEachFinished(items, begin, end, [this](const HttpItem& item, size_t index) {
        AddUrlRow(item, index, item.Times.GetDurationMs());
    });
}

ChartReportModel::Bar CChartDurationsDlg::UrlBar(const HttpItem&, const ChartRow& row) const {
    // Text mode 1 prints the key as an integer, e.g. "350 ms", and the longest duration fills the
    // whole bar.
    return std::make_unique<CChartReportRecordItem>(row.Key, 0, 0, m_totals.MaxDuration, 1,
                                                    "%I64d ms", std::string());
}

void CChartGroupsDlg::FillRows(const std::vector<HttpItem*>& items, size_t begin, size_t end) {
    if (begin == 0) {
        AddColumn(KeyCaption(), 50);
        AddColumn("Size", 80);
        // Clearing the groups on the first slice starts each selection's sums afresh.
        m_groups = {};
    }
    ForEachFinished(items, begin, end, [this](const HttpItem& item, size_t) {
        const ItemString& key = KeyOf(item);
        // Each finished item adds its bytes and a count of one to its key's group.
        m_groups.AddToGroupTotals(ChartPaneByteCount(item), key.empty() ? kEmptyKey : key.str());
    });
}

void CChartGroupsDlg::FinishRows() {
    int64_t maximum = 0;
    std::vector<ChartGroupTotal>& list = m_groups.Groups();
    // The full-width bar is the largest group. Sorting does not change this maximum, so it can be
    // taken first.
    for (const ChartGroupTotal& group : list) maximum = std::max(maximum, group.Bytes);
    // stable_sort keeps groups of equal bytes in first-seen order. Example: a with 10 kb and b
    // with 10 kb stay a, then b.
    std::stable_sort(
        list.begin(), list.end(),
        [](const ChartGroupTotal& a, const ChartGroupTotal& b) { return a.Bytes > b.Bytes; });
    for (ChartGroupTotal& group : list) {
        ChartRow& row = AddRow();
        row.Cells.resize(2);
        row.Cells[0].CellKind = ChartCell::Kind::Text;
        row.Cells[0].Icon = IconOf(group.Key);
        // IconOf reads the key, so the icon is set before the key is moved into the cell.
        row.Cells[0].Text = std::move(group.Key);
        row.Cells[1].CellKind = ChartCell::Kind::Bar;
        row.Cells[1].Bar = std::make_unique<CChartReportRecordItem>(
            group.Bytes, group.Count, 0, maximum, 0, "%.1f kb (%d)", std::string());
    }
    // The groups are emptied once their rows exist, so no moved-from key is read again.
    m_groups = {};
}

const ItemString& CChartTypesDlg::KeyOf(const HttpItem& item) const {
    return item.ResponseContentType;
}

int CChartTypesDlg::IconOf(const std::string& key) const {
    return static_cast<int>(ContentCategoryOfType(key));
}

const ItemString& CChartDomainsDlg::KeyOf(const HttpItem& item) const { return item.Host; }
