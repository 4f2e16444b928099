/*
 * Checks GenerateTraffic, which builds synthetic ReplayTransactions from TrafficOptions. The
 * output depends only on the seed, and a shorter count reproduces the start of a longer run. The
 * generated mix must include failures, bodies larger than one record, request bodies, reused
 * connections and several methods, statuses and hosts, with phase times in order. With a body size
 * cap, bodies stay near the cap while sizes and Content-Length headers describe the body actually
 * sent.
 */
#include <gtest/gtest.h>

#include <set>

#include "ReplayRecords.h"
#include "TrafficGenerator.h"

namespace {

TEST(TrafficGeneratorTest, SameSeedSameTrafficOtherSeedOtherTraffic) {
    // Braced options: a size of 50 and ids counting from the third value (next test) show the
    // order Seed, Count, first Id.
    const auto a = GenerateTraffic({7, 50, 1, 1700000000000});
    const auto b = GenerateTraffic({7, 50, 1, 1700000000000});
    const auto c = GenerateTraffic({8, 50, 1, 1700000000000});
    ASSERT_EQ(a.size(), 50u);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // A shorter run of the same seed is the start of the longer one.
    const auto prefix = GenerateTraffic({7, 20, 1, 1700000000000});
    EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), a.begin()));
}

TEST(TrafficGeneratorTest, MixHasWhatTheConsumersMustCopeWith) {
    const auto traffic = GenerateTraffic({42, 400, 1000, 1700000000000});
    ASSERT_EQ(traffic.size(), 400u);
    size_t failed = 0;
    size_t largeBodies = 0;
    size_t requestBodies = 0;
    size_t reused = 0;
    std::set<std::string> methods;
    std::set<std::string> statuses;
    std::set<std::string> hosts;
    int64_t previousStart = 0;
    for (size_t i = 0; i < traffic.size(); ++i) {
        const ReplayTransaction& t = traffic[i];
        // Ids run consecutively from the third option value.
        EXPECT_EQ(t.Id, 1000 + i);
        EXPECT_FALSE(t.AppName.empty());
        EXPECT_FALSE(t.UserName.empty());
        EXPECT_FALSE(t.IpAddr.empty());
        EXPECT_EQ(t.IsClient, 1);
        if (t.Failed) {
            ++failed;
            EXPECT_LT(t.Times.ConnectStart, t.Times.ConnectEnd);
            // A failed transaction has only a connect phase, so the header, body and phase checks
            // skip it.
            continue;
        }
        methods.insert(t.RequestHeader.substr(0, t.RequestHeader.find(' ')));
        statuses.insert(t.Status);
        hosts.insert(t.Url.substr(0, t.Url.find('/', 8)));
        // Characters 9 to 11 of a status line such as "HTTP/1.1 201 Created" are the status code.
        EXPECT_EQ(t.ResponseHeader.substr(9, 3), t.Status);
        EXPECT_EQ(t.RequestHeader.substr(t.RequestHeader.size() - 4), "\r\n\r\n");
        EXPECT_EQ(t.ResponseHeader.substr(t.ResponseHeader.size() - 4), "\r\n\r\n");
        EXPECT_EQ(t.ResponseDecompressedSize, static_cast<int32_t>(t.ResponseBody.size()));
        EXPECT_EQ(t.RequestContentSize, static_cast<int32_t>(t.RequestBody.size()));
        EXPECT_LE(t.ResponseContentSize, t.ResponseDecompressedSize);
        largeBodies += t.ResponseBody.size() > kMaxRecordPayload ? 1 : 0;
        largeBodies += t.RequestBody.size() > kMaxRecordPayload ? 1 : 0;
        requestBodies += t.RequestBody.empty() ? 0 : 1;
        // A zero ConnectStart marks a transaction that reused a connection and had no connect
        // phase.
        reused += t.Times.ConnectStart == 0 ? 1 : 0;
        // Phases in order, and transactions starting in list order.
        EXPECT_LE(t.Times.ConnectEnd, t.Times.SendStart);
        EXPECT_LE(t.Times.SendStart, t.Times.SendEnd);
        EXPECT_LE(t.Times.SendEnd, t.Times.ReceiveStart);
        EXPECT_LE(t.Times.ReceiveStart, t.Times.ReceiveEnd);
        EXPECT_GT(t.Times.GetDurationMs(), 0);
        EXPECT_GE(t.Times.GetStartTime(), previousStart);
        previousStart = t.Times.GetStartTime();
    }
    // Loose bounds for seed 42 that still require each kind of case to appear in a useful number.
    EXPECT_GT(failed, 4u);
    EXPECT_LT(failed, 40u);
    EXPECT_GT(largeBodies, 10u);
    EXPECT_GT(requestBodies, 5u);
    EXPECT_GT(reused, 50u);
    EXPECT_GE(methods.size(), 3u);
    EXPECT_GE(statuses.size(), 5u);
    EXPECT_GE(hosts.size(), 5u);
}


TEST(TrafficGeneratorTest, CappedBodiesStayConsistentWithTheirHeaders) {
    TrafficOptions options;
    options.Seed = 42;
    options.Count = 400;
    options.MaxBodySize = 300;
    size_t cut = 0;
    for (const ReplayTransaction& t : GenerateTraffic(options)) {
        if (t.Failed) continue;
        SCOPED_TRACE(t.Url);
        // Text bodies end on a whole line or token, a little past the cap at most.
        EXPECT_LE(t.RequestBody.size(), 400u);
        EXPECT_LE(t.ResponseBody.size(), 400u);
        // A body of 250 bytes or more counts as one that reached the cap.
        cut += t.ResponseBody.size() >= 250 ? 1 : 0;
        // The sizes and headers describe the body that is sent, not the one before the cut.
        EXPECT_EQ(t.ResponseDecompressedSize, static_cast<int32_t>(t.ResponseBody.size()));
        EXPECT_EQ(t.RequestContentSize, static_cast<int32_t>(t.RequestBody.size()));
        if (!t.RequestBody.empty()) {
            // A request with a body must declare the capped length in its header.
            EXPECT_NE(t.RequestHeader.find("Content-Length: " + std::to_string(t.RequestBody.size())),
                      std::string::npos);
        }
    }
    EXPECT_GT(cut, 100u) << "most bodies are longer than the cap";
}

}  // namespace
