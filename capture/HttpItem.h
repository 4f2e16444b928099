// One captured HTTP transaction and its session-file record.
//
// Bodies are lists of packets in arrival order. Each packet owns a buffer of exactly its own
// bytes, allocated once when it is appended and never moved afterwards, so a small body costs
// only its size and the list can grow while views hold pointers into earlier packets.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "Archive.h"
#include "TransactionTimes.h"

// Largest packet: one "data" channel record, one piece of a log file.
inline constexpr int32_t kMaxContentPacketSize = 32768;

struct ContentPacket final {
    explicit ContentPacket(int32_t size)
        : Size(size), Data(std::make_unique_for_overwrite<uint8_t[]>(size)) {}
    ContentPacket(const ContentPacket&) = delete;
    ContentPacket& operator=(const ContentPacket&) = delete;
    ContentPacket(ContentPacket&&) = default;
    ContentPacket& operator=(ContentPacket&&) = default;

    int32_t Size;                     // bytes in Data, 0..kMaxContentPacketSize
    std::unique_ptr<uint8_t[]> Data;  // exactly Size bytes; never null
};

using ContentPacketList = std::list<ContentPacket>;

// Appends a copy of size bytes of data as a new last packet. Refuses (false, list unchanged) a
// size outside 0..kMaxContentPacketSize or null data with a non-zero size: such a packet could
// not be written to a session file that loads again.
bool AppendContentPacket(const void* data, int32_t size, ContentPacketList& list);

struct HttpItem final {
    HttpItem() = default;
    HttpItem(const HttpItem&) = delete;
    HttpItem& operator=(const HttpItem&) = delete;

    uint32_t Id = 0;
    std::string Url;
    std::string Scheme;
    std::string HttpVersion;
    std::string Host;
    std::string Path;
    std::string ExtraInfo;
    std::string UserName;
    std::string AppName;
    std::string Method;
    std::string Status;
    int32_t Bookmarked = 0;
    std::string BookmarkComment;
    int32_t Is64Bit = 0;
    int32_t IsClient = 1;
    std::string IpAddr;
    int32_t ConnectionFailed = 0;
    TransactionTimes Times;
    std::string RequestHeader;
    std::string RequestContentType;
    int32_t RequestContentSize = 0;
    int32_t RequestDecompressedSize = 0;
    std::string ResponseHeader;
    std::string ResponseContentType;
    int32_t ResponseContentSize = 0;
    int32_t ResponseDecompressedSize = 0;
    ContentPacketList RequestContent;
    ContentPacketList ResponseContent;

    // Stores this item's record, or loads one (Id := id, then every field replaced), as the
    // archive's direction says. False when the archive failed; archive.Error() says why. A load
    // that fails leaves the item partly filled: the caller discards it.
    bool Serialize(Archive& archive, uint32_t id);
};

// Stores or loads one packet list: a count, then each packet's size and bytes. Loading empties
// list first and rejects a negative count or a size outside 0..kMaxContentPacketSize.
bool SerializeContentList(Archive& archive, ContentPacketList& list);

// True when a starts earlier than b (by TransactionTimes::GetStartTime); equal starts compare
// as not less both ways, so a stable sort keeps their order.
bool CompareByStartTime(const HttpItem& a, const HttpItem& b);
bool CompareByStartTime(const HttpItem* a, const HttpItem* b);
