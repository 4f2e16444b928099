// Hands a replay record to a reader sink as the reader thread does: copied into a channel slot's
// buffer, then decoded. For tests and benchmarks that feed the item store without a channel.
#pragma once

#include <algorithm>

#include "HttpReader.h"
#include "QVNSharedMem.h"
#include "ReplayRecords.h"

inline void DecodeThroughSlot(const ReplayRecord& r, ChannelRecord& slot, HttpReaderEvents* sink) {
    slot.Id = r.Id;
    slot.Kind = r.Kind;
    slot.DataLength = static_cast<int32_t>(r.Payload.size());
    slot.ChunkNumber = slot.ChunkCount = 1;
    std::copy(r.Payload.begin(), r.Payload.end(), slot.Data);
    HttpReader::DecodeRecord(slot, sink);
}
