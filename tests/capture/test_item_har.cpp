/*
 * Builds items from the HAR captures, writes them all back to back into one archive, then reads
 * them back in order. Each loaded item must equal its source field by field, and every byte of the
 * stream must be used. First it checks that the captures really contain multi-packet, binary,
 * long-header and request-body cases, so the round trip covers them.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "HttpItem.h"
#include "test_item_har_source.h"

namespace {

// Concatenates the packets, so a body of several packets compares as one byte string.
std::string Body(const ContentPacketList& list) {
    std::string out;
    for (const ContentPacket& packet : list) {
        out.append(reinterpret_cast<const char*>(packet.Data()), packet.Size);
    }
    return out;
}

// Packet boundaries are compared apart from the bytes, so a load that merged or split packets
// fails even when Body agrees.
std::vector<int32_t> Sizes(const ContentPacketList& list) {
    std::vector<int32_t> sizes;
    for (const ContentPacket& packet : list) sizes.push_back(packet.Size);
    return sizes;
}

// Id is left out: the loaded items get fresh ids, and those are checked separately.
void ExpectSameItem(const HttpItem& a, const HttpItem& b) {
    EXPECT_EQ(a.Url, b.Url);
    EXPECT_EQ(a.Scheme, b.Scheme);
    EXPECT_EQ(a.HttpVersion, b.HttpVersion);
    EXPECT_EQ(a.Host, b.Host);
    EXPECT_EQ(a.Path, b.Path);
    EXPECT_EQ(a.ExtraInfo, b.ExtraInfo);
    EXPECT_EQ(a.UserName, b.UserName);
    EXPECT_EQ(a.AppName, b.AppName);
    EXPECT_EQ(a.Method, b.Method);
    EXPECT_EQ(a.Status, b.Status);
    EXPECT_EQ(a.Bookmarked, b.Bookmarked);
    EXPECT_EQ(a.BookmarkComment, b.BookmarkComment);
    EXPECT_EQ(a.Is64Bit, b.Is64Bit);
    EXPECT_EQ(a.IsClient, b.IsClient);
    EXPECT_EQ(a.IpAddr, b.IpAddr);
    EXPECT_EQ(a.ConnectionFailed, b.ConnectionFailed);
    EXPECT_EQ(a.Times, b.Times);
    EXPECT_EQ(a.RequestHeader, b.RequestHeader);
    EXPECT_EQ(a.RequestContentType, b.RequestContentType);
    EXPECT_EQ(a.RequestContentSize, b.RequestContentSize);
    EXPECT_EQ(a.RequestDecompressedSize, b.RequestDecompressedSize);
    EXPECT_EQ(a.ResponseHeader, b.ResponseHeader);
    EXPECT_EQ(a.ResponseContentType, b.ResponseContentType);
    EXPECT_EQ(a.ResponseContentSize, b.ResponseContentSize);
    EXPECT_EQ(a.ResponseDecompressedSize, b.ResponseDecompressedSize);
    EXPECT_EQ(Sizes(a.RequestContent), Sizes(b.RequestContent));
    EXPECT_EQ(Sizes(a.ResponseContent), Sizes(b.ResponseContent));
    EXPECT_EQ(Body(a.RequestContent), Body(b.RequestContent));
    EXPECT_EQ(Body(a.ResponseContent), Body(b.ResponseContent));
}

TEST(HarRoundTripTest, EveryCapturedTransactionSurvivesStoreAndLoad) {
    const auto items = LoadHarItems(std::string(TW_SHARED_DATA_DIR) + "/har");
    // The loader skips a missing folder and unparsable files without error, so an item count is
    // the only sign the data was found.
    ASSERT_GT(items.size(), 100u) << "the HAR captures were not found or not parsed";

    // Make sure the data exercises what it should: binary bodies, multi-packet bodies, long
    // headers (16-bit length prefixes) and request bodies.
    size_t multiPacket = 0, binary = 0, longHeaders = 0, requestBodies = 0;
    for (const auto& item : items) {
        multiPacket += item->ResponseContent.size() > 1;
        longHeaders += item->ResponseHeader.size() >= 255 || item->RequestHeader.size() >= 255;
        requestBodies += !item->RequestContent.empty();
        const std::string body = Body(item->ResponseContent);
        // A NUL anywhere in the decoded body marks it as binary.
        binary += body.find('\0') != std::string::npos;
    }
    EXPECT_GT(multiPacket, 0u);
    EXPECT_GT(binary, 0u);
    EXPECT_GT(longHeaders, 0u);
    EXPECT_GT(requestBodies, 0u);

    std::ostringstream out;
    Archive writer(out);
    // All items go into one stream with no separators, so each read must stop exactly where its
    // record ends.
    for (const auto& item : items) ASSERT_TRUE(item->Serialize(writer, 0));

    std::istringstream in(out.str());
    Archive reader(in);
    for (size_t i = 0; i < items.size(); ++i) {
        HttpItem loaded;
        ASSERT_TRUE(loaded.Serialize(reader, static_cast<uint32_t>(i + 1)))
            << "item " << i << ": " << ArchiveErrorText(reader.Error());
        // Ids passed to Serialize start at 1, matching the ids the loader assigns.
        EXPECT_EQ(loaded.Id, i + 1);
        SCOPED_TRACE(items[i]->Url);
        ExpectSameItem(loaded, *items[i]);
    }
    // Reaching EOF here shows that the last record was not followed by stray bytes.
    EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
}

}  // namespace
