// Sends settings and command documents to the engine, fire and forget: the caller hands over the
// document text, one detached thread per document writes it as one record (int32 length, then the
// bytes) under SettingsSendLock, so that the chunks of two documents never interleave on the
// "settings" channel. Nothing reports whether the engine received a document; the order in which
// documents arrive is the order in which their threads take the lock.
#pragma once

#include <mutex>
#include <string>

#include "RecordKind.h"
#include "tw_wintypes.h"

constexpr int kSettingsDocumentRecord = RecordKind::SettingsDocument;  // AppSettings
constexpr int kCommandDocumentRecord = RecordKind::CommandDocument;    // EngineCommand

// Held by a sender thread for the whole write of one document.
extern std::mutex SettingsSendLock;

// Writes one record of `kind` to the channel; FALSE when it was dropped.
using SettingsRecordWriter = BOOL (*)(int kind, const void* data, DWORD length);

// The writer that sender threads use from now on; returns the one it replaces. A null writer
// restores the "settings" channel. Meant for tests; sender threads already started may use
// either writer.
SettingsRecordWriter SetSettingsRecordWriter(SettingsRecordWriter writer);

// The writer to the "settings" channel: drops the record when the channel was never opened, when
// no reader is attached or when the writer's waits time out.
BOOL WriteSettingsChannelRecord(int kind, const void* data, DWORD length);

// Lets the "settings" channel go at the end of the process, after the sender writing now (if
// any) has finished; documents sent afterwards are dropped.
void CloseSettingsChannel();

// Starts the detached sender thread for one document text. When no thread can be started the
// document is dropped, like any document the engine does not take.
void SendSettingsText(int kind, std::string xml);
