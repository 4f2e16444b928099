// The replay engine's HTTP Modifier: which transactions a rule rewrites, what it rewrites in the
// request or the response, and what follows a rewritten body or status line.
#include <gtest/gtest.h>

#include "EngineModifier.h"
#include "HarReader.h"

namespace {

// Group 1 keeps the header name, .* takes the old value with its leading blank, and the lookahead
// leaves the CRLF in place. With "$1 Tracewell", the line "User-Agent: Mozilla/5.0 (X11)" becomes
// "User-Agent: Tracewell".
constexpr const char* kUserAgentExample = "(User-Agent:).*(?=\r\n)";

// A complete transaction whose 11-byte body equals its Content-Length and both recorded sizes, so
// body rewrites start from consistent values.
ReplayTransaction Chrome() {
    ReplayTransaction t;
    t.AppName = "chrome.exe";
    t.IsClient = 1;
    t.IpAddr = "93.184.216.34:443";
    t.Url = "https://www.example.com/a.js";
    t.RequestHeader =
        "GET /a.js HTTP/1.1\r\nHost: www.example.com\r\nUser-Agent: Mozilla/5.0 (X11)\r\n\r\n";
    t.Status = "200";
    t.ResponseHeader =
        "HTTP/1.1 200 OK\r\nContent-Type: text/javascript\r\nContent-Length: 11\r\n\r\n";
    t.ResponseBody = "var a = 1;\n";
    t.ResponseContentSize = 11;
    t.ResponseDecompressedSize = 11;
    return t;
}

// Matches Chrome()'s request line, host, status and content type, and rewrites only the User-Agent
// value; with Direction left unset, the rule acts on the request.
HttpModifierRule UserAgentRule() {
    HttpModifierRule rule;
    rule.Name = "ua";
    rule.MatchRequest = {{"^GET.+/a\\.js.+HTTP/", ""}, {"Host:.*www\\.example\\.com", ""}};
    rule.MatchResponse = {{"^HTTP/.+200", ""}, {"Content-Type:.*text/javascript", ""}};
    rule.ModifyHeaders = {{kUserAgentExample, "$1 Tracewell"}};
    return rule;
}

// Direction 1 makes the rule rewrite the response; with no match patterns, only what a case adds
// narrows it.
HttpModifierRule ResponseRule(std::vector<MatchItem> headers, std::vector<MatchItem> content) {
    HttpModifierRule rule;
    rule.Name = "response";
    rule.Direction = 1;
    rule.ModifyHeaders = std::move(headers);
    rule.ModifyContent = std::move(content);
    return rule;
}

constexpr const char* kRewrittenRequest =
    "GET /a.js HTTP/1.1\r\nHost: www.example.com\r\nUser-Agent: Tracewell\r\n\r\n";

TEST(EngineModifier, WhichTransactionsARequestRuleRewrites) {
    struct Case {
        const char* name;
        void (*change)(HttpModifierRule&, ReplayTransaction&);
        bool rewrites;
    };
    // Each row changes the rule or the transaction once. Rows that rewrite expect exactly
    // kRewrittenRequest; the others expect the transaction untouched.
    const Case cases[] = {
        {"the rule made from the transaction", [](auto&, auto&) {}, true},
        {"disabled", [](auto& r, auto&) { r.Enabled = 0; }, false},
        {"no patterns at all set no condition", [](auto& r, auto&) { r.MatchRequest.clear(); },
         true},
        {"a request pattern that does not match",
         [](auto& r, auto&) { r.MatchRequest[1].Regex = "Host:.*example\\.org"; }, false},
        {"a request pattern that does not compile",
         [](auto& r, auto&) {
             // One pattern that does not compile makes the whole rule fail, though the other two
             // still match.
             r.MatchRequest.push_back({"(", ""});
         },
         false},
        // The request goes out before any response exists.
        {"response patterns do not hold a request back",
         [](auto& r, auto&) {
             // Chrome() does not have this status, yet a request rule ignores response patterns.
             r.MatchResponse = {{"^HTTP/.+404", ""}};
         },
         true},
        {"the application without its suffix", [](auto& r, auto&) { r.App = "CHROME.EXE"; }, true},
        {"another application", [](auto& r, auto&) { r.App = "firefox.exe"; }, false},
        {"HTTP only on an https URL", [](auto& r, auto&) { r.Protocol = 1; }, false},
        {"HTTPS only on an https URL", [](auto& r, auto&) { r.Protocol = 2; }, true},
        {"a failed connection's request is still rewritten",
         [](auto&, auto& t) {
             // Failed with no response header, yet the request existed and is rewritten.
             t.Failed = true;
             t.ResponseHeader.clear();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpModifierRule rule = UserAgentRule();
        ReplayTransaction t = Chrome();
        c.change(rule, t);
        // A full copy, so the else branch can assert that nothing at all changed.
        const ReplayTransaction before = t;
        EXPECT_EQ(EngineModifier({rule}).Apply(t), c.rewrites);
        if (c.rewrites) {
            EXPECT_EQ(t.RequestHeader, kRewrittenRequest);
        } else {
            EXPECT_EQ(t, before);
        }
        // A request rule never touches the response.
        EXPECT_EQ(t.ResponseHeader, before.ResponseHeader);
        EXPECT_EQ(t.ResponseBody, before.ResponseBody);
    }
}

TEST(EngineModifier, AResponseRuleNeedsItsResponsePatternsAndAResponse) {
    struct Case {
        const char* name;
        MatchList matchResponse;
        bool failed;
        bool rewrites;
    };
    const Case cases[] = {
        {"no response patterns", {}, false, true},
        {"the status pattern matches", {{"^HTTP/.+200", ""}}, false, true},
        {"another status", {{"^HTTP/.+404", ""}}, false, false},
        {"a response pattern that does not compile", {{"[a-", ""}}, false, false},
        {"a failed connection has no response", {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Turns the Content-Type value into text/plain; the rows vary only the response patterns
        // and the failed flag.
        HttpModifierRule rule = ResponseRule({{"(Content-Type:).*(?=\r\n)", "$1 text/plain"}}, {});
        rule.MatchResponse = c.matchResponse;
        ReplayTransaction t = Chrome();
        t.Failed = c.failed;
        const std::string request = t.RequestHeader;
        EXPECT_EQ(EngineModifier({rule}).Apply(t), c.rewrites);
        // The new value must appear exactly when Apply reports a rewrite.
        EXPECT_EQ(t.ResponseHeader.find("Content-Type: text/plain\r\n") != std::string::npos,
                  c.rewrites);
        EXPECT_EQ(t.RequestHeader, request);
    }
}

TEST(EngineModifier, ARewrittenBodyCarriesItsSizesAndContentLength) {
    struct Case {
        const char* name;
        int32_t contentSize;  // as sent; differs from the decoded size when the body was encoded
        std::string contentLength;
        int32_t wantContentSize;
        std::string wantContentLength;
    };
    // The rewritten body is 25 bytes. A content size equal to the decoded 11 follows it to 25,
    // while 7 marks an encoded body and stays. Content-Length is expected to change only when it
    // held the old decoded size, so 7 and 99 stay.
    const Case cases[] = {
        {"a plain body", 11, "11", 25, "25"},
        {"an encoded body keeps what was sent", 7, "7", 7, "7"},
        {"a Content-Length that never matched the body is left", 11, "99", 25, "99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReplayTransaction t = Chrome();
        t.ResponseContentSize = c.contentSize;
        t.ResponseHeader = "HTTP/1.1 200 OK\r\nContent-Length: " + c.contentLength +
                           "\r\nContent-Type: text/javascript\r\n\r\n";
        EngineModifier modifier({ResponseRule({}, {{"var (\\w+)", "let $1 /* was var */"}})});
        ASSERT_TRUE(modifier.Apply(t));
        EXPECT_EQ(t.ResponseBody, "let a /* was var */ = 1;\n");
        EXPECT_EQ(t.ResponseDecompressedSize, 25);
        EXPECT_EQ(t.ResponseContentSize, c.wantContentSize);
        EXPECT_NE(t.ResponseHeader.find("Content-Length: " + c.wantContentLength + "\r\n"),
                  std::string::npos)
            << t.ResponseHeader;
    }
}

TEST(EngineModifier, RulesActInOrderAndABrokenModifierIsSkipped) {
    // Turns the status line into 404 Not Found.
    HttpModifierRule status = ResponseRule({{"^HTTP/1\\.1 200 OK", "HTTP/1.1 404 Not Found"}}, {});
    // Its first modifier does not compile and is skipped, while the second still turns 404 Not
    // Found into 410 Gone.
    HttpModifierRule after = ResponseRule({{"(", "never"}, {"404 Not Found", "410 Gone"}}, {});
    after.MatchResponse = {{"^HTTP/.+404", ""}};  // holds only after the first rule
    ReplayTransaction t = Chrome();
    ASSERT_TRUE(EngineModifier({status, after}).Apply(t));
    // rfind at position 0 checks that the header now begins with the new status line.
    EXPECT_EQ(t.ResponseHeader.rfind("HTTP/1.1 410 Gone\r\n", 0), 0u) << t.ResponseHeader;
    EXPECT_EQ(t.Status, "410") << "the status shown follows the status line";

    // A replacement that changes nothing reports nothing.
    ReplayTransaction same = Chrome();
    // Replacing OK with OK, plus a body pattern that finds nothing, leaves the transaction
    // unchanged, so Apply returns false.
    EXPECT_FALSE(EngineModifier({ResponseRule({{"OK", "OK"}}, {{"absent", "x"}})}).Apply(same));
    EXPECT_EQ(same, Chrome());
}

}  // namespace

namespace {

// The example of a rule made from a transaction, on every request of real captures: only the
// User-Agent value changes, whatever stands around it.
TEST(EngineModifier, TheUserAgentExampleRewritesRealCaptures) {
    // With no match patterns and the default direction, the rule applies to every request.
    HttpModifierRule rule;
    rule.ModifyHeaders = {{kUserAgentExample, "$1 Tracewell"}};
    const EngineModifier modifier({rule});
    size_t rewritten = 0;
    for (const char* file : {"arcelormittal.com.har", "softwareishard.com.har"}) {
        HarContents har = ReadHarFile(std::string(TW_SHARED_DATA_DIR) + "/har/" + file);
        ASSERT_TRUE(har.Ok) << har.Error;
        for (ReplayTransaction t : har.Transactions) {
            const std::string before = t.RequestHeader;
            const size_t at = before.find("\nUser-Agent: ");
            // Only a User-Agent line after the first line, spelled exactly this way, is checked;
            // other requests are skipped.
            if (at == std::string::npos) continue;
            ASSERT_TRUE(modifier.Apply(t)) << before;
            // The expected header is everything before the line, the new line, and everything from
            // its CRLF on, so nothing around the value may change.
            const size_t end = before.find("\r\n", at + 1);
            EXPECT_EQ(t.RequestHeader,
                      before.substr(0, at) + "\nUser-Agent: Tracewell" + before.substr(end));
            ++rewritten;
        }
    }
    // More than 40 rewrites show that the captures really exercised the rule.
    EXPECT_GT(rewritten, 40u);
}

}  // namespace
