// The grid exports' writers: the summary TSV file, the header text file and the response bodies
// as files, in time order or as a folder tree of hosts and URL paths. No Qt and no dialogs: the
// caller has chosen the file or folder, and hears about progress through a callback that may
// cancel. Every writer tells afterwards what it wrote and what it could not.
//
// The two text files are written in the text form the program has always written: every line
// feed becomes CR LF, no byte-order mark, cells as they came except that a tab or a line break
// inside a summary cell becomes a blank (it would start a new cell or row). They appear at their
// path only once complete; a failed or cancelled run leaves whatever was there.
//
// Body files are named from the host and the URL path, which come from the network and from
// session files: every name is made harmless before it reaches the file system (see
// SafeFileName), and the files are made through directory handles opened below the chosen
// folder without following links, so no name can lead outside it. A file already under a body's
// name is written over when it is a regular file of the user with no other name (an earlier
// export's), and otherwise removed and made anew, so that no link planted there is written
// through.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "HttpItem.h"

// Called between items with the number done and the total; false cancels the export.
using ExportProgress = std::function<bool(size_t done, size_t total)>;

struct ExportOutcome {
    bool Cancelled = false;
    // The file was put at its path (text exports), or the number of body files written.
    bool FileWritten = false;
    size_t FilesWritten = 0;
    // Bodies that could not be written, and the first few of them with the reason.
    size_t FilesFailed = 0;
    std::vector<std::string> Failures;
    // What stopped the export, when something did.
    std::string Error;

    bool Complete() const { return !Cancelled && FilesFailed == 0 && Error.empty(); }
};

// "ConnectStart:ConnectEnd:SendStart:SendEnd:ReceiveStart:ReceiveEnd" of the item's times.
std::string FormatTimings(const HttpItem& item);
// "." and the extension of the response's content type, ".log" without one.
std::string ContentFileExtension(const HttpItem& item);
// name with the extension appended, unless the extension's text (dot included, letter case
// counting) already occurs in name.
std::string AppendContentExtension(std::string name, std::string_view extension);

// The pieces of the URL path as the body exports walk them: the path without its leading "/"
// cut at every "/"; an empty piece (two slashes in a row) ends the walk with an empty name.
// name receives the last piece walked, folders the pieces before it.
void WalkContentPath(std::string_view path, std::vector<std::string>* folders, std::string* name);

// One name of the body exports (a host, a path piece or a file name with its extension) made
// safe for the file system: valid UTF-8; "/", "\", NUL and the other control characters and the
// characters Windows forbids in names (< > : " | ? *) become "_"; a final dot or blank becomes
// "_" (so "." and ".." never come through); a name Windows reserves for devices (CON, PRN, AUX,
// NUL, COM0-9, LPT0-9, with or without an extension) gets "_" in front; a name past 255 bytes
// is cut and marked with a hash of the whole name, keeping the last keepTail bytes (an
// extension) when they are short. An empty name stays empty.
std::string SafeFileName(std::string_view name, size_t keepTail = 0);

// summary.tsv: a heading line and one line per item, every cell followed by a tab.
ExportOutcome WriteSummaryTsv(const std::vector<HttpItem*>& items, const std::string& path,
                              const ExportProgress& progress = {});
// headers.txt: per item a bracketed line of user, application, address and timings, the request
// header lines, an empty line, the response header lines each after a tab, an empty line.
ExportOutcome WriteHeadersText(const std::vector<HttpItem*>& items, const std::string& path,
                               const ExportProgress& progress = {});
// Every response body into folder as "[n]name.ext", n the item's place (from 1) in start-time
// order; items without a body keep their number.
ExportOutcome WriteContentChronological(const std::vector<HttpItem*>& items,
                                        const std::string& folder,
                                        const ExportProgress& progress = {});
// Every response body into folder/host/path pieces/name.ext, in list order: a later item with
// the same host and path replaces an earlier one's file, so only the last of them is written
// (and counted in FilesWritten, which counts files).
ExportOutcome WriteContentStructure(const std::vector<HttpItem*>& items, const std::string& folder,
                                    const ExportProgress& progress = {});
