/*
 * Checks the HAR reader against capture files in the shared data folder and against small JSON
 * texts built in place. Read loads a file through ReadHarFile, while ParseHar takes text directly;
 * both give a HarContents whose Ok, Error and Transactions the tests inspect. Malformed inputs run
 * as a parameterised suite in which every case must fail with an error message and no
 * transactions. Further tests reach the helpers the reader relies on: base64 decoding, the date
 * parser, and BuildRecords, which turns one transaction into its records.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "Base64.h"
#include "HarReader.h"
#include "HarTime.h"
#include "PayloadBuffer.h"
#include "ReplayRecords.h"

namespace {

// Ends in a slash, so a file name can be appended directly.
const std::string kHarDir = std::string(TW_SHARED_DATA_DIR) + "/har/";

// Tests that check ids or the user name pass HarOptions; the others take its defaults.
HarContents Read(const char* name, HarOptions options = {}) {
    return ReadHarFile(kHarDir + name, options);
}

// Expected totals for one capture: Entries is the number of transactions it must give, Failed how
// many of them must be marked as failed.
struct FileCase {
    const char* Name;
    size_t Entries;
    size_t Failed;
};

TEST(HarReaderTest, EveryRealCaptureGivesOneTransactionPerEntry) {
    const FileCase cases[] = {
        {"safari.har", 19, 0},
        {"arcelormittal.com.har", 40, 0},
        {"timed_out.har", 33, 21},
        {"multiple-pages.har", 9, 0},
        {"softwareishard.com.har", 40, 0},
        {"noPages.har", 87, 0},
        {"rss.har", 1, 0},
        {"chrome.har", 3, 1},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // HarOptions{100, "tester"} sets the first id and the user name. The checks below expect
        // ids 100, 101 and so on in entry order, and that name on every transaction.
        const HarContents har = Read(c.Name, HarOptions{100, "tester"});
        ASSERT_TRUE(har.Ok) << har.Error;
        ASSERT_EQ(har.Transactions.size(), c.Entries);
        // Counted over the whole file and compared with c.Failed after the loop, so one wrongly
        // set flag anywhere fails the case.
        size_t failed = 0;
        for (size_t i = 0; i < har.Transactions.size(); ++i) {
            const ReplayTransaction& t = har.Transactions[i];
            EXPECT_EQ(t.Id, 100 + i);
            EXPECT_EQ(t.UserName, "tester");
            EXPECT_EQ(t.IsClient, 1);
            EXPECT_EQ(t.Times.SendFirst, 1);
            failed += t.Failed ? 1 : 0;
            // Blocks the channel and the importer can parse: request line first, empty line last.
            EXPECT_EQ(t.RequestHeader.substr(t.RequestHeader.size() - 4), "\r\n\r\n");
            // A failed transaction has no response to check, but it must still carry an address
            // and a non-negative duration. The remaining checks apply only to answered
            // transactions.
            if (t.Failed) {
                EXPECT_EQ(t.ResponseHeader, "");
                EXPECT_FALSE(t.IpAddr.empty());
                EXPECT_GE(t.Times.GetDurationMs(), 0);
                continue;
            }
            EXPECT_EQ(t.ResponseHeader.substr(0, 5), "HTTP/");
            EXPECT_EQ(t.ResponseHeader.substr(t.ResponseHeader.size() - 4), "\r\n\r\n");
            // The first LF must come right after the first CR, so the status line ends in CR LF
            // and not in a bare LF.
            EXPECT_EQ(t.ResponseHeader.find('\n'), t.ResponseHeader.find("\r\n") + 1);
            // Phases in order, so that start, end and duration make sense in the grids.
            EXPECT_LE(t.Times.SendStart, t.Times.SendEnd);
            EXPECT_LE(t.Times.SendEnd, t.Times.ReceiveStart);
            EXPECT_LE(t.Times.ReceiveStart, t.Times.ReceiveEnd);
            // A lower bound that catches times left in seconds, or left at zero.
            EXPECT_GT(t.Times.SendStart, 1000000000000) << "milliseconds since 1970";
            EXPECT_GE(t.Times.GetDurationMs(), 0);
            EXPECT_GE(t.ResponseDecompressedSize, 0);
            EXPECT_GE(t.ResponseContentSize, 0);
            // No HTTP/2 pseudo-header may reach a header block.
            EXPECT_EQ(t.RequestHeader.find("\n:"), std::string::npos);
            EXPECT_EQ(t.ResponseHeader.find("\n:"), std::string::npos);
        }
        EXPECT_EQ(failed, c.Failed);
    }
}

TEST(HarReaderTest, SafariPageLoadHeadersTimesAndAddress) {
    const HarContents har = Read("safari.har");
    ASSERT_TRUE(har.Ok) << har.Error;
    const ReplayTransaction& t = har.Transactions[0];
    EXPECT_EQ(t.Url, "https://mitmproxy.org/");
    // The port comes from the URL, or from the scheme's default when the URL names none: 443 here,
    // 80 for the plain-http capture further down.
    EXPECT_EQ(t.IpAddr, "13.35.121.29:443");
    EXPECT_EQ(t.RequestHeader.substr(0, t.RequestHeader.find("\r\n")), "GET / HTTP/2");
    EXPECT_NE(t.RequestHeader.find("\r\nHost: mitmproxy.org\r\n"), std::string::npos);
    EXPECT_EQ(t.Status, "200");
    // The status line is the version, the code and the status text joined by spaces, so an empty
    // text leaves a trailing space.
    EXPECT_EQ(t.ResponseHeader.substr(0, t.ResponseHeader.find("\r\n")), "HTTP/2 200 ");
    EXPECT_NE(t.ResponseHeader.find("\r\nContent-Type: text/html\r\n"), std::string::npos);
    // Stored decoded, 5150 bytes on the wire.
    EXPECT_EQ(t.ResponseContentSize, 5150);
    EXPECT_EQ(t.ResponseDecompressedSize, 23866);
    EXPECT_EQ(t.ResponseBody.substr(0, 15), "<!DOCTYPE html>");

    // 2023-03-30T00:13:32.418Z; blocked 2.4, dns 51.0, connect 29.0, send 0.8, wait 6.0,
    // receive 21.2: each phase boundary rounded to the millisecond.
    const int64_t t0 = 1680135212418;
    // Worked from the timings as running sums after t0: blocked plus dns is 53.4, which rounds to
    // 53; plus connect 29.0 is 82.4, giving 82; plus send 0.8 is 83.2, giving 83; plus wait 6.0 is
    // 89.2, giving 89; plus receive 21.2 is 110.4, giving 110. The comparison goes through
    // FormatSixTimes, so both sides are matched in the form the grids show.
    EXPECT_EQ(FormatSixTimes(t.Times), FormatSixTimes([&] {
                  TransactionTimes e;
                  e.ConnectStart = t0 + 53;
                  e.ConnectEnd = t0 + 82;
                  e.SendStart = t0 + 82;
                  e.SendEnd = t0 + 83;
                  e.ReceiveStart = t0 + 89;
                  e.ReceiveEnd = t0 + 110;
                  return e;
              }()));

    // A base64 body larger than a record (screenshot.png, 117218 bytes), with content.size 0.
    const ReplayTransaction& png = har.Transactions[3];
    // Asserted first, so the substr calls below never run on a body that is too short.
    ASSERT_EQ(png.ResponseBody.size(), 117218u);
    EXPECT_EQ(png.ResponseBody.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.ResponseDecompressedSize, 117218) << "content.size 0 with a body is not 0";
    // Started, request header, response header, four packets, finished.
    EXPECT_EQ(BuildRecords(png).Records.size(), 8u);
}

TEST(HarReaderTest, ChromeCaptureWithPseudoHeadersFailureAndReusedConnection) {
    const HarContents har = Read("chrome.har");
    ASSERT_TRUE(har.Ok) << har.Error;
    const ReplayTransaction& cached = har.Transactions[0];
    EXPECT_EQ(cached.AppName, "WebInspector");
    EXPECT_EQ(cached.RequestHeader.substr(0, cached.RequestHeader.find("\r\n")), "GET / HTTP/2")
        << "http/2.0 normalised";
    // The Host line must sit directly after the request line: its offset is the end of the first
    // line plus two for the CR LF.
    EXPECT_EQ(cached.RequestHeader.find("Host: mitmproxy.org\r\n"),
              cached.RequestHeader.find("\r\n") + 2)
        << ":authority stands in for the missing Host header";
    EXPECT_EQ(cached.IpAddr, "108.138.246.80:443");
    EXPECT_EQ(cached.Status, "304");
    // The transfer size and the decoded size are kept apart. Here zero bytes went over the wire,
    // while the body still holds 23866 decoded bytes.
    EXPECT_EQ(cached.ResponseContentSize, 0);
    EXPECT_EQ(cached.ResponseDecompressedSize, 23866);
    EXPECT_EQ(cached.ResponseBody.size(), 23866u) << "base64 body decoded";
    // connect -1: the connection was reused, so there is no connect phase.
    EXPECT_EQ(cached.Times.ConnectStart, 0);
    EXPECT_EQ(cached.Times.ConnectEnd, 0);
    // With no connect phase, sending starts 5 ms after startedDateTime and receiving ends 15 ms
    // after it.
    EXPECT_EQ(cached.Times.SendStart, 1680134454250 + 5);
    EXPECT_EQ(cached.Times.ReceiveEnd, 1680134454250 + 15);

    // net::ERR_INTERNET_DISCONNECTED after 4.1 ms, all of it "blocked", no server address.
    const ReplayTransaction& failed = har.Transactions[1];
    EXPECT_TRUE(failed.Failed);
    EXPECT_EQ(failed.IpAddr, "www.google.com:443") << "the endpoint tried, from the URL";
    EXPECT_EQ(failed.Url, "https://www.google.com/");
    EXPECT_EQ(failed.RequestHeader.substr(0, failed.RequestHeader.find("\r\n")), "GET / HTTP/1.1");
    // The start is the entry's own start time. The 4.1 ms of blocked time gives a duration of 4.
    EXPECT_EQ(failed.Times.GetStartTime(), 1689251552676);
    EXPECT_EQ(failed.Times.GetDurationMs(), 4);

    const ReplayTransaction& png = har.Transactions[2];
    EXPECT_EQ(png.RequestHeader.substr(0, png.RequestHeader.find("\r\n")),
              "GET /images/branding/googlelogo/2x/googlelogo_light_color_272x92dp.png HTTP/3");
    ASSERT_EQ(png.ResponseBody.size(), 7108u);
    EXPECT_EQ(png.ResponseBody.substr(1, 3), "PNG");
    EXPECT_EQ(png.ResponseContentSize, 7108) << "no transfer size known: the body's size";
}

TEST(HarReaderTest, PostBodiesAndOlderHarVersions) {
    const HarContents timedOut = Read("timed_out.har");
    ASSERT_TRUE(timedOut.Ok) << timedOut.Error;
    // The ninth entry is a POST whose JSON body comes from the request's post data, with its
    // declared size kept.
    const ReplayTransaction& report = timedOut.Transactions[8];
    EXPECT_EQ(report.RequestHeader.substr(0, 5), "POST ");
    EXPECT_EQ(report.RequestBody.substr(0, 15), "{\"csp-report\":{");
    EXPECT_EQ(report.RequestContentSize, 559);
    EXPECT_EQ(report.Status, "204");

    // Firefox 3.6 export with a "+02:00" offset and form parameters without text.
    const HarContents pages = Read("multiple-pages.har");
    ASSERT_TRUE(pages.Ok) << pages.Error;
    // The same instant the DateTimes test parses from a +02:00 time, one millisecond later, which
    // shows that the offset was applied here too.
    EXPECT_EQ(pages.Transactions[0].Times.SendStart, 1285697619238 + 1);
    EXPECT_EQ(pages.Transactions[0].IpAddr, "") << "no serverIPAddress in HAR 1.1";
    const ReplayTransaction& post = pages.Transactions[1];
    // Form parameters without text leave the body empty, while the declared size of 34 is still
    // kept.
    EXPECT_EQ(post.RequestBody, "");
    EXPECT_EQ(post.RequestContentSize, 34);
    EXPECT_EQ(post.RequestHeader.substr(0, post.RequestHeader.find("\r\n")),
              "POST /firebug/tests/content/net/601/issue601.php HTTP/1.1");

    const HarContents rss = Read("rss.har");
    ASSERT_TRUE(rss.Ok) << rss.Error;
    EXPECT_EQ(
        rss.Transactions[0].RequestHeader.substr(0, rss.Transactions[0].RequestHeader.find("\r\n")),
        "GET /rss/podcast.php?id=510299 HTTP/1.1")
        << "version \"unknown\" is written as HTTP/1.1, the query kept";
    EXPECT_EQ(rss.Transactions[0].IpAddr, "172.217.4.44:80");
}

// One malformed input. Name becomes the instance's test name and is what PrintTo shows.
struct MalformedCase {
    const char* Name;
    std::string Json;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes, which for
// DeepNesting would be a 200000-character text.
void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.Name; }

class MalformedHarTest : public ::testing::TestWithParam<MalformedCase> {};

// Every case must fail as a whole: an error message and no partial list of transactions.
TEST_P(MalformedHarTest, IsAnErrorWithNoTransactions) {
    const HarContents har = ParseHar(GetParam().Json);
    EXPECT_FALSE(har.Ok);
    EXPECT_FALSE(har.Error.empty());
    EXPECT_TRUE(har.Transactions.empty());
}

// Wraps a request object, and any fields that follow it such as a response or timings, in a
// one-entry log with a valid date, so that each case breaks just one part.
std::string Entry(const std::string& request, const std::string& rest = "") {
    return R"({"log":{"entries":[{"startedDateTime":"2020-01-01T00:00:00Z","request":)" + request +
           rest + "}]}}";
}

// A minimal request the reader accepts, used where the fault lies elsewhere in the entry.
const std::string kRequest = R"({"method":"GET","url":"http://a/"})";

// TruncatedJson keeps the first 60 characters of a well-formed log. StatusIsString and
// TimingIsString check that numbers given as strings are rejected rather than converted.
// DateOutOfRange names a day that February never has. DeepNesting opens 100000 arrays, which must
// give an error and not a crash.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedHarTest,
    ::testing::Values(
        MalformedCase{"Empty", ""}, MalformedCase{"TruncatedJson", Entry(kRequest).substr(0, 60)},
        MalformedCase{"TrailingGarbage", Entry(kRequest) + "x"},
        MalformedCase{"TopLevelArray", "[]"}, MalformedCase{"NoLog", "{}"},
        MalformedCase{"LogIsString", R"({"log":"x"})"}, MalformedCase{"NoEntries", R"({"log":{}})"},
        MalformedCase{"EntriesIsObject", R"({"log":{"entries":{}}})"},
        MalformedCase{"EntryIsNumber", R"({"log":{"entries":[1]}})"},
        MalformedCase{"NoRequest",
                      R"({"log":{"entries":[{"startedDateTime":"2020-01-01T00:00:00Z"}]}})"},
        MalformedCase{"UrlIsNumber", Entry(R"({"method":"GET","url":7})")},
        MalformedCase{"MethodMissing", Entry(R"({"url":"http://a/"})")},
        MalformedCase{"HeadersIsObject", Entry(R"({"method":"GET","url":"u","headers":{}})")},
        MalformedCase{"HeaderIsString", Entry(R"({"method":"GET","url":"u","headers":["a"]})")},
        MalformedCase{"HeaderValueIsArray",
                      Entry(R"({"method":"GET","url":"u","headers":[{"name":"a","value":[]}]})")},
        MalformedCase{"StatusIsString", Entry(kRequest, R"(,"response":{"status":"200"})")},
        MalformedCase{"StatusIsBool", Entry(kRequest, R"(,"response":{"status":true})")},
        MalformedCase{"TimingIsString", Entry(kRequest, R"(,"timings":{"wait":"5"})")},
        MalformedCase{"ContentIsArray",
                      Entry(kRequest, R"(,"response":{"status":200,"content":[]})")},
        MalformedCase{
            "BadBase64",
            Entry(kRequest,
                  R"(,"response":{"status":200,"content":{"text":"a*b=","encoding":"base64"}})")},
        MalformedCase{"BadDate", R"({"log":{"entries":[{"startedDateTime":"yesterday","request":)" +
                                     kRequest + "}]}}"},
        MalformedCase{"DateOutOfRange",
                      R"({"log":{"entries":[{"startedDateTime":"2020-02-30T00:00:00Z","request":)" +
                          kRequest + "}]}}"},
        MalformedCase{"DeepNesting", std::string(100000, '[') + std::string(100000, ']')}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) {
        // The case's name becomes the test name, so every Name must be unique and made of letters,
        // digits and underscores only.
        return std::string(info.param.Name);
    });

TEST(HarReaderTest, RealFileCutAnywhereIsAnErrorNotACrash) {
    std::ifstream in(kHarDir + "chrome.har", std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    // The file must be long enough for the 97-byte step to try over six hundred cut points.
    ASSERT_GT(text.size(), 60000u);
    // The last bytes are the closing brackets and white space: cutting there leaves valid JSON
    // only when nothing but white space is cut.
    for (size_t length = 0; length < text.size() - 8; length += 97) {
        // Length 0 is the first cut, so the empty text is covered as well. Every prefix must fail
        // without leaving any transactions behind.
        const HarContents har = ParseHar(std::string_view(text).substr(0, length));
        ASSERT_FALSE(har.Ok) << "cut at " << length;
        ASSERT_TRUE(har.Transactions.empty());
    }
}

TEST(HarReaderTest, MissingAndUnreadableFilesAreErrors) {
    EXPECT_FALSE(ReadHarFile("/nonexistent/file.har").Ok);
    EXPECT_FALSE(ReadHarFile(kHarDir).Ok) << "a folder is not a HAR file";
}

TEST(HarReaderTest, OptionalPartsMayBeAbsentAndHugeNumbersAreClamped) {
    // The fragment is dropped from the request target and the port is taken from the URL. The
    // values 1e300 and 5e20 do not fit in an int32 and must come out as 2147483647.
    const HarContents har =
        ParseHar(Entry(R"({"method":"GET","url":"https://h:8443/p#frag","bodySize":1e300})",
                       R"(,"serverIPAddress":"::1","timings":{"connect":1e300,"wait":-5},
            "response":{"status":200,"bodySize":-1,"content":{"size":5e20}})"));
    ASSERT_TRUE(har.Ok) << har.Error;
    const ReplayTransaction& t = har.Transactions[0];
    // The IPv6 address is joined to the port as it stands, without brackets.
    EXPECT_EQ(t.IpAddr, "::1:8443");
    EXPECT_EQ(t.RequestHeader, "GET /p HTTP/1.1\r\n\r\n");
    EXPECT_EQ(t.RequestContentSize, 2147483647);
    EXPECT_EQ(t.ResponseDecompressedSize, 2147483647);
    EXPECT_EQ(t.ResponseHeader, "HTTP/1.1 200 \r\n\r\n");
    // A connect time of 1e300 is clamped like the sizes, but it still gives a phase that ends
    // after it starts.
    EXPECT_GT(t.Times.ConnectEnd, t.Times.ConnectStart);
    EXPECT_EQ(t.Times.SendEnd, t.Times.ReceiveStart) << "negative wait means not applicable";
}

TEST(HarReaderTest, HttpVersionsAreNormalisedSoEveryHeaderBlockIsValid) {
    const struct {
        const char* Har;
        const char* Line;
    } cases[] = {
        {"HTTP/1.1", "HTTP/1.1"},
        {"http/1.1", "HTTP/1.1"},
        {"1.1", "HTTP/1.1"},
        {"HTTP/1.0", "HTTP/1.0"},
        {"1.0", "HTTP/1.0"},
        {"h2", "HTTP/2"},
        {"HTTP/2.0", "HTTP/2"},
        {"http/2", "HTTP/2"},
        {"h2c", "HTTP/2"},
        {"h3", "HTTP/3"},
        {"HTTP/3", "HTTP/3"},
        {"h3-29", "HTTP/3"},
        {" HTTP/1.1\r\n", "HTTP/1.1"},
        // Nothing recognisable: the common version rather than a broken line.
        {"", "HTTP/1.1"},
        {"unknown", "HTTP/1.1"},
        {"spdy/3.1", "HTTP/1.1"},
        {"HTTP/9.9", "HTTP/1.1"},
        {"h", "HTTP/1.1"},
        {"junk\r\nX-Injected: 1", "HTTP/1.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Har);
        // The version goes into the JSON as a string literal, so CR and LF are written as the
        // escapes \r and \n; every other character is copied as it is.
        std::string version = "\"";
        for (const char* p = c.Har; *p; ++p)
            version += *p == '\r'   ? std::string("\\r")
                       : *p == '\n' ? std::string("\\n")
                                    : std::string(1, *p);
        version += "\"";
        // Request and response get the same version, and both header blocks must use the
        // normalised form. The junk case checks that a line break inside a version cannot add a
        // header line.
        const HarContents har = ParseHar(
            Entry(R"({"method":"GET","url":"http://a/","httpVersion":)" + version + "}",
                  R"(,"response":{"status":200,"statusText":"OK","httpVersion":)" + version + "}"));
        ASSERT_TRUE(har.Ok) << har.Error;
        const ReplayTransaction& t = har.Transactions[0];
        EXPECT_EQ(t.RequestHeader, std::string("GET / ") + c.Line + "\r\n\r\n");
        EXPECT_EQ(t.ResponseHeader, std::string(c.Line) + " 200 OK\r\n\r\n");
    }
}

TEST(HarReaderTest, HeaderValuesWithLineBreaksBecomeOneLineEach) {
    const struct {
        const char* What;
        const char* Value;  // JSON text of the value
        const char* Lines;
    } cases[] = {
        {"one value", R"("a=1")", "Set-Cookie: a=1\r\n"},
        {"joined with LF", R"("a=1; Path=/\nb=2; HttpOnly")",
         "Set-Cookie: a=1; Path=/\r\nSet-Cookie: b=2; HttpOnly\r\n"},
        {"joined with CR LF and a trailing break", R"("a=1\r\nb=2\r\nc=3\r\n")",
         "Set-Cookie: a=1\r\nSet-Cookie: b=2\r\nSet-Cookie: c=3\r\n"},
        {"blank line between", R"("a=1\n\nb=2")", "Set-Cookie: a=1\r\nSet-Cookie: b=2\r\n"},
        {"empty value", R"("")", "Set-Cookie: \r\n"},
        {"only a break", R"("\n")", "Set-Cookie: \r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // Each line of the Set-Cookie value becomes its own header line with the same name, and
        // blank lines are dropped. A value with nothing but a break still gives one empty header,
        // and the Content-Type header that follows shows that the split leaves the next header as
        // it was.
        const HarContents har = ParseHar(Entry(
            kRequest, std::string(R"(,"response":{"status":200,"statusText":"OK","headers":[)") +
                          R"({"name":"Set-Cookie","value":)" + c.Value +
                          R"(},{"name":"Content-Type","value":"text/plain"}]})"));
        ASSERT_TRUE(har.Ok) << har.Error;
        EXPECT_EQ(har.Transactions[0].ResponseHeader, std::string("HTTP/1.1 200 OK\r\n") + c.Lines +
                                                          "Content-Type: text/plain\r\n\r\n");
    }
}

TEST(HarReaderTest, ContentMimeTypeStandsInForAMissingContentType) {
    const struct {
        const char* What;
        const char* Headers;
        const char* MimeType;
        const char* Lines;
    } cases[] = {
        {"no header", "", R"("image/png")", "Content-Type: image/png\r\n"},
        {"header present", R"({"name":"content-TYPE","value":"text/css"})", R"("text/plain")",
         "content-TYPE: text/css\r\n"},
        {"exporter did not know", "", R"("x-unknown")", ""},
        {"empty", "", R"("")", ""},
        {"absent", "", "null", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // A Content-Type line is added from content.mimeType only when no header of that name
        // exists, whatever its case, and only for a usable type: "x-unknown", an empty string and
        // null add nothing.
        const HarContents har = ParseHar(Entry(
            kRequest, std::string(R"(,"response":{"status":200,"statusText":"OK","headers":[)") +
                          c.Headers + R"(],"content":{"mimeType":)" + c.MimeType + "}}"));
        ASSERT_TRUE(har.Ok) << har.Error;
        EXPECT_EQ(har.Transactions[0].ResponseHeader,
                  std::string("HTTP/1.1 200 OK\r\n") + c.Lines + "\r\n");
    }
}

// A request the browser gave up on (status 0) still says what was asked of whom and for how long,
// and its records carry that: a row with the URL, the method and the duration.
TEST(HarReaderTest, FailedRequestKeepsItsRequestAddressAndDuration) {
    // Two failed entries. The first is a refused POST whose URL carries user info, a port and a
    // query. The second is an IPv6 GET whose connect phase alone takes 29997 ms and whose later
    // phases are -1.
    const HarContents har = ParseHar(
        R"({"log":{"entries":[{"startedDateTime":"2023-07-13T12:32:32.000Z","time":125.4,
        "request":{"method":"POST","url":"https://user@api.example.com:8443/v1/items?x=1",
        "httpVersion":"","headers":[{"name":"Content-Type","value":"application/json"}],
        "postData":{"mimeType":"application/json","text":"{\"a\":1}"}},
        "response":{"status":0,"statusText":"","httpVersion":"","headers":[],
        "content":{"size":0,"mimeType":"x-unknown"},"_error":"net::ERR_CONNECTION_REFUSED"},
        "timings":{"blocked":125.4,"dns":-1,"connect":-1,"send":0,"wait":0,"receive":0}},
        {"startedDateTime":"2023-07-13T12:32:33.000Z","time":30000,
        "request":{"method":"GET","url":"http://[2001:db8::1]/"},"response":{"status":0},
        "timings":{"blocked":1,"dns":2,"connect":29997,"send":-1,"wait":-1,"receive":-1}}]}})");
    ASSERT_TRUE(har.Ok) << har.Error;
    const ReplayTransaction& refused = har.Transactions[0];
    EXPECT_TRUE(refused.Failed);
    // The user info is dropped from the address, and the URL's port is kept.
    EXPECT_EQ(refused.IpAddr, "api.example.com:8443");
    EXPECT_EQ(refused.RequestHeader,
              "POST /v1/items?x=1 HTTP/1.1\r\nContent-Type: application/json\r\n\r\n");
    EXPECT_EQ(refused.Times.GetStartTime(), 1689251552000);
    // The entry's time of 125.4 ms, and the equal blocked time, give a duration of 125.
    EXPECT_EQ(refused.Times.GetDurationMs(), 125);

    const ReplayTransaction& timedOut = har.Transactions[1];
    // The brackets around the IPv6 host are dropped, and the http default port 80 is added.
    EXPECT_EQ(timedOut.IpAddr, "2001:db8::1:80");
    // 30000 matches both the entry's time and the sum of its non-negative timings: 1 + 2 + 29997.
    EXPECT_EQ(timedOut.Times.GetDurationMs(), 30000) << "a long attempt keeps its length too";

    // Started, the request header with the address and URL, then the failure with the whole
    // block; the body never went out.
    const ReplayRecordList records = BuildRecords(refused);
    ASSERT_EQ(records.Records.size(), 3u);
    EXPECT_EQ(records.Records[0].Kind, ConnectionStarted);
    EXPECT_EQ(records.Records[1].Kind, RequestHeader);
    EXPECT_EQ(records.Records[2].Kind, ConnectionFailed);
    // Reads the header record's payload in order. The first two strings and two int32 fields are
    // skipped to reach the address, the URL and the header block.
    PayloadBuffer request(static_cast<int32_t>(records.Records[1].Payload.size()),
                          records.Records[1].Payload.data());
    for (int i = 0; i < 2; ++i) request.ReadString();
    for (int i = 0; i < 2; ++i) request.ReadInt32();
    EXPECT_EQ(request.ReadString(), "api.example.com:8443");
    EXPECT_EQ(request.ReadString(), refused.Url);
    EXPECT_EQ(request.ReadString(), refused.RequestHeader);
}

TEST(HarReaderTest, Base64Decoding) {
    const struct {
        const char* Text;
        std::optional<std::string> Bytes;
    } cases[] = {
        {"", std::string()},
        {"TWFu", std::string("Man")},
        {"TWE=", std::string("Ma")},
        {"TWE", std::string("Ma")},
        {"TQ==", std::string("M")},
        {"TQ", std::string("M")},
        {"TW\r\nFu", std::string("Man")},
        {"AP8=", std::string("\0\xff", 2)},
        {"T", std::nullopt},
        {"TQ=x", std::nullopt},
        {"TQ===", std::nullopt},
        {"TWFu=", std::nullopt},
        {"TW-u", std::nullopt},
        {"=", std::nullopt},
    };
    for (const auto& c : cases) {
        // The result is a std::optional, nullopt for invalid text. Padding may be left out and CR
        // LF inside the text is skipped. A lone leftover character, data after padding, too much
        // padding, padding after a full group, a character outside the alphabet and padding alone
        // are all rejected.
        EXPECT_EQ(DecodeBase64(c.Text), c.Bytes) << c.Text;
    }
}

TEST(HarReaderTest, DateTimes) {
    const struct {
        const char* Text;
        std::optional<int64_t> Ms;
    } cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2023-03-30T00:00:54.250Z", 1680134454250},
        {"2011-07-08T06:40:46.9724178+01:00", 1310103646972},
        {"2010-09-28T20:13:39.238+02:00", 1285697619238},
        {"2010-09-28T16:13:39.238-0200", 1285697619238},
        {"2024-02-29T12:00:00", 1709208000000},
        {"1969-12-31T23:59:59.5Z", -500},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2023-13-01T00:00:00Z", std::nullopt},
        {"2023-01-01T24:00:00Z", std::nullopt},
        {"2023-01-01T00:00:00.Z", std::nullopt},
        {"2023-01-01T00:00:00Zjunk", std::nullopt},
        {"2023-01-01", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        // The result is milliseconds since 1970 in UTC. An offset, written with or without a
        // colon, is taken off. A longer fraction still gives whole milliseconds (.9724178 gives
        // 972), a time with no zone counts as UTC, and times before 1970 are negative. A day or
        // month that does not exist, hour 24, a dot with no digits, trailing text and a date with
        // no time all give nullopt.
        EXPECT_EQ(ParseHarDateTime(c.Text), c.Ms) << c.Text;
    }
}

}  // namespace
