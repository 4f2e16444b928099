/*
 * Checks how report cells turn a value, an optional format and an optional caption into caption
 * text, and that ReportCellCaption reads a caption from any kind of cell; each table row goes
 * through its own cell and is compared as a whole string.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kit/reportcells.h"

namespace {

// A null format or caption means its setter is never called, so the cell keeps its default.
struct TextCase {
    const char* name;
    const char* value;
    const char* format;   // nullptr: the default
    const char* caption;  // nullptr: none
    const char* expected;
};

TEST(GridCells, TextCaptionRules) {
    const TextCase cases[] = {
        {"value shown as it is", "GET", nullptr, nullptr, "GET"},
        {"null text taken as empty", nullptr, nullptr, nullptr, ""},
        {"plain %s format", "200", "%s", nullptr, "200"},
        {"format wraps the value", "200", "[%s]", nullptr, "[200]"},
        {"explicit caption wins over value and format", "200", "[%s]", "OK", "OK"},
        // Formats that printf would misread must not reach it with a text argument.
        {"integer conversion is not applied to text", "x", "%d", nullptr, "x"},
        {"two conversions are refused", "x", "%s %s", nullptr, "x"},
        {"write-back conversion is refused", "x", "%n", nullptr, "x"},
        {"escaped percent is kept", "5", "%s%%", nullptr, "5%"},
    };
    // A fresh cell for each case, so no format or caption carries over; the name tells failing
    // rows apart.
    for (const TextCase& c : cases) {
        CXTPReportRecordItemTextUvo cell(c.value);
        if (c.format != nullptr) cell.SetFormatString(c.format);
        if (c.caption != nullptr) cell.SetCaption(c.caption);
        EXPECT_EQ(cell.GetCaption(), c.expected) << c.name;
    }
}

TEST(GridCells, NumberCaptionRules) {
    struct Case {
        const char* name;
        double value;
        const char* format;
        const char* expected;
    } const cases[] = {
        {"three decimals", 1.5, "%.3f", "1.500"},
        {"rounding", 0.0004, "%.3f", "0.000"},
        {"negative offset", -2.25, "%.3f", "-2.250"},
        {"text conversion falls back to %g", 2.5, "%s", "2.5"},
        {"integer conversion falls back to %g", 2.5, "%d", "2.5"},
        {"huge precision refused", 1.0, "%.99999f", "1"},
    };
    for (const Case& c : cases) {
        // Made and read in one expression, so the caption comes from the constructor's format
        // alone.
        EXPECT_EQ(CXTPReportRecordItemNumberUvo(c.value, c.format).GetCaption(), c.expected)
            << c.name;
    }
    // A set caption replaces the formatted text while GetValue still returns the stored 3.0.
    CXTPReportRecordItemNumberUvo captioned(3.0, "%.3f");
    captioned.SetCaption("three");
    EXPECT_EQ(captioned.GetCaption(), "three");
    EXPECT_EQ(captioned.GetValue(), 3.0);
    // A very large value still formats completely.
    EXPECT_EQ(CXTPReportRecordItemNumberUvo(1e300, "%.3f").GetCaption().size(), 305u);
}

TEST(GridCells, CaptionOfAnyCell) {
    // A default-made ReportCell gives an empty caption.
    EXPECT_EQ(ReportCellCaption(ReportCell{}), "");
    EXPECT_EQ(ReportCellCaption(ReportCell{CXTPReportRecordItemTextUvo("a")}), "a");
    EXPECT_EQ(ReportCellCaption(ReportCell{CXTPReportRecordItemNumberUvo(1.0, "%.3f")}), "1.000");
}

}  // namespace
