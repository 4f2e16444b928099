#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "HttpItem.h"
#include "PacketBlocks.h"
#include "mapping_probe.h"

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

// A private folder for block files, gone with the test.
struct TempFolder {
    std::string path;
    TempFolder() {
        char pattern[] = "/tmp/tw-packet-blocks-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    size_t Entries() const {
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(path))
            ++count;
        return count;
    }
};

// Mappings of this process whose file lies in folder: a block file that outlived its last
// packet would stay here (unnamed files show as "(deleted)").
size_t MappingsIn(const std::string& folder) {
    std::ifstream maps("/proc/self/maps");
    size_t count = 0;
    for (std::string line; std::getline(maps, line);)
        if (line.find(folder + "/") != std::string::npos) ++count;
    return count;
}

struct BlocksCase {
    bool prepare;  // with the helper thread that faults blocks in ahead
    bool files;    // blocks in files of a folder instead of anonymous memory
};

class PacketBlocksTest : public ::testing::TestWithParam<BlocksCase> {
protected:
    std::unique_ptr<PacketBlocks> MakeBlocks() {
        auto blocks = std::make_unique<PacketBlocks>(GetParam().prepare);
        if (GetParam().files) blocks->SetFolder(m_folder.path);
        return blocks;
    }
    TempFolder m_folder;
};

TEST_P(PacketBlocksTest, PacketsAcrossManyBlocksKeepTheirBytes) {
    const int64_t mappedBefore = PacketBlocks::MappedBytes();
    std::vector<std::string> expected;
    {
        ContentPacketList list;
        {
            std::unique_ptr<PacketBlocks> owner = MakeBlocks();
            PacketBlocks& blocks = *owner;
            // Sizes that leave a block's tail too short for the next packet, the largest packet
            // and empty ones; some six blocks' worth.
            const size_t sizes[] = {32768, 0, 1, 15000, 32767, 17, 4096, 32768, 2048};
            size_t total = 0;
            for (size_t i = 0; total < 6 * PacketBlocks::kBlockSize; ++i) {
                const size_t size = sizes[i % std::size(sizes)];
                expected.push_back(Pattern(i, size));
                ASSERT_TRUE(AppendContentPacket(expected.back().data(), static_cast<int32_t>(size),
                                                list, &blocks));
                total += size;
            }
            // A heap packet in the same list.
            expected.push_back("on the heap");
            ASSERT_TRUE(AppendContentPacket(expected.back().data(), 11, list));
            EXPECT_GE(PacketBlocks::MappedBytes() - mappedBefore,
                      static_cast<int64_t>(6 * PacketBlocks::kBlockSize));
            if (GetParam().files) {
                EXPECT_GE(MappingsIn(m_folder.path), 6u);
            }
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
    PacketBlocks::FinishUnmapping();
    EXPECT_EQ(PacketBlocks::MappedBytes(), mappedBefore) << "a block was not unmapped";
    // Finished blocks were let go of from memory before their packets were read: the bytes
    // above came back from the files.
    EXPECT_EQ(MappingsIn(m_folder.path), 0u) << "a block file outlived its packets";
    EXPECT_EQ(m_folder.Entries(), 0u) << "a block file kept a name";
}

TEST_P(PacketBlocksTest, ABlockStaysWhileAnyOfItsPacketsLives) {
    const int64_t mappedBefore = PacketBlocks::MappedBytes();
    auto blocks = MakeBlocks();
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
    PacketBlocks::FinishUnmapping();
    EXPECT_EQ(PacketBlocks::MappedBytes() - mappedBefore,
              static_cast<int64_t>(PacketBlocks::kBlockSize));
    EXPECT_EQ(PacketText(lists[0].front()), Pattern(0, 20000));
    lists[0].clear();
    PacketBlocks::FinishUnmapping();
    EXPECT_EQ(PacketBlocks::MappedBytes(), mappedBefore);
}

INSTANTIATE_TEST_SUITE_P(Prepared, PacketBlocksTest,
                         ::testing::Values(BlocksCase{true, false}, BlocksCase{false, false},
                                           BlocksCase{true, true}, BlocksCase{false, true}),
                         [](const ::testing::TestParamInfo<BlocksCase>& info) {
                             return std::string(info.param.prepare ? "HelperThread" : "NoHelper") +
                                    (info.param.files ? "InFiles" : "InMemory");
                         });

// A file size limit below one block makes every reservation fail the way a full disk does, for
// this process only.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }

private:
    rlimit m_old{};
};

TEST(PacketBlocksInFiles, AFailedReservationIsAFailedAppendWithItsReason) {
    TempFolder folder;
    PacketBlocks blocks(false);
    blocks.SetFolder(folder.path);
    ContentPacketList list;
    const std::string bytes = Pattern(1, 1000);
    ASSERT_TRUE(AppendContentPacket(bytes.data(), 1000, list, &blocks));
    EXPECT_TRUE(blocks.Error().empty());
    {
        FileSizeLimit limit(PacketBlocks::kBlockSize / 2);
        // The first block has room for these; the packet after them needs a block that cannot
        // be reserved, and must not end up on the heap instead.
        size_t appended = 1;
        while (AppendContentPacket(bytes.data(), 1000, list, &blocks)) ++appended;
        EXPECT_LT(appended * 1000, PacketBlocks::kBlockSize);
        EXPECT_EQ(list.size(), appended);
        EXPECT_NE(blocks.Error(), "");
        EXPECT_NE(blocks.Error().find(folder.path), std::string::npos) << blocks.Error();
    }
    for (const ContentPacket& packet : list) EXPECT_EQ(PacketText(packet), bytes);
}

// The disk fills while the helper thread is still making a block ahead of need: the allocating
// thread fails first, then the helper's block comes in. That block's room was reserved before the
// disk filled, so it says nothing about the disk now: the failure (and the user's message) must
// last until a block begun afterwards is made, not flicker off and on again. The helper is held
// between making its block and handing it over, the window in which this goes wrong, so that a
// busy or an idle machine shows the same thing.
namespace heldhelper {
std::mutex mutex;
std::condition_variable changed;
int made = 0;
bool released = false;
void Hold() {
    std::unique_lock<std::mutex> lock(mutex);
    if (++made > 1) return;  // only the first block made ahead is held
    changed.notify_all();
    changed.wait(lock, [] { return released; });
}
}  // namespace heldhelper

TEST(PacketBlocksInFiles, ABlockBegunBeforeTheDiskFilledDoesNotEndTheFailure) {
    using namespace heldhelper;
    TempFolder folder;
    constexpr size_t kPacket = PacketBlocks::kMaxAllocation;
    const size_t perBlock = (PacketBlocks::kBlockSize - 16) / kPacket;
    made = 0;
    released = false;
    // Let go of in this order also when an assertion ends the test early: the helper first, or
    // the allocator's end would wait for it for ever, and the hook after the allocator.
    struct Unhook {
        ~Unhook() { PacketBlocks::s_madeAheadForTest = nullptr; }
    } unhook;
    PacketBlocks::s_madeAheadForTest = Hold;
    const auto release = [] {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    };
    std::vector<std::pair<void*, uint32_t>> held;
    {
        PacketBlocks blocks(true, 1);
        struct Release {
            decltype(release)& Go;
            ~Release() { Go(); }
        } releaseFirst{release};
        blocks.SetFolder(folder.path);
        const auto allocate = [&] {
            uint32_t offset = 0;
            void* memory = blocks.Allocate(kPacket, offset);
            if (memory != nullptr) held.emplace_back(memory, offset);
            return memory != nullptr;
        };
        ASSERT_TRUE(allocate()) << blocks.Error();  // the first block, and the helper starts
        {
            std::unique_lock<std::mutex> lock(mutex);
            ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [] { return made > 0; }))
                << "the helper made no block";
        }
        {
            FileSizeLimit full(PacketBlocks::kBlockSize / 2);
            while (allocate()) {
            }
            EXPECT_EQ(held.size(), perBlock);
            EXPECT_NE(blocks.Error(), "");
            release();
            // The helper's block comes in: the next allocation takes it, the failure stays.
            const auto arrival = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!allocate() && std::chrono::steady_clock::now() < arrival)
                std::this_thread::yield();
            ASSERT_GT(held.size(), perBlock) << "the helper's block never came";
            EXPECT_NE(blocks.Error(), "")
                << "a block reserved before the disk filled ended the failure";
        }
        for (const auto& [memory, offset] : held) PacketBlocks::Release(memory, offset);
    }
}

// A session of hours keeps its bodies in block files: a block the allocator has filled leaves
// the process's resident memory (its pages stay in the page cache and on the disk) while its
// packets live on and read back whole. Blocks asked to stay resident (the headers the grids read
// all the time) keep their pages mapped instead.
TEST(PacketBlocksInFiles, AFullBlockLeavesResidentMemoryUnlessKeptAndKeepsItsBytes) {
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept resident" : "let go of");
        TempFolder folder;
        PacketBlocks blocks(false);
        blocks.SetFolder(folder.path);
        if (keep) blocks.KeepResident();
        // Packets that fill a block to its last few bytes, so that it is let go of as soon as
        // the next block starts instead of being kept for its tail.
        constexpr size_t kSize = 64 * 1024 - 16;
        const size_t perBlock = (PacketBlocks::kBlockSize - 16) / kSize;
        struct Held {
            void* memory;
            uint32_t offset;
        };
        std::vector<Held> held;
        const auto append = [&](size_t index) {
            uint32_t offset = 0;
            void* memory = blocks.Allocate(kSize, offset);
            ASSERT_NE(memory, nullptr) << blocks.Error();
            const std::string bytes = Pattern(index, kSize);
            std::memcpy(memory, bytes.data(), kSize);
            held.push_back({memory, offset});
        };
        for (size_t i = 0; i < perBlock; ++i) append(i);
        const long whileFilling = ResidentKbOfMappingAt(held.front().memory);
        EXPECT_GE(whileFilling, 1536)
            << "the written block is not resident: the test proves nothing";
        append(perBlock);  // the first packet of the next block
        PacketBlocks::FinishUnmapping();  // a full block leaves on the thread that unmaps blocks
        const char* first = static_cast<const char*>(held.front().memory) - held.front().offset;
        const char* last = static_cast<const char*>(held.back().memory);
        ASSERT_TRUE(last < first || last >= first + PacketBlocks::kBlockSize)
            << "the first block took one packet more: the test proves nothing";
        if (keep) {
            EXPECT_GE(ResidentKbOfMappingAt(held.front().memory), whileFilling)
                << "a block asked to stay resident left memory";
        } else {
            EXPECT_LT(ResidentKbOfMappingAt(held.front().memory), 256)
                << "the full block stayed resident (" << whileFilling << " kB while filling)";
        }
        for (size_t i = 0; i < held.size(); ++i) {
            EXPECT_EQ(std::memcmp(held[i].memory, Pattern(i, kSize).data(), kSize), 0) << i;
            PacketBlocks::Release(held[i].memory, held[i].offset);
        }
    }
}

// Texts kept in block files (a live capture's headers) read as any other text, and each copy,
// move and assignment keeps exactly one owner of the bytes: the block file goes with the last
// text in it, whichever thread drops it and whether or not its PacketBlocks is still there.
TEST(ItemStringInBlocks, ReadsBackAndItsBlockGoesWithTheLastTextInIt) {
    TempFolder folder;
    PacketBlocks::FinishUnmapping();
    const int64_t mappedBefore = PacketBlocks::MappedBytes();
    // Room for a text's length and offset, its bytes and a NUL.
    const size_t largestFiled = PacketBlocks::kMaxAllocation - 9;
    struct Case {
        const char* name;
        size_t size;
        bool filed;  // kept in a block (else in the word or on the heap)
    };
    const Case cases[] = {
        {"empty", 0, false},
        {"short enough for the word", ItemString::kInlineCapacity, false},
        {"one byte past the word", ItemString::kInlineCapacity + 1, true},
        {"a header's size", 1500, true},
        {"the largest a block takes", largestFiled, true},
        {"one byte more than a block takes", largestFiled + 1, false},
    };
    std::vector<ItemString> texts;
    std::vector<std::string> expected;
    {
        PacketBlocks blocks(false);
        blocks.SetFolder(folder.path);
        blocks.KeepResident();
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].name);
            expected.push_back(Pattern(i + 1, cases[i].size));
            ItemString text;
            text.AssignInBlocks(expected.back(), blocks);
            EXPECT_EQ(text.IsFiled(), cases[i].filed);
            EXPECT_FALSE(text.IsPart());
            EXPECT_EQ(text, expected.back());
            EXPECT_EQ(text.c_str()[text.size()], '\0');
            EXPECT_EQ(MappedFileAt(text.data()).rfind(folder.path + "/", 0) == 0, cases[i].filed)
                << MappedFileAt(text.data());
            texts.push_back(std::move(text));
        }
        // A text given its own bytes, which it must not let go of before they are copied.
        ItemString& header = texts[3];
        header.AssignInBlocks(header.view().substr(10), blocks);
        expected[3] = expected[3].substr(10);
        EXPECT_EQ(header, expected[3]);
        EXPECT_TRUE(header.IsFiled());
    }
    EXPECT_EQ(texts[3], expected[3]) << "the texts outlive the PacketBlocks that made them";
    // A copy owns bytes of its own on the heap; a move takes the block's bytes along.
    ItemString copy = texts[3];
    EXPECT_FALSE(copy.IsFiled());
    EXPECT_NE(copy.data(), texts[3].data());
    const char* bytes = texts[4].data();
    ItemString moved = std::move(texts[4]);
    EXPECT_TRUE(moved.IsFiled());
    EXPECT_EQ(moved.data(), bytes);
    EXPECT_TRUE(texts[4].empty());
    // Assigning over a filed text lets go of its bytes; a shared text then shares as usual.
    texts[2] = ItemString::Shared("a shared text");
    EXPECT_TRUE(texts[2].IsShared());
    // The last texts in the block go on another thread, as a cleared session's items do.
    std::thread([&] {
        texts.clear();
        moved = ItemString();
    }).join();
    EXPECT_EQ(copy, expected[3]);
    PacketBlocks::FinishUnmapping();
    EXPECT_EQ(PacketBlocks::MappedBytes(), mappedBefore) << "a block outlived its texts";
    EXPECT_EQ(MappingsIn(folder.path), 0u);
}

// Where the folder gives no room (a full disk), a text goes on the heap: it is never lost.
TEST(ItemStringInBlocks, WithoutRoomATextGoesOnTheHeap) {
    TempFolder folder;
    PacketBlocks blocks(false);
    blocks.SetFolder(folder.path);
    FileSizeLimit full(PacketBlocks::kBlockSize / 2);
    const std::string header = Pattern(7, 900);
    ItemString text;
    text.AssignInBlocks(header, blocks);
    EXPECT_NE(blocks.Error(), "") << "the block was made: the test proves nothing";
    EXPECT_FALSE(text.IsFiled());
    EXPECT_EQ(text, header);
    EXPECT_EQ(MappedFileAt(text.data()), "");
}

TEST(PacketBlocksInFiles, LeftoversOfDeadProgramsAreRemoved) {
    TempFolder folder;
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    const auto make = [&](const std::string& name) {
        std::ofstream(folder.path + "/" + name) << "x";
        return std::filesystem::path(folder.path) / name;
    };
    const auto ofDead = make("body-" + std::to_string(dead) + "-a1b2c3");
    const auto ofLiving = make("body-" + std::to_string(getpid()) + "-a1b2c3");
    const auto other = make("notes.txt");
    PacketBlocks::RemoveLeftovers(folder.path);
    EXPECT_FALSE(std::filesystem::exists(ofDead));
    EXPECT_TRUE(std::filesystem::exists(ofLiving)) << "a running program's file was taken";
    EXPECT_TRUE(std::filesystem::exists(other));
}

}  // namespace
