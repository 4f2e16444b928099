#include "LogImporter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <numeric>
#include <set>
#include <string_view>
#include <system_error>

#include "DetailsText.h"
#include "HttpItem.h"
#include "LogFolderFiles.h"

namespace fs = std::filesystem;

namespace {

enum class ReadStatus { Ok, Missing, Failed };

struct FileBytes {
    ReadStatus Status = ReadStatus::Missing;
    std::string Bytes;
    std::string Error;
};

FileBytes ReadFileBytes(const fs::path& path) {
    // A link planted in a log folder could bring any file of the machine into a session, and from
    // there into saves, exports and reports: only the folder's own files are read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return {};
        if (error == ELOOP) return {ReadStatus::Failed, {}, path.string() + " is a symbolic link"};
        return {ReadStatus::Failed,
                {},
                "cannot open " + path.string() + ": " + std::generic_category().message(error)};
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return {ReadStatus::Failed, {}, path.string() + " is not a file"};
    }
    // A hard link is another name of a file that may be anybody's, as a symbolic link is; a file
    // of another account than this one, root or the folder's owner was not written by the engine
    // that logged the folder.
    if (info.st_nlink > 1) {
        return {ReadStatus::Failed, {}, path.string() + " is a hard link to another file"};
    }
    struct stat folder {};
    const bool folderKnown = ::stat(path.parent_path().c_str(), &folder) == 0;
    if (info.st_uid != ::geteuid() && info.st_uid != 0 &&
        (!folderKnown || info.st_uid != folder.st_uid)) {
        return {
            ReadStatus::Failed,
            {},
            path.string() + " belongs to another user (id " + std::to_string(info.st_uid) + ")"};
    }
    const auto size = static_cast<uintmax_t>(info.st_size);
    if (size > kMaxLogFileBytes) {
        return {ReadStatus::Failed, {}, path.string() + " is too large to import"};
    }
    FileBytes result{ReadStatus::Ok, std::string(static_cast<size_t>(size), '\0'), {}};
    size_t got = 0;
    while (got < result.Bytes.size()) {
        const ssize_t n = ::read(fd, result.Bytes.data() + got, result.Bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {ReadStatus::Failed, {}, "cannot read " + path.string()};
        if (n == 0) break;  // the file shrank since its size was taken; keep what was there
        got += static_cast<size_t>(n);
    }
    result.Bytes.resize(got);
    return result;
}

std::string AsText(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x1a') {
            break;
        }
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            continue;
        }
        text.push_back(bytes[i]);
    }
    return text;
}

int32_t SizeOf(const std::string& body) {
    return static_cast<int32_t>(
        std::min<size_t>(body.size(), static_cast<size_t>(std::numeric_limits<int32_t>::max())));
}

void ListFolder(const fs::path& folder, LogFolderListing& listing) {
    std::set<uint32_t> ids;
    std::vector<fs::path> subfolders;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code statusError;
        const fs::file_status linkStatus = it->symlink_status(statusError);
        if (statusError) {
            continue;
        }
        if (fs::is_directory(linkStatus)) {
            subfolders.push_back(it->path());
            continue;
        }
        if (fs::is_directory(it->status(statusError))) {
            // Following it could loop, or bring in a folder of anybody's.
            listing.Problems.push_back(it->path().string() +
                                       " is a symbolic link to a folder, which is not followed");
            continue;
        }
        const std::string name = it->path().filename().string();
        if (auto id = LogFileId(name)) {
            // Only the engine's own file names make a transaction: "4_notes.txt" does not.
            for (LogFile file : {LogFile::Details, LogFile::RequestHeader, LogFile::RequestContent,
                                 LogFile::ResponseHeader, LogFile::ResponseContent}) {
                if (name == LogFileName(*id, file)) {
                    ids.insert(*id);
                    break;
                }
            }
        }
    }
    if (error) {
        listing.Problems.push_back("cannot list " + folder.string() + ": " + error.message());
    }
    std::vector<uint32_t> ordered(ids.begin(), ids.end());
    std::sort(ordered.begin(), ordered.end(), [](uint32_t a, uint32_t b) {
        return static_cast<int32_t>(a) < static_cast<int32_t>(b);
    });
    // Every transaction of which any file was found is listed: one that lost its details file
    // is named when it is read, never dropped without a word.
    for (uint32_t id : ordered) {
        listing.Entries.push_back({folder, id});
    }
    std::sort(subfolders.begin(), subfolders.end());
    for (const fs::path& subfolder : subfolders) {
        ListFolder(subfolder, listing);
    }
}

void ReplayBody(uint32_t id, const std::string& body, bool isRequest, HttpReaderEvents& sink) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
    for (size_t offset = 0; offset < body.size(); offset += kMaxContentPacketSize) {
        const auto size = static_cast<int32_t>(
            std::min<size_t>(body.size() - offset, static_cast<size_t>(kMaxContentPacketSize)));
        if (isRequest) {
            sink.OnRequestContentPacket(id, bytes + offset, size);
        } else {
            sink.OnResponseContentPacket(id, bytes + offset, size);
        }
    }
}

}  // namespace

LogFolderListing ListLogFolder(const fs::path& folder) {
    LogFolderListing listing;
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        listing.Ok = false;
        listing.Error = folder.string() + " is not a folder";
        return listing;
    }
    ListFolder(folder, listing);
    return listing;
}

namespace {

// The details file of a transaction into t; false when it is missing or cannot be read (then a
// line in problems says why, unless it is simply missing).
bool ReadDetails(const fs::path& folder, uint32_t id, LogTransaction& t, int32_t& contentSize,
                 int32_t& decompressedSize, std::vector<std::string>& problems) {
    const FileBytes details = ReadFileBytes(folder / LogFileName(id, LogFile::Details));
    if (details.Status != ReadStatus::Ok) {
        if (details.Status == ReadStatus::Failed) {
            problems.push_back(details.Error);
        } else {
            problems.push_back("transaction " + std::to_string(static_cast<int32_t>(id)) + " in " +
                               folder.string() +
                               ": its details file (URL, status, times) is missing");
        }
        return false;
    }
    DetailsLines lines(details.Bytes);
    t.Id = id;
    t.Url = lines.NextValue();
    t.Status = lines.NextValue();
    t.UserName = lines.NextValue();
    t.AppName = lines.NextValue();
    t.IpAddr = lines.NextValue();
    t.Is64Bit = ParseInt32(lines.NextValue());
    t.IsClient = ParseInt32(lines.NextValue());
    contentSize = ParseInt32(lines.NextValue());
    decompressedSize = ParseInt32(lines.NextValue());
    t.Times = ParseSixTimes(lines.NextValue());
    // The details file has no direction flag; without one an outgoing request's start would be
    // its receive phase and its duration negative.
    t.Times.SendFirst = t.IsClient != 0 ? 1 : 0;
    return true;
}

}  // namespace

std::optional<LogTransaction> ReadLogTransaction(const fs::path& folder, uint32_t id,
                                                 HeaderReading headers,
                                                 std::vector<std::string>& problems) {
    LogTransaction t;
    int32_t contentSize = 0;
    int32_t decompressedSize = 0;
    if (!ReadDetails(folder, id, t, contentSize, decompressedSize, problems)) {
        return std::nullopt;
    }

    const struct {
        LogFile Header;
        LogFile Content;
        std::string* HeaderText;
        std::string* Body;
    } sides[] = {
        {LogFile::RequestHeader, LogFile::RequestContent, &t.RequestHeader, &t.RequestBody},
        {LogFile::ResponseHeader, LogFile::ResponseContent, &t.ResponseHeader, &t.ResponseBody},
    };
    for (const auto& side : sides) {
        FileBytes header = ReadFileBytes(folder / LogFileName(id, side.Header));
        if (header.Status == ReadStatus::Failed) {
            problems.push_back(header.Error);
            return std::nullopt;
        }
        *side.HeaderText =
            headers == HeaderReading::TextMode ? AsText(header.Bytes) : std::move(header.Bytes);
        if (side.HeaderText->empty()) {
            continue;
        }
        FileBytes body = ReadFileBytes(folder / LogFileName(id, side.Content));
        if (body.Status == ReadStatus::Failed) {
            problems.push_back(body.Error);
            return std::nullopt;
        }
        *side.Body = std::move(body.Bytes);
    }

    // The logger writes the response's sizes when there is a response: giving them to the
    // request too would show a GET with the response's size on both sides and lose a POST's.
    if (!t.ResponseHeader.empty()) {
        t.ResponseContentSize = contentSize;
        t.ResponseDecompressedSize = decompressedSize;
        t.RequestContentSize = t.RequestDecompressedSize = SizeOf(t.RequestBody);
    } else {
        t.RequestContentSize = contentSize;
        t.RequestDecompressedSize = decompressedSize;
    }
    return t;
}

void ReplayLogTransaction(const LogTransaction& t, HttpReaderEvents& sink) {
    // A response whose request was not logged still needs the request's event: a reader makes a
    // transaction's item from it, and drops a response that has none.
    if (!t.RequestHeader.empty() || !t.ResponseHeader.empty()) {
        sink.OnRequestHeader(t.Id, t.UserName, t.AppName, t.Is64Bit, t.IsClient, t.IpAddr, t.Url,
                             t.RequestHeader, t.RequestContentSize, t.RequestDecompressedSize,
                             t.Times);
        ReplayBody(t.Id, t.RequestBody, true, sink);
    }
    if (!t.ResponseHeader.empty()) {
        sink.OnResponseHeader(t.Id, t.Status, t.ResponseHeader, t.ResponseContentSize,
                              t.ResponseDecompressedSize, t.Times);
        ReplayBody(t.Id, t.ResponseBody, false, sink);
    }
}

LogImporter::LogImporter(HttpReaderEvents* sink, HeaderReading headers)
    : Sink(sink), m_headers(headers) {}

LogImportResult LogImporter::Import(const fs::path& folder) {
    return Import(ListLogFolder(folder));
}

LogImportResult LogImporter::Import(const LogFolderListing& listing) {
    LogImportResult result;
    result.Ok = listing.Ok;
    result.Error = listing.Error;
    result.Problems = listing.Problems;
    const std::vector<LogEntry>& entries = listing.Entries;
    result.Found = entries.size();

    // An import is a finished session, not live traffic: its transactions go out in the order
    // they started, whatever the order of their ids, files and folders, so that a reader that
    // takes the first as the session's start drops none of the others as older.
    std::vector<int64_t> starts(entries.size(), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        LogTransaction t;
        int32_t contentSize = 0;
        int32_t decompressedSize = 0;
        std::vector<std::string> ignored;  // reported when the transaction itself is read
        if (ReadDetails(entries[i].Folder, entries[i].Id, t, contentSize, decompressedSize,
                        ignored)) {
            starts[i] = t.Times.GetStartTime();
        }
        // The start times of a large folder take a while to read: let the caller breathe and
        // cancel (nothing is imported yet).
        if (Progress && i % 256 == 255 && !Progress(0, entries.size())) {
            result.Cancelled = true;
            return result;
        }
    }
    std::vector<size_t> order(entries.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&starts](size_t a, size_t b) { return starts[a] < starts[b]; });

    size_t done = 0;
    for (size_t index : order) {
        const LogEntry& entry = entries[index];
        // Every file of a transaction is read before its first event goes out, so a read error
        // never leaves half a transaction behind.
        if (auto t = ReadLogTransaction(entry.Folder, entry.Id, m_headers, result.Problems)) {
            if (t->RequestHeader.empty() && t->ResponseHeader.empty()) {
                result.Problems.push_back("transaction " + std::to_string(entry.Id) + " in " +
                                          entry.Folder.string() +
                                          ": neither its request nor its response was logged");
            } else {
                if (Sink != nullptr) ReplayLogTransaction(*t, *Sink);
                ++result.Imported;
            }
        }
        ++done;
        if (Progress && !Progress(done, entries.size())) {
            result.Cancelled = done < entries.size();
            break;
        }
    }
    return result;
}
