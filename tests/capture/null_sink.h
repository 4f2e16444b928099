// A reader sink that takes every event and keeps nothing: for tests and benchmarks where only
// the channel's side matters.
#pragma once

#include "HttpReaderEvents.h"

// Every override has an empty body, so filtering, connection start, finish and failure, headers
// and content packets are all accepted and dropped. The sink holds no state and keeps no content
// pointer past the call, so one instance can take any number of events in any order.
class NullSink final : public HttpReaderEvents {
public:
    void OnFiltered(uint32_t, const std::string&, const std::string&, int32_t, int32_t,
                    const std::string&) override {}
    void OnConnectionStarted(uint32_t, const std::string&, const std::string&, int32_t, int32_t,
                             const std::string&, const TransactionTimes&) override {}
    void OnConnectionFinished(uint32_t, const TransactionTimes&) override {}
    void OnConnectionFailed(uint32_t, const TransactionTimes&) override {}
    void OnRequestHeader(uint32_t, const std::string&, const std::string&, int32_t, int32_t,
                         const std::string&, const std::string&, const std::string&, int32_t,
                         int32_t, const TransactionTimes&) override {}
    void OnRequestContentPacket(uint32_t, const uint8_t*, int32_t) override {}
    void OnResponseHeader(uint32_t, const std::string&, const std::string&, int32_t, int32_t,
                          const TransactionTimes&) override {}
    void OnResponseContentPacket(uint32_t, const uint8_t*, int32_t) override {}
};
