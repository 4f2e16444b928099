/*
 * Writes transactions into a log folder with WriteLogTransaction, reads the folder back with
 * ReadLogFolder and checks what comes back. Each transaction id gets a details file plus optional
 * header and content files named "<id>_...". The round-trip tests compare against AsLogged, which
 * reduces a transaction to what the folder can hold. Other tests build folders by hand to pin down
 * the reader's rules: line parsing, header text mode, subfolders, unreadable files, link loops and
 * how LogFileId turns a file name into an id.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/test_support.h"
#include "HarReader.h"
#include "LogFolderFiles.h"
#include "LogFolderReader.h"
#include "LogFolderWriter.h"
#include "TrafficGenerator.h"

namespace fs = std::filesystem;

namespace {

// Each test's folder, named for this file's tests.
struct TempFolder : testsupport::TempFolder {
    TempFolder() : testsupport::TempFolder("tw-logfolder") {}
};

// Creates parent folders first so tests can place files in nested subfolders. Binary mode keeps CR
// LF bytes exactly as given, which the text-mode header checks depend on. A failed ASSERT here
// ends only this helper, not the calling test.
void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

using testsupport::ReadFile;

// Ten lines in the order the writer emits them (compare the expected text at 81). The Times line
// holds six colon-separated values. It is reused with its Url line replaced, and as-is by the
// control-Z test.
const char* const kDetails7 =
    "Url: http://example.org/a\n"
    "Status: 200\n"
    "UserName: bob\n"
    "AppName: curl\n"
    "IpAddr: 10.0.0.1:80\n"
    "Is64Bit: 1\n"
    "IsClient: 1\n"
    "ContentSize: 12\n"
    "DecompressedSize: 34\n"
    "Times: 100:110:111:120:150:160\n";

// Covers a binary response body, an empty request body, a negative ConnectStart and times beyond
// 32 bits. SendFirst is set even though the details file carries only six times, so whole-struct
// equality checks that the reader restores it.
ReplayTransaction Sample(uint32_t id) {
    ReplayTransaction t;
    t.Id = id;
    t.UserName = "carol";
    t.AppName = "chrome";
    t.Is64Bit = 1;
    t.IsClient = 1;
    t.IpAddr = "192.0.2.7:443";
    t.Url = "https://example.org/x?y=1";
    t.RequestHeader = "GET /x?y=1 HTTP/1.1\r\nHost: example.org\r\n\r\n";
    t.Status = "200";
    t.ResponseHeader = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n\r\n";
    // The explicit length 16 keeps the two NUL bytes. That is 8 bytes of signature, 2 NULs and 6
    // letters; without the length the string would stop at the first NUL.
    t.ResponseBody = std::string("\x89PNG\r\n\x1a\n\0\0binary", 16);
    t.ResponseContentSize = 16;
    t.ResponseDecompressedSize = 16;
    t.Times.SendFirst = 1;
    t.Times.ConnectStart = -3;
    t.Times.ConnectEnd = 1700000000001;
    t.Times.SendStart = 1700000000002;
    t.Times.SendEnd = 1700000000003;
    t.Times.ReceiveStart = 1700000000004;
    t.Times.ReceiveEnd = 1700000000005;
    return t;
}

// Pins the exact file set and details text for one transaction, then requires the read-back
// transaction to equal the written one in every field.
TEST(LogFolderTest, WrittenTransactionReadsBackWhole) {
    TempFolder folder;
    const ReplayTransaction t = Sample(7);
    ASSERT_TRUE(WriteLogTransaction(folder.Path(), t).Ok);
    for (const char* name : {"7_details.txt", "7_request_header.txt", "7_response_header.txt",
                             "7_response_content.dat"}) {
        EXPECT_TRUE(fs::exists(folder.Path() / name)) << name;
    }
    // Sample has no request body, so no request content file may be written for it.
    EXPECT_FALSE(fs::exists(folder.Path() / "7_request_content.dat")) << "empty body, no file";
    // The six Times values start at ConnectStart, so -3 leads and SendFirst does not appear.
    EXPECT_EQ(ReadFile(folder.Path() / "7_details.txt"),
              "Url: https://example.org/x?y=1\nStatus: 200\nUserName: carol\nAppName: chrome\n"
              "IpAddr: 192.0.2.7:443\nIs64Bit: 1\nIsClient: 1\nContentSize: 16\n"
              "DecompressedSize: 16\n"
              "Times: -3:1700000000001:1700000000002:1700000000003:1700000000004:1700000000005\n");

    const LogFolderContents contents = ReadLogFolder(folder.Path());
    ASSERT_TRUE(contents.Ok);
    EXPECT_TRUE(contents.Problems.empty());
    ASSERT_EQ(contents.Transactions.size(), 1u);
    EXPECT_EQ(contents.Transactions[0], t);
}

// What a log folder keeps of a transaction: one set of sizes (the response's when there is one,
// the request then being as large as its body file), and a body only behind its header.
ReplayTransaction AsLogged(ReplayTransaction t) {
    // A request body without its request header is not kept.
    if (t.RequestHeader.empty()) t.RequestBody.clear();
    if (t.ResponseHeader.empty()) {
        t.ResponseContentSize = 0;
        t.ResponseDecompressedSize = 0;
        t.ResponseBody.clear();
    } else {
        // When there is a response, the logged request sizes come from the body itself. For
        // example, a 70-byte request body gives 70 for both sizes, whatever the source said. With
        // no response header, the request sizes stay as given.
        t.RequestContentSize = t.RequestDecompressedSize =
            static_cast<int32_t>(t.RequestBody.size());
    }
    return t;
}

// Each HAR file is written into its own fresh folder, so ids from different files cannot collide.
TEST(LogFolderTest, EveryTransactionOfEveryHarFileRoundTrips) {
    const fs::path harDir = fs::path(TW_SHARED_DATA_DIR) / "har";
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(harDir)) {
        // Only .har entries are read and counted, so other files in the data folder are ignored.
        if (entry.path().extension() != ".har") continue;
        ++files;
        SCOPED_TRACE(entry.path().filename().string());
        const HarContents har = ReadHarFile(entry.path());
        ASSERT_TRUE(har.Ok) << har.Error;
        ASSERT_FALSE(har.Transactions.empty());
        TempFolder folder;
        for (const ReplayTransaction& t : har.Transactions) {
            const LogWriteResult written = WriteLogTransaction(folder.Path(), t);
            ASSERT_TRUE(written.Ok) << written.Error;
        }
        const LogFolderContents contents = ReadLogFolder(folder.Path());
        ASSERT_TRUE(contents.Ok) << contents.Error;
        EXPECT_TRUE(contents.Problems.empty());
        // The index-by-index comparison below relies on the reader returning transactions in the
        // order they were written.
        ASSERT_EQ(contents.Transactions.size(), har.Transactions.size());
        for (size_t i = 0; i < har.Transactions.size(); ++i) {
            const ReplayTransaction expected = AsLogged(har.Transactions[i]);
            const ReplayTransaction& actual = contents.Transactions[i];
            // Field by field first, so that a failure names the field.
            EXPECT_EQ(actual.Id, expected.Id);
            EXPECT_EQ(actual.Url, expected.Url);
            EXPECT_EQ(actual.IpAddr, expected.IpAddr);
            EXPECT_EQ(actual.RequestHeader, expected.RequestHeader);
            EXPECT_EQ(actual.ResponseHeader, expected.ResponseHeader);
            EXPECT_EQ(actual.RequestBody.size(), expected.RequestBody.size());
            EXPECT_EQ(actual.ResponseBody.size(), expected.ResponseBody.size());
            EXPECT_EQ(FormatSixTimes(actual.Times), FormatSixTimes(expected.Times));
            EXPECT_EQ(actual.Failed, expected.Failed);
            EXPECT_TRUE(actual == expected) << "transaction " << expected.Id;
        }
    }
    // Pins the number of HAR files in the data folder; adding or removing one needs this count
    // changed.
    EXPECT_EQ(files, 8u);
}

// Only the count and per-transaction equality are checked here, not contents.Ok or Problems.
TEST(LogFolderTest, GeneratedTrafficRoundTrips) {
    // Binary bodies, bodies over one record, failed connections and differing request and
    // response sizes, which the HAR files alone do not all cover.
    const auto traffic = GenerateTraffic({3, 150, 1, 1700000000000});
    TempFolder folder;
    for (const ReplayTransaction& t : traffic) {
        ASSERT_TRUE(WriteLogTransaction(folder.Path(), t).Ok);
    }
    const LogFolderContents contents = ReadLogFolder(folder.Path());
    ASSERT_EQ(contents.Transactions.size(), traffic.size());
    for (size_t i = 0; i < traffic.size(); ++i) {
        // The failure message counts transactions from one.
        EXPECT_TRUE(contents.Transactions[i] == AsLogged(traffic[i])) << "transaction " << i + 1;
    }
}

// 0xFFFFFFF0 is 4294967280, which as a signed 32-bit value is 4294967280 - 2^32 = -16. So the name
// must be "-16_...", and the reader must map -16 back to the unsigned id.
TEST(LogFolderTest, IdsAboveInt32RangeRoundTripThroughTheSignedName) {
    TempFolder folder;
    const ReplayTransaction t = Sample(0xFFFFFFF0u);
    ASSERT_TRUE(WriteLogTransaction(folder.Path(), t).Ok);
    EXPECT_TRUE(fs::exists(folder.Path() / "-16_details.txt"));
    const LogFolderContents contents = ReadLogFolder(folder.Path());
    ASSERT_EQ(contents.Transactions.size(), 1u);
    EXPECT_EQ(contents.Transactions[0].Id, 0xFFFFFFF0u);
}

// The second write reuses id 3 without a response. The response content file from the first write
// must disappear, or the reader would attach a stale body.
TEST(LogFolderTest, RewritingAnIdRemovesFilesTheNewTransactionLacks) {
    TempFolder folder;
    ASSERT_TRUE(WriteLogTransaction(folder.Path(), Sample(3)).Ok);
    ReplayTransaction failed = Sample(3);
    failed.ResponseHeader.clear();
    failed.ResponseBody.clear();
    failed.Status.clear();
    failed.Failed = true;
    ASSERT_TRUE(WriteLogTransaction(folder.Path(), failed).Ok);
    EXPECT_FALSE(fs::exists(folder.Path() / "3_response_content.dat"));
    const LogFolderContents contents = ReadLogFolder(folder.Path());
    ASSERT_EQ(contents.Transactions.size(), 1u);
    EXPECT_TRUE(contents.Transactions[0].Failed);
    EXPECT_EQ(contents.Transactions[0].ResponseBody, "");
    // No temporary file is left behind to be mistaken for data.
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

// The CR LF and the fake "Status: 999" try to start a second details line.
TEST(LogFolderTest, ValuesWithLineBreaksStayOnTheirLine) {
    TempFolder folder;
    ReplayTransaction t = Sample(5);
    t.Url = "http://example.org/a\r\nStatus: 999";
    ASSERT_TRUE(WriteLogTransaction(folder.Path(), t).Ok);
    const LogFolderContents contents = ReadLogFolder(folder.Path());
    ASSERT_EQ(contents.Transactions.size(), 1u);
    // Both CR and LF become spaces, hence the two spaces. The injected text stays inside Url, and
    // Status keeps its real value.
    EXPECT_EQ(contents.Transactions[0].Url, "http://example.org/a  Status: 999");
    EXPECT_EQ(contents.Transactions[0].Status, "200");
}

TEST(LogFolderTest, FolderWithTheImportersEdgeCases) {
    TempFolder folder;
    const fs::path root = folder.Path();
    // Id 7: all five files; the request header has CR LF line ends, the URL a second colon.
    std::string details7 = kDetails7;
    // Only the Url line is replaced. The expected "x:y" shows that the value is split at the first
    // colon only and trimmed of surrounding spaces.
    details7.replace(0, std::string("Url: http://example.org/a").size(), "Url:   x:y  ");
    WriteFile(root / "7_details.txt", details7);
    WriteFile(root / "7_request_header.txt", "POST /a HTTP/1.1\r\nHost: x\r\n\r\n");
    // 70000 bytes are checked whole at 259, and this body also supplies the request sizes checked
    // at 249.
    WriteFile(root / "7_request_content.dat", std::string(70000, 'b'));
    WriteFile(root / "7_response_header.txt", "HTTP/1.1 200 OK\r\n\r\n");
    WriteFile(root / "7_response_content.dat", "ok\r\n");
    // Id 8: a details file of eight lines (no DecompressedSize, no times), CR LF line ends.
    WriteFile(root / "8_details.txt",
              "Url: http://b/\r\nStatus: 404\r\nUserName: u\r\nAppName: a\r\nIpAddr: i\r\n"
              "Is64Bit: 0\r\nIsClient: 1\r\nContentSize: 9\r\n");
    // Bare LF line ends are kept unchanged in both reading modes.
    WriteFile(root / "8_response_header.txt", "HTTP/1.1 404 Not Found\n\n");
    // Files that are not transaction files, and a file of an id without a details file.
    WriteFile(root / "readme.txt", "7_details.txt is not me");
    WriteFile(root / "x_7_details.txt", "Url: wrong\n");
    // Id 9 has a header but no details file. It must be reported as a problem rather than read or
    // skipped silently.
    WriteFile(root / "9_request_header.txt", "GET / HTTP/1.1\r\n\r\n");
    WriteFile(root / "9details.txt", "Url: no underscore\n");
    // A subfolder: its files are read with its own paths.
    WriteFile(root / "sub" / "7_details.txt", "Url: http://sub/\nStatus: 301\n");
    WriteFile(root / "sub" / "7_response_header.txt", "HTTP/1.1 301 Moved\r\n\r\n");
    WriteFile(root / "sub" / "deeper" / "2_details.txt", "Url: http://deeper/\n");
    WriteFile(root / "sub" / "deeper" / "2_request_header.txt", "GET / HTTP/1.1\r\n\r\n");
    WriteFile(root / "sub" / "deeper" / "2_request_content.dat", "body");

    // AsStored keeps header bytes unchanged; TextMode turns CR LF into LF in headers only.
    for (HeaderReading mode : {HeaderReading::AsStored, HeaderReading::TextMode}) {
        SCOPED_TRACE(mode == HeaderReading::AsStored ? "as stored" : "text mode");
        const LogFolderContents contents = ReadLogFolder(root, mode);
        ASSERT_TRUE(contents.Ok);
        // The files of id 9 are named rather than passed over: its details file is gone.
        EXPECT_EQ(contents.Problems,
                  std::vector<std::string>{"transaction 9 in " + root.string() +
                                           ": its details file (URL, status, times) is missing"});
        // The expected order is the root's ids 7 and 8, then sub, then sub/deeper.
        ASSERT_EQ(contents.Transactions.size(), 4u);
        const bool text = mode == HeaderReading::TextMode;

        const ReplayTransaction& t7 = contents.Transactions[0];
        EXPECT_EQ(t7.Id, 7u);
        EXPECT_EQ(t7.Url, "x:y");
        EXPECT_EQ(t7.UserName, "bob");
        EXPECT_EQ(t7.IpAddr, "10.0.0.1:80");
        EXPECT_EQ(t7.Is64Bit, 1);
        // The details file's sizes are the response's; the request's are its own body's.
        EXPECT_EQ(t7.RequestContentSize, 70000);
        EXPECT_EQ(t7.RequestDecompressedSize, 70000);
        EXPECT_EQ(t7.ResponseContentSize, 12);
        EXPECT_EQ(t7.ResponseDecompressedSize, 34);
        EXPECT_EQ(t7.Times.ConnectStart, 100);
        EXPECT_EQ(t7.Times.ReceiveEnd, 160);
        // The details file has no SendFirst field; for IsClient 1 the reader is expected to set it
        // to 1.
        EXPECT_EQ(t7.Times.SendFirst, 1) << "a client connection sends first";
        // With times from 100 to 160 the duration must come out positive.
        EXPECT_GT(t7.Times.GetDurationMs(), 0);
        EXPECT_EQ(t7.RequestHeader,
                  text ? "POST /a HTTP/1.1\nHost: x\n\n" : "POST /a HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(t7.RequestBody, std::string(70000, 'b'));
        // The response body keeps its CR LF even in text mode.
        EXPECT_EQ(t7.ResponseBody, "ok\r\n") << "bodies are bytes, never text";
        EXPECT_FALSE(t7.Failed);

        const ReplayTransaction& t8 = contents.Transactions[1];
        EXPECT_EQ(t8.Id, 8u);
        EXPECT_EQ(t8.Url, "http://b/");
        EXPECT_EQ(t8.ResponseContentSize, 9);
        EXPECT_EQ(t8.ResponseDecompressedSize, 0);
        EXPECT_EQ(FormatSixTimes(t8.Times), "0:0:0:0:0:0");
        EXPECT_EQ(t8.RequestHeader, "");
        EXPECT_EQ(t8.ResponseHeader, "HTTP/1.1 404 Not Found\n\n");

        const ReplayTransaction& sub = contents.Transactions[2];
        EXPECT_EQ(sub.Id, 7u);
        EXPECT_EQ(sub.Url, "http://sub/");
        EXPECT_EQ(sub.ResponseHeader,
                  text ? "HTTP/1.1 301 Moved\n\n" : "HTTP/1.1 301 Moved\r\n\r\n");
        // The subfolder has no response content file, so its body is empty.
        EXPECT_EQ(sub.ResponseBody, "");

        const ReplayTransaction& deeper = contents.Transactions[3];
        EXPECT_EQ(deeper.Id, 2u);
        EXPECT_EQ(deeper.Url, "http://deeper/");
        EXPECT_EQ(deeper.RequestBody, "body");
        // Without a response header file the transaction counts as failed.
        EXPECT_TRUE(deeper.Failed) << "no response was logged";
    }
}

// In text mode, 0x1A ends the header and CR LF becomes LF. So "HTTP/1.1 200 OK\r\n" followed by
// 0x1A and " garbage" reads as "HTTP/1.1 200 OK\n".
TEST(LogFolderTest, TextModeEndsHeaderAtControlZ) {
    TempFolder folder;
    WriteFile(folder.Path() / "1_details.txt", kDetails7);
    WriteFile(folder.Path() / "1_response_header.txt", "HTTP/1.1 200 OK\r\n\x1a garbage");
    const LogFolderContents contents = ReadLogFolder(folder.Path(), HeaderReading::TextMode);
    ASSERT_EQ(contents.Transactions.size(), 1u);
    EXPECT_EQ(contents.Transactions[0].ResponseHeader, "HTTP/1.1 200 OK\n");
}

// One malformed details text plus the Url, Is64Bit, response ContentSize and six-times string it
// must yield.
struct DetailsCase {
    const char* Name;
    std::string Details;
    std::string Url;
    int32_t Is64Bit;
    int32_t ContentSize;
    std::string Times;
};

// Makes gtest print only the case name when a case fails.
void PrintTo(const DetailsCase& c, std::ostream* os) { *os << c.Name; }

class DetailsFileTest : public ::testing::TestWithParam<DetailsCase> {};

// The header file gives each case a response alongside its malformed details file.
TEST_P(DetailsFileTest, BadLinesGiveEmptyOrZeroValuesNeverAFailure) {
    const DetailsCase& c = GetParam();
    TempFolder folder;
    WriteFile(folder.Path() / "4_details.txt", c.Details);
    WriteFile(folder.Path() / "4_response_header.txt", "HTTP/1.1 200 OK\r\n\r\n");
    const LogFolderContents contents = ReadLogFolder(folder.Path());
    ASSERT_EQ(contents.Transactions.size(), 1u);
    const ReplayTransaction& t = contents.Transactions[0];
    EXPECT_EQ(t.Url, c.Url);
    EXPECT_EQ(t.Is64Bit, c.Is64Bit);
    EXPECT_EQ(t.ResponseContentSize, c.ContentSize);
    EXPECT_EQ(FormatSixTimes(t.Times), c.Times);
}

// Blank lines push each value onto the line where kDetails7 has that field, so the expectations
// assume values are taken by line position. Numbers parse like atoi: "-7x" gives -7, "+12abc"
// gives 12, and "x1" or "-" gives 0. An oversized ContentSize clamps to 2147483647, and times
// clamp to the int64 limits. Times stop at the first bad field, so "1:2:x:4:5:6" gives
// 1:2:0:0:0:0. A line without a colon, or starting with one, leaves Url empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, DetailsFileTest,
    ::testing::Values(
        DetailsCase{"Empty", "", "", 0, 0, "0:0:0:0:0:0"},
        DetailsCase{"LineWithoutColon", "just a url\nStatus: 1\n", "", 0, 0, "0:0:0:0:0:0"},
        DetailsCase{"LineStartingWithColon", ":http://a/\n", "", 0, 0, "0:0:0:0:0:0"},
        DetailsCase{"NumbersLikeAtoi",
                    "Url: u\n\n\n\n\nIs64Bit:  -7x\nIsClient: 1\nContentSize: +12abc\n", "u", -7,
                    12, "0:0:0:0:0:0"},
        DetailsCase{"NoDigits", "Url: u\n\n\n\n\nIs64Bit: x1\n\nContentSize: -\n", "u", 0, 0,
                    "0:0:0:0:0:0"},
        DetailsCase{"SizeBeyondInt32IsClamped",
                    "Url: u\n\n\n\n\n\n\nContentSize: 99999999999999999999\n", "u", 0, 2147483647,
                    "0:0:0:0:0:0"},
        DetailsCase{"TimesStopAtTheFirstBadField", "Url: u\n\n\n\n\n\n\n\n\nTimes: 1:2:x:4:5:6\n",
                    "u", 0, 0, "1:2:0:0:0:0"},
        DetailsCase{"TimesWithFewerFields", "Url: u\n\n\n\n\n\n\n\n\nTimes: -1:2\n", "u", 0, 0,
                    "-1:2:0:0:0:0"},
        DetailsCase{"TimesBeyondInt64AreClamped",
                    "Url: u\n\n\n\n\n\n\n\n\nTimes: 99999999999999999999:-99999999999999999999\n",
                    "u", 0, 0, "9223372036854775807:-9223372036854775808:0:0:0:0"},
        DetailsCase{"BinaryGarbage", std::string("\0\xff:\x01\n\x80\x80", 7), "\x01", 0, 0,
                    "0:0:0:0:0:0"}),
    [](const ::testing::TestParamInfo<DetailsCase>& info) { return std::string(info.param.Name); });

// Id 2's content file is replaced by a directory. Id 2 is skipped with exactly one problem, while
// id 1 is still read and Ok stays true.
TEST(LogFolderTest, UnreadableFilesSkipTheirIdWithAProblemAndTheRestIsRead) {
    TempFolder folder;
    ASSERT_TRUE(WriteLogTransaction(folder.Path(), Sample(1)).Ok);
    ASSERT_TRUE(WriteLogTransaction(folder.Path(), Sample(2)).Ok);
    // A folder where a content file should be: it exists but cannot be read as one.
    fs::remove(folder.Path() / "2_response_content.dat");
    fs::create_directory(folder.Path() / "2_response_content.dat");
    const LogFolderContents contents = ReadLogFolder(folder.Path());
    ASSERT_TRUE(contents.Ok);
    ASSERT_EQ(contents.Transactions.size(), 1u);
    EXPECT_EQ(contents.Transactions[0].Id, 1u);
    EXPECT_EQ(contents.Problems.size(), 1u);
}

// The link points from a back to the root, so following it would revisit a forever. Exactly one
// transaction shows that a's files are read only once.
TEST(LogFolderTest, LinkedFolderLoopDoesNotHang) {
    TempFolder folder;
    ASSERT_TRUE(WriteLogTransaction(folder.Path() / "a", Sample(1)).Ok);
    fs::create_directory_symlink(folder.Path(), folder.Path() / "a" / "loop");
    const LogFolderContents contents = ReadLogFolder(folder.Path());
    EXPECT_EQ(contents.Transactions.size(), 1u);
}

// A folder that cannot be opened gives Ok false, a non-empty Error and no transactions.
TEST(LogFolderTest, MissingFolderIsAnError) {
    const LogFolderContents contents = ReadLogFolder("/nonexistent/tw-log-folder");
    EXPECT_FALSE(contents.Ok);
    EXPECT_FALSE(contents.Error.empty());
    EXPECT_TRUE(contents.Transactions.empty());
}

// Id holds the expected result, or nothing when the name must not give an id.
struct NameCase {
    const char* Name;
    std::optional<uint32_t> Id;
};

// A leading signed 32-bit number followed by an underscore gives the id, converted to unsigned: -1
// becomes 0xFFFFFFFF and -2147483648 becomes 0x80000000. 2147483648 is outside int32 and gives
// nothing, as do a bare "7", "-_" and anything starting with a non-digit.
TEST(LogFolderTest, FileNamesGiveIdsOnlyWhenTheyStartWithANumberAndUnderscore) {
    const NameCase cases[] = {
        {"7_details.txt", 7u},
        {"0_x", 0u},
        {"2147483647_details.txt", 2147483647u},
        {"-1_details.txt", 0xFFFFFFFFu},
        {"-2147483648_details.txt", 0x80000000u},
        {"2147483648_details.txt", std::nullopt},
        {"99999999999999999999_details.txt", std::nullopt},
        {"readme.txt", std::nullopt},
        {"x_7_details.txt", std::nullopt},
        {"7details.txt", std::nullopt},
        {"_7_details.txt", std::nullopt},
        {"-_details.txt", std::nullopt},
        {"7", std::nullopt},
        {"", std::nullopt},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(LogFileId(c.Name), c.Id) << c.Name;
    }
}

}  // namespace
