// Session files (".hds"): a 44-byte header with the session counters, then one HttpItem record
// per transaction (HttpItem::Serialize). Integers are little-endian, with no gaps.
//
//   offset  0  int32  magic 0xAC17
//           4  int32  version 8
//           8  uint32 item count
//          12  int32  filtered count
//          16  int32  bytes sent
//          20  int32  bytes received
//          24  int64  first time (ms)
//          32  int64  last time (ms)
//          40  int32  tree mode of the flat grid (0 list, 1 tree)
//          44         the item records
//
// Loading reads and checks the whole file before it hands anything over, so a caller can keep
// its current session until it knows the new one is whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "HttpItem.h"

inline constexpr int32_t kSessionMagic = 0xAC17;
inline constexpr int32_t kSessionVersion = 8;
inline constexpr size_t kSessionHeaderSize = 44;

struct SessionFileHeader {
    uint32_t ItemCount = 0;
    int32_t FilteredCount = 0;
    int32_t BytesSent = 0;
    int32_t BytesReceived = 0;
    int64_t FirstTime = 0;
    int64_t LastTime = 0;
    int32_t TreeMode = 0;
};

// Called with the records done and the total; returning false stops the save or the load.
using SessionProgress = std::function<bool(size_t done, size_t total)>;

struct SessionSaveResult {
    bool Ok = true;
    bool Cancelled = false;
    std::string Error;
};

// Writes the header (its ItemCount replaced by the number of items) and every item's record.
SessionSaveResult SaveSession(std::ostream& out, SessionFileHeader header,
                              const std::vector<HttpItem*>& items,
                              const SessionProgress& progress = {});

struct SessionLoadResult {
    bool Ok = false;
    bool Cancelled = false;
    std::string Error;  // why the file was refused, for the user
    SessionFileHeader Header;
    // Only when Ok: every record of the file, in file order, Id i for the i-th (from 1).
    std::vector<std::unique_ptr<HttpItem>> Items;
};

// Reads a whole session file. Refuses a file that is empty, has another magic or version, claims
// more records than its bytes can hold, or ends inside a record; trailing bytes after the last
// record are ignored. With bodyFolder set the bodies go to block files there, as live ones do
// (PacketBlocks::SetFolder), and leave resident memory as their blocks fill; the headers go to
// block files there that stay resident, as live ones do. A body or header the disk has no room
// for stays in memory.
SessionLoadResult LoadSession(std::istream& in, const SessionProgress& progress = {},
                              const std::string& bodyFolder = {});

// LoadSession of the file at path ("The file cannot be opened." when it cannot be). The long
// bodies are read on a thread of their own meanwhile, straight from the file to their blocks;
// a file that shrinks while it is read is refused.
SessionLoadResult LoadSessionFile(const std::string& path, const SessionProgress& progress = {},
                                  const std::string& bodyFolder = {});
