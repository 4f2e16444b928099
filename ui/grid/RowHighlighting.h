// The colours the highlighting rules give the cells of the request grids. A rule names one column
// and either compares that cell's text with its values or searches a regular expression in the
// request or response header; the cell of each matching rule's column gets the rule's text colour
// and weight, the last matching rule deciding where several name one column. A failed connection
// shows its Status cell red and bold on top of every rule.
//
// Styles are worked out when a cell is painted, from the rules as they are at that moment, so new
// rows and every existing row follow a change of the rules at once, without a pass over the rows.
// No Qt here: the grids turn a CellHighlight into their colour and font roles.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Regex.h"
#include "Rules.h"

struct HttpItem;

// The comparison codes of a rule that does not use a regular expression.
enum HighlightExpression : int {
    kIsSame = 0,
    kStartsWith = 1,
    kEndsWith = 2,
    kContains = 3,
    kIsEqual = 4,
    kIsLessThan = 5,
    kIsBiggerThan = 6,
    kIsBetween = 7,
};

// Whether the cell text t satisfies the comparison with a (and b for "Is Between"). Text
// comparisons fold ASCII letters and compare every other byte exactly (UTF-8 text matches itself);
// an empty a never holds for them. Numeric ones read the leading decimal number of each text
// (0 when there is none), rounded to three decimals as the grids show them: "Is Less Than" and
// "Is Bigger Than" are strict, "Is Between" includes both ends. Any other code never holds.
bool CompareByExpression(std::string_view t, std::string_view a, std::string_view b, int code);

// The leading decimal number of a text as the comparisons read it.
double LeadingNumber(std::string_view text);

// Whether two lists hold the same rules, field by field.
bool SameHighlightRules(const std::vector<HighlightRule>& a, const std::vector<HighlightRule>& b);

struct CellHighlight {
    bool Set = false;
    int32_t Color = 0;  // COLORREF 0x00BBGGRR
    bool Bold = false;
};

class RowHighlighter final {
public:
    static constexpr int kFailedColor = 0x0000E1;
    static constexpr int kStatusColumn = 13;

    // Takes a copy of the rules; their regular expressions are compiled here, once.
    void SetRules(const std::vector<HighlightRule>& rules);
    // The style of the cell of columnId, whose text is cellText, in the item's row.
    CellHighlight CellStyle(const HttpItem& item, int columnId, std::string_view cellText) const;
    // Whether any rule names this column (or it is the Status column), so a grid asks for the
    // cell's text only where it can matter.
    bool MayStyle(int columnId) const;

private:
    struct Compiled {
        HighlightRule Rule;
        Regex Pattern;  // for header rules
    };
    std::vector<Compiled> m_rules;  // enabled rules with a usable column, in list order
    uint32_t m_columns = 0;         // bit per column id named by a rule
};
