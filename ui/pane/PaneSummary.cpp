/*
 * Fills the Summary pane's property grid, created by OnCreate, with the facts of one transaction
 * or the totals of several. ShowItem rebuilds three categories (main, request, response) from the
 * item's fields. AddCompressionRows and AddImageRows add subcategories for compressed bodies and
 * for pictures, and libexif reads a picture's EXIF block. ShowItems sums the sizes and the time
 * span of a multiple selection into fixed categories. Both call RememberCategoryStates first, so
 * the expand state of ShowItem's categories is kept by string number while the grid is rebuilt,
 * and OpenCategory applies it again. Neither does anything before OnCreate has made the grid.
 */
#include "pane/PaneSummary.h"

#include <libexif/exif-data.h>

#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "HttpHelpers.h"
#include "app/StringTable.h"
#include "kit/propertygrid.h"
#include "views/ImageViewer.h"

namespace {

// The length is passed explicitly, so the whole string is converted even when it holds nul bytes.
QString Q(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The ratio is already a percentage: 62.5 gives "62.5 %".
std::string Percent(double ratio) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f %%", ratio);
    return buffer;
}

// The EXIF facts the Summary shows; libexif reads the block defensively (a corrupt one gives
// fewer entries, never a read outside the body).
struct ExifFacts {
    bool present = false;
    std::string make, model, timestamp;
    long width = 0, height = 0, orientation = 0;
};

std::string ExifText(ExifData* data, ExifTag tag) {
    ExifEntry* entry = exif_data_get_entry(data, tag);
    if (!entry) return {};
    // The buffer is zero-filled so an entry that writes nothing reads as empty; the call gets the
    // buffer's size as its limit.
    char buffer[256] = {};
    exif_entry_get_value(entry, buffer, sizeof buffer);
    std::string text = buffer;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

long ExifNumber(ExifData* data, ExifTag tag) {
    ExifEntry* entry = exif_data_get_entry(data, tag);
    // 0 stands for absent: no entry, no components or no data.
    if (!entry || entry->components < 1 || !entry->data) return 0;
    const ExifByteOrder order = exif_data_get_byte_order(data);
    // Only SHORT and LONG entries are read, in the block's own byte order, and only when the entry
    // holds enough bytes; any other format gives 0.
    if (entry->format == EXIF_FORMAT_SHORT && entry->size >= 2)
        return exif_get_short(entry->data, order);
    if (entry->format == EXIF_FORMAT_LONG && entry->size >= 4)
        return long(exif_get_long(entry->data, order));
    return 0;
}

ExifFacts ReadExif(const QByteArray& bytes) {
    ExifFacts facts;
    // exif_data_unref frees the parsed data on every return path.
    std::unique_ptr<ExifData, void (*)(ExifData*)> data(
        exif_data_new_from_data(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                unsigned(bytes.size())),
        exif_data_unref);
    if (!data) return facts;
    bool any = false;
    // A block that parsed but has no entry in any IFD counts as no EXIF, so no empty EXIF category
    // appears.
    for (ExifContent* content : data->ifd) any = any || (content && content->count > 0);
    if (!any) return facts;
    facts.present = true;
    facts.make = ExifText(data.get(), EXIF_TAG_MAKE);
    facts.model = ExifText(data.get(), EXIF_TAG_MODEL);
    facts.timestamp = ExifText(data.get(), EXIF_TAG_DATE_TIME);
    // DateTime is preferred; DateTimeOriginal is used when it is missing or empty.
    if (facts.timestamp.empty())
        facts.timestamp = ExifText(data.get(), EXIF_TAG_DATE_TIME_ORIGINAL);
    facts.width = ExifNumber(data.get(), EXIF_TAG_PIXEL_X_DIMENSION);
    facts.height = ExifNumber(data.get(), EXIF_TAG_PIXEL_Y_DIMENSION);
    facts.orientation = ExifNumber(data.get(), EXIF_TAG_ORIENTATION);
    return facts;
}

}  // namespace

std::string CPaneSummary::FormatNumber(double number) {
    // Zero gives an empty string, so a zero value shows as a blank cell. Other values get three
    // decimals: 1.5 gives "1.500".
    if (number == 0) return {};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", number);
    return buffer;
}

bool CPaneSummary::OnCreate() {
    m_grid = new PropertyGrid(this);
    m_grid->setObjectName(QStringLiteral("SummaryGrid"));
    m_grid->SetTheme(4);
    m_grid->SetSortMode(PropertyGridSort::Categorized);
    // Its names are few and short ("Application", "Total Size (kb)"): each is shown whole.
    m_grid->SetNameColumnFitsNames(true);
    auto* layout = new QVBoxLayout(this);
    // With no margins, the grid alone fills the pane.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid);
    return true;
}

PropertyGridItem* CPaneSummary::AddRowText(PropertyGridItem* category, unsigned stringId,
                                           const std::string& text, bool addWhenEmpty) {
    // addWhenEmpty keeps fixed rows present even when blank; optional rows such as the URL or the
    // bookmark comment are skipped when empty.
    if (text.empty() && !addWhenEmpty) return nullptr;
    return m_grid->AddChildItem(category, Q(LoadStringText(stringId)), Q(text));
}

void CPaneSummary::AddRowNumber(PropertyGridItem* category, const QString& name, double number) {
    m_grid->AddChildItem(category, name, Q(FormatNumber(number)));
}

void CPaneSummary::AddCompressionRows(PropertyGridItem* category, const std::string& header,
                                      int32_t contentSize, int32_t decompressedSize) {
    // The compression subcategory appears only when the sizes differ and a decompressed size is
    // positive, which also keeps the ratio from dividing by zero. Example: 2048 bytes sent and
    // 8192 decompressed give 2.000, 8.000 and (8192 - 2048) * 100 / 8192 = 75.0 %.
    if (contentSize != decompressedSize && decompressedSize > 0) {
        PropertyGridItem* sub = m_grid->AddChildItem(category, QStringLiteral("Compression"), {});
        AddRowText(sub, 23469, GetHeaderValue(header, "content-encoding:"), true);
        m_grid->AddChildItem(sub, Q(LoadStringText(23470)), Q(FormatNumber(contentSize / 1024.0)));
        AddRowNumber(sub, QStringLiteral("Decompressed Size (kb)"), decompressedSize / 1024.0);
        const double ratio = double(decompressedSize - contentSize) * 100.0 / decompressedSize;
        m_grid->AddChildItem(sub, QStringLiteral("Compression Ratio"), Q(Percent(ratio)));
        m_grid->Expand(sub);
    } else if (contentSize != 0) {
        m_grid->AddChildItem(category, Q(LoadStringText(23470)),
                             Q(FormatNumber(contentSize / 1024.0)));
    }
}

void CPaneSummary::AddImageRows(PropertyGridItem* category, const std::string& header,
                                const ContentPacketList& content) {
    // An invalid result from LoadItemImage adds no image rows at all.
    const ItemImage image = LoadItemImage(header, content);
    if (!image.IsValid()) return;
    const QImage& picture = image.image;
    PropertyGridItem* sub = m_grid->AddChildItem(category, QStringLiteral("Image"), {});
    m_grid->AddChildItem(sub, QStringLiteral("Image Type"), ImageTypeName(image));
    m_grid->AddChildItem(sub, QStringLiteral("Image Size"),
                         QStringLiteral("%1 x %2").arg(picture.width()).arg(picture.height()));
    AddPropertyItem(*m_grid, sub, QStringLiteral("Bits Per Pixel"), picture.depth(), true);
    // The colour count is listed only for depths of 8 bits or fewer.
    if (picture.depth() <= 8)
        AddPropertyItem(*m_grid, sub, QStringLiteral("Number of Colors"), picture.colorCount(),
                        true);
    m_grid->Expand(sub);
    const QString type = ImageTypeName(image);
    // Resolution rows appear only for these three types. Dots per metre times 0.0254 gives dots
    // per inch, so 3780 becomes 96.
    if (type == "JPEG" || type == "PNG" || type == "BMP") {
        PropertyGridItem* dpi =
            m_grid->AddChildItem(category, QStringLiteral("Image Resolution"), {});
        AddPropertyItem(*m_grid, dpi, QStringLiteral("Horizontal"),
                        qRound(picture.dotsPerMeterX() * 0.0254), true);
        AddPropertyItem(*m_grid, dpi, QStringLiteral("Vertical"),
                        qRound(picture.dotsPerMeterY() * 0.0254), true);
        m_grid->Expand(dpi);
    }
    // Animation rows appear only for more than one frame.
    if (image.frameCount > 1) {
        PropertyGridItem* anim =
            m_grid->AddChildItem(category, QStringLiteral("Image Animation"), {});
        AddPropertyItem(*m_grid, anim, QStringLiteral("Frames"), image.frameCount, true);
        AddPropertyItem(*m_grid, anim, QStringLiteral("Delay"), image.frameDelayMs, true);
        m_grid->Expand(anim);
    }
    // The EXIF Image Size row is added even when both dimension tags are absent, and then reads "0
    // x 0".
    const ExifFacts exif = ReadExif(image.bytes);
    if (exif.present) {
        PropertyGridItem* e = m_grid->AddChildItem(category, QStringLiteral("Image Exif Info"), {});
        if (!exif.make.empty())
            m_grid->AddChildItem(e, QStringLiteral("Camera Make"), Q(exif.make));
        if (!exif.model.empty())
            m_grid->AddChildItem(e, QStringLiteral("Camera Model"), Q(exif.model));
        m_grid->AddChildItem(e, QStringLiteral("Image Size"),
                             QStringLiteral("%1 x %2").arg(exif.width).arg(exif.height));
        if (!exif.timestamp.empty())
            m_grid->AddChildItem(e, QStringLiteral("Timestamp"), Q(exif.timestamp));
        if (exif.orientation != 0)
            AddPropertyItem(*m_grid, e, QStringLiteral("Orientation"), int(exif.orientation), true);
        m_grid->Expand(e);
    }
}

void CPaneSummary::ShowItem(HttpItem* item) {
    if (!m_grid) return;
    m_grid->BeginUpdate();
    // States are read before ResetContent, while the previous categories still exist.
    RememberCategoryStates();
    m_grid->ResetContent();
    if (item) {
        const double duration = GetDurationSec(item);
        // Total bytes add the lengths of both headers and both content sizes.
        const double total = double(item->RequestHeader.size()) + item->RequestContentSize +
                             double(item->ResponseHeader.size()) + item->ResponseContentSize;
        PropertyGridItem* main = m_grid->AddCategory(Q(LoadStringText(23459)));
        AddRowText(main, 23460, item->UserName, true);
        AddRowText(main, 23461, item->AppName, true);
        AddRowText(main, 23462, GetHeaderValue(item->RequestHeader, "user-agent:"), true);
        AddRowText(main, 23463, FormatNumber(duration), true);
        AddRowText(main, 32849, FormatNumber(total / 1024), true);
        // Throughput in kilobytes per second; a zero duration gives 0, which FormatNumber shows
        // blank. Example: 20480 bytes in 2 seconds gives 10.000.
        AddRowText(main, 23464, FormatNumber(duration > 0 ? total / duration / 1024 : 0), true);
        AddRowText(main, 32859, item->BookmarkComment, false);
        // The category is registered under the same string number as its title, and that number is
        // how its closed state is found on the next selection.
        OpenCategory(main, 23459);

        PropertyGridItem* request = m_grid->AddCategory(Q(LoadStringText(23476)));
        AddRowText(request, 23465, item->Url, false);
        AddRowText(request, 23466, item->Host, false);
        AddRowText(request, 23467, GetHeaderValue(item->RequestHeader, "referer:"), false);
        // A missing header adds no header-size row.
        if (!item->RequestHeader.empty())
            AddRowText(request, 23468, FormatNumber(item->RequestHeader.size() / 1024.0), true);
        AddCompressionRows(request, item->RequestHeader, item->RequestContentSize,
                           item->RequestDecompressedSize);
        AddImageRows(request, item->RequestHeader, item->RequestContent);
        OpenCategory(request, 23476);

        PropertyGridItem* response = m_grid->AddCategory(Q(LoadStringText(23477)));
        AddRowText(response, 23473, item->Status, false);
        AddRowText(response, 23451, GetHeaderValue(item->ResponseHeader, "content-type:"), false);
        if (!item->ResponseHeader.empty())
            AddRowText(response, 23468, FormatNumber(item->ResponseHeader.size() / 1024.0), true);
        AddCompressionRows(response, item->ResponseHeader, item->ResponseContentSize,
                           item->ResponseDecompressedSize);
        AddImageRows(response, item->ResponseHeader, item->ResponseContent);
        OpenCategory(response, 23477);
    }
    m_grid->EndUpdate();
}

void CPaneSummary::RememberCategoryStates() {
    // Only categories registered by OpenCategory are recorded. The list is cleared because
    // ResetContent follows and its pointers would refer to removed grid items.
    for (const auto& [id, category] : m_shownCategories)
        m_closedCategories[id] = !category->IsExpanded();
    m_shownCategories.clear();
}

void CPaneSummary::OpenCategory(PropertyGridItem* category, unsigned stringId) {
    m_shownCategories.emplace_back(stringId, category);
    const auto closed = m_closedCategories.find(stringId);
    // A category never seen before, or last left open, is expanded; one the user closed stays
    // closed.
    if (closed == m_closedCategories.end() || !closed->second) m_grid->Expand(category);
}

// Its categories are not registered with OpenCategory, so they always open expanded and their
// state is not remembered.
void CPaneSummary::ShowItems(const std::vector<HttpItem*>& items) {
    if (!m_grid) return;
    m_grid->BeginUpdate();
    RememberCategoryStates();
    m_grid->ResetContent();
    if (!items.empty()) {
        int64_t firstStart = 0, lastEnd = 0;
        double sent = 0, received = 0, receivedDecompressed = 0;
        for (const HttpItem* item : items) {
            const int64_t start = item->Times.GetStartTime();
            // A zero start counts as unknown: the earliest nonzero start wins, and a zero held so
            // far is replaced by the next item's start. Example: starts of 0, 500 and 300 give
            // 300.
            if (firstStart == 0 || (start != 0 && start < firstStart)) firstStart = start;
            lastEnd = std::max(lastEnd, item->Times.GetEndTime());
            sent += double(item->RequestHeader.size()) + item->RequestContentSize;
            received += double(item->ResponseHeader.size()) + item->ResponseContentSize;
            // The response header is added to the decompressed size just as it is to the wire
            // size, so the two totals compare like for like.
            receivedDecompressed +=
                double(item->ResponseHeader.size()) + item->ResponseDecompressedSize;
        }
        PropertyGridItem* main = m_grid->AddCategory(QStringLiteral("Main"));
        AddPropertyItem(*m_grid, main, QStringLiteral("Requests"), int(items.size()), true);
        // An end before the start (a clock change, a failed connection) is no negative time.
        AddRowNumber(main, QStringLiteral("Total (sec)"),
                     std::max<int64_t>(0, TimeDifference(lastEnd, firstStart)) / 1000.0);
        m_grid->Expand(main);
        PropertyGridItem* size = m_grid->AddCategory(QStringLiteral("Size"));
        AddRowNumber(size, QStringLiteral("Sent (kb)"), sent / 1024);
        AddRowNumber(size, QStringLiteral("Recv (kb)"), received / 1024);
        AddRowNumber(size, QStringLiteral("Total (kb)"), (sent + received) / 1024);
        // The same rule as AddCompressionRows, applied to the summed received bytes.
        if (receivedDecompressed != received && receivedDecompressed > 0) {
            PropertyGridItem* sub = m_grid->AddChildItem(size, QStringLiteral("Compression"), {});
            AddRowNumber(sub, QStringLiteral("Recv Decompressed (kb)"),
                         receivedDecompressed / 1024);
            m_grid->AddChildItem(
                sub, QStringLiteral("Compression Ratio"),
                Q(Percent((receivedDecompressed - received) * 100 / receivedDecompressed)));
            m_grid->Expand(sub);
        }
        m_grid->Expand(size);
    }
    m_grid->EndUpdate();
}
