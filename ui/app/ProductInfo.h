// The program's version texts and the settings document the whole program shares.
#pragma once

#include <string>

class AppSettings;

// The build's version, CMake's project version (e.g. "7.2"); the FileVersion of the Windows build.
std::string GetProgramVersion();
// "Tracewell " followed by GetProgramVersion(); the profile's "AppVer" holds it.
std::string GetProductTitle();

// The settings document of TracewellUI, owned by the GUI thread.
AppSettings& GlobalAppSettings();
