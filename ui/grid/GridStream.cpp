#include "grid/GridStream.h"

#include "HttpHelpers.h"

namespace {

// The widths of the columns in creation order (icon first).
const std::vector<int> kWidths = {15, 100, 100, 90, 360, 100, 90, 100, 120, 90, 120, 160, 120};
constexpr size_t kStatusColumn = 6;
constexpr int kOffsetColumn = 1;
constexpr int kSpeedColumn = 8;
constexpr int kUrlColumn = 4;

// The bodies of both directions: the basis of the Size and Speed columns alike.
double BodyBytes(const HttpItem& item) {
    return static_cast<double>(item.RequestContentSize) +
           static_cast<double>(item.ResponseContentSize);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Same user, same application and the same URL, without regard to case: what a row key stands
// for. The key is a 32-bit hash, so two different texts can share it; the texts decide.
bool SameRowKey(const HttpItem& a, const HttpItem& b, std::string_view url) {
    return EqualNoCase(a.UserName, b.UserName) && EqualNoCase(a.AppName, b.AppName) &&
           EqualNoCase(a.Url, url);
}

CXTPReportRecordItemNumberUvo Number(double value) {
    return CXTPReportRecordItemNumberUvo(value, "%.3f");
}

}  // namespace

CGridStream::CGridStream(const ItemSource& items, QWidget* parent)
    : CGridControl(items, kControlId, parent) {
    CreateReport();
}

CGridStream::~CGridStream() { DestroyReport(); }

void CGridStream::CreateColumns() {
    AddColumn(COLUMN_OFFSET, "Offset (sec)", 100, Qt::AlignRight);
    AddColumn(COLUMN_DURATION, "Duration (sec)", 100, Qt::AlignRight);
    AddColumn(COLUMN_METHOD, "Method", 90, Qt::AlignHCenter);
    AddColumn(COLUMN_URL, "URL", 360, Qt::AlignLeft, true);
    AddColumn(COLUMN_TYPE, "Type", 100, Qt::AlignLeft);
    AddColumn(COLUMN_STATUS, "Status", StatusColumnWidth(kWidths[kStatusColumn]), Qt::AlignRight);
    AddColumn(COLUMN_SIZE, "Size (kb)", 100, Qt::AlignRight);
    AddColumn(COLUMN_SPEED, "Speed (kb/sec)", 120, Qt::AlignRight);
    AddColumn(COLUMN_USER, "User", 90, Qt::AlignLeft);
    AddColumn(COLUMN_APPLICATION, "Application", 120, Qt::AlignLeft);
    AddColumn(COLUMN_DOMAIN, "Domain", 160, Qt::AlignLeft);
    AddColumn(COLUMN_IP_ADDRESS, "IP Address", 120, Qt::AlignLeft);
    Grid->SetFitToWidth(false);  // the grid scrolls horizontally
    Grid->SortBy(kOffsetColumn, Qt::AscendingOrder);
}

void CGridStream::ResetColumns() {
    std::vector<int> widths = kWidths;
    widths[kStatusColumn] = StatusColumnWidth(kWidths[kStatusColumn]);
    PlaceColumns(widths);
    SetTreeMode(TreeMode);
    Grid->SortBy(kOffsetColumn, Qt::AscendingOrder);
}

void CGridStream::SetTreeMode(int on) {
    Grid->SetTreeColumn(on != 0 ? kUrlColumn : -1);
    TreeMode = on;
    WriteTreeMode();
}

void CGridStream::Clear() {
    ItemsByKey.clear();
    m_offsetMs.clear();
    m_farOffsets.clear();
    CGridControl::Clear();
}

uint32_t CGridStream::FindParentByReferer(const HttpItem& item) const {
    if (TreeMode == 0) return kNoRow;
    const std::string referer = GetHeaderValue(item.RequestHeader, "referer:");
    if (referer.empty()) return kNoRow;
    uint32_t found = kNoRow;
    ItemsByKey.Visit(MakeRowKey(item, referer), [&](uint32_t id) {
        const HttpItem* earlier = m_items.Find(id);
        if (earlier == nullptr || !SameRowKey(*earlier, item, referer)) return false;
        found = FindRow(id);
        return true;
    });
    return found;
}

void CGridStream::RememberRowKey(const HttpItem& item) {
    const uint32_t key = MakeRowKey(item, item.Url);
    const bool replaced = ItemsByKey.Visit(key, [&](uint32_t& id) {
        const HttpItem* earlier = m_items.Find(id);
        // A later item of the same user, application and URL replaces the earlier one.
        if (earlier != nullptr && !SameRowKey(*earlier, item, item.Url)) return false;
        id = item.Id;
        return true;
    });
    if (!replaced) ItemsByKey.Add(key, item.Id);
}

void CGridStream::AddItem(const HttpItem* item, int64_t firstTime) {
    if (item == nullptr) return;
    const uint32_t parent = FindParentByReferer(*item);
    if (parent != kNoRow) Model().SetExpanded(parent, true);
    const uint32_t record = Model().AddRecord(item->Id, parent);
    if (m_offsetMs.size() <= record) m_offsetMs.resize(record + 1);
    const int64_t ms = TimeDifference(item->Times.GetStartTime(), firstTime);
    if (ms > kFarOffset && ms <= INT32_MAX) {
        m_offsetMs[record] = static_cast<int32_t>(ms);
    } else {
        m_offsetMs[record] = kFarOffset;
        m_farOffsets[record] = ms;
    }
    RememberRowKey(*item);
    RecordsById.Set(item->Id, record);
    UpdateConnectionIcon(item);
    UpdateTypeIcon(item);
}

namespace {

// The item's own text shown in a text column; null for the number columns.
const ItemString* TextColumnField(const HttpItem& item, int column) {
    switch (column) {
        case 3:
            return &item.Method;
        case 4:
            return &item.Url;
        case 5:
            return &item.ResponseContentType;
        case 6:
            return &item.Status;
        case 9:
            return &item.UserName;
        case 10:
            return &item.AppName;
        case 11:
            return &item.Host;
        case 12:
            return &item.IpAddr;
        default:
            return nullptr;
    }
}

}  // namespace

std::optional<std::string_view> CGridStream::SortText(uint32_t record, int column) const {
    const HttpItem* item = m_items.Find(Model().ItemData(record));
    if (item == nullptr) return {};
    if (const ItemString* text = TextColumnField(*item, column)) return text->view();
    return {};
}

bool CGridStream::SortNumber(uint32_t record, int column, double* value) const {
    const HttpItem* item = m_items.Find(Model().ItemData(record));
    return item != nullptr && NumberColumnValue(record, *item, column, value);
}

void CGridStream::PrefetchSortValue(uint32_t record, int column, int step) const {
    const HttpItem* item = m_items.Find(Model().ItemData(record));
    if (item == nullptr) return;
    // The lines that SortText and NumberColumnValue read: the field's own word, then its bytes;
    // the times, the sizes, and for the speed the headers' lengths kept with their bytes.
    if (const ItemString* text = TextColumnField(*item, column)) {
        __builtin_prefetch(step == 0 ? static_cast<const void*>(text) : text->data());
        return;
    }
    if (step == 0) {
        if (column == 2 || column == 8) {
            // The times span two lines: the start's flags in the first, the end in the second.
            __builtin_prefetch(&item->Times);
            __builtin_prefetch(&item->Times.ReceiveEnd);
        }
        if (column == 7 || column == 8) __builtin_prefetch(&item->ResponseContentSize);
        if (column == 8) {
            __builtin_prefetch(&item->RequestHeader);
            __builtin_prefetch(&item->ResponseHeader);
        }
    } else if (column == 8) {
        __builtin_prefetch(item->RequestHeader.data());
        __builtin_prefetch(item->ResponseHeader.data());
    }
}

bool CGridStream::NumberColumnValue(uint32_t record, const HttpItem& item, int column,
                                    double* value) const {
    switch (column) {
        case 1:
            *value = Offset(record);
            return true;
        case 2:
            *value = GetDurationSec(&item);
            return true;
        case 7:
            // The bodies of both directions, from the row's first showing on.
            *value = BodyBytes(item) / 1024.0;
            return true;
        case 8: {
            // The same bytes as the Size column over the duration: a connection that failed
            // before any body moved shows no speed beside its size of 0.
            const double seconds = GetDurationSec(&item);
            *value = seconds > 0 ? BodyBytes(item) / seconds / 1024.0 : 0.0;
            return true;
        }
        default:
            return false;
    }
}

double CGridStream::Offset(uint32_t record) const {
    if (record >= m_offsetMs.size()) return 0.0;
    int64_t ms = m_offsetMs[record];
    if (ms == kFarOffset) {
        const auto far = m_farOffsets.find(record);
        ms = far == m_farOffsets.end() ? 0 : far->second;
    }
    return static_cast<double>(ms) / 1000.0;
}

ReportCell CGridStream::GetCell(uint32_t record, int column) const {
    const HttpItem* item = m_items.Find(Model().ItemData(record));
    if (item == nullptr) return {};
    if (const ItemString* text = TextColumnField(*item, column))
        return CXTPReportRecordItemTextUvo(*text);
    // A transfer that took no measurable time has no speed to show (it is not 0 kb/sec).
    if (column == kSpeedColumn && GetDurationSec(item) == 0.0) return {};
    double value = 0;
    if (NumberColumnValue(record, *item, column, &value)) return Number(value);
    return {};
}
