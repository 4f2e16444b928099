/*
 * Turns HAR capture files into HttpItems for the round-trip test. LoadHarItems reads every .har
 * file in a folder in sorted path order, parses it with jsoncpp and maps each log entry through
 * MakeItem. Ids count up from 1 across all files. MakeItem fills the URL parts through the capture
 * splitter, builds CRLF header blocks, derives times from the HAR phases and splits bodies into
 * packets no larger than kMaxContentPacketSize.
 */
#include "test_item_har_source.h"

#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "UrlSplitter.h"

namespace {

// Accepts both the standard and the URL-safe alphabets. Any other character, including '=' padding
// and line breaks, is skipped. Six bits are collected per character, and a byte is emitted each
// time eight are available. For example, "TQ==" gives T=19, then Q=16: bits = 19<<6|16 = 1232,
// count 12 → 4, and the byte is (1232>>4)&0xFF = 77, 'M'. The leftover bits are dropped.
std::string DecodeBase64(const std::string& text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+' || c == '-') return 62;
        if (c == '/' || c == '_') return 63;
        return -1;
    };
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        const int v = value(c);
        if (v < 0) continue;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

// Each header becomes "name: value\r\n", and a final empty line ends the block.
std::string HeaderBlock(const std::string& firstLine, const Json::Value& headers) {
    std::string block = firstLine + "\r\n";
    for (const Json::Value& header : headers) {
        block += header["name"].asString() + ": " + header["value"].asString() + "\r\n";
    }
    return block + "\r\n";
}

void AppendBody(const std::string& body, ContentPacketList& list) {
    // With a limit of N, a body of 2N+1 bytes becomes packets of N, N and 1. An empty body adds no
    // packets, which leaves the list empty.
    for (size_t pos = 0; pos < body.size(); pos += kMaxContentPacketSize) {
        const size_t n = std::min<size_t>(kMaxContentPacketSize, body.size() - pos);
        AppendContentPacket(body.data() + pos, static_cast<int32_t>(n), list);
    }
}

// The parts exactly as the capture path's splitter stores them.
void SplitItemUrl(HttpItem& item) {
    UrlParts parts;
    SplitUrl(item.Url, &parts);
    item.Scheme = std::move(parts.Scheme);
    item.Host = std::move(parts.Host);
    item.Path = std::move(parts.Path);
    item.ExtraInfo = std::move(parts.ExtraInfo);
}

std::unique_ptr<HttpItem> MakeItem(const Json::Value& entry, uint32_t id) {
    auto item = std::make_unique<HttpItem>();
    const Json::Value& request = entry["request"];
    const Json::Value& response = entry["response"];
    item->Id = id;
    item->Url = request["url"].asString();
    SplitItemUrl(*item);
    item->Method = request["method"].asString();
    const std::string version = response["httpVersion"].asString();
    // "HTTP/2.0" becomes "2.0". With no '/', find gives npos, and npos + 1 wraps to 0, so the
    // whole string is kept.
    item->HttpVersion = version.substr(std::min(version.find('/') + 1, version.size()));
    item->Status =
        std::to_string(response["status"].asInt()) + " " + response["statusText"].asString();
    item->UserName = "tester";
    item->AppName = "browser *64";
    item->Is64Bit = 1;
    item->IpAddr = entry["serverIPAddress"].asString() + ":443";
    // Every seventh id is bookmarked, so both bookmarked and plain items take part in the round
    // trip.
    item->Bookmarked = static_cast<int32_t>(id % 7 == 0);
    if (item->Bookmarked != 0) item->BookmarkComment = "look at " + item->Host;

    // Times relative to an arbitrary session start; what matters is that all 80 bytes travel.
    const int64_t base = 1000000 + 37 * static_cast<int64_t>(id);
    const Json::Value& timings = entry["timings"];
    // Negative phase values are clamped to 0, so each time is never earlier than the one before
    // it.
    auto phase = [&](const char* name) { return std::max<int64_t>(0, timings[name].asInt64()); };
    item->Times.SendFirst = 1;
    item->Times.ConnectStart = base;
    item->Times.ConnectEnd = base + phase("connect");
    item->Times.SendStart = item->Times.ConnectEnd;
    item->Times.SendEnd = item->Times.SendStart + phase("send");
    item->Times.ReceiveStart = item->Times.SendEnd + phase("wait");
    item->Times.ReceiveEnd = item->Times.ReceiveStart + phase("receive");
    item->Times.EngineData1[0] = static_cast<uint8_t>(id);
    item->Times.EngineData2[7] = 0xA5;

    item->RequestHeader =
        HeaderBlock(item->Method + " " + item->Url + " HTTP/1.1", request["headers"]);
    item->RequestContentType = request["postData"]["mimeType"].asString();
    const std::string requestBody = request["postData"]["text"].asString();
    item->RequestContentSize = static_cast<int32_t>(requestBody.size());
    item->RequestDecompressedSize = item->RequestContentSize;
    AppendBody(requestBody, item->RequestContent);

    item->ResponseHeader = HeaderBlock("HTTP/1.1 " + item->Status, response["headers"]);
    const Json::Value& content = response["content"];
    item->ResponseContentType = content["mimeType"].asString();
    std::string body = content["text"].asString();
    // Base64-encoded bodies are decoded first, which is where the binary bodies counted by the
    // test come from.
    if (content["encoding"].asString() == "base64") body = DecodeBase64(body);
    item->ResponseContentSize = static_cast<int32_t>(body.size());
    // Never below the stored body size, even when the HAR size field is smaller or missing.
    item->ResponseDecompressedSize = std::max(item->ResponseContentSize, content["size"].asInt());
    AppendBody(body, item->ResponseContent);
    return item;
}

}  // namespace

std::vector<std::unique_ptr<HttpItem>> LoadHarItems(const std::string& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // The error_code overload is used, so a missing folder gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".har") files.push_back(entry.path());
    }
    // Sorting makes file order, and therefore ids, the same on every run.
    std::sort(files.begin(), files.end());

    std::vector<std::unique_ptr<HttpItem>> items;
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        Json::Value root;
        Json::CharReaderBuilder builder;
        std::string errors;
        // A file that fails to parse is skipped and adds no items.
        if (!Json::parseFromStream(builder, in, &root, &errors)) continue;
        for (const Json::Value& entry : root["log"]["entries"]) {
            // The id is the item's position in the combined list plus one, so ids keep counting
            // across files.
            items.push_back(MakeItem(entry, static_cast<uint32_t>(items.size() + 1)));
        }
    }
    return items;
}
