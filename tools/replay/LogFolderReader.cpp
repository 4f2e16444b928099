/*
 * Adapts the log-folder import path to replay. ReadLogFolder lists the folder, reads each listed
 * transaction, and converts each one read into a ReplayTransaction, carrying the listing's status
 * and problems along.
 */
#include "LogFolderReader.h"

namespace {

ReplayTransaction ToReplay(LogTransaction&& l) {
    ReplayTransaction t;
    t.Id = l.Id;
    t.UserName = std::move(l.UserName);
    t.AppName = std::move(l.AppName);
    t.Is64Bit = l.Is64Bit;
    t.IsClient = l.IsClient;
    t.IpAddr = std::move(l.IpAddr);
    t.Url = std::move(l.Url);
    t.RequestHeader = std::move(l.RequestHeader);
    t.RequestBody = std::move(l.RequestBody);
    t.RequestContentSize = l.RequestContentSize;
    t.RequestDecompressedSize = l.RequestDecompressedSize;
    t.Status = std::move(l.Status);
    t.ResponseHeader = std::move(l.ResponseHeader);
    t.ResponseBody = std::move(l.ResponseBody);
    t.ResponseContentSize = l.ResponseContentSize;
    t.ResponseDecompressedSize = l.ResponseDecompressedSize;
    t.Times = l.Times;
    // In a log transaction, an empty response header is the only sign of a failed connection.
    t.Failed = t.ResponseHeader.empty();
    return t;
}

}  // namespace

LogFolderContents ReadLogFolder(const std::filesystem::path& folder, HeaderReading headers) {
    LogFolderContents contents;
    LogFolderListing listing = ListLogFolder(folder);
    contents.Ok = listing.Ok;
    contents.Error = std::move(listing.Error);
    contents.Problems = std::move(listing.Problems);
    for (const LogEntry& entry : listing.Entries) {
        // Entries that read to nothing are skipped; the reader is handed contents.Problems to add
        // to.
        if (auto t = ReadLogTransaction(entry.Folder, entry.Id, headers, contents.Problems)) {
            contents.Transactions.push_back(ToReplay(std::move(*t)));
        }
    }
    return contents;
}
