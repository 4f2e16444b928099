/*
 * Derives a transaction's timing from its raw stamps. The start and end depend on whether the send
 * came first, and phase lengths and the waiting gap are differences of stamps. The struct
 * round-trips as kSize raw bytes.
 */
#include "TransactionTimes.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

int64_t TimeDifference(int64_t later, int64_t earlier) {
    // Subtracting as uint64 wraps instead of overflowing a signed value, so any two stamps give a
    // defined difference.
    return static_cast<int64_t>(static_cast<uint64_t>(later) - static_cast<uint64_t>(earlier));
}

int64_t TransactionTimes::GetStartTime() const {
    int64_t start = SendFirst != 0 ? SendStart : ReceiveStart;
    // Only the upper bound is checked, so a connect stamped after the data phase (a negative
    // difference) also becomes the start.
    if (ExcludeConnect == 0 && ConnectStart >= SessionStart &&
        TimeDifference(start, ConnectStart) < 1000) {
        // For example, start 5000 and connect 4200 give 800, below 1000, so the start becomes
        // 4200. A connect at 3000 gives 2000 and is left out.
        start = ConnectStart;
    }
    return start;
}

int64_t TransactionTimes::GetEndTime() const { return SendFirst != 0 ? ReceiveEnd : SendEnd; }

int64_t TransactionTimes::GetDurationMs() const {
    return TimeDifference(GetEndTime(), GetStartTime());
}

int64_t TransactionTimes::GetWaitingMs() const {
    return SendFirst != 0 ? TimeDifference(ReceiveStart, SendEnd)
                          : TimeDifference(SendStart, ReceiveEnd);
}

TransactionTimes TransactionTimes::FromBytes(const uint8_t* bytes) {
    TransactionTimes times;
    std::memcpy(&times, bytes, kSize);
    return times;
}

void TransactionTimes::ToBytes(uint8_t* out) const { std::memcpy(out, this, kSize); }

std::string FormatSixTimes(const TransactionTimes& t) {
    // Each int64 needs at most 20 characters ("-9223372036854775808"). Twenty-one each plus six
    // covers the five colons and the terminator.
    char text[6 * 21 + 6];
    std::snprintf(
        text, sizeof text, "%" PRId64 ":%" PRId64 ":%" PRId64 ":%" PRId64 ":%" PRId64 ":%" PRId64,
        t.ConnectStart, t.ConnectEnd, t.SendStart, t.SendEnd, t.ReceiveStart, t.ReceiveEnd);
    return text;
}

std::array<TransactionPhase, 4> GetTransactionPhases(const TransactionTimes& t, int isClient) {
    const TransactionPhase connecting{"Connecting", t.GetConnectingMs()};
    const TransactionPhase sending{"Sending", t.GetSendingMs()};
    const TransactionPhase waiting{"Waiting", t.GetWaitingMs()};
    const TransactionPhase receiving{"Receiving", t.GetReceivingMs()};
    // A server receives before it sends, so its order swaps sending and receiving.
    if (isClient != 0) return {connecting, sending, waiting, receiving};
    return {connecting, receiving, waiting, sending};
}

std::string FormatWaitingText(int64_t waitingMs) {
    if (waitingMs <= 0) return "no waiting";
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64 " ms", waitingMs);
    return text;
}
