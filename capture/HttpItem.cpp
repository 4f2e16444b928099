#include "HttpItem.h"

#include <cstring>

bool AppendContentPacket(const void* data, int32_t size, ContentPacketList& list) {
    if (size < 0 || size > kMaxContentPacketSize || (data == nullptr && size != 0)) return false;
    ContentPacket& packet = list.emplace_back(size);
    if (size > 0) std::memcpy(packet.Data.get(), data, static_cast<size_t>(size));
    return true;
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
            !archive.WriteBytes(packet.Data.get(), static_cast<size_t>(packet.Size))) {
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
        ContentPacket packet(size);
        if (!archive.ReadBytes(packet.Data.get(), static_cast<size_t>(size))) return false;
        list.push_back(std::move(packet));
    }
    return true;
}

bool SerializeString(Archive& archive, std::string& text) {
    return archive.IsStoring() ? WriteArchiveString(archive, text)
                               : ReadArchiveString(archive, text);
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
    if (archive.IsLoading()) Id = id;
    // The order of the record in session files; && stops at the first failure.
    return SerializeString(archive, Url) && SerializeString(archive, Scheme) &&
           SerializeString(archive, HttpVersion) && SerializeString(archive, Host) &&
           SerializeString(archive, Path) && SerializeString(archive, ExtraInfo) &&
           SerializeString(archive, UserName) && SerializeString(archive, AppName) &&
           SerializeString(archive, Method) && SerializeString(archive, Status) &&
           SerializeInt(archive, Bookmarked) && SerializeString(archive, BookmarkComment) &&
           SerializeInt(archive, Is64Bit) && SerializeInt(archive, IsClient) &&
           SerializeString(archive, IpAddr) && SerializeInt(archive, ConnectionFailed) &&
           SerializeTimes(archive, Times) && SerializeString(archive, RequestHeader) &&
           SerializeString(archive, RequestContentType) &&
           SerializeInt(archive, RequestContentSize) &&
           SerializeInt(archive, RequestDecompressedSize) &&
           SerializeContentList(archive, RequestContent) &&
           SerializeString(archive, ResponseHeader) &&
           SerializeString(archive, ResponseContentType) &&
           SerializeInt(archive, ResponseContentSize) &&
           SerializeInt(archive, ResponseDecompressedSize) &&
           SerializeContentList(archive, ResponseContent);
}

bool CompareByStartTime(const HttpItem& a, const HttpItem& b) {
    return a.Times.GetStartTime() < b.Times.GetStartTime();
}

bool CompareByStartTime(const HttpItem* a, const HttpItem* b) { return CompareByStartTime(*a, *b); }
