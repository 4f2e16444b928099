#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HttpItem.h"
#include "PacketBlocks.h"

namespace {

std::string PacketText(const ContentPacket& packet) {
    return std::string(reinterpret_cast<const char*>(packet.Data()), packet.Size);
}

// Bytes that differ from packet to packet and within one, so that two packets laid over each
// other or a packet cut at a block's end shows.
std::string Pattern(size_t index, size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>(index * 31 + i * 7);
    return text;
}

// With the helper thread that faults blocks in ahead, and without it.
class PacketBlocksTest : public ::testing::TestWithParam<bool> {};

TEST_P(PacketBlocksTest, PacketsAcrossManyBlocksKeepTheirBytes) {
    const int64_t mappedBefore = PacketBlocks::MappedBytes();
    std::vector<std::string> expected;
    {
        ContentPacketList list;
        {
            PacketBlocks blocks(GetParam());
            // Sizes that leave a block's tail too short for the next packet, the largest packet
            // and empty ones; some six blocks' worth.
            const size_t sizes[] = {32768, 0, 1, 15000, 32767, 17, 4096, 32768, 2048};
            size_t total = 0;
            for (size_t i = 0; total < 6 * PacketBlocks::kBlockSize; ++i) {
                const size_t size = sizes[i % std::size(sizes)];
                expected.push_back(Pattern(i, size));
                ASSERT_TRUE(AppendContentPacket(expected.back().data(),
                                                static_cast<int32_t>(size), list, &blocks));
                total += size;
            }
            // A heap packet in the same list.
            expected.push_back("on the heap");
            ASSERT_TRUE(AppendContentPacket(expected.back().data(), 11, list));
            EXPECT_GE(PacketBlocks::MappedBytes() - mappedBefore,
                      static_cast<int64_t>(6 * PacketBlocks::kBlockSize));
        }
        // The blocks outlive the PacketBlocks that made them, for as long as their packets.
        size_t i = 0;
        for (const ContentPacket& packet : list) {
            ASSERT_LT(i, expected.size());
            EXPECT_EQ(PacketText(packet), expected[i]) << "packet " << i;
            ++i;
        }
        EXPECT_EQ(i, expected.size());
        list.pop_back();
        list.pop_back();  // one from a block
        EXPECT_EQ(list.size(), expected.size() - 2);
    }
    EXPECT_EQ(PacketBlocks::MappedBytes(), mappedBefore) << "a block was not unmapped";
}

TEST_P(PacketBlocksTest, ABlockStaysWhileAnyOfItsPacketsLives) {
    const int64_t mappedBefore = PacketBlocks::MappedBytes();
    auto blocks = std::make_unique<PacketBlocks>(GetParam());
    std::vector<ContentPacketList> lists(200);
    for (size_t i = 0; i < lists.size(); ++i) {
        const std::string bytes = Pattern(i, 20000);
        ASSERT_TRUE(AppendContentPacket(bytes.data(), 20000, lists[i], blocks.get()));
    }
    blocks.reset();
    // Every packet but one of the first block goes, on another thread as a worker would let
    // go of them; the one left must still read back.
    std::thread([&] {
        for (size_t i = 1; i < lists.size(); ++i) lists[i].clear();
    }).join();
    EXPECT_EQ(PacketBlocks::MappedBytes() - mappedBefore,
              static_cast<int64_t>(PacketBlocks::kBlockSize));
    EXPECT_EQ(PacketText(lists[0].front()), Pattern(0, 20000));
    lists[0].clear();
    EXPECT_EQ(PacketBlocks::MappedBytes(), mappedBefore);
}

INSTANTIATE_TEST_SUITE_P(Prepared, PacketBlocksTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "HelperThread" : "NoHelper";
                         });

}  // namespace
