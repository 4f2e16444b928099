// The one reader of log folders: the engine's logger writes five files per transaction (see
// LogFolderFiles.h), and this reads them back, either as plain transactions (the replay tools) or
// replayed through an HttpReaderEvents sink exactly as if the records had come from the channel
// (Import Logs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "HttpReaderEvents.h"
#include "TransactionTimes.h"

// How header files are read. AsStored keeps their bytes, so that an imported or replayed header
// is the one that was captured. TextMode reads them as a text-mode reader on the engine's platform
// does: each CR LF becomes LF and a byte 0x1A ends the text.
enum class HeaderReading { AsStored, TextMode };

// Everything the files of one transaction hold.
struct LogTransaction {
    uint32_t Id = 0;
    std::string Url;
    std::string Status;
    std::string UserName;
    std::string AppName;  // without the " *64" or " *32" suffix
    std::string IpAddr;
    int32_t Is64Bit = 0;
    int32_t IsClient = 0;
    TransactionTimes Times;
    std::string RequestHeader;
    std::string RequestBody;
    int32_t RequestContentSize = 0;
    int32_t RequestDecompressedSize = 0;
    std::string ResponseHeader;
    std::string ResponseBody;
    int32_t ResponseContentSize = 0;
    int32_t ResponseDecompressedSize = 0;
};

struct LogEntry {
    std::filesystem::path Folder;
    uint32_t Id = 0;
};

struct LogFolderListing {
    bool Ok = true;     // false: the folder itself could not be read
    std::string Error;  // why, when not Ok
    std::vector<LogEntry> Entries;
    std::vector<std::string> Problems;  // subfolders that could not be listed or were links
};

// The transactions of folder and, depth first, of its subfolders (symbolic links to folders are
// not followed, and named in Problems): in each folder the ids that have any of the five files,
// in ascending order as the engine counted them (the int32 sign included), then the subfolders
// in name order. A file not named as the engine names them is not a transaction file.
LogFolderListing ListLogFolder(const std::filesystem::path& folder);

// Reads the files of one transaction. Nothing, with a line in problems saying which file and
// why, when it has no details file, or when a file of it exists but cannot be read, is too large,
// is a symbolic or a hard link (never followed: either could be any file of the machine), or
// belongs to another account than this one, root or the folder's owner.
//
// The details file carries one set of sizes and times. The sizes are those of the response when
// a response header was logged, else those of the request; the side they do not belong to takes
// its sizes from its own body file. A client connection sends first (SendFirst), so that start
// and end are the send and receive phases of an outgoing request. A missing header file leaves
// that side empty, and its body is read only when its header is there.
std::optional<LogTransaction> ReadLogTransaction(const std::filesystem::path& folder, uint32_t id,
                                                 HeaderReading headers,
                                                 std::vector<std::string>& problems);

// The events the channel would have delivered for t: request header and request packets, then
// response header and response packets, each part only when its header is there, except that a
// response whose request was not logged gets a request event with an empty header (a reader
// makes the transaction's item from it). Packets are at most one channel record (32768 bytes),
// as in live capture.
void ReplayLogTransaction(const LogTransaction& t, HttpReaderEvents& sink);

struct LogImportResult {
    bool Ok = true;  // false: the folder could not be read at all
    std::string Error;
    size_t Found = 0;     // transactions listed
    size_t Imported = 0;  // transactions replayed
    bool Cancelled = false;
    std::vector<std::string> Problems;  // what was left out and why, one line each
};

class LogImporter final {
public:
    explicit LogImporter(HttpReaderEvents* sink, HeaderReading headers = HeaderReading::AsStored);
    LogImporter(const LogImporter&) = delete;
    LogImporter& operator=(const LogImporter&) = delete;

    LogImportResult Import(const std::filesystem::path& folder);
    // The listed transactions in the order they started (listing order among equal starts); for
    // a caller that looked at the listing first. A transaction with neither header is left out
    // as a problem: it would show as nothing.
    LogImportResult Import(const LogFolderListing& listing);

    // Called after each transaction with the number done and the total, and with 0 done now and
    // then while the start times are read first; returning false stops the import there (the
    // transactions replayed so far stay replayed).
    std::function<bool(size_t done, size_t total)> Progress;

private:
    HttpReaderEvents* Sink;
    HeaderReading m_headers;
};
