// What the fuzz targets share: a cursor over the fuzzer's bytes, the packed forms of the inputs
// that are more than one byte string (a stream of channel records, a log folder), and views for
// the item store that hold item pointers the way the grids do, so that an item freed while a view
// still holds it is found by the address sanitizer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CaptureStore.h"
#include "HttpReader.h"

namespace fuzz {

class Input final {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_pos >= m_size; }
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint32_t UInt32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
        return v;
    }
    // Up to `length` bytes, fewer where the input ends.
    std::string_view Bytes(size_t length) {
        const size_t n = std::min(length, m_size - std::min(m_pos, m_size));
        std::string_view out(reinterpret_cast<const char*>(m_data) + m_pos, n);
        m_pos += n;
        return out;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// A channel record of exactly its length (the payload cut to a slot's size), so that a read past
// the payload leaves the allocation and the address sanitizer sees it.
class ExactRecord final {
public:
    ExactRecord(uint32_t id, int32_t kind, std::string_view payload) {
        const size_t length = std::min(payload.size(), size_t{kChannelDataSize});
        m_bytes = std::make_unique<uint8_t[]>(kChannelHeaderSize + length);
        auto* record = reinterpret_cast<ChannelRecord*>(m_bytes.get());
        record->Id = id;
        record->DataLength = static_cast<int32_t>(length);
        record->Kind = kind;
        record->ChunkNumber = record->ChunkCount = 1;
        if (length > 0) std::memcpy(m_bytes.get() + kChannelHeaderSize, payload.data(), length);
    }
    const ChannelRecord& get() const {
        return *reinterpret_cast<const ChannelRecord*>(m_bytes.get());
    }

private:
    std::unique_ptr<uint8_t[]> m_bytes;
};

inline std::string_view AsText(const std::vector<uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline void PutUInt32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A stream of store operations: an operation byte, then for a record operation (0 to 7, the
// kinds 101 to 108) the transaction id (4 bytes), the payload length (4 bytes, cut to what is
// left) and the payload.
enum StoreOp : uint8_t {
    kOpRecord = 0,  // 0..7: a record of kind 101 + op
    kOpFlush = 8,
    kOpTimers = 9,
    kOpSelect = 10,
    kOpStatusPanes = 11,
    kOpClear = 12,
    kOpPause = 13,
    kOpEngineRun = 14,
    kOpRemoveBookmark = 15,
    kOpCount = 16,
};

inline void PutRecord(std::string& out, uint32_t id, int32_t kind, std::string_view payload) {
    out.push_back(static_cast<char>(kind - 101));
    PutUInt32(out, id);
    PutUInt32(out, static_cast<uint32_t>(payload.size()));
    out.append(payload);
}

// A log folder: entries of a file selector byte (the transaction id 1 to 4 and the file kind, or
// a subfolder's file), a length (4 bytes) and the contents.
inline constexpr int kLogFileKinds = 5;
inline constexpr int kLogIds = 4;

inline void PutLogFile(std::string& out, int id, int kind, bool subfolder, std::string_view data) {
    out.push_back(static_cast<char>(((id - 1) * kLogFileKinds + kind) | (subfolder ? 0x80 : 0)));
    PutUInt32(out, static_cast<uint32_t>(data.size()));
    out.append(data);
}

// Views that keep what the grids keep: pointers to the items they were given, until a clear.
// Every call walks them, so a pointer the store freed behind the views' back is read at once.
class HoldingViews final : public ICaptureViews {
public:
    void AddItems(const std::vector<HttpItem*>& items, const SessionStatistics&) override {
        m_held.insert(m_held.end(), items.begin(), items.end());
        Touch();
    }
    void UpdateItems(const std::vector<HttpItem*>& items) override {
        for (HttpItem* i : items) m_sum += i->Url.size() + i->RequestContent.size();
        Touch();
    }
    void ClearViews() override {
        Touch();
        m_held.clear();
        m_shown = nullptr;
    }
    void AddTrafficSample(int32_t bytes) override { m_sum += static_cast<size_t>(bytes); }
    void TickTrafficMeter() override {}
    void UpdateStatusBar() override { Touch(); }
    std::vector<uint32_t> SelectedIds() override { return Selection; }
    void ShowItemInPanes(HttpItem* item) override {
        m_shown = item;
        Touch();
    }
    void ShowItemsInPanes(const std::vector<HttpItem*>& items) override {
        for (HttpItem* i : items)
            if (i) m_sum += i->ResponseHeader.size();
        Touch();
    }
    void ShowBodyStorageProblem(const std::string& message) override { m_sum += message.size(); }

    std::vector<uint32_t> Selection;
    size_t Sum() const { return m_sum; }

private:
    void Touch() {
        for (const HttpItem* i : m_held) m_sum += i->Id + i->ResponseContent.size();
        if (m_shown) m_sum += m_shown->Status.size();
    }
    std::vector<HttpItem*> m_held;
    HttpItem* m_shown = nullptr;
    size_t m_sum = 0;
};

class NullTimers final : public ICaptureTimers {
public:
    void Restart(CaptureTimer) override {}
    void Kill(CaptureTimer) override {}
};

}  // namespace fuzz
