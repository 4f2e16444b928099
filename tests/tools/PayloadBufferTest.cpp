/*
 * Checks PayloadBuffer, one byte buffer that both builds records and parses them. Strings are a
 * 4-byte little-endian count followed by bytes without a terminator; integers and the timing block
 * are appended raw. Reads advance Position. A read that does not fit sets a sticky overrun flag,
 * leaves Position where it was and makes every later read fail. The buffer can parse from a copy
 * or in place. A seeded random test checks decoding against an independent 64-bit model of a
 * request header record.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "PayloadBuffer.h"
#include "RecordKind.h"
#include "TransactionTimes.h"

namespace {

// Copies only the bytes below Length, so unused capacity never enters a comparison.
std::vector<uint8_t> Bytes(const PayloadBuffer& buffer) {
    return std::vector<uint8_t>(buffer.Data, buffer.Data + buffer.Length);
}

// Copies the host representation of the value, used to build counts for hand-made payloads.
std::vector<uint8_t> Int32Bytes(int32_t value) {
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// These numbers identify record kinds on the wire, so changing one breaks records exchanged with
// the other side.
TEST(PayloadBufferTest, RecordKindsHaveTheirWireValues) {
    EXPECT_EQ(Filtered, 101);
    EXPECT_EQ(ConnectionStarted, 102);
    EXPECT_EQ(ConnectionFinished, 103);
    EXPECT_EQ(ConnectionFailed, 104);
    EXPECT_EQ(RequestHeader, 105);
    EXPECT_EQ(RequestContent, 106);
    EXPECT_EQ(ResponseHeader, 107);
    EXPECT_EQ(ResponseContent, 108);
    EXPECT_EQ(SettingsDocument, 109);
    EXPECT_EQ(CommandDocument, 110);
}

// 11 bytes in total: 4 count bytes, 3 letters, and -2 appended raw as FE FF FF FF.
TEST(PayloadBufferTest, StringIsLittleEndianCountThenBytesWithoutTerminator) {
    PayloadBuffer buffer;
    buffer.WriteString("abc");
    int32_t value = -2;
    buffer.Append(&value, 4);
    EXPECT_EQ(Bytes(buffer),
              (std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 'c', 0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(buffer.Position, 11);
    EXPECT_EQ(buffer.Length, 11);
}

// Each growth makes the capacity the needed length plus 1024. The first 10-byte append gives 1034,
// and 1024 more bytes reach exactly 1034 without growing. One more byte then needs 1035, so the
// capacity becomes 1035 + 1024 = 2059.
TEST(PayloadBufferTest, GrowsByTheAppendPlus1024AndKeepsEarlierBytes) {
    PayloadBuffer buffer;
    EXPECT_EQ(buffer.Capacity, 0);
    EXPECT_EQ(buffer.Data, nullptr);
    const std::string first(10, 'x');
    buffer.Append(first.data(), 10);
    EXPECT_EQ(buffer.Capacity, 10 + 1024);
    // Fills the first allocation exactly, then one byte more forces a second one.
    const std::string fill(1024, 'y');
    buffer.Append(fill.data(), 1024);
    EXPECT_EQ(buffer.Capacity, 1034);
    buffer.Append("z", 1);
    EXPECT_EQ(buffer.Capacity, 1034 + 1 + 1024);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.Data), buffer.Length), first + fill + "z");
    // The bytes past Length of a grown buffer are zero.
    for (int32_t i = buffer.Length; i < buffer.Capacity; ++i) {
        ASSERT_EQ(buffer.Data[i], 0) << i;
    }
}

// Covers an empty string, a string with an embedded NUL, the int32 extremes and a timing block
// packed by ToBytes.
TEST(PayloadBufferTest, RoundTripOfEveryEncoding) {
    TransactionTimes times;
    times.SendFirst = 1;
    times.ConnectStart = -5;
    times.ReceiveEnd = int64_t{1} << 40;
    times.EngineData1[0] = 0xAB;
    uint8_t block[TransactionTimes::kSize];
    times.ToBytes(block);

    PayloadBuffer out;
    out.WriteString("user");
    out.WriteString("");
    const int32_t values[] = {0, -1, INT32_MAX, INT32_MIN};
    for (int32_t v : values) {
        out.Append(&v, 4);
    }
    out.WriteString(std::string("nul\0inside", 10));
    out.Append(block, sizeof block);

    // The two-argument constructor reads from a copy sized exactly to the payload, hence Capacity
    // equals out.Length.
    PayloadBuffer in(out.Length, out.Data);
    EXPECT_EQ(in.Position, 0);
    EXPECT_EQ(in.Capacity, out.Length);
    EXPECT_EQ(in.ReadString(), "user");
    EXPECT_EQ(in.ReadString(), "");
    for (int32_t v : values) {
        EXPECT_EQ(in.ReadInt32(), v);
    }
    EXPECT_EQ(in.ReadString(), std::string("nul\0inside", 10));
    uint8_t readBlock[TransactionTimes::kSize] = {};
    EXPECT_TRUE(in.ReadBytes(readBlock, sizeof readBlock));
    EXPECT_EQ(TransactionTimes::FromBytes(readBlock), times);
    // Reading ends exactly at Length without an overrun.
    EXPECT_EQ(in.Position, in.Length);
    EXPECT_FALSE(in.Overrun());
}

// One damaged payload, the reads that must succeed before the damage, and the read that must fail.
struct OverrunCase {
    const char* Name;
    std::vector<uint8_t> Payload;
    // Reads a first field that fits (when the payload has one), then the one that must fail.
    std::function<void(PayloadBuffer&)> GoodReads;
    std::function<void(PayloadBuffer&)> BadRead;
    int32_t PositionAfter;  // where the failed read must leave Position
};

void PrintTo(const OverrunCase& c, std::ostream* os) { *os << c.Name; }

class PayloadBufferOverrunTest : public ::testing::TestWithParam<OverrunCase> {};

// Declared ahead so the TEST_P body can call it before its definition.
void CheckFailedRead(const OverrunCase& c, PayloadBuffer& buffer);

// Each case runs against both a copied buffer and one reading the payload in place, so both
// storage modes share the overrun rules.
TEST_P(PayloadBufferOverrunTest, FailedReadReadsNothingAndLeavesPosition) {
    const OverrunCase& c = GetParam();
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "read in place" : "read from a copy");
        const auto n = static_cast<int32_t>(c.Payload.size());
        auto owned = inPlace ? std::make_unique<PayloadBuffer>(n, c.Payload.data(),
                                                               PayloadBuffer::InPlace)
                             : std::make_unique<PayloadBuffer>(n, c.Payload.data());
        CheckFailedRead(c, *owned);
    }
}

void CheckFailedRead(const OverrunCase& c, PayloadBuffer& buffer) {
    c.GoodReads(buffer);
    ASSERT_FALSE(buffer.Overrun()) << "the reads before the bad one must succeed";
    c.BadRead(buffer);
    EXPECT_TRUE(buffer.Overrun());
    EXPECT_EQ(buffer.Position, c.PositionAfter);

    // Sticky: even a read that would fit fails now, so a decoder cannot pick up fields that lie
    // behind the broken one.
    buffer.Position = 0;
    EXPECT_EQ(buffer.ReadInt32(), 0);
    EXPECT_EQ(buffer.ReadString(), "");
    // The 0x55 sentinel shows that a failed ReadBytes copies nothing into the destination.
    uint8_t byte = 0x55;
    EXPECT_FALSE(buffer.ReadBytes(&byte, 1));
    EXPECT_EQ(byte, 0x55);
    // A failed ReadString empties its out parameter, so a value from an earlier record cannot
    // survive into this one.
    std::string reused = "from the record before";
    EXPECT_FALSE(buffer.ReadString(reused));
    EXPECT_EQ(reused, "");
    EXPECT_EQ(buffer.Position, 0);
    EXPECT_TRUE(buffer.Overrun());
}

// Used where the failing read is the very first one.
const auto kNoReads = [](PayloadBuffer&) {};

// In StringCountOneMoreThanLeft, "a" ends at 5, and a count of 3 with only 2 bytes left fails with
// Position still 5, not 9. INT32_MAX at offset 4 would overflow an int32 end offset. In
// StringCountCutShort, the count 0 ends at 4, and a 2-byte tail cannot hold the next count. A
// Position moved outside the payload by the caller, whether to 100 or -4, makes reads fail and
// stays where it was put.
INSTANTIATE_TEST_SUITE_P(
    Cases, PayloadBufferOverrunTest,
    ::testing::Values(OverrunCase{"NegativeStringCount", Int32Bytes(-1), kNoReads,
                                  [](PayloadBuffer& b) { EXPECT_EQ(b.ReadString(), ""); }, 0},
                      OverrunCase{"HugeNegativeStringCount",
                                  Concat({Int32Bytes(INT32_MIN), {'a', 'b'}}), kNoReads,
                                  [](PayloadBuffer& b) { EXPECT_EQ(b.ReadString(), ""); }, 0},
                      OverrunCase{"StringCountOneMoreThanLeft",
                                  Concat({Int32Bytes(1), {'a'}, Int32Bytes(3), {'x', 'y'}}),
                                  [](PayloadBuffer& b) { EXPECT_EQ(b.ReadString(), "a"); },
                                  [](PayloadBuffer& b) { EXPECT_EQ(b.ReadString(), ""); }, 5},
                      OverrunCase{"StringCountThatWouldWrapInt32",
                                  Concat({Int32Bytes(INT32_MAX), {'a'}}), kNoReads,
                                  [](PayloadBuffer& b) { EXPECT_EQ(b.ReadString(), ""); }, 0},
                      OverrunCase{"StringCountCutShort", Concat({Int32Bytes(0), {1, 0}}),
                                  [](PayloadBuffer& b) { EXPECT_EQ(b.ReadString(), ""); },
                                  [](PayloadBuffer& b) { EXPECT_EQ(b.ReadString(), ""); }, 4},
                      OverrunCase{"IntPastTheEnd", Concat({Int32Bytes(7), {1, 2, 3}}),
                                  [](PayloadBuffer& b) { EXPECT_EQ(b.ReadInt32(), 7); },
                                  [](PayloadBuffer& b) { EXPECT_EQ(b.ReadInt32(), 0); }, 4},
                      OverrunCase{"IntFromEmptyPayload",
                                  {},
                                  kNoReads,
                                  [](PayloadBuffer& b) { EXPECT_EQ(b.ReadInt32(), 0); },
                                  0},
                      OverrunCase{"TimingBlockOneByteShort",
                                  std::vector<uint8_t>(TransactionTimes::kSize - 1, 9), kNoReads,
                                  [](PayloadBuffer& b) {
                                      // Zeroed so that any copy of the 9-filled payload would show
                                      // in block[0].
                                      uint8_t block[TransactionTimes::kSize] = {};
                                      EXPECT_FALSE(b.ReadBytes(block, sizeof block));
                                      EXPECT_EQ(block[0], 0) << "a failed read must not copy";
                                  },
                                  0},
                      OverrunCase{"NegativeByteCount",
                                  {1, 2, 3, 4},
                                  kNoReads,
                                  [](PayloadBuffer& b) {
                                      uint8_t byte = 0;
                                      // A negative byte count must fail even though the payload
                                      // has bytes left.
                                      EXPECT_FALSE(b.ReadBytes(&byte, -1));
                                  },
                                  0},
                      OverrunCase{"PositionMovedPastTheEndByCaller",
                                  {1, 2, 3, 4},
                                  [](PayloadBuffer& b) { b.Position = 100; },
                                  [](PayloadBuffer& b) { EXPECT_EQ(b.ReadInt32(), 0); },
                                  100},
                      OverrunCase{"NegativePositionSetByCaller",
                                  {1, 2, 3, 4},
                                  [](PayloadBuffer& b) { b.Position = -4; },
                                  [](PayloadBuffer& b) { EXPECT_EQ(b.ReadInt32(), 0); },
                                  -4}),
    [](const ::testing::TestParamInfo<OverrunCase>& info) { return std::string(info.param.Name); });

// A record is decoded where the channel put it; the buffer must neither copy it nor, when
// written to, write into it or free it.
TEST(PayloadBufferTest, InPlaceReadsTheBytesWhereTheyAreAndAppendMovesThemFirst) {
    // Long enough that the record is not tiny, so pointer comparisons below mean something.
    PayloadBuffer out;
    out.WriteString("a header long enough to need a heap block of its own");
    out.Append("\x07\0\0\0", 4);
    const std::vector<uint8_t> record = Bytes(out);
    {
        // In place, Data must be the record's own address (checked next), not a copy.
        PayloadBuffer in(static_cast<int32_t>(record.size()), record.data(),
                         PayloadBuffer::InPlace);
        EXPECT_EQ(in.Data, record.data());
        std::string text = "stale";
        EXPECT_TRUE(in.ReadString(text));
        EXPECT_EQ(text, "a header long enough to need a heap block of its own");
        EXPECT_EQ(in.ReadInt32(), 7);
        EXPECT_FALSE(in.Overrun());
        // Appending after a rewind first moves the bytes into the buffer's own storage. Length
        // becomes Position plus the appended count: 4 + 1 = 5.
        in.Position = 4;
        in.Append("X", 1);
        EXPECT_NE(in.Data, record.data());
        EXPECT_EQ(in.Length, 5);
        EXPECT_EQ(in.Data[4], 'X');
    }  // must not free record's bytes
    EXPECT_EQ(record, Bytes(out)) << "the record was written to";
}

// Fields ending exactly at Length succeed, and a zero-byte read at the end succeeds too. Only the
// next read past the end overruns.
TEST(PayloadBufferTest, ReadToTheLastByteIsNotAnOverrun) {
    // The boundary the overrun checks must not catch: fields that end exactly at Length.
    const auto payload = Concat({Int32Bytes(2), {'h', 'i'}, Int32Bytes(5)});
    PayloadBuffer buffer(static_cast<int32_t>(payload.size()), payload.data());
    EXPECT_EQ(buffer.ReadString(), "hi");
    EXPECT_EQ(buffer.ReadInt32(), 5);
    EXPECT_FALSE(buffer.Overrun());
    uint8_t none = 0;
    EXPECT_TRUE(buffer.ReadBytes(&none, 0));
    EXPECT_FALSE(buffer.Overrun());
    EXPECT_EQ(buffer.ReadInt32(), 0);
    EXPECT_TRUE(buffer.Overrun());
}

// A negative length, a null pointer and a zero length each give an empty buffer whose first read
// overruns.
TEST(PayloadBufferTest, BadParsingInputGivesAnEmptyBuffer) {
    const uint8_t bytes[] = {1, 2, 3, 4};
    for (auto [n, data] :
         {std::pair<int32_t, const uint8_t*>{-1, bytes}, {4, nullptr}, {0, bytes}}) {
        PayloadBuffer buffer(n, data);
        EXPECT_EQ(buffer.Length, 0);
        EXPECT_EQ(buffer.Data, nullptr);
        EXPECT_EQ(buffer.ReadInt32(), 0);
        EXPECT_TRUE(buffer.Overrun());
    }
}

// Length becomes Position plus the count: 4 + 2 = 6, cutting off the tail of the 10-byte string.
TEST(PayloadBufferTest, AppendAfterRewindOverwritesAndShortensLikeTheWriterExpects) {
    PayloadBuffer buffer;
    buffer.WriteString("abcdef");
    buffer.Position = 4;
    buffer.Append("XY", 2);
    EXPECT_EQ(buffer.Length, 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.Data) + 4, 2), "XY");
}

// A negative count, a null source and a Position past Length each leave the bytes untouched, and
// Overrun is reported afterwards.
TEST(PayloadBufferTest, BadAppendWritesNothing) {
    PayloadBuffer buffer;
    buffer.WriteString("ab");
    const std::vector<uint8_t> before = Bytes(buffer);
    buffer.Append("x", -1);
    buffer.Append(nullptr, 3);
    buffer.Position = buffer.Length + 10;  // a caller's mistake must not become a wild write
    buffer.Append("x", 1);
    buffer.Position = buffer.Length;
    EXPECT_TRUE(buffer.Overrun());
    EXPECT_EQ(Bytes(buffer), before);
}

}  // namespace

namespace {

// Where a request header record's fields end, computed independently with 64-bit offsets; nothing
// when they do not fit in the payload.
std::optional<int64_t> RequestHeaderEnd(const std::vector<uint8_t>& payload) {
    int64_t offset = 0;
    const auto size = static_cast<int64_t>(payload.size());
    auto take = [&](int64_t n) {
        if (n < 0 || offset + n > size) return false;
        offset += n;
        return true;
    };
    auto takeString = [&] {
        // A string needs its 4-byte count before the count can be looked at.
        if (offset + 4 > size) return false;
        int32_t count = 0;
        std::memcpy(&count, payload.data() + offset, 4);
        // take rejects negative counts and counts reaching past the end.
        return take(4) && take(count);
    };
    if (takeString() && takeString() && take(8) && takeString() && takeString() && takeString() &&
        take(8) && take(TransactionTimes::kSize)) {
        return offset;
    }
    return std::nullopt;
}

// Builds each record in the same layout the model checks.
TEST(PayloadBufferTest, RandomPayloadsDecodeWholeOrOverrunNeverOutside) {
    // Well-formed records, then damaged: cut short, a count overwritten, or bytes appended.
    std::mt19937 engine(12345);
    size_t whole = 0;
    size_t broken = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> payload;
        std::vector<size_t> countOffsets;
        auto appendInt = [&](int32_t value) {
            const auto bytes = Int32Bytes(value);
            payload.insert(payload.end(), bytes.begin(), bytes.end());
        };
        auto appendString = [&] {
            // Each count's offset is kept so that damage mode 1 can overwrite one of them.
            countOffsets.push_back(payload.size());
            const int32_t count = static_cast<int32_t>(engine() % 40);
            appendInt(count);
            for (int32_t i = 0; i < count; ++i) payload.push_back(static_cast<uint8_t>(engine()));
        };
        appendString();
        appendString();
        appendInt(1);
        appendInt(0);
        appendString();
        appendString();
        appendString();
        appendInt(5);
        appendInt(6);
        payload.resize(payload.size() + TransactionTimes::kSize, 7);
        // Damage modes: truncate to a random length from 0 up to the full size, overwrite one
        // count with an edge value, append 0 to 9 junk bytes, or leave the record intact. Appended
        // junk still decodes whole, with Position stopping before the junk.
        switch (engine() % 4) {
            case 0:
                payload.resize(engine() % (payload.size() + 1));
                break;
            case 1: {
                const int32_t counts[] = {
                    -1, INT32_MIN, INT32_MAX, 0, 1, 1000, static_cast<int32_t>(engine() % 300)};
                const auto bytes = Int32Bytes(counts[engine() % 7]);
                std::memcpy(payload.data() + countOffsets[engine() % countOffsets.size()],
                            bytes.data(), 4);
                break;
            }
            case 2:
                payload.resize(payload.size() + engine() % 10, 0xEE);
                break;
            default:
                break;
        }
        // The read sequence mirrors the layout in RequestHeaderEnd, so both sides decode the same
        // fields.
        PayloadBuffer buffer(static_cast<int32_t>(payload.size()), payload.data());
        buffer.ReadString();
        buffer.ReadString();
        buffer.ReadInt32();
        buffer.ReadInt32();
        buffer.ReadString();
        buffer.ReadString();
        buffer.ReadString();
        buffer.ReadInt32();
        buffer.ReadInt32();
        uint8_t block[TransactionTimes::kSize];
        buffer.ReadBytes(block, sizeof block);

        const std::optional<int64_t> end = RequestHeaderEnd(payload);
        // The buffer must overrun exactly when the model says the fields do not fit. Position must
        // always stay within 0..Length, and when the record is whole it must equal the model's
        // end.
        ASSERT_EQ(buffer.Overrun(), !end.has_value()) << "round " << round;
        ASSERT_GE(buffer.Position, 0);
        ASSERT_LE(buffer.Position, buffer.Length);
        if (end) {
            ASSERT_EQ(buffer.Position, *end);
            ++whole;
        } else {
            ++broken;
        }
    }
    // Both outcomes must be common, or the comparison above proves little.
    EXPECT_GT(whole, 500u);
    EXPECT_GT(broken, 500u);
}

}  // namespace
