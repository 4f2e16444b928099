// Reads log folders back into transactions for the replay engine.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "ReplayTransaction.h"

// How header files are read. AsStored keeps their bytes, so a replayed header is the one that was
// captured. TextMode reads them as a text-mode reader on the engine's platform does (each CR LF
// becomes LF and a byte 0x1A ends the text), which is what an import of the same folder shows.
enum class HeaderReading { AsStored, TextMode };

struct LogFolderContents {
    bool Ok = true;     // false: the folder itself could not be read
    std::string Error;  // why, when not Ok
    std::vector<ReplayTransaction> Transactions;
    // Ids left out because a file of theirs exists but could not be read (or is too large), and
    // subfolders that could not be listed. Missing files are not problems.
    std::vector<std::string> Problems;
};

// Reads every transaction of folder and, depth first, of its subfolders (symbolic links to folders
// are not followed). In each folder the transactions come in ascending id order, then the
// subfolders in name order. A file whose name does not start with a decimal id and "_" is ignored.
//
// Per id: without a details file nothing is read. The details file gives both the request and the
// response its one set of sizes, and its times; SendFirst is set for a client connection, so that
// start and end are the send and receive phases of an outgoing request. A missing header file
// leaves that side empty, and its body is read only when its header is there. A transaction
// without a response header is a failed connection.
LogFolderContents ReadLogFolder(const std::filesystem::path& folder,
                                HeaderReading headers = HeaderReading::AsStored);
