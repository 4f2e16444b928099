// The grid exports' writers without Qt: the two text files against golden files, the body files'
// names and trees, hostile hosts and paths that must never lead outside the chosen folder, the
// real captures, and exports that fail or are cancelled part-way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../support/test_support.h"
#include "ExportText.h"
#include "GridExport.h"
#include "HttpItem.h"
#include "test_item_har_source.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps every CR and LF exactly as written, so the golden comparisons and the CR
// counts below see the real bytes; a file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Each test's folder, named for this file's tests.
struct TempFolder : testsupport::TempFolder {
    TempFolder() : testsupport::TempFolder("tw-export") {}
};

// Every entry below folder, relative, folders ending in "/", links as "name -> target", sorted.
std::vector<std::string> ListTree(const fs::path& folder) {
    std::vector<std::string> entries;
    // Without follow_directory_symlink the iterator lists a link to a folder but does not walk
    // into it, so a planted link cannot pull another folder's entries into the listing.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string name = fs::relative(entry.path(), folder).string();
        // The link check comes first because is_directory follows the link, and a link to a folder
        // would otherwise be listed as a plain "name/".
        if (entry.is_symlink())
            name += " -> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            name += "/";
        entries.push_back(name);
    }
    // Sorting makes the result independent of directory order, so expected lists are in plain byte
    // order: "[11]data.log" comes before "[1]page.html" because '1' sorts below ']'.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// A finished GET of url started at start ms whose response carries contentType (none when
// empty) and body.
struct Fixture {
    // owned keeps the items alive and items holds the same objects as raw pointers in the same
    // order, the list every writer takes; the pointers stay valid as owned grows because each item
    // lives on the heap.
    std::vector<std::unique_ptr<HttpItem>> owned;
    std::vector<HttpItem*> items;

    HttpItem& Add(const std::string& url, const std::string& contentType, const std::string& body,
                  int64_t start) {
        auto item = std::make_unique<HttpItem>();
        // Ids run from 1 in list order.
        item->Id = static_cast<uint32_t>(owned.size() + 1);
        item->Url = url;
        const size_t scheme = url.find("://");
        const std::string rest = scheme == std::string::npos ? url : url.substr(scheme + 3);
        const size_t slash = rest.find('/');
        item->Host = rest.substr(0, slash);
        item->Path = slash == std::string::npos ? "" : rest.substr(slash);
        // Times from the send on; no connect phase stands in for the start.
        item->Times.ExcludeConnect = 1;
        item->Times.SendFirst = 1;
        // Only start differs between items, so the chronological numbering the tests expect
        // follows the start values passed in.
        item->Times.SendStart = start;
        item->Times.SendEnd = start + 10;
        item->Times.ReceiveStart = start + 20;
        item->Times.ReceiveEnd = start + 30;
        item->ResponseHeader = "HTTP/1.1 200 OK\r\n";
        // With an empty contentType no Content-Type line is written, only the status line and the
        // blank line.
        if (!contentType.empty()) item->ResponseHeader += "Content-Type: " + contentType + "\r\n";
        item->ResponseHeader += "\r\n";
        item->ResponseContentType = contentType;
        // An empty body gives size 0; the exports skip such items, as the [10] and empty-poll
        // cases below show.
        item->ResponseContentSize = static_cast<int32_t>(body.size());
        // The body goes into ResponseContent as packets; the real-capture test rebuilds bodies by
        // joining packets the same way.
        AppendContentPacket(body.data(), static_cast<int32_t>(body.size()), item->ResponseContent);
        items.push_back(item.get());
        owned.push_back(std::move(item));
        // Returns a reference so a test can change fields after Add; it stays valid because the
        // item itself never moves.
        return *items.back();
    }
};

// ---------------------------------------------------------------------------------------------
// The two text files
// ---------------------------------------------------------------------------------------------

// Two items whose cells hold what a TSV line must survive (a tab, line breaks) and header blocks
// with blank lines, a lone CR and a missing final line break.
Fixture TextFixture() {
    Fixture f;
    HttpItem& a = f.Add("http://example.com/index.html", "text/html", "<html></html>", 1000);
    a.HttpVersion = "1.1";
    a.UserName = "alice";
    a.AppName = "browser.exe *64";
    a.Method = "GET";
    a.Status = "200";
    a.IpAddr = "93.184.216.34:80";
    a.RequestHeader = "GET /index.html HTTP/1.1\r\nHost: example.com\r\n\r\n";
    a.ResponseHeader = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
    // Connect times on the first item only, while ExcludeConnect stays 1 from Add, so the Timings
    // column of the two items is fixed by the golden file alone.
    a.Times.ConnectStart = 990;
    a.Times.ConnectEnd = 995;
    HttpItem& b = f.Add("http://example.com/form", "", "", 2000);
    b.HttpVersion = "1.1";
    // A tab and a CR LF inside one cell: the summary must still keep this item on one line with
    // its fifteen cells.
    b.UserName = "bob\tthe\r\nbuilder";
    b.AppName = "tool *32";
    b.Method = "POST";
    b.Status = "404";
    b.IpAddr = "10.0.0.1:8080";
    // A request body size of 12 with no request body stored, so the size cell comes from this
    // field.
    b.RequestContentSize = 12;
    b.RequestContentType = "application/x-www-form-urlencoded";
    b.BookmarkComment = "look\nhere";
    // A lone CR, a bare blank line and no final line break in one header block.
    b.RequestHeader = "POST /form HTTP/1.1\r\nHost: example.com\rX-Lone: cr\n\nContent-Length: 12";
    b.ResponseHeader = "HTTP/1.1 404 Not Found\r\n\r\n\r\nServer: x\r\n";
    // A receive end before the send start, so the timing cell is built from times out of order.
    b.Times.ReceiveEnd = -5;
    return f;
}

TEST(GridExportText, SummaryAndHeadersMatchTheirGoldenFiles) {
    const Fixture f = TextFixture();
    TempFolder folder;
    const fs::path summary = folder.Path() / "summary.tsv";
    const fs::path headers = folder.Path() / "headers.txt";
    // Both writers take the item list and a full file path and return an ExportOutcome; nothing
    // else is written for them.
    const ExportOutcome s = WriteSummaryTsv(f.items, summary.string());
    const ExportOutcome h = WriteHeadersText(f.items, headers.string());
    // FileWritten and Complete are both checked: a file can be written while some part of the
    // export still did not finish.
    ASSERT_TRUE(s.FileWritten && s.Complete()) << s.Error;
    ASSERT_TRUE(h.FileWritten && h.Complete()) << h.Error;
    // The expected outputs live under TW_EXPORT_DATA_DIR; any byte of difference, including line
    // endings, fails the comparison.
    const fs::path golden = fs::path(TW_EXPORT_DATA_DIR);
    EXPECT_EQ(ReadFile(summary), ReadFile(golden / "summary.tsv"));
    EXPECT_EQ(ReadFile(headers), ReadFile(golden / "headers.txt"));
    // Nothing but the two files: no leftover beside them.
    EXPECT_EQ(ListTree(folder.Path()), (std::vector<std::string>{"headers.txt", "summary.tsv"}));
}

TEST(GridExportText, EveryItemIsOneLineWhateverItsCellsHold) {
    // Every line break or tab a cell can hold, in every text cell; the golden file shows one
    // case, this shows that no field was missed.
    Fixture f;
    // Holds every break a cell could carry: a tab, a lone CR, a lone LF and a CR LF pair.
    const std::string nasty = "a\tb\rc\nd\r\ne";
    for (int i = 0; i < 3; ++i) {
        // The URL and the content type carry the same characters too, so those cells are covered
        // as well.
        HttpItem& item = f.Add("http://h/" + nasty, "text/" + nasty, "x", i);
        for (ItemString* field : {&item.HttpVersion, &item.UserName, &item.AppName, &item.Method,
                                  &item.Status, &item.RequestContentType, &item.ResponseContentType,
                                  &item.IpAddr, &item.BookmarkComment})
            *field = nasty;
    }
    TempFolder folder;
    const fs::path path = folder.Path() / "summary.tsv";
    ASSERT_TRUE(WriteSummaryTsv(f.items, path.string()).FileWritten);
    const std::string text = ReadFile(path);
    // Three items plus the heading make four lines, each ending in CR LF, so exactly four LF and
    // four CR mean every break inside a cell was replaced.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 4);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\t'), 4 * 15);
}

TEST(GridExportText, EmptyListGivesTheHeadingOnlyAndAnEmptyHeaderFile) {
    TempFolder folder;
    const fs::path summary = folder.Path() / "summary.tsv";
    const fs::path headers = folder.Path() / "headers.txt";
    // An empty list still makes both files.
    ASSERT_TRUE(WriteSummaryTsv({}, summary.string()).FileWritten);
    ASSERT_TRUE(WriteHeadersText({}, headers.string()).FileWritten);
    // The heading alone, with a tab after every column name including the last, then CR LF.
    EXPECT_EQ(ReadFile(summary),
              "URL\tVersion\tUser\tApplication\tMethod\tStatus\tRequest Header Size (bytes)\t"
              "Request Body Size (bytes)\tRequest Content Type\tResponse Header Size (bytes)\t"
              "Response Body Size (bytes)\tResponse Content Type\tTimings\tIP\tComment\t\r\n");
    EXPECT_TRUE(fs::exists(headers));
    // The header file exists but holds zero bytes.
    EXPECT_EQ(fs::file_size(headers), 0u);
}

TEST(GridExportText, FailedOrCancelledExportLeavesTheOldFileAndSaysWhy) {
    const Fixture f = TextFixture();
    TempFolder folder;
    const fs::path path = folder.Path() / "summary.tsv";
    // Stands in place of the user's earlier file; the cancelled export must not touch it.
    std::ofstream(path) << "the user's old file";

    size_t calls = 0;
    // The progress callback gets (done, total) and returns false to cancel: calls becomes 1 on the
    // first call and goes on, becomes 2 on the second and stops.
    const ExportOutcome cancelled = WriteSummaryTsv(f.items, path.string(), [&](size_t, size_t) {
        return ++calls < 2;  // cancel at the second item
    });
    EXPECT_TRUE(cancelled.Cancelled);
    // Cancelled means no file written at all, and the old content is expected to stay byte for
    // byte.
    EXPECT_FALSE(cancelled.FileWritten);
    EXPECT_EQ(ReadFile(path), "the user's old file");

    // The parent folder does not exist, so opening the file must fail.
    const fs::path missing = folder.Path() / "no such folder" / "headers.txt";
    const ExportOutcome failed = WriteHeadersText(f.items, missing.string());
    EXPECT_FALSE(failed.FileWritten);
    EXPECT_FALSE(failed.Complete());
    // The error message has to name the path the user chose, here shown by its missing folder.
    EXPECT_NE(failed.Error.find("no such folder"), std::string::npos) << failed.Error;
    // Neither the cancelled nor the failed export leaves any other file beside the old one.
    EXPECT_EQ(ListTree(folder.Path()), std::vector<std::string>{"summary.tsv"});
}

// ---------------------------------------------------------------------------------------------
// Body files: names and trees
// ---------------------------------------------------------------------------------------------

TEST(GridExportContent, TreeAndTimeOrderOfTheFixtureAsListed) {
    Fixture f;
    // In list order; the start times put them in another order for the chronological export.
    f.Add("http://example.com/", "text/html", "root", 500);                       // [4]
    f.Add("http://example.com", "text/html", "no path", 100);                     // [2]
    f.Add("http://example.com/dir/", "text/css", "dir", 300);                     // [3]
    f.Add("http://example.com/a//b", "text/html", "double slash", 700);           // [6]
    f.Add("http://example.com/page.html", "text/html", "page", 600);              // [5]
    f.Add("http://example.com/x.html.bak", "text/html", "bak", 800);              // [7]
    f.Add("http://example.com/INDEX.HTML", "text/html", "upper", 900);            // [8]
    f.Add("http://cdn.test/js/lib/app.js", "application/javascript", "js", 950);  // [9]
    f.Add("http://cdn.test/empty", "text/plain", "", 960);                        // [10]
    f.Add("http://cdn.test/data", "", "no type", 970);                            // [11]
    f.Add("http://example.com/page.html", "text/html", "page again", 50);         // [1]

    TempFolder tree;
    // The tree export puts each body under a folder for its host and folders for its path.
    const ExportOutcome t = WriteContentStructure(f.items, tree.Path().string());
    ASSERT_TRUE(t.Complete()) << (t.Failures.empty() ? t.Error : t.Failures[0]);
    // Ten bodies, two pairs of them sharing a file: eight files.
    EXPECT_EQ(t.FilesWritten, 8u);
    // What the names show: a path with no extension gets one from the content type ("dir/" becomes
    // "dir.css"), "INDEX.HTML" still gets ".html" added, no type gives ".log", and "/empty" has no
    // body so no file.
    EXPECT_EQ(ListTree(tree.Path()), (std::vector<std::string>{
                                         "cdn.test/",
                                         "cdn.test/data.log",
                                         "cdn.test/js/",
                                         "cdn.test/js/lib/",
                                         "cdn.test/js/lib/app.js",
                                         "example.com/",
                                         "example.com/.html",
                                         "example.com/INDEX.HTML.html",
                                         "example.com/a/",
                                         "example.com/a/.html",
                                         "example.com/dir.css",
                                         "example.com/page.html",
                                         "example.com/x.html.bak",
                                     }));
    // "/" and no path share one file; the later item in the list wins, as with page.html.
    EXPECT_EQ(ReadFile(tree.Path() / "example.com/.html"), "no path");
    EXPECT_EQ(ReadFile(tree.Path() / "example.com/page.html"), "page again");

    TempFolder flat;
    // The chronological export writes one flat folder, each name starting with the item's place in
    // start order.
    const ExportOutcome c = WriteContentChronological(f.items, flat.Path().string());
    ASSERT_TRUE(c.Complete());
    // All ten bodies get their own file here because the numbers keep equal names apart.
    EXPECT_EQ(c.FilesWritten, 10u);
    // Sorted as text: "[11]" comes before "[1]p".
    EXPECT_EQ(ListTree(flat.Path()), (std::vector<std::string>{
                                         "[11]data.log",
                                         "[1]page.html",
                                         "[2].html",
                                         "[3]dir.css",
                                         "[4].html",
                                         "[5]page.html",
                                         "[6].html",
                                         "[7]x.html.bak",
                                         "[8]INDEX.HTML.html",
                                         "[9]app.js",
                                     }));
    // [10] is the item without a body: skipped, but its number is taken.
    EXPECT_EQ(ReadFile(flat.Path() / "[1]page.html"), "page again");
    EXPECT_EQ(ReadFile(flat.Path() / "[6].html"), "double slash");
}

TEST(GridExportContent, HostileNamesAreMadeHarmless) {
    // 300 bytes, longer than the 255 bytes a name may have, so any name built on it has to be cut.
    const std::string longName(300, 'n');
    const struct {
        const char* fault;
        std::string name;
        // keepTail is how many final bytes must survive a cut: 5 is the length of ".html".
        size_t keepTail;
        std::string safe;
    } cases[] = {
        {"parent folder", "..", 0, "._"},
        {"this folder", ".", 0, "_"},
        {"dots only", "...", 0, ".._"},
        {"encoded dots stay literal", "%2e%2e", 0, "%2e%2e"},
        {"slash", "a/b", 0, "a_b"},
        {"absolute path", "/etc/passwd", 0, "_etc_passwd"},
        {"backslash", "..\\..\\x", 0, ".._.._x"},
        {"NUL", std::string("a\0b", 3), 0, "a_b"},
        {"control characters", "a\x01\x1f\x7f", 0, "a___"},
        {"Windows forbidden characters", "a<b>c:d\"e|f?g*h", 0, "a_b_c_d_e_f_g_h"},
        {"final blank", "name ", 0, "name_"},
        {"device name", "CON", 0, "_CON"},
        {"device name with extension", "nul.txt", 0, "_nul.txt"},
        {"device name in mixed case", "Com1.html", 0, "_Com1.html"},
        {"printer port", "LPT9", 0, "_LPT9"},
        {"longer than a device name", "CONSOLE", 0, "CONSOLE"},
        {"two-digit port", "COM10", 0, "COM10"},
        {"invalid UTF-8", "a\xff\xfe", 0, "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"empty stays empty", "", 0, ""},
        {"ordinary name", "index.html", 5, "index.html"},
    };
    // Each case is named through SCOPED_TRACE so a failure says which rule broke.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        EXPECT_EQ(SafeFileName(c.name, c.keepTail), c.safe);
    }

    // Too long for the file system: cut, the extension kept, distinct names stay distinct.
    const std::string a = SafeFileName(longName + "a.html", 5);
    const std::string b = SafeFileName(longName + "b.html", 5);
    EXPECT_LE(a.size(), 255u);
    EXPECT_TRUE(a.ends_with(".html")) << a;
    EXPECT_NE(a, b);
    std::string accents;
    // 200 two-byte characters make 400 bytes.
    for (int i = 0; i < 200; ++i) accents += "\xC3\xA9";  // 400 bytes of "é"
    const std::string cut = SafeFileName(accents);
    EXPECT_LE(cut.size(), 255u);
    // 255 is odd and each character takes 2 bytes, so a cut at exactly 255 would leave the first
    // byte of the 128th character; the cut has to stop at 254 or before.
    EXPECT_TRUE(IsValidUtf8(cut)) << "a cut must not split a character";
    // Only a whole name equal to a device name, with or without an extension, gets the "_" in
    // front; a long name that merely starts with "CON" keeps its first letter after the cut.
    EXPECT_EQ(SafeFileName("CON" + longName).front(), 'C') << "not a device name";
}

TEST(GridExportContent, HostileHostsAndPathsStayUnderTheChosenFolder) {
    Fixture f;
    // 400 bytes, so both a folder and a file built from it must be cut.
    const std::string longPiece(400, 'p');
    const struct {
        const char* host;
        std::string path;
    } hostile[] = {
        {"..", "/../../escaped.txt"},
        {"../../outside", "/x"},
        {"/tmp/absolute", "/y"},
        {"example.com", "/%2e%2e/%2e%2e/encoded"},
        {"example.com", "/a/../../../b"},
        {"example.com", "/./."},
        {"example.com", std::string("/nul\0byte/z", 11)},
        {"example.com", "/" + longPiece + "/" + longPiece},
        {"CON", "/aux/nul.html"},
        {"", "/no-host"},
        {"example.com", "/dir\\..\\..\\win"},
    };
    for (const auto& h : hostile) {
        // The URL is a placeholder; Host and Path are set directly so the hostile values reach the
        // export unchanged, and the body records which case a file came from.
        HttpItem& item = f.Add("http://placeholder/", "text/html", h.host + h.path, 1);
        item.Host = h.host;
        item.Path = h.path;
    }
    // The content type reaches the file name too.
    HttpItem& typed = f.Add("http://example.com/t", "image/../../../typed", "typed", 2);
    (void)typed;

    TempFolder sandbox;
    // Exporting into "out" inside the sandbox lets a listing of the sandbox show anything written
    // beside the chosen folder.
    const fs::path out = sandbox.Path() / "out";
    fs::create_directory(out);
    const ExportOutcome tree = WriteContentStructure(f.items, out.string());
    ASSERT_TRUE(tree.Complete()) << (tree.Failures.empty() ? tree.Error : tree.Failures[0]);
    // Eleven hostile items and the typed one: all twelve must be written, none skipped or failed.
    EXPECT_EQ(tree.FilesWritten, f.items.size());
    for (const std::string& entry : ListTree(sandbox.Path()))
        EXPECT_TRUE(entry.starts_with("out/")) << entry << " lies beside the chosen folder";
    // Each ".." piece becomes a folder "._" under its parent rather than a step up, so
    // "/a/../../../b" ends as a/._/._/._/b.html, and backslashes never split a name.
    const std::vector<std::string> expected = {
        ".._.._outside/",
        ".._.._outside/x.html",
        "._/",
        "._/._/",
        "._/._/._/",
        "._/._/._/escaped.txt.html",
        "_CON/",
        "_CON/_aux/",
        "_CON/_aux/_nul.html",
        "_tmp_absolute/",
        "_tmp_absolute/y.html",
        "example.com/",
        "example.com/%2e%2e/",
        "example.com/%2e%2e/%2e%2e/",
        "example.com/%2e%2e/%2e%2e/encoded.html",
        "example.com/_/",
        "example.com/_/..html",  // "/./.": the folder "." and the file "." with its extension
        "example.com/a/",
        "example.com/a/._/",
        "example.com/a/._/._/",
        "example.com/a/._/._/._/",
        "example.com/a/._/._/._/b.html",
        "example.com/dir_.._.._win.html",
        "example.com/nul_byte/",
        "example.com/nul_byte/z.html",
        "example.com/t..._.._.._typed",  // the extension ".../../../typed" of the content type
        "no-host.html",                  // no host: the chosen folder itself
    };
    std::vector<std::string> listed = ListTree(out);
    // The two long pieces: one folder and one file, each cut to a name the system takes.
    std::vector<std::string> longOnes;
    // Both long entries contain the run of p's: the cut folder and the file inside it, taken out
    // here because their exact cut names are not fixed by this case.
    std::erase_if(listed, [&](const std::string& e) {
        if (e.find("ppppp") == std::string::npos) return false;
        longOnes.push_back(e);
        return true;
    });
    EXPECT_EQ(listed, expected);
    ASSERT_EQ(longOnes.size(), 2u);
    for (const std::string& e : longOnes) {
        // Every piece of each path, folder and file alike, must fit in 255 bytes.
        for (const auto& part : fs::path(e)) EXPECT_LE(part.string().size(), 255u) << e;
    }

    // The same items in time order: one flat folder, nothing outside it.
    TempFolder flatSandbox;
    const fs::path flat = flatSandbox.Path() / "out";
    fs::create_directory(flat);
    const ExportOutcome chrono = WriteContentChronological(f.items, flat.string());
    ASSERT_TRUE(chrono.Complete());
    EXPECT_EQ(chrono.FilesWritten, f.items.size());
    for (const std::string& entry : ListTree(flatSandbox.Path()))
        EXPECT_TRUE(entry.starts_with("out/")) << entry << " lies beside the chosen folder";
    // Every entry must be a regular file: no folder or link may come from the hostile hosts or
    // paths.
    for (const auto& entry : fs::directory_iterator(flat))
        EXPECT_TRUE(entry.is_regular_file()) << entry.path();
}

TEST(GridExportContent, ARepeatedUrlIsWrittenOnceWithItsLastBody) {
    Fixture f;
    // Polled URLs, interleaved, the last of each not at the end of the list; the query string
    // is no part of the file name. One body of a.test has no body at all.
    f.Add("http://a.test/poll", "text/plain", "a1", 1);
    f.Add("http://b.test/x/feed?n=1", "application/json", "b1", 2);
    f.Add("http://a.test/poll", "text/plain", "a2", 3);
    f.Add("http://b.test/x/feed?n=2", "application/json", "b2", 4);
    f.Add("http://a.test/poll", "text/plain", "a3", 5);
    f.Add("http://a.test/poll", "text/plain", "", 6);
    f.Add("http://b.test/x/other", "application/json", "o1", 7);
    // Add keeps the query in Path, so it is cut off here; b.test's two feed items then share one
    // name.
    for (HttpItem* item : f.items) {
        const size_t query = item->Path.find('?');
        if (query != std::string::npos) item->Path = item->Path.substr(0, query);
    }
    TempFolder folder;
    // An earlier export's file in the way is replaced as well.
    fs::create_directories(folder.Path() / "a.test");
    // A file from an earlier export already stands where the polled body goes.
    std::ofstream(folder.Path() / "a.test" / "poll.txt") << "from before";

    const fs::path polled = folder.Path() / "a.test" / "poll.txt";
    const fs::path feed = folder.Path() / "b.test" / "x" / "feed.json";
    std::vector<std::string> seen;
    // The callback runs before each item, with done being the number handled so far, so seen
    // records what both files held at each step.
    const ExportOutcome outcome =
        WriteContentStructure(f.items, folder.Path().string(), [&](size_t done, size_t total) {
            // Before each item, what the two files hold: never an earlier body.
            seen.push_back(std::to_string(done) + "/" + std::to_string(total) + " " +
                           ReadFile(polled) + " " + (fs::exists(feed) ? ReadFile(feed) : "-"));
            return true;
        });
    ASSERT_TRUE(outcome.Complete()) << (outcome.Failures.empty() ? "" : outcome.Failures[0]);
    // poll.txt, feed.json and other.json: three files for the seven items.
    EXPECT_EQ(outcome.FilesWritten, 3u);
    // poll.txt stays "from before" until done = 5: the a1 and a2 items are never written, a3 lands
    // only at its own turn (index 4), and the empty body at index 5 changes nothing; feed.json
    // gets b2 at index 3 and never b1.
    EXPECT_EQ(seen, (std::vector<std::string>{"0/7 from before -", "1/7 from before -",
                                              "2/7 from before -", "3/7 from before -",
                                              "4/7 from before b2", "5/7 a3 b2", "6/7 a3 b2"}));
    EXPECT_EQ(ListTree(folder.Path()),
              (std::vector<std::string>{"a.test/", "a.test/poll.txt", "b.test/", "b.test/x/",
                                        "b.test/x/feed.json", "b.test/x/other.json"}));
    EXPECT_EQ(ReadFile(polled), "a3");
    EXPECT_EQ(ReadFile(feed), "b2");
}

TEST(GridExportContent, FoldersOfManyHostsAndOfAVeryDeepPathAreAllMade) {
    // More folders than the export keeps open, visited in turn, and one path deeper than that:
    // each body must land in its own place whichever folders are still open.
    Fixture f;
    std::vector<std::pair<fs::path, std::string>> expected;
    // Three rounds over 150 hosts make 450 items; start = round × 1000 + host visits every host
    // once before coming back to the first.
    for (int round = 0; round < 3; ++round) {
        for (int host = 0; host < 150; ++host) {
            const std::string name = "h" + std::to_string(host) + ".test";
            const std::string piece = "p" + std::to_string(round);
            const std::string body = name + "/" + piece;
            f.Add("http://" + name + "/a/" + piece + "/b", "text/plain", body, round * 1000 + host);
            expected.emplace_back(fs::path(name) / "a" / piece / "b.txt", body);
        }
    }
    std::string deep;
    fs::path deepFile = "deep.test";
    // 300 levels of "d" below deep.test, 900 bytes of path.
    for (int level = 0; level < 300; ++level) {
        deep += "/d";
        deepFile /= "d";
    }
    f.Add("http://deep.test" + deep + "/end", "text/plain", "deepest", 5000);
    expected.emplace_back(deepFile / "end.txt", "deepest");
    // After the deep path, a body goes back into a folder of round 1, so a folder visited earlier
    // must still be found.
    f.Add("http://h7.test/a/p1/c", "text/plain", "after the deep one", 5001);
    expected.emplace_back(fs::path("h7.test") / "a" / "p1" / "c.txt", "after the deep one");

    TempFolder folder;
    // Counts the descriptors this process has open through Linux's /proc; the iterator's own
    // descriptor is there in both counts, so they cancel out.
    const auto openFiles = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto openBefore = openFiles();
    const ExportOutcome outcome = WriteContentStructure(f.items, folder.Path().string());
    // Equal counts before and after mean the export closed every folder and file it opened.
    EXPECT_EQ(openFiles(), openBefore) << "folders left open";
    ASSERT_TRUE(outcome.Complete()) << (outcome.Failures.empty() ? "" : outcome.Failures[0]);
    EXPECT_EQ(outcome.FilesWritten, expected.size());
    for (const auto& [file, body] : expected) EXPECT_EQ(ReadFile(folder.Path() / file), body);
    size_t files = 0;
    // No other file lies anywhere in the tree: every body went to its own place and nowhere else.
    for (const auto& entry : fs::recursive_directory_iterator(folder.Path()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, expected.size());
}

// The tree export with a file size limit, which makes a write fail part-way as a full disk does.
ExportOutcome WriteTreeWithFileSizeLimit(const std::vector<HttpItem*>& items,
                                         const fs::path& folder, rlim_t limit) {
    rlimit old{};
    // With no limit to read there is nothing to restore, so the export is not run and an empty
    // outcome comes back.
    if (::getrlimit(RLIMIT_FSIZE, &old) != 0) {
        ADD_FAILURE() << "no file size limit to set";
        return {};
    }
    // By default a write past the file size limit raises SIGXFSZ, which ends the process; ignored,
    // the write fails with EFBIG instead and the export sees an ordinary error.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, so the old one can be put back at the next step without
    // extra rights.
    small.rlim_cur = limit;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const ExportOutcome outcome = WriteContentStructure(items, folder.string());
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    return outcome;
}

// A folder to export into and a folder beside it that links planted in the first lead to.
struct LinkSandbox {
    // Runs after the members are set, so both paths exist under the sandbox when the folders are
    // made.
    LinkSandbox() {
        fs::create_directories(out);
        fs::create_directories(victim);
    }
    // Declared before out and victim, because members are set in declaration order and both paths
    // are built from sandbox.Path().
    TempFolder sandbox;
    const fs::path out = sandbox.Path() / "out";
    const fs::path victim = sandbox.Path() / "victim";
};

TEST(GridExportContent, LinksAlreadyInTheFolderAreNeverWrittenThrough) {
    const LinkSandbox sandbox;
    const fs::path& out = sandbox.out;
    const fs::path& victim = sandbox.victim;
    std::ofstream(victim / "keep.txt") << "precious";
    // A folder link where a host folder goes, a file link where a body file goes, and a hard
    // link to a file outside.
    fs::create_directory_symlink(victim, out / "evil.test");
    fs::create_symlink(victim / "keep.txt", out / "[1]page.html");
    // A hard link shares the data of keep.txt, so writing into [2]hard.html in place would change
    // keep.txt too.
    fs::create_hard_link(victim / "keep.txt", out / "[2]hard.html");

    Fixture f;
    f.Add("http://evil.test/keep.txt", "text/plain", "overwritten", 1);
    const ExportOutcome tree = WriteContentStructure(f.items, out.string());
    // The one item has to fail and be named by its host, with nothing written anywhere.
    EXPECT_EQ(tree.FilesWritten, 0u);
    EXPECT_EQ(tree.FilesFailed, 1u);
    ASSERT_EQ(tree.Failures.size(), 1u);
    EXPECT_NE(tree.Failures[0].find("evil.test"), std::string::npos) << tree.Failures[0];
    EXPECT_EQ(ReadFile(victim / "keep.txt"), "precious");

    Fixture g;
    g.Add("http://a.test/page.html", "text/html", "first", 1);
    g.Add("http://a.test/hard.html", "text/html", "second", 2);
    // Start times 1 and 2 make these items [1]page.html and [2]hard.html, the very names planted
    // above.
    const ExportOutcome chrono = WriteContentChronological(g.items, out.string());
    // Complete: both names are replaced by new files rather than failing.
    EXPECT_TRUE(chrono.Complete());
    EXPECT_EQ(ReadFile(victim / "keep.txt"), "precious");
    EXPECT_FALSE(fs::is_symlink(out / "[1]page.html"));
    EXPECT_EQ(ReadFile(out / "[1]page.html"), "first");
    EXPECT_EQ(ReadFile(out / "[2]hard.html"), "second");
}

// An open descriptor of the regular file at path (none for anything else), to tell afterwards
// whether an export wrote over that very file or put another in its place: the kernel keeps the
// inode while it is open, so a new file cannot get its number.
struct HeldFile {
    explicit HeldFile(const fs::path& path) {
        struct stat st {};
        // lstat does not follow a link, and O_NOFOLLOW makes sure of it at open, so only a regular
        // file under the name itself is held.
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    }
    ~HeldFile() {
        if (fd >= 0) ::close(fd);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    std::string Bytes() const {
        // Up to 64 KiB from offset 0 with pread, so the descriptor's offset does not matter; the
        // bodies checked here are far smaller.
        std::string bytes(1 << 16, '\0');
        const ssize_t n = ::pread(fd, bytes.data(), bytes.size(), 0);
        // A failed read, or no file held (fd is -1), gives an empty string.
        bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return bytes;
    }
    bool IsAt(const fs::path& path) const {
        struct stat held {
        }, named{};
        // The same device and inode mean the name still leads to the held file; lstat keeps a link
        // at the name from matching its target.
        return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
               held.st_dev == named.st_dev && held.st_ino == named.st_ino;
    }
    // Stays -1 when no regular file stood under the name.
    int fd = -1;
};

TEST(GridExportContent, AnEarlierExportsFilesAreWrittenOverWithExactlyTheNewBytes) {
    // Each file of the earlier export longer, shorter, as long as or empty against the new body:
    // the same file is written over (not removed and made again) and holds the new bytes only.
    const struct {
        const char* name;
        std::string before;
        std::string after;
    } cases[] = {
        {"longer", std::string(9000, 'o'), "new body"}, {"shorter", "old", std::string(9000, 'n')},
        {"same", "same length 1", "same length 2"},     {"empty", "", "was empty"},
        {"one byte", std::string(4096, 'o'), "x"},
    };
    // The same cases run through both exports, with the trace naming which one failed.
    for (const bool tree : {false, true}) {
        SCOPED_TRACE(tree ? "tree" : "chronological");
        Fixture f;
        for (const auto& c : cases)
            f.Add(std::string("http://h.test/") + c.name, "text/plain", c.after, f.items.size());
        TempFolder folder;
        const auto fileOf = [&](size_t i) {
            const std::string name = std::string(cases[i].name) + ".txt";
            return tree ? folder.Path() / "h.test" / name
                        : folder.Path() / ("[" + std::to_string(i + 1) + "]" + name);
        };
        // Only the tree needs the host folder made ahead, to plant the earlier files in it.
        if (tree) fs::create_directory(folder.Path() / "h.test");
        std::vector<std::unique_ptr<HeldFile>> held;
        for (size_t i = 0; i < std::size(cases); ++i) {
            ASSERT_TRUE(testsupport::WriteFile(fileOf(i), cases[i].before));
            held.push_back(std::make_unique<HeldFile>(fileOf(i)));
        }
        const ExportOutcome outcome =
            tree ? WriteContentStructure(f.items, folder.Path().string())
                 : WriteContentChronological(f.items, folder.Path().string());
        ASSERT_TRUE(outcome.Complete()) << (outcome.Failures.empty() ? "" : outcome.Failures[0]);
        EXPECT_EQ(outcome.FilesWritten, std::size(cases));
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].name);
            // Exactly the new bytes: with "longer", keeping the file's old length would leave 9000
            // bytes behind "new body".
            EXPECT_EQ(ReadFile(fileOf(i)), cases[i].after);
            // The held descriptor keeps the old inode alive, so a matching inode proves the file
            // was written in place.
            EXPECT_TRUE(held[i]->IsAt(fileOf(i))) << "removed and made again";
        }
    }
}

TEST(GridExportContent, OnlyTheUsersOwnSingleFilesAreWrittenOver) {
    // What may lie under a body's name besides an earlier export's file. Each is put aside and a
    // new file made in its place: nothing outside the name changes, and the export never hangs.
    const LinkSandbox sandbox;
    const fs::path& out = sandbox.out;
    const fs::path& victim = sandbox.victim;
    // Giving a file to another owner takes root; without it that case plants nothing and is
    // skipped.
    const bool root = ::geteuid() == 0;
    const struct {
        const char* what;
        // plant makes the case under name, with outside as a path in the folder beside it, and
        // returns false when it cannot.
        std::function<bool(const fs::path& name, const fs::path& outside)> plant;
        // true when a file outside already exists and must keep its bytes; false when nothing may
        // appear there.
        bool outsideExists;
        bool ownBytes;  // a file of its own under the name
    } cases[] = {
        {"hard link to a file outside",
         [](const fs::path& name, const fs::path& outside) {
             return testsupport::WriteFile(outside, "precious") &&
                    ::link(outside.c_str(), name.c_str()) == 0;
         },
         true, false},
        {"symbolic link to a file outside",
         [](const fs::path& name, const fs::path& outside) {
             return testsupport::WriteFile(outside, "precious") &&
                    ::symlink(outside.c_str(), name.c_str()) == 0;
         },
         true, false},
        {"symbolic link to no file yet",
         [](const fs::path& name, const fs::path& outside) {
             // A link whose target does not exist yet: writing through it would create the target
             // outside.
             return ::symlink(outside.c_str(), name.c_str()) == 0;
         },
         false, false},
        {"FIFO",
         [](const fs::path& name, const fs::path&) { return ::mkfifo(name.c_str(), 0666) == 0; },
         false, false},
        {"own file with the set-user-id bit",
         [](const fs::path& name, const fs::path&) {
             return testsupport::WriteFile(name, "precious") && ::chmod(name.c_str(), 04644) == 0;
         },
         false, true},
        {"another user's file",
         [root](const fs::path& name, const fs::path&) {
             return root && testsupport::WriteFile(name, "precious") &&
                    ::chown(name.c_str(), 65534, 65534) == 0;
         },
         false, true},
    };
    Fixture f;
    // Start = i, so item i becomes [i+1]n{i}.txt, the name each case plants.
    for (size_t i = 0; i < std::size(cases); ++i)
        f.Add("http://h.test/n" + std::to_string(i), "text/plain", "new " + std::to_string(i), i);
    std::vector<std::unique_ptr<HeldFile>> held;
    std::vector<bool> planted;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const fs::path name =
            out / ("[" + std::to_string(i + 1) + "]n" + std::to_string(i) + ".txt");
        const fs::path outside = victim / ("keep" + std::to_string(i));
        planted.push_back(cases[i].plant(name, outside));
        // A case that could not be planted is printed and left out of the checks below.
        if (!planted.back()) std::printf("not tested (needs root): %s\n", cases[i].what);
        // The file under the name itself, when there is one and it can be held open.
        held.push_back(std::make_unique<HeldFile>(name));
    }
    const ExportOutcome outcome = WriteContentChronological(f.items, out.string());
    ASSERT_TRUE(outcome.Complete()) << (outcome.Failures.empty() ? "" : outcome.Failures[0]);
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Only cases that were planted are checked.
        if (!planted[i]) continue;
        SCOPED_TRACE(cases[i].what);
        const fs::path name =
            out / ("[" + std::to_string(i + 1) + "]n" + std::to_string(i) + ".txt");
        const fs::path outside = victim / ("keep" + std::to_string(i));
        struct stat st {};
        // After the export the name must be a plain regular file with one link, owned by this user
        // and without set-user-id or set-group-id bits.
        ASSERT_EQ(::lstat(name.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_mode & (S_ISUID | S_ISGID), 0u);
        EXPECT_EQ(ReadFile(name), "new " + std::to_string(i));
        if (cases[i].outsideExists) {
            EXPECT_EQ(ReadFile(outside), "precious");
        } else {
            // A link's missing target must still be missing: the export did not write through the
            // dangling link.
            EXPECT_FALSE(fs::exists(outside)) << "a link's target was made";
        }
        // A file that stood under the name itself was put aside, not written over.
        if (cases[i].ownBytes) {
            ASSERT_GE(held[i]->fd, 0);
            EXPECT_EQ(held[i]->Bytes(), "precious");
        }
    }
}

TEST(GridExportContent, ABodyCutShortOverAnEarlierFileIsRemovedNotLeftMixed) {
    // Written over, a body cut short by a full disk would leave the new bytes followed by the
    // rest of the old ones: a file that looks whole.
    TempFolder folder;
    const fs::path file = folder.Path() / "h.test" / "large.txt";
    fs::create_directory(folder.Path() / "h.test");
    // The earlier file holds 10000 bytes, and the new body is 20000.
    ASSERT_TRUE(testsupport::WriteFile(file, std::string(10000, 'o')));
    Fixture f;
    f.Add("http://h.test/large.txt", "text/plain", std::string(20000, 'x'), 1);
    // The 12000-byte limit lies between the two sizes, so the write gets past the old length and
    // then fails.
    const ExportOutcome outcome = WriteTreeWithFileSizeLimit(f.items, folder.Path(), 12000);
    EXPECT_EQ(outcome.FilesWritten, 0u);
    EXPECT_EQ(outcome.FilesFailed, 1u);
    // Nothing at all may stay under the name, neither the old file nor the new bytes; the message
    // shows how many bytes are left.
    EXPECT_FALSE(fs::exists(file)) << ReadFile(file).size() << " bytes left";
}

TEST(GridExportContent, FailedBodiesAreCountedNamedAndTheRestWritten) {
    TempFolder folder;
    // A file where a folder must go, and a folder where a file must go.
    std::ofstream(folder.Path() / "blocked.test") << "a file";
    // A folder stands where the file taken.html must go.
    fs::create_directories(folder.Path() / "ok.test" / "taken.html");
    Fixture f;
    f.Add("http://ok.test/first.html", "text/html", "1", 1);
    f.Add("http://blocked.test/x.html", "text/html", "2", 2);
    f.Add("http://ok.test/taken.html", "text/html", "3", 3);
    f.Add("http://ok.test/last.html", "text/html", "4", 4);
    const ExportOutcome outcome = WriteContentStructure(f.items, folder.Path().string());
    EXPECT_FALSE(outcome.Complete());
    // The first and last items are still written, around the two that fail.
    EXPECT_EQ(outcome.FilesWritten, 2u);
    EXPECT_EQ(outcome.FilesFailed, 2u);
    ASSERT_EQ(outcome.Failures.size(), 2u);
    // Failures are in list order, each starting with its path under the chosen folder and ": ".
    EXPECT_TRUE(outcome.Failures[0].starts_with("blocked.test/x.html: ")) << outcome.Failures[0];
    EXPECT_TRUE(outcome.Failures[1].starts_with("ok.test/taken.html: ")) << outcome.Failures[1];
    EXPECT_EQ(ReadFile(folder.Path() / "ok.test" / "last.html"), "4");

    // A chosen folder that does not exist fails the whole export with an Error and no file.
    const ExportOutcome missing = WriteContentChronological(f.items, "/no/such/folder/here");
    EXPECT_FALSE(missing.Error.empty());
    EXPECT_EQ(missing.FilesWritten, 0u);
}

TEST(GridExportContent, ABodyCutShortByAFullDiskIsRemovedNotLeftHalf) {
    Fixture f;
    f.Add("http://h.test/small.txt", "text/plain", "fits", 1);
    f.Add("http://h.test/large.txt", "text/plain", std::string(20000, 'x'), 2);
    TempFolder folder;
    // The limit of 4096 bytes lets "fits" (4 bytes) through and stops the 20000-byte body
    // part-way.
    const ExportOutcome outcome = WriteTreeWithFileSizeLimit(f.items, folder.Path(), 4096);
    EXPECT_EQ(outcome.FilesWritten, 1u);
    EXPECT_EQ(outcome.FilesFailed, 1u);
    ASSERT_EQ(outcome.Failures.size(), 1u);
    EXPECT_TRUE(outcome.Failures[0].starts_with("h.test/large.txt: ")) << outcome.Failures[0];
    // The listing shows no part of large.txt left behind.
    EXPECT_EQ(ListTree(folder.Path()), (std::vector<std::string>{"h.test/", "h.test/small.txt"}));
}

TEST(GridExportContent, CancelKeepsWhatWasWrittenAndStops) {
    Fixture f;
    for (int i = 0; i < 10; ++i) f.Add("http://h.test/" + std::to_string(i), "text/plain", "b", i);
    TempFolder folder;
    const ExportOutcome outcome = WriteContentChronological(
        f.items, folder.Path().string(),
        [](size_t done, size_t total) { return done < 4 && total == 10; });
    EXPECT_TRUE(outcome.Cancelled);
    EXPECT_EQ(outcome.FilesWritten, 4u);
    // Exactly the four written files are kept after cancelling.
    EXPECT_EQ(ListTree(folder.Path()).size(), 4u);
}

TEST(GridExportContent, RealCapturesWriteEveryBodyByteForByte) {
    // Items loaded from the HAR captures in the shared data folder.
    const auto owned = LoadHarItems(std::string(TW_SHARED_DATA_DIR) + "/har");
    // These floors make sure the captures hold enough items and bodies for the comparison to mean
    // something.
    ASSERT_GT(owned.size(), 100u);
    std::vector<HttpItem*> items;
    size_t withBody = 0;
    for (const auto& item : owned) {
        items.push_back(item.get());
        if (item->ResponseContentSize > 0) ++withBody;
    }
    ASSERT_GT(withBody, 50u);

    TempFolder flat;
    const ExportOutcome chrono = WriteContentChronological(items, flat.Path().string());
    ASSERT_TRUE(chrono.Complete()) << (chrono.Failures.empty() ? chrono.Error : chrono.Failures[0]);
    EXPECT_EQ(chrono.FilesWritten, withBody);
    std::vector<HttpItem*> ordered = items;
    // A stable sort on start time keeps list order for equal times, which the numbers checked
    // below rely on.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const HttpItem* a, const HttpItem* b) { return CompareByStartTime(a, b); });
    size_t compared = 0;
    for (const auto& entry : fs::directory_iterator(flat.Path())) {
        const std::string name = entry.path().filename().string();
        ASSERT_TRUE(entry.is_regular_file()) << name;
        ASSERT_EQ(name.front(), '[') << name;
        // stoul stops at the first non-digit, so "[12]x.html" gives 12, the item's place in start
        // order counting from 1.
        const size_t number = std::stoul(name.substr(1));
        ASSERT_GE(number, 1u);
        ASSERT_LE(number, ordered.size());
        std::string body;
        // The expected body is every content packet joined in order.
        for (const ContentPacket& p : ordered[number - 1]->ResponseContent)
            body.append(reinterpret_cast<const char*>(p.Data()), static_cast<size_t>(p.Size));
        EXPECT_EQ(ReadFile(entry.path()), body) << name;
        ++compared;
    }
    // Every body was compared once, so the folder holds exactly one file for each item with a
    // body.
    EXPECT_EQ(compared, withBody);

    TempFolder tree;
    const ExportOutcome t = WriteContentStructure(items, tree.Path().string());
    ASSERT_TRUE(t.Complete()) << (t.Failures.empty() ? t.Error : t.Failures[0]);
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(tree.Path())) {
        // The tree export never leaves a link in what it writes.
        EXPECT_FALSE(entry.is_symlink());
        if (entry.is_regular_file()) ++files;
    }
    // Items sharing a host and path share a file, written once.
    EXPECT_EQ(t.FilesWritten, files);
    EXPECT_GT(files, 0u);
    // Fewer files than bodies: the captures repeat host and path, and each such name is written
    // once.
    EXPECT_LT(files, withBody);
}

}  // namespace
