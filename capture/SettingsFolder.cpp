// Where settings.xml lives and who may change it: the folder and the file are made for their
// owner (and a group named on purpose), and a file that others could have changed is never
// applied as the engine's rules.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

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

}  // namespace

void ReportSettingsProblemOnce(const std::string& text) {
    static std::mutex* lock = new std::mutex;
    static auto* reported = new std::set<std::string>;
    std::lock_guard<std::mutex> guard(*lock);
    if (!reported->insert(text).second) return;
    std::fprintf(stderr, "Tracewell: %s\n", text.c_str());
    std::fflush(stderr);
}

std::string GetSettingsFolder() {
    char base[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, base))) return {};
    std::string folder = std::string(base) + "/TracewellPro";
    // An existing folder is fine. One that cannot be made is said once; it shows later as a file
    // that cannot be opened.
    if (::mkdir(folder.c_str(), kFolderMode) == 0)
        ::chmod(folder.c_str(), kFolderMode);
    else if (errno != EEXIST)
        ReportSettingsProblemOnce("the settings folder " + folder + " cannot be made (" +
                                  Why(errno) +
                                  "); set PROGRAMDATA to a folder this user may write");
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
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    const int writeError = errno;
    if (::close(fd) != 0) ok = false;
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

bool SettingsFileIsTrusted(const std::string& path, std::string* problem) {
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0) return true;  // nothing to apply
    const std::string folder = FolderOf(path);
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) == 0 && FolderOpenToOthers(dir)) {
        *problem = "the settings folder " + folder +
                   " can be changed by other users, so its settings.xml is not applied; make it "
                   "writable by its owner only (chmod 755)";
        return false;
    }
    const bool groupShared = (dir.st_mode & S_ISGID) != 0 && file.st_gid == dir.st_gid;
    if ((file.st_mode & S_IWOTH) != 0 || ((file.st_mode & S_IWGRP) != 0 && !groupShared)) {
        *problem = path +
                   " can be changed by other users, so it is not applied; make it writable by "
                   "its owner only (chmod 644)";
        return false;
    }
    return true;
}

void SettingsBase::LoadFromTrustedFile(const std::string& path) {
    std::string problem;
    if (SettingsFileIsTrusted(path, &problem))
        LoadFromFile(path);
    else
        ReportSettingsProblemOnce(problem);
}
