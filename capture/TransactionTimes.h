// The 80-byte timing block the engine sends with every connection and header record.
//
// The block travels unchanged through the channel records, the session files and the log folders,
// so its layout is fixed byte for byte (little-endian) and the two runs of engine bytes that this
// program does not interpret are kept and copied as they came. A time of 0 means "not yet known";
// an end time of 0 marks an unfinished transaction.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

// later - earlier in 64-bit two's complement; wraps instead of overflowing on corrupt input.
int64_t TimeDifference(int64_t later, int64_t earlier);

struct TransactionTimes {
    static constexpr size_t kSize = 80;

    uint8_t EngineData1[8] = {};  // engine's own, not interpreted
    int32_t ExcludeConnect = 0;   // non-zero: the connect phase never counts as the start
    int32_t SendFirst = 0;        // non-zero: sending comes before receiving (outgoing request)
    uint8_t EngineData2[8] = {};  // engine's own, not interpreted
    int64_t ConnectStart = 0;
    int64_t ConnectEnd = 0;
    int64_t SendStart = 0;
    int64_t SendEnd = 0;
    int64_t ReceiveStart = 0;
    int64_t ReceiveEnd = 0;
    int64_t SessionStart = 0;  // the session's first time; an input of the start rule

    // Start of the transaction: the first data phase, or the connect start when the connection
    // was opened for it (less than a second before, and not before the session began).
    int64_t GetStartTime() const;
    int64_t GetEndTime() const;
    // End minus start, unclamped: an unfinished transaction (end 0) gives a negative value.
    int64_t GetDurationMs() const;

    int64_t GetConnectingMs() const { return TimeDifference(ConnectEnd, ConnectStart); }
    int64_t GetSendingMs() const { return TimeDifference(SendEnd, SendStart); }
    int64_t GetReceivingMs() const { return TimeDifference(ReceiveEnd, ReceiveStart); }
    int64_t GetWaitingMs() const;

    // The wire form: exactly kSize bytes, little-endian.
    static TransactionTimes FromBytes(const uint8_t* bytes);
    void ToBytes(uint8_t* out) const;

    bool operator==(const TransactionTimes&) const = default;
};

static_assert(std::endian::native == std::endian::little,
              "the timing block is copied as raw little-endian bytes");
static_assert(sizeof(TransactionTimes) == TransactionTimes::kSize);
static_assert(offsetof(TransactionTimes, EngineData1) == 0);
static_assert(offsetof(TransactionTimes, ExcludeConnect) == 8);
static_assert(offsetof(TransactionTimes, SendFirst) == 12);
static_assert(offsetof(TransactionTimes, EngineData2) == 16);
static_assert(offsetof(TransactionTimes, ConnectStart) == 24);
static_assert(offsetof(TransactionTimes, ConnectEnd) == 32);
static_assert(offsetof(TransactionTimes, SendStart) == 40);
static_assert(offsetof(TransactionTimes, SendEnd) == 48);
static_assert(offsetof(TransactionTimes, ReceiveStart) == 56);
static_assert(offsetof(TransactionTimes, ReceiveEnd) == 64);
static_assert(offsetof(TransactionTimes, SessionStart) == 72);

// "ConnectStart:ConnectEnd:SendStart:SendEnd:ReceiveStart:ReceiveEnd" as signed decimals.
std::string FormatSixTimes(const TransactionTimes& times);

// One phase of a transaction as the timeline, tooltips and charts show it.
struct TransactionPhase {
    const char* Label;  // "Connecting", "Sending", "Waiting" or "Receiving"
    int64_t Ms;
};

// The four phases in display order: a client item (IsClient non-zero) lists Connecting, Sending,
// Waiting, Receiving; any other item Connecting, Receiving, Waiting, Sending.
std::array<TransactionPhase, 4> GetTransactionPhases(const TransactionTimes& times, int isClient);

// "no waiting" for a waiting time that is not positive, else "<ms> ms".
std::string FormatWaitingText(int64_t waitingMs);
