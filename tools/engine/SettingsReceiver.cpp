/*
 * Joins the chunks of settings and command documents that arrive on the channel into one payload,
 * strips the payload's 4-byte length prefix and acts on the document inside. A settings document
 * is written to settings.xml, and the file is then read back to rebuild the filter, modifier,
 * responder and exceptions rule sets. A command document can turn the logger on or off. OnRecord,
 * LoadKeptSettings and the getters all take m_lock, so the private helpers run with it held. The
 * getters hand out shared pointers, so a caller keeps the rule set it took even after a newer
 * document replaces it.
 */
#include "SettingsReceiver.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>

#include "AppSettings.h"
#include "EngineCommand.h"
#include "RecordKind.h"

void SettingsReceiver::OnRecord(ChannelRecord* record) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Records of any other kind leave the pending chunks untouched.
    if (record->Kind != RecordKind::SettingsDocument && record->Kind != RecordKind::CommandDocument)
        return;
    // Chunks of one payload arrive in order (senders are serialised); anything out of order
    // starts over rather than joining pieces of two documents.
    if (record->ChunkNumber == 1 || record->ChunkNumber != m_nextChunk ||
        record->Kind != m_pendingKind) {
        m_pending.clear();
        m_nextChunk = 1;
        m_pendingKind = record->Kind;
        // After a reset, only a first chunk starts a new document. For example, chunks 1 and 2
        // arrive, then chunk 4: chunk 4 fails the check against m_nextChunk 3 and is dropped.
        // Chunk 5 is then dropped too, because m_nextChunk is back to 1, until a chunk 1 arrives.
        if (record->ChunkNumber != 1) {
            std::printf("settings: dropped chunk %d of %d\n", record->ChunkNumber, record->ChunkCount);
            std::fflush(stdout);
            return;
        }
    }
    m_pending.append(reinterpret_cast<const char*>(record->Data), static_cast<size_t>(record->DataLength));
    ++m_nextChunk;
    // The document is complete only on its last chunk, for example chunk 3 of 3.
    if (record->ChunkNumber < record->ChunkCount) return;

    std::string payload;
    // The swap leaves m_pending empty for the next document.
    payload.swap(m_pending);
    m_nextChunk = 1;
    int32_t length = 0;
    // A payload too short to hold the length prefix is dropped without a message.
    if (payload.size() < 4) return;
    std::memcpy(&length, payload.data(), 4);
    // Bytes past the stated length are ignored. For example, with a 100-byte payload and a length
    // of 90, the document is bytes 4 to 93. Any length above 96 is rejected.
    if (length < 0 || static_cast<size_t>(length) > payload.size() - 4) {
        std::printf("settings: malformed document of %zu bytes\n", payload.size());
        std::fflush(stdout);
        return;
    }
    HandleDocument(record->Kind, payload.substr(4, static_cast<size_t>(length)));
}

std::filesystem::path SettingsReceiver::LoggerFolder() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_loggerFolder;
}

std::shared_ptr<const EngineFilter> SettingsReceiver::Filter() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_filter;
}

std::shared_ptr<const EngineModifier> SettingsReceiver::Modifier() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_modifier;
}

std::shared_ptr<const EngineResponder> SettingsReceiver::Responder() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_responder;
}

std::shared_ptr<const EngineExceptions> SettingsReceiver::Exceptions() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_exceptions;
}

void SettingsReceiver::LoadKeptSettings() {
    std::lock_guard<std::mutex> guard(m_lock);
    ApplySettingsFile();
}

// Called with m_lock held.
void SettingsReceiver::ApplySettingsFile() {
    // Read back through the program's own loader, so the engine applies exactly what the file
    // says, and a document that does not parse leaves the rules as they were.
    AppSettings settings;
    settings.LoadFromTrustedFile((m_settingsFolder / "settings.xml").string());
    // Each rule set is replaced by a new object; readers holding the old one keep it alive until
    // they release it.
    m_filter = std::make_shared<const EngineFilter>(settings.HttpFilters);
    m_modifier = std::make_shared<const EngineModifier>(settings.HttpModifiers);
    m_responder = std::make_shared<const EngineResponder>(settings.AutoResponders);
    m_exceptions = std::make_shared<const EngineExceptions>(settings.Exceptions);
}

void SettingsReceiver::HandleDocument(int32_t kind, const std::string& document) {
    if (kind == RecordKind::SettingsDocument) {
        // The rules are re-read only when the write succeeded, so a failed write keeps the
        // previous rules.
        if (WriteSettingsFile(document)) ApplySettingsFile();
        if (m_print) {
            std::printf("settings: %zu bytes\n%s\nsettings: end\n", document.size(), document.c_str());
            std::fflush(stdout);
        }
        return;
    }
    // OnRecord passes only the two kinds, so anything else here is a command document.
    TiXmlDocument xml;
    xml.Parse(document.c_str());
    EngineCommand command;
    command.FromXml(&xml);
    if (m_print) {
        std::printf("command: Command=%d IntVal=%d StrVal=%s\n", command.Command, command.IntVal,
                    command.StrVal.c_str());
    }
    // Command 1 with IntVal 1 and a non-empty folder turns the logger on, and IntVal 0 turns it
    // off. Any other IntVal, or IntVal 1 with an empty folder, leaves the logger as it is.
    if (command.Command == 1) {
        if (command.IntVal == 1 && !command.StrVal.empty()) {
            m_loggerFolder = command.StrVal;
            std::printf("logger: on %s\n", command.StrVal.c_str());
        } else if (command.IntVal == 0) {
            m_loggerFolder.clear();
            std::printf("logger: off\n");
        }
    }
    std::fflush(stdout);
}

bool SettingsReceiver::WriteSettingsFile(const std::string& document) {
    std::string error;
    // The leading :: calls the free function of the same name; without it the call would resolve
    // to this member and recurse.
    if (::WriteSettingsFile(m_settingsFolder.string(), document, m_sharing, &error)) return true;
    std::printf("settings: %s\n", error.c_str());
    return false;
}
