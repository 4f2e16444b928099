#include "ChartPanes.h"

#include <algorithm>

#include "HttpHelpersContentType.h"
#include "HttpItem.h"

namespace {

const std::string kEmptyKey = "[empty]";

// Finished transactions only: an unfinished one has no size or duration to show yet.
template <class Visit>
void ForEachFinished(const std::vector<HttpItem*>& items, Visit visit) {
    for (HttpItem* item : items)
        if (item != nullptr && IsFinishedItem(*item)) visit(*item);
}

}  // namespace

void CChartTimelineDlg::FillRows(const std::vector<HttpItem*>& items) {
    const HttpItem* only = items.size() == 1 ? items[0] : nullptr;
    if (only == nullptr) {
        AddColumn("URL", 50);
        AddColumn("Timeline", 80);
        ForEachFinished(items, [this](const HttpItem& item) {
            AddUrlRow(item, std::make_unique<CChartTimelineReportRecordItem>(
                                item.Times, m_totals.FirstStart, m_totals.LastEnd, std::string(),
                                item.IsClient));
        });
        return;
    }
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
    static const PhaseRow kOutgoing[] = {{1, "Connecting", Cell::kConnecting},
                                         {3, "Sending", Cell::kSending},
                                         {4, "Waiting", Cell::kWaiting},
                                         {5, "Receiving", Cell::kReceiving}};
    static const PhaseRow kIncoming[] = {{5, "Receiving", Cell::kReceiving},
                                         {4, "Waiting", Cell::kWaiting},
                                         {3, "Sending", Cell::kSending}};
    const bool outgoing = only->IsClient != 0;
    const PhaseRow* begin = outgoing ? std::begin(kOutgoing) : std::begin(kIncoming);
    const PhaseRow* end = outgoing ? std::end(kOutgoing) : std::end(kIncoming);
    for (const PhaseRow* p = begin; p != end; ++p) {
        ChartRow& row = AddRow();
        row.Cells.resize(3);
        row.Cells[0].CellKind = ChartCell::Kind::Number;
        row.Cells[0].Number = CXTPReportRecordItemNumberUvo(p->Number, "%.f");
        row.Cells[1].CellKind = ChartCell::Kind::Text;
        row.Cells[1].Text = p->Name;
        row.Cells[2].CellKind = ChartCell::Kind::Bar;
        row.Cells[2].Bar = std::make_unique<Cell>(only->Times, p->Phase, only->IsClient);
    }
}

void CChartSizesDlg::FillRows(const std::vector<HttpItem*>& items) {
    AddColumn("URL", 50);
    AddColumn("Size", 80);
    ForEachFinished(items, [this](const HttpItem& item) {
        AddUrlRow(item, std::make_unique<CChartReportRecordItem>(ChartPaneByteCount(item), 0, 0,
                                                                 m_totals.MaxSize, 0, "%.1f kb",
                                                                 std::string()));
    });
}

void CChartDurationsDlg::FillRows(const std::vector<HttpItem*>& items) {
    AddColumn("URL", 50);
    AddColumn("Duration", 80);
    ForEachFinished(items, [this](const HttpItem& item) {
        AddUrlRow(item, std::make_unique<CChartReportRecordItem>(
                            item.Times.GetDurationMs(), 0, 0, m_totals.MaxDuration, 1,
                            "%I64d ms", std::string()));
    });
}

void CChartGroupsDlg::FillRows(const std::vector<HttpItem*>& items) {
    AddColumn(KeyCaption(), 50);
    AddColumn("Size", 80);
    ChartGroups groups;
    int64_t maximum = 0;
    ForEachFinished(items, [&](const HttpItem& item) {
        const ItemString& key = KeyOf(item);
        const ChartGroupTotal& group = groups.AddToGroupTotals(
            ChartPaneByteCount(item), key.empty() ? kEmptyKey : key.str());
        maximum = std::max(maximum, group.Bytes);
    });
    std::vector<ChartGroupTotal>& list = groups.Groups();
    std::stable_sort(list.begin(), list.end(),
                     [](const ChartGroupTotal& a, const ChartGroupTotal& b) {
                         return a.Bytes > b.Bytes;
                     });
    for (ChartGroupTotal& group : list) {
        ChartRow& row = AddRow();
        row.Cells.resize(2);
        row.Cells[0].CellKind = ChartCell::Kind::Text;
        row.Cells[0].Icon = IconOf(group.Key);
        row.Cells[0].Text = std::move(group.Key);
        row.Cells[1].CellKind = ChartCell::Kind::Bar;
        row.Cells[1].Bar = std::make_unique<CChartReportRecordItem>(
            group.Bytes, group.Count, 0, maximum, 0, "%.1f kb (%d)", std::string());
    }
}

const ItemString& CChartTypesDlg::KeyOf(const HttpItem& item) const {
    return item.ResponseContentType;
}

int CChartTypesDlg::IconOf(const std::string& key) const {
    return static_cast<int>(ContentCategoryOfType(key));
}

const ItemString& CChartDomainsDlg::KeyOf(const HttpItem& item) const { return item.Host; }
