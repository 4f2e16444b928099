#include "LogImporter.h"

#include <algorithm>
#include <fstream>
#include <limits>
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
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status)) {
        return {};
    }
    if (!fs::is_regular_file(status)) {
        return {ReadStatus::Failed, {}, path.string() + " is not a file"};
    }
    const uintmax_t size = fs::file_size(path, error);
    if (error) {
        return {ReadStatus::Failed, {}, "cannot read " + path.string() + ": " + error.message()};
    }
    if (size > kMaxLogFileBytes) {
        return {ReadStatus::Failed, {}, path.string() + " is too large to import"};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {ReadStatus::Failed, {}, "cannot open " + path.string()};
    }
    FileBytes result{ReadStatus::Ok, std::string(static_cast<size_t>(size), '\0'), {}};
    in.read(result.Bytes.data(), static_cast<std::streamsize>(size));
    // The file may have shrunk since its size was taken; keep what was there.
    result.Bytes.resize(static_cast<size_t>(in.gcount()));
    if (in.bad()) {
        return {ReadStatus::Failed, {}, "cannot read " + path.string()};
    }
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
            continue;  // a link to a folder: following it could loop
        }
        if (auto id = LogFileId(it->path().filename().string())) {
            ids.insert(*id);
        }
    }
    if (error) {
        listing.Problems.push_back("cannot list " + folder.string() + ": " + error.message());
    }
    std::vector<uint32_t> ordered(ids.begin(), ids.end());
    std::sort(ordered.begin(), ordered.end(), [](uint32_t a, uint32_t b) {
        return static_cast<int32_t>(a) < static_cast<int32_t>(b);
    });
    for (uint32_t id : ordered) {
        std::error_code ignored;
        // Files of an id without its details file are leftovers: nothing of them is imported.
        if (fs::exists(folder / LogFileName(id, LogFile::Details), ignored)) {
            listing.Entries.push_back({folder, id});
        }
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

std::optional<LogTransaction> ReadLogTransaction(const fs::path& folder, uint32_t id,
                                                 HeaderReading headers,
                                                 std::vector<std::string>& problems) {
    const FileBytes details = ReadFileBytes(folder / LogFileName(id, LogFile::Details));
    if (details.Status != ReadStatus::Ok) {
        if (details.Status == ReadStatus::Failed) {
            problems.push_back(details.Error);
        }
        return std::nullopt;
    }

    DetailsLines lines(details.Bytes);
    LogTransaction t;
    t.Id = id;
    t.Url = lines.NextValue();
    t.Status = lines.NextValue();
    t.UserName = lines.NextValue();
    t.AppName = lines.NextValue();
    t.IpAddr = lines.NextValue();
    t.Is64Bit = ParseInt32(lines.NextValue());
    t.IsClient = ParseInt32(lines.NextValue());
    const int32_t contentSize = ParseInt32(lines.NextValue());
    const int32_t decompressedSize = ParseInt32(lines.NextValue());
    t.Times = ParseSixTimes(lines.NextValue());
    // The details file has no direction flag; without one an outgoing request's start would be
    // its receive phase and its duration negative.
    t.Times.SendFirst = t.IsClient != 0 ? 1 : 0;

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
    if (!t.RequestHeader.empty()) {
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
    result.Found = listing.Entries.size();
    size_t done = 0;
    for (const LogEntry& entry : listing.Entries) {
        // Every file of a transaction is read before its first event goes out, so a read error
        // never leaves half a transaction behind.
        if (auto t = ReadLogTransaction(entry.Folder, entry.Id, m_headers, result.Problems)) {
            if (Sink != nullptr) ReplayLogTransaction(*t, *Sink);
            ++result.Imported;
        }
        ++done;
        if (Progress && !Progress(done, listing.Entries.size())) {
            result.Cancelled = done < listing.Entries.size();
            break;
        }
    }
    return result;
}
