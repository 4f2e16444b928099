// The replay engine's Auto-Responder: which requests a rule answers, and what the answer carries
// (the rule's header as a whole header block, its status, its text or the bytes of its file).
#include <gtest/gtest.h>

#include "../support/test_support.h"
#include "EngineResponder.h"

namespace {

// Chrome builds an https GET from chrome.exe whose status, body and sizes all differ from every
// rule's, so each field the responder rewrites shows up as changed. The sizes 4 and 10 differ so
// that a test can see both of them overwritten.
ReplayTransaction Chrome() {
    ReplayTransaction t;
    t.AppName = "chrome.exe";
    t.IsClient = 1;
    t.Url = "https://www.example.com/a.js";
    t.RequestHeader = "GET /a.js HTTP/1.1\r\nHost: www.example.com\r\n\r\n";
    t.Status = "200";
    t.ResponseHeader = "HTTP/1.1 200 OK\r\nContent-Type: application/javascript\r\n\r\n";
    t.ResponseBody = "var a = 1;";
    t.ResponseContentSize = 4;  // as sent, compressed
    t.ResponseDecompressedSize = 10;
    return t;
}

// Rule gives a 404 rule whose header has no closing line break; each pattern becomes one
// MatchRequest entry with an empty second member, and an empty list gives a rule with no patterns.
AutoResponderRule Rule(std::vector<std::string> patterns) {
    AutoResponderRule rule;
    rule.Name = "r";
    rule.ResponseHeader = "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 13";
    rule.ResponseContent = "<html></html>";
    for (auto& p : patterns) rule.MatchRequest.push_back({p, ""});
    return rule;
}

TEST(EngineResponder, WhichRequestsARuleAnswers) {
    struct Case {
        const char* name;
        AutoResponderRule rule;
        bool answers;
    };
    // with starts from the matching host-pattern rule and changes one field, so each case shows
    // the effect of that field alone.
    auto with = [](auto change) {
        AutoResponderRule r = Rule({"Host:.*example\\.com"});
        change(r);
        return r;
    };
    const Case cases[] = {
        {"host pattern that matches", Rule({"Host:.*example\\.com"}), true},
        {"patterns ignore case", Rule({"^get /A\\.JS"}), true},
        {"every pattern must match", Rule({"^GET", "Host:.*other"}), false},
        {"a rule without patterns answers nothing", Rule({}), false},
        {"a pattern that does not compile matches nothing", Rule({"Host", "("}), false},
        {"a disabled rule", with([](auto& r) { r.Enabled = 0; }), false},
        {"application without its suffix", with([](auto& r) { r.App = "CHROME.EXE"; }), true},
        {"another application", with([](auto& r) { r.App = "firefox.exe"; }), false},
        {"HTTPS only on an https URL", with([](auto& r) { r.Protocol = 2; }), true},
        {"HTTP only on an https URL", with([](auto& r) { r.Protocol = 1; }), false},
    };
    for (const Case& c : cases) {
        ReplayTransaction t = Chrome();
        EXPECT_EQ(EngineResponder({c.rule}).Answer(t), c.answers) << c.name;
        // An answered transaction takes the rule's 404, and an unanswered one keeps Chrome's 200,
        // so the status shows whether anything was written.
        EXPECT_EQ(t.Status, c.answers ? "404" : "200") << c.name;
    }

    // Transactions the engine never answers: one that failed to connect, one a filtering rule
    // hid, and one whose request header was never seen.
    ReplayTransaction failed = Chrome(), filtered = Chrome(), headerless = Chrome();
    failed.Failed = true;
    filtered.Filtered = true;
    headerless.RequestHeader.clear();
    // The "." pattern matches any header that has a character in it, so a false answer here comes
    // from the transaction's own state, not from the patterns.
    const EngineResponder everything({Rule({"."}), Rule({""})});
    for (ReplayTransaction* t : {&failed, &filtered, &headerless}) {
        EXPECT_FALSE(everything.Answer(*t));
        // The body still being Chrome's shows that a refused transaction is left untouched, not
        // half rewritten.
        EXPECT_EQ(t->ResponseBody, "var a = 1;");
    }
}

TEST(EngineResponder, TheAnswerIsTheFirstMatchingRulesHeaderAndBody) {
    AutoResponderRule first = Rule({"Host:"});
    first.Name = "first";
    AutoResponderRule second = Rule({"Host:"});
    second.ResponseContent = "second";
    ReplayTransaction t = Chrome();
    // The first rule misses, so the responder moves on to later rules; first and second both
    // match, and only first is used, since "second" never appears in the body.
    ASSERT_TRUE(EngineResponder({Rule({"nowhere"}), first, second}).Answer(t));
    // The rule's header has no line break after its last line: the engine ends the block.
    EXPECT_EQ(t.ResponseHeader,
              "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 13\r\n\r\n");
    EXPECT_EQ(t.Status, "404");
    EXPECT_EQ(t.ResponseBody, "<html></html>");
    // Both sizes become 13, the length of "<html></html>", replacing the earlier 4 and 10.
    EXPECT_EQ(t.ResponseContentSize, 13);
    EXPECT_EQ(t.ResponseDecompressedSize, 13);
    EXPECT_EQ(t.RequestHeader, Chrome().RequestHeader) << "the request is left as it was";
}

TEST(EngineResponder, HeaderBlocksAndStatusCodes) {
    struct Case {
        const char* header;
        const char* block;
        const char* status;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK", "HTTP/1.1 200 OK\r\n\r\n", "200"},
        {"HTTP/1.1 200 OK\r\nA: 1\r\n\r\n", "HTTP/1.1 200 OK\r\nA: 1\r\n\r\n", "200"},
        {"HTTP/1.0 302 Found\nLocation: /x\n", "HTTP/1.0 302 Found\r\nLocation: /x\r\n\r\n", "302"},
        {"HTTP/1.1  500  Oops", "HTTP/1.1  500  Oops\r\n\r\n", "500"},
        {"HTTP/1.1", "HTTP/1.1\r\n\r\n", ""},
        {"", "\r\n\r\n", ""},
    };
    for (const Case& c : cases) {
        // For example, "HTTP/1.0 302 Found\nLocation: /x\n" has each bare newline turned into CRLF
        // and one blank line added. StatusCodeOf then takes the token after the version, skipping
        // extra spaces, which gives "302"; a line with no such token gives an empty status.
        const std::string block = ResponseHeaderBlock(c.header);
        EXPECT_EQ(block, c.block) << c.header;
        EXPECT_EQ(StatusCodeOf(block), c.status) << c.header;
    }
}

TEST(EngineResponder, TheFileIsReadAtEachAnswerAndAFileThatCannotBeReadGivesNoBody) {
    testsupport::TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const auto file = folder.Path() / "page.bin";
    // The length 16 is passed so that the bytes after the embedded zero bytes are kept; built from
    // the literal alone, the string would stop at the first zero.
    const std::string bytes("\x89PNG\r\n\x1a\n\0\0binary", 16);
    ASSERT_TRUE(testsupport::WriteFile(file, bytes));
    AutoResponderRule rule = Rule({"Host:"});
    rule.ResponseFile = file.string();
    const EngineResponder responder({rule});

    ReplayTransaction t = Chrome();
    ASSERT_TRUE(responder.Answer(t));
    EXPECT_EQ(t.ResponseBody, bytes) << "the file's bytes, not the rule's text";
    // The size is the file's 16 bytes, not the 13 bytes of the rule's text.
    EXPECT_EQ(t.ResponseContentSize, 16);

    // Changed after the rules were received: the next answer carries the new bytes.
    ASSERT_TRUE(testsupport::WriteFile(file, "changed"));
    // Resetting t means the earlier body cannot satisfy the next check by being left over.
    t = Chrome();
    ASSERT_TRUE(responder.Answer(t));
    EXPECT_EQ(t.ResponseBody, "changed");

    // Gone, a folder, or too large: still answered (the rule matched), with an empty body.
    const auto big = folder.Path() / "big.bin";
    {
        std::ofstream out(big, std::ios::binary);
        // Seeking to kMaxResponseFile and writing one byte makes a file of kMaxResponseFile + 1
        // bytes, which tests the limit at its edge.
        out.seekp(static_cast<std::streamoff>(EngineResponder::kMaxResponseFile));
        out.put('x');
    }
    for (const std::filesystem::path& path : {folder.Path() / "missing", folder.Path(), big}) {
        AutoResponderRule broken = rule;
        broken.ResponseFile = path.string();
        t = Chrome();
        // Each broken path gets a fresh responder. The rule still matches, so Answer returns true,
        // and the status still comes from the rule's header even though the body is empty.
        ASSERT_TRUE(EngineResponder({broken}).Answer(t)) << path;
        EXPECT_EQ(t.ResponseBody, "") << path;
        EXPECT_EQ(t.ResponseContentSize, 0) << path;
        EXPECT_EQ(t.Status, "404") << path;
    }
}

}  // namespace
