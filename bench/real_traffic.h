// The real captures (the shared HAR files) repeated under new ids and times, and the live path
// that decodes their channel records into an item store, for the benchmarks that need a session
// of a hundred thousand transactions.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "CaptureStore.h"
#include "HarReader.h"
#include "HttpReader.h"
#include "ReplayRecords.h"

// The real captures, one after another 10 ms apart, each under its own id.
inline std::vector<ReplayTransaction> RealTraffic(size_t count) {
    namespace fs = std::filesystem;
    std::vector<ReplayTransaction> captured;
    for (const auto& entry : fs::directory_iterator(fs::path(TW_SHARED_DATA_DIR) / "har")) {
        if (entry.path().extension() != ".har") continue;
        HarContents har = ReadHarFile(entry.path());
        for (ReplayTransaction& t : har.Transactions)
            if (!t.Failed && !t.Filtered) captured.push_back(std::move(t));
    }
    std::vector<ReplayTransaction> out;
    out.reserve(count);
    for (size_t i = 0; i < count && !captured.empty(); ++i) {
        ReplayTransaction t = captured[i % captured.size()];
        t.Id = static_cast<uint32_t>(i + 1);
        const int64_t shift = 1700000000000 + static_cast<int64_t>(i) * 10 - t.Times.GetStartTime();
        for (int64_t* f : {&t.Times.ConnectStart, &t.Times.ConnectEnd, &t.Times.SendStart,
                           &t.Times.SendEnd, &t.Times.ReceiveStart, &t.Times.ReceiveEnd})
            if (*f != 0) *f += shift;
        out.push_back(std::move(t));
    }
    return out;
}

// The live path: every record of every transaction decoded into the store, as the reader does.
inline void FeedLive(const std::vector<ReplayTransaction>& traffic, CaptureStore& store) {
    auto record = std::make_unique<ChannelRecord>();
    for (const ReplayTransaction& t : traffic) {
        for (const ReplayRecord& r : BuildRecords(t).Records) {
            record->Id = store.LiveId(r.Id);
            record->Kind = r.Kind;
            record->DataLength = static_cast<int32_t>(r.Payload.size());
            record->ChunkNumber = record->ChunkCount = 1;
            std::copy(r.Payload.begin(), r.Payload.end(), record->Data);
            HttpReader::DecodeRecord(*record, &store);
        }
    }
}
