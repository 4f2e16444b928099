/*
 * Turns report cells into the captions the grid shows. An explicit caption wins; otherwise the raw
 * value goes through the cell's printf format, but only once HasSingleConversion has found exactly
 * one conversion whose letter fits the value's type; otherwise text shows unchanged and numbers
 * use "%g".
 */
#include "kit/reportcells.h"

#include <cstdio>
#include <cstring>

namespace {

// True when format holds exactly one conversion, of one of the given letters, with only flags,
// a width and a precision before it ("%%" escapes are allowed anywhere).
bool HasSingleConversion(const std::string& format, const char* letters) {
    int conversions = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        // Step past the '%'; "%%" prints a percent sign and counts as no conversion.
        ++i;
        if (i < format.size() && format[i] == '%') continue;
        while (i < format.size() && std::strchr("-+ #0", format[i]) != nullptr) ++i;
        size_t digits = 0;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i, ++digits;
        if (i < format.size() && format[i] == '.') {
            ++i;
            while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i, ++digits;
        }
        // A width or precision of many digits would only make a huge caption.
        if (digits > 3 || i >= format.size() || std::strchr(letters, format[i]) == nullptr) {
            return false;
        }
        ++conversions;
    }
    return conversions == 1;
}

template <typename T>
std::string Format(const std::string& format, T value) {
    // The first call only measures. The length excludes the terminator, so the buffer gets one
    // extra byte, which resize then drops.
    const int length = std::snprintf(nullptr, 0, format.c_str(), value);
    if (length <= 0) return {};
    std::string out(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(out.data(), out.size(), format.c_str(), value);
    out.resize(static_cast<size_t>(length));
    return out;
}

}  // namespace

std::string CXTPReportRecordItemTextUvo::GetCaption() const {
    if (m_caption) return *m_caption;
    // Plain "%s" would print the value unchanged, so formatting is skipped.
    if (m_format != "%s" && HasSingleConversion(m_format, "s")) {
        return Format(m_format, TextValue.c_str());
    }
    return TextValue;
}

std::string CXTPReportRecordItemNumberUvo::GetCaption() const {
    if (m_caption) return *m_caption;
    if (HasSingleConversion(m_format, "eEfFgGaA")) return Format(m_format, m_value);
    return Format("%g", m_value);
}

std::string ReportCellCaption(const ReportCell& cell) {
    if (const auto* text = std::get_if<CXTPReportRecordItemTextUvo>(&cell)) {
        return text->GetCaption();
    }
    if (const auto* number = std::get_if<CXTPReportRecordItemNumberUvo>(&cell)) {
        return number->GetCaption();
    }
    return {};
}
