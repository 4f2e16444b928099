// Sends settings and command documents to the engine. The caller hands over the document text;
// one sender thread of the process writes the documents as records (int32 length, then the
// bytes) in the order of the calls, so that the engine always ends with the newest document and
// sees commands in the order they were given. A settings document that a newer one replaces
// before it went out is skipped; commands always go out.
//
// The engine may start after the program, stop and start again: the channel is opened afresh
// whenever it has no reader. A settings document that no engine took is kept, the newest only,
// and offered again until an engine takes it, so that the rules in force never depend on which
// program started first. Where a settings folder is named (TracewellUI), such a document is also
// written to its settings.xml, the file the engine reads at its start. Commands no engine took are
// dropped: they mean something only to the engine that is there now.
#pragma once

#include <string>

#include "RecordKind.h"
#include "tw_wintypes.h"

constexpr int kSettingsDocumentRecord = RecordKind::SettingsDocument;  // AppSettings
constexpr int kCommandDocumentRecord = RecordKind::CommandDocument;    // EngineCommand

// Writes one record of `kind` to the channel; FALSE when it was dropped. Called on the sender
// thread only.
using SettingsRecordWriter = BOOL (*)(int kind, const void* data, DWORD length);

// The writer that the sender uses from its next write on; returns the one it replaces. A null
// writer restores the "settings" channel. Meant for tests.
SettingsRecordWriter SetSettingsRecordWriter(SettingsRecordWriter writer);

// The writer to the "settings" channel: opens the channel afresh when it has no reader, then
// writes; drops the record when there is still no reader or the writer's waits time out.
BOOL WriteSettingsChannelRecord(int kind, const void* data, DWORD length);

// Queues one document text; returns at once.
void SendSettingsText(int kind, std::string xml);

// Queues one document text behind those already queued and waits until it was written: true
// when the engine took it. A document refused here is neither kept nor written to the settings
// file: the caller learns of the failure and decides.
bool SendSettingsTextAndWait(int kind, std::string xml);

// Names the settings folder whose settings.xml receives the settings documents no engine took
// ("" names none).
void SetSettingsFolderForUntakenDocuments(std::string folder);

// Waits until every document queued so far has been written or dropped (a document kept for a
// later engine does not count); false when that took longer than timeoutMs.
bool WaitForSettingsSender(DWORD timeoutMs);

// The end of the process's sending: waits up to a bound for the queue, then abandons what is
// left; documents sent afterwards are dropped. When the queue was done the "settings" channel is
// closed, so that its objects go when this was their last holder.
void CloseSettingsChannel();
