// Transactions for the chart benchmarks: the real captures' items, copied with their start and
// end moved on so that n of them span n / perSecond seconds, as a live capture would.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "HttpItem.h"
#include "test_item_har_source.h"

inline std::unique_ptr<HttpItem> CopyForChart(const HttpItem& from, int64_t shiftMs) {
    auto item = std::make_unique<HttpItem>();
    item->Host = from.Host;
    item->Url = from.Url;
    item->Status = from.Status;
    item->Method = from.Method;
    item->UserName = from.UserName;
    item->AppName = from.AppName;
    item->RequestHeader = from.RequestHeader;
    item->ResponseHeader = from.ResponseHeader;
    item->RequestContentSize = from.RequestContentSize;
    item->ResponseContentSize = from.ResponseContentSize;
    item->Times = from.Times;
    const int64_t base = from.Times.GetStartTime();
    for (int64_t* t : {&item->Times.ConnectStart, &item->Times.ConnectEnd, &item->Times.SendStart,
                       &item->Times.SendEnd, &item->Times.ReceiveStart, &item->Times.ReceiveEnd})
        if (*t != 0) *t = *t - base + shiftMs;
    item->Times.SessionStart = 0;
    return item;
}

// The real captures, read once.
inline const std::vector<std::unique_ptr<HttpItem>>& ChartSourceItems() {
    static const auto items = LoadHarItems(std::string(TW_SHARED_DATA_DIR) + "/har");
    return items;
}

// Item i of a capture arriving at perSecond transactions a second from 1,000,000 s on.
inline std::unique_ptr<HttpItem> ChartItem(size_t i, double perSecond) {
    const auto& source = ChartSourceItems();
    return CopyForChart(*source[i % source.size()],
                        1'000'000'000 + static_cast<int64_t>(i * 1000 / perSecond));
}
