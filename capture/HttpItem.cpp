#include "HttpItem.h"

#include <cstring>
#include <new>
#include <stdexcept>

ContentPacketList& ContentPacketList::operator=(ContentPacketList&& other) noexcept {
    if (this != &other) {
        clear();
        m_last = other.m_last;
        other.m_last = nullptr;
    }
    return *this;
}

size_t ContentPacketList::size() const noexcept {
    size_t count = 0;
    for (auto it = begin(); it != end(); ++it) ++count;
    return count;
}

void ContentPacketList::clear() noexcept {
    if (m_last == nullptr) return;
    ContentPacket* packet = m_last->m_next;
    m_last->m_next = nullptr;  // break the ring
    while (packet != nullptr) {
        ContentPacket* next = packet->m_next;
        Free(packet);
        packet = next;
    }
    m_last = nullptr;
}

void ContentPacketList::Free(ContentPacket* packet) noexcept {
    const uint32_t blockOffset = packet->m_blockOffset;
    packet->~ContentPacket();
    if (blockOffset != 0)
        PacketBlocks::Release(packet, blockOffset);
    else
        ::operator delete(packet);
}

ContentPacket* ContentPacketList::TryEmplaceBack(int32_t size, PacketBlocks* blocks) {
    if (size < 0 || size > kMaxContentPacketSize) throw std::length_error("ContentPacket");
    const size_t bytes = sizeof(ContentPacket) + static_cast<size_t>(size);
    static_assert(sizeof(ContentPacket) + kMaxContentPacketSize <= PacketBlocks::kMaxAllocation);
    uint32_t blockOffset = 0;
    void* memory = blocks != nullptr ? blocks->Allocate(bytes, blockOffset) : nullptr;
    if (memory == nullptr) {
        // Bodies meant for disk never fall back on the heap, whose growth they are there to
        // avoid.
        if (blocks != nullptr && blocks->FileBacked()) return nullptr;
        memory = ::operator new(bytes);
    }
    auto* packet = new (memory) ContentPacket(size);
    packet->m_blockOffset = blockOffset;
    if (m_last == nullptr) {
        packet->m_next = packet;
    } else {
        packet->m_next = m_last->m_next;
        m_last->m_next = packet;
    }
    m_last = packet;
    return packet;
}

ContentPacket& ContentPacketList::emplace_back(int32_t size, PacketBlocks* blocks) {
    if (ContentPacket* packet = TryEmplaceBack(size, blocks)) return *packet;
    throw std::bad_alloc();
}

void ContentPacketList::CollectBlocks(std::vector<const void*>& blocks) const {
    const void* last = nullptr;
    for (const ContentPacket& packet : *this) {
        const void* block = PacketBlocks::BlockOf(&packet, packet.m_blockOffset);
        if (block == nullptr || block == last) continue;
        blocks.push_back(block);
        last = block;
    }
}

void ContentPacketList::pop_back() noexcept {
    if (m_last == nullptr) return;
    ContentPacket* last = m_last;
    if (last->m_next == last) {
        m_last = nullptr;
    } else {
        ContentPacket* before = last->m_next;
        while (before->m_next != last) before = before->m_next;
        before->m_next = last->m_next;
        m_last = before;
    }
    Free(last);
}

bool AppendContentPacket(const void* data, int32_t size, ContentPacketList& list,
                         PacketBlocks* blocks) {
    if (size < 0 || size > kMaxContentPacketSize || (data == nullptr && size != 0)) return false;
    ContentPacket* packet = list.TryEmplaceBack(size, blocks);
    if (packet == nullptr) return false;
    if (size > 0) std::memcpy(packet->Data(), data, static_cast<size_t>(size));
    return true;
}

void HttpItem::ShareUrlParts() {
    // The distances are the fields' positions behind Url in the record.
    static_assert(offsetof(HttpItem, Host) == offsetof(HttpItem, Url) + sizeof(ItemString));
    static_assert(offsetof(HttpItem, Path) == offsetof(HttpItem, Url) + 2 * sizeof(ItemString));
    static_assert(offsetof(HttpItem, ExtraInfo) ==
                  offsetof(HttpItem, Url) + 3 * sizeof(ItemString));
    static_assert(ItemString::kMaxPartDistance >= 3);
    SetUrlParts(Host, Path, ExtraInfo);
}

void HttpItem::SetUrlParts(std::string_view host, std::string_view path, std::string_view extra) {
    Host.ShareTextPart(Url, 1, host);
    Path.ShareTextPart(Url, 2, path);
    ExtraInfo.ShareTextPart(Url, 3, extra);
}

namespace {

bool StoreContentList(Archive& archive, const ContentPacketList& list) {
    if (list.size() > static_cast<size_t>(INT32_MAX)) return archive.Fail(ArchiveError::BadCount);
    if (!archive.WriteInt32(static_cast<int32_t>(list.size()))) return false;
    for (const ContentPacket& packet : list) {
        if (packet.Size < 0 || packet.Size > kMaxContentPacketSize) {
            return archive.Fail(ArchiveError::BadPacketSize);
        }
        if (!archive.WriteInt32(packet.Size) ||
            !archive.WriteBytes(packet.Data(), static_cast<size_t>(packet.Size))) {
            return false;
        }
    }
    return true;
}

bool LoadContentList(Archive& archive, ContentPacketList& list) {
    list.clear();
    int32_t count = 0;
    if (!archive.ReadInt32(count)) return false;
    if (count < 0) return archive.Fail(ArchiveError::BadCount);
    for (int32_t i = 0; i < count; ++i) {
        int32_t size = 0;
        if (!archive.ReadInt32(size)) return false;
        if (size < 0 || size > kMaxContentPacketSize) {
            return archive.Fail(ArchiveError::BadPacketSize);
        }
        ContentPacket* packet = list.TryEmplaceBack(size, archive.Blocks());
        // Blocks in files that the disk has no room for: a body read from a file is not
        // captured again, so it is kept in memory rather than left out.
        if (packet == nullptr) packet = &list.emplace_back(size, nullptr);
        if (!archive.ReadBody(packet->Data(), static_cast<size_t>(size))) {
            list.pop_back();
            return false;
        }
    }
    return true;
}

// How a loaded text is kept.
enum class Kept {
    Own,     // a copy of its own
    Shared,  // a shared one (a field whose values repeat)
    Filed,   // in the archive's text blocks where it has them (a header)
};

bool SerializeString(Archive& archive, ItemString& text, Kept kept = Kept::Own) {
    const bool shared = kept == Kept::Shared;
    if (archive.IsStoring()) return WriteArchiveString(archive, text);
    uint64_t length = 0;
    bool wide = false;
    if (!ReadArchiveStringLength(archive, length, wide)) return false;
    if (!wide && length <= kArchiveReadChunk) {
        const auto size = static_cast<size_t>(length);
        ItemTextCache* texts = shared ? archive.TextCache() : nullptr;
        if (texts != nullptr && size != 0) {
            // A value met before is taken from the cache where it lies read ahead: no copy of
            // its own to make and let go of again, for most such fields of a restore.
            if (const char* ahead = archive.Peek(size)) {
                std::string_view view(ahead, size);
                view = view.substr(0, view.find('\0'));
                if (view.empty())
                    text.clear();
                else
                    text = texts->Get(view);
                archive.Skip(size);
                return true;
            }
        }
        // Straight into the field: a restore reads millions of these, and a copy through a
        // buffer of its own was a tenth of its time.
        PacketBlocks* blocks = kept == Kept::Filed ? archive.TextBlocks() : nullptr;
        char* bytes = blocks != nullptr ? text.OverwriteInBlocks(size, *blocks)
                                        : text.Overwrite(size, shared);
        if (!archive.ReadBytes(bytes, size)) {
            text.clear();
            return false;
        }
        if (const void* nul = std::memchr(bytes, '\0', size)) {
            text =
                std::string_view(bytes, static_cast<size_t>(static_cast<const char*>(nul) - bytes));
        }
        if (texts != nullptr && !text.empty()) text = texts->Share(text);
        return true;
    }
    // One buffer per thread for the rare long or UTF-16 field.
    thread_local std::string loaded;
    if (!ReadArchiveStringBytes(archive, length, wide, loaded)) {
        text.clear();
        return false;
    }
    try {
        if (kept == Kept::Filed && archive.TextBlocks() != nullptr)
            text.AssignInBlocks(loaded, *archive.TextBlocks());
        else
            text = loaded;
    } catch (const std::length_error&) {
        return archive.Fail(ArchiveError::BadLength);
    }
    if (loaded.capacity() > 64 * 1024) loaded = std::string();  // keep no huge header around
    return true;
}

bool SerializeInt(Archive& archive, int32_t& value) {
    return archive.IsStoring() ? archive.WriteInt32(value) : archive.ReadInt32(value);
}

bool SerializeTimes(Archive& archive, TransactionTimes& times) {
    uint8_t bytes[TransactionTimes::kSize];
    if (archive.IsStoring()) {
        times.ToBytes(bytes);
        return archive.WriteBytes(bytes, sizeof bytes);
    }
    if (!archive.ReadBytes(bytes, sizeof bytes)) return false;
    times = TransactionTimes::FromBytes(bytes);
    return true;
}

}  // namespace

bool SerializeContentList(Archive& archive, ContentPacketList& list) {
    return archive.IsStoring() ? StoreContentList(archive, list) : LoadContentList(archive, list);
}

bool HttpItem::Serialize(Archive& archive, uint32_t id) {
    // Fields whose values repeat from record to record are loaded as shared texts, ready to be
    // shared with the other records that hold the same value (ShareRepeatedTexts).
    constexpr Kept kRepeats = Kept::Shared;
    if (archive.IsLoading()) Id = id;
    // The order of the record in session files; && stops at the first failure.
    const bool ok =
        SerializeString(archive, Url, kRepeats) && SerializeString(archive, Scheme, kRepeats) &&
        SerializeString(archive, HttpVersion, kRepeats) && SerializeString(archive, Host) &&
        SerializeString(archive, Path) && SerializeString(archive, ExtraInfo) &&
        SerializeString(archive, UserName, kRepeats) &&
        SerializeString(archive, AppName, kRepeats) && SerializeString(archive, Method, kRepeats) &&
        SerializeString(archive, Status, kRepeats) && SerializeInt(archive, Bookmarked) &&
        SerializeString(archive, BookmarkComment) && SerializeInt(archive, Is64Bit) &&
        SerializeInt(archive, IsClient) && SerializeString(archive, IpAddr, kRepeats) &&
        SerializeInt(archive, ConnectionFailed) && SerializeTimes(archive, Times) &&
        SerializeString(archive, RequestHeader, Kept::Filed) &&
        SerializeString(archive, RequestContentType, kRepeats) &&
        SerializeInt(archive, RequestContentSize) &&
        SerializeInt(archive, RequestDecompressedSize) &&
        SerializeContentList(archive, RequestContent) &&
        SerializeString(archive, ResponseHeader, Kept::Filed) &&
        SerializeString(archive, ResponseContentType, kRepeats) &&
        SerializeInt(archive, ResponseContentSize) &&
        SerializeInt(archive, ResponseDecompressedSize) &&
        SerializeContentList(archive, ResponseContent);
    if (ok && archive.IsLoading()) ShareUrlParts();
    return ok;
}

void HttpItem::ShareRepeatedTexts(ItemTextCache& texts, bool keepShared) {
    const auto toShare = [keepShared](const ItemString& text) {
        return !text.empty() && !(keepShared && text.IsShared());
    };
    if (toShare(Url)) {
        Url = texts.Share(Url);
        ShareUrlParts();  // the parts became copies when the URL changed
    }
    for (ItemString* text : {&Scheme, &HttpVersion, &UserName, &AppName, &Method, &Status, &IpAddr,
                             &RequestContentType, &ResponseContentType}) {
        if (toShare(*text)) *text = texts.Share(*text);
    }
}

bool CompareByStartTime(const HttpItem& a, const HttpItem& b) {
    return a.Times.GetStartTime() < b.Times.GetStartTime();
}

bool CompareByStartTime(const HttpItem* a, const HttpItem* b) { return CompareByStartTime(*a, *b); }
