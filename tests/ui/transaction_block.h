// The timing block of an outgoing transaction, for the capture path's tests: sent from start
// (one millisecond), received from start + 2 until end (0: not finished yet); the connect phase
// never counts.
#pragma once

#include <cstdint>

#include "TransactionTimes.h"

inline TransactionTimes Block(int64_t start, int64_t end) {
    TransactionTimes t;
    t.SendFirst = 1;
    t.ExcludeConnect = 1;
    t.SendStart = start;
    t.SendEnd = start + 1;
    t.ReceiveStart = start + 2;
    t.ReceiveEnd = end;
    return t;
}
