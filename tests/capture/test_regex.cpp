/*
 * Tests for Regex and the free function RegexSearch. They cover case-insensitive search, ^ and $
 * that anchor to the whole text rather than to each line, a dot that stops at line breaks, and
 * invalid or default patterns that match nothing and report an error text. They also cover group
 * offsets, FullMatch, copies, NUL bytes in the subject and ECMAScript-format replacement. A step
 * bound turns runaway backtracking into RegexOutcome::TooMuchWork with no groups, and that bound
 * grows with the subject's size. Each parameterized suite names its cases from the row's name
 * field.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Regex.h"

namespace {

// One row: found is what both the compiled Regex and the one-shot RegexSearch must return, so the
// two paths are held to the same answer.
struct SearchCase {
    const char* name;
    std::string pattern;
    std::string text;
    bool found;
};

class RegexSearchTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(RegexSearchTest, SearchGivesExpectedResult) {
    const SearchCase& c = GetParam();
    EXPECT_EQ(Regex(c.pattern).Search(c.text), c.found);
    EXPECT_EQ(RegexSearch(c.pattern, c.text), c.found);
}

// Lines after the first begin right after a "\n", which is why "\\nhost:" finds the Host line
// while "^host:" does not: ^ matches only at offset 0.
const std::string kHeader = "GET / HTTP/1.1\r\nHost: www.example.com\r\nAccept: */*\r\n\r\n";

// A malformed pattern yields false from both calls rather than throwing. $ matches only at the
// very end, not before a final "\n", as the "a.com\n" row shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegexSearchTest,
    ::testing::Values(SearchCase{"IgnoresCase", "host: WWW", kHeader, true},
                      SearchCase{"FindsInMiddleOfLine", "example\\.com", kHeader, true},
                      SearchCase{"CaretAtTextStart", "^get /", kHeader, true},
                      SearchCase{"CaretNotAtALaterLineStart", "^host:", kHeader, false},
                      SearchCase{"LaterLineFoundByItsBreak", "\\nhost:", kHeader, true},
                      SearchCase{"CaretDoesNotMatchMidLine", "^www", kHeader, false},
                      SearchCase{"DollarAtTextEnd", "\\*/\\*\\r\\n\\r\\n$", kHeader, true},
                      SearchCase{"DollarNotAtALineEnd", "HTTP/1\\.1$", kHeader, false},
                      SearchCase{"DollarNotBeforeAFinalLineBreak", "com$", "a.com\n", false},
                      SearchCase{"DotDoesNotCrossLineBreak", "HTTP/1\\.1.*example", kHeader, false},
                      SearchCase{"DotWithinLine", "Host:.*example", kHeader, true},
                      SearchCase{"AbsentText", "Cookie:", kHeader, false},
                      SearchCase{"EmptyPatternMatchesEverything", "", kHeader, true},
                      SearchCase{"EcmaScriptClassEscapes", "\\d\\.\\d", kHeader, true},
                      SearchCase{"NonAsciiBytesAsTheyCame", "gr\xC3\xBC\xC3\x9F",
                                 "Gr\xC3\xBC\xC3\x9F Gott", true},
                      SearchCase{"UnclosedGroupMatchesNothing", "(host", kHeader, false},
                      SearchCase{"UnclosedClassMatchesNothing", "[a-", kHeader, false},
                      SearchCase{"BadRepeatMatchesNothing", "*host", kHeader, false},
                      SearchCase{"ReversedRangeMatchesNothing", "a{3,1}", "aaaa", false},
                      SearchCase{"DanglingEscapeMatchesNothing", "host\\", kHeader, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Patterns whose backtracking explodes on these subjects: the engine's limits must end the search
// as "no match" instead of running for hours or overflowing the stack.
struct RunawayCase {
    const char* name;
    std::string pattern;
    std::string text;
};

class RegexRunawayTest : public ::testing::TestWithParam<RunawayCase> {};

TEST_P(RegexRunawayTest, ExceededLimitsGiveNoMatch) {
    const RunawayCase& c = GetParam();
    Regex regex(c.pattern);
    ASSERT_TRUE(regex.IsValid());
    EXPECT_FALSE(regex.Search(c.text));
    // groups starts with one element, so the later empty() check proves the failed search cleared
    // it instead of leaving it untouched.
    std::vector<RegexGroup> groups{RegexGroup{}};
    EXPECT_FALSE(regex.Search(c.text, groups));
    EXPECT_TRUE(groups.empty());
    EXPECT_FALSE(regex.FullMatch(c.text));
    int64_t steps = -1;
    // SearchOutcome tells TooMuchWork apart from NoMatch, which Search and FullMatch both fold
    // into false.
    EXPECT_EQ(regex.SearchOutcome(c.text, groups, &steps), RegexOutcome::TooMuchWork);
    EXPECT_GT(steps, 0);
    // A count of at most kMaxSteps + 1 means the engine stopped on the first step over the bound.
    EXPECT_LE(steps, Regex::kMaxSteps + 1) << "the search ran past its bound";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegexRunawayTest,
    ::testing::Values(RunawayCase{"NestedPlusShort", "(a+)+b", std::string(40, 'a')},
                      RunawayCase{"NestedPlusLong", "(a+)+b", std::string(100000, 'a')},
                      RunawayCase{"Alternation", "(a|aa)+$", std::string(5000, 'a') + "b"},
                      RunawayCase{"OneMegabyte", "(x+x+)+y", std::string(1 << 20, 'x')},
                      RunawayCase{"NestedStars", "(a*)*(b*)*(c*)*d", std::string(1 << 20, 'a')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RegexTest, ARunawayPatternOnAMegabyteBodyStopsAtTheStepBound) {
    // Without the bound the engine's own limit would end this only after tens of millions of
    // steps; stopping at exactly one step past the bound shows that the bound ended it.
    const std::string body(1 << 20, 'x');
    std::vector<RegexGroup> groups;
    int64_t steps = 0;
    EXPECT_EQ(Regex("(x+x+)+y").SearchOutcome(body, groups, &steps), RegexOutcome::TooMuchWork);
    EXPECT_EQ(steps, Regex::kMaxSteps + 1);
    EXPECT_TRUE(groups.empty());
}

TEST(RegexTest, PatternsThatReadAMegabyteOnceStayWithinTheBound) {
    // About one megabyte of plain words with the address at its very end. A single linear pass
    // must reach the address without exceeding kMaxSteps.
    std::string body;
    while (body.size() < (1u << 20)) body += "lorem ipsum dolor sit amet 12345 ";
    body += "mail user@example.com";
    std::vector<RegexGroup> groups;
    int64_t steps = 0;
    EXPECT_EQ(Regex("\\w+@\\w+\\.com").SearchOutcome(body, groups, &steps), RegexOutcome::Match);
    EXPECT_LE(steps, Regex::kMaxSteps);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(body.substr(groups[0].Offset, groups[0].Length), "user@example.com");
    // The same groups vector is reused here, and a pattern that is simply absent gives NoMatch,
    // not TooMuchWork.
    EXPECT_EQ(Regex("absent").SearchOutcome(body, groups, &steps), RegexOutcome::NoMatch);
}

TEST(RegexTest, PatternsThatReadALargerBodyOnceStillFindAndReplaceAtItsEnd) {
    // At four megabytes a single pass needs more steps than kMaxSteps. MaxSteps(body.size()) must
    // allow for that, or a match at the end would be cut off.
    std::string body;
    while (body.size() < (4u << 20)) body += "lorem ipsum dolor sit amet 12345 ";
    body += "mail user@example.com";
    const Regex regex("\\w+@\\w+\\.com");
    std::vector<RegexGroup> groups;
    int64_t steps = 0;
    EXPECT_EQ(regex.SearchOutcome(body, groups, &steps), RegexOutcome::Match);
    EXPECT_GT(steps, Regex::kMaxSteps) << "the body is no test of a larger budget";
    EXPECT_LE(steps, Regex::MaxSteps(body.size()));
    std::string replaced;
    ASSERT_TRUE(regex.Replace(body, "someone", &replaced));
    // "mail someone" is 12 characters, so the tail of the result shows that the last match was
    // replaced.
    EXPECT_EQ(replaced.substr(replaced.size() - 12), "mail someone");
}

TEST(RegexTest, SimplePatternFindsMatchAtEndOfOneMegabyte) {
    // Large subjects themselves are fine: only runaway backtracking is cut off.
    std::string text(1 << 20, 'x');
    text += "Host: needle";
    EXPECT_TRUE(Regex("host: needle$").Search(text));
    EXPECT_FALSE(Regex("host: haystack").Search(text));
}

TEST(RegexTest, GroupsGiveOffsetsOfFirstOccurrence) {
    // Group 0 is the whole match and groups 1 and 2 are the captures. In "x; Key=; b=12;" the
    // prefix "x; " is 3 bytes, so "Key=;" starts at offset 3 with length 5.
    Regex regex("(\\w+)=(\\d+)?;");
    std::vector<RegexGroup> groups;
    ASSERT_TRUE(regex.Search("x; Key=; b=12;", groups));
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].Offset, 3u);  // "Key=;"
    EXPECT_EQ(groups[0].Length, 5u);
    EXPECT_TRUE(groups[1].Matched);
    EXPECT_EQ(groups[1].Offset, 3u);
    EXPECT_EQ(groups[1].Length, 3u);
    EXPECT_FALSE(groups[2].Matched);  // optional group took no part

    // In "b=12;" the digits "12" follow "b=", giving offset 2 and length 2 for the optional group.
    ASSERT_TRUE(regex.Search("b=12;", groups));
    EXPECT_TRUE(groups[2].Matched);
    EXPECT_EQ(groups[2].Offset, 2u);
    EXPECT_EQ(groups[2].Length, 2u);

    EXPECT_FALSE(regex.Search("nothing here", groups));
    EXPECT_TRUE(groups.empty());
}

TEST(RegexTest, FullMatchNeedsWholeText) {
    Regex regex("chrome\\.exe");
    // FullMatch also ignores case, but it fails as soon as any text is left over.
    EXPECT_TRUE(regex.FullMatch("CHROME.EXE"));
    EXPECT_FALSE(regex.FullMatch("chrome.exe *32"));
    EXPECT_TRUE(regex.Search("chrome.exe *32"));
}

TEST(RegexTest, InvalidAndDefaultRegexMatchNothing) {
    Regex invalid("(");
    EXPECT_FALSE(invalid.IsValid());
    EXPECT_FALSE(invalid.Search(""));
    EXPECT_FALSE(invalid.FullMatch(""));
    // A default-constructed Regex is invalid, yet one built from an empty pattern is valid and
    // matches everything.
    Regex empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_FALSE(empty.Search("anything"));
    EXPECT_TRUE(Regex("").IsValid());
    // The editors show why a pattern was refused; a valid one has nothing to say.
    EXPECT_FALSE(invalid.Error().empty());
    EXPECT_FALSE(Regex("[a-").Error().empty());
    EXPECT_TRUE(Regex("^GET.+HTTP/").Error().empty());
    EXPECT_TRUE(empty.Error().empty());
}

TEST(RegexTest, CopiesMatchLikeTheOriginal) {
    Regex original("\\nhost:");
    // The copy keeps matching after the original is reassigned, so the two share no compiled
    // state.
    Regex copy = original;
    original = Regex("(");
    EXPECT_TRUE(copy.Search(kHeader));
    EXPECT_FALSE(original.Search(kHeader));
}

TEST(RegexTest, SearchesEmbeddedNulBytes) {
    const std::string text("a\0b", 3);
    EXPECT_TRUE(Regex("a\\x00b").Search(text));
    EXPECT_TRUE(Regex("b").Search(text));  // the search does not stop at the NUL
}

}  // namespace

// $1 inserts a group, $& inserts the whole match and $$ a literal dollar. Every match is replaced,
// so "abcb" gives two brackets. ".*" stops at the line break, so "\nB" stays. On an invalid
// pattern Replace returns false and leaves out as it was.
TEST(RegexTest, ReplaceUsesTheEcmaScriptFormat) {
    std::string out = "untouched";
    EXPECT_TRUE(Regex("(User-Agent:).*").Replace("A: 1\nUser-Agent: x\nB", "$1 X", &out));
    EXPECT_EQ(out, "A: 1\nUser-Agent: X\nB");
    EXPECT_TRUE(Regex("b").Replace("abcb", "[$&$$]", &out));
    EXPECT_EQ(out, "a[b$]c[b$]");
    out = "untouched";
    EXPECT_FALSE(Regex("(").Replace("abc", "x", &out));
    EXPECT_EQ(out, "untouched");
}
