// A minimal binary archive for session item records.
//
// The byte layout is the one session files have always had: little-endian integers and strings
// with a variable-width length prefix (one byte below 255, then 16, 32 and 64-bit forms behind
// 0xFF escapes). Loading also accepts the UTF-16 form of a string (0xFF 0xFE 0xFF marker), which
// it converts to UTF-8.
//
// Errors never throw: the first failure is recorded, every later read or write then fails at
// once, and the caller checks Ok() or the bool results. A loaded length is never trusted for an
// allocation up front: strings grow chunk by chunk as their bytes actually arrive, so a corrupt
// length costs at most the size of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

enum class ArchiveError {
    None,
    EndOfArchive,   // a field or its bytes run past the end
    BadPacketSize,  // a content packet's size outside 0..32768
    BadCount,       // a negative packet count
    BadLength,      // a string length that cannot be held in memory
    WriteFailed,    // the underlying stream refused bytes
};

// A short English description of the error, for messages and test output.
const char* ArchiveErrorText(ArchiveError error);

class Archive final {
public:
    // Storing archive: bytes go to out.
    explicit Archive(std::ostream& out);
    // Loading archive: bytes come from in.
    explicit Archive(std::istream& in);

    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    bool IsStoring() const { return m_storing; }
    bool IsLoading() const { return !m_storing; }
    bool Ok() const { return m_error == ArchiveError::None; }
    ArchiveError Error() const { return m_error; }
    // Records error unless an earlier one is already there; returns false for chaining.
    bool Fail(ArchiveError error);

    bool WriteBytes(const void* data, size_t size);
    bool WriteUInt8(uint8_t value) { return WriteBytes(&value, 1); }
    bool WriteUInt16(uint16_t value);
    bool WriteUInt32(uint32_t value);
    bool WriteUInt64(uint64_t value);
    bool WriteInt32(int32_t value) { return WriteUInt32(static_cast<uint32_t>(value)); }

    bool ReadBytes(void* data, size_t size);
    bool ReadUInt8(uint8_t& value) { return ReadBytes(&value, 1); }
    bool ReadUInt16(uint16_t& value);
    bool ReadUInt32(uint32_t& value);
    bool ReadUInt64(uint64_t& value);
    bool ReadInt32(int32_t& value);
    // Appends size bytes to out as they arrive; fails without growing out beyond what the
    // stream actually held.
    bool ReadAppend(std::string& out, uint64_t size);

private:
    std::streambuf* m_buffer;
    bool m_storing;
    ArchiveError m_error = ArchiveError::None;
};

// One archive string: the text before the first NUL of text, with its length prefix.
bool WriteArchiveString(Archive& archive, std::string_view text);
// One archive string in the narrow or the UTF-16 form; text keeps what precedes the first NUL.
// On failure text is left empty.
bool ReadArchiveString(Archive& archive, std::string& text);
