/*
 * Table-driven checks of the HTTP text helpers: header lookup and removal, request-line and
 * status-line parsing, walking and splitting a header block, content-type to extension and
 * category mapping, per-item grouping keys and rates, hashing, and percent decoding. Each table
 * row pairs an input with the exact output its helper must return. The row's name or input is
 * streamed into the failure message, so a broken row can be told apart from its neighbours. Many
 * rows pin edge behaviour as it stands, such as substring matching of header names and lower-cased
 * values, so any change to a helper shows up here first.
 */
#include <gtest/gtest.h>

#include <string>

#include "HttpHelpers.h"

namespace {

// One lookup row: the raw header block, the key passed to GetHeaderValue and the exact string it
// must return; name only labels a failure.
struct ValueCase {
    const char* name;
    std::string header;
    std::string key;
    std::string expected;
};

TEST(HeaderHelpersTest, GetHeaderValue) {
    // Taken together, the rows show the lookup rule. The key is found without regard to case
    // anywhere in the block, even inside a longer name or the request line, and a trailing colon
    // on it is accepted. The value runs to the next line feed, loses surrounding blanks and a CR
    // directly before the LF, and comes back lower-cased. With no LF after the value, the result
    // is empty.
    const ValueCase cases[] = {
        {"value comes back lower-case", "Host: a\r\nContent-Type: Text/HTML\r\n", "content-type",
         "text/html"},
        {"name given with its colon", "Host: a\r\nContent-Type: x\r\n", "Content-Type:", "x"},
        {"no final line feed", "Content-Type: text/html", "content-type", ""},
        {"bare line feed", "Host: A.b \nX: 1\n", "host", "a.b"},
        {"empty value", "Host:\r\nX: 1\r\n", "host", ""},
        {"first occurrence wins", "X-A: 1\r\nX-A: 2\r\n", "x-a", "1"},
        {"matches inside a longer name", "Content-Type: text/css\r\n", "type", "text/css"},
        {"matches mid-line", "GET /?host:evil HTTP/1.1\r\nHost: good\r\n", "host", "evil http/1.1"},
        {"missing name", "Host: a\r\n", "cookie", ""},
        {"CR kept when not right before the LF", "A: b\rc\r\n", "a", "b\rc"},
    };
    for (const ValueCase& c : cases) {
        EXPECT_EQ(GetHeaderValue(c.header, c.key), c.expected) << c.name;
    }
}

// The method is the first blank-ended word after any leading blanks; a word with nothing after it,
// as in "GET", does not count.
TEST(HeaderHelpersTest, RequestMethodAndHttpVersion) {
    EXPECT_EQ(GetRequestMethod("GET / HTTP/1.1\r\nHost: a\r\n"), "GET");
    EXPECT_EQ(GetRequestMethod("  POST /x HTTP/1.1"), "POST");
    EXPECT_EQ(GetRequestMethod("GET"), "");
    EXPECT_EQ(GetRequestMethod("   "), "");
    // A CR or LF does not end the word, so the whole run up to the first space comes back.
    EXPECT_EQ(GetRequestMethod("GET\r\nHost: a b"), "GET\r\nHost:") << "only a blank splits";

    // The version is the part of the first blank-ended word after its first slash. For " a/b/c d"
    // the word is "a/b/c" and the version is "b/c". A word without a slash, as in ICY, gives an
    // empty string, and the prefix is never checked for HTTP.
    EXPECT_EQ(GetHttpVersion("HTTP/1.1 200 OK\r\n"), "1.1");
    EXPECT_EQ(GetHttpVersion("HTTP/2 204"), "2");
    EXPECT_EQ(GetHttpVersion("HTTP/1.0"), "") << "no blank, no first word";
    EXPECT_EQ(GetHttpVersion("ICY 200 OK"), "");
    EXPECT_EQ(GetHttpVersion(" a/b/c d"), "b/c");
}

TEST(HeaderHelpersTest, PopHeaderLineWalksABlock) {
    // The run of breaks after a line is consumed with it, so the blank lines after "Host: a"
    // produce no entries. Trailing blanks of a line are trimmed while inner ones stay ("X:  y"),
    // and the last line needs no break.
    std::string block = "GET / HTTP/1.1\r\nHost: a\r\n\r\n\nX:  y \nlast";
    std::string line;
    std::vector<std::string> lines;
    while (PopHeaderLine(block, line)) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"GET / HTTP/1.1", "Host: a", "X:  y", "last"}));
    // Popping the unterminated last line empties the block, and the next call returns false, which
    // ends the loop.
    EXPECT_TRUE(block.empty());

    // A leading break gives an empty line but still true: callers can tell "end" from "blank".
    block = "\r\nA: 1";
    EXPECT_TRUE(PopHeaderLine(block, line));
    EXPECT_EQ(line, "");
    EXPECT_EQ(block, "A: 1");

    // A block of only blanks and tabs counts as the end: the call returns false and clears the
    // block instead of leaving whitespace in it.
    block = "  \t ";
    EXPECT_FALSE(PopHeaderLine(block, line));
    EXPECT_TRUE(block.empty());
}

TEST(HeaderHelpersTest, SplitHeaderLine) {
    // The sentinels show that a failed split leaves both outputs untouched.
    std::string name = "unchanged", value = "unchanged";
    EXPECT_FALSE(SplitHeaderLine("", name, value));
    EXPECT_FALSE(SplitHeaderLine("no colon here", name, value));
    EXPECT_EQ(name, "unchanged");
    // The split is at the first colon, so the port colon stays in the value; blanks around both
    // parts are trimmed.
    EXPECT_TRUE(SplitHeaderLine(" Host :  a:80 ", name, value));
    EXPECT_EQ(name, "Host");
    EXPECT_EQ(value, "a:80");
    // A leading colon still splits, giving an empty name and the rest as the value.
    EXPECT_TRUE(SplitHeaderLine(":path", name, value));
    EXPECT_EQ(name, "");
    EXPECT_EQ(value, "path");
}

TEST(HeaderHelpersTest, AppendHeader) {
    // The block's closing blank line is dropped. The new header follows a single CRLF and has no
    // break after it.
    EXPECT_EQ(AppendHeader("GET / HTTP/1.1\r\nA: 1\r\n\r\n", "Content-Length", "0"),
              "GET / HTTP/1.1\r\nA: 1\r\nContent-Length: 0");
    // A block holding only whitespace and a break leaves nothing before the new header, not even a
    // leading CRLF.
    EXPECT_EQ(AppendHeader("  \r\n", "A", "b"), "A: b");
    // The four breaks after "B: 2" form two CRLF pairs, and each shrinks to one break, so two
    // breaks remain there.
    EXPECT_EQ(AppendHeader("A: 1\r\n\r\nB: 2\r\n\r\n\r\n\r\nC: 3", "D", "4"),
              "A: 1\r\nB: 2\r\n\r\nC: 3\r\nD: 4")
        << "one replacement pass collapses each CRLF CRLF pair once";
    // The number form writes a negative value with its sign.
    EXPECT_EQ(AppendHeaderNumber("A: 1", "Content-Length", -12), "A: 1\r\nContent-Length: -12");
}

TEST(HeaderHelpersTest, RemoveHeader) {
    // The matched line goes together with its CRLF, so its neighbours join without a gap; the key
    // matches without regard to case.
    EXPECT_EQ(RemoveHeader("A: 1\r\nContent-Length: 5\r\nB: 2", "Content-Length"), "A: 1\r\nB: 2");
    EXPECT_EQ(RemoveHeader("A: 1\r\nB: 2", "b:"), "A: 1\r\n") << "last line without a break";
    EXPECT_EQ(RemoveHeader("A: 1\r\nB: 2\r\n", "C"), "A: 1\r\nB: 2\r\n");
    EXPECT_EQ(RemoveHeader("X: 1\r\nX: 2\r\n", "x"), "X: 2\r\n") << "only the first goes";
    EXPECT_EQ(RemoveHeader("Content-Type: a\r\nB: 2\r\n", "Type"), "Content-B: 2\r\n")
        << "the deletion starts at the match inside the longer name";
}

// One extension row: fallback is what MimeToExtension must return when the type gives nothing
// usable; expected is the extension it must return.
struct MimeCase {
    std::string fallback;
    std::string type;
    std::string expected;
};

TEST(ContentTypeHelpersTest, MimeToExtension) {
    // The rows show the mapping. The type is lower-cased and cut at ';' or a blank, and the part
    // after '/' is used, or the whole word if there is no slash ("text"). Known subtypes map to
    // short names: jpeg becomes jpg, the javascript forms become js, the font forms become ttf,
    // woff, eot or otf, and "+xml" types become xml except svg. An unknown subtype comes back
    // unchanged. Empty, blank or bare "+xml" input falls back.
    const MimeCase cases[] = {
        {"dat", "", "dat"},
        {"dat", "   ", "dat"},
        {"dat", "+xml", "dat"},
        {"", "text", "txt"},
        {"", "text/", "txt"},
        {"", "application/json", "json"},
        {"", "text/html; charset=utf-8", "html"},
        {"", "TEXT/HTML;charset=utf-8", "html"},
        {"", "image/svg+xml", "svg"},
        {"", "application/rss+xml", "xml"},
        {"", "Application/X-Font-TrueType", "ttf"},
        {"", "application/font-sfnt", "ttf"},
        {"", "font/woff2", "woff"},
        {"", "application/vnd.ms-fontobject", "eot"},
        {"", "application/x-font-opentype", "otf"},
        {"", "application/octet-stream", "bin"},
        {"", "application/x-pdf", "pdf"},
        {"", "application/x-javascript", "js"},
        {"", "text/javascript", "js"},
        {"", "application/x-vbscript", "vbs"},
        {"", "image/jpeg", "jpg"},
        {"", "text/plain", "txt"},
        {"", "image/x-icon", "ico"},
        {"", "application/x-shockwave-flash", "swf"},
        {"", "video/x-unknown-kind", "x-unknown-kind"},
        {"", "multipart/form-data boundary=x", "form-data"},
    };
    for (const MimeCase& c : cases) {
        // The type is quoted in the message so that empty and blank rows can be told apart.
        EXPECT_EQ(MimeToExtension(c.fallback, c.type), c.expected) << "'" << c.type << "'";
    }
    // GetContentExtension pulls the Content-Type out of a header block and maps it the same way.
    // Without that header it returns the fallback.
    EXPECT_EQ(GetContentExtension("x", "Host: a\r\nContent-Type: image/PNG\r\n"), "png");
    EXPECT_EQ(GetContentExtension("x", "Host: a\r\n"), "x");
}

TEST(ContentTypeHelpersTest, MimeTypeFromExtension) {
    // The lookup ignores case (JPG, MSI). Any extension outside the table, htm and the empty
    // string included, maps to "text/text".
    const std::pair<const char*, const char*> cases[] = {
        {"JPG", "image/jpeg"},
        {"png", "image/png"},
        {"gif", "image/gif"},
        {"xml", "application/xml"},
        {"html", "text/html"},
        {"js", "application/javascript"},
        {"css", "text/css"},
        {"pdf", "application/pdf"},
        {"exe", "application/octet-stream"},
        {"MSI", "application/octet-stream"},
        {"htm", "text/text"},
        {"", "text/text"},
    };
    for (const auto& [extension, type] : cases) {
        EXPECT_EQ(MimeTypeFromExtension(extension), type) << extension;
    }
}

TEST(ContentTypeHelpersTest, Categories) {
    // Unlike the MIME lookup, this one is case-sensitive ("HTML" is Other). "vb" is a script while
    // "vbs" is not, and svg has no category of its own.
    const std::pair<const char*, ContentCategory> cases[] = {
        {"", ContentCategory::Other},     {"html", ContentCategory::Html},
        {"css", ContentCategory::Css},    {"js", ContentCategory::Script},
        {"vb", ContentCategory::Script},  {"vbs", ContentCategory::Other},
        {"json", ContentCategory::Json},  {"xml", ContentCategory::Xml},
        {"txt", ContentCategory::Text},   {"ico", ContentCategory::Image},
        {"bmp", ContentCategory::Image},  {"swf", ContentCategory::Flash},
        {"eot", ContentCategory::Font},   {"woff", ContentCategory::Font},
        {"pdf", ContentCategory::Pdf},    {"bin", ContentCategory::Binary},
        {"HTML", ContentCategory::Other}, {"svg", ContentCategory::Other},
    };
    for (const auto& [extension, category] : cases) {
        EXPECT_EQ(ContentCategoryOfExtension(extension), category) << extension;
    }
    // These pin the enumerators' numeric values, so inserting or reordering enumerators fails
    // here.
    EXPECT_EQ(static_cast<int>(ContentCategory::Html), 3);
    EXPECT_EQ(static_cast<int>(ContentCategory::Other), 14);

    EXPECT_EQ(ContentCategoryOfType(""), ContentCategory::Other);
    EXPECT_EQ(ContentCategoryOfType("text/plain"), ContentCategory::Text);
    // A bare top-level type with no subtype still finds its category.
    EXPECT_EQ(ContentCategoryOfType("text"), ContentCategory::Text);
    EXPECT_EQ(ContentCategoryOfType("application/font-woff2"), ContentCategory::Font);

    // A null item is accepted and gives Other instead of being dereferenced.
    EXPECT_EQ(ContentCategoryOfItem(nullptr), ContentCategory::Other);
    HttpItem item;
    item.ResponseHeader = "HTTP/1.1 200 OK\r\nContent-Type: application/x-vbscript\r\n\r\n";
    // The response type maps to the extension "vbs", and that extension has no category, so the
    // item falls to Other.
    EXPECT_EQ(ContentCategoryOfItem(&item), ContentCategory::Other) << "vbs is not vb";
    item.ResponseHeader = "HTTP/1.1 200 OK\r\nContent-Type: Image/GIF\r\n\r\n";
    EXPECT_EQ(ContentCategoryOfItem(&item), ContentCategory::Image);
    item.ResponseHeader = "HTTP/1.1 200 OK\r\n\r\n";
    EXPECT_EQ(ContentCategoryOfItem(&item), ContentCategory::Other);
    item.ResponseHeader = "";
    // Only the response header is read, so a Content-Type in the request alone leaves the item
    // uncategorised.
    item.RequestHeader = "POST / HTTP/1.1\r\nContent-Type: text/html\r\n\r\n";
    EXPECT_EQ(ContentCategoryOfItem(&item), ContentCategory::Other) << "only the response counts";
}

TEST(ItemValueHelpersTest, DurationAndSpeed) {
    // Both helpers give zero for a null item.
    EXPECT_EQ(GetDurationSec(nullptr), 0.0);
    EXPECT_EQ(GetSpeed(nullptr), 0.0);

    HttpItem item;
    item.Times.SendFirst = 1;
    item.Times.ExcludeConnect = 1;
    item.Times.SendStart = 1000;
    item.RequestHeader = std::string(100, 'q');
    item.ResponseHeader = std::string(200, 'r');
    item.RequestContentSize = 300;
    item.ResponseContentSize = 1400;
    // ReceiveEnd is still zero, and that is treated as "not finished" rather than as a negative
    // duration.
    EXPECT_EQ(GetDurationSec(&item), 0.0) << "no end time yet";
    EXPECT_EQ(GetSpeed(&item), 0.0) << "no end time yet";

    item.Times.ReceiveEnd = 1500;
    // The duration is (ReceiveEnd - SendStart) / 1000 = (1500 - 1000) / 1000 = 0.5 s. The speed
    // counts both headers and both bodies: 100 + 200 + 300 + 1400 = 2000 bytes over 0.5 s.
    EXPECT_DOUBLE_EQ(GetDurationSec(&item), 0.5);
    EXPECT_DOUBLE_EQ(GetSpeed(&item), 2000.0 / 0.5);

    // A zero duration gives a speed of 0 instead of a division by zero.
    item.Times.ReceiveEnd = 1000;  // finished in the same millisecond
    EXPECT_EQ(GetSpeed(&item), 0.0);

    // Over exactly one second the speed equals the byte count: two maximal bodies plus the 300
    // header bytes.
    item.Times.ReceiveEnd = 1000 + 1000;
    item.RequestContentSize = INT32_MAX;
    item.ResponseContentSize = INT32_MAX;
    EXPECT_DOUBLE_EQ(GetSpeed(&item), 2.0 * INT32_MAX + 300) << "the byte sum must not overflow";
}

TEST(ItemValueHelpersTest, GroupingKeys) {
    // A null item gives an empty key even when the empty marker is asked for.
    EXPECT_EQ(GetMethodKey(nullptr, true), "");
    EXPECT_EQ(GetDomainKey(nullptr, true), "");

    HttpItem item;
    // The flag chooses what an empty field yields: "[Empty]" when true, "" when false.
    EXPECT_EQ(GetMethodKey(&item, true), "[Empty]");
    EXPECT_EQ(GetMethodKey(&item, false), "");
    item.Method = " GET ";
    EXPECT_EQ(GetMethodKey(&item, true), "GET");
    // A status made only of blanks is trimmed to nothing and counts as empty.
    item.Status = "  ";
    EXPECT_EQ(GetStatusKey(&item, true), "[Empty]");
    item.Status = "404 Not Found";
    EXPECT_EQ(GetStatusKey(&item, false), "404 Not Found");

    const std::pair<const char*, const char*> hosts[] = {
        {"www.example.com", "example.com"},
        {"www.cdn.www2.example.com", "cdn.example.com"},
        {"www1.a.www3.b", "a.b"},
        {"WWW.example.com", "WWW.example.com"},
        {"awww.b", "ab"},
        {"wwww1.x", "wx"},
        {"www.", "[Empty]"},
    };
    for (const auto& [host, key] : hosts) {
        item.Host = host;
        EXPECT_EQ(GetDomainKey(&item, true), key) << host;
    }

    // The key is the lower-cased type with parameters and surrounding blanks removed; nothing
    // before the ';' gives the empty marker.
    item.ResponseHeader = "HTTP/1.1 200 OK\r\nContent-Type: Text/HTML ; charset=UTF-8\r\n";
    EXPECT_EQ(GetContentTypeKey(&item, true), "text/html");
    item.ResponseHeader = "HTTP/1.1 200 OK\r\nContent-Type: ;x\r\n";
    EXPECT_EQ(GetContentTypeKey(&item, true), "[Empty]");
}

// Expected values come from an independent transcription of the published reference code,
// checked against third-party test vectors; bytes from 0x80 up exercise the sign extension.
TEST(HashHelpersTest, SuperFastHashMatchesTheReference) {
    const std::pair<std::string, uint32_t> cases[] = {
        {"a", 0x115ea782u},
        {"ab", 0x516b8b44u},
        {"abc", 0xd2be198au},
        {"abcd", 0xdad8b8dbu},
        {"content-type", 0x7ca6dc35u},
        {"www.example.com", 0x995edfc6u},
        {"\xc3\xa9", 0xc4fba554u},
        {"ab\xe9", 0xb4dfd4b5u},
        {"a\x80", 0x5289c6e0u},
        {"\xff", 0x0u},
    };
    for (const auto& [text, hash] : cases) {
        // The length is passed explicitly, so every byte of each text is hashed.
        EXPECT_EQ(SuperFastHash(text.data(), static_cast<int>(text.size())), hash) << text;
    }
    // A null pointer, a zero length and a negative length all give 0 without reading.
    EXPECT_EQ(SuperFastHash(nullptr, 4), 0u);
    EXPECT_EQ(SuperFastHash("abc", 0), 0u);
    EXPECT_EQ(SuperFastHash("abc", -1), 0u);
}

TEST(HashHelpersTest, HashLowerCaseIgnoresAsciiCase) {
    // This equals the "content-type" row above, so the text is folded to lower case before
    // hashing.
    EXPECT_EQ(HashLowerCase("Content-Type"), 0x7ca6dc35u);
    EXPECT_EQ(HashLowerCase("WWW.EXAMPLE.COM"), HashLowerCase("www.example.com"));
    // The empty string hashes to 0, as a zero length does.
    EXPECT_EQ(HashLowerCase(""), 0u);
    EXPECT_NE(HashLowerCase("\xc3\x89"), HashLowerCase("\xc3\xa9")) << "only A-Z are folded";
}

// Decoding of parameter values: the output, whether it fits, and the length it would need.
TEST(TextHelpersTest, PercentDecode) {
    // Each row holds the source, the buffer capacity, the expected return, the exact prefix that
    // must be written and the length reported through requiredLength.
    const struct {
        const char* name;
        const char* source;
        int capacity;
        bool ok;
        std::string written;  // the bytes written before the result (NUL included when written)
        // Bytes a full decode would take, NUL included. After a malformed escape it is what was
        // decoded so far plus one: for "a%41%2" that is "aA" plus one, 3.
        int required;
    } cases[] = {
        {"escapes of both cases", "%41%62%2f", 16, true, std::string("Ab/\0", 4), 4},
        {"plus stays plus", "a+b", 16, true, std::string("a+b\0", 4), 4},
        {"empty source writes only the NUL", "", 1, true, std::string("\0", 1), 1},
        {"cut escape stops after what came before", "a%41%2", 16, false, "aA", 3},
        {"escape cut right after the percent", "ab%", 16, false, "ab", 3},
        {"invalid first digit fails at once", "%zz", 16, false, "", 1},
        {"invalid second digit", "%4g", 16, false, "", 1},
        {"output exactly as long as the buffer leaves no room for the NUL", "abc", 3, false,
         "abc", 4},
        {"too long counts every remaining character", "abcd", 3, false, "abc", 5},
        {"escapes past a full buffer count one per character", "ab%41", 2, false, "ab", 6},
        {"UTF-8 escapes become their bytes", "%C3%A9t%C3%A9", 16, true,
         std::string("\xC3\xA9t\xC3\xA9\0", 6), 6},
    };
    for (const auto& c : cases) {
        // The buffer is pre-filled with '#' and is larger than any capacity, so a stray write past
        // the expected prefix is visible.
        std::string target(32, '#');
        // No case expects -1, so a decoder that leaves requiredLength unset fails the check.
        int required = -1;
        EXPECT_EQ(PercentDecode(c.source, target.data(), &required, c.capacity), c.ok) << c.name;
        EXPECT_EQ(target.substr(0, c.written.size()), c.written) << c.name;
        // Nothing after it is touched: no NUL past a full buffer, nothing past the capacity.
        EXPECT_EQ(target[c.written.size()], '#') << c.name;
        // Once the buffer is full, writing stops but counting goes on over raw characters. For
        // "ab%41" with capacity 2 the escape counts as its three source characters, so the result
        // is 2 + 3 + 1 = 6, not the decoded 4.
        EXPECT_EQ(required, c.required) << c.name;
    }
    char buffer[4] = {};
    // A null source or a null target fails; only requiredLength may be null.
    EXPECT_FALSE(PercentDecode(nullptr, buffer, nullptr, 4));
    EXPECT_FALSE(PercentDecode("a", nullptr, nullptr, 4));
    EXPECT_TRUE(PercentDecode("a", buffer, nullptr, 4)) << "requiredLength may be null";
}

}  // namespace
