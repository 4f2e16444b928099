#include "SettingsSender.h"

#include <atomic>
#include <thread>

#include "PayloadBuffer.h"
#include "SettingsBase.h"

std::mutex SettingsSendLock;

namespace {

std::atomic<SettingsRecordWriter> g_writer{nullptr};

struct SendBlock {
    int Kind = 0;
    std::string Xml;
};

void SettingsSenderThreadProc(SendBlock block) {
    try {
        std::lock_guard<std::mutex> lock(SettingsSendLock);
        PayloadBuffer payload;
        payload.WriteString(block.Xml);
        if (payload.Overrun()) return;  // a document beyond the int32 range cannot be framed
        SettingsRecordWriter writer = g_writer.load();
        if (!writer) writer = WriteSettingsChannelRecord;
        writer(block.Kind, payload.Data, static_cast<DWORD>(payload.Length));
    } catch (...) {
        // Out of memory while framing: the document is dropped like any other lost document.
    }
}

}  // namespace

SettingsRecordWriter SetSettingsRecordWriter(SettingsRecordWriter writer) {
    return g_writer.exchange(writer);
}

void SendSettingsText(int kind, std::string xml) {
    try {
        std::thread(SettingsSenderThreadProc, SendBlock{kind, std::move(xml)}).detach();
    } catch (...) {
        // No thread: the document is dropped.
    }
}

void SettingsBase::SendDocument(int kind) const { SendSettingsText(kind, ToXmlString()); }
