// The patterns of a rule made from a transaction, searched with the program's one regex engine:
// each must match the transaction it was built from, literally, whatever its URL holds.
#include <gtest/gtest.h>

#include <string>

#include "HttpItem.h"
#include "Regex.h"
#include "pane/RulePatterns.h"
#include "test_item_har_source.h"

namespace {

TEST(RulePatterns, EscapeRegexPrefixesEachSpecialCharacterOnce) {
    const struct {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"/a.b?c=(1)", "/a\\.b\\?c=\\(1\\)"},
        {"a\\b", "a\\\\b"},
        {"plain/text=ok", "plain/text=ok"},
        {"", ""},
        {"\\.,^$*+-?#()[]{}|", "\\\\\\.\\,\\^\\$\\*\\+\\-\\?\\#\\(\\)\\[\\]\\{\\}\\|"},
        // An escape already in the text is escaped again, not taken as one.
        {"\\.", "\\\\\\."},
        {"caf\xC3\xA9 %20&x", "caf\xC3\xA9 %20&x"},
    };
    for (const auto& c : cases) EXPECT_EQ(EscapeRegex(c.text), c.escaped) << c.text;
}

TEST(RulePatterns, BuildersGiveTheDocumentedShapes) {
    EXPECT_EQ(DefaultRuleName(), "New Rule");
    EXPECT_EQ(BuildRequestLinePattern("GET", "/index.html"), "^GET.+/index\\.html.+HTTP/");
    EXPECT_EQ(BuildHeaderPattern("Host:", "a.b.c"), "Host:.*a\\.b\\.c");
    EXPECT_EQ(BuildHeaderPattern("Content-Type:", "text/html"), "Content-Type:.*text/html");
    EXPECT_EQ(BuildStatusLinePattern("200"), "^HTTP/.+200");
    EXPECT_EQ(BuildStatusLinePattern("200 OK"), "^HTTP/.+200 OK");
}

// A request and response header as the engine delivers them, around one path, host and status.
struct Transaction {
    const char* name;
    const char* method;
    const char* path;
    const char* host;
    const char* status;
};

std::string RequestHeader(const Transaction& t) {
    return std::string(t.method) + " " + t.path + "?q=1 HTTP/1.1\r\nHost: " + t.host +
           "\r\nAccept: */*\r\n\r\n";
}

std::string ResponseHeader(const Transaction& t) {
    return std::string("HTTP/1.1 ") + t.status + "\r\nContent-Type: text/html\r\n\r\n";
}

TEST(RulePatterns, PatternsMatchTheirOwnTransactionLiterally) {
    const Transaction cases[] = {
        {"plain", "GET", "/index.html", "www.example.com", "200 OK"},
        {"every metacharacter in the path", "POST", "/a.b/c?d*e+f-(g)[h]{2}|i^j$k#l,m\\n",
         "api.example.com:8443", "201 Created"},
        {"quantifier-looking path", "GET", "/x{1,3}/y++/z??", "h", "304 Not Modified"},
        {"method with a hyphen", "M-SEARCH", "*", "239.255.255.250:1900", "200 OK"},
        {"reason phrase with a group", "GET", "/", "cdn.example.org", "203 OK (from cache)"},
        {"unbalanced bracket", "GET", "/[a/(b/{c", "a.b", "404 Not Found"},
    };
    for (const Transaction& t : cases) {
        SCOPED_TRACE(t.name);
        const std::string request = RequestHeader(t);
        const std::string response = ResponseHeader(t);
        const std::string requestLine = BuildRequestLinePattern(t.method, t.path);
        const std::string hostLine = BuildHeaderPattern("Host:", t.host);
        const std::string statusLine = BuildStatusLinePattern(t.status);
        for (const std::string* pattern : {&requestLine, &hostLine, &statusLine})
            EXPECT_TRUE(Regex(*pattern).IsValid()) << *pattern;
        EXPECT_TRUE(Regex(requestLine).Search(request)) << requestLine;
        EXPECT_TRUE(Regex(hostLine).Search(request)) << hostLine;
        EXPECT_TRUE(Regex(statusLine).Search(response)) << statusLine;
    }
}

// Escaping is what keeps a character literal: the same patterns must not match a transaction
// that differs only where a metacharacter stood.
TEST(RulePatterns, EscapedCharactersDoNotMatchOtherCharacters) {
    const struct {
        const char* path;
        const char* other;
    } cases[] = {
        {"/a.b", "/axb"}, {"/ab+c", "/abbc"}, {"/a?b", "/b"}, {"/(x)", "/x"}, {"/a|b", "/b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Regex pattern(BuildRequestLinePattern("GET", c.path));
        EXPECT_TRUE(pattern.Search(std::string("GET ") + c.path + " HTTP/1.1\r\n"));
        EXPECT_FALSE(pattern.Search(std::string("GET ") + c.other + " HTTP/1.1\r\n"));
    }
    EXPECT_FALSE(Regex(BuildHeaderPattern("Host:", "a.b.c")).Search("Host: aXbYc\r\n"));
    EXPECT_FALSE(Regex(BuildStatusLinePattern("203 OK (x)")).Search("HTTP/1.1 203 OK x\r\n"));
}

TEST(RulePatterns, EveryRealCapturedTransactionMatchesItsOwnRule) {
    const auto items = LoadHarItems(std::string(TW_SHARED_DATA_DIR) + "/har");
    ASSERT_GT(items.size(), 50u) << "the shared captures are missing";
    size_t withQuery = 0, withHost = 0;
    for (const auto& item : items) {
        SCOPED_TRACE(item->Url);
        ASSERT_FALSE(item->RequestHeader.empty());
        withQuery += item->ExtraInfo.empty() ? 0 : 1;
        EXPECT_TRUE(
            Regex(BuildRequestLinePattern(item->Method, item->Path)).Search(item->RequestHeader));
        // HTTP/2 captures carry no Host line; their rules match on the request line alone.
        if (RegexSearch("\\nhost:", item->RequestHeader)) {
            ++withHost;
            EXPECT_TRUE(Regex(BuildHeaderPattern("Host:", item->Host)).Search(item->RequestHeader));
        }
        EXPECT_TRUE(Regex(BuildStatusLinePattern(item->Status)).Search(item->ResponseHeader));
    }
    // The captures exercise the query and punctuation in real URLs, not only bare paths.
    EXPECT_GT(withQuery, 5u);
    EXPECT_GT(withHost, 5u);
}

}  // namespace
