#include "MachineInfo.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace {

// The value after "key" and a separator (":" or "=") on the first line starting with key,
// trimmed and without quotes; "" when the file or the key is missing.
std::string ReadKeyedValue(const char* path, std::string_view key, char separator) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        const size_t at = line.find(separator, key.size());
        if (at == std::string::npos) continue;
        // Only blanks may stand between the key and its separator.
        if (line.find_first_not_of(" \t", key.size()) != at) continue;
        std::string value = line.substr(at + 1);
        const size_t first = value.find_first_not_of(" \t\"");
        const size_t last = value.find_last_not_of(" \t\"\r");
        return first == std::string::npos ? "" : value.substr(first, last - first + 1);
    }
    return {};
}

long long MemInfoKb(const std::string& root, std::string_view key) {
    const std::string value = ReadKeyedValue((root + "/proc/meminfo").c_str(), key, ':');
    return value.empty() ? 0 : std::atoll(value.c_str());
}

// Megabytes, not megabits: "MB".
std::string MbPair(const char* prefix, long long first, long long second) {
    char text[96];
    std::snprintf(text, sizeof text, "%s %lldMB/%lldMB", prefix, first / 1000000, second / 1000000);
    return text;
}

}  // namespace

std::string GetFirefoxVersion(const std::string& root) {
    for (const char* path :
         {"/usr/lib/firefox-esr/application.ini", "/usr/lib/firefox/application.ini"}) {
        const std::string version = ReadKeyedValue((root + path).c_str(), "Version", '=');
        if (!version.empty()) return "Mozilla Firefox " + version;
    }
    return {};
}

std::string GetBrowserText(const std::string& root) {
    const std::string firefox = GetFirefoxVersion(root);
    // A machine without a browser it knows of is not said to have one.
    return firefox.empty() ? "none found" : firefox;
}

std::string GetProcessorName() { return ReadKeyedValue("/proc/cpuinfo", "model name", ':'); }

std::string GetMemoryText(const std::string& root) {
    return MbPair("RAM", MemInfoKb(root, "MemAvailable") * 1024,
                  MemInfoKb(root, "MemTotal") * 1024);
}

std::string GetDiskText() {
    struct statvfs disk {};
    if (::statvfs(".", &disk) != 0) return MbPair("HDD", 0, 0);
    const auto unit = static_cast<long long>(disk.f_frsize);
    return MbPair("HDD", static_cast<long long>(disk.f_bfree) * unit,
                  static_cast<long long>(disk.f_blocks) * unit);
}

std::string GetOsVersion() {
    struct utsname name {};
    const std::string release = ::uname(&name) == 0 ? name.release : "";
    return ReadKeyedValue("/etc/os-release", "PRETTY_NAME", '=') + ", " + release;
}
