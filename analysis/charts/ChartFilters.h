// Which captured transactions take part in the Diagrams charts. The filter set is held by the
// Diagrams window, edited by the Chart Filters dialog and never saved.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct HttpItem;

// The six list filters pass everything while they hold their "All ..." text; otherwise a
// transaction passes when its text contains the filter text (ASCII letters without regard to
// case). A header filter takes part only when both its name and its value are non-empty.
struct ChartFilterSet {
    static constexpr const char* kAllUsers = "All Users";
    static constexpr const char* kAllApplications = "All Applications";
    static constexpr const char* kAllMethods = "All Methods";
    static constexpr const char* kAllDomains = "All Domains";
    static constexpr const char* kAllContentTypes = "All Content Types";
    static constexpr const char* kAllStatusCodes = "All Status Codes";
    static constexpr const char* kIsEmpty = "Is Empty";
    static constexpr const char* kIsNotEmpty = "Is Not Empty";

    std::string UserFilter = kAllUsers;
    std::string AppFilter = kAllApplications;
    std::string MethodFilter = kAllMethods;
    std::string DomainFilter = kAllDomains;
    std::string ContentTypeFilter = kAllContentTypes;
    std::string StatusFilter = kAllStatusCodes;
    std::string RequestParamName;
    std::string RequestParamValue;
    std::string ResponseParamName;
    std::string ResponseParamValue;

    bool operator==(const ChartFilterSet&) const = default;
};

// Whether pattern occurs in text, ASCII letters folded; other bytes (UTF-8 sequences) compare
// exactly, so a filter with accented letters still finds them. An empty pattern occurs in any
// text.
bool ContainsNoCase(std::string_view text, std::string_view pattern);

// One rebuild's filter test. Constructing it brings the set's active header names into the form
// they are matched in (lower case, ending in ':'), which the dialog then shows.
class ChartFilter {
public:
    explicit ChartFilter(ChartFilterSet& set);
    bool Passes(const HttpItem& item) const;
    // The passing items, in list order.
    std::vector<HttpItem*> Apply(const std::vector<HttpItem*>& items) const;

private:
    struct HeaderTest {
        bool active = false;
        std::string name;   // lower case, ends in ':'
        std::string value;  // as typed, for the contains test
        int mode = 0;       // 0 contains, 1 must be empty, 2 must not be empty
    };
    static HeaderTest MakeHeaderTest(std::string& name, const std::string& value);
    static bool PassesHeader(const HeaderTest& test, std::string_view header);

    ChartFilterSet m_set;  // a copy: a rebuild spread over time outlives edits of the set
    bool m_user, m_app, m_method, m_domain, m_contentType, m_status;
    HeaderTest m_request, m_response;
};
