// Settings export and import of the Help page, with the failures the user must hear about.
#pragma once

#include <string>

class AppSettings;

// Writes the document to the file (created or replaced); false with a message for the user when
// it could not be written whole.
bool ExportSettingsFile(const AppSettings& settings, const std::string& path, std::string* error);
// Applies the file when it is a settings document (root element "TracewellPro"): its sections
// replace those of `settings`, sections it lacks stay. False with a message, and `settings`
// unchanged, when the file cannot be read or is not a settings document.
bool ImportSettingsFile(AppSettings& settings, const std::string& path, std::string* error);
