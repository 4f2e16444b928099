// Turns a transaction into the records the engine would write for it, in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "RecordKind.h"
#include "ReplayTransaction.h"

// The data area of one channel slot: no record payload may be longer.
inline constexpr size_t kMaxRecordPayload = 32768;

struct ReplayRecord {
    uint32_t Id = 0;
    RecordKind Kind = Filtered;
    std::vector<uint8_t> Payload;  // at most kMaxRecordPayload bytes
};

struct ReplayRecordList {
    std::vector<ReplayRecord> Records;
    // Header records must fit one slot whole. A header (or URL) too long for that is cut, at a line
    // end where possible; each cut is described here so that the caller can say so.
    std::vector<std::string> Cuts;
};

// A normal transaction: ConnectionStarted, RequestHeader, the request body in packets of at most
// 32768 bytes, ResponseHeader, the response packets, ConnectionFinished. A failed one:
// ConnectionStarted, its RequestHeader when it has one, ConnectionFailed. A filtered one:
// Filtered alone.
//
// Each record's timing block holds the times known when it is sent: the started record the
// connect phase, the request header also the send phase. The response header, the finished and
// the failed records carry the whole block: the desktop program takes a transaction's final times
// from its response header (the finished record only closes the connection), so a response
// header without its end would leave every item looking unfinished.
ReplayRecordList BuildRecords(const ReplayTransaction& transaction);
