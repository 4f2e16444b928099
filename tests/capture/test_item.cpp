/*
 * Tests HttpItem defaults, the ContentPacket list helpers and the archive format against a golden
 * record file. AppendContentPacket must copy its bytes, keep earlier packets in place and refuse
 * sizes above 32768, negative sizes or a null source with a nonzero size. Serialize writes when
 * given an output Archive and reads when given an input one. Reading overwrites every field, and a
 * loaded item stores back to the exact golden bytes. Truncated or corrupt input must fail with the
 * matching ArchiveError.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "../support/test_support.h"
#include "HttpItem.h"

namespace {

using testsupport::ReadFile;

// Uses EXPECT rather than ASSERT, so a failed store still returns whatever bytes were written, and
// the comparison that follows shows the difference.
std::string Store(HttpItem& item) {
    std::ostringstream out;
    Archive archive(out);
    EXPECT_TRUE(item.Serialize(archive, 0)) << ArchiveErrorText(archive.Error());
    return out.str();
}

// Four bytes in host byte order; the list tests compare these against archive output, so the
// archive writes integers the same way on this host.
std::string Int32(int32_t v) {
    std::string out(4, '\0');
    std::memcpy(out.data(), &v, 4);
    return out;
}

std::string PacketBytes(const ContentPacket& packet) {
    return std::string(reinterpret_cast<const char*>(packet.Data()), packet.Size);
}

// The item that tests/data/model/make_item_record.py lays out by hand.
void FillGoldenItem(HttpItem& item) {
    // Every field gets a distinct, non-default value, so the golden comparison would notice a
    // field that is skipped or swapped.
    item.Url = "http://www.example.com/a/b?q=1";
    item.Scheme = "http";
    item.HttpVersion = "1.1";
    item.Host = "www.example.com";
    item.Path = "/a/b";
    // Eleven bytes with an embedded NUL: the store writes the text only up to the NUL, and the
    // golden file matches that.
    item.ExtraInfo = std::string("?q=1\0hidden", 11);
    item.UserName = "alice";
    item.AppName = "browser *64";
    item.Method = "POST";
    item.Status = "200 OK";
    item.Bookmarked = 1;
    // At 300 characters this passes the 255 mark that the HAR test uses for long length prefixes.
    item.BookmarkComment = std::string(300, 'c');
    item.Is64Bit = 1;
    item.IsClient = 1;
    item.IpAddr = "93.184.216.34:80";
    item.ConnectionFailed = 0;
    for (int i = 0; i < 8; ++i) item.Times.EngineData1[i] = static_cast<uint8_t>(i + 1);
    for (int i = 0; i < 8; ++i) item.Times.EngineData2[i] = static_cast<uint8_t>(0xF0 + i);
    item.Times.ExcludeConnect = 0;
    item.Times.SendFirst = 1;
    item.Times.ConnectStart = 4200;
    item.Times.ConnectEnd = 4250;
    item.Times.SendStart = 5000;
    item.Times.SendEnd = 5010;
    item.Times.ReceiveStart = 5100;
    // Negative values here and in ResponseDecompressedSize check that signed integers survive the
    // round trip.
    item.Times.ReceiveEnd = -1;
    item.Times.SessionStart = 3000;
    item.RequestHeader = "POST /a/b?q=1 HTTP/1.1\r\nContent-Type: text/plain\r\n\r\n";
    item.RequestContentType = "text/plain";
    item.RequestContentSize = 3;
    item.RequestDecompressedSize = 3;
    AppendContentPacket("a=b", 3, item.RequestContent);
    item.ResponseHeader = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
    item.ResponseContentType = "text/html";
    item.ResponseContentSize = 5;
    item.ResponseDecompressedSize = -7;
    // A zero-size packet ahead of a real one checks that empty packets are kept as list entries
    // rather than dropped.
    AppendContentPacket("", 0, item.ResponseContent);
    AppendContentPacket("hello", 5, item.ResponseContent);
}

// TW_MODEL_TEST_DATA_DIR is defined by the build; the file is produced by the generator script
// named above FillGoldenItem.
const std::string kGoldenPath = std::string(TW_MODEL_TEST_DATA_DIR) + "/item_record.bin";

TEST(HttpItemTest, NewItemDefaults) {
    const HttpItem item;
    EXPECT_EQ(item.IsClient, 1);
    EXPECT_EQ(item.Id, 0u);
    EXPECT_EQ(item.Bookmarked, 0);
    EXPECT_EQ(item.ConnectionFailed, 0);
    EXPECT_EQ(item.ResponseContentSize, 0);
    EXPECT_TRUE(item.Url.empty());
    EXPECT_EQ(item.Times, TransactionTimes());
    EXPECT_TRUE(item.RequestContent.empty());
    EXPECT_TRUE(item.ResponseContent.empty());
}

TEST(ContentPacketTest, AppendCopiesExactlyTheGivenBytes) {
    ContentPacketList list;
    std::string source(32768, '\0');
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(AppendContentPacket(source.data(), 32768, list));
    ASSERT_TRUE(AppendContentPacket(source.data() + 5, 300, list));
    // A null source is accepted when the size is 0, and the packet still reports a non-null
    // Data().
    ASSERT_TRUE(AppendContentPacket(nullptr, 0, list));
    source.assign(source.size(), 'z');  // the packets own copies, not views
    ASSERT_EQ(list.size(), 3u);
    auto it = list.begin();
    EXPECT_EQ(it->Size, 32768);
    // Compared as uint8_t because i * 7 overflows char; 32767 * 7 truncated to a byte is what the
    // last stored byte must equal.
    EXPECT_EQ(static_cast<uint8_t>(it->Data()[32767]), static_cast<uint8_t>(32767 * 7));
    ++it;
    EXPECT_EQ(it->Size, 300);
    EXPECT_EQ(static_cast<uint8_t>(it->Data()[0]), static_cast<uint8_t>(5 * 7));
    ++it;
    EXPECT_EQ(it->Size, 0);
    EXPECT_NE(it->Data(), nullptr);
}

TEST(ContentPacketTest, EarlierPacketsDoNotMoveWhileTheListGrows) {
    ContentPacketList list;
    const char byte = 'q';
    AppendContentPacket(&byte, 1, list);
    const uint8_t* first = list.front().Data();
    const ContentPacket* firstPacket = &list.front();
    // A thousand appends would force a vector-like container to reallocate; the same addresses
    // afterward show packets stay where they were first placed.
    for (int i = 0; i < 1000; ++i) AppendContentPacket(&byte, 1, list);
    EXPECT_EQ(list.front().Data(), first);
    EXPECT_EQ(&list.front(), firstPacket);
}

TEST(ContentPacketTest, RefusesPacketsThatCouldNotBeStored) {
    ContentPacketList list;
    const std::string big(32769, 'x');
    // 32769 is one byte past the 32768 that the first append test accepts.
    EXPECT_FALSE(AppendContentPacket(big.data(), 32769, list));
    EXPECT_FALSE(AppendContentPacket(big.data(), -1, list));
    EXPECT_FALSE(AppendContentPacket(nullptr, 4, list));
    EXPECT_TRUE(list.empty());
}

TEST(HttpItemSerializeTest, StoresTheGoldenRecord) {
    HttpItem item;
    FillGoldenItem(item);
    const std::string golden = ReadFile(kGoldenPath);
    ASSERT_FALSE(golden.empty()) << kGoldenPath;
    EXPECT_EQ(Store(item), golden);
}

TEST(HttpItemSerializeTest, LoadsTheGoldenRecordIntoAUsedItem) {
    HttpItem expected;
    FillGoldenItem(expected);
    // Only the text before the NUL comes back from the golden bytes.
    expected.ExtraInfo = "?q=1";  // the stored text ends at the NUL

    // Loading replaces values: start from an item whose fields and lists are all different.
    HttpItem item;
    item.Id = 5;
    item.Url = "old";
    item.IsClient = 0;
    item.Times.SendStart = 77;
    AppendContentPacket("old body", 8, item.ResponseContent);
    AppendContentPacket("old body", 8, item.RequestContent);
    AppendContentPacket("old body", 8, item.RequestContent);

    std::istringstream in(ReadFile(kGoldenPath));
    Archive archive(in);
    // The second argument becomes the loaded item's Id, replacing the 5 set above.
    ASSERT_TRUE(item.Serialize(archive, 42)) << ArchiveErrorText(archive.Error());
    EXPECT_EQ(item.Id, 42u);
    // Any leftover byte would mean the reader and writer disagree on the layout.
    EXPECT_EQ(in.peek(), std::char_traits<char>::eof()) << "the whole record is consumed";
    // Storing it again gives the golden bytes, so every field came back.
    EXPECT_EQ(Store(item), ReadFile(kGoldenPath));
    EXPECT_EQ(item.ExtraInfo, expected.ExtraInfo);
    EXPECT_EQ(item.Times, expected.Times);
    ASSERT_EQ(item.RequestContent.size(), 1u);
    EXPECT_EQ(PacketBytes(item.RequestContent.front()), "a=b");
    ASSERT_EQ(item.ResponseContent.size(), 2u);
    EXPECT_EQ(item.ResponseContent.front().Size, 0);
    EXPECT_EQ(PacketBytes(item.ResponseContent.back()), "hello");
}

TEST(HttpItemSerializeTest, NewItemRoundTrip) {
    HttpItem item;
    const std::string stored = Store(item);
    // Ten empty strings, then the integers and lists of an empty item.
    EXPECT_EQ(stored.substr(0, 10), std::string(10, '\0'));
    // Each empty string is one zero byte (the ten leading zeros). 80 is the times block, and the
    // last group repeats for the request and response sides, ending in a four-byte packet count.
    EXPECT_EQ(stored.size(), 10 + 4 + 1 + 4 + 4 + 1 + 4 + 80 + 2 * (1 + 1 + 4 + 4 + 4));
    EXPECT_EQ(stored.substr(stored.size() - 4), std::string(4, '\0'))
        << "an empty packet list is a zero count";

    std::istringstream in(stored);
    Archive archive(in);
    HttpItem loaded;
    // Starting from 0 shows that loading writes the default of 1 back instead of keeping the old
    // value.
    loaded.IsClient = 0;
    ASSERT_TRUE(loaded.Serialize(archive, 9));
    EXPECT_EQ(loaded.Id, 9u);
    EXPECT_EQ(loaded.IsClient, 1);
    EXPECT_EQ(Store(loaded), stored);
}

TEST(SerializeContentListTest, ZeroSizePacketIsItsSizeAlone) {
    ContentPacketList list;
    AppendContentPacket(nullptr, 0, list);
    std::ostringstream out;
    Archive archive(out);
    ASSERT_TRUE(SerializeContentList(archive, list));
    // A count of 1 followed by a size of 0, with no data bytes after it.
    EXPECT_EQ(out.str(), Int32(1) + Int32(0));
}

// Every proper prefix of a valid record is a truncated file: each must fail as the end of the
// archive, whichever field the cut falls in.
TEST(HttpItemSerializeTest, RecordCutAtEveryByteFails) {
    const std::string golden = ReadFile(kGoldenPath);
    ASSERT_FALSE(golden.empty());
    // Cut runs from 0 up to size - 1, so every prefix is tried, including the empty input.
    for (size_t cut = 0; cut < golden.size(); ++cut) {
        std::istringstream in(golden.substr(0, cut));
        Archive archive(in);
        HttpItem item;
        EXPECT_FALSE(item.Serialize(archive, 1)) << "cut at " << cut;
        // Each cut must report EndOfArchive, even where the cut lands inside a packet size or a
        // count.
        EXPECT_EQ(archive.Error(), ArchiveError::EndOfArchive) << "cut at " << cut;
    }
}

struct CorruptListCase {
    const char* name;
    std::string bytes;
    ArchiveError error;
};

TEST(SerializeContentListTest, CorruptListsAreRejected) {
    // When the count is larger than the packets present, reading runs out of input, so it reports
    // EndOfArchive rather than BadCount. Only a negative count is refused as a count.
    const CorruptListCase cases[] = {
        {"negative size", Int32(1) + Int32(-1) + "abc", ArchiveError::BadPacketSize},
        {"size one past the limit", Int32(1) + Int32(32769) + std::string(32769, 'x'),
         ArchiveError::BadPacketSize},
        {"huge size", Int32(1) + Int32(INT32_MAX), ArchiveError::BadPacketSize},
        {"bad size in a later packet", Int32(2) + Int32(1) + "a" + Int32(40000),
         ArchiveError::BadPacketSize},
        {"negative count", Int32(-1), ArchiveError::BadCount},
        {"count larger than the packets present", Int32(1000000) + Int32(1) + "a",
         ArchiveError::EndOfArchive},
        {"bytes missing", Int32(1) + Int32(10) + "abc", ArchiveError::EndOfArchive},
    };
    for (const CorruptListCase& c : cases) {
        std::istringstream in(c.bytes);
        Archive archive(in);
        ContentPacketList list;
        EXPECT_FALSE(SerializeContentList(archive, list)) << c.name;
        EXPECT_EQ(archive.Error(), c.error) << c.name;
    }
}

TEST(SerializeContentListTest, SizeAtTheLimitLoads) {
    const std::string body(32768, 'k');
    std::istringstream in(Int32(1) + Int32(32768) + body);
    Archive archive(in);
    ContentPacketList list;
    ASSERT_TRUE(SerializeContentList(archive, list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(PacketBytes(list.front()), body);
}

TEST(HttpItemSerializeTest, BadPacketSizeInsideARecordFailsTheItem) {
    HttpItem item;
    FillGoldenItem(item);
    std::string bytes = Store(item);
    // The response list is last: count 2, size 0, size 5, "hello". Corrupt the size 5.
    const size_t sizeAt = bytes.size() - 5 - 4;
    ASSERT_EQ(bytes.substr(sizeAt, 4), Int32(5));
    bytes.replace(sizeAt, 4, Int32(-5));
    std::istringstream in(bytes);
    Archive archive(in);
    HttpItem loaded;
    EXPECT_FALSE(loaded.Serialize(archive, 1));
    EXPECT_EQ(archive.Error(), ArchiveError::BadPacketSize);
}

}  // namespace
