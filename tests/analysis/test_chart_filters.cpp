// The chart filter test: list filters by containment, header filters by name and condition.
#include <gtest/gtest.h>

#include "ChartFilters.h"
#include "chart_test_items.h"

namespace {

// Builds a fresh ChartFilter from the set on every call and collects the UserName of each item
// Apply keeps, in Apply's order. The cases compare whole vectors, so order matters as well as
// membership.
std::vector<std::string> PassingUsers(const std::vector<HttpItem*>& items, ChartFilterSet& set) {
    std::vector<std::string> users;
    for (const HttpItem* item : ChartFilter(set).Apply(items)) users.push_back(item->UserName);
    return users;
}

TEST(ChartFilters, ListFilters) {
    ChartItemList list;
    list.Add({.host = "www.shop.com", .contentType = "image/png", .user = "Admin"});
    list.Add({.host = "api.io", .status = "404", .method = "POST", .user = "sysadmin"});
    // The content type is set explicitly empty; the "content type" case with the text "empty"
    // relies on it to show that an empty key is not matched by that word.
    list.Add({.contentType = "", .user = "bob", .app = "mail *32"});
    list.Add({.user = "J\xc3\xbcrgen"});  // "Jürgen"

    struct Case {
        const char* name;
        // A pointer to the one ChartFilterSet string member a case sets, so each case drives a
        // single filter while every other filter keeps its default.
        std::string ChartFilterSet::*field;
        std::string value;
        std::vector<std::string> users;
    } cases[] = {
        {"all users",
         &ChartFilterSet::UserFilter,
         "All Users",
         {"Admin", "sysadmin", "bob", "J\xc3\xbcrgen"}},
        {"contains, any case", &ChartFilterSet::UserFilter, "adm", {"Admin", "sysadmin"}},
        {"accented letters still match",
         &ChartFilterSet::UserFilter,
         "\xc3\xbcr",
         {"J\xc3\xbcrgen"}},
        {"the initial text is exact", &ChartFilterSet::UserFilter, "all users", {}},
        {"empty filter keeps all",
         &ChartFilterSet::UserFilter,
         "",
         {"Admin", "sysadmin", "bob", "J\xc3\xbcrgen"}},
        {"application", &ChartFilterSet::AppFilter, "MAIL", {"bob"}},
        {"method", &ChartFilterSet::MethodFilter, "post", {"sysadmin"}},
        // The domain key drops "www.", so the filter text "www" finds nothing.
        {"domain key", &ChartFilterSet::DomainFilter, "www", {}},
        {"domain", &ChartFilterSet::DomainFilter, "shop", {"Admin"}},
        // An empty key is tested as "", not as "[Empty]".
        {"content type", &ChartFilterSet::ContentTypeFilter, "empty", {}},
        {"content type", &ChartFilterSet::ContentTypeFilter, "image", {"Admin"}},
        {"status", &ChartFilterSet::StatusFilter, "40", {"sysadmin"}},
    };
    for (const Case& c : cases) {
        // A new set per case keeps one case's filter text from carrying over into the next case.
        ChartFilterSet set;
        // For example, the "method" case assigns "post" to MethodFilter. Only sysadmin's item is
        // POST, so case-insensitive containment keeps just "sysadmin".
        set.*c.field = c.value;
        EXPECT_EQ(PassingUsers(list.items, set), c.users) << c.name;
    }
}

TEST(ChartFilters, HeaderFilters) {
    ChartItemList list;
    list.Add({.user = "agent", .requestExtraHeaders = "User-Agent: Mozilla/5.0\r\n"});
    // A header that holds only spaces counts as empty: this item passes "is empty" and fails "Is
    // Not Empty".
    list.Add({.user = "blank agent", .requestExtraHeaders = "User-Agent:   \r\n"});
    // An item without the header at all also passes "is empty".
    list.Add({.user = "none"});
    list.Add({.user = "gzip", .responseExtraHeaders = "Content-Encoding: GZIP\r\n"});

    struct Case {
        const char* name;
        const char* requestName;
        const char* requestValue;
        const char* responseName;
        const char* responseValue;
        std::vector<std::string> users;
        const char* storedRequestName;  // as the dialog shows it afterwards
    } cases[] = {
        {"not empty", "User-Agent", "Is Not Empty", "", "", {"agent"}, "user-agent:"},
        {"empty, any case",
         "user-agent:",
         "is empty",
         "",
         "",
         {"blank agent", "none", "gzip"},
         "user-agent:"},
        {"contains", "USER-AGENT", "mozilla", "", "", {"agent"}, "user-agent:"},
        {"name without value is ignored",
         "User-Agent",
         "",
         "",
         "",
         {"agent", "blank agent", "none", "gzip"},
         "User-Agent"},
        {"value without name is ignored",
         "",
         "mozilla",
         "",
         "",
         {"agent", "blank agent", "none", "gzip"},
         ""},
        {"response header", "", "", "Content-Encoding:", "gzip", {"gzip"}, ""},
        {"both must pass",
         "User-Agent",
         "Is Not Empty",
         "Content-Encoding",
         "Is Not Empty",
         {},
         "user-agent:"},
    };
    for (const Case& c : cases) {
        ChartFilterSet set;
        // Empty strings mark an unused name or value. The "ignored" cases expect a half-filled
        // pair to let every item pass.
        set.RequestParamName = c.requestName;
        set.RequestParamValue = c.requestValue;
        set.ResponseParamName = c.responseName;
        set.ResponseParamValue = c.responseValue;
        EXPECT_EQ(PassingUsers(list.items, set), c.users) << c.name;
        // Applying the filter can rewrite RequestParamName. A name used in a complete pair comes
        // back lowercased with a colon, e.g. "USER-AGENT" becomes "user-agent:". A name without a
        // value stays as typed.
        EXPECT_EQ(set.RequestParamName, c.storedRequestName) << c.name;
    }
}

TEST(ChartFilters, ContainsNoCase) {
    // Folding works both ways: an upper-case needle is found in a lower-case haystack.
    EXPECT_TRUE(ContainsNoCase("sysadmin", "ADM"));
    // An empty needle matches, even in an empty haystack.
    EXPECT_TRUE(ContainsNoCase("", ""));
    EXPECT_FALSE(ContainsNoCase("", "a"));
    // A needle longer than the haystack never matches, even when it starts with the haystack.
    EXPECT_FALSE(ContainsNoCase("ab", "abc"));
    // Only ASCII letters fold: "Ü" (C3 9C) is not "ü" (C3 BC).
    EXPECT_FALSE(ContainsNoCase("\xc3\x9c", "\xc3\xbc"));
}

}  // namespace
