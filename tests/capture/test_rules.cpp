/*
 * Tests the helpers that rule matching relies on. ReplaceAll substitutes a literal substring left
 * to right. AppNameMatches compares a reported program name with a rule's name, ignoring case, one
 * trailing ".exe" on either side and " *32"/" *64" in the reported name only. MatchesAllPatterns
 * requires that every pattern in a list compiles and is found. The rule records start enabled and
 * zeroed and copy deeply. Parameterized suites name their cases from each row's name field.
 */
#include <gtest/gtest.h>

#include <string>

#include "Rules.h"
#include "RulesMatching.h"

namespace {

// Each row gives the input text, the literal search and replacement strings, and the exact text
// expected after ReplaceAll.
struct ReplaceCase {
    const char* name;
    std::string text, search, replacement, expected;
};

class ReplaceAllTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAllTest, ReplacesEveryOccurrence) {
    const ReplaceCase& c = GetParam();
    std::string text = c.text;
    ReplaceAll(text, c.search, c.replacement);
    EXPECT_EQ(text, c.expected);
}

// Matching resumes after the inserted text, so a replacement that contains the search ends instead
// of looping: "aa" becomes "aaaa". Matches do not overlap, so "aaa" with "aa" gives "ba". An empty
// search changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceAllTest,
    ::testing::Values(ReplaceCase{"EmptySearchLeavesText", "abc", "", "x", "abc"},
                      ReplaceCase{"ReplacementContainingSearchTerminates", "aa", "a", "aa", "aaaa"},
                      ReplaceCase{"EveryOccurrence", "a-b-c", "-", "+", "a+b+c"},
                      ReplaceCase{"RemovesWhenEmptyReplacement", "chrome.exe *32", " *32", "",
                                  "chrome.exe"},
                      ReplaceCase{"CaseSensitive", "AbAb", "ab", "x", "AbAb"},
                      ReplaceCase{"NotOverlapping", "aaa", "aa", "b", "ba"},
                      ReplaceCase{"InsertedTextNotSearchedAgain", "ab", "b", "bb", "abb"},
                      ReplaceCase{"EmptyText", "", "a", "b", ""},
                      ReplaceCase{"NoOccurrence", "xyz", "a", "b", "xyz"}),
    [](const auto& info) { return std::string(info.param.name); });

struct AppCase {
    const char* name;
    std::string appName, ruleApp;
    bool matches;
};

class AppNameMatchesTest : public ::testing::TestWithParam<AppCase> {};

// Rules stored for the Windows engine name "chrome.exe"; this engine reports "chrome". Each row
// says the fault it would catch.
TEST_P(AppNameMatchesTest, OneProgramWithOrWithoutExeBitnessOrCase) {
    const AppCase& c = GetParam();
    // appName is the name the engine reports and ruleApp the name stored in the rule. The argument
    // order matters, because the suffixes are removed from appName only.
    EXPECT_EQ(AppNameMatches(c.appName, c.ruleApp), c.matches);
}

// Example rows: "a *64b" becomes "ab", so the suffix goes even inside a name. "tool.exe.exe" keeps
// one ".exe" and so differs from "tool". ".exe" vs "" shows a bare ".exe" is not removed down to
// nothing. An empty rule matches any name, and "*" is never a wildcard.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppNameMatchesTest,
    ::testing::Values(AppCase{"SameNameWithExe", "chrome.exe", "chrome.exe", true},
                      AppCase{"SameNameWithoutExe", "chrome", "chrome", true},
                      AppCase{"RuleWithExeReportedWithout", "firefox", "firefox.exe", true},
                      AppCase{"RuleWithoutExeReportedWith", "firefox.exe", "firefox", true},
                      AppCase{"CaseOfNameAndExe", "Firefox", "FIREFOX.EXE", true},
                      AppCase{"UpperExeReported", "CHROME.EXE *32", "chrome", true},
                      AppCase{"Suffix32IgnoredCaseIgnored", "chrome.exe *32", "CHROME.EXE", true},
                      AppCase{"Suffix64Ignored", "chrome.exe *64", "chrome.exe", true},
                      AppCase{"SuffixWithoutExe", "firefox *64", "firefox.exe", true},
                      AppCase{"SuffixRemovedInsideName", "a *64b", "ab", true},
                      AppCase{"BothSuffixesRemoved", "a *32 *64", "A", true},
                      AppCase{"DifferentProgram", "firefox", "chrome.exe", false},
                      AppCase{"DifferentProgramBothExe", "firefox.exe *64", "chrome.exe", false},
                      AppCase{"NoPrefixMatch", "chromium", "chrome.exe", false},
                      AppCase{"NoPrefixMatchOfRule", "chrome", "chromium", false},
                      AppCase{"ExeOnlyAtTheEnd", "my.exe.tool", "my.tool", false},
                      AppCase{"OnlyOneExeRemoved", "tool.exe.exe", "tool", false},
                      AppCase{"OtherExtensionKept", "tool.bin", "tool", false},
                      AppCase{"ExeWithoutDotIsName", "toolexe", "tool", false},
                      AppCase{"BareExeIsAName", ".exe", ".EXE", true},
                      AppCase{"BareExeNotEmpty", "", ".exe", false},
                      AppCase{"EmptyRuleMatchesAny", "firefox.exe *64", "", true},
                      AppCase{"EmptyRuleMatchesEmptyName", "", "", true},
                      AppCase{"EmptyNameAgainstRule", "", "chrome.exe", false},
                      AppCase{"NoWildcards", "chrome.exe", "*.exe", false},
                      AppCase{"SuffixInRuleNotRemoved", "chrome.exe", "chrome.exe *32", false}),
    [](const auto& info) { return std::string(info.param.name); });

// patterns is a MatchList of pairs. Only each pair's first string is a pattern; the second is
// ignored, as the ValueIgnored row shows.
struct PatternsCase {
    const char* name;
    std::string text;
    MatchList patterns;
    bool matches;
};

class MatchesAllPatternsTest : public ::testing::TestWithParam<PatternsCase> {};

TEST_P(MatchesAllPatternsTest, EveryPatternMustBeFound) {
    const PatternsCase& c = GetParam();
    EXPECT_EQ(MatchesAllPatterns(c.text, c.patterns), c.matches);
}

const std::string kRequest = "GET /index.html HTTP/1.1\r\nHost: www.example.com\r\n\r\n";

// An empty list or an empty text never matches. One pattern that fails to compile makes the whole
// list fail, even when the others are found.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchesAllPatternsTest,
    ::testing::Values(
        PatternsCase{"EmptyListNeverMatches", kRequest, {}, false},
        PatternsCase{"EmptyTextNeverMatches", "", {{"", ""}}, false},
        PatternsCase{"EmptyTextEmptyList", "", {}, false},
        PatternsCase{"CaretAnchorsAtTheTextStartOnly", kRequest, {{"^host:", ""}}, false},
        PatternsCase{"HeaderLineByItsLineBreak", kRequest, {{"\\nhost:", ""}}, true},
        PatternsCase{"UnanchoredInMiddle", kRequest, {{"index", ""}}, true},
        PatternsCase{"AllFound", kRequest, {{"^GET", ""}, {"example\\.com", ""}}, true},
        PatternsCase{"SecondMissing", kRequest, {{"^GET", ""}, {"^POST", ""}}, false},
        PatternsCase{"SecondDoesNotCompile", kRequest, {{"^GET", ""}, {"(unclosed", ""}}, false},
        PatternsCase{"ValueIgnored", kRequest, {{"host", "not a pattern ("}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RuleRecordsTest, ConstructedRecordsStartEnabledAndEmpty) {
    // Records start enabled, with color, expression and address at zero and empty match texts.
    HighlightRule highlight;
    EXPECT_EQ(highlight.Enabled, 1);
    EXPECT_EQ(highlight.Color, 0);  // the 0x327D00 default is the settings file's, not ours
    EXPECT_EQ(highlight.Expression, 0);
    HttpFilterRule filter;
    EXPECT_EQ(filter.Enabled, 1);
    EXPECT_EQ(filter.Address, 0u);
    EXPECT_TRUE(filter.MatchRequest.empty());
}

TEST(RuleRecordsTest, CopyIsDeep) {
    HttpModifierRule source;
    source.Name = "rule";
    source.ModifyHeaders.push_back({"User-Agent: .*", "User-Agent: test"});
    // Changing the copy's header list or name must leave the source untouched. The assignment
    // below must do the same, surviving the later clear of source.
    HttpModifierRule copy = source;
    copy.ModifyHeaders[0].Value = "changed";
    copy.ModifyHeaders.push_back({"x", "y"});
    copy.Name += "2";
    ASSERT_EQ(source.ModifyHeaders.size(), 1u);
    EXPECT_EQ(source.ModifyHeaders[0].Value, "User-Agent: test");
    EXPECT_EQ(source.Name, "rule");

    HttpModifierRule assigned;
    assigned = source;
    source.ModifyHeaders.clear();
    EXPECT_EQ(assigned.ModifyHeaders.size(), 1u);
}

}  // namespace
