/*
 * Stores a ReplayTransaction as the per-id files of a log folder. WriteOrRemove writes or removes
 * the four header and content files. DetailsText builds the details file as "Name: value" lines,
 * and that file is written last. Each write goes through WriteFileAtomically, and the first
 * failure stops WriteLogTransaction and is returned.
 */
#include "LogFolderWriter.h"

#include <fstream>
#include <string_view>
#include <system_error>

#include "LogFolderFiles.h"

namespace fs = std::filesystem;

namespace {

std::string SingleLine(std::string value) {
    for (char& c : value) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return value;
}

std::string DetailsText(const ReplayTransaction& t) {
    const bool hasResponse = !t.ResponseHeader.empty();
    // Example: a failed connection with no response header records the request's sizes.
    const int32_t contentSize = hasResponse ? t.ResponseContentSize : t.RequestContentSize;
    const int32_t decompressedSize =
        hasResponse ? t.ResponseDecompressedSize : t.RequestDecompressedSize;
    std::string text;
    auto line = [&text](std::string_view name, const std::string& value) {
        text.append(name).append(": ").append(SingleLine(value)).append("\n");
    };
    line("Url", t.Url);
    line("Status", t.Status);
    line("UserName", t.UserName);
    line("AppName", t.AppName);
    line("IpAddr", t.IpAddr);
    line("Is64Bit", std::to_string(t.Is64Bit));
    line("IsClient", std::to_string(t.IsClient));
    line("ContentSize", std::to_string(contentSize));
    line("DecompressedSize", std::to_string(decompressedSize));
    line("Times", FormatSixTimes(t.Times));
    return text;
}

// Writes bytes to folder/name through a temporary file and a rename.
LogWriteResult WriteFileAtomically(const fs::path& folder, const std::string& name,
                                   std::string_view bytes) {
    const fs::path target = folder / name;
    const fs::path temporary = folder / ("." + name + ".tmp");
    {
        // The stream is checked after close, so a failed open, write or flush all land in one
        // branch, which removes the partial temporary file.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out) {
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            out.close();
        }
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return {false, "cannot write " + target.string()};
        }
    }
    std::error_code error;
    // std::filesystem::rename replaces an existing file at the target.
    fs::rename(temporary, target, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return {false, "cannot rename into " + target.string() + ": " + error.message()};
    }
    return {};
}

LogWriteResult WriteOrRemove(const fs::path& folder, uint32_t id, LogFile file,
                             const std::string& bytes) {
    const std::string name = LogFileName(id, file);
    if (!bytes.empty()) {
        return WriteFileAtomically(folder, name, bytes);
    }
    std::error_code error;
    // Removing a file that does not exist is not an error: remove with an error code just returns
    // false.
    fs::remove(folder / name, error);
    if (error) {
        return {false, "cannot remove " + (folder / name).string() + ": " + error.message()};
    }
    return {};
}

}  // namespace

LogWriteResult WriteLogTransaction(const fs::path& folder, const ReplayTransaction& t) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        return {false, "cannot create " + folder.string() + ": " + error.message()};
    }
    // A reader replays a body only after its header, so a body without one is not kept.
    static const std::string kNone;
    // A part whose header is empty is paired with the empty kNone, so its body file is removed
    // instead of written.
    const struct {
        LogFile File;
        const std::string* Bytes;
    } parts[] = {
        {LogFile::RequestHeader, &t.RequestHeader},
        {LogFile::RequestContent, t.RequestHeader.empty() ? &kNone : &t.RequestBody},
        {LogFile::ResponseHeader, &t.ResponseHeader},
        {LogFile::ResponseContent, t.ResponseHeader.empty() ? &kNone : &t.ResponseBody},
    };
    // The first failing part stops the loop before the details file is written.
    for (const auto& part : parts) {
        LogWriteResult result = WriteOrRemove(folder, t.Id, part.File, *part.Bytes);
        if (!result.Ok) {
            return result;
        }
    }
    return WriteFileAtomically(folder, LogFileName(t.Id, LogFile::Details), DetailsText(t));
}
