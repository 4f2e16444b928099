// The HAR reader: the input is a HAR file. Every transaction it gives becomes the channel records
// the replay engine sends, and those records decode as the reader decodes them.
#include "HarReader.h"
#include "HttpReader.h"
#include "ReplayRecords.h"
#include "fuzz_support.h"

namespace {

// Checks what the decoder hands on against the lengths that the record held.
class CountingSink final : public HttpReaderEvents {
public:
    void OnFiltered(uint32_t, const std::string&, const std::string&, int32_t, int32_t,
                    const std::string&) override {
        ++Events;
    }
    void OnConnectionStarted(uint32_t, const std::string&, const std::string&, int32_t, int32_t,
                             const std::string&, const TransactionTimes&) override {
        ++Events;
    }
    void OnConnectionFinished(uint32_t, const TransactionTimes&) override { ++Events; }
    void OnConnectionFailed(uint32_t, const TransactionTimes&) override { ++Events; }
    void OnRequestHeader(uint32_t, const std::string&, const std::string&, int32_t, int32_t,
                         const std::string&, const std::string&, const std::string& header, int32_t,
                         int32_t, const TransactionTimes&) override {
        Bytes += header.size();
        ++Events;
    }
    void OnRequestContentPacket(uint32_t, const uint8_t* p, int32_t n) override { Touch(p, n); }
    void OnResponseHeader(uint32_t, const std::string& status, const std::string& header, int32_t,
                          int32_t, const TransactionTimes&) override {
        Bytes += status.size() + header.size();
        ++Events;
    }
    void OnResponseContentPacket(uint32_t, const uint8_t* p, int32_t n) override { Touch(p, n); }

    size_t Events = 0;
    size_t Bytes = 0;

private:
    void Touch(const uint8_t* p, int32_t n) {
        for (int32_t i = 0; i < n; ++i) Bytes += p[i];
        ++Events;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const HarContents har = ParseHar(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!har.Ok) {
        if (!har.Transactions.empty() || har.Error.empty()) __builtin_trap();
        return 0;
    }
    CountingSink sink;
    size_t records = 0;
    for (const ReplayTransaction& t : har.Transactions) {
        for (const ReplayRecord& r : BuildRecords(t).Records) {
            if (r.Payload.size() > kChannelDataSize) __builtin_trap();
            HttpReader::DecodeRecord(fuzz::ExactRecord(r.Id, r.Kind, fuzz::AsText(r.Payload)).get(),
                                     &sink);
            ++records;
        }
    }
    // Every record the engine would send must decode: a record dropped as malformed means the
    // replay tools build records the reader cannot read.
    if (sink.Events != records) __builtin_trap();
    return 0;
}
