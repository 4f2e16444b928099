/*
 * Checks how BuildRecords turns one ReplayTransaction into the ordered records the reader
 * consumes. It covers the record kinds and their order, bodies split into packets of at most
 * kMaxRecordPayload bytes, and each payload decoded field by field with PayloadBuffer in the order
 * the reader reads it. The helpers build a sample outgoing transaction, list a result's record
 * kinds, wrap a record's payload for reading and read a TransactionTimes block. Further tests
 * cover incoming, failed and filtered transactions, and headers or strings too large for one
 * record, which are cut and counted in the list's Cuts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PayloadBuffer.h"
#include "ReplayRecords.h"

namespace {

// An outgoing transaction (IsClient 1, SendFirst 1) with every phase time set, so each test can
// see which phases a given record carries.
ReplayTransaction SampleTransaction() {
    ReplayTransaction t;
    t.Id = 42;
    t.UserName = "alice";
    t.AppName = "firefox";
    t.Is64Bit = 1;
    t.IsClient = 1;
    t.IpAddr = "93.184.216.34:443";
    t.Url = "https://example.org/upload";
    t.RequestHeader = "POST /upload HTTP/1.1\r\nHost: example.org\r\n\r\n";
    // 70000 bytes split as 32768 + 32768 + 4464: two full packets and a remainder.
    t.RequestBody = std::string(70000, 'q');
    t.RequestContentSize = 70000;
    t.RequestDecompressedSize = 70000;
    t.Status = "201";
    t.ResponseHeader = "HTTP/1.1 201 Created\r\nContent-Length: 5\r\n\r\n";
    t.ResponseBody = "done!";
    t.ResponseContentSize = 5;
    t.ResponseDecompressedSize = 5;
    t.Times.SendFirst = 1;
    t.Times.ConnectStart = 1000;
    t.Times.ConnectEnd = 1010;
    t.Times.SendStart = 1011;
    t.Times.SendEnd = 1020;
    t.Times.ReceiveStart = 1050;
    t.Times.ReceiveEnd = 1060;
    return t;
}

std::vector<RecordKind> Kinds(const ReplayRecordList& list) {
    std::vector<RecordKind> kinds;
    for (const auto& record : list.Records) {
        kinds.push_back(record.Kind);
    }
    return kinds;
}

// Wraps the record's payload bytes with their length, so the test reads fields exactly as the
// reader would.
PayloadBuffer Parse(const ReplayRecord& record) {
    return PayloadBuffer(static_cast<int32_t>(record.Payload.size()), record.Payload.data());
}

// Reads the fixed kSize-byte times block; if the payload is short, the ReadBytes expectation fails
// and the block stays zeroed.
TransactionTimes ReadTimes(PayloadBuffer& buffer) {
    uint8_t block[TransactionTimes::kSize] = {};
    EXPECT_TRUE(buffer.ReadBytes(block, sizeof block));
    return TransactionTimes::FromBytes(block);
}

TEST(ReplayRecordsTest, TransactionGoesOutInEngineOrderWithBodiesInSlotSizedPackets) {
    const ReplayTransaction t = SampleTransaction();
    const ReplayRecordList list = BuildRecords(t);
    // For an outgoing transaction: start, request header, one record per request body packet,
    // response header, response body, finish.
    EXPECT_EQ(Kinds(list),
              (std::vector<RecordKind>{ConnectionStarted, RequestHeader, RequestContent,
                                       RequestContent, RequestContent, ResponseHeader,
                                       ResponseContent, ConnectionFinished}));
    // No header or string exceeds a record here, so nothing is cut.
    EXPECT_TRUE(list.Cuts.empty());
    std::string request;
    std::vector<size_t> sizes;
    for (const auto& record : list.Records) {
        EXPECT_EQ(record.Id, 42u);
        EXPECT_LE(record.Payload.size(), kMaxRecordPayload);
        if (record.Kind == RequestContent) {
            sizes.push_back(record.Payload.size());
            request.append(record.Payload.begin(), record.Payload.end());
        }
    }
    // The body fills whole slots first, and the last packet takes the rest: 70000 - 2 * 32768 =
    // 4464.
    EXPECT_EQ(sizes, (std::vector<size_t>{32768, 32768, 4464}));
    EXPECT_EQ(request, t.RequestBody);
}

// An empty request body gives no RequestContent record at all.
TEST(ReplayRecordsTest, BodyOfExactlyOneSlotIsOnePacketAndAnEmptyBodyNone) {
    ReplayTransaction t = SampleTransaction();
    t.RequestBody.clear();
    t.ResponseBody = std::string(kMaxRecordPayload, 'r');
    EXPECT_EQ(Kinds(BuildRecords(t)),
              (std::vector<RecordKind>{ConnectionStarted, RequestHeader, ResponseHeader,
                                       ResponseContent, ConnectionFinished}));
    t.ResponseBody.push_back('!');
    const ReplayRecordList list = BuildRecords(t);
    // One byte past the slot size adds a second response packet, so there are six records, and
    // record 4 holds the single extra byte.
    ASSERT_EQ(list.Records.size(), 6u);
    EXPECT_EQ(list.Records[4].Payload.size(), 1u);
}

TEST(ReplayRecordsTest, PayloadsDecodeFieldByFieldAsTheReaderReadsThem) {
    const ReplayTransaction t = SampleTransaction();
    const ReplayRecordList list = BuildRecords(t);

    // ConnectionStarted carries user, app, the Is64Bit and IsClient flags and the endpoint, then
    // the times block.
    PayloadBuffer started = Parse(list.Records[0]);
    EXPECT_EQ(started.ReadString(), "alice");
    EXPECT_EQ(started.ReadString(), "firefox");
    EXPECT_EQ(started.ReadInt32(), 1);
    EXPECT_EQ(started.ReadInt32(), 1);
    EXPECT_EQ(started.ReadString(), "93.184.216.34:443");
    const TransactionTimes startedTimes = ReadTimes(started);
    // Zero remaining proves nothing follows the times block.
    EXPECT_EQ(started.Remaining(), 0);

    // The request header repeats the connection fields, then adds URL, header text, the content
    // and decompressed sizes, and times.
    PayloadBuffer request = Parse(list.Records[1]);
    EXPECT_EQ(request.ReadString(), "alice");
    EXPECT_EQ(request.ReadString(), "firefox");
    EXPECT_EQ(request.ReadInt32(), 1);
    EXPECT_EQ(request.ReadInt32(), 1);
    EXPECT_EQ(request.ReadString(), "93.184.216.34:443");
    EXPECT_EQ(request.ReadString(), t.Url);
    EXPECT_EQ(request.ReadString(), t.RequestHeader);
    EXPECT_EQ(request.ReadInt32(), 70000);
    EXPECT_EQ(request.ReadInt32(), 70000);
    const TransactionTimes requestTimes = ReadTimes(request);
    EXPECT_EQ(request.Remaining(), 0);

    // Index 5, because the three request body packets sit between the request header and the
    // response header.
    PayloadBuffer response = Parse(list.Records[5]);
    EXPECT_EQ(response.ReadString(), "201");
    EXPECT_EQ(response.ReadString(), t.ResponseHeader);
    EXPECT_EQ(response.ReadInt32(), 5);
    EXPECT_EQ(response.ReadInt32(), 5);
    const TransactionTimes responseTimes = ReadTimes(response);
    EXPECT_EQ(response.Remaining(), 0);
    EXPECT_FALSE(started.Overrun() || request.Overrun() || response.Overrun());

    // ConnectionFinished carries only the full times block.
    PayloadBuffer finished = Parse(list.Records.back());
    EXPECT_EQ(ReadTimes(finished), t.Times);
    EXPECT_EQ(finished.Remaining(), 0);

    // The header records know only the phases that have begun; the response header comes with
    // the whole block, since the program reads the transaction's end from it.
    EXPECT_EQ(startedTimes.ConnectStart, 1000);
    EXPECT_EQ(startedTimes.ConnectEnd, 1010);
    EXPECT_EQ(startedTimes.SendStart, 0);
    EXPECT_EQ(requestTimes.SendEnd, 1020);
    EXPECT_EQ(requestTimes.ReceiveStart, 0);
    EXPECT_EQ(responseTimes, t.Times);
    EXPECT_EQ(responseTimes.SendFirst, 1);
}

// With IsClient 0 and SendFirst 0 the receive phase comes first, so the request header's times run
// through ReceiveEnd but not yet SendStart.
TEST(ReplayRecordsTest, IncomingConnectionReceivesItsRequestFirst) {
    ReplayTransaction t = SampleTransaction();
    t.IsClient = 0;
    t.Times.SendFirst = 0;
    t.Times.ReceiveStart = 1011;
    t.Times.ReceiveEnd = 1020;
    t.Times.SendStart = 1050;
    t.Times.SendEnd = 1060;
    const ReplayRecordList list = BuildRecords(t);
    PayloadBuffer request = Parse(list.Records[1]);
    // Skips user, app, the two flags, endpoint, URL, header and the two sizes, which leaves the
    // buffer at the times block.
    for (int i = 0; i < 2; ++i) request.ReadString();
    for (int i = 0; i < 2; ++i) request.ReadInt32();
    for (int i = 0; i < 3; ++i) request.ReadString();
    for (int i = 0; i < 2; ++i) request.ReadInt32();
    const TransactionTimes times = ReadTimes(request);
    EXPECT_EQ(times.ReceiveEnd, 1020);
    EXPECT_EQ(times.SendStart, 0);
}

TEST(ReplayRecordsTest, FailedConnectionIsStartedThenFailedWithTheWholeBlock) {
    // A connect that failed before any request: no header to send.
    ReplayTransaction t = SampleTransaction();
    // A failed transaction with an empty header yields only ConnectionStarted and
    // ConnectionFailed.
    t.Failed = true;
    t.RequestHeader.clear();
    ReplayRecordList list = BuildRecords(t);
    ASSERT_EQ(Kinds(list), (std::vector<RecordKind>{ConnectionStarted, ConnectionFailed}));
    PayloadBuffer failed = Parse(list.Records[1]);
    EXPECT_EQ(ReadTimes(failed), t.Times);
    EXPECT_EQ(failed.Remaining(), 0);

    // A request that failed: its header goes out before the failure, its body does not.
    t.RequestHeader = SampleTransaction().RequestHeader;
    list = BuildRecords(t);
    ASSERT_EQ(Kinds(list),
              (std::vector<RecordKind>{ConnectionStarted, RequestHeader, ConnectionFailed}));
    // Record 2 is ConnectionFailed, which carries the whole times block just as ConnectionFinished
    // does.
    PayloadBuffer afterRequest = Parse(list.Records[2]);
    EXPECT_EQ(ReadTimes(afterRequest), t.Times);
}

TEST(ReplayRecordsTest, FilteredTransactionIsOneFilteredRecord) {
    ReplayTransaction t = SampleTransaction();
    t.Filtered = true;
    const ReplayRecordList list = BuildRecords(t);
    ASSERT_EQ(Kinds(list), (std::vector<RecordKind>{Filtered}));
    // Filtered keeps only the connection fields; zero remaining after the endpoint shows it has no
    // times block.
    PayloadBuffer filtered = Parse(list.Records[0]);
    EXPECT_EQ(filtered.ReadString(), "alice");
    EXPECT_EQ(filtered.ReadString(), "firefox");
    EXPECT_EQ(filtered.ReadInt32(), 1);
    EXPECT_EQ(filtered.ReadInt32(), 1);
    EXPECT_EQ(filtered.ReadString(), "93.184.216.34:443");
    EXPECT_EQ(filtered.Remaining(), 0);
}

// Header records cannot be split across slots, so an oversized one must be cut to fit.
TEST(ReplayRecordsTest, OversizedHeadersAreCutToFitOneRecordAtALineEnd) {
    ReplayTransaction t = SampleTransaction();
    std::string header = "GET / HTTP/1.1\r\n";
    // Each filler line is 10 + 90 + 2 = 102 bytes, so the header grows past 50000 bytes, well
    // beyond one record.
    while (header.size() < 50000) {
        header += "X-Filler: " + std::string(90, 'f') + "\r\n";
    }
    header += "\r\n";
    t.RequestHeader = header;
    t.ResponseHeader = "HTTP/1.1 200 OK\r\n" + std::string(40000, 'h');  // one endless line
    const ReplayRecordList list = BuildRecords(t);
    // One cut for each oversized header.
    EXPECT_EQ(list.Cuts.size(), 2u);
    for (const auto& record : list.Records) {
        EXPECT_LE(record.Payload.size(), kMaxRecordPayload);
    }
    PayloadBuffer request = Parse(list.Records[1]);
    for (int i = 0; i < 2; ++i) request.ReadString();
    for (int i = 0; i < 2; ++i) request.ReadInt32();
    request.ReadString();
    EXPECT_EQ(request.ReadString(), t.Url);
    const std::string cut = request.ReadString();
    EXPECT_FALSE(request.Overrun());
    // Closest fit to a full record, still a well-formed block ending in an empty line.
    EXPECT_GT(list.Records[1].Payload.size(), kMaxRecordPayload - 110);
    ASSERT_GE(cut.size(), 4u);
    EXPECT_EQ(cut.substr(cut.size() - 4), "\r\n\r\n");
    // All but the last two bytes must be a prefix of the original; the final \r\n closes the cut
    // block.
    EXPECT_EQ(cut.substr(0, cut.size() - 2), header.substr(0, cut.size() - 2));

    // Index 5 still holds, since the request body keeps its three packets.
    PayloadBuffer response = Parse(list.Records[5]);
    response.ReadString();
    const std::string responseHeader = response.ReadString();
    // With no line end after the status line, the cut keeps only that line and closes the block
    // with an empty line.
    EXPECT_EQ(responseHeader, "HTTP/1.1 200 OK\r\n\r\n");
    EXPECT_FALSE(response.Overrun());
}

TEST(ReplayRecordsTest, HeaderThatJustFitsIsNotCut) {
    ReplayTransaction t = SampleTransaction();
    t.RequestBody.clear();
    // Five strings with four bytes of length each, four int32 fields, the times block, and the
    // string bytes other than the header. The rest of the record is the largest header that fits.
    const size_t fixed = 5 * 4 + 4 * 4 + TransactionTimes::kSize + t.UserName.size() +
                         t.AppName.size() + t.IpAddr.size() + t.Url.size();
    t.RequestHeader = std::string(kMaxRecordPayload - fixed, 'a');
    ReplayRecordList list = BuildRecords(t);
    EXPECT_TRUE(list.Cuts.empty());
    // A header that exactly fills the record is left whole.
    EXPECT_EQ(list.Records[1].Payload.size(), kMaxRecordPayload);

    // One byte over forces a single cut, and the cut record still uses the full limit.
    t.RequestHeader.push_back('b');
    list = BuildRecords(t);
    EXPECT_EQ(list.Cuts.size(), 1u);
    EXPECT_EQ(list.Records[1].Payload.size(), kMaxRecordPayload);
}

// A huge URL and user name are cut too. Every ConnectionStarted and RequestHeader record must
// still decode completely, with nothing left over.
TEST(ReplayRecordsTest, HugeUrlAndEndpointStringsAreCutToo) {
    ReplayTransaction t = SampleTransaction();
    t.Url = "https://example.org/?" + std::string(100000, 'u');
    t.UserName = std::string(40000, 'n');
    const ReplayRecordList list = BuildRecords(t);
    EXPECT_FALSE(list.Cuts.empty());
    for (const auto& record : list.Records) {
        EXPECT_LE(record.Payload.size(), kMaxRecordPayload);
        if (record.Kind == RequestHeader || record.Kind == ConnectionStarted) {
            PayloadBuffer buffer = Parse(record);
            buffer.ReadString();
            buffer.ReadString();
            buffer.ReadInt32();
            buffer.ReadInt32();
            buffer.ReadString();
            if (record.Kind == RequestHeader) {
                // A request header adds URL and header text plus the two sizes before its times
                // block.
                for (int i = 0; i < 2; ++i) buffer.ReadString();
                for (int i = 0; i < 2; ++i) buffer.ReadInt32();
            }
            ReadTimes(buffer);
            EXPECT_FALSE(buffer.Overrun());
            EXPECT_EQ(buffer.Remaining(), 0);
        }
    }
}

}  // namespace
