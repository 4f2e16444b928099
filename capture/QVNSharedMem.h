// The shared-memory channel: a fixed set of slots in named shared memory through which one
// process hands records of at most 32788 bytes to another. The capture engine creates every named
// object of a channel; this side only opens them, at construction, and a channel whose objects
// were missing then stays unopened until a writer is told to open them again (Reopen).
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int32_t kChannelDataSize = 32768;

#pragma pack(push, 1)
// One slot, a wire format shared with the engine (little-endian).
struct ChannelRecord {
    uint32_t Id;          // "data": the engine's transaction id; "settings": always 1
    int32_t DataLength;   // bytes of Data in use, 0 to 32768
    int32_t Kind;         // RecordKind
    int32_t ChunkNumber;  // from 1
    int32_t ChunkCount;
    uint8_t Data[kChannelDataSize];
};
#pragma pack(pop)
static_assert(sizeof(ChannelRecord) == 32788);
constexpr size_t kChannelHeaderSize = offsetof(ChannelRecord, Data);

class IQVNSharedMemReaderObserver {
public:
    virtual void OnRecord(ChannelRecord* record) = 0;
    // The hand-over without waiting for the handling, tried first. True: the observer has taken
    // the record and passes it to QVNSharedMemReader::FinishRecord once the record is handled or
    // dropped, which acknowledges it; until then the record stays as it is and its reader thread
    // reads nothing new. False: OnRecord is called instead.
    virtual bool OnRecordNoWait(ChannelRecord*) { return false; }

protected:
    ~IQVNSharedMemReaderObserver() = default;
};

class QVNSharedMemBase {
public:
    QVNSharedMemBase(const char* name, int32_t count);
    virtual void OnRecord(ChannelRecord* record);
    virtual ~QVNSharedMemBase();
    QVNSharedMemBase(const QVNSharedMemBase&) = delete;
    QVNSharedMemBase& operator=(const QVNSharedMemBase&) = delete;

    // The single-reader probe: TRUE while a reader is attached to the channel (the stop event
    // exists and is not signalled). A real probe runs at most once a second; in between the
    // last result is returned.
    BOOL IsReaderAttached();

    const std::string& GetName() const { return Name; }
    int32_t GetCount() const { return Count; }

protected:
    void OpenChannelObjects();
    void CloseChannelObjects();
    // A slot takes part only when its view and its three objects all exist.
    bool IsSlotUsable(int32_t i) const;

    std::vector<HANDLE> Mappings;
    std::vector<void*> Views;
    std::vector<HANDLE> WriteMutexes;  // Count slot locks, then the stop event again
    std::vector<HANDLE> NotifyEvents;
    std::vector<HANDLE> FinishedEvents;
    HANDLE StopEvent = nullptr;
    CRITICAL_SECTION Lock;
    std::string Name;
    int32_t Count;
    DWORD LastProbeTick = 0;
    BOOL LastProbeResult = FALSE;
};

class QVNSharedMemWriter final : public QVNSharedMemBase {
public:
    QVNSharedMemWriter(const char* name, int32_t count);
    ~QVNSharedMemWriter() override;

    // Writes one payload as chunks of at most 32768 bytes. FALSE when no reader is attached,
    // data is null, length is 0, a slot's write lock is missing, or a chunk was not taken within
    // 500 ms or before the reader detached; a payload is never retried. Each chunk reaches the
    // reader once, whether the engine made its record-ready events auto-reset or manual-reset. A
    // chunk that a reader took but answered late keeps its slot (and this call) until the answer,
    // the stop event or 5 s more, so that answer cannot be taken for the next record's.
    BOOL Write(int32_t kind, const void* data, DWORD length);
    BOOL WriteChunk(int32_t chunkNumber, int32_t chunkCount, int32_t dataLength, int32_t kind,
                    const void* data);
    // Closes the channel's objects; later writes fail as on a channel never opened. The caller
    // makes sure that no write runs at the same time.
    void Close();
    // Closes the channel's objects and opens them afresh, so that the writer follows an engine
    // that started, or started again, since they were opened: the objects of an engine that has
    // gone go with it once this was their last holder. The next probe looks at the new objects.
    // Same rule as Close: no write may run at the same time.
    void Reopen();

private:
    // After a chunk's time-out, with the slot's write lock held.
    void AwaitLateAcknowledgement(int32_t slot);
};

class QVNSharedMemReader;

struct ReaderThreadParam;

class QVNSharedMemReader final : public QVNSharedMemBase {
public:
    // Attaches as the channel's only reader and starts one thread per slot, when the engine's
    // reader-monitor objects exist; otherwise nothing is ever read. An observer given here is in
    // place before the first record can arrive.
    QVNSharedMemReader(const char* name, int32_t count,
                       IQVNSharedMemReaderObserver* initialObserver = nullptr);
    ~QVNSharedMemReader() override;

    void OnRecord(ChannelRecord* record) override;

    void SetObserver(IQVNSharedMemReaderObserver* observer);
    IQVNSharedMemReaderObserver* GetObserver() const;
    bool IsAttached() const { return m_attached; }
    // While attached: whether the engine still holds the channel. Its objects outlive it while
    // this reader holds them, so their existence alone does not tell.
    bool IsEngineThere() const;
    // What a reader made now would meet: no engine, a channel free to attach to, one that
    // another reader holds, or one that belongs to another user (its objects are refused; *why,
    // when given, says why in plain words). Never waits.
    enum class Availability { NoEngine, Free, Taken, OtherUser };
    static Availability Probe(const char* name, std::string* why = nullptr);
    // Whether a reader made now would attach: Probe says Free.
    static bool CanAttach(const char* name) { return Probe(name) == Availability::Free; }

    // Ends, from any thread, the hand-over of a record that an observer took with OnRecordNoWait,
    // once the record is handled or dropped: acknowledges it, so that the writer may reuse the
    // slot, and gives the reader thread its buffer back. False, doing nothing, for a record that
    // no reader thread handed over that way (or one already finished).
    static bool FinishRecord(const ChannelRecord* record);

    // Shared with the reader threads, which may outlive this object by a hand-over that did not
    // return within the detach time-out: they never touch the reader itself.
    struct Link {
        std::atomic<IQVNSharedMemReaderObserver*> observer{nullptr};
        std::string name;
    };

private:
    HANDLE MonitorEvent = nullptr;
    HANDLE MonitorMutex = nullptr;
    std::vector<HANDLE> Threads;
    std::shared_ptr<Link> m_link;
    bool m_attached = false;
};

// One reader thread's start block; the thread owns and frees it.
struct ReaderThreadParam {
    std::shared_ptr<QVNSharedMemReader::Link> link;
    int32_t index;
};

DWORD WINAPI ReaderThreadProc(LPVOID param);

// Process-wide channel objects, made on first use. The data reader and writer are destroyed at
// exit, the reader first; the settings writer lives until the process is gone, and only the
// settings sender's thread writes with it (and reopens it, to follow the engine).
QVNSharedMemWriter* GetDataWriter();
QVNSharedMemReader* GetDataReader();
// The same object; when this call creates it, `observer` is its observer from the start, so that
// no record of an engine already waiting for a reader is dropped.
QVNSharedMemReader* GetDataReaderFor(IQVNSharedMemReaderObserver* observer);
// Detaches and destroys the process's "data" reader now, so that another process can become the
// reader; the next GetDataReader attaches afresh. For an automation server whose last object
// went away. Must not be called while a reader thread is inside a hand-over to the caller's own
// thread (the detach would wait out its time-out).
void ReleaseDataReader();
QVNSharedMemWriter* GetSettingsWriter();

// Name formats of the engine's objects.
std::string ChannelObjectName(const char* format, const std::string& channel, int32_t slot = -1);
#define QVN_FILE_NAME "Global\\HttpSdkFile_%s_%d"
#define QVN_WRITE_MUTEX_NAME "Global\\HttpSdkWriteMutex_%s_%d"
#define QVN_NOTIFY_READER_NAME "Global\\HttpSdkNotifyReader_%s_%d"
#define QVN_READER_FINISHED_NAME "Global\\HttpSdkReaderFinished_%s_%d"
#define QVN_STOP_EVENT_NAME "Global\\HttpSdkStopEvent_%s"
#define QVN_MONITOR_EVENT_NAME "Global\\HttpSdkReaderMonitorEvent_%s"
#define QVN_MONITOR_MUTEX_NAME "Global\\HttpSdkReaderMonitorMutex_%s"
