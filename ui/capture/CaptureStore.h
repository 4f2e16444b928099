// The session's store of captured transactions: it turns the reader's events into HttpItem
// records, keeps the session statistics, applies the conditional bookmark rules and hands new
// and changed items to the views in batches on a timer. It runs on the GUI thread only and knows
// the views and timers only through the two interfaces below, so it is testable without widgets.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AppSettings.h"
#include "HttpItem.h"
#include "HttpReaderEvents.h"
#include "IdMap.h"
#include "SpreadGrowth.h"

struct SessionStatistics {
    // 64-bit: a long session passes 2 GB, and a wrapped counter would show negative kilobytes.
    int64_t BytesSent = 0;
    int64_t BytesReceived = 0;
    int64_t FirstTime = 0;
    int64_t LastTime = 0;
    int32_t FilteredCount = 0;
};

// The texts are the store's shared ones: a connection costs no copy of names met before.
struct ConnectionInfo {
    ItemString UserName;
    ItemString AppName;
    int32_t Is64Bit = 0;
    int32_t IsClient = 0;
    ItemString IpAddr;
    TransactionTimes Times;
};

// The frame's timers, as the store uses them.
enum CaptureTimer : int {
    TIMER_SELECTION = 1,  // 50 ms, one-shot
    TIMER_STATUS = 2,     // 150 ms, one-shot
    TIMER_TRAFFIC = 3,    // 1000 ms, periodic
    TIMER_FLUSH = 4,      // 50 ms, one-shot
    TIMER_ADOPT = 5,      // 0 ms, one-shot: the next slice of a restored session
};

class ICaptureTimers {
public:
    // (Re)starts the timer with its interval.
    virtual void Restart(CaptureTimer timer) = 0;
    virtual void Kill(CaptureTimer timer) = 0;

protected:
    ~ICaptureTimers() = default;
};

// Everything the store drives: both grids, the detail panes, the Traffic Meter, the status bar.
class ICaptureViews {
public:
    // Both grids add the items (in order) with the statistics for their offsets, highlight them
    // and refresh keeping their selection.
    virtual void AddItems(const std::vector<HttpItem*>& items, const SessionStatistics& stats) = 0;
    virtual void UpdateItems(const std::vector<HttpItem*>& items) = 0;
    // Grids, panes, meter and every other view drop what they hold of the items.
    virtual void ClearViews() = 0;
    // Only while the meter is visible.
    virtual void AddTrafficSample(int32_t bytes) = 0;
    virtual void TickTrafficMeter() = 0;
    virtual void UpdateStatusBar() = 0;
    // Transaction ids selected in the current grid, in selection order.
    virtual std::vector<uint32_t> SelectedIds() = 0;
    virtual void ShowItemInPanes(HttpItem* item) = 0;
    virtual void ShowItemsInPanes(const std::vector<HttpItem*>& items) = 0;
    // Bodies could not be kept (message says why and what happens); empty once they can again.
    virtual void ShowBodyStorageProblem(const std::string& message) = 0;
    // No restored item waits to be taken in any more: all are in, or a clear dropped them.
    virtual void AdoptionEnded() {}

protected:
    ~ICaptureViews() = default;
};

// The items the capture path makes, in blocks of many: an item costs its own size and no
// allocation of its own, and a clear gives the blocks back whole.
class ItemArena final {
public:
    ItemArena() = default;
    ~ItemArena() { Clear(); }
    ItemArena(const ItemArena&) = delete;
    ItemArena& operator=(const ItemArena&) = delete;
    // Takes other's items; other is left empty.
    ItemArena(ItemArena&& other) noexcept
        : m_blocks(std::move(other.m_blocks)), m_usedInLast(other.m_usedInLast) {
        other.m_blocks.clear();
        other.m_usedInLast = kItemsPerBlock;
    }
    ItemArena& operator=(ItemArena&&) = delete;

    // A new empty item; it stays at its address until Clear.
    HttpItem* Create();
    // Destroys every item made here.
    void Clear() noexcept;

private:
    static constexpr size_t kItemsPerBlock = 1024;
    std::vector<HttpItem*> m_blocks;
    size_t m_usedInLast = kItemsPerBlock;
};

class CaptureStore final : public HttpReaderEvents {
public:
    CaptureStore(const AppSettings& settings, ICaptureViews& views, ICaptureTimers& timers);
    ~CaptureStore();
    CaptureStore(const CaptureStore&) = delete;
    CaptureStore& operator=(const CaptureStore&) = delete;

    // HttpReaderEvents
    void OnFiltered(uint32_t Id, const std::string& UserName, const std::string& AppName,
                    int32_t Is64Bit, int32_t IsClient, const std::string& IpAddr) override;
    void OnConnectionStarted(uint32_t Id, const std::string& UserName, const std::string& AppName,
                             int32_t Is64Bit, int32_t IsClient, const std::string& IpAddr,
                             const TransactionTimes& Times) override;
    void OnConnectionFinished(uint32_t Id, const TransactionTimes& Times) override;
    void OnConnectionFailed(uint32_t Id, const TransactionTimes& Times) override;
    void OnRequestHeader(uint32_t Id, const std::string& UserName, const std::string& AppName,
                         int32_t Is64Bit, int32_t IsClient, const std::string& IpAddr,
                         const std::string& Url, const std::string& Header, int32_t ContentSize,
                         int32_t DecompressedSize, const TransactionTimes& Times) override;
    void OnRequestContentPacket(uint32_t Id, const uint8_t* PacketData,
                                int32_t PacketSize) override;
    void OnResponseHeader(uint32_t Id, const std::string& Status, const std::string& Header,
                          int32_t ContentSize, int32_t DecompressedSize,
                          const TransactionTimes& Times) override;
    void OnResponseContentPacket(uint32_t Id, const uint8_t* PacketData,
                                 int32_t PacketSize) override;

    HttpItem* NewItem(uint32_t id, const TransactionTimes& times);
    HttpItem* FindItemById(uint32_t id) const;
    // With texts, a URL met shortly before (a polled address, a resource every page loads) shares
    // that one's bytes.
    static void SetItemUrl(HttpItem& item, const std::string* url, const TransactionTimes& times,
                           ItemTextCache* texts = nullptr);
    bool MatchConditionalBookmark(std::string_view header, const std::string& appName, bool isTls,
                                  int side, std::string* ruleName) const;
    void ApplyConditionalBookmark(HttpItem& item, int side);
    void RemoveBookmark(const HttpItem& item);
    void ScheduleListUpdate();
    void FlushPendingItems();
    void NoteContentReceived(HttpItem* item, int32_t bytes);
    void ClearAllItems();
    void OnTimer(int timer);
    bool HasSelectionChanged(const std::vector<uint32_t>& ids);
    void SetCapturePaused(bool paused) { CapturePaused = paused ? 1 : 0; }
    // Live bodies and headers are kept in files in folder from now on (before the first record
    // arrives), which the system can page out; without it they stay in memory.
    void SetBodyFolder(const std::string& folder) {
        m_packetBlocks.SetFolder(folder);
        m_headerBlocks.SetFolder(folder);
    }
    // Empty while bodies stay in memory.
    const std::string& BodyFolder() const { return m_packetBlocks.Folder(); }

    // Restored and imported items take ids of the store's own, above every id the session holds
    // or the engine has sent, so that a restore into an empty session numbers its items 1 to N in
    // file order. A live engine id that meets one of them is carried under another such id for
    // the rest of the session, so a live transaction never updates a restored or imported item.
    // LiveId is that translation; every event from the channel goes through it. 0 and 0xFFFFFFFF
    // are never handed out (the grids' "no item").
    uint32_t AllocateOfflineId();
    uint32_t LiveId(uint32_t engineId);
    // Appends restored items as the capture path would have made them, under ids of their own:
    // bookmarked ones join the bookmarked set, the conditional bookmark rules in force now are
    // applied, and the grids get them in batches on the flushes.
    //
    // A session of a hundred thousand items takes a fifth of a second to take in, so the items
    // go in a slice at a time: the first at once, each further one on a turn of the event loop
    // of its own (TIMER_ADOPT), in file order. A clear drops the items still waiting, and a live
    // transaction that arrives meanwhile first takes in the rest, so that it never lands among
    // them.
    void AdoptItems(std::vector<std::unique_ptr<HttpItem>> items);
    // Restored items wait to be taken in.
    bool Adopting() const { return m_adoptNext < m_adopted.size(); }
    // Of the items given to AdoptItems since the adoption began, how many are in, and in all.
    size_t AdoptedCount() const { return m_adoptNext - m_adoptFirst; }
    size_t AdoptionTotal() const { return m_adopted.size() - m_adoptFirst; }
    // Takes in every item still waiting, now: for what needs the whole session (a save).
    void FinishAdoption();
    // How many items a slice takes in (tests shrink it).
    void SetAdoptionSlice(size_t items) { m_adoptionSlice = items > 0 ? items : 1; }
    static constexpr size_t kAdoptionSlice = 16384;
    // After a restore or an import the session's first time comes from another capture, often on
    // another clock (a session saved before a reboot, a log folder of last week): live
    // transactions are then measured against the first of them instead, so that they are not all
    // taken for transactions begun before the session. A clear ends this.
    void StartLiveAfterOffline();
    void ForceSelectionRefresh() { m_forceSelectionRefresh = true; }
    // The reader attached to a new run of the engine, which numbers its transactions from 1
    // again: from now on the engine's ids are moved past every id the session holds, so that
    // the new run's transactions become rows of their own instead of updating the old ones.
    // Connections announced by the previous run can no longer finish and are dropped.
    void BeginEngineRun();

    const std::vector<HttpItem*>& Items() const { return m_items; }
    // The programs of the session's items, each once (bitness suffixes dropped, names that
    // differ only in case taken as one), sorted without regard to case.
    std::vector<std::string> ApplicationNames() const;
    // How many ids have an item (one per item: a later item of an id replaces the earlier).
    size_t IdCount() const { return m_itemsById.size(); }
    const std::map<uint32_t, HttpItem*>& BookmarkedItems() const { return m_bookmarked; }
    std::map<uint32_t, HttpItem*>& BookmarkedItems() { return m_bookmarked; }
    const std::map<uint32_t, ConnectionInfo>& Connections() const { return m_connections; }
    const SessionStatistics& Statistics() const { return m_stats; }
    SessionStatistics& Statistics() { return m_stats; }
    size_t PendingNewCount() const { return m_pendingNew.size(); }
    size_t PendingChangedCount() const { return m_pendingChanged.size(); }
    bool FlushScheduled() const { return m_flushScheduled; }

    int32_t CapturePaused = 0;

private:
    void UpdateStatistics(const TransactionTimes& block, int64_t sent, int64_t received);
    void QueueNew(HttpItem* item);
    void QueueChanged(HttpItem* item);
    bool IsPendingNew(const HttpItem* item) const;
    // Appends a live body packet; a body that lost a packet for want of disk space keeps none.
    bool AppendBodyPacket(HttpItem& item, ContentPacketList& body, uint8_t dropped,
                          const uint8_t* data, int32_t size);
    // The item's state in the queues and views, kept in its OwnerFlags.
    enum ItemState : uint8_t {
        kInViews = 1,         // handed to the grids already
        kPendingNew = 2,      // in m_pendingNew
        kPendingChanged = 4,  // in m_pendingChanged
        // A body that could not be kept whole: it is empty and takes no more packets.
        kRequestBodyDropped = 8,
        kResponseBodyDropped = 16,
    };
    // The start of block when it is measured against the session's first time.
    bool StartsBeforeSession(TransactionTimes& block);
    // Takes in up to count of the restored items waiting, and asks for the next slice.
    void AdoptSlice(size_t count);
    // Frees the items of a cleared session on m_freer, which first finishes the previous ones.
    void FreeItemsAside(ItemArena arena, std::vector<std::unique_ptr<HttpItem>> adopted);
    // A live header, in m_headerBlocks where they are files.
    void SetHeader(ItemString& field, const std::string& header);

    const AppSettings& m_settings;
    ICaptureViews& m_views;
    ICaptureTimers& m_timers;

    // A session holds up to millions of items, so what the store keeps per item is small: the
    // item itself in a block of the arena, its pointer in m_items and 8 bytes in m_itemsById;
    // its queue and view states are bits in the item.
    ItemArena m_arena;
    PacketBlocks m_packetBlocks;  // the bodies' packets; each block goes with its last packet
    // The live headers, in blocks of their own that stay resident: the grids read their lengths
    // for every row they show or sort, where the bodies' blocks would have to come back from
    // the page cache. Used only with a folder: in anonymous memory they gain nothing over the
    // heap.
    PacketBlocks m_headerBlocks;
    // Restored items, made one by one: those from m_adoptNext on wait to be taken in. The reader's
    // list itself becomes this one, since freeing a list of a hundred thousand on this thread,
    // which had freed the texts that adoption shares, cost the heap a long consolidation.
    std::vector<std::unique_ptr<HttpItem>> m_adopted;
    size_t m_adoptFirst = 0;  // where the adoption under way began
    size_t m_adoptNext = 0;
    size_t m_adoptionSlice = kAdoptionSlice;
    std::vector<HttpItem*> m_items;
    SpreadGrowth<HttpItem*> m_itemsGrowth;  // m_items grows through it
    IdMap m_itemsById;                      // id -> position in m_items
    std::map<uint32_t, HttpItem*> m_bookmarked;
    std::vector<HttpItem*> m_pendingNew;
    std::vector<HttpItem*> m_pendingChanged;  // without duplicates, in queuing order
    ItemTextCache m_texts;                    // the recent values of the fields that repeat
    std::map<uint32_t, ConnectionInfo> m_connections;
    SessionStatistics m_stats;
    bool m_flushScheduled = false;
    bool m_bodiesDropped = false;  // the views were told so
    // Added to the engine's transaction ids of the current engine run.
    uint32_t m_runBase = 0;
    uint32_t SessionId(uint32_t engineId) const { return engineId + m_runBase; }
    bool m_forceSelectionRefresh = false;
    // Frees a cleared session's items and gives the heap back: for 100,000 items a few hundred
    // milliseconds that the GUI thread, which clears, would otherwise stand still for.
    std::thread m_freer;
    IdRanges m_offlineIds;
    IdMap m_liveRemap;  // engine id -> the id its item carries
    uint32_t m_nextOfflineId = 1;
    uint32_t m_highestLiveId = 0;     // of the engine's ids passed through unchanged
    bool m_liveStartPending = false;  // the next live transaction sets m_liveStart
    bool m_hasLiveStart = false;
    int64_t m_liveStart = 0;
    std::vector<uint32_t> m_lastSelection;
    int64_t m_lastSelectionStart = 0;
    int64_t m_lastSelectionEnd = 0;
};

// The status bar's panes: id, text, shown. Texts as the status bar shows them.
struct StatusPane {
    int Id;
    std::string Text;
    bool Visible;
};
std::vector<StatusPane> ComputeStatusPanes(const CaptureStore& store, const AppSettings& settings,
                                           const HttpItem* selected);
