/*
 * Checks that AppSettings and EngineCommand keep their values when written to XML text and read
 * back through TinyXML. Helpers build a document with one rule in each list, parse text as the
 * settings loader does, and compare every field the format carries. Parameterized suites then run
 * escaping texts, partial or unusual documents read over a filled one, and numeric attribute texts
 * through that path. Golden files under TW_SETTINGS_DATA_DIR fix the exact text written for empty,
 * built-in and hand-picked documents. Each test builds its own settings objects, so no test
 * depends on another's order.
 */
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <fstream>
#include <sstream>
#include <string>

#include "AppSettings.h"
#include "EngineCommand.h"
#include "SettingsBase.h"

namespace {

std::string ReadGolden(const char* name) {
    // Binary mode passes line endings to the comparison exactly as stored. A missing file gives an
    // empty string rather than an error, so a test that compares against it sees a whole-document
    // mismatch unless it first asserts the text is non-empty.
    std::ifstream file(std::string(TW_SETTINGS_DATA_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Parses like the settings loader and applies the document.
void ApplyXml(SettingsBase& settings, const std::string& xml) {
    TiXmlDocument document;
    document.Parse(xml.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    // An ASSERT in a void helper returns only from this helper. On a parse error FromXml is
    // skipped, but the calling test keeps running, and its later checks report on an unchanged
    // settings object.
    ASSERT_FALSE(document.Error()) << document.ErrorDesc();
    settings.FromXml(&document);
}

std::string Wrap(const std::string& body) {
    // For example, a body of "<HttpFilter />\n" becomes a declaration plus a TracewellPro root
    // holding one empty filter section. This is the shape the read cases apply over a filled
    // document.
    return "<?xml version=\"1.0\" ?>\n<TracewellPro>\n" + body + "</TracewellPro>\n";
}

// Puts the given text into every string field and into regex and value items, so each escaping
// path is used once per case. Several numbers are set away from their read defaults (Enabled 0,
// ToPort -1, ShowConnectionErrors -7, an all-ones FromAddress). A field dropped on write or read
// then shows as a mismatch instead of matching by coincidence.
AppSettings DocumentWithOneRuleEach(const std::string& text) {
    AppSettings s;
    HttpFilterRule filter;
    filter.Name = text;
    filter.App = text;
    filter.Protocol = 2;
    filter.Enabled = 0;
    filter.Direction = 1;
    filter.Mode = 1;
    filter.Address = 0xC0A80001u;
    filter.Port = 8080;
    // Holds one pair with an empty value and one with text in both slots. An empty value is
    // written without a Value attribute, so both forms must come back equal.
    filter.MatchRequest = {{text, ""}, {"Host: x", text}};
    s.HttpFilters.push_back(filter);

    AutoResponderRule responder;
    responder.Name = text;
    responder.App = text;
    responder.Protocol = 1;
    // Carriage returns, line feeds and the blank line that ends the header must come back
    // unchanged from an attribute value.
    responder.ResponseHeader = "HTTP/1.1 200 OK\r\n" + text + "\r\n\r\n";
    responder.ResponseContent = text;
    responder.ResponseFile = text;
    responder.MatchRequest = {{text, text}};
    s.AutoResponders.push_back(responder);

    HttpModifierRule modifier;
    modifier.Name = text;
    modifier.App = text;
    modifier.Protocol = 2;
    modifier.Direction = 1;
    modifier.MatchRequest = {{text, ""}};
    modifier.MatchResponse = {{"^HTTP", ""}, {text, ""}};
    modifier.ModifyHeaders = {{text, text}};
    modifier.ModifyContent = {{"a", ""}, {text, "b"}};
    s.HttpModifiers.push_back(modifier);

    TcpRedirectorRule redirector;
    redirector.Name = text;
    redirector.App = text;
    redirector.FromAddress = 0xFFFFFFFFu;
    redirector.FromPort = 80;
    redirector.ToAddress = 0x7F000001u;
    redirector.ToPort = -1;
    s.TcpRedirectors.push_back(redirector);

    BookmarkRule bookmark;
    bookmark.Name = text;
    bookmark.App = text;
    bookmark.Protocol = 1;
    bookmark.Direction = 1;
    bookmark.MatchRequest = {{text, ""}};
    s.Bookmarks.push_back(bookmark);

    HighlightRule highlight;
    highlight.Name = text;
    highlight.UseRegex = 1;
    highlight.Color = 0x00FFEEDD;
    highlight.Bold = 1;
    highlight.Column = 13;
    highlight.Expression = 7;
    highlight.Val1 = text;
    highlight.Val2 = text;
    s.Highlights.push_back(highlight);

    s.DecryptSsl = 1;
    s.HttpMode = 1;
    s.HttpsMode = 0;
    s.ShowDnsErrors = 1;
    s.ShowConnectionErrors = -7;
    // Mixing the test text with a fixed name checks the order and count of exceptions as well as
    // their text.
    s.Exceptions = {{text, ""}, {"svchost.exe", ""}};
    return s;
}

bool SameItems(const MatchList& a, const MatchList& b) {
    // Items are compared in order, so two lists holding the same pairs in a different order count
    // as different. Both Regex and Value are compared, so a value written as absent must read back
    // as empty.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].Regex != b[i].Regex || a[i].Value != b[i].Value) return false;
    }
    return true;
}

void ExpectSameHead(const RuleBase& a, const RuleBase& b) {
    // Compares the fields that filters, responders, modifiers and bookmarks share. Redirectors and
    // highlights are compared field by field below instead.
    EXPECT_EQ(a.Name, b.Name);
    EXPECT_EQ(a.App, b.App);
    EXPECT_EQ(a.Protocol, b.Protocol);
    EXPECT_EQ(a.Enabled, b.Enabled);
}

// Compares every field, with the exceptions that the file format does not carry.
void ExpectSameDocument(const AppSettings& a, const AppSettings& b) {
    // Asserting the count first stops the loop from indexing past the shorter list. Like any
    // ASSERT here, it ends only this helper.
    ASSERT_EQ(a.HttpFilters.size(), b.HttpFilters.size());
    for (size_t i = 0; i < a.HttpFilters.size(); ++i) {
        ExpectSameHead(a.HttpFilters[i], b.HttpFilters[i]);
        EXPECT_EQ(a.HttpFilters[i].Direction, b.HttpFilters[i].Direction);
        EXPECT_EQ(a.HttpFilters[i].Mode, b.HttpFilters[i].Mode);
        EXPECT_EQ(a.HttpFilters[i].Address, b.HttpFilters[i].Address);
        EXPECT_EQ(a.HttpFilters[i].Port, b.HttpFilters[i].Port);
        EXPECT_TRUE(SameItems(a.HttpFilters[i].MatchRequest, b.HttpFilters[i].MatchRequest));
    }
    ASSERT_EQ(a.AutoResponders.size(), b.AutoResponders.size());
    for (size_t i = 0; i < a.AutoResponders.size(); ++i) {
        ExpectSameHead(a.AutoResponders[i], b.AutoResponders[i]);
        EXPECT_EQ(a.AutoResponders[i].ResponseHeader, b.AutoResponders[i].ResponseHeader);
        EXPECT_EQ(a.AutoResponders[i].ResponseContent, b.AutoResponders[i].ResponseContent);
        EXPECT_EQ(a.AutoResponders[i].ResponseFile, b.AutoResponders[i].ResponseFile);
        EXPECT_TRUE(SameItems(a.AutoResponders[i].MatchRequest, b.AutoResponders[i].MatchRequest));
    }
    ASSERT_EQ(a.HttpModifiers.size(), b.HttpModifiers.size());
    for (size_t i = 0; i < a.HttpModifiers.size(); ++i) {
        ExpectSameHead(a.HttpModifiers[i], b.HttpModifiers[i]);
        EXPECT_EQ(a.HttpModifiers[i].Direction, b.HttpModifiers[i].Direction);
        EXPECT_TRUE(SameItems(a.HttpModifiers[i].MatchRequest, b.HttpModifiers[i].MatchRequest));
        EXPECT_TRUE(SameItems(a.HttpModifiers[i].MatchResponse, b.HttpModifiers[i].MatchResponse));
        EXPECT_TRUE(SameItems(a.HttpModifiers[i].ModifyHeaders, b.HttpModifiers[i].ModifyHeaders));
        EXPECT_TRUE(SameItems(a.HttpModifiers[i].ModifyContent, b.HttpModifiers[i].ModifyContent));
    }
    ASSERT_EQ(a.TcpRedirectors.size(), b.TcpRedirectors.size());
    // Protocol is left out because the format does not carry it for redirectors;
    // FieldsOutsideTheFormatReadBackAsDefaults shows it reads back as 0.
    for (size_t i = 0; i < a.TcpRedirectors.size(); ++i) {
        EXPECT_EQ(a.TcpRedirectors[i].Name, b.TcpRedirectors[i].Name);
        EXPECT_EQ(a.TcpRedirectors[i].App, b.TcpRedirectors[i].App);
        EXPECT_EQ(a.TcpRedirectors[i].Enabled, b.TcpRedirectors[i].Enabled);
        EXPECT_EQ(a.TcpRedirectors[i].FromAddress, b.TcpRedirectors[i].FromAddress);
        EXPECT_EQ(a.TcpRedirectors[i].FromPort, b.TcpRedirectors[i].FromPort);
        EXPECT_EQ(a.TcpRedirectors[i].ToAddress, b.TcpRedirectors[i].ToAddress);
        EXPECT_EQ(a.TcpRedirectors[i].ToPort, b.TcpRedirectors[i].ToPort);
    }
    ASSERT_EQ(a.Bookmarks.size(), b.Bookmarks.size());
    for (size_t i = 0; i < a.Bookmarks.size(); ++i) {
        ExpectSameHead(a.Bookmarks[i], b.Bookmarks[i]);
        EXPECT_EQ(a.Bookmarks[i].Direction, b.Bookmarks[i].Direction);
        EXPECT_TRUE(SameItems(a.Bookmarks[i].MatchRequest, b.Bookmarks[i].MatchRequest));
    }
    ASSERT_EQ(a.Highlights.size(), b.Highlights.size());
    // App and Protocol are left out for the same reason: a highlight's App and Protocol read back
    // empty and 0 whatever was set.
    for (size_t i = 0; i < a.Highlights.size(); ++i) {
        EXPECT_EQ(a.Highlights[i].Name, b.Highlights[i].Name);
        EXPECT_EQ(a.Highlights[i].Enabled, b.Highlights[i].Enabled);
        EXPECT_EQ(a.Highlights[i].UseRegex, b.Highlights[i].UseRegex);
        EXPECT_EQ(a.Highlights[i].Color, b.Highlights[i].Color);
        EXPECT_EQ(a.Highlights[i].Bold, b.Highlights[i].Bold);
        EXPECT_EQ(a.Highlights[i].Column, b.Highlights[i].Column);
        EXPECT_EQ(a.Highlights[i].Expression, b.Highlights[i].Expression);
        EXPECT_EQ(a.Highlights[i].Val1, b.Highlights[i].Val1);
        EXPECT_EQ(a.Highlights[i].Val2, b.Highlights[i].Val2);
    }
    EXPECT_EQ(a.DecryptSsl, b.DecryptSsl);
    EXPECT_EQ(a.HttpMode, b.HttpMode);
    EXPECT_EQ(a.HttpsMode, b.HttpsMode);
    EXPECT_EQ(a.ShowDnsErrors, b.ShowDnsErrors);
    EXPECT_EQ(a.ShowConnectionErrors, b.ShowConnectionErrors);
    EXPECT_TRUE(SameItems(a.Exceptions, b.Exceptions));
}

// Texts that the escaping must carry through a write and a read unchanged.
struct TextCase {
    // The name becomes the test's suffix through the naming lambda in the instantiation. It must
    // therefore be a valid gtest parameter name: letters, digits and underscores only.
    const char* name;
    std::string text;
};

class SettingsRoundTripTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(SettingsRoundTripTest, EveryFieldSurvivesWriteAndRead) {
    const AppSettings written = DocumentWithOneRuleEach(GetParam().text);
    const std::string xml = written.ToXmlString();
    ASSERT_FALSE(xml.empty());
    AppSettings read;
    ApplyXml(read, xml);
    ExpectSameDocument(written, read);
    // Beyond field equality, printing the read document must give the first text byte for byte.
    // This catches escaping that reads back correctly once but does not print the same way a
    // second time.
    EXPECT_EQ(read.ToXmlString(), xml);
}

// The texts cover markup characters and both quote kinds, text that already looks like an entity
// or character reference, line breaks including a lone CR, tabs, CDATA and comment terminators,
// one- to four-byte UTF-8, blanks at the edges, and regex syntax.
INSTANTIATE_TEST_SUITE_P(
    Texts, SettingsRoundTripTest,
    ::testing::Values(TextCase{"Plain", "Hide Dropbox"}, TextCase{"Empty", ""},
                      TextCase{"LineBreaks", "line1\nline2\r\nline3\r"}, TextCase{"Tabs", "a\tb\t"},
                      TextCase{"MarkupCharacters", "<Rule a=\"1\" b='2'> & </Rule>"},
                      TextCase{"EntityLookalikes", "&amp; &lt; &#60; &#x3C;"},
                      // Upstream TinyXML 2.6.2 prints "&#x" unescaped: the first text would read
                      // back as "'", the second would make the whole file unreadable.
                      TextCase{"HexReferenceText", "&#x27;"},
                      TextCase{"HexReferencePattern", "&#x[0-9a-f]+;"},
                      TextCase{"CdataEnd", "]]> -->"},
                      TextCase{"NonAsciiUtf8", "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80"},
                      TextCase{"SurroundingBlanks", "  padded  "},
                      TextCase{"RegexSyntax", "^Host:\\s*(www\\.)?example\\.com$|\\d{1,3}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsXmlTest, EmptyDocumentMatchesGolden) {
    // A golden comparison fixes the exact bytes, including the declaration, indentation and quote
    // style. A deliberate format change must update the file in TW_SETTINGS_DATA_DIR as well.
    EXPECT_EQ(AppSettings().ToXmlString(), ReadGolden("empty.xml"));
}

TEST(SettingsXmlTest, BuiltInDocumentMatchesGolden) {
    AppSettings s;
    // Reset gives the document held in builtin.xml, while a default-constructed object prints as
    // empty.xml.
    s.Reset();
    EXPECT_EQ(s.ToXmlString(), ReadGolden("builtin.xml"));
}

// The engine reads these sections by their element and attribute names; a name misspelt alike
// in writer and reader would still round-trip, so the expected document is written by hand.
// Every value differs from its default and from its neighbours, so a swapped pair shows too.
TEST(SettingsXmlTest, RuleSectionsUseTheEnginesNamesInOrder) {
    // Only these four lists are filled, so rules.xml fixes the element and attribute names of
    // these sections only.
    AppSettings expected;
    AutoResponderRule responder;
    responder.Enabled = 0;
    responder.Name = "Canned";
    responder.App = "curl.exe";
    responder.Protocol = 2;
    responder.ResponseHeader = "HTTP/1.1 404 Not Found";
    responder.ResponseContent = "gone";
    responder.ResponseFile = "/srv/body.bin";
    responder.MatchRequest = {{"GET /old", ""}};
    expected.AutoResponders.push_back(responder);

    HttpModifierRule modifier;
    modifier.Name = "Rewrite";
    modifier.Direction = 1;
    modifier.App = "wget.exe";
    modifier.Protocol = 2;
    modifier.MatchRequest = {{"Host: a", ""}};
    modifier.MatchResponse = {{"200 OK", ""}};
    modifier.ModifyHeaders = {{"Server: .*", "Server: none"}};
    modifier.ModifyContent = {{"foo", "bar"}, {"baz", ""}};
    expected.HttpModifiers.push_back(modifier);

    TcpRedirectorRule redirector;
    redirector.Enabled = 0;
    redirector.Name = "Local";
    redirector.App = "app.exe";
    redirector.FromAddress = 0x0A000001u;  // 10.0.0.1
    redirector.FromPort = 80;
    redirector.ToAddress = 0x7F000001u;  // 127.0.0.1
    redirector.ToPort = 8080;
    expected.TcpRedirectors.push_back(redirector);

    BookmarkRule bookmark;
    bookmark.Enabled = 0;
    bookmark.Name = "Errors";
    bookmark.Direction = 1;
    bookmark.App = "browser.exe";
    bookmark.Protocol = 1;
    bookmark.MatchRequest = {{"HTTP/1.1 5", ""}};
    expected.Bookmarks.push_back(bookmark);

    const std::string golden = ReadGolden("rules.xml");
    // Without this guard, a missing golden file would reach the comparison as an empty string and
    // show as a full-document mismatch.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(expected.ToXmlString(), golden);
    AppSettings read;
    // Reading the hand-written file checks the reader against the expected names, separately from
    // the writer.
    ApplyXml(read, golden);
    ExpectSameDocument(expected, read);
}

TEST(SettingsXmlTest, EmptyValueIsNotWrittenAndReadsBackEmpty) {
    AppSettings s;
    HttpFilterRule rule;
    rule.MatchRequest = {{"Host: a", ""}, {"Host: b", "v"}};
    s.HttpFilters.push_back(rule);
    const std::string xml = s.ToXmlString();
    // The exact substrings fix the attribute order and the self-closing " />" form. They also
    // confirm that an empty value leaves out Value entirely instead of writing Value="".
    EXPECT_NE(xml.find("<Match Regex=\"Host: a\" />"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<Match Regex=\"Host: b\" Value=\"v\" />"), std::string::npos) << xml;
}

// Every document the program writes must read back: TinyXML reads text in steps as long as each
// lead byte says, so a malformed UTF-8 sequence at the end of a value would swallow its closing
// quote, and the settings file, or the engine's copy, would be refused whole.
TEST(SettingsXmlTest, MalformedUtf8InAValueIsWrittenSoTheDocumentReadsBack) {
    // Each malformed byte becomes one replacement character. For example, "net\xE2\x82" keeps
    // "net" and turns the cut two-byte start of a three-byte character into two replacements.
    // "\xEE\xEE\xEE" gives three.
    const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD, one per malformed byte
    const struct {
        const char* What;
        std::string Value;
        std::string ReadBack;
    } cases[] = {
        {"well-formed text keeps its bytes", "Caf\xC3\xA9 \xE2\x82\xAC",
         "Caf\xC3\xA9 \xE2\x82\xAC"},
        {"a code page's byte", "Caf\xE9", "Caf" + kReplacement},
        {"a character cut short", "net\xE2\x82", "net" + kReplacement + kReplacement},
        {"lead bytes only", "\xEE\xEE\xEE", kReplacement + kReplacement + kReplacement},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        AppSettings s;
        HighlightRule rule;
        // Name and Val1 carry the same value, so the rule's head attribute and a
        // highlight-specific attribute both go through the repair.
        rule.Name = c.Value;
        rule.Val1 = c.Value;
        s.Highlights.push_back(rule);
        TiXmlDocument document;
        // Asserting the parse result stops a case whose printed document does not read back and
        // reports TinyXML's error text for it.
        ASSERT_TRUE(ParseSettingsText(s.ToXmlString(), &document)) << document.ErrorDesc();
        AppSettings read;
        read.FromXml(&document);
        ASSERT_EQ(read.Highlights.size(), 1u);
        EXPECT_EQ(read.Highlights[0].Name, c.ReadBack);
        EXPECT_EQ(read.Highlights[0].Val1, c.ReadBack);
    }

    // Found by fuzzing: a file whose value the reader takes in with a cut sequence; what the
    // program then writes must read back to the same document.
    AppSettings loaded;
    loaded.LoadFromFile(std::string(TW_SETTINGS_DATA_DIR) + "/cut-utf8-value.xml");
    // The highlight count is what shows that the fuzzed file was found and read.
    ASSERT_EQ(loaded.Highlights.size(), 1u);
    const std::string printed = loaded.ToXmlString();
    TiXmlDocument again;
    ASSERT_TRUE(ParseSettingsText(printed, &again)) << again.ErrorDesc() << "\n" << printed;
    AppSettings reread;
    reread.FromXml(&again);
    // The check is on a fixed point: print, reparse and print again must give identical text. The
    // value held after loading may already differ from the file's own bytes.
    EXPECT_EQ(reread.ToXmlString(), printed);
}

TEST(SettingsXmlTest, FieldsOutsideTheFormatReadBackAsDefaults) {
    // Fields the format does not carry are set here to non-defaults. After the round trip they
    // must read back as the defaults, empty App and Protocol 0, whatever was set.
    AppSettings s;
    TcpRedirectorRule redirector;
    redirector.Protocol = 2;
    s.TcpRedirectors.push_back(redirector);
    HighlightRule highlight;
    highlight.App = "chrome.exe";
    highlight.Protocol = 1;
    s.Highlights.push_back(highlight);
    AppSettings read;
    ApplyXml(read, s.ToXmlString());
    ASSERT_EQ(read.TcpRedirectors.size(), 1u);
    EXPECT_EQ(read.TcpRedirectors[0].Protocol, 0);
    ASSERT_EQ(read.Highlights.size(), 1u);
    EXPECT_EQ(read.Highlights[0].App, "");
    EXPECT_EQ(read.Highlights[0].Protocol, 0);
}

// A document read over one that already holds a rule in every list and non-default options.
struct ReadCase {
    // The check is a plain function pointer, so the lambdas in the suite must not capture
    // anything. Each check runs after the case's xml is applied over Prefilled().
    const char* name;
    std::string xml;
    // Checks on the document after reading.
    void (*check)(const AppSettings&);
};

class SettingsReadTest : public ::testing::TestWithParam<ReadCase> {};

AppSettings Prefilled() {
    AppSettings s = DocumentWithOneRuleEach("old");
    // The distinct name lets a check tell the kept rule apart from rules read from the document.
    s.HttpFilters[0].Name = "old filter";
    return s;
}

TEST_P(SettingsReadTest, ReadsAsExpected) {
    AppSettings s = Prefilled();
    ApplyXml(s, GetParam().xml);
    GetParam().check(s);
}

// The cases fix how reading merges into a filled document. A section present in the document
// replaces its list, even when empty. A section that is absent, or that appears only as a comment,
// leaves its list as it was. A document with another root changes nothing. Inside a section, every
// element child is a rule whatever its name, and comments are skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsReadTest,
    ::testing::Values(
        ReadCase{"MissingSectionKeepsList", Wrap("<AutoResponder />\n"),
                 [](const AppSettings& s) {
                     ASSERT_EQ(s.HttpFilters.size(), 1u);
                     EXPECT_EQ(s.HttpFilters[0].Name, "old filter");
                     EXPECT_TRUE(s.AutoResponders.empty());
                     EXPECT_EQ(s.Bookmarks.size(), 1u);
                 }},
        ReadCase{"EmptySectionEmptiesList", Wrap("<HttpFilter />\n"),
                 [](const AppSettings& s) { EXPECT_TRUE(s.HttpFilters.empty()); }},
        ReadCase{"MissingRootChangesNothing",
                 "<?xml version=\"1.0\" ?>\n<Other><HttpFilter/></Other>",
                 [](const AppSettings& s) {
                     EXPECT_EQ(s.HttpFilters.size(), 1u);
                     // HttpsMode stays 0 here, while a bare HttpEngine reads it as 2. This shows
                     // that no part of the foreign-rooted document was applied.
                     EXPECT_EQ(s.HttpsMode, 0);
                     EXPECT_EQ(s.Exceptions.size(), 2u);
                 }},
        ReadCase{"CommentBetweenRulesSkipped",
                 Wrap("<HttpFilter><Rule Name=\"a\"/><!-- note --><Rule Name=\"b\"/></HttpFilter>"),
                 [](const AppSettings& s) {
                     ASSERT_EQ(s.HttpFilters.size(), 2u);
                     EXPECT_EQ(s.HttpFilters[1].Name, "b");
                 }},
        ReadCase{"CommentBeforeFirstRuleDoesNotDropRules",
                 Wrap("<HttpFilter><!-- mine --><Rule Name=\"a\"/><Rule Name=\"b\"/></HttpFilter>"),
                 [](const AppSettings& s) {
                     // Both rules are read, and in order, when a comment comes first. So the walk
                     // over a section's children neither stops at the comment nor counts it as a
                     // rule.
                     ASSERT_EQ(s.HttpFilters.size(), 2u);
                     EXPECT_EQ(s.HttpFilters[0].Name, "a");
                 }},
        ReadCase{"CommentBeforeFirstMatchItem",
                 Wrap("<Bookmark><Rule><MatchRequest><!-- c --><Match Regex=\"x\"/></MatchRequest>"
                      "</Rule></Bookmark>"),
                 [](const AppSettings& s) {
                     ASSERT_EQ(s.Bookmarks.size(), 1u);
                     ASSERT_EQ(s.Bookmarks[0].MatchRequest.size(), 1u);
                     EXPECT_EQ(s.Bookmarks[0].MatchRequest[0].Regex, "x");
                 }},
        ReadCase{"ForeignElementNameIsARule",
                 Wrap("<HttpFilter><Item Name=\"it\" Port=\"81\"/></HttpFilter>"),
                 [](const AppSettings& s) {
                     ASSERT_EQ(s.HttpFilters.size(), 1u);
                     EXPECT_EQ(s.HttpFilters[0].Name, "it");
                     EXPECT_EQ(s.HttpFilters[0].Port, 81);
                 }},
        ReadCase{"AbsentAttributesTakeDefaults", Wrap("<HttpModifier><Rule/></HttpModifier>"),
                 [](const AppSettings& s) {
                     ASSERT_EQ(s.HttpModifiers.size(), 1u);
                     const HttpModifierRule& r = s.HttpModifiers[0];
                     // Enabled defaults to 1 while the other numbers default to 0, so a rule
                     // without attributes reads back switched on.
                     EXPECT_EQ(r.Enabled, 1);
                     EXPECT_EQ(r.Name, "");
                     EXPECT_EQ(r.App, "");
                     EXPECT_EQ(r.Protocol, 0);
                     EXPECT_EQ(r.Direction, 0);
                     EXPECT_TRUE(r.MatchRequest.empty());
                     EXPECT_TRUE(r.ModifyContent.empty());
                 }},
        ReadCase{"HighlightDefaultsColorAndExpression",
                 Wrap("<Highlighting><Rule Name=\"h\"/></Highlighting>"),
                 [](const AppSettings& s) {
                     ASSERT_EQ(s.Highlights.size(), 1u);
                     // Highlights have their own non-zero defaults for Color and Expression,
                     // unlike the zero defaults of most other numeric fields.
                     EXPECT_EQ(s.Highlights[0].Color, 0x327D00);
                     EXPECT_EQ(s.Highlights[0].Expression, 1);
                     EXPECT_EQ(s.Highlights[0].Bold, 0);
                 }},
        ReadCase{"BareEngineResetsOptionsAndExceptions", Wrap("<HttpEngine />\n"),
                 [](const AppSettings& s) {
                     // A present but bare HttpEngine sets each option to its read default instead
                     // of keeping the old value, and empties the exceptions. The rule lists
                     // outside it stay as they were.
                     EXPECT_EQ(s.DecryptSsl, 0);
                     EXPECT_EQ(s.HttpMode, 0);
                     EXPECT_EQ(s.HttpsMode, 2);
                     EXPECT_EQ(s.ShowDnsErrors, 0);
                     EXPECT_EQ(s.ShowConnectionErrors, 0);
                     EXPECT_TRUE(s.Exceptions.empty());
                     EXPECT_EQ(s.HttpFilters.size(), 1u);
                 }},
        ReadCase{"EngineExceptionsAnyItemName",
                 Wrap("<HttpEngine HttpsMode=\"1\"><Exceptions><App Regex=\"a.exe\"/>"
                      "<Process Regex=\"b.exe\" Value=\"ignored\"/></Exceptions></HttpEngine>"),
                 [](const AppSettings& s) {
                     EXPECT_EQ(s.HttpsMode, 1);
                     ASSERT_EQ(s.Exceptions.size(), 2u);
                     // Exception items are taken by their Regex attribute whatever the element's
                     // name.
                     EXPECT_EQ(s.Exceptions[1].Regex, "b.exe");
                 }},
        ReadCase{"SectionOnlyAsCommentKeepsList", Wrap("<!--HttpFilter-->\n"),
                 [](const AppSettings& s) { EXPECT_EQ(s.HttpFilters.size(), 1u); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Numeric attribute texts and what they read as.
struct NumberCase {
    const char* name;
    std::string text;
    // The same text goes into all three attributes, so one case shows how unsigned Address and the
    // signed Port and Enabled each convert it. A text with no digits leaves each field at its
    // default.
    uint32_t address;  // as "Address"
    int32_t port;      // as "Port" (default 0)
    int32_t enabled;   // as "Enabled" (default 1)
};

class SettingsNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(SettingsNumberTest, ConvertsLeadingNumber) {
    const NumberCase& c = GetParam();
    AppSettings s;
    ApplyXml(s, Wrap("<HttpFilter><Rule Address=\"" + c.text + "\" Port=\"" + c.text +
                     "\" Enabled=\"" + c.text + "\"/></HttpFilter>"));
    ASSERT_EQ(s.HttpFilters.size(), 1u);
    EXPECT_EQ(s.HttpFilters[0].Address, c.address);
    EXPECT_EQ(s.HttpFilters[0].Port, c.port);
    EXPECT_EQ(s.HttpFilters[0].Enabled, c.enabled);
}

// Traced examples: "  42abc" gives 42 in all three fields, since leading blanks are skipped and
// conversion stops at the first non-digit. "4294967295" fills Address as 0xFFFFFFFF but reads as
// -1 in the signed fields. "4294967296" saturates Address at 0xFFFFFFFF while the signed fields
// take its low 32 bits, 0. "4294967297" likewise gives them 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsNumberTest,
    ::testing::Values(NumberCase{"MaxAddress", "4294967295", 0xFFFFFFFFu, -1, -1},
                      NumberCase{"Letters", "abc", 0, 0, 1}, NumberCase{"Empty", "", 0, 0, 1},
                      NumberCase{"Plain", "8080", 8080, 8080, 8080},
                      NumberCase{"LeadingBlanksTrailingText", "  42abc", 42, 42, 42},
                      NumberCase{"Negative", "-1", 0xFFFFFFFFu, -1, -1},
                      NumberCase{"PlusSign", "+0", 0, 0, 0},
                      NumberCase{"SignWithoutDigits", "-", 0, 0, 1},
                      NumberCase{"AddressOutOfRangeSaturates", "4294967296", 0xFFFFFFFFu, 0, 0},
                      NumberCase{"IntWrapsLikeThirtyTwoBits", "4294967297", 0xFFFFFFFFu, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EngineCommandTest, PrintsRootWithThreeAttributes) {
    EngineCommand command;
    command.Command = EngineCommand::kLogger;
    command.IntVal = 1;
    command.StrVal = "/tmp/logs & \"more\"";
    // The expected text fixes the attribute order Command, IntVal, StrVal. It also shows StrVal
    // printed in single quotes, with its ampersand and double quotes still written as entities.
    EXPECT_EQ(
        command.ToXmlString(),
        "<?xml version=\"1.0\" ?>\n"
        "<TracewellPro Command=\"1\" IntVal=\"1\" StrVal='/tmp/logs &amp; &quot;more&quot;' />\n");
    EngineCommand read;
    // Command starts as 9, so a 1 after the read can only come from the document.
    read.Command = 9;
    ApplyXml(read, command.ToXmlString());
    EXPECT_EQ(read.Command, 1);
    EXPECT_EQ(read.IntVal, 1);
    EXPECT_EQ(read.StrVal, command.StrVal);
    // Unlike AppSettings, which a foreign root leaves untouched, the command resets Command and
    // StrVal to empty defaults instead of keeping the previous read's values.
    ApplyXml(read, "<Other Command=\"5\"/>");
    EXPECT_EQ(read.Command, 0);
    EXPECT_EQ(read.StrVal, "");
    EXPECT_EQ(read.GetFilePath(), "");
}

}  // namespace
