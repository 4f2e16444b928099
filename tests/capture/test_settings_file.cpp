/*
 * Tests for reading and writing settings files, for the pre-parse nesting checks on XML and JSON
 * text, and for working out the settings folder from PROGRAMDATA or SHGetFolderPathA. Each test
 * gets a fresh folder from SettingsFileTest, which is removed afterwards. A file that is bad,
 * missing or unreadable must leave the loaded document byte-for-byte unchanged. A save must
 * replace the whole file and must never create folders. SettingsFolderTest puts PROGRAMDATA back
 * exactly as it was, so later tests see the caller's environment.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "AppSettings.h"
#include "SettingsXmlDepth.h"
#include "tw_shlobj.h"

namespace fs = std::filesystem;

namespace {

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the XXXXXX in the buffer in place, so after the call pattern holds
        // the name of the folder it created.
        std::string pattern = (fs::temp_directory_path() / "tw-settings-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        // One folder right under the temporary folder: removing it removes all the test made.
        // A name built from a parameterised test's name ("Case/0") made two, and left one.
        ASSERT_EQ(m_dir.parent_path(), fs::temp_directory_path());
    }
    void TearDown() override {
        // m_dir stays empty when SetUp failed before assigning it, and then there is nothing to
        // remove.
        if (!m_dir.empty()) fs::remove_all(m_dir);
    }

    std::string Write(const std::string& name, const std::string& bytes) {
        std::string path = (m_dir / name).string();
        // Binary mode writes CR, LF, NUL and high bytes exactly as given. The temporary stream is
        // closed at the end of the statement, so the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    static std::string Read(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    fs::path m_dir;
};

// Built from the Reset defaults plus one modifier and HttpsMode 1, so it differs from the
// defaults; a load that replaced or merged anything would show up in ToXmlString.
AppSettings UserDocument() {
    AppSettings s;
    s.Reset();
    HttpModifierRule modifier;
    modifier.Name = "strip cookies";
    modifier.ModifyHeaders = {{"^Cookie:.*$", ""}};
    s.HttpModifiers.push_back(modifier);
    s.HttpsMode = 1;
    return s;
}

// Puts depth empty <a> elements inside the root, which gives a total depth of depth + 1; for
// example, Nested(2) builds <TracewellPro><a><a></a></a></TracewellPro>.
std::string Nested(size_t depth) {
    std::string text = "<?xml version=\"1.0\" ?>\n<TracewellPro>";
    for (size_t i = 0; i < depth; ++i) text += "<a>";
    for (size_t i = 0; i < depth; ++i) text += "</a>";
    return text + "</TracewellPro>\n";
}

// Files that must leave the document exactly as it was.
struct BadFileCase {
    const char* name;
    std::string bytes;
};

class SettingsBadFileTest : public SettingsFileTest,
                            public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(SettingsBadFileTest, LeavesDocumentUnchanged) {
    AppSettings s = UserDocument();
    const std::string before = s.ToXmlString();
    // Only the document is compared: whatever LoadFromFile does with the bad bytes, no field may
    // change.
    s.LoadFromFile(Write("settings.xml", GetParam().bytes));
    EXPECT_EQ(s.ToXmlString(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsBadFileTest,
    ::testing::Values(
        BadFileCase{"Empty", ""}, BadFileCase{"Blanks", "  \n\t\n"},
        BadFileCase{"Unclosed", "<?xml version=\"1.0\" ?>\n<TracewellPro><HttpFilter>\n"},
        BadFileCase{"MismatchedTags", "<TracewellPro><HttpFilter></Bookmark></TracewellPro>"},
        BadFileCase{"UnterminatedAttribute", "<TracewellPro><HttpFilter><Rule Name=\"abc"},
        BadFileCase{"BadEntity",
                    "<TracewellPro><HttpFilter><Rule Name=\"&#xZZ;\"/></HttpFilter>"
                    "</TracewellPro>"},
        // The text ends inside a four-byte UTF-8 sequence (the declaration without encoding
        // makes TinyXML read UTF-8): it steps over the whole sequence, past the end of the text,
        // unless the loader pads it.
        BadFileCase{"TruncatedUtf8AtEnd",
                    "<?xml version=\"1.0\" ?><TracewellPro><HttpFilter><Rule Name=\"\xF0"},
        BadFileCase{"TruncatedUtf8InText", "<?xml version=\"1.0\" ?><TracewellPro>x\xF0"},
        BadFileCase{"BinaryGarbage", std::string("\x00\xFF\xFE<\x01\x02>\x00\x80", 9)},
        BadFileCase{"DeeplyNested", Nested(200000)},
        BadFileCase{"DeeplyNestedUnclosed",
                    [] {
                        std::string text;
                        // 200000 opening tags with no root element and no closing tag at all.
                        for (int i = 0; i < 200000; ++i) text += "<a>";
                        return text;
                    }()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFileTest, MissingFileOrDirectoryLeavesDocumentUnchanged) {
    AppSettings s = UserDocument();
    const std::string before = s.ToXmlString();
    // Covers three cases: a file that does not exist, a path that names a folder, and an empty
    // path.
    s.LoadFromFile((m_dir / "absent.xml").string());
    s.LoadFromFile(m_dir.string());
    s.LoadFromFile("");
    EXPECT_EQ(s.ToXmlString(), before);
}

TEST_F(SettingsFileTest, SaveWritesTheDocumentTextAndLoadsBack) {
    const AppSettings written = UserDocument();
    const std::string path = (m_dir / "export.xml").string();
    // Writing a longer file first makes sure the save truncates; leftover trailing bytes would
    // make Read differ from the document text.
    Write("export.xml", "an older, longer file that must be replaced entirely ............");
    written.SaveToFile(path);
    EXPECT_EQ(Read(path), written.ToXmlString());

    AppSettings read;
    read.LoadFromFile(path);
    // The round trip must reproduce the document exactly, including the header pattern with its
    // anchors.
    EXPECT_EQ(read.ToXmlString(), written.ToXmlString());
    ASSERT_EQ(read.HttpModifiers.size(), 1u);
    EXPECT_EQ(read.HttpModifiers[0].ModifyHeaders[0].Regex, "^Cookie:.*$");
}

TEST_F(SettingsFileTest, SaveToUnwritablePathWritesNothing) {
    // A folder that is missing is not made on the way.
    UserDocument().SaveToFile((m_dir / "no-such-dir" / "settings.xml").string());
    EXPECT_FALSE(fs::exists(m_dir / "no-such-dir"));
    // A path naming a folder leaves the folder and what it holds as they were.
    fs::create_directory(m_dir / "folder");
    const std::string inside = Write("folder/kept.xml", "kept");
    UserDocument().SaveToFile((m_dir / "folder").string());
    EXPECT_TRUE(fs::is_directory(m_dir / "folder"));
    EXPECT_EQ(Read(inside), "kept");
    // No path: nothing appears in the working folder either.
    const fs::path before = fs::current_path();
    // This changes the process's working folder, and it is put back before any assertion can end
    // the test.
    fs::current_path(m_dir);
    UserDocument().SaveToFile("");
    fs::current_path(before);
    // std::distance counts the folder's entries; a value of 1 means neither no-such-dir nor any
    // file from the empty path was created.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1)
        << "only the folder made above";
}

TEST_F(SettingsFileTest, LoadsCrLfFileAndKeepsEscapedCarriageReturns) {
    AppSettings s;
    s.LoadFromFile(
        Write("settings.xml",
              "<?xml version=\"1.0\" ?>\r\n<TracewellPro>\r\n    <AutoResponder>\r\n"
              "        <Rule Name=\"r\" ResponseHeader=\"HTTP/1.1 200 OK&#x0D;&#x0A;\" />\r\n"
              "    </AutoResponder>\r\n</TracewellPro>\r\n"));
    ASSERT_EQ(s.AutoResponders.size(), 1u);
    // The raw CR LF pairs are only line ends between elements. The escaped CR and LF inside the
    // attribute must come through as a real "\r\n" in the value.
    EXPECT_EQ(s.AutoResponders[0].ResponseHeader, "HTTP/1.1 200 OK\r\n");
}

TEST_F(SettingsFileTest, LoadsFileWithByteOrderMarkAndUtf8Text) {
    AppSettings s;
    s.LoadFromFile(Write("settings.xml",
                         "\xEF\xBB\xBF<?xml version=\"1.0\" ?>\n<TracewellPro><Bookmark>"
                         "<Rule Name=\"gr\xC3\xBC\xC3\x9F\"/></Bookmark></TracewellPro>\n"));
    ASSERT_EQ(s.Bookmarks.size(), 1u);
    // The byte order mark is skipped, and the UTF-8 bytes of the name are kept exactly as stored.
    EXPECT_EQ(s.Bookmarks[0].Name, "gr\xC3\xBC\xC3\x9F");
}

TEST_F(SettingsFileTest, ModeratelyNestedForeignContentStillLoads) {
    // Nesting below the limit is accepted; the deep foreign element is simply not a section.
    std::string text = Nested(kMaxSettingsXmlDepth - 2);
    text.insert(text.find("<TracewellPro>") + 14, "<HttpFilter><Rule Name=\"kept\"/></HttpFilter>");
    AppSettings s;
    s.LoadFromFile(Write("settings.xml", text));
    ASSERT_EQ(s.HttpFilters.size(), 1u);
    EXPECT_EQ(s.HttpFilters[0].Name, "kept");
}

struct DepthCase {
    const char* name;
    std::string text;
    size_t limit;
    bool within;
};

class XmlNestingTest : public ::testing::TestWithParam<DepthCase> {};

TEST_P(XmlNestingTest, CountsOpenElements) {
    // Within means the deepest point of open elements, counting self-closing ones, stays at or
    // below the limit. For example, a, b, c reaches 3, which is at the limit of 3. In the quoted
    // case, "/>" inside an attribute does not close anything, so a, b, c reach 3, which is over 2.
    // Stray closes at depth zero stay at zero, so the later a, b, c still reach 3.
    EXPECT_EQ(XmlNestingWithin(GetParam().text, GetParam().limit), GetParam().within);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XmlNestingTest,
    ::testing::Values(
        DepthCase{"AtLimit", "<a><b><c/></b></a>", 3, true},
        DepthCase{"OverLimit", "<a><b><c><d/></c></b></a>", 3, false},
        DepthCase{"SiblingsDoNotAddUp", "<a><b/><b/><b/><b></b><b/></a>", 2, true},
        DepthCase{"CommentTagsIgnored", "<a><!-- <b><c><d> --></a>", 1, true},
        DepthCase{"CdataIgnored", "<a><![CDATA[<b><c><d>]]></a>", 1, true},
        DepthCase{"QuotedSlashGreaterIsNotAClose", "<a x=\"/>\"><b y='/>'><c/></b></a>", 2, false},
        DepthCase{"DeclarationIgnored", "<?xml version=\"1.0\" ?><!DOCTYPE x><a/>", 1, true},
        DepthCase{"UnclosedOpensCount", "<a><b><c><d>", 3, false},
        DepthCase{"StrayClosesDoNotGoNegative", "</x></x></x><a><b><c>", 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

class JsonNestingTest : public ::testing::TestWithParam<DepthCase> {};

TEST_P(JsonNestingTest, CountsOpenArraysAndObjects) {
    EXPECT_EQ(JsonNestingWithin(GetParam().text, GetParam().limit), GetParam().within);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonNestingTest,
    ::testing::Values(
        DepthCase{"AtLimit", "{\"a\":[{\"b\":1}]}", 3, true},
        DepthCase{"OverLimit", "[[[[1]]]]", 3, false},
        DepthCase{"SiblingsDoNotAddUp", "[[1],[2],{},{\"x\":[]}]", 3, true},
        DepthCase{"BracketsInStringsIgnored", "[\"[[[[\", \"{{{{\"]", 1, true},
        DepthCase{"EscapedQuoteStaysInString", "[\"\\\"[[[[\"]", 1, true},
        DepthCase{"CommentsIgnored", "[1 // [[[[\n, 2 /* {{{{ */]", 1, true},
        DepthCase{"UnclosedOpensCount", "[[[[", 3, false},
        DepthCase{"StrayClosesDoNotGoNegative", "]]]]}}[[[", 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

class SettingsFolderTest : public SettingsFileTest {
protected:
    void SetUp() override {
        SettingsFileTest::SetUp();
        const char* old = std::getenv("PROGRAMDATA");
        // Remembers whether PROGRAMDATA was set at all, so that TearDown can tell "set to empty"
        // apart from "unset".
        m_hadOld = old != nullptr;
        if (old) m_old = old;
    }
    void TearDown() override {
        if (m_hadOld)
            ::setenv("PROGRAMDATA", m_old.c_str(), 1);
        else
            ::unsetenv("PROGRAMDATA");
        SettingsFileTest::TearDown();
    }
    bool m_hadOld = false;
    std::string m_old;
};

TEST_F(SettingsFolderTest, FolderIsUnderProgramDataAndIsCreated) {
    ::setenv("PROGRAMDATA", (m_dir.string() + "//").c_str(), 1);
    // The trailing "//" must not appear in the result: only one slash separates the folder from
    // TracewellPro.
    const std::string expected = m_dir.string() + "/TracewellPro";
    EXPECT_EQ(GetSettingsFolder(), expected);
    EXPECT_TRUE(fs::is_directory(expected));
    // A second call with the folder already present returns the same path.
    EXPECT_EQ(GetSettingsFolder(), expected);  // an existing folder is not an error
    EXPECT_EQ(AppSettings().GetFilePath(), expected + "/settings.xml");
}

TEST_F(SettingsFolderTest, SettingsFileInFolderLoads) {
    ::setenv("PROGRAMDATA", m_dir.string().c_str(), 1);
    AppSettings written = UserDocument();
    // The save and the load go through the same GetFilePath, so the file written under PROGRAMDATA
    // is the one that is read back.
    written.SaveToFile(written.GetFilePath());
    AppSettings read;
    read.LoadFromFile(read.GetFilePath());
    EXPECT_EQ(read.ToXmlString(), written.ToXmlString());
}

TEST_F(SettingsFolderTest, WithoutProgramDataTheSystemFolderIsUsed) {
    ::unsetenv("PROGRAMDATA");
    char path[MAX_PATH];
    // With PROGRAMDATA unset, and again when it is set to empty, the common app data folder
    // resolves to /var/lib, even with CSIDL_FLAG_CREATE added.
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, path), S_OK);
    EXPECT_STREQ(path, "/var/lib");
    ::setenv("PROGRAMDATA", "", 1);
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path),
              S_OK);
    EXPECT_STREQ(path, "/var/lib");
}

TEST_F(SettingsFolderTest, UnnamedFolderGivesNoPathAtAll) {
    // A path that does not fit: the folder cannot be named, and the document must not fall back
    // to a "settings.xml" somewhere else.
    ::setenv("PROGRAMDATA", ("/" + std::string(MAX_PATH, 'x')).c_str(), 1);
    // The buffer starts out non-empty so that the test can see the failing call clear it. The
    // value "/" followed by MAX_PATH characters is MAX_PATH + 1 characters long, so it cannot fit
    // in the buffer.
    char path[MAX_PATH] = "unchanged";
    EXPECT_TRUE(FAILED(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, path)));
    EXPECT_STREQ(path, "");
    EXPECT_EQ(GetSettingsFolder(), "");
    // An unnamed folder must give an empty file path, not a bare "settings.xml" that would be
    // resolved against the working folder.
    EXPECT_EQ(AppSettings().GetFilePath(), "");
}

TEST(SHGetFolderPathTest, OtherFoldersAndNullBufferAreInvalid) {
    char path[MAX_PATH];
    // A different folder id is rejected, and so is a null output buffer, each with E_INVALIDARG.
    EXPECT_EQ(SHGetFolderPathA(nullptr, 0x001A /* per-user app data */, nullptr, 0, path),
              E_INVALIDARG);
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, nullptr), E_INVALIDARG);
}

}  // namespace
