/*
 * Builds and parses channel record payloads through one shared Position: writing appends raw bytes
 * or count-prefixed strings and grows owned storage as needed, and reading copies fields out once
 * CanRead has checked them against Length. A bad write or read sets a sticky overrun flag instead
 * of touching memory outside the storage, and CanRead refuses every later read once the flag is
 * set. A buffer built in place borrows its bytes until the first growing Append copies them into
 * storage of its own.
 */
#include "PayloadBuffer.h"

#include <cstring>
#include <limits>

// A zero or negative n, or null bytes, leaves the default empty buffer with no storage, on which
// every positive read fails.
PayloadBuffer::PayloadBuffer(int32_t n, const void* bytes) {
    if (n <= 0 || bytes == nullptr) {
        return;
    }
    Data = new uint8_t[n];
    std::memcpy(Data, bytes, static_cast<size_t>(n));
    Length = n;
    Capacity = n;
}

PayloadBuffer::PayloadBuffer(int32_t n, const void* bytes, InPlaceTag) : m_owned(false) {
    if (n <= 0 || bytes == nullptr) return;
    // Never written through: Capacity == Length makes any Append move the bytes first.
    Data = const_cast<uint8_t*>(static_cast<const uint8_t*>(bytes));
    Length = n;
    Capacity = n;
}

PayloadBuffer::~PayloadBuffer() {
    if (m_owned) delete[] Data;
}

void PayloadBuffer::Append(const void* bytes, int32_t n) {
    if (n == 0) {
        return;
    }
    // Position and Length are public; a caller that moved Position outside the data must not make
    // this write outside the storage.
    if (n < 0 || bytes == nullptr || Position < 0 || Position > Length || Length > Capacity ||
        int64_t{Length} + n + 1024 > std::numeric_limits<int32_t>::max()) {
        m_overrun = true;
        return;
    }
    if (Capacity < Length + n) {
        // Growth adds 1024 spare bytes so that the small appends that follow need no new storage:
        // Length 10, Capacity 10 and n 5 give Capacity 1039, with the 10 old bytes copied.
        const int32_t newCapacity = Length + n + 1024;
        auto* grown = new uint8_t[newCapacity]();
        if (Length > 0) {
            std::memcpy(grown, Data, static_cast<size_t>(Length));
        }
        if (m_owned) delete[] Data;
        Data = grown;
        Capacity = newCapacity;
        m_owned = true;
    }
    // Writing at a Position below Length overwrites there and then cuts Length back to the end of
    // what was written.
    std::memcpy(Data + Position, bytes, static_cast<size_t>(n));
    Position += n;
    Length = Position;
}

void PayloadBuffer::WriteString(std::string_view text) {
    if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        m_overrun = true;
        return;
    }
    const auto count = static_cast<int32_t>(text.size());
    Append(&count, sizeof count);
    Append(text.data(), count);
}

int32_t PayloadBuffer::Remaining() const {
    // Inconsistent public fields count as nothing left, so CanRead refuses any positive read.
    if (Position < 0 || Position > Length || Length > Capacity) {
        return 0;
    }
    return Length - Position;
}

bool PayloadBuffer::CanRead(int64_t n) {
    if (m_overrun || n < 0 || n > Remaining() || (n > 0 && Data == nullptr)) {
        m_overrun = true;
        return false;
    }
    return true;
}

int32_t PayloadBuffer::ReadInt32() {
    int32_t value = 0;
    if (!CanRead(sizeof value)) {
        return 0;
    }
    std::memcpy(&value, Data + Position, sizeof value);
    Position += static_cast<int32_t>(sizeof value);
    return value;
}

std::string PayloadBuffer::ReadString() {
    std::string text;
    ReadString(text);
    return text;
}

bool PayloadBuffer::ReadString(std::string& text) {
    text.clear();
    if (!CanRead(sizeof(int32_t))) {
        return false;
    }
    int32_t count = 0;
    std::memcpy(&count, Data + Position, sizeof count);
    // The count is checked against what follows it before anything moves, so a bad count leaves
    // Position at the count itself.
    if (count < 0) {
        m_overrun = true;
        return false;
    }
    // The count and its bytes are checked together, so a count of 6 needs 10 bytes remaining;
    // int64 keeps a count near the int32 limit from overflowing.
    if (!CanRead(int64_t{count} + int64_t{sizeof count})) {
        return false;
    }
    text.assign(reinterpret_cast<const char*>(Data + Position + sizeof count),
                static_cast<size_t>(count));
    Position += static_cast<int32_t>(sizeof count) + count;
    return true;
}

bool PayloadBuffer::ReadBytes(void* destination, int32_t n) {
    if (n > 0 && destination == nullptr) {
        m_overrun = true;
        return false;
    }
    if (!CanRead(n)) {
        return false;
    }
    // A zero n passes CanRead even with a null destination, and nothing is copied.
    if (n > 0) {
        std::memcpy(destination, Data + Position, static_cast<size_t>(n));
    }
    Position += n;
    return true;
}
