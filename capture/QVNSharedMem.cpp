#include "QVNSharedMem.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr DWORD kWriteTimeoutMs = 500;
constexpr DWORD kDetachTimeoutMs = 500;
constexpr DWORD kProbeCacheMs = 1000;
// How long a writer keeps a slot whose record a reader took but has not answered: bounded, so
// that a reader hung for good (or an answer given in the instant between the two waits, which
// nobody hears) costs one slot this long and no more.
constexpr DWORD kLateAcknowledgementMs = 5000;
constexpr DWORD kAttachTimeoutMs = 1000;

// The per-slot objects one reader thread uses. The thread opens its own handles, so that it can
// finish a late hand-over safely even after the reader object is gone.
struct SlotObjects {
    HANDLE mapping = nullptr;
    void* view = nullptr;
    HANDLE notify = nullptr;
    HANDLE finished = nullptr;
    HANDLE stop = nullptr;

    bool Open(const std::string& name, int32_t i) {
        mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE,
                                   ChannelObjectName(QVN_FILE_NAME, name, i).c_str());
        if (mapping)
            view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(ChannelRecord));
        notify = OpenEventA(EVENT_ALL_ACCESS, FALSE,
                            ChannelObjectName(QVN_NOTIFY_READER_NAME, name, i).c_str());
        finished = OpenEventA(EVENT_ALL_ACCESS, FALSE,
                              ChannelObjectName(QVN_READER_FINISHED_NAME, name, i).c_str());
        stop = OpenEventA(EVENT_ALL_ACCESS, FALSE,
                          ChannelObjectName(QVN_STOP_EVENT_NAME, name).c_str());
        return view && notify && finished && stop;
    }
    ~SlotObjects() {
        if (view) UnmapViewOfFile(view);
        for (HANDLE h : {mapping, notify, finished, stop})
            if (h) CloseHandle(h);
    }
};

// States of a reader thread's buffer while an observer may hold its record.
constexpr uint32_t kBufferFree = 0;
constexpr uint32_t kBufferHeld = 1;         // an observer holds the record
constexpr uint32_t kBufferHeldAwaited = 2;  // ... and the reader thread sleeps until it is back

// One reader thread's record buffer. The record comes first, so that the buffer is found from
// the record pointer an observer hands back.
struct ReaderBuffer {
    ChannelRecord record;
    HANDLE finished = nullptr;  // the slot's record-taken event, while a thread owns the buffer
    std::atomic<uint32_t> handOver{kBufferFree};
    std::atomic<bool> owned{false};
};

// The buffers of the process's reader threads, so that FinishRecord can tell a record held by
// an observer from any other pointer without a lock. A buffer is never freed: a thread that ends
// leaves it to the next, so a FinishRecord racing with the end of the thread never meets freed
// memory. A process has a few reader threads at a time, so this stays a few buffers.
constexpr size_t kMaxReaderBuffers = 64;
std::atomic<ReaderBuffer*> g_readerBuffers[kMaxReaderBuffers];

// A zero-filled buffer for a starting reader thread, or null when all are taken (that thread
// then reads into a buffer of its own and hands every record over waiting).
ReaderBuffer* TakeBuffer() {
    for (auto& entry : g_readerBuffers) {
        ReaderBuffer* buffer = entry.load(std::memory_order_acquire);
        if (buffer == nullptr) {
            auto* fresh = new ReaderBuffer();
            fresh->owned.store(true, std::memory_order_relaxed);
            if (entry.compare_exchange_strong(buffer, fresh, std::memory_order_acq_rel))
                return fresh;
            delete fresh;  // another thread filled the entry first
        }
        bool taken = false;
        if (buffer->owned.compare_exchange_strong(taken, true, std::memory_order_acq_rel)) {
            std::memset(&buffer->record, 0, sizeof(ChannelRecord));
            return buffer;
        }
    }
    return nullptr;
}

// Returns once no observer holds the buffer's record.
void AwaitBuffer(ReaderBuffer& buffer) {
    for (;;) {
        uint32_t state = buffer.handOver.load(std::memory_order_acquire);
        if (state == kBufferFree) return;
        if (state == kBufferHeld &&
            !buffer.handOver.compare_exchange_strong(state, kBufferHeldAwaited,
                                                     std::memory_order_acq_rel))
            continue;
        buffer.handOver.wait(kBufferHeldAwaited, std::memory_order_acquire);
    }
}

// Waits for and delivers one record of the slot; false when the stop event (or a failed wait)
// ended the wait. `handOver`: whether an observer may keep the record past its call.
bool ReadOneRecord(const SlotObjects& slot, QVNSharedMemReader::Link& link, ReaderBuffer& buffer,
                   bool handOver) {
    ChannelRecord* out = &buffer.record;
    HANDLE waits[2] = {slot.notify, slot.stop};
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) return false;
    // A manual-reset record-ready event stays set after the wait: taking the record resets it,
    // so that the record is read once. The writer holds the slot until it is answered, so no
    // newer record's announcement can be lost here.
    ResetEvent(slot.notify);
    // The writer announces a record only after the previous one was answered, which an observer
    // does as it lets the record go; only a writer that gave up waiting for an answer and wrote
    // the slot again finds the buffer still held, and the record waits in the slot meanwhile.
    AwaitBuffer(buffer);
    const auto* shared = static_cast<const ChannelRecord*>(slot.view);
    std::memcpy(out, shared, kChannelHeaderSize);
    // The length comes from another process: a record claiming more than a slot holds (or a
    // negative length) is dropped, but still acknowledged so that the writer is not held up.
    if (out->DataLength >= 0 && out->DataLength <= kChannelDataSize) {
        std::memcpy(out->Data, shared->Data, static_cast<size_t>(out->DataLength));
        if (IQVNSharedMemReaderObserver* observer = link.observer.load(std::memory_order_acquire)) {
            // Taken without waiting, the record is acknowledged by FinishRecord once handled: the
            // thread goes straight back to the slot instead of sleeping through the hand-over
            // and being woken a second time for the record.
            if (handOver) {
                buffer.handOver.store(kBufferHeld, std::memory_order_release);
                if (observer->OnRecordNoWait(out)) return true;
                buffer.handOver.store(kBufferFree, std::memory_order_release);
            }
            observer->OnRecord(out);
        }
    }
    PulseEvent(slot.finished);
    return true;
}

}  // namespace

std::string ChannelObjectName(const char* format, const std::string& channel, int32_t slot) {
    char buffer[4096];
    if (slot < 0)
        std::snprintf(buffer, sizeof buffer, format, channel.c_str());
    else
        std::snprintf(buffer, sizeof buffer, format, channel.c_str(), slot);
    return buffer;
}

// ---------------------------------------------------------------------------------------------

QVNSharedMemBase::QVNSharedMemBase(const char* name, int32_t count)
    : Mappings(count, nullptr),
      Views(count, nullptr),
      WriteMutexes(count + 1, nullptr),
      NotifyEvents(count, nullptr),
      FinishedEvents(count, nullptr),
      Name(name ? name : ""),
      Count(count) {
    InitializeCriticalSection(&Lock);
}

QVNSharedMemBase::~QVNSharedMemBase() { DeleteCriticalSection(&Lock); }

void QVNSharedMemBase::OnRecord(ChannelRecord*) {}

void QVNSharedMemBase::OpenChannelObjects() {
    for (int32_t i = 0; i < Count; ++i) {
        Mappings[i] = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE,
                                       ChannelObjectName(QVN_FILE_NAME, Name, i).c_str());
        if (Mappings[i] != nullptr && Mappings[i] != INVALID_HANDLE_VALUE)
            Views[i] = MapViewOfFile(Mappings[i], FILE_MAP_ALL_ACCESS, 0, 0, sizeof(ChannelRecord));
        WriteMutexes[i] = OpenMutexA(MUTEX_ALL_ACCESS, FALSE,
                                     ChannelObjectName(QVN_WRITE_MUTEX_NAME, Name, i).c_str());
        NotifyEvents[i] = OpenEventA(EVENT_ALL_ACCESS, FALSE,
                                     ChannelObjectName(QVN_NOTIFY_READER_NAME, Name, i).c_str());
        FinishedEvents[i] = OpenEventA(
            EVENT_ALL_ACCESS, FALSE, ChannelObjectName(QVN_READER_FINISHED_NAME, Name, i).c_str());
    }
    StopEvent =
        OpenEventA(EVENT_ALL_ACCESS, FALSE, ChannelObjectName(QVN_STOP_EVENT_NAME, Name).c_str());
    WriteMutexes[Count] = StopEvent;
}

void QVNSharedMemBase::CloseChannelObjects() {
    for (int32_t i = 0; i < Count; ++i) {
        if (Views[i]) UnmapViewOfFile(Views[i]);
        for (HANDLE* h : {&Mappings[i], &WriteMutexes[i], &NotifyEvents[i], &FinishedEvents[i]}) {
            if (*h) CloseHandle(*h);
            *h = nullptr;
        }
        Views[i] = nullptr;
    }
    if (StopEvent) CloseHandle(StopEvent);
    StopEvent = nullptr;
    WriteMutexes[Count] = nullptr;
}

bool QVNSharedMemBase::IsSlotUsable(int32_t i) const {
    return Views[i] && WriteMutexes[i] && NotifyEvents[i] && FinishedEvents[i];
}

BOOL QVNSharedMemBase::IsReaderAttached() {
    EnterCriticalSection(&Lock);
    DWORD now = GetTickCount();
    BOOL result;
    int32_t age = static_cast<int32_t>(now - LastProbeTick);
    if ((age < 0 ? -static_cast<int64_t>(age) : age) < kProbeCacheMs) {
        result = LastProbeResult;
    } else {
        // A missing stop event makes the wait fail: no reader.
        result = StopEvent != nullptr && WaitForSingleObject(StopEvent, 1) == WAIT_TIMEOUT;
        LastProbeTick = now;
        LastProbeResult = result;
    }
    LeaveCriticalSection(&Lock);
    return result;
}

// ---------------------------------------------------------------------------------------------

QVNSharedMemWriter::QVNSharedMemWriter(const char* name, int32_t count)
    : QVNSharedMemBase(name, count) {
    OpenChannelObjects();
}

QVNSharedMemWriter::~QVNSharedMemWriter() { CloseChannelObjects(); }

void QVNSharedMemWriter::Close() {
    EnterCriticalSection(&Lock);
    CloseChannelObjects();
    LastProbeResult = FALSE;
    LeaveCriticalSection(&Lock);
}

void QVNSharedMemWriter::Reopen() {
    EnterCriticalSection(&Lock);
    CloseChannelObjects();
    OpenChannelObjects();
    // The cached answer was about the old objects.
    LastProbeResult = FALSE;
    LastProbeTick = GetTickCount() - kProbeCacheMs;
    LeaveCriticalSection(&Lock);
}

BOOL QVNSharedMemWriter::Write(int32_t kind, const void* data, DWORD length) {
    if (!IsReaderAttached() || data == nullptr || length == 0) return FALSE;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const DWORD chunkCount = (length + kChannelDataSize - 1) / kChannelDataSize;
    DWORD written = 0;
    for (DWORD number = 1; written < length; ++number) {
        DWORD size =
            length - written < DWORD(kChannelDataSize) ? length - written : kChannelDataSize;
        if (!WriteChunk(static_cast<int32_t>(number), static_cast<int32_t>(chunkCount),
                        static_cast<int32_t>(size), kind, bytes + written))
            return FALSE;
        written += size;
    }
    return TRUE;
}

BOOL QVNSharedMemWriter::WriteChunk(int32_t chunkNumber, int32_t chunkCount, int32_t dataLength,
                                    int32_t kind, const void* data) {
    if (StopEvent == nullptr || dataLength < 0 || dataLength > kChannelDataSize) return FALSE;
    // The write locks keep the channel's writers apart: with one of them missing, this writer
    // could not keep another out of that slot, so nothing is written to the channel at all.
    for (int32_t i = 0; i < Count; ++i)
        if (WriteMutexes[i] == nullptr) return FALSE;
    // One wait covers every usable slot's lock and the stop event; a slot whose other objects
    // are missing is left out, so it is never written.
    HANDLE waits[MAXIMUM_WAIT_OBJECTS];
    int32_t slotOf[MAXIMUM_WAIT_OBJECTS];
    DWORD n = 0;
    for (int32_t i = 0; i < Count && n + 1 < MAXIMUM_WAIT_OBJECTS; ++i) {
        if (!IsSlotUsable(i)) continue;
        slotOf[n] = i;
        waits[n++] = WriteMutexes[i];
    }
    if (n == 0) return FALSE;
    waits[n] = StopEvent;
    DWORD r = WaitForMultipleObjects(n + 1, waits, FALSE, kWriteTimeoutMs);
    int32_t slot;
    if (r < WAIT_OBJECT_0 + n)
        slot = slotOf[r - WAIT_OBJECT_0];
    else if (r >= WAIT_ABANDONED_0 && r < WAIT_ABANDONED_0 + n)
        slot = slotOf[r - WAIT_ABANDONED_0];  // a writer died holding it; the slot is ours now
    else
        return FALSE;

    auto* record = static_cast<ChannelRecord*>(Views[slot]);
    record->Id = 1;
    record->DataLength = dataLength;
    record->Kind = kind;
    record->ChunkNumber = chunkNumber;
    record->ChunkCount = chunkCount;
    if (dataLength > 0) std::memcpy(record->Data, data, static_cast<size_t>(dataLength));

    // Announce the record and start waiting for its acknowledgement (or a detach) in one step:
    // a fast reader acknowledges with a pulse, which must find us already waiting. The
    // announcement is set, not pulsed, so that a reader thread not waiting at this very moment
    // still finds it; it is reset once the wait ends, so that an event of the manual kind does
    // not announce the record a second time.
    HANDLE answers[2] = {FinishedEvents[slot], StopEvent};
    DWORD taken = TwSignalObjectAndWaitAny(NotifyEvents[slot], 2, answers, kWriteTimeoutMs);
    if (taken == WAIT_OBJECT_0)
        ResetEvent(NotifyEvents[slot]);
    else
        AwaitLateAcknowledgement(slot);
    ReleaseMutex(WriteMutexes[slot]);
    return taken == WAIT_OBJECT_0 ? TRUE : FALSE;
}

void QVNSharedMemWriter::AwaitLateAcknowledgement(int32_t slot) {
    // An acknowledgement carries nothing that names its record: a slow reader's late one, given
    // while the next record of this slot waits for its own, would be taken for that one, and the
    // record after it could overwrite the slot before the reader copied it. So the slot stays
    // ours until the record is withdrawn or answered. Waiting on the record-ready event takes the
    // record back when nobody took it; then no acknowledgement can come.
    HANDLE waits[3] = {NotifyEvents[slot], FinishedEvents[slot], StopEvent};
    WaitForMultipleObjects(3, waits, FALSE, kLateAcknowledgementMs);
    // Also withdraws it from a record-ready event that the wait does not consume.
    ResetEvent(NotifyEvents[slot]);
}

// ---------------------------------------------------------------------------------------------

QVNSharedMemReader::QVNSharedMemReader(const char* name, int32_t count,
                                       IQVNSharedMemReaderObserver* initialObserver)
    : QVNSharedMemBase(name, count), Threads(count, nullptr), m_link(std::make_shared<Link>()) {
    m_link->name = Name;
    m_link->observer.store(initialObserver, std::memory_order_release);
    OpenChannelObjects();
    MonitorEvent = OpenEventA(EVENT_ALL_ACCESS, FALSE,
                              ChannelObjectName(QVN_MONITOR_EVENT_NAME, Name).c_str());
    MonitorMutex = OpenMutexA(MUTEX_ALL_ACCESS, FALSE,
                              ChannelObjectName(QVN_MONITOR_MUTEX_NAME, Name).c_str());
    if (!MonitorEvent || !MonitorMutex || !StopEvent) return;
    // The engine holds the monitor mutex only for a moment; a mutex held longer belongs to
    // another reader, and waiting for it would hang the caller as long as that reader lives.
    DWORD r = WaitForSingleObject(MonitorMutex, kAttachTimeoutMs);
    if (r == WAIT_ABANDONED_0) {
        // The reader before us died holding the lock, and the engine has not yet taken back the
        // records it had announced to that reader: whichever it had already taken would wait for
        // an answer from nobody. The engine watches the lock while a reader is attached; hand it
        // over and come back once the engine has marked the channel free (an engine that never
        // does only costs us the wait).
        ReleaseMutex(MonitorMutex);
        WaitForSingleObject(StopEvent, kAttachTimeoutMs);
        r = WaitForSingleObject(MonitorMutex, kAttachTimeoutMs);
    }
    if (r != WAIT_OBJECT_0 && r != WAIT_ABANDONED_0) return;
    m_attached = true;
    SetEvent(MonitorEvent);
    ResetEvent(StopEvent);
    for (int32_t i = 0; i < Count; ++i) {
        if (!Views[i] || !NotifyEvents[i] || !FinishedEvents[i]) continue;  // never read
        auto* param = new ReaderThreadParam{m_link, i};
        Threads[i] = CreateThread(nullptr, 0, ReaderThreadProc, param, 0, nullptr);
        if (!Threads[i]) delete param;
    }
}

QVNSharedMemReader::~QVNSharedMemReader() {
    m_link->observer.store(nullptr, std::memory_order_release);
    if (m_attached) {
        SetEvent(StopEvent);
        std::vector<HANDLE> running;
        for (HANDLE t : Threads)
            if (t) running.push_back(t);
        if (!running.empty())
            WaitForMultipleObjects(static_cast<DWORD>(running.size()), running.data(), TRUE,
                                   kDetachTimeoutMs);
        ReleaseMutex(MonitorMutex);
    }
    for (HANDLE t : Threads)
        if (t) CloseHandle(t);
    if (MonitorMutex) CloseHandle(MonitorMutex);
    if (MonitorEvent) CloseHandle(MonitorEvent);
    CloseChannelObjects();
}

bool QVNSharedMemReader::IsEngineThere() const {
    return m_attached && TwIsNamedObjectHeldElsewhere(MonitorMutex) != FALSE;
}

QVNSharedMemReader::Availability QVNSharedMemReader::Probe(const char* name, std::string* why) {
    const std::string channel = name ? name : "";
    // The monitor mutex is the engine's last object: when it exists, so do the others.
    HANDLE mutex = OpenMutexA(MUTEX_ALL_ACCESS, FALSE,
                              ChannelObjectName(QVN_MONITOR_MUTEX_NAME, channel).c_str());
    bool refused = mutex == nullptr && GetLastError() == ERROR_ACCESS_DENIED;
    HANDLE stop = nullptr;
    if (mutex) {
        stop = OpenEventA(EVENT_ALL_ACCESS, FALSE,
                          ChannelObjectName(QVN_STOP_EVENT_NAME, channel).c_str());
        refused = stop == nullptr && GetLastError() == ERROR_ACCESS_DENIED;
    }
    if (refused && why) {
        char text[512];
        TwGetNamedObjectRefusal(text, sizeof text);
        *why = text;
    }
    Availability result = refused ? Availability::OtherUser : Availability::NoEngine;
    // A signalled stop event: no reader is attached.
    if (mutex && stop)
        result = WaitForSingleObject(stop, 0) == WAIT_OBJECT_0 ? Availability::Free
                                                               : Availability::Taken;
    for (HANDLE h : {mutex, stop})
        if (h) CloseHandle(h);
    return result;
}

void QVNSharedMemReader::OnRecord(ChannelRecord* record) {
    if (IQVNSharedMemReaderObserver* observer = m_link->observer.load(std::memory_order_acquire))
        observer->OnRecord(record);
}

void QVNSharedMemReader::SetObserver(IQVNSharedMemReaderObserver* observer) {
    m_link->observer.store(observer, std::memory_order_release);
}

IQVNSharedMemReaderObserver* QVNSharedMemReader::GetObserver() const {
    return m_link->observer.load(std::memory_order_acquire);
}

DWORD WINAPI ReaderThreadProc(LPVOID p) {
    std::unique_ptr<ReaderThreadParam> param(static_cast<ReaderThreadParam*>(p));
    SlotObjects slot;
    if (!slot.Open(param->link->name, param->index)) return 0;
    // One record buffer for the thread's whole life.
    std::unique_ptr<ReaderBuffer> own;
    ReaderBuffer* buffer = TakeBuffer();
    const bool shared = buffer != nullptr;
    if (!shared) {
        own = std::make_unique<ReaderBuffer>();
        buffer = own.get();
    }
    buffer->finished = slot.finished;
    while (ReadOneRecord(slot, *param->link, *buffer, shared)) {
    }
    // A record still held is answered through this thread's handles, which live until here.
    AwaitBuffer(*buffer);
    buffer->finished = nullptr;
    if (shared) buffer->owned.store(false, std::memory_order_release);
    return 0;
}

bool QVNSharedMemReader::FinishRecord(const ChannelRecord* record) {
    if (record == nullptr) return false;
    for (auto& entry : g_readerBuffers) {
        ReaderBuffer* buffer = entry.load(std::memory_order_acquire);
        if (buffer == nullptr || &buffer->record != record) continue;
        if (buffer->handOver.load(std::memory_order_acquire) == kBufferFree) return false;
        // Answered before the buffer is given back: the thread, once it has it back, may end
        // and close the event.
        PulseEvent(buffer->finished);
        if (buffer->handOver.exchange(kBufferFree, std::memory_order_acq_rel) ==
            kBufferHeldAwaited)
            buffer->handOver.notify_all();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------

QVNSharedMemWriter* GetDataWriter() {
    static QVNSharedMemWriter writer("data", 5);
    return &writer;
}

namespace {
// Made on the first GetDataReader, after the two writers, so that at exit it is destroyed before
// them: the reader detaches first.
struct DataReaderHolder {
    std::unique_ptr<QVNSharedMemReader> reader;
};
DataReaderHolder& DataReaderSlot() {
    static DataReaderHolder holder;
    return holder;
}
}  // namespace

QVNSharedMemReader* GetDataReader() { return GetDataReaderFor(nullptr); }

QVNSharedMemReader* GetDataReaderFor(IQVNSharedMemReaderObserver* observer) {
    DataReaderHolder& holder = DataReaderSlot();
    if (!holder.reader) holder.reader = std::make_unique<QVNSharedMemReader>("data", 5, observer);
    return holder.reader.get();
}

void ReleaseDataReader() { DataReaderSlot().reader.reset(); }

QVNSharedMemWriter* GetSettingsWriter() {
    // Never destroyed: the settings sender's thread may still be writing while the process
    // exits. Its handles go with the process.
    static QVNSharedMemWriter* writer = new QVNSharedMemWriter("settings", 2);
    return writer;
}
