// Synthetic traffic for tests, benchmarks and the demo: believable transactions, the same ones
// for the same seed on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ReplayTransaction.h"

struct TrafficOptions {
    uint64_t Seed = 1;
    size_t Count = 100;
    uint32_t FirstId = 1;
    int64_t StartMs = 1700000000000;  // the first connect, on the engine's millisecond clock
    // Bodies are made about this many bytes long at most (0: no limit), so that a million
    // transactions fit in memory; the rest of the mix stays as it is.
    size_t MaxBodySize = 0;
};

// A mix of outgoing requests from a few processes to a few hosts: mostly GETs of pages, scripts,
// styles, images and JSON, some POSTs and PUTs with bodies, redirects, 304s, client and server
// errors. About one in twelve has a body longer than one record (up to 200 KB), about one in
// twenty-five fails to connect. Start times advance through the list; about one in three
// transactions reuses a connection and so has no connect phase.
std::vector<ReplayTransaction> GenerateTraffic(const TrafficOptions& options);
