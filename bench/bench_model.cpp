// Throughput of storing and loading session item records against a plain memcpy of the same
// bytes, memory held per loaded item, and the header and body helpers on large inputs.
//
// Items come from the HAR captures in the shared data folder, cycled to kItemCount records.
// Compare the bytes_per_second of each *Record benchmark with its *Memcpy reference of the
// same run; the ratio is the figure of interest, not the absolute speed. The regular expressions
// on a 1 MiB body: a runaway pattern (cut off by the engine's bound on steps; its time is the
// longest a rule, a highlight or a search can hold the GUI thread on such a body) against a
// pattern that reads the body once.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "HttpHelpers.h"
#include "HttpItem.h"
#include "Regex.h"
#include "ratio_reporter.h"
#include "test_item_har_source.h"

namespace {

constexpr size_t kItemCount = 100000;

// A stream buffer over memory that is already allocated, so the benchmark measures the record
// code and not a growing string.
class FixedBuffer final : public std::streambuf {
public:
    FixedBuffer(char* data, size_t size) {
        setp(data, data + size);
        setg(data, data, data + size);
    }
};

const std::vector<std::unique_ptr<HttpItem>>& SourceItems() {
    static const auto items = LoadHarItems(std::string(TW_SHARED_DATA_DIR) + "/har");
    return items;
}

// All kItemCount records, written once.
const std::string& StoredRecords() {
    static const std::string records = [] {
        const auto& items = SourceItems();
        std::ostringstream stream;
        Archive archive(stream);
        for (size_t i = 0; i < kItemCount; ++i) items[i % items.size()]->Serialize(archive, 0);
        return stream.str();
    }();
    return records;
}

void StoreRecord(benchmark::State& state) {
    const auto& items = SourceItems();
    if (items.empty()) return state.SkipWithError("no HAR items");
    std::vector<char> buffer(StoredRecords().size());
    for (auto _ : state) {
        FixedBuffer fixed(buffer.data(), buffer.size());
        std::ostream stream(&fixed);
        Archive archive(stream);
        for (size_t i = 0; i < kItemCount; ++i) items[i % items.size()]->Serialize(archive, 0);
        if (!archive.Ok()) state.SkipWithError("store failed");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buffer.size()));
    state.counters["items"] = static_cast<double>(kItemCount);
}

void StoreMemcpy(benchmark::State& state) {
    const std::string& source = StoredRecords();
    std::vector<char> buffer(source.size());
    for (auto _ : state) {
        std::memcpy(buffer.data(), source.data(), source.size());
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}

void LoadRecord(benchmark::State& state) {
    std::string records = StoredRecords();
    for (auto _ : state) {
        FixedBuffer fixed(records.data(), records.size());
        std::istream stream(&fixed);
        Archive archive(stream);
        std::vector<std::unique_ptr<HttpItem>> loaded;
        loaded.reserve(kItemCount);
        for (size_t i = 0; i < kItemCount; ++i) {
            auto item = std::make_unique<HttpItem>();
            if (!item->Serialize(archive, static_cast<uint32_t>(i + 1))) {
                state.SkipWithError(ArchiveErrorText(archive.Error()));
                break;
            }
            loaded.push_back(std::move(item));
        }
        state.PauseTiming();
        loaded.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * records.size()));
}

// The load reference copies the same bytes into a fresh allocation, since a load cannot avoid
// allocating the memory it fills.
void LoadMemcpy(benchmark::State& state) {
    const std::string& source = StoredRecords();
    for (auto _ : state) {
        std::unique_ptr<char[]> copy(new char[source.size()]);
        std::memcpy(copy.get(), source.data(), source.size());
        benchmark::DoNotOptimize(copy.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}

// Text of the item's other string fields (URL parts, names, content types...): data too, but
// not header or body bytes.
size_t OtherTextBytes(const HttpItem& item) {
    size_t bytes = 0;
    for (const ItemString* s :
         {&item.Url, &item.Scheme, &item.HttpVersion, &item.Host, &item.Path, &item.ExtraInfo,
          &item.UserName, &item.AppName, &item.Method, &item.Status, &item.BookmarkComment,
          &item.IpAddr, &item.RequestContentType, &item.ResponseContentType}) {
        bytes += s->size();
    }
    return bytes;
}

size_t PayloadBytes(const HttpItem& item) {
    size_t bytes = item.RequestHeader.size() + item.ResponseHeader.size();
    for (const auto& p : item.RequestContent) bytes += static_cast<size_t>(p.Size);
    for (const auto& p : item.ResponseContent) bytes += static_cast<size_t>(p.Size);
    return bytes;
}

// Heap held by kItemCount loaded items (each in its own allocation, as the item store keeps
// them) against the header and body bytes they carry.
void MemoryPerItem(benchmark::State& state) {
    std::string records = StoredRecords();
    for (auto _ : state) {
        malloc_trim(0);
        const size_t before = mallinfo2().uordblks;
        FixedBuffer fixed(records.data(), records.size());
        std::istream stream(&fixed);
        Archive archive(stream);
        std::vector<std::unique_ptr<HttpItem>> loaded;
        loaded.reserve(kItemCount);
        const size_t vectorBytes = mallinfo2().uordblks - before;
        size_t payload = 0;
        size_t otherText = 0;
        size_t packets = 0;
        for (size_t i = 0; i < kItemCount; ++i) {
            auto item = std::make_unique<HttpItem>();
            item->Serialize(archive, static_cast<uint32_t>(i + 1));
            payload += PayloadBytes(*item);
            otherText += OtherTextBytes(*item);
            packets += item->RequestContent.size() + item->ResponseContent.size();
            loaded.push_back(std::move(item));
        }
        const size_t held = mallinfo2().uordblks - before - vectorBytes;
        const double n = static_cast<double>(kItemCount);
        state.counters["held_per_item"] = static_cast<double>(held) / n;
        state.counters["header_body_per_item"] = static_cast<double>(payload) / n;
        state.counters["overhead_per_item"] = static_cast<double>(held - payload) / n;
        state.counters["other_text_per_item"] = static_cast<double>(otherText) / n;
        state.counters["packets_per_item"] = static_cast<double>(packets) / n;
        state.counters["sizeof_HttpItem"] = sizeof(HttpItem);
    }
}

std::string LargeHeader() {
    std::string header = "GET /index.html HTTP/1.1\r\n";
    for (int i = 0; header.size() < 32 * 1024 - 64; ++i) {
        header += "X-Filler-" + std::to_string(i) + ": some value of moderate length\r\n";
    }
    return header + "Content-Type: Text/HTML; charset=UTF-8\r\n\r\n";
}

void HeaderValueLast(benchmark::State& state) {
    const std::string header = LargeHeader();
    for (auto _ : state) benchmark::DoNotOptimize(GetHeaderValue(header, "content-type"));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * header.size()));
}

void HeaderValueMissing(benchmark::State& state) {
    const std::string header = LargeHeader();
    for (auto _ : state) benchmark::DoNotOptimize(GetHeaderValue(header, "cookie"));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * header.size()));
}

void HeaderMemcpy(benchmark::State& state) {
    const std::string header = LargeHeader();
    std::vector<char> copy(header.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), header.data(), header.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * header.size()));
}

ContentPacketList LargeBody() {
    ContentPacketList list;
    std::string packet(kMaxContentPacketSize, 'x');
    for (size_t i = 0; i < packet.size(); ++i) packet[i] = static_cast<char>('a' + i % 26);
    for (int i = 0; i < 32; ++i) AppendContentPacket(packet.data(), kMaxContentPacketSize, list);
    return list;
}

void ContentToText1MB(benchmark::State& state) {
    const ContentPacketList body = LargeBody();
    for (auto _ : state) benchmark::DoNotOptimize(ContentToText(body));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 32 * kMaxContentPacketSize));
}

void BodyMemcpy1MB(benchmark::State& state) {
    const ContentPacketList body = LargeBody();
    for (auto _ : state) {
        std::string joined(32 * kMaxContentPacketSize, '\0');
        size_t at = 0;
        for (const auto& p : body) {
            std::memcpy(joined.data() + at, p.Data(), static_cast<size_t>(p.Size));
            at += static_cast<size_t>(p.Size);
        }
        benchmark::DoNotOptimize(joined.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 32 * kMaxContentPacketSize));
}

std::string TextBody1MB() {
    std::string body;
    while (body.size() < (1u << 20)) body += "lorem ipsum dolor sit amet, 12345 ";
    return body;
}

void RegexLinear1MB(benchmark::State& state) {
    const std::string body = TextBody1MB();
    const Regex regex("\\w+@\\w+\\.com");
    for (auto _ : state) benchmark::DoNotOptimize(regex.Search(body));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

void RegexRunaway1MB(benchmark::State& state) {
    const std::string body = TextBody1MB();
    const Regex regex("(\\w+\\s?)+,X");
    for (auto _ : state) benchmark::DoNotOptimize(regex.Search(body));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

}  // namespace

BENCHMARK(StoreRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(StoreMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(MemoryPerItem)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(HeaderValueLast);
BENCHMARK(HeaderValueMissing);
BENCHMARK(HeaderMemcpy);
BENCHMARK(ContentToText1MB);
BENCHMARK(BodyMemcpy1MB);
BENCHMARK(RegexLinear1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(RegexRunaway1MB)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return RunWithRatios(argc, argv,
                         {{"store_record_to_memcpy", "StoreRecord", "StoreMemcpy"},
                          {"load_record_to_memcpy", "LoadRecord", "LoadMemcpy"},
                          {"header_last_to_memcpy", "HeaderValueLast", "HeaderMemcpy"},
                          {"header_missing_to_memcpy", "HeaderValueMissing", "HeaderMemcpy"},
                          {"content_to_text_to_memcpy", "ContentToText1MB", "BodyMemcpy1MB"},
                          {"regex_runaway_to_linear", "RegexRunaway1MB", "RegexLinear1MB"}});
}
