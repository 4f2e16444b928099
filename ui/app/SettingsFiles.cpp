#include "SettingsFiles.h"

#include <tinyxml.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "AppSettings.h"
#include "SettingsXmlDepth.h"

bool ExportSettingsFile(const AppSettings& settings, const std::string& path, std::string* error) {
    const std::string text = settings.ToXmlString();
    bool written = false;
    if (!text.empty()) {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        file.close();
        written = static_cast<bool>(file);
    }
    if (!written && error)
        *error = "The settings could not be saved to\n" + path +
                 "\n\nPlease choose a location where you can write files.";
    return written;
}

bool ImportSettingsFile(AppSettings& settings, const std::string& path, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    std::string raw;
    if (file) raw.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (!file || file.bad()) {
        if (error) *error = "The settings file could not be read:\n" + path;
        return false;
    }
    // The same checks the document's own loader makes, so that a file accepted here is applied.
    bool isSettings = false;
    if (XmlNestingWithin(raw, kMaxSettingsXmlDepth)) {
        std::string text = raw;
        text.append(8, '\0');
        TiXmlDocument document;
        document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
        const TiXmlElement* root = document.Error() ? nullptr : document.RootElement();
        isSettings = root && root->ValueStr() == "TracewellPro";
    }
    if (!isSettings) {
        if (error) *error = "The file is not a Tracewell settings file:\n" + path;
        return false;
    }
    settings.LoadFromFile(path);
    return true;
}
