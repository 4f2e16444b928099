/*
 * Tests that pin down the built-in defaults of AppSettings. ApplyDefaults fills only lists that
 * are still empty, leaves scalar fields alone, and adds nothing when called a second time. Reset
 * returns the document to the built-in state and keeps only DecryptSsl. Each of IsAutoResponderOn,
 * IsHttpModifierOn and IsTcpRedirectorOn reports on when any rule in its own list has a non-zero
 * Enabled.
 */
#include <gtest/gtest.h>

#include "AppSettings.h"

namespace {

// The single user filter is enough to stop the four built-in filters from being added. The
// still-empty Highlights and Exceptions lists get their 12 and 6 defaults, while AutoResponders
// and Bookmarks have no defaults at all.
TEST(SettingsDefaultsTest, FillsOnlyEmptyLists) {
    AppSettings s;
    HttpFilterRule mine;
    mine.Name = "mine";
    s.HttpFilters.push_back(mine);
    s.HttpsMode = 1;
    s.ApplyDefaults();
    ASSERT_EQ(s.HttpFilters.size(), 1u);
    EXPECT_EQ(s.HttpFilters[0].Name, "mine");
    EXPECT_EQ(s.Highlights.size(), 12u);
    EXPECT_EQ(s.Exceptions.size(), 6u);
    EXPECT_TRUE(s.AutoResponders.empty());
    EXPECT_TRUE(s.Bookmarks.empty());
    EXPECT_EQ(s.HttpsMode, 1);
}

TEST(SettingsDefaultsTest, SecondCallAddsNothing) {
    AppSettings s;
    s.ApplyDefaults();
    // The serialized text covers every field and list, so comparing it after the second call
    // catches any duplicate entry or changed value.
    const std::string once = s.ToXmlString();
    s.ApplyDefaults();
    EXPECT_EQ(s.ToXmlString(), once);
    EXPECT_EQ(s.HttpFilters.size(), 4u);
}

TEST(SettingsDefaultsTest, OnlyTheSyncRuleIsDisabled) {
    AppSettings s;
    s.ApplyDefaults();
    ASSERT_EQ(s.HttpFilters.size(), 4u);
    // The fourth filter is the only disabled one. rfind with position 0 matches only at the start,
    // so its single request pattern must begin with "Host:.*".
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(s.HttpFilters[i].Enabled, 1) << i;
    EXPECT_EQ(s.HttpFilters[3].Name, "Hide Google Sync");
    EXPECT_EQ(s.HttpFilters[3].Enabled, 0);
    ASSERT_EQ(s.HttpFilters[3].MatchRequest.size(), 1u);
    EXPECT_EQ(s.HttpFilters[3].MatchRequest[0].Regex.rfind("Host:.*", 0), 0u);
}

TEST(SettingsDefaultsTest, ResetKeepsAcceptedCertificateOnly) {
    AppSettings s;
    s.DecryptSsl = 1;
    s.HttpMode = 1;
    s.HttpsMode = 0;
    s.ShowDnsErrors = 1;
    s.ShowConnectionErrors = 1;
    s.HttpFilters.resize(7);
    s.AutoResponders.resize(1);
    s.HttpModifiers.resize(2);
    s.TcpRedirectors.resize(1);
    s.Bookmarks.resize(1);
    s.Highlights.resize(1);
    s.Exceptions.resize(1);
    s.Reset();

    // The expected text is the built-in defaults plus DecryptSsl, so every other field and every
    // list resized above must have been reset.
    AppSettings builtIn;
    builtIn.ApplyDefaults();
    builtIn.DecryptSsl = 1;
    EXPECT_EQ(s.ToXmlString(), builtIn.ToXmlString());
    EXPECT_EQ(s.DecryptSsl, 1);
    EXPECT_EQ(s.HttpsMode, 2);
    EXPECT_FALSE(s.IsAutoResponderOn());
    EXPECT_FALSE(s.IsHttpModifierOn());
    EXPECT_FALSE(s.IsTcpRedirectorOn());
}

struct OnCase {
    const char* name;
    std::vector<int32_t> enabled;  // Enabled of each rule in the list
    bool on;
};

class RuleKindOnTest : public ::testing::TestWithParam<OnCase> {};

TEST_P(RuleKindOnTest, OnWhenAnyRuleEnabled) {
    AppSettings s;
    for (int32_t e : GetParam().enabled) {
        // emplace_back returns the new rule, so each list gets one rule per entry, each holding
        // that Enabled value.
        s.AutoResponders.emplace_back().Enabled = e;
        s.HttpModifiers.emplace_back().Enabled = e;
        s.TcpRedirectors.emplace_back().Enabled = e;
    }
    EXPECT_EQ(s.IsAutoResponderOn(), GetParam().on);
    EXPECT_EQ(s.IsHttpModifierOn(), GetParam().on);
    EXPECT_EQ(s.IsTcpRedirectorOn(), GetParam().on);
}

// An empty list counts as off, and so does a list of zeros; any non-zero value counts as on,
// including -3.
INSTANTIATE_TEST_SUITE_P(Cases, RuleKindOnTest,
                         ::testing::Values(OnCase{"EmptyList", {}, false},
                                           OnCase{"AllDisabled", {0, 0}, false},
                                           OnCase{"LastEnabled", {0, 0, 1}, true},
                                           OnCase{"AnyNonZeroCounts", {-3}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RuleKindOnTest, KindsAreIndependent) {
    AppSettings s;
    // The test expects a default-constructed rule to count as enabled, and that rule must affect
    // only its own kind.
    s.HttpModifiers.emplace_back();
    EXPECT_FALSE(s.IsAutoResponderOn());
    EXPECT_TRUE(s.IsHttpModifierOn());
    EXPECT_FALSE(s.IsTcpRedirectorOn());
}

}  // namespace
