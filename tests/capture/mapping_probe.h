// What /proc/self says about the mapping that holds an address: for tests that check where
// memory lives and how much of it is resident.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

// Resident kilobytes of this process's mapping that holds address, from /proc/self/smaps; -1 when
// no mapping holds it.
inline long ResidentKbOfMappingAt(const void* address) {
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long start = 0, end = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &start, &end) == 2 && line.find(':') > 8) {
            inside = start <= at && at < end;
            continue;
        }
        long kb = 0;
        if (inside && std::sscanf(line.c_str(), "Rss: %ld kB", &kb) == 1) return kb;
    }
    return -1;
}

// The file behind the mapping that holds address, from /proc/self/maps: empty for anonymous
// memory (the heap included).
inline std::string MappedFileAt(const void* address) {
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        unsigned long start = 0, end = 0, inode = 0;
        int path = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx %*s %*s %*s %lu %n", &start, &end, &inode, &path) <
                3 ||
            at < start || at >= end)
            continue;
        return inode == 0 ? std::string() : line.substr(static_cast<size_t>(path));
    }
    return {};
}
