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

long long MemInfoKb(std::string_view key) {
    const std::string value = ReadKeyedValue("/proc/meminfo", key, ':');
    return value.empty() ? 0 : std::atoll(value.c_str());
}

std::string MbPair(const char* prefix, long long first, long long second) {
    char text[96];
    std::snprintf(text, sizeof text, "%s %lldMb/%lldMb", prefix, first / 1000000, second / 1000000);
    return text;
}

}  // namespace

std::string GetFirefoxVersion() {
    std::string version;
    for (const char* path :
         {"/usr/lib/firefox-esr/application.ini", "/usr/lib/firefox/application.ini"}) {
        version = ReadKeyedValue(path, "Version", '=');
        if (!version.empty()) break;
    }
    return "Mozilla Firefox " + version;
}

std::string GetProcessorName() { return ReadKeyedValue("/proc/cpuinfo", "model name", ':'); }

std::string GetMemoryText() {
    return MbPair("RAM", MemInfoKb("MemAvailable") * 1024, MemInfoKb("MemTotal") * 1024);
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
