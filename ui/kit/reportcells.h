// The cell values of the report control: a text cell and a number cell. Each keeps its raw value
// (what sorting compares) apart from its caption (what the grid shows), so that a column sorts on
// numbers and on the texts themselves, never on formatted strings.
#pragma once

#include <optional>
#include <string>
#include <variant>

class CXTPReportRecordItemTextUvo {
public:
    CXTPReportRecordItemTextUvo() = default;
    // A null text is taken as empty.
    explicit CXTPReportRecordItemTextUvo(const char* text) : TextValue(text ? text : "") {}
    explicit CXTPReportRecordItemTextUvo(std::string text) : TextValue(std::move(text)) {}

    void SetValue(std::string text) { TextValue = std::move(text); }
    const std::string& GetValue() const { return TextValue; }
    void SetCaption(std::string caption) { m_caption = std::move(caption); }
    void SetFormatString(std::string format) { m_format = std::move(format); }
    const std::string& GetFormatString() const { return m_format; }

    // The explicit caption when set; else the value through the format string when that is not
    // "%s"; else the value. A format that is not one "%s" conversion shows the value unchanged:
    // the format never reaches printf with arguments it does not describe.
    std::string GetCaption() const;

    std::string TextValue;

private:
    std::optional<std::string> m_caption;
    std::string m_format = "%s";
};

class CXTPReportRecordItemNumberUvo {
public:
    explicit CXTPReportRecordItemNumberUvo(double value = 0.0, std::string format = "%g")
        : m_value(value), m_format(std::move(format)) {}

    void SetValue(double value) { m_value = value; }
    double GetValue() const { return m_value; }
    void SetCaption(std::string caption) { m_caption = std::move(caption); }
    void SetFormatString(std::string format) { m_format = std::move(format); }
    const std::string& GetFormatString() const { return m_format; }

    // The explicit caption when set; else the value by printf rules. A format that is not exactly
    // one floating-point conversion falls back to "%g".
    std::string GetCaption() const;

private:
    double m_value;
    std::optional<std::string> m_caption;
    std::string m_format;
};

// One cell as a grid hands it to the report: none, text or number.
using ReportCell =
    std::variant<std::monostate, CXTPReportRecordItemTextUvo, CXTPReportRecordItemNumberUvo>;

std::string ReportCellCaption(const ReportCell& cell);
