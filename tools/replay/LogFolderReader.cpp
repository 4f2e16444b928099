#include "LogFolderReader.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

#include "DetailsText.h"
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
        return {ReadStatus::Failed, {}, path.string() + " is too large to replay"};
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

// Reads one transaction; nothing when it has no details file, or when a file of it could not be
// read (noted in problems).
std::optional<ReplayTransaction> ReadTransaction(const fs::path& folder, uint32_t id,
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
    ReplayTransaction t;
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
    t.Times.SendFirst = t.IsClient != 0 ? 1 : 0;
    t.RequestContentSize = t.ResponseContentSize = contentSize;
    t.RequestDecompressedSize = t.ResponseDecompressedSize = decompressedSize;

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
    t.Failed = t.ResponseHeader.empty();
    return t;
}

void ReadFolder(const fs::path& folder, HeaderReading headers, LogFolderContents& contents) {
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
        contents.Problems.push_back("cannot list " + folder.string() + ": " + error.message());
    }
    // Ids in numeric order as the engine counted them, the int32 sign included.
    std::vector<uint32_t> ordered(ids.begin(), ids.end());
    std::sort(ordered.begin(), ordered.end(), [](uint32_t a, uint32_t b) {
        return static_cast<int32_t>(a) < static_cast<int32_t>(b);
    });
    for (uint32_t id : ordered) {
        if (auto t = ReadTransaction(folder, id, headers, contents.Problems)) {
            contents.Transactions.push_back(std::move(*t));
        }
    }
    std::sort(subfolders.begin(), subfolders.end());
    for (const fs::path& subfolder : subfolders) {
        ReadFolder(subfolder, headers, contents);
    }
}

}  // namespace

LogFolderContents ReadLogFolder(const fs::path& folder, HeaderReading headers) {
    LogFolderContents contents;
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        contents.Ok = false;
        contents.Error = folder.string() + " is not a folder";
        return contents;
    }
    ReadFolder(folder, headers, contents);
    return contents;
}
