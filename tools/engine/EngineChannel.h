// The engine's side of one shared-memory channel: it creates every named object the readers and
// writers of the system open, as the capture engine does, and closes them when it ends.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "QVNSharedMem.h"

class EngineChannel final {
public:
    enum class Announce { AutoReset, ManualReset };
    // Creates the objects of channel `name` with `count` slots. ok() tells whether all exist.
    // The record-ready events are auto-reset unless told otherwise (which readers and writers
    // of the system must cope with as well). security: who besides this account may use the
    // objects (null: nobody but root; a group descriptor: that group as well).
    EngineChannel(const std::string& name, int32_t count, Announce announce = Announce::AutoReset,
                  SECURITY_ATTRIBUTES* security = nullptr);
    ~EngineChannel();
    EngineChannel(const EngineChannel&) = delete;
    EngineChannel& operator=(const EngineChannel&) = delete;

    bool ok() const { return m_ok; }
    // Why the first object that could not be made failed: its error code and the platform's
    // reason (which names the file), kept because the objects made after it clear both.
    DWORD error() const { return m_error; }
    const std::string& why() const { return m_why; }
    const std::string& name() const { return m_name; }
    int32_t count() const { return static_cast<int32_t>(m_views.size()); }

    // The stop event is signalled exactly while no reader is attached.
    bool IsReaderAttached() const { return WaitForSingleObject(m_stop, 0) == WAIT_TIMEOUT; }

    HANDLE stopEvent() const { return m_stop; }
    HANDLE monitorEvent() const { return m_monitorEvent; }
    HANDLE monitorMutex() const { return m_monitorMutex; }
    HANDLE writeMutex(int32_t i) const { return m_writeMutexes[i]; }
    HANDLE notifyEvent(int32_t i) const { return m_notify[i]; }
    HANDLE finishedEvent(int32_t i) const { return m_finished[i]; }
    ChannelRecord* slot(int32_t i) const { return static_cast<ChannelRecord*>(m_views[i]); }

    // The records announced to a reader and not yet answered, as this engine's writers know them.
    // A reader that dies holding several of them leaves the reader lock to one waiter at a time;
    // the first writer to take it must take back every other writer's record too before a new
    // reader can take the lock, or a record the dead reader had already taken (its record-ready
    // event consumed) would wait for an answer from nobody.
    //
    // True when the record in `slot` is now on offer; false when no reader is attached any more.
    bool BeginOffer(int32_t slot);
    // Set while an offer of `slot` is to be taken back.
    HANDLE withdrawEvent(int32_t slot) const { return m_withdraw[slot]; }
    // The offer of `slot` is answered, taken back or given up.
    void EndOffer(int32_t slot);
    // Called owning the reader lock: marks the channel free and returns once every record on
    // offer is answered or taken back.
    void WithdrawOffers();

private:
    std::string m_name;
    std::vector<HANDLE> m_mappings, m_writeMutexes, m_notify, m_finished;
    std::vector<void*> m_views;
    HANDLE m_stop = nullptr, m_monitorEvent = nullptr, m_monitorMutex = nullptr;
    bool m_ok = false;
    DWORD m_error = 0;
    std::string m_why;

    std::mutex m_offersLock;
    std::condition_variable m_offersSettled;
    std::vector<HANDLE> m_withdraw;            // in-process, auto-reset
    std::vector<uint8_t> m_offered, m_taking;  // by slot; m_taking: asked to be taken back
    int32_t m_toSettle = 0;
};

// Delivers records on the "data" channel one at a time, in order: a record is either taken and
// acknowledged by the reader, or withdrawn and offered again to the next reader, so none is lost
// or repeated while a reader stays attached.
//
// A reader that goes away, by detaching or by dying, gives up the reader lock. Whenever this
// writer takes that lock it marks the channel free (sets the stop event) before letting the lock
// go: a reader killed without detaching cannot do that itself, and until someone does, the next
// reader believes the channel taken and this writer believes a reader is there. So every wait of
// the engine's main thread, between records too, watches the lock while a reader is attached.
class DataChannelWriter final {
public:
    DataChannelWriter(EngineChannel& channel, HANDLE quitEvent)
        : m_channel(channel), m_quit(quitEvent) {}

    enum class Result { Delivered, Quit, Failed };
    // Waits (until quit) for a reader when none is attached. The record goes into `slot`, or into
    // whichever slot is free first when `slot` is -1.
    Result Write(uint32_t id, int32_t kind, const void* data, int32_t length, int32_t slot = -1);
    // Waits `ms` (INFINITE: until quit) while looking after the reader lock as above. True when
    // the quit event ended the wait.
    bool Pause(DWORD ms);

    uint64_t recordsDelivered() const { return m_records; }
    uint64_t bytesDelivered() const { return m_bytes; }

private:
    Result WaitForReader();
    // Called owning the reader lock: no reader holds it, so none is attached.
    void MarkReaderGone();
    EngineChannel& m_channel;
    HANDLE m_quit;
    uint64_t m_records = 0;
    uint64_t m_bytes = 0;
};
