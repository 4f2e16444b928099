#include "GridExport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "ExportText.h"
#include "HttpHelpersContentType.h"
#include "SafeFileWriter.h"
#include "SuperFastHash.h"

namespace {

// The longest name most Linux file systems take, in bytes.
constexpr size_t kMaxNameBytes = 255;
// An extension longer than this is not kept apart when a long name is cut.
constexpr size_t kMaxKeptTail = 32;
// How many folders a body export keeps open at most.
constexpr size_t kOpenFolders = 256;
// How many failed bodies the outcome lists by name.
constexpr size_t kListedFailures = 10;
// The text files reach the disk in pieces of about this size.
constexpr size_t kFlushBytes = 1 << 20;

bool IsForbiddenInName(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == '<' || c == '>' || c == ':' ||
           c == '"' || c == '|' || c == '?' || c == '*';
}

std::string CleanNameChars(std::string_view text) {
    std::string out = IsValidUtf8(text) ? std::string(text) : MakeValidUtf8(text);
    for (char& c : out) {
        if (IsForbiddenInName(static_cast<unsigned char>(c))) c = '_';
    }
    return out;
}

// The byte length of text cut to at most limit bytes without splitting a UTF-8 sequence.
size_t Utf8CutLength(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text.size();
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

bool IsReservedDeviceName(std::string_view name) {
    std::string base(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
           base[3] >= '0' && base[3] <= '9';
}

void AppendLine(std::string& out, std::string_view text) {
    out.append(text);
    out.append("\r\n");
}

// Writes the buffer to the file once it has grown; everything when final.
bool FlushText(SafeFileWriter& file, std::string& buffer, bool final) {
    if (!final && buffer.size() < kFlushBytes) return true;
    const bool ok = file.Write(buffer);
    buffer.clear();
    return ok;
}

using LineWriter = void (*)(std::string& out, const HttpItem& item);

// The common road of the two text files: heading, one block per item, all or nothing at path.
ExportOutcome WriteTextExport(const std::vector<HttpItem*>& items, const std::string& path,
                              std::string_view heading, LineWriter writeItem,
                              const ExportProgress& progress) {
    ExportOutcome outcome;
    SafeFileWriter file(path);
    if (!file.Open()) {
        outcome.Error = file.Error();
        return outcome;
    }
    std::string buffer(heading);
    for (size_t i = 0; i < items.size(); ++i) {
        if (progress && !progress(i, items.size())) {
            outcome.Cancelled = true;
            return outcome;  // the writer's destructor removes the unfinished file
        }
        if (items[i]) writeItem(buffer, *items[i]);
        if (!FlushText(file, buffer, false)) break;
    }
    if (FlushText(file, buffer, true) && file.Commit()) {
        outcome.FileWritten = true;
    } else {
        outcome.Error = file.Error();
    }
    return outcome;
}

void WriteSummaryLine(std::string& out, const HttpItem& item) {
    const auto cell = [&out](std::string_view text) {
        AppendTsvCell(out, text);
        out.push_back('\t');
    };
    cell(item.Url);
    cell(item.HttpVersion);
    cell(item.UserName);
    cell(item.AppName);
    cell(item.Method);
    cell(item.Status);
    cell(std::to_string(static_cast<int32_t>(item.RequestHeader.size())));
    cell(std::to_string(item.RequestContentSize));
    cell(item.RequestContentType);
    cell(std::to_string(static_cast<int32_t>(item.ResponseHeader.size())));
    cell(std::to_string(item.ResponseContentSize));
    cell(item.ResponseContentType);
    cell(FormatTimings(item));
    cell(item.IpAddr);
    cell(item.BookmarkComment);
    out.append("\r\n");
}

// Every non-empty piece between CRs and LFs, each on a line of its own after prefix.
void AppendHeaderLines(std::string& out, std::string_view header, std::string_view prefix) {
    size_t start = 0;
    while (start <= header.size()) {
        const size_t stop = std::min(header.find_first_of("\r\n", start), header.size());
        if (stop > start) {
            out.append(prefix);
            AppendLine(out, header.substr(start, stop - start));
        }
        start = stop + 1;
    }
}

void WriteHeaderBlock(std::string& out, const HttpItem& item) {
    // The bracketed line is one line: a line break inside a value would cut it.
    out.append("[User=");
    AppendTsvCell(out, item.UserName);
    out.append(", App=");
    AppendTsvCell(out, item.AppName);
    out.append(", IP=");
    AppendTsvCell(out, item.IpAddr);
    out.append(", Timings=");
    out.append(FormatTimings(item));
    AppendLine(out, "]");
    AppendHeaderLines(out, item.RequestHeader, "");
    AppendLine(out, "");
    AppendHeaderLines(out, item.ResponseHeader, "\t");
    AppendLine(out, "");
}

std::string ErrorText(int error) { return std::strerror(error); }

// The folder the body files go into. Folders and files below it are made and opened through
// directory handles, one name at a time and never through a symbolic link, so whatever the
// names and whatever already lies in the folder, nothing is written outside it. A plain
// rename-into-place writer is not used here: syncing each of many small files would cost far
// more than writing them, and a body file stands alone.
class ContentFolder final {
public:
    explicit ContentFolder(const std::string& path) : m_path(path) {
        m_root = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_root < 0) m_error = "Cannot open the folder " + path + ": " + ErrorText(errno);
    }
    ~ContentFolder() {
        ForgetFolders();
        if (m_root >= 0) ::close(m_root);
    }
    ContentFolder(const ContentFolder&) = delete;
    ContentFolder& operator=(const ContentFolder&) = delete;

    bool Ok() const { return m_root >= 0; }
    const std::string& Error() const { return m_error; }

    // Writes the body as names[0]/.../names[n-2]/names[n-1], the folders made where missing.
    // The names are safe names already. False with a reason on failure.
    bool WriteBody(const std::vector<std::string>& names, const ContentPacketList& body,
                   std::string* reason) {
        const std::vector<std::string> folders(names.begin(), names.end() - 1);
        const int folder = OpenFolders(folders, reason);
        if (folder < 0) return false;
        return WriteFile(folder, names.back(), body, reason);
    }

private:
    void ForgetFolders() {
        for (const auto& [key, fd] : m_open) ::close(fd);
        m_open.clear();
        if (m_loose >= 0) ::close(m_loose);
        m_loose = -1;
    }

    // The folders made or opened stay open (up to kOpenFolders of them), so that each is made
    // and looked up once, not again for every body below it: the bodies of a capture come
    // from hosts and paths mixed in time order, and walking every level again for every file
    // cost as much as writing the files.
    int OpenFolders(const std::vector<std::string>& names, std::string* reason) {
        if (names.empty()) return m_root;
        if (m_loose >= 0) ::close(m_loose);
        m_loose = -1;
        if (m_open.size() + names.size() > kOpenFolders) ForgetFolders();
        std::vector<std::string> keys(names.size());
        for (size_t i = 0; i < names.size(); ++i)
            keys[i] = i == 0 ? names[0] : keys[i - 1] + '/' + names[i];
        // The deepest folder of the path already open, then the rest one level at a time.
        size_t level = names.size();
        int folder = m_root;
        for (; level > 0; --level) {
            const auto open = m_open.find(keys[level - 1]);
            if (open == m_open.end()) continue;
            folder = open->second;
            break;
        }
        // Past the limit (a path of very many levels) a folder is closed when done with.
        bool looseParent = false;
        for (; level < names.size(); ++level) {
            const std::string& name = names[level];
            if (::mkdirat(folder, name.c_str(), 0777) != 0 && errno != EEXIST) {
                *reason = ErrorText(errno);
                if (looseParent) ::close(folder);
                return -1;
            }
            const int next =
                ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const int error = errno;
            if (looseParent) ::close(folder);
            if (next < 0) {
                *reason = error == ELOOP || error == ENOTDIR
                              ? name + " is a file or a link, not a folder"
                              : ErrorText(error);
                return -1;
            }
            looseParent = m_open.size() >= kOpenFolders;
            if (!looseParent) m_open.emplace(keys[level], next);
            folder = next;
        }
        if (looseParent) m_loose = folder;
        return folder;
    }

    // A file of an earlier export is written over where it stands: removing it would free its
    // blocks, and once they have reached a disk that is told of every freed block, that costs a
    // wait per file, minutes for a re-export of many bodies. Only a file that can be nobody
    // else's is written over: opened without following a link, a regular file of the user
    // running the export with no other name (a hard link would carry the bytes elsewhere).
    // Anything else under the name, a link planted there included, is removed and a new file
    // made, so that nothing is ever written through a link.
    static bool WriteFile(int folder, const std::string& name, const ContentPacketList& body,
                          std::string* reason) {
        off_t oldSize = 0;
        int fd = CreateNewFile(folder, name);
        if (fd < 0 && errno == EEXIST) {
            fd = OpenOwnFile(folder, name, &oldSize);
            if (fd < 0) {
                if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) {
                    *reason = errno == EISDIR || errno == EPERM ? "a folder has this name"
                                                                : ErrorText(errno);
                    return false;
                }
                fd = CreateNewFile(folder, name);
            }
        }
        if (fd < 0) {
            *reason = ErrorText(errno);
            return false;
        }
        int error = 0;
        off_t written = 0;
        for (const ContentPacket& packet : body) {
            const uint8_t* data = packet.Data();
            size_t left = static_cast<size_t>(packet.Size);
            while (left > 0 && error == 0) {
                const ssize_t n = ::write(fd, data, left);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    error = n < 0 ? errno : EIO;
                    break;
                }
                data += n;
                left -= static_cast<size_t>(n);
                written += n;
            }
            if (error) break;
        }
        // What is left of a longer earlier body goes; a shorter one was written past.
        if (error == 0 && oldSize > written && ::ftruncate(fd, written) != 0) error = errno;
        if (::close(fd) != 0 && error == 0) error = errno;
        if (error == 0) return true;
        // Half a body is not kept: it would look like the whole one.
        ::unlinkat(folder, name.c_str(), 0);
        *reason = ErrorText(error);
        return false;
    }

    // A new file under name; EEXIST when anything, a link included, is there already.
    static int CreateNewFile(int folder, const std::string& name) {
        return ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0666);
    }

    // The file under name opened for writing over, its size in *size, when it is a regular file
    // of this user with no other name and without set-id bits; -1 for anything else, and for
    // nothing there any more. Nothing is truncated and no link followed; a FIFO or a terminal
    // planted under the name neither blocks the open nor becomes anything's terminal. The checks
    // are made on the opened file, so a name changed meanwhile cannot slip another file in.
    static int OpenOwnFile(int folder, const std::string& name, off_t* size) {
        const int fd = ::openat(folder, name.c_str(),
                                O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return -1;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
            st.st_uid == ::geteuid() && (st.st_mode & (S_ISUID | S_ISGID)) == 0) {
            *size = st.st_size;
            return fd;
        }
        ::close(fd);
        return -1;
    }

    std::string m_path;
    std::string m_error;
    int m_root = -1;
    // Folders below the root by their names joined with "/", each open.
    std::unordered_map<std::string, int> m_open;
    // The folder last returned when it could not join them, closed at the next call.
    int m_loose = -1;
};

std::string JoinNames(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) {
        if (!joined.empty()) joined.push_back('/');
        joined.append(name);
    }
    return joined;
}

// Writes the bodies of the items in order, each to the names pathOf gives it (none: skip).
template <typename PathOf>
ExportOutcome WriteBodies(const std::vector<HttpItem*>& items, const std::string& folder,
                          const ExportProgress& progress, PathOf pathOf) {
    ExportOutcome outcome;
    ContentFolder target(folder);
    if (!target.Ok()) {
        outcome.Error = target.Error();
        return outcome;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        if (progress && !progress(i, items.size())) {
            outcome.Cancelled = true;
            return outcome;
        }
        const HttpItem* item = items[i];
        if (!item || item->ResponseContentSize <= 0) continue;
        const std::vector<std::string> names = pathOf(*item, i);
        if (names.empty()) continue;
        std::string reason;
        if (target.WriteBody(names, item->ResponseContent, &reason)) {
            ++outcome.FilesWritten;
        } else {
            ++outcome.FilesFailed;
            if (outcome.Failures.size() < kListedFailures)
                outcome.Failures.push_back(JoinNames(names) + ": " + reason);
        }
    }
    return outcome;
}

}  // namespace

std::string FormatTimings(const HttpItem& item) { return FormatSixTimes(item.Times); }

std::string ContentFileExtension(const HttpItem& item) {
    return "." + GetContentExtension("log", item.ResponseHeader);
}

std::string AppendContentExtension(std::string name, std::string_view extension) {
    if (name.find(extension) == std::string::npos) name.append(extension);
    return name;
}

void WalkContentPath(std::string_view path, std::vector<std::string>* folders, std::string* name) {
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    folders->clear();
    name->clear();
    size_t start = 0;
    while (start < path.size()) {
        const size_t slash = path.find('/', start);
        const std::string_view piece = path.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (piece.empty()) {
            name->clear();
            return;
        }
        // A trailing slash gives no piece after it, so the piece before it is the name.
        const bool last = slash == std::string_view::npos || slash + 1 == path.size();
        if (last) {
            name->assign(piece);
            return;
        }
        folders->emplace_back(piece);
        start = slash + 1;
    }
}

std::string SafeFileName(std::string_view name, size_t keepTail) {
    if (name.empty()) return {};
    if (keepTail > name.size() || keepTail > kMaxKeptTail) keepTail = 0;
    std::string head = CleanNameChars(name.substr(0, name.size() - keepTail));
    const std::string tail = CleanNameChars(name.substr(name.size() - keepTail));
    // Room for a "_" in front of a reserved name.
    constexpr size_t budget = kMaxNameBytes - 1;
    if (head.size() + tail.size() > budget) {
        char mark[16];
        std::snprintf(mark, sizeof mark, "~%08x",
                      SuperFastHash(name.data(),
                                    static_cast<int>(std::min<size_t>(name.size(), 0x7FFFFFFF))));
        head.resize(Utf8CutLength(head, budget - tail.size() - std::strlen(mark)));
        head.append(mark);
    }
    std::string safe = head + tail;
    if (safe.back() == '.' || safe.back() == ' ') safe.back() = '_';
    if (IsReservedDeviceName(safe)) safe.insert(safe.begin(), '_');
    return safe;
}

ExportOutcome WriteSummaryTsv(const std::vector<HttpItem*>& items, const std::string& path,
                              const ExportProgress& progress) {
    static const std::string heading = [] {
        std::string line;
        for (const char* title :
             {"URL", "Version", "User", "Application", "Method", "Status",
              "Request Header Size (bytes)", "Request Body Size (bytes)", "Request Content Type",
              "Response Header Size (bytes)", "Response Body Size (bytes)", "Response Content Type",
              "Timings", "IP", "Comment"}) {
            line.append(title);
            line.push_back('\t');
        }
        return line + "\r\n";
    }();
    return WriteTextExport(items, path, heading, &WriteSummaryLine, progress);
}

ExportOutcome WriteHeadersText(const std::vector<HttpItem*>& items, const std::string& path,
                               const ExportProgress& progress) {
    return WriteTextExport(items, path, "", &WriteHeaderBlock, progress);
}

ExportOutcome WriteContentChronological(const std::vector<HttpItem*>& items,
                                        const std::string& folder, const ExportProgress& progress) {
    std::vector<HttpItem*> ordered;
    ordered.reserve(items.size());
    for (HttpItem* item : items)
        if (item) ordered.push_back(item);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const HttpItem* a, const HttpItem* b) { return CompareByStartTime(a, b); });
    std::vector<std::string> folders;
    std::string name;
    return WriteBodies(ordered, folder, progress, [&](const HttpItem& item, size_t index) {
        WalkContentPath(item.Path, &folders, &name);
        const std::string extension = ContentFileExtension(item);
        const std::string file =
            AppendContentExtension("[" + std::to_string(index + 1) + "]" + name, extension);
        const bool extensionAtEnd = file.ends_with(extension);
        return std::vector<std::string>{SafeFileName(file, extensionAtEnd ? extension.size() : 0)};
    });
}

ExportOutcome WriteContentStructure(const std::vector<HttpItem*>& items, const std::string& folder,
                                    const ExportProgress& progress) {
    // A later item with the same host and path replaces an earlier one's file, so only the last
    // body of each file is written. Writing the others first would cost a file's creation and
    // removal each, and removing a file whose blocks have already reached the disk frees them,
    // which on a disk that is told of every freed block (a discard) takes milliseconds: the same
    // few URLs polled all day made an export of minutes out of one of a second.
    std::vector<std::vector<std::string>> names(items.size());
    std::unordered_map<std::string, size_t> lastOfFile;
    std::vector<std::string> folders;
    std::string name;
    for (size_t i = 0; i < items.size(); ++i) {
        const HttpItem* item = items[i];
        if (!item || item->ResponseContentSize <= 0) continue;
        WalkContentPath(item->Path, &folders, &name);
        std::vector<std::string>& itemNames = names[i];
        // Without a host the body goes into the chosen folder itself.
        if (!item->Host.empty()) itemNames.push_back(SafeFileName(item->Host));
        for (const std::string& piece : folders) itemNames.push_back(SafeFileName(piece));
        const std::string extension = ContentFileExtension(*item);
        const std::string file = AppendContentExtension(name, extension);
        itemNames.push_back(SafeFileName(file, file.ends_with(extension) ? extension.size() : 0));
        // Safe names hold no "/", so the joined names tell files apart.
        lastOfFile[JoinNames(itemNames)] = i;
    }
    std::vector<char> writesItsFile(items.size(), 0);
    for (const auto& entry : lastOfFile) writesItsFile[entry.second] = 1;
    return WriteBodies(items, folder, progress,
                       [&](const HttpItem&, size_t i) -> std::vector<std::string> {
                           if (!writesItsFile[i]) return {};
                           return std::move(names[i]);
                       });
}
