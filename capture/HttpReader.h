// Bridges the "data" channel's reader threads to the GUI thread: each record is sent to a hidden
// window made on the GUI thread, decoded there by kind and handed to one HttpReaderEvents
// operation. The engine waits for each record's answer, which the GUI thread gives only once the
// operation has returned; the reader thread meanwhile waits for its slot's next record.
#pragma once

#include <windows.h>

#include <atomic>

#include "HttpReaderEvents.h"
#include "QVNSharedMem.h"

constexpr UINT WM_HTTPREADER_RECORD = WM_USER + 1001;  // 2025
constexpr const char* kSyncWindowClass = "QVNSyncWnd";

class HttpReader final : public IQVNSharedMemReaderObserver {
public:
    HttpReader() = default;
    HttpReader(const HttpReader&) = delete;
    HttpReader& operator=(const HttpReader&) = delete;

    // Creates the hidden window on the calling thread (which must pump messages from then on)
    // and becomes the observer of the process's "data" reader, attaching to the channel on
    // first use. Always 1.
    int32_t Start(HttpReaderEvents* sink);
    // Same, with a reader of the caller's choosing (tests, other channels).
    int32_t Start(HttpReaderEvents* sink, QVNSharedMemReader* reader);
    // Stops delivering: records are still read and acknowledged, but dropped.
    void Stop();

    // Follows the engine, for a reader started on the process's "data" reader: attaches as soon
    // as the engine's objects are there and no other reader is attached, and detaches when the
    // engine has gone (its objects outlive it while this process holds them), so that users may
    // start the engine and the reader in either order and restart the engine. Called on the
    // window's thread about once a second; each call is a few non-blocking probes. Records of an
    // engine run handed over before a detach are still delivered by the caller's next pump.
    enum class Change { None, Attached, Detached };
    Change Poll();
    bool IsAttached() const { return m_reader != nullptr && m_reader->IsAttached(); }

    // Sends the record to the hidden window and returns once it is handled.
    void OnRecord(ChannelRecord* record) override;
    // Queues the record to the hidden window and returns at once; the GUI thread answers the
    // engine (QVNSharedMemReader::FinishRecord) as soon as the record is handled, or dropped
    // because the window went away. Handling order and one-at-a-time are those of OnRecord.
    // Always takes the record: without a window it is finished (dropped) at once.
    bool OnRecordNoWait(ChannelRecord* record) override;

    HWND GetSyncWindow() const { return SyncWindow; }

    // Handles the calling thread's waiting messages, the records handed over among them, for
    // about budgetNs at most: records go on arriving while they are handled, and a loop that
    // took them all would answer nothing else for as long as the engine sends. Each record is
    // still handled whole and in its turn; the rest wait in the queue, their reader threads
    // blocked, and the queue's wake descriptor stays readable, so an event loop watching it
    // comes back at its next turn. Returns whether messages still wait. A WM_QUIT is dropped:
    // the caller's own loop decides when to end.
    static bool PumpQueue(int64_t budgetNs);
    // What a desktop loop gives PumpQueue a turn: at full traffic the rest of the window (new
    // rows, paints, the status bar) gets its turn in between, and the records handled in a turn
    // still far outweigh the cost of the turn itself.
    static constexpr int64_t kPumpBudgetNs = 5'000'000;

    // Decodes one record and calls the sink; a record whose payload does not fit its kind is
    // dropped whole. Exposed for the window procedure and for tests.
    static void DecodeRecord(const ChannelRecord& record, HttpReaderEvents* sink);

private:
    static LRESULT CALLBACK SyncWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static void CALLBACK RecordHandled(HWND, UINT, ULONG_PTR record, LRESULT);

    std::atomic<HWND> SyncWindow{nullptr};
    HttpReaderEvents* Sink = nullptr;
    QVNSharedMemReader* m_reader = nullptr;
    bool m_followsEngine = false;  // m_reader is the process's "data" reader
};
