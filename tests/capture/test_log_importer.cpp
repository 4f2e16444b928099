// The log-folder importer: the events a folder replays through a sink, each side's sizes, and
// folders with missing, extra and garbage files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LogImporter.h"
#include "../support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Each test's folder, named for this file's tests.
struct TempFolder : testsupport::TempFolder {
    TempFolder() : testsupport::TempFolder("tw-import") {}
};

// Creates the parent folders first, so nested names such as "older/1_details.txt" or
// "elsewhere/5_details.txt" work. Binary mode and an explicit size write CRLF pairs and embedded
// NUL bytes exactly as given, which the garbage cases need.
void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One line per event, so that a whole import compares as one list.
struct RecordingSink final : HttpReaderEvents {
    // One string per callback, in arrival order, so a test can compare a whole import as one list
    // or pick events by index.
    std::vector<std::string> events;
    // Filled only by the two header callbacks, one entry per header event, so times[i] is the i-th
    // header event's times, not the i-th transaction's.
    std::vector<TransactionTimes> times;

    // Only the id is recorded; the remaining arguments are ignored.
    void OnFiltered(uint32_t id, const std::string&, const std::string&, int32_t, int32_t,
                    const std::string&) override {
        events.push_back("filtered " + std::to_string(id));
    }
    // The start, finish and failure callbacks record only the id and do not add to times.
    void OnConnectionStarted(uint32_t id, const std::string&, const std::string&, int32_t, int32_t,
                             const std::string&, const TransactionTimes&) override {
        events.push_back("started " + std::to_string(id));
    }
    void OnConnectionFinished(uint32_t id, const TransactionTimes&) override {
        events.push_back("finished " + std::to_string(id));
    }
    void OnConnectionFailed(uint32_t id, const TransactionTimes&) override {
        events.push_back("failed " + std::to_string(id));
    }
    void OnRequestHeader(uint32_t id, const std::string& user, const std::string& app, int32_t is64,
                         int32_t isClient, const std::string& ip, const std::string& url,
                         const std::string& header, int32_t size, int32_t decompressed,
                         const TransactionTimes& t) override {
        // is64 and isClient are printed with no space between them, so "11" means a 64-bit client.
        // The header is wrapped in brackets so that its CRLFs, or an empty header, show in the
        // compared string.
        events.push_back("request " + std::to_string(id) + " " + url + " " + user + " " + app +
                         " " + std::to_string(is64) + std::to_string(isClient) + " " + ip +
                         " size " + std::to_string(size) + "/" + std::to_string(decompressed) +
                         " [" + header + "]");
        times.push_back(t);
    }
    // The bytes are dropped and only the size is kept: the tests check how a body was split, not
    // its content.
    void OnRequestContentPacket(uint32_t id, const uint8_t*, int32_t size) override {
        events.push_back("request packet " + std::to_string(id) + " " + std::to_string(size));
    }
    void OnResponseHeader(uint32_t id, const std::string& status, const std::string& header,
                          int32_t size, int32_t decompressed, const TransactionTimes& t) override {
        events.push_back("response " + std::to_string(id) + " " + status + " size " +
                         std::to_string(size) + "/" + std::to_string(decompressed) + " [" + header +
                         "]");
        times.push_back(t);
    }
    void OnResponseContentPacket(uint32_t id, const uint8_t*, int32_t size) override {
        events.push_back("response packet " + std::to_string(id) + " " + std::to_string(size));
    }
};

// Builds a details file as "Key: value" lines. The fixed user, app and address are the values the
// expected event strings spell out. The six Times values give a span of 60 from the first, 100, to
// the last, 160, which is the duration the packet test expects.
std::string Details(const std::string& url, const std::string& status, int contentSize,
                    int decompressedSize, int isClient = 1) {
    return "Url: " + url + "\nStatus: " + status +
           "\nUserName: bob\nAppName: curl\nIpAddr: 10.0.0.1:80\nIs64Bit: 1\nIsClient: " +
           std::to_string(isClient) + "\nContentSize: " + std::to_string(contentSize) +
           "\nDecompressedSize: " + std::to_string(decompressedSize) +
           "\nTimes: 100:110:111:120:150:160\n";
}

// In the details file, 5/12 is the response's size. Transaction 1 therefore shows 0/0 on its
// request and 5/12 on its response. Transaction 2's request shows 11/11, the length of
// "name=value!", while its response keeps 2/2. Transaction 3 has no response, so its request takes
// 7/7 from the details.
TEST(LogImporter, EachSideGetsItsOwnSizeFromItsOwnFile) {
    // The logger writes the response's sizes into the details file. A GET must not show them on
    // its request, and a POST must keep its request body's size.
    TempFolder folder;
    const fs::path& root = folder.Path();
    WriteFile(root / "1_details.txt", Details("http://a/get", "200", 5, 12));
    WriteFile(root / "1_request_header.txt", "GET /get HTTP/1.1\r\n\r\n");
    WriteFile(root / "1_response_header.txt", "HTTP/1.1 200 OK\r\n\r\n");
    WriteFile(root / "1_response_content.dat", "hello");
    WriteFile(root / "2_details.txt", Details("http://a/post", "201", 2, 2));
    WriteFile(root / "2_request_header.txt", "POST /post HTTP/1.1\r\n\r\n");
    WriteFile(root / "2_request_content.dat", "name=value!");
    WriteFile(root / "2_response_header.txt", "HTTP/1.1 201 Created\r\n\r\n");
    WriteFile(root / "2_response_content.dat", "ok");
    // A failed request: no response, so the details file's sizes are the request's.
    WriteFile(root / "3_details.txt", Details("http://a/fail", "", 7, 7));
    WriteFile(root / "3_request_header.txt", "PUT /fail HTTP/1.1\r\n\r\n");
    WriteFile(root / "3_request_content.dat", "payload");

    RecordingSink sink;
    LogImporter importer(&sink);
    const LogImportResult result = importer.Import(root);
    EXPECT_TRUE(result.Ok);
    EXPECT_TRUE(result.Problems.empty());
    // Found counts transactions by id; Imported counts those that went out to the sink.
    EXPECT_EQ(result.Found, 3u);
    EXPECT_EQ(result.Imported, 3u);
    // No started, finished or failed events are expected: for these files, only header and packet
    // events are replayed.
    const std::vector<std::string> expected = {
        "request 1 http://a/get bob curl 11 10.0.0.1:80 size 0/0 [GET /get HTTP/1.1\r\n\r\n]",
        "response 1 200 size 5/12 [HTTP/1.1 200 OK\r\n\r\n]",
        "response packet 1 5",
        "request 2 http://a/post bob curl 11 10.0.0.1:80 size 11/11 "
        "[POST /post HTTP/1.1\r\n\r\n]",
        "request packet 2 11",
        "response 2 201 size 2/2 [HTTP/1.1 201 Created\r\n\r\n]",
        "response packet 2 2",
        "request 3 http://a/fail bob curl 11 10.0.0.1:80 size 7/7 [PUT /fail HTTP/1.1\r\n\r\n]",
        "request packet 3 7",
    };
    EXPECT_EQ(sink.events, expected);
}

// Transaction 8 has only a response header and IsClient 0. The importer gives it a request event
// of its own, as the ResponseWithoutItsRequest case also shows.
TEST(LogImporter, BodiesGoOutInChannelSizedPacketsAndTimesKeepTheDirection) {
    TempFolder folder;
    WriteFile(folder.Path() / "7_details.txt", Details("http://a/", "200", 1, 1));
    WriteFile(folder.Path() / "7_request_header.txt", "POST / HTTP/1.1\r\n\r\n");
    WriteFile(folder.Path() / "7_request_content.dat", std::string(70000, 'b'));
    WriteFile(folder.Path() / "7_response_header.txt", "HTTP/1.1 200 OK\r\n\r\n");
    WriteFile(folder.Path() / "7_response_content.dat", std::string(32768, 'r'));
    WriteFile(folder.Path() / "8_details.txt", Details("http://a/", "200", 1, 1, 0));
    WriteFile(folder.Path() / "8_response_header.txt", "HTTP/1.1 200 OK\r\n\r\n");

    RecordingSink sink;
    LogImporter(&sink).Import(folder.Path());
    // Events 1 to 3 are the request packets of transaction 7: 70000 bytes make 32768 + 32768 +
    // 4464, since 70000 - 65536 = 4464.
    const std::vector<std::string> packets(sink.events.begin() + 1, sink.events.begin() + 4);
    EXPECT_EQ(packets, (std::vector<std::string>{"request packet 7 32768", "request packet 7 32768",
                                                 "request packet 7 4464"}));
    // Event 0 is request 7, events 1 to 3 are its packets and event 4 is response 7. A body of
    // exactly 32768 bytes yields one packet and no empty one after it.
    EXPECT_EQ(sink.events[5], "response packet 7 32768") << "exactly one full packet";
    // There are four header events: request and response for 7, then the request made up for 8 and
    // its response, so times[3] is the response of 8.
    ASSERT_EQ(sink.times.size(), 4u);
    // A client's request is sent first: its duration runs from the send to the receive end.
    EXPECT_EQ(sink.times[0].SendFirst, 1);
    EXPECT_EQ(sink.times[0].GetDurationMs(), 60);
    EXPECT_EQ(sink.times[3].SendFirst, 0) << "an incoming connection receives first";
}

// Found, Events and Problems are the expected counts of transactions, sink events and problem
// messages.
struct FolderCase {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Files;  // relative path, bytes
    size_t Found;
    size_t Events;
    size_t Problems;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.Name; }

class LogImporterFolders : public ::testing::TestWithParam<FolderCase> {};

TEST_P(LogImporterFolders, ImportWhatIsThereAndNameWhatIsNot) {
    const FolderCase& c = GetParam();
    TempFolder folder;
    for (const auto& [name, bytes] : c.Files) {
        // The file bytes double as markers: "<dir>" makes a folder, "<hardlink>" plus a name makes
        // a second name for a file already written, and "<link>" plus a target makes a symbolic
        // link. A hard link's target must come earlier in Files than the link itself.
        if (bytes == "<dir>") {
            fs::create_directories(folder.Path() / name);
        } else if (bytes.rfind("<hardlink>", 0) == 0) {
            // 10 is the length of "<hardlink>"; the target is taken relative to the test folder.
            fs::create_hard_link(folder.Path() / bytes.substr(10), folder.Path() / name);
        } else if (bytes.rfind("<link>", 0) == 0) {
            fs::create_directories((folder.Path() / name).parent_path());
            // 6 is the length of "<link>". The target is used as written, so "elsewhere" resolves
            // relative to the link's own folder and "/etc/passwd" stays absolute.
            fs::create_symlink(bytes.substr(6), folder.Path() / name);
        } else {
            WriteFile(folder.Path() / name, bytes);
        }
    }
    RecordingSink sink;
    const LogImportResult result = LogImporter(&sink).Import(folder.Path());
    // Every case expects Ok: a bad file inside the folder is counted in Problems, not reported as
    // a failed import.
    EXPECT_TRUE(result.Ok);
    EXPECT_EQ(result.Found, c.Found);
    EXPECT_EQ(sink.events.size(), c.Events);
    EXPECT_EQ(result.Problems.size(), c.Problems);
}

// These are the smallest headers that still end with the blank line.
const std::string kHeader = "GET / HTTP/1.1\r\n\r\n";
const std::string kResponse = "HTTP/1.1 200 OK\r\n\r\n";

// In LinkedFilesAreRefused, ids 4 to 7 are found, but only 7 sends an event: one linked file drops
// its whole transaction, even when that transaction's details and request header are ordinary
// files. That gives 3 problems for 4, 5 and 6. In FolderWhereAFileShouldBe, 5 is not found at all,
// because its "details" folder is walked and holds nothing. The name generator needs each Name to
// be a valid test identifier.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogImporterFolders,
    ::testing::Values(
        FolderCase{"Empty", {}, 0, 0, 0},
        FolderCase{"OnlyForeignFiles",
                   {{"readme.txt", "hello"}, {"x_7_details.txt", "Url: a\n"}, {".hidden", ""}},
                   0,
                   0,
                   0},
        // Counted and named: it lost the file that says what it was.
        FolderCase{"HeadersWithoutDetails",
                   {{"4_request_header.txt", kHeader}, {"4_response_header.txt", kResponse}},
                   1,
                   0,
                   1},
        // Nothing to show: named, not counted as imported.
        FolderCase{"DetailsWithoutHeaders", {{"4_details.txt", "Url: a\n"}}, 1, 0, 1},
        // The response comes with a request event of its own, so that a reader keeps it; the
        // request body without its header is not replayed.
        FolderCase{"ResponseWithoutItsRequest",
                   {{"4_details.txt", "Url: a\n"},
                    {"4_response_header.txt", kResponse},
                    {"4_request_content.dat", "orphan"}},
                   1,
                   2,
                   0},
        FolderCase{"GarbageEverywhere",
                   {{"4_details.txt", std::string("\0\xff\x1a\n:\n\x80", 7)},
                    {"4_request_header.txt", std::string("\0\0\xfe", 3)},
                    {"4_request_content.dat", std::string(5, '\0')}},
                   1,
                   2,
                   0},
        FolderCase{
            "EmptyFiles",
            {{"4_details.txt", ""}, {"4_request_header.txt", ""}, {"4_response_header.txt", ""}},
            1,
            0,
            1},
        // Links planted in a log folder are never followed, whichever file they stand for.
        FolderCase{"LinkedFilesAreRefused",
                   {{"4_details.txt", "Url: a\n"},
                    {"4_request_header.txt", kHeader},
                    {"4_response_header.txt", "<link>/etc/passwd"},
                    {"5_details.txt", "<link>/etc/passwd"},
                    {"6_details.txt", "Url: c\n"},
                    {"6_request_header.txt", kHeader},
                    {"6_request_content.dat", "<link>/etc/passwd"},
                    {"7_details.txt", "Url: d\n"},
                    {"7_request_header.txt", kHeader}},
                   4,
                   1,
                   3},
        FolderCase{"FolderWhereAFileShouldBe",
                   {{"4_details.txt", "Url: a\n"},
                    {"4_request_header.txt", "<dir>"},
                    {"5_details.txt", "<dir>"},  // walked as a subfolder, holding nothing
                    {"6_details.txt", "Url: b\n"},
                    {"6_request_header.txt", kHeader}},
                   2,
                   1,
                   1},
        // Another name of a file that may be anybody's is not read, as a symbolic link is not.
        FolderCase{"HardLinkedFilesAreRefused",
                   {{"secret.txt", "root:x:0:0"},
                    {"4_details.txt", "Url: a\n"},
                    {"4_request_header.txt", kHeader},
                    {"4_response_header.txt", "<hardlink>secret.txt"},
                    {"5_details.txt", "Url: b\n"},
                    {"5_request_header.txt", kHeader}},
                   2,
                   1,
                   1},
        // A linked folder is neither walked nor passed over in silence.
        FolderCase{"LinkedSubfolderIsNamed",
                   {{"4_details.txt", "Url: a\n"},
                    {"4_request_header.txt", kHeader},
                    {"elsewhere/5_details.txt", "Url: b\n"},
                    {"elsewhere/5_request_header.txt", kHeader},
                    {"linked", "<link>elsewhere"}},
                   2,
                   2,
                   1},
        FolderCase{"ExtraFilesBesideATransaction",
                   {{"4_details.txt", "Url: a\n"},
                    {"4_request_header.txt", kHeader},
                    {"4_notes.txt", "not logged by the engine"},
                    {"4_request_header.txt.bak", "GET /old HTTP/1.1\r\n\r\n"}},
                   1,
                   1,
                   0}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.Name); });

// Transactions go out in the order they started, whatever their ids and folders: a log folder
// renamed into reverse id order, or holding an older subfolder, must not put a later
// transaction first (a reader takes the first for the session's start).
TEST(LogImporter, TransactionsGoOutInTheOrderTheyStarted) {
    TempFolder folder;
    // Every one of the six Times values is set to the same start, so only the start decides the
    // order.
    auto write = [&](const fs::path& dir, int id, int64_t start) {
        const std::string t = std::to_string(start);
        WriteFile(dir / (std::to_string(id) + "_details.txt"),
                  "Url: http://a/" + std::to_string(id) +
                      "\nStatus: 200\nUserName: u\nAppName: a\nIpAddr: i\nIs64Bit: 0\n"
                      "IsClient: 1\nContentSize: 0\nDecompressedSize: 0\nTimes: " +
                      t + ":" + t + ":" + t + ":" + t + ":" + t + ":" + t + "\n");
        WriteFile(dir / (std::to_string(id) + "_request_header.txt"), kHeader);
    };
    // The ids are given in reverse of their start order: 1 starts last and 3 first.
    write(folder.Path(), 1, 1700000000300);
    write(folder.Path(), 2, 1700000000200);
    write(folder.Path(), 3, 1700000000100);
    // Id 1 appears again in the subfolder. Both copies are imported, which is why five
    // transactions are expected from four distinct ids.
    write(folder.Path() / "older", 1, 1200000000000);
    write(folder.Path() / "older", 9, 1200000000000);  // same start: listing order
    RecordingSink sink;
    const LogImportResult result = LogImporter(&sink).Import(folder.Path());
    EXPECT_EQ(result.Imported, 5u);
    std::vector<std::string> urls;
    // Cutting at " u a", where the user and app fields begin, leaves "request <id> <url>". Only
    // request events occur, because no response headers are written.
    for (const std::string& e : sink.events) urls.push_back(e.substr(0, e.find(" u a")));
    // The subfolder's two transactions come first, with equal starts, ahead of 3, 2 and 1 in start
    // order.
    EXPECT_EQ(urls, (std::vector<std::string>{"request 1 http://a/1", "request 9 http://a/9",
                                              "request 3 http://a/3", "request 2 http://a/2",
                                              "request 1 http://a/1"}));
    ASSERT_EQ(sink.times.size(), 5u);
    EXPECT_EQ(sink.times[0].GetStartTime(), 1200000000000);
    EXPECT_EQ(sink.times[4].GetStartTime(), 1700000000300);
}

// Whatever is left out is named by its file, so the user can look at it: a transaction whose
// details file is gone, a hard link, a file of another account, a linked folder.
TEST(LogImporter, WhatIsLeftOutIsNamed) {
    TempFolder folder;
    const fs::path& root = folder.Path();
    WriteFile(root / "secret.txt", "root:x:0:0");
    WriteFile(root / "3_request_header.txt", kHeader);
    WriteFile(root / "4_details.txt", "Url: a\n");
    // The hard link gives secret.txt a second name in the place of transaction 4's request header,
    // so 4 has details but a refused header.
    fs::create_hard_link(root / "secret.txt", root / "4_request_header.txt");
    fs::create_directories(root / "sub");
    // The link's target is relative to the folder the link is in, so it points at root/sub.
    fs::create_directory_symlink("sub", root / "linked");
    // Only root can give a file to another user id, so the case for a file of another account runs
    // only under root.
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        // A file that neither this account, root nor the folder's owner wrote.
        WriteFile(root / "5_details.txt", "Url: b\n");
        WriteFile(root / "5_request_header.txt", kHeader);
        ASSERT_EQ(::chown((root / "5_request_header.txt").c_str(), 54321, 54321), 0);
    }
    RecordingSink sink;
    const LogImportResult result = LogImporter(&sink).Import(root);
    // Transactions 3 and 4, plus 5 when running as root, are found; secret.txt does not name a
    // transaction, and sub holds nothing.
    EXPECT_EQ(result.Found, asRoot ? 3u : 2u);
    EXPECT_EQ(result.Imported, 0u);
    EXPECT_TRUE(sink.events.empty());
    std::vector<std::string> expected = {
        (root / "linked").string() + " is a symbolic link to a folder, which is not followed",
        "transaction 3 in " + root.string() + ": its details file (URL, status, times) is missing",
        (root / "4_request_header.txt").string() + " is a hard link to another file",
    };
    if (asRoot)
        expected.push_back((root / "5_request_header.txt").string() +
                           " belongs to another user (id 54321)");
    // The test expects this exact order: the linked folder first, then the transactions by id.
    EXPECT_EQ(result.Problems, expected);
}

TEST(LogImporter, NotAFolderIsAnErrorAndProgressCanStopTheImport) {
    RecordingSink sink;
    // The sink is still empty after this call, since the later count of two events expects the
    // failed import sent nothing.
    const LogImportResult missing = LogImporter(&sink).Import("/nonexistent/tw-log-folder");
    EXPECT_FALSE(missing.Ok);
    EXPECT_FALSE(missing.Error.empty());

    TempFolder folder;
    for (int id = 1; id <= 5; ++id) {
        WriteFile(folder.Path() / (std::to_string(id) + "_details.txt"), "Url: u\n");
        WriteFile(folder.Path() / (std::to_string(id) + "_request_header.txt"), kHeader);
    }
    LogImporter importer(&sink);
    std::vector<size_t> seen;
    // Progress is called after each transaction with the count done so far and a total of 5 known
    // in advance. Returning false stops the import: true after the first, false after the second.
    importer.Progress = [&](size_t done, size_t total) {
        EXPECT_EQ(total, 5u);
        seen.push_back(done);
        return done < 2;
    };
    const LogImportResult result = importer.Import(folder.Path());
    EXPECT_TRUE(result.Cancelled);
    // The transaction whose callback returned false still counts, so 2 are imported, one request
    // event each.
    EXPECT_EQ(result.Imported, 2u);
    EXPECT_EQ(seen, (std::vector<size_t>{1, 2}));
    EXPECT_EQ(sink.events.size(), 2u);
}

}  // namespace
