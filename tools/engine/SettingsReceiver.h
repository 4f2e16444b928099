// The engine's side of the "settings" channel: attaches as its reader, joins each document's
// chunks, keeps settings.xml in step with the settings documents and follows the logger command.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include "QVNSharedMem.h"

class SettingsReceiver final : public IQVNSharedMemReaderObserver {
public:
    SettingsReceiver(std::filesystem::path settingsFolder, bool print)
        : m_settingsFolder(std::move(settingsFolder)), m_print(print) {}

    void OnRecord(ChannelRecord* record) override;

    // The folder the logger writes to, empty while it is off.
    std::filesystem::path LoggerFolder() const;

private:
    void HandleDocument(int32_t kind, const std::string& document);
    void WriteSettingsFile(const std::string& document);

    mutable std::mutex m_lock;
    std::filesystem::path m_settingsFolder;
    bool m_print;
    std::string m_pending;  // chunks joined so far
    int32_t m_pendingKind = 0;
    int32_t m_nextChunk = 1;
    std::filesystem::path m_loggerFolder;
};
