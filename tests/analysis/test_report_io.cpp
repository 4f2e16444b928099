// The file writing every export shares: the cell cleaning for HTML and TSV, UTF-8 repair, the
// write-beside-then-rename file and the workbook sheet.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "ExportText.h"
#include "SafeFileWriter.h"
#include "XlsxSheetWriter.h"
#include "../support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so CR and LF bytes come back exactly as written.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// unzip -p prints one archive member's bytes to standard output, and everything read from the pipe
// is collected; pclose runs when the unique_ptr leaves scope. An empty result is read by the tests
// as an unreadable workbook.
std::string Unzip(const fs::path& archive, const char* member) {
    const std::string command = "unzip -p '" + archive.string() + "' " + member;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return {};
    std::string out;
    std::array<char, 4096> buffer;
    // Each fread takes up to 4096 bytes; the loop ends when it returns 0, at the end of the output
    // or on a read error.
    for (size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;)
        out.append(buffer.data(), n);
    return out;
}

// Extends the shared temporary folder with a sorted list of the names directly inside it. Tests
// use it to show that no temporary or partial file is left beside the target, and sorting makes
// the comparison independent of directory order.
struct TempFolder : testsupport::TempFolder {
    TempFolder() : testsupport::TempFolder("tw-report-io") {}
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Escaping does not recognise entities: "&amp;" becomes "&amp;amp;". Single quotes become &#39;.
// The string built with an explicit length 10 keeps its NUL byte, and that byte must pass through
// unchanged.
TEST(ExportText, HtmlEscapingCoversEveryCharacterWithAMeaning) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
        {"a=1&b=\"2\"", "a=1&amp;b=&quot;2&quot;"},
        {"&amp; already", "&amp;amp; already"},
        {std::string("nul\0inside", 10), std::string("nul\0inside", 10)},
    };
    // Streaming the input on failure names the case that broke.
    for (const auto& c : cases) EXPECT_EQ(EscapeHtml(c.in), c.out) << c.in;
}

// A tab, CR or LF each becomes one blank, so "a\r\nb" gives "a  b" with two blanks. Quotes are
// kept as they are, so cells are never quoted.
TEST(ExportText, TsvCellsLoseTabsAndLineBreaksOnly) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"a\tb", "a b"}, {"a\r\nb", "a  b"}, {"\n", " "}, {"a \"b\" c", "a \"b\" c"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CleanTsvCell(c.in), c.out) << c.in;
}

// r is the UTF-8 form of the replacement character. Each rejected byte gets its own r: the
// overlong C0 AF gives two, the surrogate ED A0 80 three, F4 90 80 80 past U+10FFFF four, and E2
// 82 cut short at the end two.
TEST(ExportText, InvalidUtf8IsReplacedAndValidTextKept) {
    const std::string r = "\xEF\xBF\xBD";
    const struct {
        const char* name;
        std::string in, out;
    } cases[] = {
        {"ascii", "abc", "abc"},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"latin-1 byte", "caf\xE9!", "caf" + r + "!"},
        {"stray continuation", "a\x80z", "a" + r + "z"},
        {"cut at the end", "a\xE2\x82", "a" + r + r},
        {"overlong slash", "\xC0\xAF", r + r},
        {"overlong three bytes", "\xE0\x80\xAF", r + r + r},
        {"surrogate", "\xED\xA0\x80", r + r + r},
        {"past U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MakeValidUtf8(c.in), c.out) << c.name;
        // Validation and repair must agree: text is valid exactly when repair leaves it unchanged,
        // and every repaired result must validate.
        EXPECT_EQ(IsValidUtf8(c.in), c.in == c.out) << c.name;
        EXPECT_TRUE(IsValidUtf8(MakeValidUtf8(c.in))) << c.name;
    }
    // With a limit of 2, "a" plus a two-byte é plus "b" comes back as "a" and the whole é, three
    // bytes. The cut falls at a character boundary, not at byte 2.
    EXPECT_EQ(TruncateUtf8("a\xC3\xA9"
                           "b",
                           2),
              "a\xC3\xA9")
        << "never cuts inside a character";
}

// Writes go to a temporary file in the target's own folder, and the parent path is checked. The
// target still reads "old" until Commit. After Commit, out.txt is the only entry.
TEST(SafeFileWriter, CommitReplacesTheTargetAndLeavesNothingElse) {
    TempFolder folder;
    const fs::path target = folder.Path() / "out.txt";
    // The temporary ofstream is destroyed at the end of this statement, so "old" is flushed and
    // closed before the writer opens the target.
    std::ofstream(target) << "old";
    SafeFileWriter writer(target.string());
    ASSERT_TRUE(writer.Open());
    ASSERT_TRUE(writer.Write("new "));
    ASSERT_TRUE(writer.Write("bytes"));
    EXPECT_EQ(Read(target), "old") << "nothing shows at the target before the commit";
    EXPECT_EQ(fs::path(writer.TempPath()).parent_path(), folder.Path());
    ASSERT_TRUE(writer.Commit()) << writer.Error();
    EXPECT_EQ(Read(target), "new bytes");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out.txt"});
}

TEST(SafeFileWriter, DroppedOrFailedWritersLeaveTheTargetAsItWas) {
    TempFolder folder;
    const fs::path target = folder.Path() / "out.txt";
    std::ofstream(target) << "old";
    {
        SafeFileWriter dropped(target.string());
        ASSERT_TRUE(dropped.Open());
        // The result of Write is ignored; what matters is that destroying the writer without
        // Commit leaves the target and removes its temporary file.
        dropped.Write("half");
    }
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out.txt"});

    // A file size limit fails the write at the flush, as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    SafeFileWriter full(target.string());
    ASSERT_TRUE(full.Open());
    // Only the soft limit drops to 1000 bytes and the hard limit stays, so the old limit can be
    // restored afterwards.
    struct rlimit small = old;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The 5000 bytes exceed the 1000-byte limit. The test expects the failure to surface at
    // Commit, reported through Error().
    full.Write(std::string(5000, 'x'));
    const bool committed = full.Commit();
    // The limit and the signal setting are restored before any check, so a failed expectation
    // cannot leave them in force.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(committed);
    EXPECT_NE(full.Error().find("File too large"), std::string::npos) << full.Error();
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out.txt"});
}

// A failed Open reports the system's error text. Write and Commit on a writer that never opened
// both return false too. An empty path gives the same "Is a directory" text as a trailing slash.
TEST(SafeFileWriter, TargetsThatCannotBeWrittenSayWhy) {
    TempFolder folder;
    const struct {
        const char* name;
        std::string path;
        const char* error;
    } cases[] = {
        {"missing folder", (folder.Path() / "no" / "out.txt").string(), "No such file"},
        {"a folder as target", folder.Path().string() + "/", "Is a directory"},
        {"an empty path", "", "Is a directory"},
    };
    for (const auto& c : cases) {
        SafeFileWriter writer(c.path);
        EXPECT_FALSE(writer.Open()) << c.name;
        EXPECT_NE(writer.Error().find(c.error), std::string::npos)
            << c.name << ": " << writer.Error();
        EXPECT_FALSE(writer.Write("x")) << c.name;
        EXPECT_FALSE(writer.Commit()) << c.name;
    }
    // Renaming over a folder fails after everything was written: the new file goes again.
    fs::create_directory(folder.Path() / "taken");
    std::ofstream(folder.Path() / "taken" / "inside") << "x";
    SafeFileWriter writer((folder.Path() / "taken").string());
    ASSERT_TRUE(writer.Open());
    writer.Write("bytes");
    EXPECT_FALSE(writer.Commit());
    EXPECT_FALSE(writer.Error().empty());
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"taken"});
}

// Setting umask 022 makes the expected mode predictable: the committed file must end up 0644,
// readable by all, rather than owner-only.
TEST(SafeFileWriter, NewFileGetsTheUsualPermissions) {
    TempFolder folder;
    const mode_t old = umask(022);
    SafeFileWriter writer((folder.Path() / "out.txt").string());
    ASSERT_TRUE(writer.Open());
    ASSERT_TRUE(writer.Commit());
    // The umask is restored before the checks so it cannot leak into other tests.
    umask(old);
    struct stat info {};
    ASSERT_EQ(stat((folder.Path() / "out.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// A leading "=" stays an inline string with no <f> element. Latin-1 é is replaced and <&> is
// escaped. An empty text writes no C1 cell at all. 40000 characters are cut to 32767, and byte
// 0x01 is written as _x0001_.
TEST(XlsxSheetWriter, TextsStayStringsValidAndWithinTheCellLimit) {
    TempFolder folder;
    const fs::path target = folder.Path() / "book.xlsx";
    XlsxSheetWriter sheet(target.string());
    ASSERT_TRUE(sheet.Open()) << sheet.Error();
    ASSERT_TRUE(sheet.WriteString(0, 0, "=SUM(1,2)"));
    ASSERT_TRUE(sheet.WriteString(0, 1, "caf\xE9 <&>"));
    ASSERT_TRUE(sheet.WriteString(0, 2, ""));
    ASSERT_TRUE(sheet.WriteString(2, 0, std::string(40000, 'y')));
    ASSERT_TRUE(sheet.WriteString(2, 1, "ctl\x01"));
    // Like the plain writer, the workbook appears at the target only at Commit.
    EXPECT_FALSE(fs::exists(target)) << "nothing at the target before the commit";
    ASSERT_TRUE(sheet.Commit()) << sheet.Error();
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"book.xlsx"});

    const std::string xml = Unzip(target, "xl/worksheets/sheet1.xml");
    ASSERT_FALSE(xml.empty());
    EXPECT_EQ(xml.find("<f>"), std::string::npos);
    EXPECT_NE(xml.find("<c r=\"A1\" t=\"inlineStr\"><is><t>=SUM(1,2)</t></is></c>"),
              std::string::npos);
    EXPECT_NE(xml.find("<t>caf\xEF\xBF\xBD &lt;&amp;&gt;</t>"), std::string::npos);
    EXPECT_EQ(xml.find("r=\"C1\""), std::string::npos) << "an empty text leaves the cell empty";
    EXPECT_NE(xml.find("<t>" + std::string(32767, 'y') + "</t>"), std::string::npos);
    EXPECT_NE(xml.find("<t>ctl_x0001_</t>"), std::string::npos);
    EXPECT_TRUE(IsValidUtf8(xml));
}

// kMaxRows and kMaxColumns are the first indices past the sheet, so indices start at 0. Rows must
// not go backwards: row 4 after row 5 fails. Once any write is rejected the writer stays failed,
// Commit fails and the folder stays empty.
TEST(XlsxSheetWriter, CellsOutsideTheSheetOrOutOfOrderFailAndLeaveNoFile) {
    TempFolder folder;
    const struct {
        const char* name;
        uint32_t firstRow, secondRow;
        uint16_t column;
    } cases[] = {
        {"row past the last", 0, XlsxSheetWriter::kMaxRows, 0},
        {"column past the last", 0, 1, XlsxSheetWriter::kMaxColumns},
        {"row above one written", 5, 4, 0},
    };
    for (const auto& c : cases) {
        const fs::path target = folder.Path() / "book.xlsx";
        XlsxSheetWriter sheet(target.string());
        ASSERT_TRUE(sheet.Open());
        ASSERT_TRUE(sheet.WriteString(c.firstRow, 0, "a"));
        EXPECT_FALSE(sheet.WriteString(c.secondRow, c.column, "b")) << c.name;
        EXPECT_FALSE(sheet.Error().empty()) << c.name;
        // Row firstRow+100 is inside the sheet and after the first row, so its failure can only
        // come from the earlier rejection.
        EXPECT_FALSE(sheet.WriteString(c.firstRow + 100, 0, "c")) << c.name << ": stays failed";
        EXPECT_FALSE(sheet.Commit()) << c.name;
        EXPECT_TRUE(folder.Entries().empty()) << c.name;
    }
    // Opening a workbook in a missing folder reports the system's error text, like the plain
    // writer.
    XlsxSheetWriter missing((folder.Path() / "no" / "book.xlsx").string());
    EXPECT_FALSE(missing.Open());
    EXPECT_NE(missing.Error().find("No such file"), std::string::npos) << missing.Error();
}

}  // namespace
