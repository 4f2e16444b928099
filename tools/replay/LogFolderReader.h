// Reads log folders back into transactions for the replay engine, through the program's own
// log-folder reader (LogImporter.h), so that a folder replays as it imports.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "LogImporter.h"
#include "ReplayTransaction.h"

struct LogFolderContents {
    bool Ok = true;     // false: the folder itself could not be read
    std::string Error;  // why, when not Ok
    std::vector<ReplayTransaction> Transactions;
    // Ids left out because a file of theirs exists but could not be read (or is too large), and
    // subfolders that could not be listed. Missing files are not problems.
    std::vector<std::string> Problems;
};

// Every transaction of folder and its subfolders, in the order and with the values that
// ListLogFolder and ReadLogTransaction give. A transaction without a response header is a failed
// connection.
LogFolderContents ReadLogFolder(const std::filesystem::path& folder,
                                HeaderReading headers = HeaderReading::AsStored);
