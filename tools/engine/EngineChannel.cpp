#include "EngineChannel.h"

#include <cstring>

namespace {
// A reader sets the monitor event once as it attaches, and only one waiting writer wakes for it:
// the others notice the reader when they look again, this often.
constexpr DWORD kReaderLookMs = 20;
}  // namespace

EngineChannel::EngineChannel(const std::string& name, int32_t count, Announce announce,
                             SECURITY_ATTRIBUTES* security)
    : m_name(name) {
    m_ok = true;
    auto fail = [this] {
        if (!m_ok) return;
        m_ok = false;
        m_error = GetLastError();
        char why[512];
        TwGetNamedObjectRefusal(why, sizeof why);
        m_why = why;
    };
    auto check = [fail](HANDLE h) {
        if (h == nullptr) fail();
        return h;
    };
    for (int32_t i = 0; i < count; ++i) {
        HANDLE mapping = check(CreateFileMappingA(
            INVALID_HANDLE_VALUE, security, PAGE_READWRITE, 0, sizeof(ChannelRecord),
            ChannelObjectName(QVN_FILE_NAME, name, i).c_str()));
        m_mappings.push_back(mapping);
        void* view = mapping
                         ? MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(ChannelRecord))
                         : nullptr;
        if (mapping && !view) fail();
        m_views.push_back(view);
        m_writeMutexes.push_back(check(CreateMutexA(
            security, FALSE, ChannelObjectName(QVN_WRITE_MUTEX_NAME, name, i).c_str())));
        // Auto-reset and set (not pulsed) by this writer: a record waits for a busy reader thread
        // instead of being lost, and is taken exactly once.
        m_notify.push_back(
            check(CreateEventA(security, announce == Announce::ManualReset ? TRUE : FALSE, FALSE,
                               ChannelObjectName(QVN_NOTIFY_READER_NAME, name, i).c_str())));
        m_finished.push_back(check(CreateEventA(
            security, FALSE, FALSE, ChannelObjectName(QVN_READER_FINISHED_NAME, name, i).c_str())));
        m_withdraw.push_back(check(CreateEventA(nullptr, FALSE, FALSE, nullptr)));
    }
    m_offered.assign(static_cast<size_t>(count), 0);
    m_taking.assign(static_cast<size_t>(count), 0);
    // Manual-reset and signalled: no reader is attached yet.
    m_stop = check(
        CreateEventA(security, TRUE, TRUE, ChannelObjectName(QVN_STOP_EVENT_NAME, name).c_str()));
    m_monitorEvent = check(CreateEventA(security, FALSE, FALSE,
                                        ChannelObjectName(QVN_MONITOR_EVENT_NAME, name).c_str()));
    m_monitorMutex = check(
        CreateMutexA(security, FALSE, ChannelObjectName(QVN_MONITOR_MUTEX_NAME, name).c_str()));
}

EngineChannel::~EngineChannel() {
    for (size_t i = 0; i < m_views.size(); ++i) {
        if (m_views[i]) UnmapViewOfFile(m_views[i]);
        for (HANDLE h :
             {m_mappings[i], m_writeMutexes[i], m_notify[i], m_finished[i], m_withdraw[i]})
            if (h) CloseHandle(h);
    }
    for (HANDLE h : {m_stop, m_monitorEvent, m_monitorMutex})
        if (h) CloseHandle(h);
}

bool EngineChannel::BeginOffer(int32_t slot) {
    std::lock_guard<std::mutex> guard(m_offersLock);
    // Looked at under the lock that WithdrawOffers marks the channel free under: an offer either
    // counts among those it takes back, or is never made.
    if (!IsReaderAttached()) return false;
    ResetEvent(m_withdraw[slot]);
    m_offered[slot] = 1;
    return true;
}

void EngineChannel::EndOffer(int32_t slot) {
    std::lock_guard<std::mutex> guard(m_offersLock);
    m_offered[slot] = 0;
    if (m_taking[slot]) {
        m_taking[slot] = 0;
        if (--m_toSettle == 0) m_offersSettled.notify_all();
    }
}

void EngineChannel::WithdrawOffers() {
    std::unique_lock<std::mutex> guard(m_offersLock);
    // Set while the reader lock is still ours: a reader attaching next takes the lock first and
    // only then resets the event, so this cannot undo its attachment.
    SetEvent(m_stop);
    for (size_t s = 0; s < m_offered.size(); ++s) {
        if (!m_offered[s] || m_taking[s]) continue;
        m_taking[s] = 1;
        ++m_toSettle;
        SetEvent(m_withdraw[s]);
    }
    // Nobody can take a record while we hold the reader lock, so each writer's own withdrawal
    // (resetting its record-ready event) is final once it reports back.
    m_offersSettled.wait(guard, [this] { return m_toSettle == 0; });
}

// ---------------------------------------------------------------------------------------------

void DataChannelWriter::MarkReaderGone() {
    m_channel.WithdrawOffers();
    ReleaseMutex(m_channel.monitorMutex());
}

bool DataChannelWriter::Pause(DWORD ms) {
    const ULONGLONG end = ms == INFINITE ? 0 : GetTickCount64() + ms;
    for (;;) {
        DWORD left = INFINITE;
        if (ms != INFINITE) {
            ULONGLONG now = GetTickCount64();
            if (now >= end) return false;
            left = static_cast<DWORD>(end - now);
        }
        if (m_channel.IsReaderAttached()) {
            HANDLE waits[2] = {m_quit, m_channel.monitorMutex()};
            DWORD r = WaitForMultipleObjects(2, waits, FALSE, left);
            if (r == WAIT_OBJECT_0) return true;
            if (r == WAIT_OBJECT_0 + 1 || r == WAIT_ABANDONED_0 + 1)
                MarkReaderGone();
            else if (r == WAIT_FAILED)
                return WaitForSingleObject(m_quit, left) == WAIT_OBJECT_0;
        } else {
            // A reader announces itself before it clears the stop event, so the announcement
            // alone may find it not yet attached: look again a little later.
            HANDLE waits[2] = {m_quit, m_channel.monitorEvent()};
            DWORD r = WaitForMultipleObjects(2, waits, FALSE,
                                             left < kReaderLookMs ? left : kReaderLookMs);
            if (r == WAIT_OBJECT_0) return true;
            if (r == WAIT_FAILED) return WaitForSingleObject(m_quit, left) == WAIT_OBJECT_0;
        }
    }
}

DataChannelWriter::Result DataChannelWriter::WaitForReader() {
    while (!m_channel.IsReaderAttached()) {
        HANDLE waits[2] = {m_quit, m_channel.monitorEvent()};
        DWORD r = WaitForMultipleObjects(2, waits, FALSE, kReaderLookMs);
        if (r == WAIT_OBJECT_0) return Result::Quit;
        if (r == WAIT_FAILED) return Result::Failed;
    }
    return Result::Delivered;
}

DataChannelWriter::Result DataChannelWriter::Write(uint32_t id, int32_t kind, const void* data,
                                                   int32_t length, int32_t onlySlot) {
    if (length < 0 || length > kChannelDataSize || onlySlot >= m_channel.count())
        return Result::Failed;
    // The candidate slots: all of them, or the one asked for.
    const int32_t first = onlySlot < 0 ? 0 : onlySlot;
    const int32_t count = onlySlot < 0 ? m_channel.count() : 1;
    for (;;) {
        if (Result r = WaitForReader(); r != Result::Delivered) return r;

        HANDLE waits[MAXIMUM_WAIT_OBJECTS];
        waits[0] = m_quit;
        for (int32_t i = 0; i < count; ++i) waits[i + 1] = m_channel.writeMutex(first + i);
        DWORD r = WaitForMultipleObjects(count + 1, waits, FALSE, INFINITE);
        if (r == WAIT_OBJECT_0) return Result::Quit;
        int32_t slot;
        if (r > WAIT_OBJECT_0 && r <= WAIT_OBJECT_0 + DWORD(count))
            slot = first + static_cast<int32_t>(r - WAIT_OBJECT_0 - 1);
        else if (r > WAIT_ABANDONED_0 && r <= WAIT_ABANDONED_0 + DWORD(count))
            slot = first + static_cast<int32_t>(r - WAIT_ABANDONED_0 - 1);
        else
            return Result::Failed;

        ChannelRecord* record = m_channel.slot(slot);
        record->Id = id;
        record->DataLength = length;
        record->Kind = kind;
        record->ChunkNumber = 1;
        record->ChunkCount = 1;
        if (length > 0) std::memcpy(record->Data, data, static_cast<size_t>(length));

        if (!m_channel.BeginOffer(slot)) {
            // The reader went away since we looked; offer it once another attaches.
            ReleaseMutex(m_channel.writeMutex(slot));
            continue;
        }
        // The reader acknowledges with a pulse, so we are registered on the acknowledgement
        // before the record is announced. The reader's monitor mutex becomes ours when the reader
        // detaches or dies, and another writer that took it first asks us to take the record
        // back: either way the record was not handled and goes to the next reader.
        HANDLE answer[4] = {m_channel.finishedEvent(slot), m_channel.withdrawEvent(slot),
                            m_channel.monitorMutex(), m_quit};
        DWORD a = TwSignalObjectAndWaitAny(m_channel.notifyEvent(slot), 4, answer, INFINITE);
        if (a == WAIT_OBJECT_0) {
            m_channel.EndOffer(slot);
            ReleaseMutex(m_channel.writeMutex(slot));
            ++m_records;
            m_bytes += static_cast<uint64_t>(length) + kChannelHeaderSize;
            return Result::Delivered;
        }
        ResetEvent(m_channel.notifyEvent(slot));  // withdraw it
        m_channel.EndOffer(slot);
        if (a == WAIT_OBJECT_0 + 2 || a == WAIT_ABANDONED_0 + 2) MarkReaderGone();
        ReleaseMutex(m_channel.writeMutex(slot));
        if (a == WAIT_OBJECT_0 + 3) return Result::Quit;
        if (a == WAIT_FAILED) return Result::Failed;
        // The reader went away; offer the record again once another attaches.
    }
}
