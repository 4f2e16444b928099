// Helpers every test folder shares: whole-file reads and writes, and waiting for a line of a
// second process (the replay engine or a helper program) while this thread keeps its own work
// going.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "../platform/child_process.h"

namespace testsupport {

// The file's bytes as they are; "" when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates or truncates the file; false when it could not be written whole.
inline bool WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    return out.good();
}

struct AwaitOptions {
    int timeoutMs = 60000;
    // Called between short polls. A child that waits for this thread (records handed over to
    // it, a Qt loop it must drain) would otherwise never print the line.
    std::function<void()> pump;
    // Receives the lines passed over, when set.
    std::vector<std::string>* skipped = nullptr;
};

// Reads the child's lines until one starts with prefix. False when the time runs out or the
// child closed its output first.
inline bool AwaitLine(ChildProcess& child, const std::string& prefix, std::string* line = nullptr,
                      const AwaitOptions& options = {}) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(options.timeoutMs);
    while (!child.ended()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        if (options.pump) options.pump();
        std::string l = child.ReadLine(options.pump ? 5 : static_cast<int>(left));
        if (!l.empty() && l.rfind(prefix, 0) == 0) {
            if (line) *line = l;
            return true;
        }
        if (options.skipped && !l.empty()) options.skipped->push_back(l);
    }
    return false;
}

}  // namespace testsupport
