/*
 * Draws and compares the bar cells of the chart panes. CChartReportRecordItem maps values in
 * [RangeStart, RangeEnd] onto a cell's pixel width using 128-bit arithmetic, then prints a
 * printf-style text beside the bar. CChartTimelineReportRecordItem uses the same mapping to draw a
 * whole transaction with its connect, send and receive parts, or a single phase. Formats may spell
 * a 64-bit integer as "%I64d", which is rewritten to "%lld" before printing. Each Draw pads the
 * cell, fills the bar, then writes the text to its right.
 */
#include "ChartReportItems.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

constexpr const char* kMsFormat = "%I64d ms";

// "%I64d" is how the formats spell a 64-bit integer; printf here knows it as "%lld".
std::string PrintfFormat(const std::string& format) {
    std::string out = format;
    // The search resumes at the replacement, and "%lld" holds no "%I64d", so the loop ends.
    // Example: "a %I64d ms" becomes "a %lld ms".
    for (size_t at = out.find("%I64d"); at != std::string::npos; at = out.find("%I64d", at))
        out.replace(at, 5, "%lld");
    return out;
}

template <class Value>
std::string Print(const std::string& format, Value value, int32_t count) {
    const std::string f = PrintfFormat(format);
    char text[128];
    // count is passed even to formats with a single conversion, where printf ignores it. The
    // output is cut to fit 128 bytes.
    std::snprintf(text, sizeof text, f.c_str(), value, count);
    return text;
}

int ClampToInt(__int128 v) {
    // The limit is a quarter of int's range, so QRect's own sums of left and width stay inside
    // int. Example: an edge at 10^12 pixels clamps to 536870911.
    constexpr int kLimit = std::numeric_limits<int>::max() / 4;  // room for QRect's own sums
    return static_cast<int>(std::clamp<__int128>(v, -kLimit, kLimit));
}

// Inclusive Qt rectangles from the exclusive edges the bar arithmetic uses.
QRect Edges(int left, int top, int right, int bottom) {
    // QRect(x, y, w, h) ends at x + w - 1, so passing right - left stops the rectangle one pixel
    // before right.
    return QRect(left, top, right - left, bottom - top);
}

}  // namespace

std::string FormatChartText(const std::string& format, double value, int32_t count) {
    return Print(format, value, count);
}

std::string FormatChartText(const std::string& format, int64_t value, int32_t count) {
    // Widened to long long to match the "%lld" the formats are rewritten to.
    return Print(format, static_cast<long long>(value), count);
}

// ---------------------------------------------------------------------------------------------

CChartReportRecordItem::CChartReportRecordItem(int64_t value, int32_t count, int64_t rangeStart,
                                               int64_t rangeEnd, int32_t textMode,
                                               std::string format, std::string tooltip)
    : BarValue(value),
      BarCount(count),
      TextMode(textMode),
      TextFormat(std::move(format)),
      RangeStart(rangeStart),
      RangeEnd(rangeEnd),
      RangeSpan(TimeDifference(rangeEnd, rangeStart)),
      m_tooltip(std::move(tooltip)) {}

std::string CChartReportRecordItem::Text() const {
    // Text mode 0 prints BarValue as kilobytes in a double; every other mode prints the raw 64-bit
    // value.
    if (TextMode == 0) return FormatChartText(TextFormat, BarValue / 1024.0, BarCount);
    return FormatChartText(TextFormat, BarValue, BarCount);
}

QRect CChartReportRecordItem::GetBarRect(const QRect& area, int64_t from, int64_t to) const {
    // A zero span returns the whole area, which avoids dividing by zero.
    if (RangeSpan == 0) return area;
    // 128 bits: a time in milliseconds since 1970 times a width overflows 64.
    const __int128 w = area.width();
    // Example: a range of 1000 to 2000 on a 200-pixel width puts from = 1500 at area.left() + 100.
    const __int128 left = area.left() + (static_cast<__int128>(from) - RangeStart) * w / RangeSpan;
    const __int128 right = area.left() + (static_cast<__int128>(to) - RangeStart) * w / RangeSpan;
    return Edges(ClampToInt(left), area.top(), ClampToInt(right), area.top() + area.height());
}

int CChartReportRecordItem::Compare(const CChartReportRecordItem& other) const {
    // A timeline cell and a plain cell compare equal; only cells of the same kind are ordered by
    // SortKey.
    if (other.IsTimeline() != IsTimeline()) return 0;
    return CompareInt64(SortKey(), other.SortKey());
}

void CChartReportRecordItem::DrawTextBeside(QPainter& painter, const QRect& area, int x,
                                            const std::string& text, const QFont& font) {
    painter.save();
    painter.setFont(font);
    painter.setPen(QColor(kTextColour));
    // The text box starts 5 pixels right of x and is at least 80 pixels wide. The text is one
    // line, vertically centred.
    painter.drawText(QRect(x + 5, area.top(), std::max(80, painter.fontMetrics().horizontalAdvance(
                                                           QString::fromUtf8(text.c_str()))),
                           area.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QString::fromUtf8(text.c_str()));
    painter.restore();
}

void CChartReportRecordItem::Draw(QPainter& painter, const QRect& cell, const QFont& font) const {
    // Room beside the longest bar for its text: 80 pixels, more for a text that needs more
    // ("1048576.0 kb (1234)" would be cut).
    const std::string text = Text();
    const int textWidth = QFontMetrics(font).horizontalAdvance(QString::fromUtf8(text.c_str()));
    // Example: text 120 pixels wide leaves 130 pixels of room, while text 40 pixels wide still
    // leaves the minimum of 80.
    const int room = std::max(80, textWidth + 10);
    const QRect area = Edges(cell.left() + 2, cell.top() + 2, cell.left() + cell.width() - room,
                             cell.top() + cell.height() - 4);
    // The bar runs from 0 to BarValue on the cell's range. Intersecting it with the area trims a
    // bar that would run past the area's edges.
    const QRect bar = GetBarRect(area, 0, BarValue);
    painter.fillRect(bar.intersected(area), QColor(kPlainColour));
    // The text starts at the bar's right edge, so a longer bar pushes its text further right.
    DrawTextBeside(painter, area, bar.left() + bar.width(), text, font);
}

// ---------------------------------------------------------------------------------------------

CChartTimelineReportRecordItem::CChartTimelineReportRecordItem(const TransactionTimes& times,
                                                               int64_t rangeStart,
                                                               int64_t rangeEnd,
                                                               std::string tooltip,
                                                               int32_t isOutgoing)
    : CChartReportRecordItem(0, 0, rangeStart, rangeEnd, 0, std::string(), std::move(tooltip)),
      Times(times),
      StartTime(times.GetStartTime()),
      IsOutgoing(isOutgoing),
      Phase(kWhole),
      DurationMs(times.GetDurationMs()) {}

CChartTimelineReportRecordItem::CChartTimelineReportRecordItem(const TransactionTimes& times,
                                                               int32_t phase,
                                                               int32_t isOutgoing)
    : CChartReportRecordItem(0, 0, times.GetStartTime(), times.GetEndTime(), 0, std::string(),
                             std::string()),
      Times(times),
      StartTime(times.GetStartTime()),
      IsOutgoing(isOutgoing),
      Phase(phase),
      DurationMs(times.GetDurationMs()) {}

int CChartTimelineReportRecordItem::Compare(const CChartReportRecordItem& other) const {
    // Orders by StartTime against the other cell's SortKey; a cell that is not a timeline compares
    // equal.
    if (!other.IsTimeline()) return 0;
    return CompareInt64(StartTime, other.SortKey());
}

void CChartTimelineReportRecordItem::DrawPhase(QPainter& painter, const QRect& area,
                                               const QFont& font, QRgb colour, int64_t from,
                                               int64_t to, bool mayShowNoWait) const {
    QRect bar = GetBarRect(area, from, to);
    // A phase narrower than one pixel is widened to one so that it still shows.
    if (bar.width() < 1) bar.setWidth(1);
    const int x = bar.left() + bar.width();
    // A phase that ends before it starts draws no bar; only the waiting rows pass true and then
    // write "no wait" at the end point.
    if (to < from) {
        if (mayShowNoWait) DrawTextBeside(painter, area, GetBarRect(area, to, to).left(),
                                          "no wait", font);
        return;
    }
    painter.fillRect(bar, QColor(colour));
    DrawTextBeside(painter, area, x, FormatChartText(kMsFormat, TimeDifference(to, from), 0),
                   font);
}

void CChartTimelineReportRecordItem::Draw(QPainter& painter, const QRect& cell,
                                          const QFont& font) const {
    // 60 pixels on the right are kept for the duration text.
    const QRect area = Edges(cell.left() + 2, cell.top() + 2, cell.left() + cell.width() - 60,
                             cell.top() + cell.height() - 4);
    const TransactionTimes& t = Times;
    switch (Phase) {
        case kWhole: {
            const int64_t start = t.GetStartTime(), end = t.GetEndTime();
            QRect whole = GetBarRect(area, start, end);
            if (whole.width() < 1) whole.setWidth(1);  // a transaction of no time still shows
            painter.fillRect(whole, QColor(kPlainColour));
            // A phase whose start is 0 never happened (no connect on a reused connection):
            // placed at 0 it would be a bar far off to the left.
            const struct {
                int64_t from, to;
                QRgb colour;
            } phases[] = {{t.ConnectStart, t.ConnectEnd, kConnectColour},
                          {t.SendStart, t.SendEnd, kSendColour},
                          {t.ReceiveStart, t.ReceiveEnd, kReceiveColour}};
            for (const auto& p : phases) {
                // A phase that ends before its start is skipped as well, so only phases with a
                // real span colour the bar.
                if (p.from == 0 || p.to < p.from) continue;
                painter.fillRect(GetBarRect(area, p.from, p.to).intersected(area),
                                 QColor(p.colour));
            }
            DrawTextBeside(painter, area, whole.left() + whole.width(),
                           FormatChartText(kMsFormat, DurationMs, 0), font);
            break;
        }
        case kConnecting:
            DrawPhase(painter, area, font, kConnectColour, t.ConnectStart, t.ConnectEnd, false);
            break;
        case kSending:
            DrawPhase(painter, area, font, kSendColour, t.SendStart, t.SendEnd, false);
            break;
        case kWaiting:
            // Outgoing waiting runs from the end of sending to the start of receiving. Incoming
            // waiting runs from the end of receiving to the start of sending.
            if (IsOutgoing != 0)
                DrawPhase(painter, area, font, kPlainColour, t.SendEnd, t.ReceiveStart, true);
            else
                DrawPhase(painter, area, font, kPlainColour, t.ReceiveEnd, t.SendStart, true);
            break;
        case kReceiving:
            DrawPhase(painter, area, font, kReceiveColour, t.ReceiveStart, t.ReceiveEnd, false);
            break;
        // An unknown phase value draws nothing in the cell.
        default:
            break;
    }
}
