/*
 * Turns the reader's events into HttpItem records, indexes them by id and keeps the session
 * statistics, then queues new and changed items so that a 50 ms flush timer hands them to the
 * views in batches. Event ids first get the current run's offset through SessionId. Restored items
 * are taken in one slice per TIMER_ADOPT turn, and a live item made meanwhile first takes in the
 * rest. An item's queue and view state lives in bits of its OwnerFlags, so it sits in each queue
 * at most once. A clear detaches every view and queue from the items, then frees them on a
 * background thread.
 */
#include "CaptureStore.h"

#include <strings.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdio>
#include <new>
#include <set>
#include <system_error>

#include "HttpHelpersHeaders.h"
#include "RulesMatching.h"
#include "UrlSplitter.h"

namespace {

// Marks the comments written by rules: ApplyConditionalBookmark overwrites only bookmarks whose
// comment starts with it, so a rule can replace its own earlier comment but never a bookmark the
// user made.
const char kConditionalPrefix[] = "Conditional bookmark: ";

// Appends the bitness suffix, e.g. ("curl", 1) gives "curl *64"; the 4 reserved bytes are the
// suffix's length, and ApplicationNames strips it again through AppNameWithoutBitness.
std::string WithBitness(std::string_view appName, int32_t is64Bit) {
    std::string named;
    named.reserve(appName.size() + 4);
    named.append(appName).append(is64Bit ? " *64" : " *32");
    return named;
}

// Items move into the grids five at a time while a moderate backlog waits, all at once when
// there are only a few or a burst.
size_t BatchSize(size_t queued) { return (queued < 5 || queued > 25) ? queued : 5; }

}  // namespace

// Items are constructed in place in raw blocks of kItemsPerBlock; m_usedInLast starts at
// kItemsPerBlock, so the first call, or the first after Clear, allocates a block before
// m_blocks.back() is read.
HttpItem* ItemArena::Create() {
    // Raw operator new only guarantees the default new alignment, so HttpItem must need no more.
    static_assert(alignof(HttpItem) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    if (m_usedInLast == kItemsPerBlock) {
        void* block = ::operator new(sizeof(HttpItem) * kItemsPerBlock);
        // If recording the block throws, the block would be lost, so it is freed and the exception
        // passed on; m_usedInLast is unchanged and the arena stays as it was.
        try {
            m_blocks.push_back(static_cast<HttpItem*>(block));
        } catch (...) {
            ::operator delete(block);
            throw;
        }
        m_usedInLast = 0;
    }
    // The slot is never freed on its own: Clear runs each item's destructor and returns whole
    // blocks.
    HttpItem* item = new (m_blocks.back() + m_usedInLast) HttpItem();
    ++m_usedInLast;
    return item;
}

// Only the last block is partly used: with 3 blocks and m_usedInLast 10, this destroys 1024 + 1024
// + 10 items.
void ItemArena::Clear() noexcept {
    for (size_t b = 0; b < m_blocks.size(); ++b) {
        const size_t used = b + 1 == m_blocks.size() ? m_usedInLast : kItemsPerBlock;
        for (size_t i = 0; i < used; ++i) m_blocks[b][i].~HttpItem();
        ::operator delete(m_blocks[b]);
    }
    // Assigning an empty vector also gives up its capacity.
    m_blocks = {};
    // Makes the next Create allocate a fresh block rather than read back() of the now empty list.
    m_usedInLast = kItemsPerBlock;
}

CaptureStore::CaptureStore(const AppSettings& settings, ICaptureViews& views,
                           ICaptureTimers& timers)
    : m_settings(settings), m_views(views), m_timers(timers) {
    m_headerBlocks.KeepResident();
}

CaptureStore::~CaptureStore() {
    // A std::thread still joinable when destroyed ends the program, so the freeing thread is
    // waited for here.
    if (m_freer.joinable()) m_freer.join();
}

void CaptureStore::FreeItemsAside(ItemArena arena, std::vector<std::unique_ptr<HttpItem>> adopted) {
    // Waits for the previous session's freeing: assigning to a joinable std::thread would end the
    // program, and at most one freer then runs at a time.
    if (m_freer.joinable()) m_freer.join();
    try {
        // The arena and the list move into the lambda, so the GUI thread runs none of the items'
        // destructors.
        m_freer = std::thread([arena = std::move(arena), adopted = std::move(adopted)]() mutable {
            arena.Clear();
            adopted.clear();
#ifdef __GLIBC__
            // The heap keeps what the session freed unless asked: scattered among the few
            // allocations that stay, it would otherwise remain the process's until the next
            // session reused it.
            malloc_trim(0);
#endif
        });
    } catch (const std::system_error&) {
        // No thread to be had: the items went with the lambda that was not started.
#ifdef __GLIBC__
        malloc_trim(0);
#endif
    }
}

// ---------------------------------------------------------------------------------------------
// Store operations

HttpItem* CaptureStore::NewItem(uint32_t id, const TransactionTimes& times) {
    // A live transaction comes after the whole restored session, never among its items.
    FinishAdoption();
    // Arena items never move, so the pointers in m_items and the queues stay valid while m_items
    // grows.
    HttpItem* item = m_arena.Create();
    item->Id = id;
    item->Times = times;
    m_itemsGrowth.Append(m_items, item);
    // Set points the id at the new position, so a later item of an id replaces the earlier one in
    // lookups.
    m_itemsById.Set(id, static_cast<uint32_t>(m_items.size() - 1));
    return item;
}

HttpItem* CaptureStore::FindItemById(uint32_t id) const {
    const uint32_t* position = m_itemsById.Find(id);
    // Unknown ids give nullptr, which every event handler checks.
    return position == nullptr ? nullptr : m_items[*position];
}

void CaptureStore::SetItemUrl(HttpItem& item, const std::string* url, const TransactionTimes& times,
                              ItemTextCache* texts) {
    // The times are taken even when no URL is given.
    item.Times = times;
    if (url == nullptr) return;
    if (texts != nullptr) {
        // Through the cache, a URL equal to a recent one shares its bytes.
        item.Url = texts->Get(*url);
    } else {
        item.Url = *url;
    }
    // Split where the item keeps the URL, so that the parts lie in its bytes and take them
    // over without a copy of their own.
    UrlParts parts;
    SplitUrl(item.Url.view(), &parts);  // a URL that does not split leaves the parts empty
    item.Scheme = parts.Scheme;
    item.SetUrlParts(parts.Host, parts.Path, parts.ExtraInfo);
}

void CaptureStore::UpdateStatistics(const TransactionTimes& block, int64_t sent, int64_t received) {
    // Until the first item exists, each event resets both times to its own start; LastTime then
    // only moves forward.
    if (m_items.empty()) m_stats.FirstTime = m_stats.LastTime = block.GetStartTime();
    const int64_t end = block.GetEndTime();
    if (m_stats.LastTime <= end) m_stats.LastTime = end;
    m_stats.BytesSent += sent;
    m_stats.BytesReceived += received;
}

bool CaptureStore::StartsBeforeSession(TransactionTimes& block) {
    // Stamps the block with the session's first time, which the views measure offsets from.
    block.SessionStart = m_stats.FirstTime;
    // After StartLiveAfterOffline the first live transaction becomes the reference and is itself
    // accepted; e.g. restored FirstTime 1000, live start 500 is kept and sets m_liveStart 500, and
    // a later one starting at 499 is filtered.
    if (m_liveStartPending) {
        m_liveStartPending = false;
        m_hasLiveStart = true;
        m_liveStart = block.GetStartTime();
        return false;
    }
    return block.GetStartTime() < (m_hasLiveStart ? m_liveStart : m_stats.FirstTime);
}

void CaptureStore::StartLiveAfterOffline() {
    // Clearing m_hasLiveStart makes the reference come from the next live transaction, not from an
    // earlier one.
    m_liveStartPending = true;
    m_hasLiveStart = false;
}

bool CaptureStore::IsPendingNew(const HttpItem* item) const {
    return (item->OwnerFlags & kPendingNew) != 0;
}

void CaptureStore::QueueNew(HttpItem* item) {
    // An item the grids already show is refreshed, never added as a second row.
    if (item->OwnerFlags & kInViews) {
        QueueChanged(item);
        return;
    }
    // The flag keeps the item in m_pendingNew once, however many events arrive before the flush.
    if (!IsPendingNew(item)) {
        m_pendingNew.push_back(item);
        item->OwnerFlags |= kPendingNew;
    }
    ScheduleListUpdate();
}

void CaptureStore::QueueChanged(HttpItem* item) {
    // An item still waiting to be added needs no change entry: AddItems shows its state as it is
    // at the flush.
    if (!IsPendingNew(item) && !(item->OwnerFlags & kPendingChanged)) {
        m_pendingChanged.push_back(item);
        item->OwnerFlags |= kPendingChanged;
    }
    ScheduleListUpdate();
}

void CaptureStore::ScheduleListUpdate() {
    // Coalesces every event until the flush into one timer start; OnTimer clears the flag before
    // flushing.
    if (m_flushScheduled) return;
    m_flushScheduled = true;
    m_timers.Restart(TIMER_FLUSH);
}

bool CaptureStore::MatchConditionalBookmark(std::string_view header, const std::string& appName,
                                            bool isTls, int side, std::string* ruleName) const {
    // The first enabled rule that passes every test wins, in the settings' order; its name goes to
    // ruleName.
    for (const BookmarkRule& rule : m_settings.Bookmarks) {
        // A rule without patterns never matches.
        if (!rule.Enabled || rule.MatchRequest.empty()) continue;
        // Direction 0 matches request headers only, 1 response headers only, any other value both
        // sides.
        if (rule.Direction == 0 && side != 0) continue;
        if (rule.Direction == 1 && side != 1) continue;
        if (!AppNameMatches(appName, rule.App)) continue;
        // Protocol 1 matches plain HTTP only, 2 TLS only, any other value both.
        if (rule.Protocol == 1 && isTls) continue;
        if (rule.Protocol == 2 && !isTls) continue;
        if (!MatchesAllPatterns(header, rule.MatchRequest)) continue;
        if (ruleName) *ruleName = rule.Name;
        return true;
    }
    return false;
}

void CaptureStore::ApplyConditionalBookmark(HttpItem& item, int side) {
    // A bookmark the user set (or commented) is the user's: a rule never overwrites it.
    if (item.Bookmarked && item.BookmarkComment.rfind(kConditionalPrefix, 0) != 0) return;
    const bool isTls = item.Url.size() >= 8 && strncasecmp(item.Url.c_str(), "https://", 8) == 0;
    const ItemString& header = side == 1 ? item.ResponseHeader : item.RequestHeader;
    std::string name;
    // A rule that no longer matches leaves an earlier conditional bookmark in place.
    if (!MatchConditionalBookmark(header, item.AppName, isTls, side, &name)) return;
    item.Bookmarked = 1;
    item.BookmarkComment = m_texts.Get(kConditionalPrefix + name);
    // Keyed by id, so applying the rule again for the other side adds no second entry.
    m_bookmarked[item.Id] = &item;
}

uint32_t CaptureStore::AllocateOfflineId() {
    // 64-bit arithmetic lets the highest possible id plus one be compared without wrapping.
    constexpr uint64_t kNoItem = 0xFFFFFFFFu;
    // Above everything in use, so that no id the engine has sent (also one whose item does not
    // exist yet) is handed out.
    uint64_t next = std::max<uint64_t>(m_nextOfflineId, uint64_t{m_highestLiveId} + 1);
    if (!m_itemsById.empty()) next = std::max<uint64_t>(next, m_itemsById.HighestId() + 1ull);
    // From here the lowest id in neither the index nor the offline set is searched, starting at 1,
    // so 0 is never handed out.
    if (next >= kNoItem) {
        // The top of the range is taken: the lowest free id instead.
        next = 1;
        while (next < kNoItem && (m_itemsById.Contains(static_cast<uint32_t>(next)) ||
                                  m_offlineIds.Contains(static_cast<uint32_t>(next)))) {
            ++next;
        }
        // 0 reports that every id is taken.
        if (next >= kNoItem) return 0;
    }
    const auto id = static_cast<uint32_t>(next);
    // Recorded so that LiveId can tell when an engine id meets a restored item's id.
    m_offlineIds.Insert(id);
    // At most 0xFFFFFFFE + 1, so this never wraps to 0.
    m_nextOfflineId = id + 1;
    return id;
}

uint32_t CaptureStore::LiveId(uint32_t engineId) {
    // A remapped engine id keeps its translation for all its later events.
    if (const uint32_t* id = m_liveRemap.Find(engineId)) return *id;
    if (!m_offlineIds.Contains(engineId)) {
        // Passed-through ids raise m_highestLiveId, which keeps later offline ids above them.
        m_highestLiveId = std::max(m_highestLiveId, engineId);
        return engineId;
    }
    // E.g. with offline ids 1 to 100, engine id 5 is carried under a new id such as 101 from now
    // on.
    const uint32_t id = AllocateOfflineId();
    m_liveRemap.Set(engineId, id);
    return id;
}

void CaptureStore::AdoptItems(std::vector<std::unique_ptr<HttpItem>> items) {
    if (items.empty()) return;
    // Outside an adoption m_adopted holds only items already taken in; m_adoptFirst marks where
    // this one's progress count starts.
    if (!Adopting()) m_adoptFirst = m_adoptNext = m_adopted.size();
    // m_adopted owns every restored item for the session, since m_items only points into it; with
    // nothing held yet the incoming list is taken over whole.
    if (m_adopted.empty()) {
        m_adopted = std::move(items);
    } else {
        m_adopted.reserve(m_adopted.size() + items.size());
        // Moving unique_ptrs moves only the pointers, so items already in m_items keep their
        // addresses.
        for (std::unique_ptr<HttpItem>& item : items) m_adopted.push_back(std::move(item));
    }
    m_itemsGrowth.Reset();
    // Reserves for every item still waiting, so m_items need not grow slice by slice.
    m_items.reserve(m_items.size() + (m_adopted.size() - m_adoptNext));
    // The first slice goes in at once, before the call returns.
    AdoptSlice(m_adoptionSlice);
}

void CaptureStore::AdoptSlice(size_t count) {
    // Clamps to what is left: 40000 waiting with a slice of 16384 go in as 16384, 16384 and 7232
    // on three turns.
    const size_t end = m_adoptNext + std::min(count, m_adopted.size() - m_adoptNext);
    m_pendingNew.reserve(m_pendingNew.size() + (end - m_adoptNext));
    for (; m_adoptNext < end; ++m_adoptNext) {
        HttpItem* item = m_adopted[m_adoptNext].get();
        // Each restored item gets a fresh id, whatever id it carried in the file.
        item->Id = AllocateOfflineId();
        // Flags from before the restore would make the queues skip or misplace the item.
        item->OwnerFlags = 0;
        // Set before Append, so the current size is exactly the position the item gets.
        m_itemsById.Set(item->Id, static_cast<uint32_t>(m_items.size()));
        m_itemsGrowth.Append(m_items, item);
        item->ShareRepeatedTexts(m_texts, true);
        if (item->Bookmarked) m_bookmarked[item->Id] = item;
        ApplyConditionalBookmark(*item, 0);
        ApplyConditionalBookmark(*item, 1);
        // Queued directly: with its flags just cleared, QueueNew would do the same.
        m_pendingNew.push_back(item);
        item->OwnerFlags |= kPendingNew;
    }
    ScheduleListUpdate();
    m_views.UpdateStatusBar();
    // More waiting: the next slice runs on the next turn of the event loop.
    if (Adopting()) {
        m_timers.Restart(TIMER_ADOPT);
        return;
    }
    // All taken in: the adoption timer stops and the views hear that adoption ended.
    m_timers.Kill(TIMER_ADOPT);
    m_views.AdoptionEnded();
}

void CaptureStore::FinishAdoption() {
    // One slice of everything left, which also ends the adoption.
    if (Adopting()) AdoptSlice(m_adopted.size());
}

// Only the set changes; the item's Bookmarked field is left as it is.
void CaptureStore::RemoveBookmark(const HttpItem& item) { m_bookmarked.erase(item.Id); }

void CaptureStore::NoteContentReceived(HttpItem* item, int32_t bytes) {
    // A null item, an event whose id has no item, adds no meter sample but still refreshes the
    // status bar.
    if (item != nullptr) m_views.AddTrafficSample(bytes);
    m_views.UpdateStatusBar();
    // With exactly one item, the selection check also runs, 50 ms later.
    if (m_items.size() == 1) m_timers.Restart(TIMER_SELECTION);
    // Restarting the one-shot timer on each event makes it fire 150 ms after the last event of a
    // burst.
    m_timers.Restart(TIMER_STATUS);
}

// ---------------------------------------------------------------------------------------------
// Events

void CaptureStore::OnFiltered(uint32_t, const std::string&, const std::string&, int32_t, int32_t,
                              const std::string&) {
    // Only the filtered count changes; the event's details are not kept.
    ++m_stats.FilteredCount;
    m_views.UpdateStatusBar();
    if (m_items.size() == 1) m_timers.Restart(TIMER_SELECTION);
    m_timers.Restart(TIMER_STATUS);
}

void CaptureStore::OnConnectionStarted(uint32_t Id, const std::string& UserName,
                                       const std::string& AppName, int32_t Is64Bit,
                                       int32_t IsClient, const std::string& IpAddr,
                                       const TransactionTimes& Times) {
    Id = SessionId(Id);
    // Creates the entry, or overwrites one announced earlier under the same id.
    ConnectionInfo& info = m_connections[Id];
    info.UserName = m_texts.Get(UserName);
    info.AppName = m_texts.Get(AppName);
    info.Is64Bit = Is64Bit;
    info.IsClient = IsClient;
    info.IpAddr = m_texts.Get(IpAddr);
    info.Times = Times;
}

void CaptureStore::OnConnectionFinished(uint32_t Id, const TransactionTimes&) {
    Id = SessionId(Id);
    // An id that was never announced erases nothing.
    m_connections.erase(Id);
}

void CaptureStore::OnConnectionFailed(uint32_t Id, const TransactionTimes& Times) {
    Id = SessionId(Id);
    TransactionTimes t = Times;
    auto it = m_connections.find(Id);
    // A failure for a connection never announced, or already finished, is ignored.
    if (it == m_connections.end()) return;
    ConnectionInfo info = std::move(it->second);
    m_connections.erase(it);
    // The connection is forgotten before the pause check, so a paused capture also drops it.
    if (CapturePaused) return;
    UpdateStatistics(t, 0, 0);
    if (StartsBeforeSession(t)) {
        ++m_stats.FilteredCount;
        return;
    }
    HttpItem* item = FindItemById(Id);
    if (item != nullptr) {
        // The id already has its item (its request arrived): mark that one, make no second.
        // The failure ends the transaction, so its block replaces the request's, as a
        // response's would.
        item->ConnectionFailed = 1;
        if (item->Status.empty()) item->Status = m_texts.Get("connection failed");
        item->Times = t;
        QueueChanged(item);
    } else {
        item = NewItem(Id, Times);
        item->UserName = m_texts.Get(info.UserName);
        // The program name gets the bitness suffix, as request items' names do.
        item->AppName = m_texts.Get(WithBitness(info.AppName, info.Is64Bit));
        item->Is64Bit = info.Is64Bit;
        item->IsClient = info.IsClient;
        item->IpAddr = m_texts.Get(info.IpAddr);
        item->Url = m_texts.Get("connection error");
        item->Status = m_texts.Get("connection failed");
        item->ConnectionFailed = 1;
        QueueNew(item);
    }
    NoteContentReceived(item, 0);
}

void CaptureStore::OnRequestHeader(uint32_t Id, const std::string& UserName,
                                   const std::string& AppName, int32_t Is64Bit, int32_t IsClient,
                                   const std::string& IpAddr, const std::string& Url,
                                   const std::string& Header, int32_t ContentSize,
                                   int32_t DecompressedSize, const TransactionTimes& Times) {
    Id = SessionId(Id);
    TransactionTimes t = Times;
    // Checked after SessionId but before the statistics, so paused traffic is not counted at all.
    if (CapturePaused) return;
    // Bytes sent count the header and the announced body size.
    UpdateStatistics(t, static_cast<int64_t>(Header.size()) + ContentSize, 0);
    if (StartsBeforeSession(t)) {
        ++m_stats.FilteredCount;
        return;
    }
    HttpItem* item = FindItemById(Id);
    // An id that already has an item, e.g. one made for a failed connection, is filled in rather
    // than duplicated.
    if (item == nullptr) item = NewItem(Id, t);
    SetItemUrl(*item, &Url, t, &m_texts);
    SetHeader(item->RequestHeader, Header);
    item->RequestContentType = m_texts.Get(GetHeaderValue(Header, "content-type:"));
    item->RequestContentSize = ContentSize;
    item->RequestDecompressedSize = DecompressedSize;
    item->Method = m_texts.Get(GetRequestMethod(Header));
    item->UserName = m_texts.Get(UserName);
    item->AppName = m_texts.Get(WithBitness(AppName, Is64Bit));
    item->Is64Bit = Is64Bit;
    item->IsClient = IsClient;
    item->IpAddr = m_texts.Get(IpAddr);
    ApplyConditionalBookmark(*item, 0);
    // QueueNew refreshes the row instead when the grids show the item already.
    QueueNew(item);
    NoteContentReceived(item, static_cast<int32_t>(Header.size()));
}

void CaptureStore::SetHeader(ItemString& field, const std::string& header) {
    // Without room in the folder (a full disk) the header goes on the heap: it is never left
    // out, as a body then is.
    if (m_headerBlocks.FileBacked())
        field.AssignInBlocks(header, m_headerBlocks);
    else
        field = header;
}

bool CaptureStore::AppendBodyPacket(HttpItem& item, ContentPacketList& body, uint8_t dropped,
                                    const uint8_t* data, int32_t size) {
    // A body dropped once takes no further packets, even after space is freed.
    if (item.OwnerFlags & dropped) return false;
    if (AppendContentPacket(data, size, body, &m_packetBlocks)) {
        // The first packet kept after a drop with no error pending clears the message with an
        // empty text.
        if (m_bodiesDropped && m_packetBlocks.Error().empty()) {
            m_bodiesDropped = false;
            m_views.ShowBodyStorageProblem({});
        }
        return true;
    }
    // In memory, a failed append leaves the body as it was and reports no change.
    if (!m_packetBlocks.FileBacked()) return false;
    // A body with a packet missing in its middle would read back as whole but wrong.
    body.clear();
    item.OwnerFlags |= dropped;
    // The message goes out once per run of drops, not for every packet lost.
    if (!m_bodiesDropped) {
        m_bodiesDropped = true;
        m_views.ShowBodyStorageProblem(
            "Bodies are not being kept: " + m_packetBlocks.Error() +
            ". The capture goes on with headers only until disk space is freed.");
    }
    return true;  // the body changed
}

void CaptureStore::OnRequestContentPacket(uint32_t Id, const uint8_t* PacketData,
                                          int32_t PacketSize) {
    Id = SessionId(Id);
    // Empty packets are ignored; a packet for an unknown id still refreshes the status bar through
    // NoteContentReceived.
    if (CapturePaused || PacketData == nullptr || PacketSize == 0) return;
    HttpItem* item = FindItemById(Id);
    if (item != nullptr &&
        AppendBodyPacket(*item, item->RequestContent, kRequestBodyDropped, PacketData, PacketSize))
        QueueChanged(item);
    NoteContentReceived(item, PacketSize);
}

void CaptureStore::OnResponseContentPacket(uint32_t Id, const uint8_t* PacketData,
                                           int32_t PacketSize) {
    Id = SessionId(Id);
    if (CapturePaused || PacketData == nullptr || PacketSize == 0) return;
    HttpItem* item = FindItemById(Id);
    if (item != nullptr && AppendBodyPacket(*item, item->ResponseContent, kResponseBodyDropped,
                                            PacketData, PacketSize))
        QueueChanged(item);
    NoteContentReceived(item, PacketSize);
}

void CaptureStore::OnResponseHeader(uint32_t Id, const std::string& Status,
                                    const std::string& Header, int32_t ContentSize,
                                    int32_t DecompressedSize, const TransactionTimes& Times) {
    Id = SessionId(Id);
    TransactionTimes t = Times;
    if (CapturePaused) return;
    HttpItem* item = FindItemById(Id);
    // A response alone makes no item, since it carries no URL; only the status bar is refreshed
    // and no bytes are counted.
    if (item == nullptr) {
        NoteContentReceived(nullptr, static_cast<int32_t>(Header.size()));
        return;
    }
    UpdateStatistics(t, 0, static_cast<int64_t>(ContentSize) + static_cast<int64_t>(Header.size()));
    // Stamped directly, without StartsBeforeSession, so a response is never filtered by its time.
    t.SessionStart = m_stats.FirstTime;
    // The response's block replaces the request's times.
    item->Times = t;
    SetHeader(item->ResponseHeader, Header);
    item->ResponseContentType = m_texts.Get(GetHeaderValue(Header, "content-type:"));
    item->ResponseContentSize = ContentSize;
    item->ResponseDecompressedSize = DecompressedSize;
    item->Status = m_texts.Get(Status);
    item->HttpVersion = m_texts.Get(GetHttpVersion(Header));
    ApplyConditionalBookmark(*item, 1);
    QueueChanged(item);
    NoteContentReceived(item, static_cast<int32_t>(Header.size()));
}

// ---------------------------------------------------------------------------------------------
// Flushing, timers, selection

void CaptureStore::FlushPendingItems() {
    if (!m_pendingNew.empty()) {
        // BatchSize gives all of 3 queued, 5 of 12 (then 5, then 2 on later ticks), and all of 40.
        const size_t batch = BatchSize(m_pendingNew.size());
        std::vector<HttpItem*> items(m_pendingNew.begin(), m_pendingNew.begin() + batch);
        m_pendingNew.erase(m_pendingNew.begin(), m_pendingNew.begin() + batch);
        for (HttpItem* item : items)
            item->OwnerFlags = static_cast<uint8_t>((item->OwnerFlags & ~kPendingNew) | kInViews);
        m_views.AddItems(items, m_stats);
    }
    if (!m_pendingChanged.empty()) {
        const size_t limit = BatchSize(m_pendingChanged.size());
        std::vector<HttpItem*> items(m_pendingChanged.begin(), m_pendingChanged.begin() + limit);
        m_pendingChanged.erase(m_pendingChanged.begin(), m_pendingChanged.begin() + limit);
        // Clearing the bit lets the next change queue the item again.
        for (HttpItem* item : items) item->OwnerFlags &= static_cast<uint8_t>(~kPendingChanged);
        m_views.UpdateItems(items);
    }
    // What is still queued goes out on the next tick rather than waiting for the next event,
    // which may never come once the traffic stops.
    if (!m_pendingNew.empty() || !m_pendingChanged.empty()) ScheduleListUpdate();
}

void CaptureStore::OnTimer(int timer) {
    switch (timer) {
        case TIMER_SELECTION: {
            // One-shot: killed so it fires again only when restarted.
            m_timers.Kill(TIMER_SELECTION);
            m_views.TickTrafficMeter();
            m_views.UpdateStatusBar();
            std::vector<uint32_t> ids = m_views.SelectedIds();
            // An unchanged selection leaves the panes as they are.
            if (!HasSelectionChanged(ids)) break;
            if (ids.size() == 1) {
                // nullptr when the selected id has no item, which clears the panes.
                m_views.ShowItemInPanes(FindItemById(ids[0]));
            } else {
                std::vector<HttpItem*> items;
                // Ids without an item give nullptr entries.
                for (uint32_t id : ids) items.push_back(FindItemById(id));
                m_views.ShowItemsInPanes(items);
            }
            break;
        }
        case TIMER_STATUS:
            m_timers.Kill(TIMER_STATUS);
            m_views.UpdateStatusBar();
            break;
        case TIMER_TRAFFIC:
            // Periodic: it is not killed.
            m_views.TickTrafficMeter();
            break;
        case TIMER_FLUSH:
            m_timers.Kill(TIMER_FLUSH);
            // Cleared before the flush, so the flush can schedule the next tick for what stays
            // queued.
            m_flushScheduled = false;
            FlushPendingItems();
            break;
        case TIMER_ADOPT:
            m_timers.Kill(TIMER_ADOPT);
            // A clear may have ended the adoption since the timer was started.
            if (Adopting()) AdoptSlice(m_adoptionSlice);
            break;
        default:
            break;
    }
}

bool CaptureStore::HasSelectionChanged(const std::vector<uint32_t>& ids) {
    // The same non-empty selection, unforced: several rows count as unchanged, and one row counts
    // as changed only when its item's start or end time moved, e.g. when its response arrived.
    if (!ids.empty() && ids == m_lastSelection && !m_forceSelectionRefresh) {
        if (ids.size() != 1) return false;
        HttpItem* item = FindItemById(ids[0]);
        if (item == nullptr) return false;
        const int64_t start = item->Times.GetStartTime();
        const int64_t end = item->Times.GetEndTime();
        if (start == m_lastSelectionStart && end == m_lastSelectionEnd) return false;
        m_lastSelectionStart = start;
        m_lastSelectionEnd = end;
        return true;
    }
    // A new selection, an empty one or a forced refresh always counts as a change and records the
    // single item's times for the next check.
    m_lastSelection = ids;
    m_lastSelectionStart = m_lastSelectionEnd = 0;
    if (ids.size() == 1) {
        if (HttpItem* item = FindItemById(ids[0])) {
            m_lastSelectionStart = item->Times.GetStartTime();
            m_lastSelectionEnd = item->Times.GetEndTime();
        }
    }
    // A forced refresh applies to one check only.
    m_forceSelectionRefresh = false;
    return true;
}

void CaptureStore::BeginEngineRun() {
    // E.g. with ids up to 250 held, the new run's id 1 becomes 251; an empty session takes ids
    // unchanged.
    m_runBase = m_itemsById.empty() ? 0 : m_itemsById.HighestId();
    // Connections of the previous run can no longer finish, so they are dropped.
    m_connections.clear();
}

void CaptureStore::ClearAllItems() {
    // Every view and queue lets go of the items before any item is freed.
    const bool wasAdopting = Adopting();
    // Killed first, so no slice runs on items that are about to go.
    m_timers.Kill(TIMER_ADOPT);
    m_connections.clear();
    m_views.ClearViews();
    m_pendingNew = {};
    m_pendingChanged = {};
    m_bookmarked.clear();
    m_itemsById.clear();
    m_itemsGrowth.Reset();
    m_items = {};
    // With the restored items not taken in yet, which no view has seen. Nothing here holds an
    // item any more.
    FreeItemsAside(std::move(m_arena), std::move(m_adopted));
    // Puts the moved-from vector into a known empty state.
    m_adopted.clear();
    m_adoptFirst = m_adoptNext = 0;
    m_texts.Clear();
    m_stats = SessionStatistics{};
    m_offlineIds.clear();
    m_liveRemap.clear();
    m_nextOfflineId = 1;
    m_highestLiveId = 0;
    m_liveStartPending = m_hasLiveStart = false;
    // An empty session takes the engine's ids as they come again, and a restore or an import
    // that follows numbers its items from 1 without the run's offset.
    m_runBase = 0;
    m_lastSelection = {};
    m_lastSelectionStart = m_lastSelectionEnd = 0;
    m_views.UpdateStatusBar();
    m_views.ShowItemInPanes(nullptr);
    // The views hear of the end only when an adoption was under way.
    if (wasAdopting) m_views.AdoptionEnded();
}

// ---------------------------------------------------------------------------------------------

std::vector<StatusPane> ComputeStatusPanes(const CaptureStore& store, const AppSettings& settings,
                                           const HttpItem* selected) {
    const SessionStatistics& s = store.Statistics();
    // A zero count gives an empty, hidden pane; snprintf truncates at the buffer's 100 bytes.
    auto count = [](int id, const char* format, long long value) {
        char buffer[100];
        std::snprintf(buffer, sizeof buffer, format, value);
        return StatusPane{id, value != 0 ? buffer : "", value != 0};
    };
    auto number = [](int id, const char* format, double value) {
        char buffer[100];
        std::snprintf(buffer, sizeof buffer, format, value);
        return StatusPane{id, value != 0.0 ? buffer : "", value != 0.0};
    };
    // An engine may send any times at all: a span that does not fit in 64 bits is no duration
    // anyone could read, so the pane stays empty rather than showing a wrapped-around number.
    int64_t sessionMs = 0;
    if (__builtin_sub_overflow(s.LastTime, s.FirstTime, &sessionMs)) sessionMs = 0;
    auto flag = [](int id, const char* text, bool on) {
        return StatusPane{id, on ? text : "", on};
    };
    // While a restored session is being taken in, the first pane says how far it is.
    std::string first = selected ? std::string(selected->Url) : std::string("Ready");
    if (store.Adopting()) {
        char buffer[100];
        std::snprintf(buffer, sizeof buffer, "Restoring the session: %zu of %zu transactions",
                      store.AdoptedCount(), store.AdoptionTotal());
        first = buffer;
    }
    return {
        StatusPane{0, std::move(first), true},
        count(33373, "%lld Filtered", s.FilteredCount),
        flag(32845, "Auto-Responder: ON", settings.IsAutoResponderOn()),
        flag(32868, "HTTP Modifier: ON", settings.IsHttpModifierOn()),
        flag(32841, "TCP/IP Redirector: ON", settings.IsTcpRedirectorOn()),
        count(32832, store.BookmarkedItems().size() == 1 ? "%lld Bookmark" : "%lld Bookmarks",
              static_cast<long long>(store.BookmarkedItems().size())),
        count(23372, store.Items().size() == 1 ? "%lld Request" : "%lld Requests",
              static_cast<long long>(store.Items().size())),
        number(23375, "%.1f Kb", static_cast<double>(s.BytesSent + s.BytesReceived) / 1024.0),
        number(23371, "%.1f Sec", static_cast<double>(sessionMs) / 1000.0),
    };
}

std::vector<std::string> CaptureStore::ApplicationNames() const {
    struct CaseLess {
        bool operator()(const std::string& a, const std::string& b) const {
            return ::strcasecmp(a.c_str(), b.c_str()) < 0;
        }
    };
    // Items of one program share its name's text, so a name is mostly met again right after
    // itself: comparing with the last one seen skips the set for most items.
    std::set<std::string, CaseLess> names;
    std::string_view last;
    bool haveLast = false;
    for (const HttpItem* item : m_items) {
        const std::string_view name(item->AppName.data(), item->AppName.size());
        // Compares contents, so an equal name held in other bytes is skipped too.
        if (haveLast && name == last) continue;
        last = name;
        haveLast = true;
        std::string plain = AppNameWithoutBitness(std::string(name));
        // A name that is empty once its suffix is gone is left out.
        if (!plain.empty()) names.insert(std::move(plain));
    }
    // The set's order makes the result sorted without regard to case.
    return {names.begin(), names.end()};
}
