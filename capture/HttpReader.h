// Bridges the "data" channel's reader threads to the GUI thread: each record is sent
// synchronously to a hidden window made on the GUI thread, decoded there by kind and handed to
// one HttpReaderEvents operation. The reader thread (and so the engine) waits until the
// operation has returned.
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

    void OnRecord(ChannelRecord* record) override;

    HWND GetSyncWindow() const { return SyncWindow; }

    // Decodes one record and calls the sink; a record whose payload does not fit its kind is
    // dropped whole. Exposed for the window procedure and for tests.
    static void DecodeRecord(const ChannelRecord& record, HttpReaderEvents* sink);

private:
    static LRESULT CALLBACK SyncWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

    std::atomic<HWND> SyncWindow{nullptr};
    HttpReaderEvents* Sink = nullptr;
    QVNSharedMemReader* m_reader = nullptr;
};
