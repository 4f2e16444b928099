#include "ReplayRecords.h"

#include <algorithm>
#include <string_view>

#include "PayloadBuffer.h"

namespace {

constexpr size_t kCountSize = sizeof(int32_t);
// A request header record without its string bytes: five counts, four integers, the block.
constexpr size_t kRequestHeaderFixed =
    5 * kCountSize + 4 * sizeof(int32_t) + TransactionTimes::kSize;

enum class Stage { Started, RequestSent, Done };

// The block as the engine knows it at a stage. The request is the first data phase: sending for an
// outgoing connection, receiving for an incoming one.
TransactionTimes TimesAt(const TransactionTimes& full, Stage stage) {
    if (stage == Stage::Done) {
        return full;
    }
    TransactionTimes times = full;
    times.SendStart = times.SendEnd = times.ReceiveStart = times.ReceiveEnd = 0;
    const bool sendFirst = full.SendFirst != 0;
    if (stage >= Stage::RequestSent) {
        if (sendFirst) {
            times.SendStart = full.SendStart;
            times.SendEnd = full.SendEnd;
        } else {
            times.ReceiveStart = full.ReceiveStart;
            times.ReceiveEnd = full.ReceiveEnd;
        }
    }
    return times;
}

void AppendInt(PayloadBuffer& buffer, int32_t value) { buffer.Append(&value, sizeof value); }

void AppendTimes(PayloadBuffer& buffer, const TransactionTimes& times) {
    uint8_t bytes[TransactionTimes::kSize];
    times.ToBytes(bytes);
    buffer.Append(bytes, sizeof bytes);
}

ReplayRecord MakeRecord(uint32_t id, RecordKind kind, const PayloadBuffer& buffer) {
    ReplayRecord record{id, kind, {}};
    if (buffer.Length > 0) {
        record.Payload.assign(buffer.Data, buffer.Data + buffer.Length);
    }
    return record;
}

// The longest prefix of a header block within budget bytes. Whole lines are kept where at least
// one fits, and the block is closed with an empty line so that it still parses as a header block.
std::string CutHeader(std::string_view header, size_t budget) {
    if (header.size() <= budget) {
        return std::string(header);
    }
    if (budget >= 3) {
        // Room for the kept lines and a closing line end of up to two bytes.
        const size_t lineEnd = header.rfind('\n', budget - 3);
        if (lineEnd != std::string_view::npos && lineEnd > 0) {
            std::string cut(header.substr(0, lineEnd + 1));
            cut += header[lineEnd - 1] == '\r' ? "\r\n" : "\n";
            return cut;
        }
    }
    return std::string(header.substr(0, budget));
}

// Fits the strings of one header record into a slot. fixedSize is everything but the string bytes;
// the strings are cut in the order given (the header block first, which is the usual culprit).
void FitStrings(std::vector<std::pair<std::string*, const char*>> cutOrder, size_t fixedSize,
                bool firstIsHeader, uint32_t id, std::vector<std::string>& cuts) {
    size_t total = fixedSize;
    for (const auto& [text, name] : cutOrder) {
        total += text->size();
    }
    bool isHeader = firstIsHeader;
    for (const auto& [text, name] : cutOrder) {
        if (total <= kMaxRecordPayload) {
            break;
        }
        const size_t excess = total - kMaxRecordPayload;
        const size_t budget = text->size() > excess ? text->size() - excess : 0;
        const size_t before = text->size();
        *text = isHeader ? CutHeader(*text, budget) : text->substr(0, budget);
        total -= before - text->size();
        cuts.push_back("transaction " + std::to_string(id) + ": " + name + " cut from " +
                       std::to_string(before) + " to " + std::to_string(text->size()) +
                       " bytes to fit one record");
        isHeader = false;
    }
}

void AppendPackets(std::vector<ReplayRecord>& records, uint32_t id, RecordKind kind,
                   const std::string& body) {
    for (size_t offset = 0; offset < body.size(); offset += kMaxRecordPayload) {
        const size_t size = std::min(kMaxRecordPayload, body.size() - offset);
        const auto* begin = reinterpret_cast<const uint8_t*>(body.data()) + offset;
        records.push_back(ReplayRecord{id, kind, std::vector<uint8_t>(begin, begin + size)});
    }
}

void AppendEndpoint(PayloadBuffer& buffer, const std::string& userName, const std::string& appName,
                    const ReplayTransaction& t, const std::string& ipAddr) {
    buffer.WriteString(userName);
    buffer.WriteString(appName);
    AppendInt(buffer, t.Is64Bit);
    AppendInt(buffer, t.IsClient);
    buffer.WriteString(ipAddr);
}

}  // namespace

ReplayRecordList BuildRecords(const ReplayTransaction& t) {
    ReplayRecordList result;
    std::string userName = t.UserName;
    std::string appName = t.AppName;
    std::string ipAddr = t.IpAddr;

    // The endpoint strings go into several records; they are cut once, to what leaves the
    // request header record (the one with the most other fields) room for its own.
    FitStrings({{&userName, "user name"}, {&appName, "application name"}, {&ipAddr, "address"}},
               kRequestHeaderFixed, false, t.Id, result.Cuts);

    if (t.Filtered) {
        PayloadBuffer buffer;
        AppendEndpoint(buffer, userName, appName, t, ipAddr);
        result.Records.push_back(MakeRecord(t.Id, Filtered, buffer));
        return result;
    }

    {
        PayloadBuffer buffer;
        AppendEndpoint(buffer, userName, appName, t, ipAddr);
        AppendTimes(buffer, TimesAt(t.Times, Stage::Started));
        result.Records.push_back(MakeRecord(t.Id, ConnectionStarted, buffer));
    }

    if (!t.Failed || !t.RequestHeader.empty()) {
        std::string header = t.RequestHeader;
        std::string url = t.Url;
        const size_t fixed = kRequestHeaderFixed + userName.size() + appName.size() + ipAddr.size();
        FitStrings({{&header, "request header"}, {&url, "URL"}}, fixed, true, t.Id, result.Cuts);
        PayloadBuffer buffer;
        AppendEndpoint(buffer, userName, appName, t, ipAddr);
        buffer.WriteString(url);
        buffer.WriteString(header);
        AppendInt(buffer, t.RequestContentSize);
        AppendInt(buffer, t.RequestDecompressedSize);
        AppendTimes(buffer, TimesAt(t.Times, Stage::RequestSent));
        result.Records.push_back(MakeRecord(t.Id, RequestHeader, buffer));
    }
    if (t.Failed) {
        // Whatever the request carried never went out.
        PayloadBuffer buffer;
        AppendTimes(buffer, t.Times);
        result.Records.push_back(MakeRecord(t.Id, ConnectionFailed, buffer));
        return result;
    }
    AppendPackets(result.Records, t.Id, RequestContent, t.RequestBody);

    {
        std::string header = t.ResponseHeader;
        std::string status = t.Status;
        const size_t fixed = 2 * kCountSize + 2 * sizeof(int32_t) + TransactionTimes::kSize;
        FitStrings({{&header, "response header"}, {&status, "status"}}, fixed, true, t.Id,
                   result.Cuts);
        PayloadBuffer buffer;
        buffer.WriteString(status);
        buffer.WriteString(header);
        AppendInt(buffer, t.ResponseContentSize);
        AppendInt(buffer, t.ResponseDecompressedSize);
        AppendTimes(buffer, t.Times);
        result.Records.push_back(MakeRecord(t.Id, ResponseHeader, buffer));
    }
    AppendPackets(result.Records, t.Id, ResponseContent, t.ResponseBody);

    {
        PayloadBuffer buffer;
        AppendTimes(buffer, t.Times);
        result.Records.push_back(MakeRecord(t.Id, ConnectionFinished, buffer));
    }
    return result;
}
