// Helpers every test folder shares: whole-file reads and writes, and waiting for a line of a
// second process (the replay engine or a helper program) while this thread keeps its own work
// going.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "../platform/child_process.h"

namespace testsupport {

// The file's bytes as they are; "" when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Removes the folder and everything in it, also where a test took the write permission away
// from a folder inside to make writes fail.
inline void RemoveTree(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(folder, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(folder, ignored);
}

// A folder of its own under the system's temporary folder, removed with everything in it when the
// test ends, also where the test took the write permission away from a folder inside. Path() is
// empty when the folder could not be made.
class TempFolder {
public:
    explicit TempFolder(const char* prefix = "tw-test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) != nullptr) m_path = pattern;
    }
    ~TempFolder() {
        if (!m_path.empty()) RemoveTree(m_path);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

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
