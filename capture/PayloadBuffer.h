// The byte buffer in which channel record payloads are built and parsed.
//
// One position serves both writing and reading. Encodings, little-endian and unpadded: a string is
// an int32 byte count followed by that many bytes; an integer is an int32; a timing block is its
// 80 raw bytes (written with Append, read with ReadBytes).
//
// A payload comes from another process and may be cut short or corrupt, so every read is checked
// against Length: a read that would pass it (or a string count that is negative or larger than the
// bytes left) reads nothing, returns 0 or an empty string, leaves Position where it was and sets a
// sticky overrun flag. From then on every read fails the same way, so a decoder can read all fields
// of a record and then drop the record whole when Overrun() is true. An Append that would grow the
// buffer past the int32 range is refused the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class PayloadBuffer final {
public:
    // For building: empty, no storage.
    PayloadBuffer() = default;
    // For parsing: a copy of the n bytes, read from the start. A negative n or null bytes with a
    // positive n give an empty buffer.
    PayloadBuffer(int32_t n, const void* bytes);
    // For parsing in place: the n bytes are read where they are, and must stay there (unchanged
    // or not: every read checks against Length alone) while the buffer reads them. The first
    // Append moves them into storage of the buffer's own.
    enum InPlaceTag { InPlace };
    PayloadBuffer(int32_t n, const void* bytes, InPlaceTag);
    ~PayloadBuffer();

    PayloadBuffer(const PayloadBuffer&) = delete;
    PayloadBuffer& operator=(const PayloadBuffer&) = delete;

    // Copies n bytes to Position, grows Position by n and makes Length equal to Position. The
    // storage grows to Length + n + 1024 bytes (zero-filled) when it is too small.
    void Append(const void* bytes, int32_t n);
    // The int32 byte count, then the bytes.
    void WriteString(std::string_view text);

    int32_t ReadInt32();
    std::string ReadString();
    // The same into text, whose storage is reused: false (text emptied) on an overrun.
    bool ReadString(std::string& text);
    // Copies n bytes to destination; false (destination untouched) on an overrun.
    bool ReadBytes(void* destination, int32_t n);

    bool Overrun() const { return m_overrun; }
    // Bytes from Position to Length.
    int32_t Remaining() const;

    int32_t Position = 0;
    int32_t Length = 0;    // bytes in use
    int32_t Capacity = 0;  // bytes allocated
    uint8_t* Data = nullptr;

private:
    // True when n bytes can be read at Position; otherwise marks the overrun.
    bool CanRead(int64_t n);

    bool m_overrun = false;
    bool m_owned = true;  // Data was allocated here
};
