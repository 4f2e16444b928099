// Small hand-made transactions for the chart tests and benchmarks: the fields the charts read,
// and nothing else.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "HttpItem.h"

struct ChartItemSpec {
    std::string host = "example.com";
    std::string contentType = "text/html";  // "" for a response without the header
    std::string status = "200";
    std::string method = "GET";
    int64_t startMs = 1000;
    int64_t endMs = 2000;  // 0: unfinished
    int32_t requestContentSize = 0;
    int32_t responseContentSize = 0;
    std::string user = "alice";
    std::string app = "browser *64";
    std::string requestExtraHeaders = {};   // lines "Name: value\r\n"
    std::string responseExtraHeaders = {};  // lines "Name: value\r\n"
};

inline std::unique_ptr<HttpItem> MakeChartItem(const ChartItemSpec& s) {
    auto item = std::make_unique<HttpItem>();
    item->Host = s.host;
    item->Url = "http://" + s.host + "/";
    item->Status = s.status;
    item->Method = s.method;
    item->UserName = s.user;
    item->AppName = s.app;
    item->RequestHeader =
        s.method + " / HTTP/1.1\r\nHost: " + s.host + "\r\n" + s.requestExtraHeaders + "\r\n";
    item->ResponseHeader = "HTTP/1.1 " + s.status + " X\r\n";
    if (!s.contentType.empty()) item->ResponseHeader += "Content-Type: " + s.contentType + "\r\n";
    item->ResponseHeader += s.responseExtraHeaders + "\r\n";
    item->RequestContentSize = s.requestContentSize;
    item->ResponseContentSize = s.responseContentSize;
    // An outgoing request whose connect phase never counts: start = SendStart, end = ReceiveEnd.
    item->Times.SendFirst = 1;
    item->Times.ExcludeConnect = 1;
    item->Times.SendStart = s.startMs;
    item->Times.SendEnd = s.startMs;
    item->Times.ReceiveStart = s.startMs;
    item->Times.ReceiveEnd = s.endMs;
    return item;
}

// Owns the items and hands out the pointer list the charts read.
struct ChartItemList {
    std::vector<std::unique_ptr<HttpItem>> owned;
    std::vector<HttpItem*> items;
    HttpItem& Add(const ChartItemSpec& s) {
        owned.push_back(MakeChartItem(s));
        items.push_back(owned.back().get());
        return *owned.back();
    }
    // Content sizes that make the item's byte count exactly bytes (headers included).
    HttpItem& AddWithBytes(ChartItemSpec s, int32_t bytes) {
        HttpItem& item = Add(s);
        const int32_t headers =
            static_cast<int32_t>(item.RequestHeader.size() + item.ResponseHeader.size());
        item.ResponseContentSize = bytes - headers;
        return item;
    }
};
