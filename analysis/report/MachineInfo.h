// The machine-information lines at the end of every report. Each is read afresh for every
// report; a source that cannot be read leaves its part of the text empty.
#pragma once

#include <string>

// "Mozilla Firefox " followed by the version of the installed Firefox, or nothing after it.
std::string GetFirefoxVersion();
// The processor's model name.
std::string GetProcessorName();
// "RAM %lldMb/%lldMb": available and total physical memory, each divided by 1000000.
std::string GetMemoryText();
// "HDD %lldMb/%lldMb": free and total bytes of the current folder's file system, each divided
// by 1000000.
std::string GetDiskText();
// "%s, %s": the distribution's name and the kernel release.
std::string GetOsVersion();
