// The cells of the chart panes' last column: a horizontal bar with its value beside it, and a
// timeline bar that draws the phases of one transaction. Each keeps what it draws (a copy of the
// timing block, never a pointer into an item), so a row stays drawable after the items it came
// from are freed.
#pragma once

#include <QColor>
#include <QRect>
#include <cstdint>
#include <string>

#include "TransactionTimes.h"

class QFont;
class QPainter;

class CChartReportRecordItem {
public:
    // Colours of the bars and texts, as 0xRRGGBB.
    static constexpr QRgb kPlainColour = 0x7D9EBE;
    static constexpr QRgb kConnectColour = 0xDF8352;
    static constexpr QRgb kSendColour = 0x319ED4;
    static constexpr QRgb kReceiveColour = 0x55C73D;
    static constexpr QRgb kTextColour = 0x808080;

    // textMode 0: the format gets the value / 1024.0 (a double) and the count; 1: the value (an
    // int64) and the count. The format is the program's own, never the user's.
    CChartReportRecordItem(int64_t value, int32_t count, int64_t rangeStart, int64_t rangeEnd,
                           int32_t textMode, std::string format, std::string tooltip);
    virtual ~CChartReportRecordItem() = default;

    // Draws the bar and its text into the cell (the base cell, background and selection, is
    // drawn by the caller first).
    virtual void Draw(QPainter& painter, const QRect& cell, const QFont& font) const;
    // -1, 0 or 1 as this cell orders before, with or after other; 0 against a cell of another
    // kind.
    virtual int Compare(const CChartReportRecordItem& other) const;
    // The part of area between the values from and to of the cell's range; the whole area when
    // the range is empty.
    virtual QRect GetBarRect(const QRect& area, int64_t from, int64_t to) const;
    virtual bool IsTimeline() const { return false; }
    // What Compare orders by among cells of the same kind.
    virtual int64_t SortKey() const { return BarValue; }

    // The text beside the bar.
    std::string Text() const;
    const std::string& Tooltip() const { return m_tooltip; }

    int64_t BarValue;
    int32_t BarCount;
    int32_t TextMode;
    std::string TextFormat;
    int64_t RangeStart;
    int64_t RangeEnd;
    int64_t RangeSpan;

protected:
    // The text box beside x: 5 to 85 pixels right of it, over the area's height.
    static void DrawTextBeside(QPainter& painter, const QRect& area, int x,
                               const std::string& text, const QFont& font);

private:
    std::string m_tooltip;
};

class CChartTimelineReportRecordItem final : public CChartReportRecordItem {
public:
    enum Phases : int32_t {
        kWhole = 0,
        kConnecting = 1,
        kSending = 2,
        kWaiting = 3,
        kReceiving = 4,
    };

    // The whole transaction over a range shared with other rows.
    CChartTimelineReportRecordItem(const TransactionTimes& times, int64_t rangeStart,
                                   int64_t rangeEnd, std::string tooltip, int32_t isOutgoing);
    // One phase over the transaction's own start to end.
    CChartTimelineReportRecordItem(const TransactionTimes& times, int32_t phase,
                                   int32_t isOutgoing);

    void Draw(QPainter& painter, const QRect& cell, const QFont& font) const override;
    // Orders by the transactions' start times.
    int Compare(const CChartReportRecordItem& other) const override;
    bool IsTimeline() const override { return true; }
    int64_t SortKey() const override { return StartTime; }

    TransactionTimes Times;
    int64_t StartTime;  // of Times, kept for sorting many rows
    int32_t IsOutgoing;
    int32_t Phase;
    int64_t DurationMs;

private:
    void DrawPhase(QPainter& painter, const QRect& area, const QFont& font, QRgb colour,
                   int64_t from, int64_t to, bool mayShowNoWait) const;
};

// -1, 0 or 1 for a below, equal to or above b; never a subtraction, which can overflow.
inline int CompareInt64(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// A format of the chart panes filled as printf would, with "%I64d" read as a 64-bit integer.
std::string FormatChartText(const std::string& format, double value, int32_t count);
std::string FormatChartText(const std::string& format, int64_t value, int32_t count);
