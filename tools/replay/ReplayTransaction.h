// One transaction as the replay engine sends it on the "data" channel.
#pragma once

#include <cstdint>
#include <string>

#include "TransactionTimes.h"

struct ReplayTransaction {
    uint32_t Id = 0;
    std::string UserName;
    std::string AppName;  // the process name, without a " *64" or " *32" suffix
    int32_t Is64Bit = 0;
    int32_t IsClient = 0;
    std::string IpAddr;  // remote address and port joined by a colon
    std::string Url;

    std::string RequestHeader;  // raw header block
    std::string RequestBody;    // body bytes as the application sees them
    int32_t RequestContentSize = 0;
    int32_t RequestDecompressedSize = 0;

    std::string Status;  // status code as text
    std::string ResponseHeader;
    std::string ResponseBody;
    int32_t ResponseContentSize = 0;
    int32_t ResponseDecompressedSize = 0;

    // The complete block; the records of a transaction in flight carry only the times known by
    // then.
    TransactionTimes Times;

    // The connection failed: only a started and a failed record go out.
    bool Failed = false;
    // The engine filtered the transaction out: only a filtered record goes out.
    bool Filtered = false;

    bool operator==(const ReplayTransaction&) const = default;
};
