// One captured HTTP transaction and its session-file record.
//
// Bodies are lists of packets in arrival order. Each packet is one allocation of exactly its own
// bytes behind a 16-byte head, made once when it is appended and never moved afterwards, so a
// small body costs little more than its size and the list can grow while views hold pointers
// into earlier packets. A session keeps up to millions of items, so the record is laid out to
// be small: text fields are ItemStrings, the URL's host, path and query share the URL's bytes
// when they are runs of it, and the integers sit together without padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>
#include <string>
#include <string_view>

#include "Archive.h"
#include "ItemString.h"
#include "PacketBlocks.h"
#include "TransactionTimes.h"

// Largest packet: one "data" channel record, one piece of a log file.
inline constexpr int32_t kMaxContentPacketSize = 32768;

// One packet of a body: a small head and the bytes right behind it, in one allocation. The
// bytes never move, so views may keep pointers into earlier packets while the list grows.
class ContentPacket final {
public:
    ContentPacket(const ContentPacket&) = delete;
    ContentPacket& operator=(const ContentPacket&) = delete;

    const uint8_t* Data() const noexcept { return reinterpret_cast<const uint8_t*>(this + 1); }
    uint8_t* Data() noexcept { return reinterpret_cast<uint8_t*>(this + 1); }

    int32_t Size;  // bytes at Data(), 0..kMaxContentPacketSize

private:
    friend class ContentPacketList;
    explicit ContentPacket(int32_t size) noexcept : Size(size) {}
    uint32_t m_blockOffset = 0;  // from its PacketBlocks block's start; 0: on the heap
    ContentPacket* m_next = nullptr;
};

static_assert(sizeof(ContentPacket) == 16, "the bytes follow the head, aligned");

// The packets of one body in arrival order: a singly linked ring reached through its last
// packet, so an append is constant time and an empty body costs one pointer.
class ContentPacketList final {
public:
    template <typename Packet>
    class Iterator final {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ContentPacket;
        using difference_type = std::ptrdiff_t;
        using pointer = Packet*;
        using reference = Packet&;

        Iterator() = default;
        Iterator(Packet* packet, const ContentPacket* last) : m_packet(packet), m_last(last) {}
        reference operator*() const { return *m_packet; }
        pointer operator->() const { return m_packet; }
        Iterator& operator++() {
            m_packet = m_packet == m_last ? nullptr : m_packet->m_next;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator& other) const { return m_packet == other.m_packet; }

    private:
        Packet* m_packet = nullptr;
        const ContentPacket* m_last = nullptr;
    };
    using iterator = Iterator<ContentPacket>;
    using const_iterator = Iterator<const ContentPacket>;

    ContentPacketList() noexcept = default;
    ContentPacketList(const ContentPacketList&) = delete;
    ContentPacketList& operator=(const ContentPacketList&) = delete;
    ContentPacketList(ContentPacketList&& other) noexcept : m_last(other.m_last) {
        other.m_last = nullptr;
    }
    ContentPacketList& operator=(ContentPacketList&& other) noexcept;
    ~ContentPacketList() { clear(); }

    iterator begin() noexcept { return {m_last ? m_last->m_next : nullptr, m_last}; }
    iterator end() noexcept { return {}; }
    const_iterator begin() const noexcept { return {m_last ? m_last->m_next : nullptr, m_last}; }
    const_iterator end() const noexcept { return {}; }

    bool empty() const noexcept { return m_last == nullptr; }
    size_t size() const noexcept;  // walks the list
    ContentPacket& front() noexcept { return *m_last->m_next; }
    const ContentPacket& front() const noexcept { return *m_last->m_next; }
    ContentPacket& back() noexcept { return *m_last; }
    const ContentPacket& back() const noexcept { return *m_last; }
    void clear() noexcept;
    // Appends a packet of size bytes (0..kMaxContentPacketSize, else std::length_error) whose
    // bytes the caller fills; in one of blocks' blocks when blocks is given.
    ContentPacket& emplace_back(int32_t size, PacketBlocks* blocks = nullptr);
    // The same, but null (list unchanged) when blocks keep their packets in files and have no
    // room left: such a packet is not put on the heap instead.
    ContentPacket* TryEmplaceBack(int32_t size, PacketBlocks* blocks);
    // Removes the last packet (a load that failed halfway through it).
    void pop_back() noexcept;
    // Appends the PacketBlocks blocks that hold its packets (heap packets add none), each once
    // per run of packets in the same block.
    void CollectBlocks(std::vector<const void*>& blocks) const;

private:
    static void Free(ContentPacket* packet) noexcept;

    ContentPacket* m_last = nullptr;
};

// Appends a copy of size bytes of data as a new last packet. Refuses (false, list unchanged) a
// size outside 0..kMaxContentPacketSize or null data with a non-zero size: such a packet could
// not be written to a session file that loads again. With blocks, the packet is made in one of
// its blocks (a live capture's bodies), else on the heap; false too when file-backed blocks have
// no room (a full disk).
bool AppendContentPacket(const void* data, int32_t size, ContentPacketList& list,
                         PacketBlocks* blocks = nullptr);

struct HttpItem final {
    HttpItem() = default;
    HttpItem(const HttpItem&) = delete;
    HttpItem& operator=(const HttpItem&) = delete;

    // Url first and its parts right behind it: a part finds the URL it shares by position.
    ItemString Url;
    ItemString Host;
    ItemString Path;
    ItemString ExtraInfo;
    ItemString Scheme;
    ItemString HttpVersion;
    ItemString UserName;
    ItemString AppName;
    ItemString Method;
    ItemString Status;
    ItemString BookmarkComment;
    ItemString IpAddr;
    ItemString RequestHeader;
    ItemString RequestContentType;
    ItemString ResponseHeader;
    ItemString ResponseContentType;
    ContentPacketList RequestContent;
    ContentPacketList ResponseContent;
    TransactionTimes Times;
    uint32_t Id = 0;
    int32_t Bookmarked = 0;
    int32_t Is64Bit = 0;
    int32_t IsClient = 1;
    int32_t ConnectionFailed = 0;
    int32_t RequestContentSize = 0;
    int32_t RequestDecompressedSize = 0;
    int32_t ResponseContentSize = 0;
    int32_t ResponseDecompressedSize = 0;
    // Free for the owner's own bookkeeping (the item store keeps its queue and view states
    // here); not part of the record. It fills what would be padding, so it costs nothing.
    uint8_t OwnerFlags = 0;

    // Lets Host, Path and ExtraInfo share the URL's bytes where they are runs of it (as the URL
    // splitter makes them); otherwise they keep copies. Call after setting the four fields.
    void ShareUrlParts();
    // Sets Host, Path and ExtraInfo, sharing the URL's bytes where they are runs of it: views
    // into Url itself (its splitter's parts) take no copy at all.
    void SetUrlParts(std::string_view host, std::string_view path, std::string_view extra);

    // Makes the fields whose values repeat from transaction to transaction (the URL of a page
    // polled again, process names, addresses, content types...) the texts kept in texts, so
    // that the items holding one value share its bytes. keepShared: a field shared already is
    // left as it is (a restored record's, shared as it was read).
    void ShareRepeatedTexts(ItemTextCache& texts, bool keepShared = false);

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
