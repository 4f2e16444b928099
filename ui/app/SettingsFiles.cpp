/*
 * Writes the settings document to a file and reads one back, turning each failure into a message
 * for the user. Import checks the file with the shared parse and root test before the settings
 * load it, so a rejected file never touches them.
 */
#include "SettingsFiles.h"

#include <tinyxml.h>

#include <cstdio>
#include <fstream>

#include "AppSettings.h"

bool ExportSettingsFile(const AppSettings& settings, const std::string& path, std::string* error) {
    const std::string text = settings.ToXmlString();
    bool written = false;
    // An empty document counts as a failure, and no file is created for it.
    if (!text.empty()) {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        file.close();
        // Checked after close, so a failed flush of buffered bytes also counts as not written.
        written = static_cast<bool>(file);
    }
    if (!written && error)
        *error = "The settings could not be saved to\n" + path +
                 "\n\nPlease choose a location where you can write files.";
    return written;
}

bool ImportSettingsFile(AppSettings& settings, const std::string& path, std::string* error) {
    // The document's own loader reads the file the same way, so a file accepted here is applied.
    TiXmlDocument document;
    bool unreadable = false;
    const bool parsed = ParseSettingsFile(path, &document, &unreadable);
    if (unreadable) {
        if (error) *error = "The settings file could not be read:\n" + path;
        return false;
    }
    if (!parsed || !IsSettingsDocument(document)) {
        if (error) *error = "The file is not a Tracewell settings file:\n" + path;
        return false;
    }
    settings.LoadFromFile(path);
    return true;
}
