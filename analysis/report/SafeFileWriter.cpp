/*
 * Implements write-beside-then-rename with POSIX calls. Create opens a uniquely named hidden .part
 * file in the target's folder, Write appends through stdio, and Commit flushes, syncs, closes and
 * renames it over the target. Errors are sticky: Fail keeps only the first message, and Failed()
 * then blocks later writes and commits. Discard, also run by the destructor, closes and unlinks
 * the new file, so each writer ends in either a rename or a removal.
 */
#include "SafeFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

SafeFileWriter::SafeFileWriter(std::string targetPath) : m_target(std::move(targetPath)) {}

SafeFileWriter::~SafeFileWriter() { Discard(); }

void SafeFileWriter::Fail(const char* what, int error) {
    // Example: Fail("Cannot write", ENOSPC) with target /tmp/r.tsv gives "Cannot write /tmp/r.tsv:
    // " followed by strerror's text; later calls leave it unchanged.
    if (m_error.empty()) m_error = std::string(what) + " " + m_target + ": " + std::strerror(error);
}

bool SafeFileWriter::Create() {
    // Create succeeds at most once per writer: an open or reserved file, or an earlier failure,
    // makes it refuse.
    if (IsOpen() || Failed()) return false;
    if (m_target.empty() || m_target.back() == '/') {
        Fail("Cannot write", EISDIR);
        return false;
    }
    const size_t slash = m_target.rfind('/');
    // Example: target /data/out.html gives folder /data/ and name out.html, so a candidate looks
    // like /data/.out.html.1a2b3c4d.part; a name without a slash lands in the current directory.
    const std::string folder = slash == std::string::npos ? "" : m_target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? m_target : m_target.substr(slash + 1);
    std::random_device random;
    // Only EEXIST is retried, each time with a new random suffix, up to 16 times; any other open
    // error ends the loop at once.
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(random()));
        std::string candidate = folder + "." + name + suffix + ".part";
        // 0666 less the umask: the finished file gets the permissions any new file would get.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_temp = std::move(candidate);
            m_file = ::fdopen(fd, "wb");
            // If fdopen fails, the descriptor is closed and the file just created is unlinked, so
            // nothing is left beside the target.
            if (!m_file) {
                const int error = errno;
                ::close(fd);
                ::unlink(m_temp.c_str());
                m_temp.clear();
                Fail("Cannot write", error);
                return false;
            }
            return true;
        }
        if (errno != EEXIST) {
            Fail("Cannot create a file beside", errno);
            return false;
        }
    }
    Fail("Cannot create a file beside", EEXIST);
    return false;
}

bool SafeFileWriter::Open() { return Create(); }

// The new file is created and closed again, but its name is kept and m_reserved keeps IsOpen()
// true, so Commit later syncs and renames whatever was written there by name.
bool SafeFileWriter::ReserveForName() {
    if (!Create()) return false;
    std::fclose(m_file);
    m_file = nullptr;
    m_reserved = true;
    return true;
}

bool SafeFileWriter::Write(std::string_view bytes) {
    if (!m_file || Failed()) return false;
    if (bytes.empty()) return true;
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) {
        // fwrite need not set errno, so EIO is reported when errno is zero.
        Fail("Cannot write", errno ? errno : EIO);
        return false;
    }
    return true;
}

bool SafeFileWriter::Commit() {
    if (!IsOpen() || Failed()) {
        Discard();
        return false;
    }
    if (m_file) {
        const bool flushed = std::fflush(m_file) == 0;
        // Each errno is captured right after its own call, since the following calls may overwrite
        // it.
        const int flushError = errno;
        // Synced before the rename: after a crash the target holds the old or the new bytes,
        // never an empty file under the new name.
        const bool synced = flushed && ::fdatasync(::fileno(m_file)) == 0;
        const int syncError = errno;
        const bool closed = std::fclose(m_file) == 0;
        const int closeError = errno;
        m_file = nullptr;
        if (!flushed) Fail("Cannot write", flushError);
        // A sync error counts only when the flush succeeded; otherwise the sync never ran and its
        // errno would be stale.
        if (flushed && !synced) Fail("Cannot write", syncError);
        if (!closed) Fail("Cannot write", closeError);
    } else {
        // In reserved mode another writer filled the file by name, so it is reopened read-only
        // just to fdatasync it.
        const int fd = ::open(m_temp.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fdatasync(fd) != 0) Fail("Cannot write", errno);
        if (fd >= 0) ::close(fd);
    }
    // rename replaces the target in one step within the folder; on any failure the Discard below
    // unlinks the new file.
    if (!Failed() && ::rename(m_temp.c_str(), m_target.c_str()) != 0) Fail("Cannot replace", errno);
    if (Failed()) {
        Discard();
        return false;
    }
    m_temp.clear();
    m_reserved = false;
    return true;
}

void SafeFileWriter::Discard() {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_temp.empty()) ::unlink(m_temp.c_str());
    m_temp.clear();
    m_reserved = false;
}
