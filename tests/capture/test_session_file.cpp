// Session files: the header's bytes, round trips of real captures, and every kind of damaged
// file refused whole, before anything of it is handed over.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "PacketBlocks.h"
#include "SessionFile.h"
#include "mapping_probe.h"
#include "test_item_har_source.h"
#include "../support/test_support.h"

namespace {

template <typename T>
std::string Bytes(T value) {
    std::string out(sizeof value, '\0');
    std::memcpy(out.data(), &value, sizeof value);
    return out;
}

std::vector<HttpItem*> Pointers(const std::vector<std::unique_ptr<HttpItem>>& items) {
    std::vector<HttpItem*> out;
    for (const auto& item : items) out.push_back(item.get());
    return out;
}

std::string Save(const SessionFileHeader& header, const std::vector<HttpItem*>& items) {
    std::ostringstream out;
    const SessionSaveResult result = SaveSession(out, header, items);
    EXPECT_TRUE(result.Ok) << result.Error;
    return out.str();
}

SessionLoadResult Load(const std::string& bytes) {
    std::istringstream in(bytes);
    return LoadSession(in);
}

SessionFileHeader SampleHeader() {
    SessionFileHeader h;
    h.FilteredCount = 3;
    h.BytesSent = 1000;
    h.BytesReceived = -2;  // a counter that wrapped in an older program still loads
    h.FirstTime = 1700000000000;
    h.LastTime = 1700000009999;
    h.TreeMode = 1;
    return h;
}

// Three small items: a bookmarked one with a comment, a failed connection, one with bodies.
std::vector<std::unique_ptr<HttpItem>> SmallItems() {
    std::vector<std::unique_ptr<HttpItem>> items;
    for (int i = 0; i < 3; ++i) items.push_back(std::make_unique<HttpItem>());
    items[0]->Url = "http://a/";
    items[0]->Bookmarked = 1;
    items[0]->BookmarkComment = "look at this";
    items[1]->Url = "connection error";
    items[1]->Status = "connection failed";
    items[1]->ConnectionFailed = 1;
    items[2]->Url = "http://c/x";
    items[2]->RequestHeader = "POST /x HTTP/1.1\r\n\r\n";
    AppendContentPacket("abc", 3, items[2]->RequestContent);
    AppendContentPacket("hello", 5, items[2]->ResponseContent);
    AppendContentPacket("", 0, items[2]->ResponseContent);
    return items;
}

TEST(SessionFile, HeaderBytesAreTheFixedLayout) {
    const std::string bytes = Save(SampleHeader(), {});
    const std::string expected = Bytes<int32_t>(0xAC17) + Bytes<int32_t>(8) + Bytes<uint32_t>(0) +
                                 Bytes<int32_t>(3) + Bytes<int32_t>(1000) + Bytes<int32_t>(-2) +
                                 Bytes<int64_t>(1700000000000) + Bytes<int64_t>(1700000009999) +
                                 Bytes<int32_t>(1);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(bytes.size(), kSessionHeaderSize);
}

TEST(SessionFile, RealCapturesRoundTripByteForByteWithEveryField) {
    auto items = LoadHarItems(std::string(TW_SHARED_DATA_DIR) + "/har");
    ASSERT_GT(items.size(), 100u);
    // Bookmarks and comments of both kinds travel too.
    items[0]->Bookmarked = 1;
    items[0]->BookmarkComment = "mine";
    items[5]->Bookmarked = 1;
    items[5]->BookmarkComment = "Conditional bookmark: rule";
    const std::string first = Save(SampleHeader(), Pointers(items));

    SessionLoadResult loaded = Load(first);
    ASSERT_TRUE(loaded.Ok) << loaded.Error;
    ASSERT_EQ(loaded.Items.size(), items.size());
    EXPECT_EQ(loaded.Header.ItemCount, items.size());
    EXPECT_EQ(loaded.Header.FilteredCount, 3);
    EXPECT_EQ(loaded.Header.BytesReceived, -2);
    EXPECT_EQ(loaded.Header.FirstTime, 1700000000000);
    EXPECT_EQ(loaded.Header.LastTime, 1700000009999);
    EXPECT_EQ(loaded.Header.TreeMode, 1);
    for (size_t i = 0; i < items.size(); ++i) {
        const HttpItem& a = *items[i];
        const HttpItem& b = *loaded.Items[i];
        EXPECT_EQ(b.Id, i + 1) << "ids are positions in the file";
        EXPECT_EQ(b.Url, a.Url);
        EXPECT_EQ(b.Bookmarked, a.Bookmarked);
        EXPECT_EQ(b.BookmarkComment, a.BookmarkComment);
        EXPECT_EQ(b.Times, a.Times);
        EXPECT_EQ(b.ResponseHeader, a.ResponseHeader);
        EXPECT_EQ(b.ResponseContent.size(), a.ResponseContent.size());
    }
    // What was loaded saves to the very same bytes: nothing was lost or changed on the way.
    EXPECT_EQ(Save(loaded.Header, Pointers(loaded.Items)), first);

    // Values that repeat come back as one shared block each, as the live capture keeps them,
    // and the URL's parts still lie in it.
    size_t sharedTypes = 0;
    for (size_t i = 1; i < loaded.Items.size(); ++i) {
        const HttpItem& a = *loaded.Items[i - 1];
        const HttpItem& b = *loaded.Items[i];
        EXPECT_TRUE(b.Url.empty() || b.Url.IsShared());
        if (b.Host.size() > ItemString::kInlineCapacity) {
            EXPECT_TRUE(b.Host.IsPart()) << b.Url;
        }
        if (a.ResponseContentType == b.ResponseContentType &&
            b.ResponseContentType.size() > ItemString::kInlineCapacity) {
            EXPECT_EQ(a.ResponseContentType.data(), b.ResponseContentType.data());
            ++sharedTypes;
        }
    }
    EXPECT_GT(sharedTypes, 10u);
}

// A restored session of gigabytes must not need as much memory: its bodies go to block files in
// the folder given, as live ones do. Where no file can be made there, they stay in memory rather
// than being left out. Either way every body byte comes back.
// With a folder, a restore keeps bodies and headers in block files there, as a live capture
// does; a header too long for a block, and everything without a folder, stays in memory.
TEST(SessionFile, BodiesAndHeadersRestoreIntoFilesInTheFolderGivenOrElseIntoMemory) {
    auto items = LoadHarItems(std::string(TW_SHARED_DATA_DIR) + "/har");
    items.push_back(std::make_unique<HttpItem>());
    items.back()->Url = "http://long.example/";
    items.back()->RequestHeader =
        "GET / HTTP/1.1\r\nX-Long: " + std::string(70000, 'a') + "\r\n\r\n";
    const HttpItem* longHeader = items.back().get();
    const std::string saved = Save(SampleHeader(), Pointers(items));
    testsupport::TempFolder folder("tw-session-bodies");
    ASSERT_FALSE(folder.Path().empty());
    const struct {
        const char* name;
        std::string bodies;
        bool inFiles;
    } cases[] = {
        {"a folder for block files", folder.Path().string(), true},
        {"a folder that does not exist", (folder.Path() / "missing").string(), false},
    };
    const auto inFolder = [&folder](const void* address) {
        return MappedFileAt(address).rfind(folder.Path().string() + "/", 0) == 0;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(saved);
        SessionLoadResult loaded = LoadSession(in, {}, c.bodies);
        ASSERT_TRUE(loaded.Ok) << loaded.Error;
        size_t packets = 0, packetsInFolder = 0, headers = 0, headersInFolder = 0;
        for (size_t i = 0; i < loaded.Items.size(); ++i) {
            const HttpItem& item = *loaded.Items[i];
            for (const ContentPacketList* list : {&item.RequestContent, &item.ResponseContent}) {
                for (const ContentPacket& packet : *list) {
                    ++packets;
                    if (inFolder(&packet)) ++packetsInFolder;
                }
            }
            for (const ItemString* header : {&item.RequestHeader, &item.ResponseHeader}) {
                if (header->size() < 16) continue;  // short ones stay inside the record
                const bool filed = inFolder(header->data());
                EXPECT_EQ(filed, header->IsFiled());
                if (items[i].get() == longHeader && header == &item.RequestHeader) {
                    EXPECT_FALSE(filed) << "a header longer than a block's allocation";
                    continue;
                }
                ++headers;
                if (filed) ++headersInFolder;
            }
        }
        ASSERT_GT(packets, 100u) << "the captures have too few bodies to tell where they went";
        ASSERT_GT(headers, 100u);
        EXPECT_EQ(packetsInFolder, c.inFiles ? packets : 0u);
        EXPECT_EQ(headersInFolder, c.inFiles ? headers : 0u);
        EXPECT_EQ(Save(loaded.Header, Pointers(loaded.Items)), saved);
    }
}

// A save reads every body. Bodies kept in block files, paged out after a long capture, must not
// all come back into the process's resident memory because of it.
TEST(SessionFile, SaveLetsTheBodyPagesItReadLeaveResidentMemory) {
    testsupport::TempFolder folder("tw-session-save");
    ASSERT_FALSE(folder.Path().empty());
    std::vector<std::unique_ptr<HttpItem>> items;
    // Found while the allocator holds them: walking the packets afterwards would bring the
    // blocks' pages back (a read fault maps the pages around it too).
    std::vector<const void*> held;
    {
        PacketBlocks blocks(false);
        blocks.SetFolder(folder.Path().string());
        // Three blocks' worth, each body's bytes its own, so that a lost page shows.
        for (int i = 0; i < 200; ++i) {
            items.push_back(std::make_unique<HttpItem>());
            items.back()->Url = "http://bodies/" + std::to_string(i);
            std::string body(30000, '\0');
            for (size_t at = 0; at < body.size(); ++at)
                body[at] = static_cast<char>(i * 13 + at * 7);
            ASSERT_TRUE(AppendContentPacket(body.data(), static_cast<int32_t>(body.size()),
                                            items.back()->ResponseContent, &blocks))
                << blocks.Error();
        }
        for (const auto& item : items) item->ResponseContent.CollectBlocks(held);
    }  // every block is let go of by its allocator: none is resident any more once the thread
       // that lets blocks go has caught up
    PacketBlocks::FinishUnmapping();
    std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    ASSERT_GE(held.size(), 3u);
    const auto residentKb = [&held] {
        long kb = 0;
        for (const void* block : held) kb += ResidentKbOfMappingAt(block);
        return kb;
    };
    ASSERT_LT(residentKb(), 64) << "the blocks were resident before the save: it proves nothing";

    const std::string saved = Save({}, Pointers(items));
    EXPECT_LT(residentKb(), 64) << "the pages the save read stayed in the process";
    // Nothing was lost on the way: the bodies read back from the page cache, whole.
    SessionLoadResult loaded = Load(saved);
    ASSERT_TRUE(loaded.Ok) << loaded.Error;
    EXPECT_EQ(Save({}, Pointers(loaded.Items)), saved);
    for (size_t i = 0; i < items.size(); ++i) {
        const ContentPacket& a = items[i]->ResponseContent.front();
        const ContentPacket& b = loaded.Items[i]->ResponseContent.front();
        ASSERT_EQ(a.Size, b.Size);
        EXPECT_EQ(std::memcmp(a.Data(), b.Data(), static_cast<size_t>(a.Size)), 0) << i;
    }
}

TEST(SessionFile, ProgressSeesEveryRecordAndCanCancel) {
    std::vector<std::unique_ptr<HttpItem>> items;
    for (int i = 0; i < 1000; ++i) items.push_back(std::make_unique<HttpItem>());
    const std::string bytes = Save({}, Pointers(items));

    size_t last = 0;
    std::istringstream in(bytes);
    SessionLoadResult all = LoadSession(in, [&](size_t done, size_t total) {
        EXPECT_EQ(total, 1000u);
        EXPECT_GT(done, last);
        last = done;
        return true;
    });
    EXPECT_TRUE(all.Ok);
    EXPECT_GE(last, 768u);

    std::istringstream again(bytes);
    SessionLoadResult cancelled = LoadSession(again, [](size_t, size_t) { return false; });
    EXPECT_FALSE(cancelled.Ok);
    EXPECT_TRUE(cancelled.Cancelled);
    EXPECT_TRUE(cancelled.Items.empty());

    std::ostringstream out;
    EXPECT_TRUE(
        SaveSession(out, {}, Pointers(items), [](size_t, size_t) { return false; }).Cancelled);
}

TEST(SessionFile, WriteErrorIsReported) {
    auto items = SmallItems();
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    const SessionSaveResult result = SaveSession(out, {}, Pointers(items));
    EXPECT_FALSE(result.Ok);
    EXPECT_FALSE(result.Error.empty());
}

struct BadFile {
    const char* Name;
    std::string Bytes;
    const char* ErrorPart;  // a piece of the message the user sees
};

void PrintTo(const BadFile& c, std::ostream* os) { *os << c.Name; }

class SessionFileBad : public ::testing::TestWithParam<BadFile> {};

TEST_P(SessionFileBad, IsRefusedWithAClearMessage) {
    const SessionLoadResult result = Load(GetParam().Bytes);
    EXPECT_FALSE(result.Ok);
    EXPECT_TRUE(result.Items.empty());
    EXPECT_NE(result.Error.find(GetParam().ErrorPart), std::string::npos) << result.Error;
}

std::string ValidSmallFile() {
    auto items = SmallItems();
    return Save(SampleHeader(), Pointers(items));
}

std::string WithCount(uint32_t count) {
    std::string bytes = ValidSmallFile();
    std::memcpy(bytes.data() + 8, &count, 4);
    return bytes;
}

std::string WithVersion(int32_t version) {
    std::string bytes = ValidSmallFile();
    std::memcpy(bytes.data() + 4, &version, 4);
    return bytes;
}

std::string WithBadPacketSize() {
    // The last item's response list: count 2, size 5 "hello", size 0. Make the 5 a 40000.
    std::string bytes = ValidSmallFile();
    const std::string marker = Bytes<int32_t>(5) + "hello";
    const size_t at = bytes.rfind(marker);
    const int32_t huge = 40000;
    std::memcpy(bytes.data() + at, &huge, 4);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionFileBad,
    ::testing::Values(
        BadFile{"ZeroLength", "", "empty"},
        BadFile{"WrongMagic", Bytes<int32_t>(0xAC18) + ValidSmallFile().substr(4), "not a session"},
        BadFile{"TextFile", "Url: http://example.org/\nStatus: 200\n", "not a session"},
        BadFile{"OlderVersion", WithVersion(7), "unknown format version (7)"},
        BadFile{"FutureVersion", WithVersion(9), "newer version"},
        BadFile{"HeaderCutShort", ValidSmallFile().substr(0, 30), "inside its header"},
        BadFile{"CountFarBeyondTheFile", WithCount(0xFFFFFFFFu), "too short"},
        BadFile{"OneRecordMoreThanTheFileHas", WithCount(4), "too short"},
        BadFile{"PacketLargerThanARecord", WithBadPacketSize(), "Transaction 3 of 3"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.Name); });

TEST(SessionFile, TruncatedAtEveryByteIsRefusedAndTrailingBytesAreNot) {
    // Every cut: inside the header, at each record boundary and inside every field of a record.
    const std::string whole = ValidSmallFile();
    for (size_t length = 0; length < whole.size(); ++length) {
        const SessionLoadResult result = Load(whole.substr(0, length));
        ASSERT_FALSE(result.Ok) << "cut at " << length;
        ASSERT_TRUE(result.Items.empty());
        ASSERT_FALSE(result.Error.empty());
    }
    EXPECT_TRUE(Load(whole).Ok);
    const SessionLoadResult padded = Load(whole + "extra bytes");
    EXPECT_TRUE(padded.Ok) << padded.Error;
    EXPECT_EQ(padded.Items.size(), 3u);
}

// A session of long bodies of every awkward size, so that packets begin and end before, at and
// past the loader's read-ahead in every way, each byte its own, so that one read into the wrong
// place or not at all shows. Headers of varying length move the packets against the file's pages.
std::vector<std::unique_ptr<HttpItem>> LongBodyItems(int count) {
    static const int32_t kSizes[] = {1, 4095, 4096, 4097, 8191, 8192, 8193, 12000, 32768, 100,
                                     20000, 5000};
    std::vector<std::unique_ptr<HttpItem>> items;
    size_t next = 0;
    for (int i = 0; i < count; ++i) {
        items.push_back(std::make_unique<HttpItem>());
        HttpItem& item = *items.back();
        item.Url = "http://bodies/" + std::to_string(i);
        item.ResponseHeader = std::string(static_cast<size_t>(i * 37 % 3000), 'h');
        for (int p = 0; p < 1 + i % 3; ++p) {
            const int32_t size = kSizes[next++ % std::size(kSizes)];
            std::string body(static_cast<size_t>(size), '\0');
            for (size_t at = 0; at < body.size(); ++at)
                body[at] = static_cast<char>(i * 131 + p * 17 + at * 7 + at / 251);
            AppendContentPacket(body.data(), size,
                                p % 2 ? item.RequestContent : item.ResponseContent);
        }
    }
    return items;
}

// Resident kilobytes of this process's mappings of files in folder, read without touching them,
// but for the mappings that hold one of the addresses passed over.
long ResidentKbIn(const std::filesystem::path& folder,
                  const std::vector<const void*>& passedOver = {}) {
    std::ifstream smaps("/proc/self/smaps");
    const std::string prefix = folder.string() + "/";
    bool inside = false;
    long total = 0;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long start = 0, end = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &start, &end) == 2 && line.find(':') > 8) {
            inside = line.find(prefix) != std::string::npos &&
                     std::none_of(passedOver.begin(), passedOver.end(), [&](const void* at) {
                         const auto address = reinterpret_cast<uintptr_t>(at);
                         return address >= start && address < end;
                     });
            continue;
        }
        long kb = 0;
        if (inside && std::sscanf(line.c_str(), "Rss: %ld kB", &kb) == 1) total += kb;
    }
    return total;
}

// A saved session as a file, with an empty bodies folder beside it for the blocks a restore
// makes; file is empty when either could not be made.
struct SessionOnDisk {
    testsupport::TempFolder folder{"tw-session-path"};
    std::filesystem::path file;
    std::filesystem::path bodies;
    explicit SessionOnDisk(const std::string& saved) {
        if (folder.Path().empty()) return;
        bodies = folder.Path() / "bodies";
        if (!std::filesystem::create_directory(bodies) ||
            !testsupport::WriteFile(folder.Path() / "session.hds", saved))
            return;
        file = folder.Path() / "session.hds";
    }
};

// Loading from a path reads the long bodies on a thread of its own, straight from the file into
// their blocks, while it parses on: what it restores must be what the stream loader restores,
// byte for byte, in block files and in memory alike.
TEST(SessionFileByPath, RestoresWhatTheStreamLoaderDoesByteForByte) {
    auto items = LoadHarItems(std::string(TW_SHARED_DATA_DIR) + "/har");
    for (auto& item : LongBodyItems(300)) items.push_back(std::move(item));
    const std::string saved = Save(SampleHeader(), Pointers(items));
    const SessionOnDisk disk(saved);
    ASSERT_FALSE(disk.file.empty());
    const auto& [file, bodies] = std::tie(disk.file, disk.bodies);
    for (const std::string& where : {bodies.string(), std::string()}) {
        SCOPED_TRACE(where.empty() ? "bodies in memory" : "bodies in block files");
        SessionLoadResult loaded = LoadSessionFile(file.string(), {}, where);
        ASSERT_TRUE(loaded.Ok) << loaded.Error;
        ASSERT_EQ(loaded.Items.size(), items.size());
        EXPECT_EQ(Save(loaded.Header, Pointers(loaded.Items)), saved);
    }
}

// The blocks a restore is done with go through the thread that reads the bodies, to leave
// resident memory after the bytes read into them: once the load is over, none of their pages
// is left in the process, and none of their bytes is lost. The headers' blocks stay, as a live
// capture's do: the grids read them for every row.
TEST(SessionFileByPath, BlocksLeaveResidentMemoryWithTheirBytesIn) {
    auto items = LongBodyItems(600);  // some twenty blocks
    const std::string saved = Save({}, Pointers(items));
    const SessionOnDisk disk(saved);
    ASSERT_FALSE(disk.file.empty());
    const auto& [file, bodies] = std::tie(disk.file, disk.bodies);

    SessionLoadResult loaded = LoadSessionFile(file.string(), {}, bodies.string());
    ASSERT_TRUE(loaded.Ok) << loaded.Error;
    PacketBlocks::FinishUnmapping();
    EXPECT_GT(saved.size(), 8u << 20) << "too few blocks to tell";
    std::vector<const void*> headers;
    for (const auto& item : loaded.Items)
        if (item->ResponseHeader.IsFiled()) headers.push_back(item->ResponseHeader.data());
    EXPECT_FALSE(headers.empty());
    EXPECT_LT(ResidentKbIn(bodies, headers), 256)
        << "pages of the restored bodies stayed in the process";
    EXPECT_EQ(Save({}, Pointers(loaded.Items)), saved);
}

// A damaged file is refused by the path loader as by the stream loader, with the same words,
// wherever it ends: inside a long body the loader skipped for the other thread to read, too.
// Cancelling lets go of items whose bodies are still being read.
TEST(SessionFileByPath, CutFilesAreRefusedAsTheStreamLoaderRefusesThem) {
    auto items = LongBodyItems(300);
    const std::string whole = Save({}, Pointers(items));
    testsupport::TempFolder folder("tw-session-path");
    ASSERT_FALSE(folder.Path().empty());
    const auto file = folder.Path() / "session.hds";
    for (size_t length = 0; length < whole.size(); length += 7919) {
        SCOPED_TRACE("cut at " + std::to_string(length));
        const std::string cut = whole.substr(0, length);
        ASSERT_TRUE(testsupport::WriteFile(file, cut));
        const SessionLoadResult byPath = LoadSessionFile(file.string());
        const SessionLoadResult byStream = Load(cut);
        ASSERT_FALSE(byPath.Ok);
        EXPECT_TRUE(byPath.Items.empty());
        EXPECT_EQ(byPath.Error, byStream.Error);
    }

    ASSERT_TRUE(testsupport::WriteFile(file, whole));
    const SessionLoadResult cancelled =
        LoadSessionFile(file.string(), [](size_t, size_t) { return false; });
    EXPECT_TRUE(cancelled.Cancelled);
    EXPECT_TRUE(cancelled.Items.empty());

    // Cut while it is read, behind the reading ahead and the bodies' thread: refused, not a
    // session of what happened to be there.
    for (const double keep : {0.5, 0.9}) {
        SCOPED_TRACE("cut to " + std::to_string(keep) + " while read");
        ASSERT_TRUE(testsupport::WriteFile(file, whole));
        bool cut = false;
        const SessionLoadResult shrunk = LoadSessionFile(file.string(), [&](size_t, size_t) {
            if (!cut)
                std::filesystem::resize_file(file, static_cast<uintmax_t>(whole.size() * keep));
            cut = true;
            return true;
        });
        ASSERT_TRUE(cut);
        EXPECT_FALSE(shrunk.Ok);
        EXPECT_TRUE(shrunk.Items.empty());
        EXPECT_TRUE(shrunk.Error == "The file changed while it was being read." ||
                    shrunk.Error.rfind("Transaction ", 0) == 0)
            << shrunk.Error;
    }

    const SessionLoadResult missing = LoadSessionFile((folder.Path() / "missing.hds").string());
    EXPECT_FALSE(missing.Ok);
    EXPECT_EQ(missing.Error, "The file cannot be opened.");
}

// A pipe is read in order. One with nothing written to it is refused at once, instead of holding
// the open until someone writes (the window waited for good); one holding a session restores it.
TEST(SessionFileByPath, APipeIsReadInOrderAndOneNobodyWritesToIsRefusedAtOnce) {
    testsupport::TempFolder folder("tw-session-pipe");
    ASSERT_FALSE(folder.Path().empty());
    const std::string pipe = (folder.Path() / "session.hds").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);

    auto loading = std::async(std::launch::async, [&pipe] { return LoadSessionFile(pipe); });
    if (loading.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // Lets the open go on, so that the test can end.
        const int writer = open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
        if (writer >= 0) close(writer);
        FAIL() << "the load waited for a writer";
    }
    const SessionLoadResult empty = loading.get();
    EXPECT_FALSE(empty.Ok);
    EXPECT_EQ(empty.Error, "The file is not a session file.");

    // The pipe keeps what was written while this end is open, after its writer has gone.
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const int writer = open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    auto items = SmallItems();
    const std::string saved = Save(SampleHeader(), Pointers(items));
    ASSERT_LT(saved.size(), 4096u) << "more than a pipe takes in one write";
    EXPECT_EQ(write(writer, saved.data(), saved.size()), static_cast<ssize_t>(saved.size()));
    close(writer);
    const SessionLoadResult loaded = LoadSessionFile(pipe);
    close(reader);
    ASSERT_TRUE(loaded.Ok) << loaded.Error;
    EXPECT_EQ(Save(loaded.Header, Pointers(loaded.Items)), saved);
}

}  // namespace
