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
//
// A loading archive reads its stream ahead of the fields it has returned, so that a field of a
// few bytes costs no stream call: the stream's position after it is not that of its last field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

class PacketBlocks;
class ItemTextCache;

// Bytes of a loading archive's stream that someone else reads later, from where they lie in it,
// while the archive goes on past them (a restore copying bodies on a thread of its own).
class LaterReads {
public:
    // size bytes at offset of the stream into data, before the loader hands data over. False
    // when the stream does not hold them all.
    virtual bool ReadLater(void* data, size_t size, uint64_t offset) = 0;

protected:
    ~LaterReads() = default;
};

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

    bool ReadBytes(void* data, size_t size) {
        // Most fields are a few bytes: served from what was read ahead, without a stream call.
        if (size - 1 < static_cast<size_t>(m_aheadEnd - m_aheadNext)) {
            std::memcpy(data, m_aheadNext, size);
            m_aheadNext += size;
            return true;
        }
        return ReadBytesSlow(data, size);
    }
    bool ReadUInt8(uint8_t& value) { return ReadBytes(&value, 1); }
    bool ReadUInt16(uint16_t& value);
    bool ReadUInt32(uint32_t& value);
    bool ReadUInt64(uint64_t& value);
    bool ReadInt32(int32_t& value);
    // Appends size bytes to out as they arrive; fails without growing out beyond what the
    // stream actually held.
    bool ReadAppend(std::string& out, uint64_t size);

    // Where loaded body packets go (null: the heap).
    void SetPacketBlocks(PacketBlocks* blocks) { m_blocks = blocks; }
    PacketBlocks* Blocks() const { return m_blocks; }
    // Who reads the bulk of long bodies (null: the archive, at once). The stream must tell its
    // position and seek forward (pubseekoff from the current position).
    void SetLaterReads(LaterReads* later) { m_later = later; }
    // ReadBytes for a body packet: where the packet is long and mostly not read ahead yet, its
    // bytes are left to the LaterReads and the stream skips them.
    bool ReadBody(void* data, size_t size);
    // Where loaded texts of fields kept for a whole session and read often (the headers) lie
    // (null: the heap), as a live capture keeps them.
    void SetTextBlocks(PacketBlocks* blocks) { m_textBlocks = blocks; }
    PacketBlocks* TextBlocks() const { return m_textBlocks; }
    // Where loaded texts of fields whose values repeat are shared (null: each its own copy).
    void SetTextCache(ItemTextCache* texts) { m_texts = texts; }
    ItemTextCache* TextCache() const { return m_texts; }
    // The next size bytes where they are read ahead already (null when they are not); Skip
    // then passes over them.
    const char* Peek(size_t size) const {
        return size - 1 < static_cast<size_t>(m_aheadEnd - m_aheadNext) ? m_aheadNext : nullptr;
    }
    void Skip(size_t size) { m_aheadNext += size; }

private:
    bool ReadBytesSlow(void* data, size_t size);

    std::streambuf* m_buffer;
    // A loading archive reads the stream ahead, kReadAhead bytes at a time; what it has read
    // and not yet returned lies between m_aheadNext and m_aheadEnd. Reads of half that size and
    // more go from the stream straight to their place.
    static constexpr size_t kReadAhead = 8 * 1024;
    std::unique_ptr<char[]> m_ahead;
    const char* m_aheadNext = nullptr;
    const char* m_aheadEnd = nullptr;
    PacketBlocks* m_blocks = nullptr;
    PacketBlocks* m_textBlocks = nullptr;
    LaterReads* m_later = nullptr;
    ItemTextCache* m_texts = nullptr;
    bool m_storing;
    ArchiveError m_error = ArchiveError::None;
};

// One archive string: the text before the first NUL of text, with its length prefix.
bool WriteArchiveString(Archive& archive, std::string_view text);
// One archive string in the narrow or the UTF-16 form; text keeps what precedes the first NUL.
// On failure text is left empty.
bool ReadArchiveString(Archive& archive, std::string& text);
// ReadArchiveString in two steps, for readers that put short strings straight where they are
// kept: the length prefix (wide: the length counts UTF-16 units), then the rest of the string.
bool ReadArchiveStringLength(Archive& archive, uint64_t& length, bool& wide);
bool ReadArchiveStringBytes(Archive& archive, uint64_t length, bool wide, std::string& text);

// Loaded lengths up to this are trusted for one allocation up front; a longer one grows chunk by
// chunk as its bytes arrive. Big enough that a long string costs few stream calls, small enough
// that a corrupt length cannot make one allocation large before the bytes are seen.
constexpr size_t kArchiveReadChunk = 64 * 1024;
