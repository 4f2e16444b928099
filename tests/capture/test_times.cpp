/*
 * Pins down how TransactionTimes derives its values: which start GetStartTime picks, how the end,
 * duration and waiting follow SendFirst, and that extreme times go through TimeDifference. It also
 * checks that the byte form keeps every byte across FromBytes, copy and ToBytes. The rest covers
 * the text helpers, the phase list in both directions, and CompareByStartTime as an ordering
 * std::stable_sort can use. Every case builds its own TransactionTimes by assigning fields, so the
 * cases share no state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "HttpItem.h"
#include "TransactionTimes.h"

namespace {

// One row of the start-time table: the flags and the two times that vary, with the start
// GetStartTime must return; MakeTimes fixes the send and receive times.
struct StartCase {
    const char* name;
    int32_t excludeConnect;
    // Nonzero measures the connect against SendStart, zero against ReceiveStart.
    int32_t sendFirst;
    int64_t connectStart;
    // A connect earlier than this never counts; one equal to it does.
    int64_t sessionStart;
    int64_t expectedStart;
};

// Data phases: send at 5000, receive at 7000, so each case shows which one was picked.
TransactionTimes MakeTimes(const StartCase& c) {
    TransactionTimes t;
    t.ExcludeConnect = c.excludeConnect;
    t.SendFirst = c.sendFirst;
    t.ConnectStart = c.connectStart;
    t.SessionStart = c.sessionStart;
    t.SendStart = 5000;
    t.SendEnd = 5100;
    t.ReceiveStart = 7000;
    t.ReceiveEnd = 7500;
    return t;
}

// The rows add up to one rule: a connect counts when it is not excluded, not before SessionStart,
// and less than 1000 ms before the base start. For example, 5000 - 4001 = 999 counts and gives
// 4001, while 5000 - 4000 = 1000 falls back to 5000. Any nonzero excludeConnect, 1 or 7, excludes
// it.
TEST(TransactionTimesTest, StartTimeRules) {
    const StartCase cases[] = {
        {"connect 800 ms before the send counts", 0, 1, 4200, 0, 4200},
        {"connect exactly 1000 ms before does not count", 0, 1, 4000, 0, 5000},
        {"connect 999 ms before counts", 0, 1, 4001, 0, 4001},
        {"connect after the send start (negative difference) counts", 0, 1, 6000, 0, 6000},
        {"connect before the session's first time does not count", 0, 1, 4200, 4500, 5000},
        {"connect equal to the session's first time counts", 0, 1, 4500, 4500, 4500},
        {"excluded connect never counts", 1, 1, 4200, 0, 5000},
        {"excluded connect after the send never counts", 7, 1, 6000, 0, 5000},
        {"receive first: the receive start", 0, 0, 0, 1, 7000},
        {"receive first with a close connect", 0, 0, 6500, 0, 6500},
        {"receive first, connect too early", 0, 0, 6000, 0, 7000},
        {"unknown connect time 0 within a second of an early send", 0, 1, 0, 0, 5000},
    };
    for (const StartCase& c : cases) {
        EXPECT_EQ(MakeTimes(c).GetStartTime(), c.expectedStart) << c.name;
    }
}

TEST(TransactionTimesTest, EndAndDurationFollowTheDirection) {
    TransactionTimes t;
    t.SendStart = 100;
    t.SendEnd = 200;
    t.ReceiveStart = 300;
    t.ReceiveEnd = 450;
    // Without this, the zero ConnectStart lies 100 ms before SendStart and not before the zero
    // SessionStart, so it would count and make the start 0.
    t.ExcludeConnect = 1;

    t.SendFirst = 1;
    // Send first: the end is ReceiveEnd, and 450 - 100 = 350.
    EXPECT_EQ(t.GetEndTime(), 450);
    EXPECT_EQ(t.GetDurationMs(), 350);

    t.SendFirst = 0;
    // Receive first: the end is SendEnd 200 and the start is ReceiveStart 300, so the duration 200
    // - 300 is negative and not clamped.
    EXPECT_EQ(t.GetEndTime(), 200);
    EXPECT_EQ(t.GetDurationMs(), 200 - 300);
}

TEST(TransactionTimesTest, UnfinishedTransactionHasNegativeDuration) {
    TransactionTimes t;
    t.SendFirst = 1;
    t.ExcludeConnect = 1;
    t.SendStart = 5000;
    // ReceiveEnd is still 0, so the end is 0 and the duration is 0 - 5000.
    EXPECT_EQ(t.GetEndTime(), 0);
    EXPECT_EQ(t.GetDurationMs(), -5000);
}

TEST(TransactionTimesTest, ExtremeTimesFromACorruptFileDoNotOverflow) {
    // Under the sanitizer build a plain signed subtraction here would abort the test.
    TransactionTimes t;
    t.SendFirst = 1;
    t.SendStart = INT64_MIN;
    t.ConnectStart = INT64_MAX;
    t.ReceiveEnd = INT64_MAX;
    t.ReceiveStart = INT64_MIN;
    t.SendEnd = INT64_MAX;
    (void)t.GetStartTime();
    // Each derived value, the start included, must equal TimeDifference on the same extremes.
    // TimeDifference(INT64_MIN, 1) is expected to be INT64_MAX, which is the difference taken
    // modulo 2^64.
    EXPECT_EQ(t.GetDurationMs(), TimeDifference(INT64_MAX, t.GetStartTime()));
    EXPECT_EQ(t.GetWaitingMs(), TimeDifference(INT64_MIN, INT64_MAX));
    EXPECT_EQ(TimeDifference(INT64_MIN, 1), INT64_MAX);
}

TEST(TransactionTimesTest, DefaultIsEightyZeroBytes) {
    const TransactionTimes t;
    uint8_t bytes[TransactionTimes::kSize];
    // Filling with 0xCC first makes any byte that ToBytes leaves unwritten fail the check.
    std::memset(bytes, 0xCC, sizeof bytes);
    t.ToBytes(bytes);
    for (uint8_t b : bytes) ASSERT_EQ(b, 0);
}

TEST(TransactionTimesTest, WireLayoutKeepsEngineBytes) {
    uint8_t bytes[TransactionTimes::kSize];
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(0x10 + i);
    const TransactionTimes t = TransactionTimes::FromBytes(bytes);

    auto le32 = [&](size_t at) {
        int32_t v;
        std::memcpy(&v, bytes + at, 4);
        return v;
    };
    auto le64 = [&](size_t at) {
        int64_t v;
        std::memcpy(&v, bytes + at, 8);
        return v;
    };
    EXPECT_EQ(t.ExcludeConnect, le32(8));
    // The byte at offset i holds 0x10 + i, so bytes 0x1C to 0x1F read little-endian put SendFirst
    // at offset 12.
    EXPECT_EQ(t.SendFirst, 0x1F1E1D1C);
    EXPECT_EQ(t.ConnectStart, le64(24));
    EXPECT_EQ(t.ReceiveEnd, le64(64));
    // Its lowest byte is 0x58, so SessionStart starts at offset 72.
    EXPECT_EQ(t.SessionStart, 0x5F5E5D5C5B5A5958);

    uint8_t copy[TransactionTimes::kSize] = {};
    const TransactionTimes assigned = t;
    assigned.ToBytes(copy);
    EXPECT_EQ(std::memcmp(copy, bytes, sizeof bytes), 0)
        << "the uninterpreted engine bytes must survive a copy";
}

TEST(TransactionTimesTest, SixTimeText) {
    TransactionTimes t;
    t.ConnectStart = 1;
    t.ConnectEnd = -2;
    t.SendStart = 30000000000;
    t.SendEnd = 0;
    t.ReceiveStart = INT64_MIN;
    t.ReceiveEnd = INT64_MAX;
    t.SessionStart = 99;  // not part of the text
    // The six times in phase order, joined by colons, in full signed decimal; SessionStart is left
    // out.
    EXPECT_EQ(FormatSixTimes(t), "1:-2:30000000000:0:-9223372036854775808:9223372036854775807");
}

TEST(TransactionTimesTest, PhasesAndTheirOrder) {
    TransactionTimes t;
    t.ConnectStart = 10;
    t.ConnectEnd = 15;
    t.SendStart = 20;
    t.SendEnd = 27;
    t.ReceiveStart = 40;
    t.ReceiveEnd = 51;

    t.SendFirst = 1;
    // Client order: Connecting 15-10=5, Sending 27-20=7, Waiting 40-27=13, Receiving 51-40=11.
    const auto client = GetTransactionPhases(t, 1);
    const char* clientOrder[] = {"Connecting", "Sending", "Waiting", "Receiving"};
    const int64_t clientMs[] = {5, 7, 13, 11};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(client[i].Label, clientOrder[i]);
        EXPECT_EQ(client[i].Ms, clientMs[i]) << clientOrder[i];
    }

    // Receive first: waiting is from the end of receiving to the start of sending.
    t.SendFirst = 0;
    // SendStart moves past ReceiveEnd 51, so Waiting is 60-51=9 and Sending is 64-60=4.
    t.SendStart = 60;
    t.SendEnd = 64;
    const auto server = GetTransactionPhases(t, 0);
    const char* serverOrder[] = {"Connecting", "Receiving", "Waiting", "Sending"};
    const int64_t serverMs[] = {5, 11, 9, 4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(server[i].Label, serverOrder[i]);
        EXPECT_EQ(server[i].Ms, serverMs[i]) << serverOrder[i];
    }
}

TEST(TransactionTimesTest, WaitingText) {
    EXPECT_EQ(FormatWaitingText(0), "no waiting");
    // Zero and negative waits read the same; values beyond 32 bits print in full.
    EXPECT_EQ(FormatWaitingText(-3), "no waiting");
    EXPECT_EQ(FormatWaitingText(1), "1 ms");
    EXPECT_EQ(FormatWaitingText(12345678901), "12345678901 ms");
}

TEST(TransactionTimesTest, CompareByStartTimeIsStrictAndStable) {
    std::vector<std::unique_ptr<HttpItem>> owned;
    std::vector<HttpItem*> items;
    const int64_t starts[] = {300, 100, 200, 100, 300, 50};
    for (size_t i = 0; i < std::size(starts); ++i) {
        auto item = std::make_unique<HttpItem>();
        item->Id = static_cast<uint32_t>(i);
        item->Times.SendFirst = 1;
        item->Times.ExcludeConnect = 1;
        item->Times.SendStart = starts[i];
        items.push_back(item.get());
        owned.push_back(std::move(item));
    }
    // Equal starts compare false both ways, as a strict weak ordering requires.
    EXPECT_FALSE(CompareByStartTime(items[1], items[3]));
    EXPECT_FALSE(CompareByStartTime(items[3], items[1]));
    EXPECT_TRUE(CompareByStartTime(*items[5], *items[1]));

    std::stable_sort(items.begin(), items.end(),
                     [](const HttpItem* a, const HttpItem* b) { return CompareByStartTime(a, b); });
    std::vector<uint32_t> ids;
    for (const HttpItem* item : items) ids.push_back(item->Id);
    // stable_sort keeps ties in input order: 1 before 3 at 100, and 0 before 4 at 300.
    EXPECT_EQ(ids, (std::vector<uint32_t>{5, 1, 3, 2, 0, 4}));
}

}  // namespace
