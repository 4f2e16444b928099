// The item record loader: the input is read as a run of item records (what a session file holds
// after its header) and as a whole session file. A record that loads must store again, and the
// stored bytes must load to an item that stores to the same bytes.
#include <sstream>

#include "Archive.h"
#include "HttpHelpers.h"
#include "HttpItem.h"
#include "SessionFile.h"

namespace {

std::string Stored(HttpItem& item) {
    std::ostringstream out;
    Archive archive(out);
    if (!item.Serialize(archive, item.Id)) __builtin_trap();
    return out.str();
}

// The helpers every view runs over a loaded item.
size_t Look(const HttpItem& item) {
    size_t n = item.Times.GetDurationMs() != 0;
    n += GetHeaderValue(item.ResponseHeader, "content-type:").size();
    n += GetRequestMethod(item.RequestHeader).size();
    n += GetHttpVersion(item.ResponseHeader).size();
    n += ContentToText(item.ResponseContent).size();
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    size_t looked = 0;
    {
        std::istringstream in(bytes);
        Archive archive(in);
        for (uint32_t id = 1; in.peek() != std::char_traits<char>::eof() && id <= 64; ++id) {
            HttpItem item;
            if (!item.Serialize(archive, id)) break;
            looked += Look(item);
            const std::string once = Stored(item);
            std::istringstream again(once);
            Archive reload(again);
            HttpItem copy;
            if (!copy.Serialize(reload, id)) __builtin_trap();
            if (Stored(copy) != once) __builtin_trap();
        }
    }
    std::istringstream session(bytes);
    SessionLoadResult loaded = LoadSession(session);
    if (loaded.Ok)
        for (const auto& item : loaded.Items) looked += Look(*item);
    [[maybe_unused]] static volatile size_t keep;
    keep = looked;
    return 0;
}
