// Writes transactions into a log folder, as the engine's logger does.
#pragma once

#include <filesystem>
#include <string>

#include "ReplayTransaction.h"

struct LogWriteResult {
    bool Ok = true;
    std::string Error;
};

// Writes the files of one transaction into folder, creating the folder when it is missing. Header
// and content files are written only when they have bytes, and files of an earlier transaction
// with the same id that this one lacks are removed.
//
// The details file carries one set of sizes: the response's when there is a response header, else
// the request's. Values are single lines, so line breaks inside them become spaces; a reader
// trims them, so white space at either end of a value does not come back.
//
// Every file is written under a temporary name (starting with "." so that no reader takes it for a
// transaction) and then renamed into place, the details file last: a reader that finds a details
// file finds it whole, and the other files of its id with it.
LogWriteResult WriteLogTransaction(const std::filesystem::path& folder,
                                   const ReplayTransaction& transaction);
