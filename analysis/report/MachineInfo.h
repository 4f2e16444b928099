// The machine-information lines at the end of every report. Each is read afresh for every
// report; a source that cannot be read leaves its part of the text empty.
#pragma once

#include <string>

// `root` puts the files read below another folder (tests); "" reads the machine's own.

// "Mozilla Firefox " followed by the version of the installed Firefox; "" when none is found.
std::string GetFirefoxVersion(const std::string& root = "");
// The report's browser line: the installed Firefox, or "none found".
std::string GetBrowserText(const std::string& root = "");
// The processor's model name.
std::string GetProcessorName();
// "RAM %lldMB/%lldMB": available and total physical memory, each divided by 1000000.
std::string GetMemoryText(const std::string& root = "");
// "HDD %lldMB/%lldMB": free and total bytes of the current folder's file system, each divided
// by 1000000.
std::string GetDiskText();
// "%s, %s": the distribution's name and the kernel release.
std::string GetOsVersion();
