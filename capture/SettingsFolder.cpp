// Where settings.xml lives and who may change it: the folder and the file are made for their
// owner (and a group named on purpose), and a file that others could have changed is never
// applied as the engine's rules.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include "SettingsBase.h"
#include "tw_shlobj.h"

namespace {

constexpr mode_t kFolderMode = 0755;
constexpr mode_t kSharedFolderMode = 02770;

std::string Why(int error) { return std::strerror(error); }

// Others (every user; the group, unless the folder is shared with it) may change what the
// folder holds.
bool FolderOpenToOthers(const struct stat& st) {
    if ((st.st_mode & S_IWOTH) != 0) return true;
    return (st.st_mode & S_IWGRP) != 0 && (st.st_mode & S_ISGID) == 0;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string LeafOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string AccountName(uid_t uid) {
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &pw, buffer, sizeof buffer, &found) == 0 && found)
        return "user " + std::string(pw.pw_name);
    return "user id " + std::to_string(uid);
}

bool InCallerGroups(gid_t gid) {
    if (::geteuid() == 0 || ::getegid() == gid) return true;
    int n = ::getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    n = ::getgroups(n, groups.data());
    for (int i = 0; i < n; ++i)
        if (groups[static_cast<size_t>(i)] == gid) return true;
    return false;
}

// A folder shared on purpose: set-group-id, so that what is made in it gets its group, and
// the caller belongs to that group.
bool SharedWithCaller(const struct stat& folder) {
    return (folder.st_mode & S_ISGID) != 0 && InCallerGroups(folder.st_gid);
}

// Whose folder may hold this account's settings: its own, root's, or one shared with a group
// of this account's.
bool FolderBelongsToCaller(const struct stat& folder) {
    return folder.st_uid == ::geteuid() || folder.st_uid == 0 || SharedWithCaller(folder);
}

std::mutex& ProblemLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::vector<std::string>& Problems() {
    static auto* problems = new std::vector<std::string>;
    return *problems;
}

std::function<void(const std::string&)>& ProblemListener() {
    static auto* listener = new std::function<void(const std::string&)>;
    return *listener;
}

// The folder an ordinary account keeps its settings in when the machine-wide one is not its
// own: $XDG_DATA_HOME/TracewellPro, ~/.local/share/TracewellPro when that is not set.
std::string AccountSettingsFolder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return std::string(data) + "/TracewellPro";
    std::string home;
    if (const char* env = std::getenv("HOME"); env && *env == '/') {
        home = env;
    } else {
        struct passwd pw {};
        struct passwd* found = nullptr;
        char buffer[4096];
        if (::getpwuid_r(::geteuid(), &pw, buffer, sizeof buffer, &found) == 0 && found &&
            found->pw_dir && *found->pw_dir == '/')
            home = found->pw_dir;
    }
    if (home.empty()) return {};
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return (home == "/" ? "" : home) + "/.local/share/TracewellPro";
}

// Whether this account may keep its settings in the machine-wide folder: root always; another
// account when the folder is there already as its own (made for it, or shared with its group)
// and it may write it.
bool CommonFolderIsCallers(const std::string& folder) {
    if (::geteuid() == 0) return true;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (st.st_uid != ::geteuid() && !SharedWithCaller(st)) return false;
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace

void ReportSettingsProblemOnce(const std::string& text) {
    static auto* reported = new std::set<std::string>;
    std::function<void(const std::string&)> listener;
    {
        std::lock_guard<std::mutex> guard(ProblemLock());
        if (!reported->insert(text).second) return;
        Problems().push_back(text);
        listener = ProblemListener();
    }
    std::fprintf(stderr, "Tracewell: %s\n", text.c_str());
    std::fflush(stderr);
    if (listener) listener(text);
}

std::vector<std::string> ReportedSettingsProblems() {
    std::lock_guard<std::mutex> guard(ProblemLock());
    return Problems();
}

void SetSettingsProblemListener(std::function<void(const std::string&)> listener) {
    std::lock_guard<std::mutex> guard(ProblemLock());
    ProblemListener() = std::move(listener);
}

std::string GetSettingsFolder() {
    char base[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, base))) return {};
    std::string folder = std::string(base) + "/TracewellPro";
    const char* programData = std::getenv("PROGRAMDATA");
    const bool named = programData && *programData;
    // The machine-wide folder is root's to make; an ordinary account that has not been given
    // it (or PROGRAMDATA) keeps its rules in a folder of its own, where they survive a restart.
    bool ofAccount = false;
    if (!named && !CommonFolderIsCallers(folder)) {
        const std::string own = AccountSettingsFolder();
        if (!own.empty()) {
            folder = own;
            ofAccount = true;
            std::error_code ec;
            std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), ec);
        }
    }
    // An existing folder is fine. One that cannot be made is said once; it shows later as a file
    // that cannot be opened.
    if (::mkdir(folder.c_str(), kFolderMode) == 0)
        ::chmod(folder.c_str(), kFolderMode);
    else if (errno != EEXIST)
        ReportSettingsProblemOnce(
            "the settings folder " + folder + " cannot be made (" + Why(errno) + "); " +
            (ofAccount ? "make it, or set PROGRAMDATA to" : "set PROGRAMDATA to") +
            " a folder this user may write");
    return folder;
}

bool PrepareSettingsFolder(const std::string& folder, const SettingsSharing& sharing,
                           std::string* error) {
    const mode_t want = sharing.withGroup ? kSharedFolderMode : kFolderMode;
    // Folders above it that are missing are made as any folder is; only the last one is ours.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), ec);
    if (::mkdir(folder.c_str(), want) == 0) {
        if (sharing.withGroup &&
            ::chown(folder.c_str(), static_cast<uid_t>(-1), sharing.groupId) != 0) {
            *error = "the settings folder " + folder + " cannot be given to group id " +
                     std::to_string(sharing.groupId) + ": " + Why(errno);
            ::rmdir(folder.c_str());
            return false;
        }
        ::chmod(folder.c_str(), want);
    } else if (errno != EEXIST) {
        *error = "the settings folder " + folder + " cannot be made (" + Why(errno) +
                 "); set PROGRAMDATA to a folder this user may write";
        return false;
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *error = "the settings folder " + folder + " is not a folder";
        return false;
    }
    if (sharing.withGroup && st.st_uid == ::geteuid() &&
        (st.st_gid != sharing.groupId || (st.st_mode & 07777) != kSharedFolderMode)) {
        // Our own folder, asked to be shared from now on.
        if (::chown(folder.c_str(), static_cast<uid_t>(-1), sharing.groupId) != 0 ||
            ::chmod(folder.c_str(), kSharedFolderMode) != 0) {
            *error = "the settings folder " + folder + " cannot be shared with group id " +
                     std::to_string(sharing.groupId) + ": " + Why(errno);
            return false;
        }
        ::stat(folder.c_str(), &st);
    }
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0) {
        *error = "the settings folder " + folder + " cannot be written by this user (" +
                 Why(errno) + "); set PROGRAMDATA to a folder this user may write";
        return false;
    }
    if (!FolderBelongsToCaller(st)) {
        *error = "the settings folder " + folder + " belongs to " + AccountName(st.st_uid) +
                 ", not to this user; set PROGRAMDATA to a folder of this user's own";
        return false;
    }
    if (FolderOpenToOthers(st)) {
        *error = "the settings folder " + folder +
                 " can be changed by other users; make it writable by its owner only "
                 "(chmod 755)";
        return false;
    }
    return true;
}

bool WriteSettingsFile(const std::string& folder, const std::string& document,
                       const SettingsSharing& sharing, std::string* error) {
    if (!PrepareSettingsFolder(folder, sharing, error)) return false;
    static std::atomic<unsigned> counter{0};
    const std::string target = folder + "/settings.xml";
    const std::string temp =
        folder + "/.settings.xml." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    const mode_t mode = sharing.withGroup ? 0660 : 0644;
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        *error = "cannot write " + temp + ": " + Why(errno);
        return false;
    }
    bool ok = ::fchmod(fd, mode) == 0;
    if (ok && sharing.withGroup) ok = ::fchown(fd, static_cast<uid_t>(-1), sharing.groupId) == 0;
    for (size_t done = 0; ok && done < document.size();) {
        const ssize_t n = ::write(fd, document.data() + done, document.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;  // nothing written and no reason given
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    int writeError = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        writeError = errno;
    }
    if (!ok) {
        *error = "cannot write " + temp + ": " + Why(writeError);
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        *error = "cannot replace " + target + ": " + Why(errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

int OpenTrustedSettingsFile(const std::string& path, std::string* problem) {
    problem->clear();
    if (path.empty()) return -1;
    const std::string folder = FolderOf(path);
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return -1;  // no folder, no file: nothing to apply
    struct stat dir {};
    if (::fstat(dirFd, &dir) != 0) {
        ::close(dirFd);
        return -1;
    }
    // Not followed: a link would let whoever may change the folder point at any file. Not
    // waited on: a pipe planted under the name would hold the program before it started.
    const int fd = ::openat(dirFd, LeafOf(path).c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const int openError = errno;
    struct stat link {};
    const bool isLink = fd < 0 &&
                        ::fstatat(dirFd, LeafOf(path).c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISLNK(link.st_mode);
    ::close(dirFd);
    const std::string notApplied = ", so it is not applied";
    if (fd < 0) {
        if (isLink)
            *problem = path + " is a link" + notApplied + "; keep a file of this user's own there";
        else if (openError != ENOENT)
            *problem = path + " cannot be read (" + Why(openError) + ")" + notApplied;
        return -1;
    }
    struct stat file {};
    if (::fstat(fd, &file) != 0) {
        *problem = path + " cannot be examined (" + Why(errno) + ")" + notApplied;
    } else if (!S_ISREG(file.st_mode)) {
        *problem = path + " is not a regular file" + notApplied;
    } else if (!FolderBelongsToCaller(dir)) {
        *problem = "the settings folder " + folder + " belongs to " + AccountName(dir.st_uid) +
                   ", so its settings.xml is not applied";
    } else if (FolderOpenToOthers(dir)) {
        *problem = "the settings folder " + folder +
                   " can be changed by other users, so its settings.xml is not applied; make it "
                   "writable by its owner only (chmod 755)";
    } else {
        const bool groupShared = SharedWithCaller(dir) && file.st_gid == dir.st_gid;
        if (file.st_uid != ::geteuid() && file.st_uid != 0 && !groupShared) {
            *problem = path + " belongs to " + AccountName(file.st_uid) + notApplied;
        } else if ((file.st_mode & S_IWOTH) != 0 ||
                   ((file.st_mode & S_IWGRP) != 0 && !groupShared)) {
            *problem = path + " can be changed by other users" + notApplied +
                       "; make it writable by its owner only (chmod 644)";
        }
    }
    if (!problem->empty()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SettingsFileIsTrusted(const std::string& path, std::string* problem) {
    const int fd = OpenTrustedSettingsFile(path, problem);
    if (fd >= 0) ::close(fd);
    return problem->empty();
}

void SettingsBase::LoadFromTrustedFile(const std::string& path) {
    std::string problem;
    const int fd = OpenTrustedSettingsFile(path, &problem);
    if (fd < 0) {
        if (!problem.empty()) ReportSettingsProblemOnce(problem);
        return;
    }
    // Read from the descriptor that was checked, so the file cannot be swapped in between.
    std::string raw;
    char buffer[65536];
    bool readOk = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) readOk = false;
        if (n <= 0) break;
        raw.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    if (!readOk) return;  // as a file that cannot be read: the document stays as it was
    try {
        TiXmlDocument document;
        if (ParseSettingsText(raw, &document)) FromXml(&document);
    } catch (...) {
    }
}
