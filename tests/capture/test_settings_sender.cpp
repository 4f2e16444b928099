#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AppSettings.h"
#include "EngineCommand.h"
#include "SettingsSender.h"

namespace {

struct Record {
    int Kind;
    std::string Payload;
};

// Stands in for the "settings" channel: records every write, and notices when a write starts
// while another is still going on.
struct FakeChannel {
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<Record> Records;
    std::atomic<int> Writing{0};
    std::atomic<bool> Overlapped{false};
};

FakeChannel* g_channel = nullptr;

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

BOOL FakeWrite(int kind, const void* data, DWORD length) {
    if (g_channel->Writing.fetch_add(1) != 0) g_channel->Overlapped = true;
    // A real write takes several chunks; stay inside long enough for a second sender to collide.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Record record{kind, std::string(static_cast<const char*>(data), length)};
    g_channel->Writing.fetch_sub(1);
    std::lock_guard<std::mutex> lock(g_channel->Lock);
    g_channel->Records.push_back(std::move(record));
    g_channel->Changed.notify_all();
    return TRUE;
}

class SettingsSenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_channel = &m_channel;
        m_previous = SetSettingsRecordWriter(FakeWrite);
    }
    void TearDown() override {
        // Once the queue is done, the sender no longer uses the fake.
        EXPECT_TRUE(WaitForSettingsSender(30000));
        SetSettingsRecordWriter(m_previous);
        g_channel = nullptr;
    }

    // Waits for n records; the generous bound only keeps a broken sender from hanging the run.
    std::vector<Record> WaitForRecords(size_t n) {
        std::unique_lock<std::mutex> lock(m_channel.Lock);
        m_channel.Changed.wait_for(lock, std::chrono::seconds(30),
                                   [&] { return m_channel.Records.size() >= n; });
        return m_channel.Records;
    }

    static std::string Framed(const std::string& xml) {
        const uint32_t n = static_cast<uint32_t>(xml.size());
        const unsigned char prefix[4] = {
            static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
            static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
        return std::string(reinterpret_cast<const char*>(prefix), 4) + xml;
    }

    FakeChannel m_channel;
    SettingsRecordWriter m_previous = nullptr;
};

TEST_F(SettingsSenderTest, SettingsGoOutAsLengthPrefixedDocument) {
    AppSettings s;
    s.Reset();
    const std::string xml = s.ToXmlString();
    s.Send();
    std::vector<Record> records = WaitForRecords(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Kind, 109);
    EXPECT_EQ(records[0].Payload, Framed(xml));
    EXPECT_GT(xml.size(), 255u);  // so that the length prefix uses more than its first byte
}

TEST_F(SettingsSenderTest, CommandGoesOutAsCommandRecord) {
    EngineCommand command;
    command.Command = EngineCommand::kLogger;
    command.IntVal = 0;
    command.Send();
    std::vector<Record> records = WaitForRecords(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Kind, 110);
    EXPECT_EQ(records[0].Payload, Framed(command.ToXmlString()));
}

TEST_F(SettingsSenderTest, DocumentIsTakenAtTheCall) {
    AppSettings s;
    s.HttpsMode = 1;
    const std::string atCall = s.ToXmlString();
    s.SendDocument(kSettingsDocumentRecord);
    s.HttpsMode = 0;  // changed before the sender thread may even have started
    s.HttpFilters.emplace_back();
    std::vector<Record> records = WaitForRecords(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Payload, Framed(atCall));
}

TEST_F(SettingsSenderTest, QuickSendsNeverInterleave) {
    constexpr int kPerThread = 10;
    std::vector<std::string> expected;
    auto sendMany = [&](int thread) {
        for (int i = 0; i < kPerThread; ++i) {
            EngineCommand command;
            command.Command = thread;
            command.IntVal = i;
            command.StrVal = std::string(100 + i, 'a' + thread);
            command.Send();
        }
    };
    std::thread a(sendMany, 1), b(sendMany, 2);
    a.join();
    b.join();
    std::vector<Record> records = WaitForRecords(2 * kPerThread);
    ASSERT_EQ(records.size(), 2u * kPerThread);
    EXPECT_FALSE(m_channel.Overlapped);
    // Every record is one whole document, each sent document exactly once.
    std::vector<bool> seen(2 * kPerThread, false);
    for (const Record& record : records) {
        const std::string xml = record.Payload.substr(4);
        ASSERT_EQ(record.Payload, Framed(xml));
        for (int t = 1; t <= 2; ++t) {
            for (int i = 0; i < kPerThread; ++i) {
                EngineCommand command;
                command.Command = t;
                command.IntVal = i;
                command.StrVal = std::string(100 + i, 'a' + t);
                if (command.ToXmlString() == xml) {
                    const int index = (t - 1) * kPerThread + i;
                    EXPECT_FALSE(seen[index]);
                    seen[index] = true;
                }
            }
        }
    }
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(seen[i]) << i;
}

BOOL RefusingWrite(int, const void*, DWORD) {
    g_channel->Writing.fetch_add(1);
    return FALSE;  // no reader attached
}

TEST_F(SettingsSenderTest, RefusedCommandsDoNotHoldUpTheQueue) {
    SetSettingsRecordWriter(RefusingWrite);
    EngineCommand().Send();
    EngineCommand().Send();
    ASSERT_TRUE(WaitForSettingsSender(30000));
    EXPECT_EQ(m_channel.Writing.load(), 2);
    SetSettingsRecordWriter(FakeWrite);
    // A command nobody took is not offered again.
    EngineCommand marker;
    marker.IntVal = 7;
    marker.Send();
    std::vector<Record> records = WaitForRecords(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Payload, Framed(marker.ToXmlString()));
}

// Documents and commands from one thread reach the channel in the order of the calls; of the
// settings documents at least the newest arrives, and it arrives last among them.
TEST_F(SettingsSenderTest, DocumentsGoOutInTheOrderOfTheCalls) {
    constexpr int kRounds = 40;
    std::vector<std::string> commands, documents;
    for (int i = 0; i < kRounds; ++i) {
        AppSettings settings;
        HttpFilterRule rule;
        rule.Name = "rule " + std::to_string(i);
        settings.HttpFilters.push_back(rule);
        documents.push_back(settings.ToXmlString());
        settings.Send();
        EngineCommand command;
        command.Command = EngineCommand::kLogger;
        command.IntVal = i % 2;
        command.StrVal = std::to_string(i);
        commands.push_back(command.ToXmlString());
        command.Send();
    }
    ASSERT_TRUE(WaitForSettingsSender(30000));
    std::vector<std::string> gotCommands;
    std::vector<size_t> gotDocuments;  // indexes into documents
    {
        std::lock_guard<std::mutex> lock(m_channel.Lock);
        for (const Record& record : m_channel.Records) {
            const std::string xml = record.Payload.substr(4);
            if (record.Kind == kCommandDocumentRecord) {
                gotCommands.push_back(xml);
                continue;
            }
            auto at = std::find(documents.begin(), documents.end(), xml);
            ASSERT_NE(at, documents.end());
            gotDocuments.push_back(static_cast<size_t>(at - documents.begin()));
        }
    }
    EXPECT_EQ(gotCommands, commands);
    ASSERT_FALSE(gotDocuments.empty());
    EXPECT_TRUE(std::is_sorted(gotDocuments.begin(), gotDocuments.end()));
    EXPECT_EQ(std::adjacent_find(gotDocuments.begin(), gotDocuments.end()), gotDocuments.end());
    EXPECT_EQ(gotDocuments.back(), documents.size() - 1u) << "the newest document must win";
}

std::atomic<bool> g_accepting{false};
std::atomic<int> g_offered{0};

BOOL WriteWhenAccepting(int kind, const void* data, DWORD length) {
    ++g_offered;
    return g_accepting ? FakeWrite(kind, data, length) : FALSE;
}

// A settings document sent while no engine takes documents reaches the engine that comes later,
// the newest only, without another send; it is kept in the named settings file meanwhile.
// Commands and documents a caller waited for are not kept.
TEST_F(SettingsSenderTest, UntakenDocumentReachesTheNextEngine) {
    const std::string folder = ::testing::TempDir() + "/tw-sender-" + std::to_string(::getpid());
    const std::string file = folder + "/settings.xml";
    std::remove(file.c_str());
    g_accepting = false;
    g_offered = 0;
    SetSettingsRecordWriter(WriteWhenAccepting);
    SetSettingsFolderForUntakenDocuments(folder);

    AppSettings older, newer, waited;
    older.HttpsMode = 0;
    newer.HttpsMode = 1;
    older.Send();
    newer.Send();
    EngineCommand command;
    command.IntVal = 5;
    command.Send();
    waited.ShowDnsErrors = 1;
    EXPECT_FALSE(SendSettingsTextAndWait(kSettingsDocumentRecord, waited.ToXmlString()));
    ASSERT_TRUE(WaitForSettingsSender(30000));
    EXPECT_EQ(ReadWholeFile(file), newer.ToXmlString());

    // Offered again and again while refused, so that no send is needed once an engine is there.
    const int before = g_offered.load();
    for (int i = 0; i < 3000 && g_offered.load() < before + 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(g_offered.load(), before + 2);
    g_accepting = true;
    std::vector<Record> records = WaitForRecords(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Kind, kSettingsDocumentRecord);
    EXPECT_EQ(records[0].Payload, Framed(newer.ToXmlString()));

    // Taken: not offered again. A marker shows what else went out meanwhile.
    EngineCommand marker;
    marker.IntVal = 8;
    EXPECT_TRUE(SendSettingsTextAndWait(kCommandDocumentRecord, marker.ToXmlString()));
    records = WaitForRecords(2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].Payload, Framed(marker.ToXmlString()));

    SetSettingsFolderForUntakenDocuments("");
    std::remove(file.c_str());
    ::rmdir(folder.c_str());
}

// Closing the channel at the end of the process waits for what is still queued, written slowly
// as by an engine busy with traffic: the last documents (the rules of a pane closed with the
// window) reach the engine. Closing is for good, so it runs in a process of its own.
int g_slowWrites = 0;

BOOL SlowWrite(int, const void*, DWORD) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    ++g_slowWrites;  // only the sender thread writes
    return TRUE;
}

TEST(SettingsSenderShutDown, TheQueuedDocumentsGoOutBeforeTheChannelIsClosed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr int kQueued = 6;
    EXPECT_EXIT(
        {
            SetSettingsRecordWriter(SlowWrite);
            for (int i = 0; i < kQueued; ++i) {
                EngineCommand command;
                command.Command = EngineCommand::kLogger;
                command.IntVal = i;
                command.Send();
            }
            CloseSettingsChannel();
            const int written = g_slowWrites;
            std::fprintf(stderr, "written %d\n", written);
            std::exit(written == kQueued ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "written 6");
}

}  // namespace
