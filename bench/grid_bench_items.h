// A million made-up transactions for the grid benchmarks: five hosts, methods and content types,
// sizes and durations that spread, one status in seventeen a 404. Built once per process. And
// the reference work of a grid row: its cell texts built straight from the item, without the
// grid.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "HttpHelpers.h"
#include "HttpItem.h"
#include "grid/ItemSource.h"
#include "kit/reportcells.h"

namespace {

// Row count of the made-up capture; ids run from 1 to kRows.
constexpr uint32_t kRows = 1000000;

class VectorItems final : public ItemSource {
public:
    // Ids are 1-based: id n is Items[n - 1], and id 0 or any id past the end gives nullptr.
    const HttpItem* Find(uint32_t id) const override {
        return id > 0 && id <= Items.size() ? Items[id - 1].get() : nullptr;
    }
    std::vector<std::unique_ptr<HttpItem>> Items;
};

VectorItems& Items() {
    // Built on the first call only, on the heap and never freed, so the items outlive every
    // benchmark that reads them.
    static VectorItems* items = [] {
        auto* source = new VectorItems;
        // GET appears three times in five, so id % 5 gives three GETs, one POST and one PUT in
        // every five rows.
        const char* methods[] = {"GET", "GET", "GET", "POST", "PUT"};
        const char* hosts[] = {"www.example.com", "cdn.example.net", "api.example.org",
                               "static.example.com", "img.example.net"};
        const char* types[] = {"text/html", "image/png", "application/json",
                               "application/javascript", "text/css"};
        source->Items.reserve(kRows);
        for (uint32_t id = 1; id <= kRows; ++id) {
            auto item = std::make_unique<HttpItem>();
            item->Id = id;
            item->Scheme = "https";
            // Host, method and content type are all picked by id % 5, so they move together: id 3
            // is always a POST to static.example.com returning application/javascript.
            item->Host = hosts[id % 5];
            item->Path =
                "/assets/" + std::to_string(id % 977) + "/file" + std::to_string(id) + ".js";
            // Only every third id has a query: id 6 gets "?v=6", while ids 7 and 8 get none.
            item->ExtraInfo = id % 3 ? "" : "?v=" + std::to_string(id % 101);
            item->Url = item->Scheme + "://" + item->Host + item->Path + item->ExtraInfo;
            item->Method = methods[id % 5];
            // Ids that are multiples of 17 (17, 34, ...) are 404s.
            item->Status = id % 17 ? "200" : "404";
            item->UserName = "user";
            item->AppName = "browser *64";
            item->IpAddr = "192.0.2." + std::to_string(id % 250) + ":443";
            item->RequestHeader =
                item->Method + " " + item->Path + " HTTP/1.1\r\nHost: " + item->Host + "\r\n\r\n";
            item->ResponseHeader =
                "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(types[id % 5]) + "\r\n\r\n";
            item->ResponseContentType = types[id % 5];
            // The modulo keeps every size in 0..199999 bytes.
            item->ResponseContentSize = static_cast<int32_t>((id * 7919) % 200000);
            item->Times.SendFirst = 1;
            item->Times.ExcludeConnect = 1;
            item->Times.SendStart = 1000 + id;
            // Duration is (id * 31) % 3000 ms after the start: id 100 sends at 1100 and ends at
            // 1200.
            item->Times.ReceiveEnd = 1000 + id + static_cast<int64_t>((id * 31) % 3000);
            source->Items.push_back(std::move(item));
        }
        return source;
    }();
    return *items;
}

// The texts of a flat-grid row's twelve text and number cells, built straight from the item.
inline std::array<std::string, 12> BareCellTexts(const HttpItem& item) {
    // Numbers are captioned through the same "%.3f" number item a grid cell uses, so the text work
    // matches a real row's.
    auto number = [](double v) { return CXTPReportRecordItemNumberUvo(v, "%.3f").GetCaption(); };
    // Start is divided by 1000 and size and speed by 1024 before formatting, in the flat grid's
    // column order.
    return {number(static_cast<double>(item.Times.GetStartTime()) / 1000.0),
            number(GetDurationSec(&item)),
            CXTPReportRecordItemTextUvo(item.Method).GetCaption(),
            CXTPReportRecordItemTextUvo(item.Url).GetCaption(),
            CXTPReportRecordItemTextUvo(item.ResponseContentType).GetCaption(),
            CXTPReportRecordItemTextUvo(item.Status).GetCaption(),
            number((item.RequestContentSize + item.ResponseContentSize) / 1024.0),
            number(GetSpeed(&item) / 1024.0),
            CXTPReportRecordItemTextUvo(item.UserName).GetCaption(),
            CXTPReportRecordItemTextUvo(item.AppName).GetCaption(),
            CXTPReportRecordItemTextUvo(item.Host).GetCaption(),
            CXTPReportRecordItemTextUvo(item.IpAddr).GetCaption()};
}

}  // namespace
