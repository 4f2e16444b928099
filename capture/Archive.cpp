/*
 * Implements both sides of the archive: little-endian integers built byte by byte, strings behind
 * a length prefix with 0xFF escapes, and a read-ahead window that serves small fields without
 * stream calls. Every read goes through ReadBytes, which falls back to ReadBytesSlow to refill the
 * window or to copy large reads straight from the stream; ReadBody may instead hand a long body to
 * a LaterReads and seek past it. Fail records only the first error and empties the window, so
 * after any failure every later call that reads or writes bytes returns false. Loaded UTF-16
 * strings are converted to UTF-8.
 */
#include "Archive.h"

#include <algorithm>
#include <cstring>

namespace {

// One to four bytes chosen by range; for example 0xE9 is below 0x800 and becomes 0xC3 0xA9
// (0xC0|0x03, 0x80|0x29). The only caller passes at most 0x10FFFF, so the four-byte branch keeps
// its lead byte in range.
void AppendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// UTF-16 units (little-endian byte pairs) to UTF-8, stopping at the first NUL unit. A lone
// surrogate becomes "?", as a code-page conversion without a mapping would give.
std::string Utf16ToUtf8(std::string_view units) {
    std::string out;
    out.reserve(units.size() / 2);
    // An odd trailing byte is ignored, since the count of units rounds down.
    const size_t count = units.size() / 2;
    auto unitAt = [&](size_t i) {
        return static_cast<uint16_t>(static_cast<uint8_t>(units[2 * i]) |
                                     (static_cast<uint8_t>(units[2 * i + 1]) << 8));
    };
    for (size_t i = 0; i < count; ++i) {
        const uint16_t unit = unitAt(i);
        if (unit == 0) break;
        // A high surrogate followed by a low one forms one supplementary code point and both units
        // are consumed; for example 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count) {
            const uint16_t low = unitAt(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((unit - 0xD800u) << 10) + (low - 0xDC00u));
                ++i;
                continue;
            }
        }
        // Reached by a high surrogate at the end or before a non-low unit, or by a low surrogate
        // with no high one before it; the unit that follows is then decoded on its own.
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            out += '?';
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

// The length prefix after its first byte has been read and found to be 0xFF. Sets wide when the
// UTF-16 marker came first (accepted once, as the writer of that form emits it once).
bool ReadLongLength(Archive& archive, uint64_t& length, bool& wide) {
    uint16_t word = 0;
    if (!archive.ReadUInt16(word)) return false;
    // After the 0xFF byte, 0xFFFE is the UTF-16 marker, followed by a fresh length prefix: a wide
    // string of 3 units starts 0xFF 0xFE 0xFF 0x03, the word being read little-endian.
    if (word == 0xFFFE && !wide) {
        wide = true;
        uint8_t byte = 0;
        if (!archive.ReadUInt8(byte)) return false;
        if (byte < 0xFF) {
            length = byte;
            return true;
        }
        if (!archive.ReadUInt16(word)) return false;
    }
    // At each level the all-ones value escapes to the next wider field: 0xFFFF leads to 32 bits,
    // 0xFFFFFFFF to 64 bits.
    if (word < 0xFFFF) {
        length = word;
        return true;
    }
    uint32_t dword = 0;
    if (!archive.ReadUInt32(dword)) return false;
    if (dword < 0xFFFFFFFFu) {
        length = dword;
        return true;
    }
    return archive.ReadUInt64(length);
}

}  // namespace

// The return after the switch covers values outside the enumerators, such as one cast from an
// integer.
const char* ArchiveErrorText(ArchiveError error) {
    switch (error) {
        case ArchiveError::None:
            return "no error";
        case ArchiveError::EndOfArchive:
            return "unexpected end of archive";
        case ArchiveError::BadPacketSize:
            return "content packet size out of range";
        case ArchiveError::BadCount:
            return "negative packet count";
        case ArchiveError::BadLength:
            return "string length too large";
        case ArchiveError::WriteFailed:
            return "write failed";
    }
    return "unknown archive error";
}

// The stream buffer is used directly from here on, so the ostream's own state flags do not reflect
// later writes; a stream already not good makes every write fail from the start.
Archive::Archive(std::ostream& out) : m_buffer(out.rdbuf()), m_storing(true) {
    if (m_buffer == nullptr || !out.good()) m_error = ArchiveError::WriteFailed;
}

// As for storing: a stream that is not good at construction makes every read fail, and later reads
// bypass the istream's state flags.
Archive::Archive(std::istream& in) : m_buffer(in.rdbuf()), m_storing(false) {
    if (m_buffer == nullptr || !in.good()) m_error = ArchiveError::EndOfArchive;
}

bool Archive::Fail(ArchiveError error) {
    if (m_error == ArchiveError::None) m_error = error;
    // With the window empty, the inline test in ReadBytes sends every read to ReadBytesSlow, which
    // checks Ok() and fails.
    m_aheadNext = m_aheadEnd;  // every later read fails too, buffered bytes or not
    return false;
}

bool Archive::WriteBytes(const void* data, size_t size) {
    // A loading archive refuses writes, reported as WriteFailed.
    if (!Ok() || !m_storing) return Fail(ArchiveError::WriteFailed);
    if (size == 0) return true;
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        // Pieces of at most 1 GiB keep each count within std::streamsize; a short sputn means the
        // stream refused bytes.
        const auto n = static_cast<std::streamsize>(std::min<size_t>(size, 1u << 30));
        if (m_buffer->sputn(p, n) != n) return Fail(ArchiveError::WriteFailed);
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool Archive::WriteUInt16(uint16_t value) {
    // Explicit shifts make the layout independent of the host's byte order; for example 0x1234 is
    // written 0x34 0x12.
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    return WriteBytes(bytes, sizeof bytes);
}

bool Archive::WriteUInt32(uint32_t value) {
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    return WriteBytes(bytes, sizeof bytes);
}

bool Archive::WriteUInt64(uint64_t value) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    return WriteBytes(bytes, sizeof bytes);
}

bool Archive::ReadBytesSlow(void* data, size_t size) {
    if (!Ok() || m_storing) return Fail(ArchiveError::EndOfArchive);
    // A size of 0 arrives here because size - 1 wraps in ReadBytes, and succeeds without touching
    // the stream.
    if (size == 0) return true;
    auto* p = static_cast<char*>(data);
    // Reached only when the window holds fewer than size bytes, so everything buffered is used
    // first and only the rest comes from the stream.
    const auto buffered = static_cast<size_t>(m_aheadEnd - m_aheadNext);
    if (buffered != 0) std::memcpy(p, m_aheadNext, buffered);
    m_aheadNext = m_aheadEnd;
    p += buffered;
    size -= buffered;
    // With kReadAhead 8192, a remainder of 4096 bytes or more bypasses the window; for example a
    // 10000-byte read with 100 bytes buffered copies those 100, then takes 9900 straight from the
    // stream.
    if (size >= kReadAhead / 2) {
        // A body packet or a long header: one copy, from the stream to its place.
        while (size > 0) {
            const auto n = static_cast<std::streamsize>(std::min<size_t>(size, 1u << 30));
            if (m_buffer->sgetn(p, n) != n) return Fail(ArchiveError::EndOfArchive);
            p += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    if (!m_ahead) m_ahead = std::make_unique<char[]>(kReadAhead);
    // Refills with up to 8192 bytes; near the end of the stream fewer come back, which is enough
    // as long as they cover size.
    const std::streamsize got = m_buffer->sgetn(m_ahead.get(), kReadAhead);
    // Too short: the partial refill is dropped and the window emptied, so data holds only what had
    // been buffered before this call.
    if (got < static_cast<std::streamsize>(size)) {
        m_aheadNext = m_aheadEnd = m_ahead.get();
        return Fail(ArchiveError::EndOfArchive);
    }
    std::memcpy(p, m_ahead.get(), size);
    // The bytes past size stay in the window to serve the next small reads.
    m_aheadNext = m_ahead.get() + size;
    m_aheadEnd = m_ahead.get() + got;
    return true;
}

bool Archive::ReadBody(void* data, size_t size) {
    const auto buffered = static_cast<size_t>(m_aheadEnd - m_aheadNext);
    // An ordinary read is used without a LaterReads, after a failure, or when the part not yet
    // buffered is below 4096 bytes, the same threshold as ReadBytesSlow's direct path.
    if (m_later == nullptr || !Ok() || size <= buffered || size - buffered < kReadAhead / 2)
        return ReadBytes(data, size);
    auto* p = static_cast<char*>(data);
    if (buffered != 0) std::memcpy(p, m_aheadNext, buffered);
    m_aheadNext = m_aheadEnd;
    const size_t rest = size - buffered;
    // With the window just emptied, the stream's current position is exactly where the rest of the
    // packet starts; it becomes the offset passed to ReadLater.
    const std::streamoff at = m_buffer->pubseekoff(0, std::ios::cur, std::ios::in);
    // The reading is handed on last: a packet whose reading failed is let go of at once.
    if (at < 0 ||
        m_buffer->pubseekoff(static_cast<std::streamoff>(rest), std::ios::cur, std::ios::in) < 0 ||
        !m_later->ReadLater(p + buffered, rest, static_cast<uint64_t>(at)))
        return Fail(ArchiveError::EndOfArchive);
    return true;
}

bool Archive::ReadUInt16(uint16_t& value) {
    uint8_t bytes[2];
    if (!ReadBytes(bytes, sizeof bytes)) return false;
    // On failure value is left unchanged.
    value = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    return true;
}

bool Archive::ReadUInt32(uint32_t& value) {
    uint8_t bytes[4];
    if (!ReadBytes(bytes, sizeof bytes)) return false;
    value = 0;
    // Built from the highest byte down: bytes 0x78 0x56 0x34 0x12 give 0x12345678.
    for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[i];
    return true;
}

bool Archive::ReadUInt64(uint64_t& value) {
    uint8_t bytes[8];
    if (!ReadBytes(bytes, sizeof bytes)) return false;
    value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
    return true;
}

bool Archive::ReadInt32(int32_t& value) {
    uint32_t raw = 0;
    if (!ReadUInt32(raw)) return false;
    // The inverse of WriteInt32's cast, so 0xFFFFFFFF reads back as -1.
    value = static_cast<int32_t>(raw);
    return true;
}

bool Archive::ReadAppend(std::string& out, uint64_t size) {
    // A length that out could never hold fails as BadLength before any allocation.
    if (size > out.max_size() - out.size()) return Fail(ArchiveError::BadLength);
    while (size > 0) {
        // Grows out by at most kArchiveReadChunk (64 KiB) per step, so a corrupt length of, say, 4
        // GiB allocates only as far as the stream really has bytes.
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(size, kArchiveReadChunk));
        const size_t old = out.size();
        out.resize(old + chunk);
        if (!ReadBytes(out.data() + old, chunk)) {
            // Only the failed chunk is trimmed away; chunks read before it stay in out.
            out.resize(old);
            return false;
        }
        size -= chunk;
    }
    return true;
}

bool WriteArchiveString(Archive& archive, std::string_view text) {
    // Cut at the first NUL, so the written length matches what a reader keeps: "ab\0c" is written
    // as length 2 followed by "ab".
    const size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    const uint64_t length = text.size();
    bool ok;
    // Below 255 one byte; below 0xFFFE the 0xFF escape and 16 bits, leaving out 0xFFFE because it
    // would read back as the UTF-16 marker; below 0xFFFFFFFF 32 bits behind 0xFF 0xFFFF; otherwise
    // 64 bits. For example 300 is written 0xFF 0x2C 0x01.
    if (length < 0xFF) {
        ok = archive.WriteUInt8(static_cast<uint8_t>(length));
    } else if (length < 0xFFFE) {
        ok = archive.WriteUInt8(0xFF) && archive.WriteUInt16(static_cast<uint16_t>(length));
    } else if (length < 0xFFFFFFFFu) {
        ok = archive.WriteUInt8(0xFF) && archive.WriteUInt16(0xFFFF) &&
             archive.WriteUInt32(static_cast<uint32_t>(length));
    } else {
        ok = archive.WriteUInt8(0xFF) && archive.WriteUInt16(0xFFFF) &&
             archive.WriteUInt32(0xFFFFFFFFu) && archive.WriteUInt64(length);
    }
    return ok && archive.WriteBytes(text.data(), text.size());
}

bool ReadArchiveStringLength(Archive& archive, uint64_t& length, bool& wide) {
    uint8_t first = 0;
    if (!archive.ReadUInt8(first)) return false;
    length = first;
    wide = false;
    // wide is cleared first, so it is true only when ReadLongLength met the marker.
    return first != 0xFF || ReadLongLength(archive, length, wide);
}

bool ReadArchiveStringBytes(Archive& archive, uint64_t length, bool wide, std::string& text) {
    text.clear();
    if (wide) {
        // length counts UTF-16 units of two bytes each; the check keeps length * 2 from
        // overflowing.
        if (length > UINT64_MAX / 2) return archive.Fail(ArchiveError::BadLength);
        std::string units;
        if (!archive.ReadAppend(units, length * 2)) return false;
        // The conversion stops at the first NUL unit, matching the cut of the narrow form.
        text = Utf16ToUtf8(units);
        return true;
    }
    // Exact capacity for ordinary strings (a loaded session keeps them all); a larger length
    // grows chunk by chunk as its bytes arrive.
    if (length <= kArchiveReadChunk) text.reserve(static_cast<size_t>(length));
    if (!archive.ReadAppend(text, length)) {
        text.clear();
        return false;
    }
    // All length bytes have been consumed before the cut, so the next field still starts in the
    // right place.
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return true;
}

bool ReadArchiveString(Archive& archive, std::string& text) {
    // Cleared up front, so a failure in the length prefix also leaves text empty.
    text.clear();
    uint64_t length = 0;
    bool wide = false;
    return ReadArchiveStringLength(archive, length, wide) &&
           ReadArchiveStringBytes(archive, length, wide, text);
}
