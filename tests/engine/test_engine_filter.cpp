// The replay engine's filtering: each condition of a rule narrows what it hides, "show only"
// rules hide everything they do not match, and broken or disabled rules hide nothing.
#include <gtest/gtest.h>

#include "EngineFilter.h"

namespace {

ReplayTransaction Chrome() {
    ReplayTransaction t;
    t.AppName = "chrome.exe";
    t.Is64Bit = 1;
    t.IsClient = 1;
    t.IpAddr = "93.184.216.34:443";
    t.Url = "https://www.example.com/a.js";
    t.RequestHeader = "GET /a.js HTTP/1.1\r\nHost: www.example.com\r\n\r\n";
    return t;
}

// A hide rule in effect by default. Each pattern becomes a request match item with an empty second
// field, and a rule with no patterns matches everything.
HttpFilterRule Rule(std::vector<std::string> patterns = {}) {
    HttpFilterRule rule;
    rule.Name = "r";
    for (auto& p : patterns) rule.MatchRequest.push_back({p, ""});
    return rule;
}

TEST(EngineFilter, EachConditionOfAHideRule) {
    struct Case {
        const char* name;
        HttpFilterRule rule;
        bool hides;
    };
    // Starts from the rule that hides everything and applies one change, so each row differs from
    // it in one condition only.
    auto with = [](auto change) {
        HttpFilterRule r = Rule();
        change(r);
        return r;
    };
    // The first row's rule is disabled, so the filter has no rule in effect.
    const Case cases[] = {
        {"no rules at all hide nothing", with([](auto& r) { r.Enabled = 0; }), false},
        {"an empty rule hides everything", Rule(), true},
        {"host pattern that matches", Rule({"Host:.*example\\.com"}), true},
        {"host pattern of another host", Rule({"Host:.*example\\.org"}), false},
        {"every pattern must match", Rule({"^GET", "Host:.*other"}), false},
        {"patterns ignore case", Rule({"host: WWW"}), true},
        {"a pattern that does not compile matches nothing", Rule({"Host", "("}), false},
        {"application without its suffix", with([](auto& r) { r.App = "CHROME.EXE"; }), true},
        {"the same program named without \".exe\"", with([](auto& r) { r.App = "Chrome"; }), true},
        {"another application", with([](auto& r) { r.App = "firefox.exe"; }), false},
        {"HTTPS only on an https URL", with([](auto& r) { r.Protocol = 2; }), true},
        {"HTTP only on an https URL", with([](auto& r) { r.Protocol = 1; }), false},
        {"incoming rule on an outgoing connection", with([](auto& r) { r.Direction = 1; }), false},
        {"the remote address", with([](auto& r) { r.Address = 0x5DB8D822; }), true},
        {"another address", with([](auto& r) { r.Address = 0x5DB8D823; }), false},
        {"the remote port", with([](auto& r) { r.Port = 443; }), true},
        {"another port", with([](auto& r) { r.Port = 80; }), false},
    };
    for (const Case& c : cases) {
        // A filter per row keeps the rows independent.
        EngineFilter filter({c.rule});
        EXPECT_EQ(filter.Hides(Chrome()), c.hides) << c.name;
    }
}

TEST(EngineFilter, ShowOnlyRulesHideWhatNoneOfThemMatches) {
    HttpFilterRule only = Rule({"Host:.*example\\.org"});
    // Mode 1 makes the rule show-only: whatever it does not match is hidden.
    only.Mode = 1;
    ReplayTransaction org = Chrome();
    org.RequestHeader = "GET / HTTP/1.1\r\nHost: example.org\r\n\r\n";
    EngineFilter filter({only});
    EXPECT_TRUE(filter.Hides(Chrome()));
    EXPECT_FALSE(filter.Hides(org));

    // A hide rule wins over a show-only rule that also matches.
    EngineFilter both({only, Rule({"Host:.*example\\.org"})});
    // The second rule is a plain hide rule matching the same host.
    EXPECT_TRUE(both.Hides(org));

    // A disabled show-only rule narrows nothing.
    only.Enabled = 0;
    EXPECT_FALSE(EngineFilter({only}).Hides(Chrome()));

    // An incoming transaction against a rule for incoming connections.
    HttpFilterRule incoming = Rule();
    incoming.Direction = 1;
    ReplayTransaction in = Chrome();
    in.IsClient = 0;
    EXPECT_TRUE(EngineFilter({incoming}).Hides(in));
    // The same Direction 1 rule hides the incoming transaction but not the outgoing one.
    EXPECT_FALSE(EngineFilter({incoming}).Hides(Chrome()));
}

TEST(EngineFilter, RemoteEndsOfEveryShape) {
    struct Case {
        const char* text;
        uint32_t address;
        int32_t port;
    };
    // An address is kept only with exactly four octets of at most 255, and a port only up to
    // 65535. Each half fails on its own, so a bad address still yields its port and a bad port
    // still yields its address. Bracketed IPv6 gives only the port; bare IPv6, empty or
    // non-numeric text gives nothing.
    const Case cases[] = {
        {"93.184.216.34:443", 0x5DB8D822, 443},
        {"10.0.0.1", 0x0A000001, 0},
        {"255.255.255.255:65535", 0xFFFFFFFF, 65535},
        {"1.2.3.4.5:80", 0, 80},
        {"1.2.3:80", 0, 80},
        {"256.1.1.1:80", 0, 80},
        {"1.2.3.4:99999", 0x01020304, 0},
        {"[2001:db8::1]:8080", 0, 8080},
        {"2001:db8::1", 0, 0},
        {"", 0, 0},
        {"a.b.c.d:x", 0, 0},
    };
    for (const Case& c : cases) {
        const RemoteEnd end = ParseRemoteEnd(c.text);
        EXPECT_EQ(end.Address, c.address) << c.text;
        EXPECT_EQ(end.Port, c.port) << c.text;
    }
}

}  // namespace
