#include "kobj_namespaces.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {
namespace {

struct FileId {
    unsigned major, minor;
    ino_t ino;
    bool operator<(const FileId& o) const {
        if (major != o.major) return major < o.major;
        if (minor != o.minor) return minor < o.minor;
        return ino < o.ino;
    }
};

// The pids holding (or waiting for) a lock of any kind on each file, from /proc/locks; false when
// it cannot be read, and then nothing may be judged unheld. An open file description's lock
// shows -1 for its pid, which is nobody's: it counts as another process.
bool ReadHolders(std::multiset<std::pair<FileId, pid_t>>& holders) {
    std::ifstream locks("/proc/locks");
    if (!locks) return false;
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::string previous, word;
        while (words >> word) {
            unsigned major = 0, minor = 0;
            unsigned long long ino = 0;
            char end = 0;
            if (std::sscanf(word.c_str(), "%x:%x:%llu%c", &major, &minor, &ino, &end) == 3) {
                const long pid = std::strtol(previous.c_str(), nullptr, 10);
                holders.insert(
                    {FileId{major, minor, static_cast<ino_t>(ino)}, static_cast<pid_t>(pid)});
                break;
            }
            previous = word;
        }
    }
    return true;
}

// A pid that is now a thread of another process (which kill() reaches as well) names no
// running process either.
bool OwnerGone(pid_t owner) {
    if (kill(owner, 0) != 0) return errno == ESRCH;
    std::ifstream status("/proc/" + std::to_string(owner) + "/status");
    for (std::string line; std::getline(status, line);) {
        long tgid = 0;
        if (std::sscanf(line.c_str(), "Tgid: %ld", &tgid) == 1) return tgid != owner;
    }
    return false;
}

// Removes the namespace folder name (in root) with its objects when nothing holds them, or only
// self where selfMayHold (a process about to end). An entry the layer would not make, a lock
// somebody holds or a hold by anyone else leaves it.
bool SweepOne(int root, const std::string& name, pid_t self, bool selfMayHold) {
    const int dir = openat(root, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return false;
    struct stat folder {};
    if (fstat(dir, &folder) != 0 || folder.st_uid != geteuid()) {
        close(dir);
        return false;
    }
    const int lock = openat(dir, ".lock", O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (lock < 0) {
        close(dir);
        // A folder without its lock file is either being made or holds nothing: only an empty
        // one goes.
        return errno == ENOENT && unlinkat(root, name.c_str(), AT_REMOVEDIR) == 0;
    }
    bool removed = false;
    struct stat lockStat {};
    // The layer makes, opens and removes objects only under this lock, so no hold can begin
    // between the look at /proc/locks below and the removal.
    if (flock(lock, LOCK_EX | LOCK_NB) == 0 && fstat(lock, &lockStat) == 0 &&
        lockStat.st_nlink > 0) {
        std::multiset<std::pair<FileId, pid_t>> holders;
        std::vector<std::string> objects;
        bool sweepable = ReadHolders(holders);
        const int listed = dup(dir);
        DIR* entries = listed >= 0 ? fdopendir(listed) : nullptr;
        if (entries == nullptr) {
            if (listed >= 0) close(listed);
            sweepable = false;
        }
        while (sweepable && entries != nullptr) {
            const dirent* entry = readdir(entries);
            if (entry == nullptr) break;
            const std::string file = entry->d_name;
            if (file == "." || file == ".." || file == ".lock") continue;
            struct stat st {};
            // A link or pipe in an object's place (a test planting one) goes too: removing its
            // name follows nothing. A folder is nothing the layer makes.
            if (file.rfind("o_", 0) != 0 ||
                fstatat(dir, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) {
                sweepable = false;
                break;
            }
            const FileId id{major(st.st_dev), minor(st.st_dev), st.st_ino};
            for (auto it = holders.lower_bound({id, INT32_MIN});
                 it != holders.end() && !(id < it->first) && !(it->first < id); ++it) {
                if (!(selfMayHold && it->second == self)) sweepable = false;
            }
            objects.push_back(file);
        }
        if (entries != nullptr) closedir(entries);
        if (sweepable) {
            for (const std::string& file : objects) unlinkat(dir, file.c_str(), 0);
            // The lock file before the folder, as the layer removes them: a process waiting for
            // the lock finds it unlinked and starts over.
            unlinkat(dir, ".lock", 0);
            removed = unlinkat(root, name.c_str(), AT_REMOVEDIR) == 0;
        }
    }
    close(lock);
    close(dir);
    return removed;
}

}  // namespace

pid_t NamespaceOwner(const std::string& name) {
    const size_t dash = name.rfind('-');
    if (dash == std::string::npos || dash + 1 >= name.size() || name.size() - dash - 1 > 7 ||
        name[dash + 1] == '0')
        return 0;
    for (size_t i = dash + 1; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return 0;
    return static_cast<pid_t>(std::stol(name.substr(dash + 1)));
}

size_t SweepTestNamespaces(const std::string& root, pid_t self) {
    const int rootFd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (rootFd < 0) return 0;
    std::vector<std::pair<std::string, pid_t>> candidates;
    if (DIR* entries = fdopendir(dup(rootFd))) {
        while (const dirent* entry = readdir(entries)) {
            const std::string name = entry->d_name;
            const pid_t owner = NamespaceOwner(name);
            if (owner > 0) candidates.emplace_back(name, owner);
        }
        closedir(entries);
    }
    size_t removed = 0;
    for (const auto& [name, owner] : candidates) {
        // A namespace of a process still running is that process's to remove.
        if (owner != self && !OwnerGone(owner)) continue;
        if (SweepOne(rootFd, name, self, owner == self)) ++removed;
    }
    close(rootFd);
    return removed;
}

}  // namespace testsupport
