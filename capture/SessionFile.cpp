#include "SessionFile.h"

#include <algorithm>
#include <optional>

#include "Archive.h"
#include "PacketBlocks.h"

namespace {

// The smallest item record: ten empty strings, three integers, an empty string, two integers,
// an empty string, an integer, the timing block, then per side two empty strings, two integers
// and an empty packet list.
constexpr uint64_t kMinRecordSize = 10 + 4 + 1 + 4 + 4 + 1 + 4 + 80 + 2 * (1 + 1 + 4 + 4 + 4);

// How often the progress callback hears from a load or a save.
constexpr size_t kProgressStep = 256;

// Body blocks a helper keeps faulted in ahead of the reader (32 MB): a file in the page cache
// fills memory faster than the live capture the default number is meant for. Below this file
// size the default serves, so that a small session does not fault in more than it holds.
constexpr size_t kBlocksAheadOfReader = 16;
constexpr uint64_t kManyBlocksFrom = 64 << 20;

bool WriteHeader(Archive& a, const SessionFileHeader& h) {
    return a.WriteInt32(kSessionMagic) && a.WriteInt32(kSessionVersion) &&
           a.WriteUInt32(h.ItemCount) && a.WriteInt32(h.FilteredCount) &&
           a.WriteInt32(h.BytesSent) && a.WriteInt32(h.BytesReceived) &&
           a.WriteUInt64(static_cast<uint64_t>(h.FirstTime)) &&
           a.WriteUInt64(static_cast<uint64_t>(h.LastTime)) && a.WriteInt32(h.TreeMode);
}

// Bytes from the stream's position to its end, or nothing for a stream that cannot seek.
std::optional<uint64_t> RemainingBytes(std::istream& in) {
    const std::istream::pos_type here = in.tellg();
    if (here == std::istream::pos_type(-1)) return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::istream::pos_type end = in.tellg();
    in.seekg(here);
    if (end == std::istream::pos_type(-1) || !in) {
        in.clear();
        in.seekg(here);
        return std::nullopt;
    }
    return static_cast<uint64_t>(end - here);
}

// Reading a body brings its block's pages into the process, and a save reads every body: after
// a long capture, gigabytes of file pages that system monitors count as the program's. The
// blocks that the last items' bodies lie in let them go again, a batch at a time so that a
// block shared by many items is not dropped once for each.
class ReadBlocks final {
public:
    void Add(const HttpItem& item) {
        item.RequestContent.CollectBlocks(m_blocks);
        item.ResponseContent.CollectBlocks(m_blocks);
    }
    void LeaveResident() {
        std::sort(m_blocks.begin(), m_blocks.end());
        m_blocks.erase(std::unique(m_blocks.begin(), m_blocks.end()), m_blocks.end());
        for (const void* block : m_blocks) PacketBlocks::LeaveResident(block);
        m_blocks.clear();
    }

private:
    std::vector<const void*> m_blocks;
};

}  // namespace

SessionSaveResult SaveSession(std::ostream& out, SessionFileHeader header,
                              const std::vector<HttpItem*>& items,
                              const SessionProgress& progress) {
    SessionSaveResult result;
    if (items.size() > UINT32_MAX) {
        result.Ok = false;
        result.Error = "too many transactions for one session file";
        return result;
    }
    header.ItemCount = static_cast<uint32_t>(items.size());
    Archive archive(out);
    WriteHeader(archive, header);
    ReadBlocks read;
    for (size_t i = 0; i < items.size() && archive.Ok(); ++i) {
        items[i]->Serialize(archive, items[i]->Id);
        read.Add(*items[i]);
        if ((i + 1) % kProgressStep != 0) continue;
        read.LeaveResident();
        if (progress && !progress(i + 1, items.size())) {
            result.Ok = false;
            result.Cancelled = true;
            return result;
        }
    }
    read.LeaveResident();
    out.flush();
    if (!archive.Ok() || !out) {
        result.Ok = false;
        result.Error = archive.Ok() ? "write failed" : ArchiveErrorText(archive.Error());
    }
    if (result.Ok && progress) progress(items.size(), items.size());
    return result;
}

SessionLoadResult LoadSession(std::istream& in, const SessionProgress& progress,
                              const std::string& bodyFolder) {
    SessionLoadResult result;
    const std::optional<uint64_t> size = RemainingBytes(in);
    if (size && *size == 0) {
        result.Error = "The file is empty.";
        return result;
    }
    Archive archive(in);
    int32_t magic = 0;
    int32_t version = 0;
    SessionFileHeader& h = result.Header;
    if (!archive.ReadInt32(magic) || magic != kSessionMagic) {
        result.Error = "The file is not a session file.";
        return result;
    }
    if (!archive.ReadInt32(version)) {
        result.Error = "The file ends inside its header.";
        return result;
    }
    if (version != kSessionVersion) {
        result.Error =
            version > kSessionVersion
                ? "The file was saved by a newer version (format " + std::to_string(version) + ")."
                : "The file has an unknown format version (" + std::to_string(version) + ").";
        return result;
    }
    uint64_t firstTime = 0;
    uint64_t lastTime = 0;
    if (!archive.ReadUInt32(h.ItemCount) || !archive.ReadInt32(h.FilteredCount) ||
        !archive.ReadInt32(h.BytesSent) || !archive.ReadInt32(h.BytesReceived) ||
        !archive.ReadUInt64(firstTime) || !archive.ReadUInt64(lastTime) ||
        !archive.ReadInt32(h.TreeMode)) {
        result.Error = "The file ends inside its header.";
        return result;
    }
    h.FirstTime = static_cast<int64_t>(firstTime);
    h.LastTime = static_cast<int64_t>(lastTime);

    // A count the remaining bytes cannot hold is refused before anything is allocated for it.
    if (size && static_cast<uint64_t>(h.ItemCount) * kMinRecordSize > *size - kSessionHeaderSize) {
        result.Error = "The file claims " + std::to_string(h.ItemCount) +
                       " transactions but is too short to hold them.";
        return result;
    }
    result.Items.reserve(h.ItemCount);
    // Bodies are most of a session's bytes. In blocks that a helper thread faults in ahead of
    // this one, they cost this thread only their copy from the file: faulting in fresh memory
    // as it filled it would cost about as much again.
    const size_t ahead =
        size && *size < kManyBlocksFrom ? PacketBlocks::kDefaultAhead : kBlocksAheadOfReader;
    PacketBlocks blocks(true, ahead);
    if (!bodyFolder.empty()) blocks.SetFolder(bodyFolder);
    archive.SetPacketBlocks(&blocks);
    // Texts that repeat are shared here, on this thread, as the store would share them on its
    // own: each record's copy is then freed where it was made, not one by one on the thread
    // that takes the items in, whose next reallocation into this thread's heap would have to
    // gather all those small free blocks first (tens of milliseconds at once).
    ItemTextCache texts;
    for (uint32_t i = 1; i <= h.ItemCount; ++i) {
        auto item = std::make_unique<HttpItem>();
        if (!item->Serialize(archive, i)) {
            result.Error = "Transaction " + std::to_string(i) + " of " +
                           std::to_string(h.ItemCount) + " cannot be read (" +
                           ArchiveErrorText(archive.Error()) + ").";
            result.Items.clear();
            return result;
        }
        item->ShareRepeatedTexts(texts);
        result.Items.push_back(std::move(item));
        if (progress && i % kProgressStep == 0 && !progress(i, h.ItemCount)) {
            result.Items.clear();
            result.Cancelled = true;
            return result;
        }
    }
    result.Ok = true;
    return result;
}
