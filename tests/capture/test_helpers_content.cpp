/*
 * Checks the helpers that work on captured bodies. A body is a list of packets built with
 * AppendContentPacket, and the helpers sniff it for binary bytes, join it into text, render it as
 * a capped hex dump, and write item headers and bodies to streams and files. Sniffing looks only
 * at a bounded prefix, so several cases plant a control byte just inside or just outside that
 * window to pin its edge. Small builders make packet lists, unsigned byte views and strings with
 * one byte placed at a given offset.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "HttpHelpers.h"

namespace {

// Appends each string as one packet, in order; an empty string still becomes its own packet, which
// the budget cases rely on.
ContentPacketList MakeList(std::initializer_list<std::string> packets) {
    ContentPacketList list;
    for (const std::string& p : packets) {
        AppendContentPacket(p.data(), static_cast<int32_t>(p.size()), list);
    }
    return list;
}

// Views the string's bytes as unsigned; the string must outlive the pointer.
const uint8_t* U8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// An index at or past the end leaves the string all 'a'.
std::string WithByteAt(size_t size, size_t at, char byte) {
    std::string s(size, 'a');
    if (at < size) s[at] = byte;
    return s;
}

struct TextDataCase {
    const char* name;
    std::string bytes;
    bool text;
};

TEST(ContentHelpersTest, IsTextData) {
    // The rows show the text rule. Bytes 0x01–0x08, 0x0E–0x1F and DEL fail. NUL, tab, LF, VT, FF,
    // CR and every byte from 0x80 up pass. Only the first 1024 bytes are examined, so index 1023
    // counts and index 1024 does not.
    const TextDataCase cases[] = {
        {"empty", "", true},
        {"UTF-8 text", "caf\xc3\xa9 \xe4\xb8\xad\r\n\t\v\f", true},
        {"NUL passes", std::string("a\0b", 3), true},
        {"escape fails", "color \x1b[0m", false},
        {"0x01 fails", "\x01", false},
        {"0x08 fails", "\x08", false},
        {"0x0E fails", "\x0e", false},
        {"0x1F fails", "\x1f", false},
        {"DEL fails", "\x7f", false},
        {"0x80 and 0xFF pass", "\x80\xff", true},
        {"escape at byte 1023 counts", WithByteAt(2000, 1023, 0x1b), false},
        {"escape at byte 1024 does not count", WithByteAt(2000, 1024, 0x1b), true},
    };
    for (const TextDataCase& c : cases) {
        EXPECT_EQ(IsTextData(U8(c.bytes), c.bytes.size()), c.text) << c.name;
    }
}

TEST(ContentHelpersTest, IsTextContentSamplesAboutTheFirstKilobyte) {
    // An empty list has nothing binary in it and counts as text.
    EXPECT_TRUE(IsTextContent({}));
    EXPECT_TRUE(IsTextContent(MakeList({"abc", "def"})));
    EXPECT_FALSE(IsTextContent(MakeList({"abc", "\x01"})));
    // 1000 + 100 bytes tested: the budget is used up, so the third packet is never looked at.
    EXPECT_TRUE(IsTextContent(MakeList({std::string(1000, 'a'), std::string(100, 'b'), "\x01"})));
    // A packet is tested on its own first 1024 bytes, not on the rest of the budget.
    EXPECT_FALSE(IsTextContent(MakeList({std::string(1000, 'a'), WithByteAt(200, 150, 0x02)})));
    // Empty packets use no budget.
    EXPECT_FALSE(IsTextContent(MakeList({"", "", "\x03"})));
}

TEST(ContentHelpersTest, ContentToText) {
    EXPECT_EQ(ContentToText({}), "");
    // Packets are joined as they are, and an empty packet adds nothing.
    EXPECT_EQ(ContentToText(MakeList({"Hello, ", "", "world"})), "Hello, world");
    EXPECT_EQ(ContentToText(MakeList({"text first", "\x01\x02 binary"})), "")
        << "a later binary packet empties the whole text";
    // Binary beyond a packet's first 1024 bytes is not seen.
    const std::string late = WithByteAt(3000, 2000, 0x01);
    EXPECT_EQ(ContentToText(MakeList({late})), late);
    const std::string nul("a\0b", 3);
    EXPECT_EQ(ContentToText(MakeList({nul})), nul) << "NUL bytes are kept";
}

std::string HexLine(const std::string& hex, const std::string& chars) {
    // Sixteen bytes as "XX " fill 48 columns, so the bar sits at column 48 and the characters
    // start at 50. Each line fills 66 columns before the CRLF, which makes it 68 characters.
    std::string line(66, ' ');
    line.replace(0, hex.size(), hex);
    line[48] = '|';
    line.replace(50, chars.size(), chars);
    return line + "\r\n";
}

TEST(ContentHelpersTest, HexDumpBytes) {
    // A null pointer or a zero length gives an empty dump.
    EXPECT_EQ(HexDumpBytes(nullptr, 4), "");
    EXPECT_EQ(HexDumpBytes(U8("x"), 0), "");

    const std::string sixteen = "0123456789ABCDEF";
    // A full 16-byte line is followed by an extra line with no bytes, padded to the same 68
    // characters.
    EXPECT_EQ(
        HexDumpBytes(U8(sixteen), 16),
        HexLine("30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46", sixteen) + HexLine("", ""));

    const std::string mixed("A\0\x7f~ \xff\x1f", 7);
    // Hex digits are upper case, and only printable ASCII shows as itself; NUL, DEL, 0xFF and 0x1F
    // become blanks.
    EXPECT_EQ(HexDumpBytes(U8(mixed), mixed.size()), HexLine("41 00 7F 7E 20 FF 1F", "A  ~   "));

    const std::string seventeen(17, 'z');
    const std::string dump = HexDumpBytes(U8(seventeen), 17);
    // Seventeen bytes give one full line and a one-byte line, with no empty line after it because
    // the last line is not full.
    ASSERT_EQ(dump.size(), 2 * 68u);
    EXPECT_EQ(dump.substr(68), HexLine("7A", "z"));
}

TEST(ContentHelpersTest, ContentToHexStopsAfterTheLimit) {
    EXPECT_EQ(ContentToHex({}), "");
    const std::string notice =
        "\r\n\r\nThe data is too large to view in the HEX viewer. You can save the HTTP content "
        "to a file and view it in an external viewer.\r\n";

    const ContentPacketList two = MakeList({std::string(32768, 'a'), std::string(32768, 'b')});
    const std::string hex = ContentToHex(two);
    // 32768 bytes make 2048 full lines plus the extra empty one, 2049 × 68 characters. That passes
    // the limit, so the notice is appended and the second packet is never rendered.
    EXPECT_EQ(hex.size(), 2049 * 68 + notice.size());
    EXPECT_EQ(hex.substr(2049 * 68), notice);
    EXPECT_EQ(hex.find("62"), std::string::npos) << "the second packet is skipped";

    // Small packets: each rendered with its own trailing line, no notice.
    const std::string small = ContentToHex(MakeList({"ab", "c"}));
    // Each packet starts its own dump, so "c" begins a new line rather than continuing the line of
    // "ab".
    EXPECT_EQ(small, HexLine("61 62", "ab") + HexLine("63", "c"));

    // 964 bytes render to 61 lines (4148 chars); 15 such packets stay under 65536, the 16th
    // passes it and the 17th is skipped.
    ContentPacketList many;
    const std::string piece(964, 'm');
    for (int i = 0; i < 17; ++i) AppendContentPacket(piece.data(), 964, many);
    const std::string manyHex = ContentToHex(many);
    // Fifteen packets reach 15 × 4148 = 62220 characters and the sixteenth brings the total to
    // 66368, past 65536. The output therefore holds 16 packets of 61 lines, then the notice.
    EXPECT_EQ(manyHex.size(), 16 * 61 * 68 + notice.size());
}

TEST(ContentHelpersTest, WriteItemToFileParts) {
    HttpItem item;
    // The header is written only up to its NUL, so "hidden" appears in no expected output.
    item.RequestHeader = std::string("REQ\r\n\0hidden", 12);
    item.ResponseHeader = "RESP\r\n";
    AppendContentPacket("rq", 2, item.RequestContent);
    AppendContentPacket("rs1", 3, item.ResponseContent);
    AppendContentPacket("rs2", 3, item.ResponseContent);

    struct Case {
        bool headers, content;
        std::string expected;
    };
    // A CRLF between the request part and the response part is written in every combination, so
    // with both flags off the output is that one break.
    const Case cases[] = {
        {true, true, "REQ\r\nrq\r\nRESP\r\nrs1rs2"},
        {false, true, "rq\r\nrs1rs2"},
        {true, false, "REQ\r\n\r\nRESP\r\n"},
        {false, false, "\r\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        EXPECT_TRUE(WriteItemToFile(out, &item, c.headers, c.content));
        EXPECT_EQ(out.str(), c.expected) << c.headers << c.content;
    }
    std::ostringstream out;
    // A null item returns false and writes nothing.
    EXPECT_FALSE(WriteItemToFile(out, nullptr, true, true));
    EXPECT_TRUE(out.str().empty());
}

TEST(ContentHelpersTest, WritersReportAFailedStream) {
    HttpItem item;
    AppendContentPacket("x", 1, item.ResponseContent);
    std::ostringstream broken;
    // A stream already in a bad state makes both writers report false.
    broken.setstate(std::ios::badbit);
    EXPECT_FALSE(WriteHeaderAndContent(broken, "H", item.ResponseContent, true));
    EXPECT_FALSE(WriteItemToFile(broken, &item, true, true));
}

TEST(ContentHelpersTest, SaveResponseContent) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tw-save-XXXXXX").string();
    // mkdtemp replaces the X's in place, which is why the pattern is a writable std::string
    // buffer; the directory name is unique to this run.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    const std::string path = (dir / "body.bin").string();
    {
        std::ofstream old(path, std::ios::binary);
        old << std::string(100, 'o');  // must be truncated, not overwritten in place
    }
    HttpItem item;
    const std::string binary("\x89PNG\r\n\x1a\n\0\0", 10);
    AppendContentPacket(binary.data(), static_cast<int32_t>(binary.size()), item.ResponseContent);
    AppendContentPacket("tail", 4, item.ResponseContent);
    AppendContentPacket("request only", 12, item.RequestContent);

    EXPECT_TRUE(SaveResponseContent(&item, path));
    std::ifstream in(path, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), {});
    // Only response packets are saved, joined in order, with the NUL and high bytes intact. The
    // file being exactly this long shows that the 100 old bytes were cut away.
    EXPECT_EQ(saved, binary + "tail");

    EXPECT_FALSE(SaveResponseContent(nullptr, path));
    // A missing parent directory is not created, and the save reports false.
    EXPECT_FALSE(SaveResponseContent(&item, (dir / "missing" / "x.bin").string()));
    std::filesystem::remove_all(dir);
}

}  // namespace
