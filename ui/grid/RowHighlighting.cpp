/*
 * Decides the style of one cell from the highlighting rules. Text comparisons fold ASCII letters,
 * and numeric ones read and round each text's leading number. RowHighlighter keeps the enabled
 * rules together with a bit mask of the columns they name. SetRules replaces the whole list, and
 * CellStyle then walks every rule for the column in list order.
 */
#include "RowHighlighting.h"

#include <charconv>
#include <cmath>

#include "HttpItem.h"

namespace {

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualFolded(std::string_view x, std::string_view y) {
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (Fold(x[i]) != Fold(y[i])) return false;
    return true;
}

bool ContainsFolded(std::string_view text, std::string_view part) {
    if (part.size() > text.size()) return false;
    // Every start position is tried, so the cost is text length times part length. An empty part
    // would match at once; CompareByExpression rules that out.
    for (size_t i = 0; i + part.size() <= text.size(); ++i)
        if (EqualFolded(text.substr(i, part.size()), part)) return true;
    return false;
}

// Half up to three decimals: 2.4996 gives floor(2499.6 + 0.5) = 2500, so 2.5.
double Rounded(double x) { return std::floor(x * 1000 + 0.5) / 1000; }

}  // namespace

double LeadingNumber(std::string_view text) {
    size_t i = 0;
    // from_chars takes a leading minus but neither a plus nor whitespace, hence both are skipped.
    // It stops at the first byte that cannot continue the number, so "200 OK" reads as 200.
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                               text[i] == '\r' || text[i] == '\f' || text[i] == '\v'))
        ++i;
    if (i < text.size() && text[i] == '+') ++i;
    double value = 0;
    // Decimal only, never affected by the process's locale.
    const auto result = std::from_chars(text.data() + i, text.data() + text.size(), value,
                                        std::chars_format::general);
    // No number, a number out of range, and the "inf" or "nan" that from_chars accepts all read as
    // 0.
    if (result.ec != std::errc() || !std::isfinite(value)) return 0;
    return value;
}

bool CompareByExpression(std::string_view t, std::string_view a, std::string_view b, int code) {
    switch (code) {
        case kIsSame:
            return !a.empty() && EqualFolded(t, a);
        case kStartsWith:
            return !a.empty() && a.size() <= t.size() && EqualFolded(t.substr(0, a.size()), a);
        case kEndsWith:
            // The size check comes first, since t.size() - a.size() would wrap for a longer a.
            return !a.empty() && a.size() <= t.size() &&
                   EqualFolded(t.substr(t.size() - a.size()), a);
        case kContains:
            return !a.empty() && ContainsFolded(t, a);
        // An empty cell has no number to compare (a speed without a duration, a status not
        // yet received): it is neither small nor large.
        case kIsEqual:
            // An empty a reads as 0, so Is Bigger Than with no value holds for any positive cell.
            // "200 OK" equals "199.9996", because both round to 200.
            return !t.empty() && Rounded(LeadingNumber(t)) == Rounded(LeadingNumber(a));
        case kIsLessThan:
            return !t.empty() && Rounded(LeadingNumber(t)) < Rounded(LeadingNumber(a));
        case kIsBiggerThan:
            return !t.empty() && Rounded(LeadingNumber(t)) > Rounded(LeadingNumber(a));
        case kIsBetween: {
            if (t.empty()) return false;
            const double n = Rounded(LeadingNumber(t));
            return Rounded(LeadingNumber(a)) <= n && n <= Rounded(LeadingNumber(b));
        }
        default:
            return false;
    }
}

bool SameHighlightRules(const std::vector<HighlightRule>& a, const std::vector<HighlightRule>& b) {
    // Order counts too, since the last matching rule decides a cell.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const HighlightRule& x = a[i];
        const HighlightRule& y = b[i];
        if (x.Enabled != y.Enabled || x.UseRegex != y.UseRegex || x.Color != y.Color ||
            x.Bold != y.Bold || x.Column != y.Column || x.Expression != y.Expression ||
            x.Val1 != y.Val1 || x.Val2 != y.Val2)
            return false;
    }
    return true;
}

void RowHighlighter::SetRules(const std::vector<HighlightRule>& rules) {
    m_rules.clear();
    m_columns = 0;
    for (const HighlightRule& rule : rules) {
        // Columns outside 0 to 14 are dropped, so each kept rule's bit fits the 32-bit mask.
        if (rule.Enabled == 0 || rule.Column < 0 || rule.Column > 14) continue;
        Compiled compiled{rule, rule.UseRegex != 0 ? Regex(rule.Val1) : Regex()};
        m_rules.push_back(std::move(compiled));
        m_columns |= 1u << rule.Column;
    }
}

bool RowHighlighter::MayStyle(int columnId) const {
    if (columnId == kStatusColumn) return true;
    return columnId >= 0 && columnId <= 14 && (m_columns & (1u << columnId)) != 0;
}

CellHighlight RowHighlighter::CellStyle(const HttpItem& item, int columnId,
                                        std::string_view cellText) const {
    CellHighlight style;
    if (columnId < 0 || columnId > 14) return style;
    if (m_columns & (1u << columnId)) {
        for (const Compiled& c : m_rules) {
            if (c.Rule.Column != columnId) continue;
            // A regex rule ignores the cell text. It searches the request header when Expression
            // is 0 and the response header otherwise.
            const bool matched =
                c.Rule.UseRegex != 0
                    ? c.Pattern.Search(c.Rule.Expression == 0 ? item.RequestHeader
                                                              : item.ResponseHeader)
                    : CompareByExpression(cellText, c.Rule.Val1, c.Rule.Val2, c.Rule.Expression);
            if (!matched) continue;
            // There is no break: a later matching rule overwrites an earlier one's style. Bold
            // applies only when the rule's Bold is 1.
            style.Set = true;
            style.Color = c.Rule.Color;
            style.Bold = c.Rule.Bold == 1;
        }
    }
    // Applied after the rules, so it overrides them.
    if (columnId == kStatusColumn && item.ConnectionFailed != 0) {
        style.Set = true;
        style.Color = kFailedColor;
        style.Bold = true;
    }
    return style;
}
