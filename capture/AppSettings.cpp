/*
 * Sends the document as a settings record and names its file in the settings folder.
 */
#include "AppSettings.h"

#include "SettingsSender.h"

void AppSettings::Send() { SendDocument(kSettingsDocumentRecord); }

std::string AppSettings::GetFilePath() const {
    std::string folder = GetSettingsFolder();
    if (folder.empty()) return {};
    return folder + "/settings.xml";
}
