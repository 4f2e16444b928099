/*
 * Decides once which list filters are active (text other than their "All ..." value) and prepares
 * the two header tests. Passes then rejects an item at the first active list filter whose key text
 * lacks the filter text, and finally applies the request and response header tests; Apply keeps
 * the passing non-null items in order.
 */
#include "ChartFilters.h"

#include <algorithm>

#include "HttpHelpersHeaders.h"
#include "HttpHelpersItem.h"
#include "HttpHelpersText.h"
#include "HttpItem.h"

namespace {

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return FoldAscii(x) == FoldAscii(y);
           });
}

}  // namespace

// An empty pattern makes std::search return text.begin(), which equals text.end() for empty text,
// so the pattern.empty() test is what makes "" match "".
bool ContainsNoCase(std::string_view text, std::string_view pattern) {
    return std::search(text.begin(), text.end(), pattern.begin(), pattern.end(),
                       [](char x, char y) { return FoldAscii(x) == FoldAscii(y); }) != text.end() ||
           pattern.empty();
}

// Members are built in declaration order, so m_set copies the set before MakeHeaderTest rewrites
// its header names.
ChartFilter::ChartFilter(ChartFilterSet& set)
    : m_set(set),
      m_user(set.UserFilter != ChartFilterSet::kAllUsers),
      m_app(set.AppFilter != ChartFilterSet::kAllApplications),
      m_method(set.MethodFilter != ChartFilterSet::kAllMethods),
      m_domain(set.DomainFilter != ChartFilterSet::kAllDomains),
      m_contentType(set.ContentTypeFilter != ChartFilterSet::kAllContentTypes),
      m_status(set.StatusFilter != ChartFilterSet::kAllStatusCodes),
      m_request(MakeHeaderTest(set.RequestParamName, set.RequestParamValue)),
      m_response(MakeHeaderTest(set.ResponseParamName, set.ResponseParamValue)) {}

ChartFilter::HeaderTest ChartFilter::MakeHeaderTest(std::string& name, const std::string& value) {
    HeaderTest test;
    if (name.empty() || value.empty()) return test;
    // The colon goes on before lower-casing: "Content-Type" becomes "content-type:".
    if (name.back() != ':') name += ':';
    name = LowerCase(name);
    test.active = true;
    test.name = name;
    test.value = value;
    // Only an exact, case-folded match switches mode: "is empty" gives 1, while "Is Empty " with a
    // trailing space stays a contains test.
    if (EqualsNoCase(value, ChartFilterSet::kIsEmpty))
        test.mode = 1;
    else if (EqualsNoCase(value, ChartFilterSet::kIsNotEmpty))
        test.mode = 2;
    return test;
}

bool ChartFilter::PassesHeader(const HeaderTest& test, std::string_view header) {
    if (!test.active) return true;
    // Trimmed, so a header holding only spaces counts as empty for modes 1 and 2.
    const std::string value = Trim(GetHeaderValue(header, test.name));
    switch (test.mode) {
        case 1:
            return value.empty();
        case 2:
            return !value.empty();
        default:
            return ContainsNoCase(value, test.value);
    }
}

bool ChartFilter::Passes(const HttpItem& item) const {
    if (m_user && !ContainsNoCase(item.UserName, m_set.UserFilter)) return false;
    if (m_app && !ContainsNoCase(item.AppName, m_set.AppFilter)) return false;
    if (m_method && !ContainsNoCase(GetMethodKey(&item, false), m_set.MethodFilter)) return false;
    if (m_domain && !ContainsNoCase(GetDomainKey(&item, false), m_set.DomainFilter)) return false;
    if (m_contentType && !ContainsNoCase(GetContentTypeKey(&item, false), m_set.ContentTypeFilter))
        return false;
    if (m_status && !ContainsNoCase(GetStatusKey(&item, false), m_set.StatusFilter)) return false;
    return PassesHeader(m_request, item.RequestHeader) &&
           PassesHeader(m_response, item.ResponseHeader);
}

std::vector<HttpItem*> ChartFilter::Apply(const std::vector<HttpItem*>& items) const {
    std::vector<HttpItem*> passing;
    passing.reserve(items.size());
    // Null entries are dropped rather than tested.
    for (HttpItem* item : items)
        if (item && Passes(*item)) passing.push_back(item);
    return passing;
}
