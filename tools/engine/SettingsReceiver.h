// The engine's side of the "settings" channel: attaches as its reader, joins each document's
// chunks, keeps settings.xml in step with the settings documents, applies the filtering,
// modifier and Auto-Responder rules of the last one and follows the logger command.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "EngineExceptions.h"
#include "EngineFilter.h"
#include "EngineModifier.h"
#include "EngineResponder.h"
#include "QVNSharedMem.h"
#include "SettingsBase.h"

class SettingsReceiver final : public IQVNSharedMemReaderObserver {
public:
    // sharing: who besides the engine's own account may change settings.xml.
    SettingsReceiver(std::filesystem::path settingsFolder, bool print, SettingsSharing sharing = {})
        : m_settingsFolder(std::move(settingsFolder)), m_print(print), m_sharing(sharing) {}

    // Takes the filtering rules of the settings.xml the folder already holds, as an engine that
    // starts with the rules it kept from its last run.
    void LoadKeptSettings();

    void OnRecord(ChannelRecord* record) override;

    // The folder the logger writes to, empty while it is off.
    std::filesystem::path LoggerFolder() const;
    // The filtering rules of the last settings document received (or kept); never null.
    std::shared_ptr<const EngineFilter> Filter() const;
    // The HTTP Modifier rules of that document; never null.
    std::shared_ptr<const EngineModifier> Modifier() const;
    // The Auto-Responder rules of the same document; never null.
    std::shared_ptr<const EngineResponder> Responder() const;
    // The applications the last settings document (or the kept one) excepts; never null.
    std::shared_ptr<const EngineExceptions> Exceptions() const;

private:
    void HandleDocument(int32_t kind, const std::string& document);
    // True when settings.xml now holds the document.
    bool WriteSettingsFile(const std::string& document);
    void ApplySettingsFile();

    mutable std::mutex m_lock;
    std::filesystem::path m_settingsFolder;
    bool m_print;
    SettingsSharing m_sharing;
    std::string m_pending;  // chunks joined so far
    int32_t m_pendingKind = 0;
    int32_t m_nextChunk = 1;
    std::filesystem::path m_loggerFolder;
    std::shared_ptr<const EngineFilter> m_filter = std::make_shared<EngineFilter>();
    std::shared_ptr<const EngineModifier> m_modifier = std::make_shared<EngineModifier>();
    std::shared_ptr<const EngineResponder> m_responder = std::make_shared<EngineResponder>();
    std::shared_ptr<const EngineExceptions> m_exceptions = std::make_shared<EngineExceptions>();
};
