/*
 * Tests the Archive byte stream and its string helpers by writing through an Archive built on an
 * ostringstream and reading back through one built on an istringstream. Store and Load wrap one
 * string write or read, and Load also captures the archive's error, so that tables of byte
 * sequences can be checked in a single loop. The tests pin the length-prefix layout, the wide form
 * converted to UTF-8, little-endian integers, the rule that the first error stays, reads across
 * buffer boundaries, and failure when an archive is used in the wrong direction.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Archive.h"

namespace {

// Each int is narrowed to char, so 0xFF yields the byte FF; this lets the tables spell out exact
// prefixes.
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// The EXPECT_TRUE reports a failed write inside whichever test called Store, but the bytes written
// so far are still returned for comparison.
std::string Store(std::string_view text) {
    std::ostringstream out;
    Archive archive(out);
    EXPECT_TRUE(WriteArchiveString(archive, text));
    return out.str();
}

struct Loaded {
    bool ok;
    std::string text;
    ArchiveError error;
};

// Keeps both the return value and archive.Error() after a single read, so that failure cases can
// check the error kind as well as the empty text.
Loaded Load(const std::string& bytes) {
    std::istringstream in(bytes);
    Archive archive(in);
    Loaded result{};
    result.ok = ReadArchiveString(archive, result.text);
    result.error = archive.Error();
    return result;
}

struct PrefixCase {
    size_t length;
    std::string prefix;
};

TEST(ArchiveStringTest, LengthPrefixAtEveryWidthBoundary) {
    // Lengths below 255 take one byte, 255 introduces a 16-bit little-endian length, and 0xFFFF
    // introduces a 32-bit one: 256 gives FF 00 01, and 70000 (0x011170) gives FF FF FF 70 11 01
    // 00. 65534 cannot use the 16-bit form, because FF FE FF is the wide marker, and 65535 would
    // collide with the 32-bit marker.
    const PrefixCase cases[] = {
        {0, Bytes({0x00})},
        {1, Bytes({0x01})},
        {254, Bytes({0xFE})},
        {255, Bytes({0xFF, 0xFF, 0x00})},
        {256, Bytes({0xFF, 0x00, 0x01})},
        {65533, Bytes({0xFF, 0xFD, 0xFF})},
        {65534, Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
        {65535, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
        {70000, Bytes({0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})},
    };
    for (const PrefixCase& c : cases) {
        // Varying bytes so a shifted or truncated copy shows up in the comparison.
        std::string text(c.length, '\0');
        // Cycling through a to z makes any shifted or truncated copy differ from the original.
        for (size_t i = 0; i < c.length; ++i) text[i] = static_cast<char>('a' + i % 26);
        const std::string stored = Store(text);
        // This is ASSERT, not EXPECT, because substr(c.prefix.size()) throws when the stored
        // output is shorter than the prefix.
        ASSERT_EQ(stored.size(), c.prefix.size() + c.length) << c.length;
        EXPECT_EQ(stored.substr(0, c.prefix.size()), c.prefix) << c.length;
        EXPECT_EQ(stored.substr(c.prefix.size()), text) << c.length;

        const Loaded loaded = Load(stored);
        EXPECT_TRUE(loaded.ok) << c.length;
        EXPECT_EQ(loaded.text, text) << c.length;
    }
}

TEST(ArchiveStringTest, StoresTextUpToTheFirstNul) {
    // The explicit length 7 keeps the embedded NUL; Store writes only "abc", with a one-byte
    // length of 3.
    const std::string text("abc\0def", 7);
    EXPECT_EQ(Store(text), Bytes({0x03, 'a', 'b', 'c'}));
    // A file written elsewhere may hold the NUL; loading keeps the text before it.
    const Loaded loaded = Load(Bytes({0x05, 'x', 'y', 0x00, 'z', 'w', 0x01, 'q'}));
    EXPECT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.text, "xy");
}

TEST(ArchiveStringTest, LoadingConsumesExactlyOneString) {
    std::ostringstream out;
    Archive writer(out);
    // The 300-byte string takes the 3-byte prefix FF 2C 01, so the second read checks that the
    // first stopped right after a body with a 16-bit prefix.
    WriteArchiveString(writer, std::string(300, 'x'));
    WriteArchiveString(writer, "next");
    std::istringstream in(out.str());
    Archive reader(in);
    std::string first, second;
    EXPECT_TRUE(ReadArchiveString(reader, first));
    EXPECT_TRUE(ReadArchiveString(reader, second));
    EXPECT_EQ(first, std::string(300, 'x'));
    EXPECT_EQ(second, "next");
}

struct WideCase {
    const char* name;
    std::string bytes;
    std::string text;
};

// The wide form is FF FE FF, then a count of UTF-16 units in the same prefix scheme, then two
// little-endian bytes per unit. For example, E9 00 is U+00E9, which becomes C3 A9, and 3D D8 00 DE
// is the pair for U+1F600, which becomes F0 9F 98 80. A high surrogate with no partner becomes
// '?'.
TEST(ArchiveStringTest, WideFormBecomesUtf8) {
    std::string longUnits;
    for (int i = 0; i < 300; ++i) longUnits += Bytes({'w', 0x00});
    const WideCase cases[] = {
        {"ascii", Bytes({0xFF, 0xFE, 0xFF, 0x02, 'h', 0x00, 'i', 0x00}), "hi"},
        {"empty", Bytes({0xFF, 0xFE, 0xFF, 0x00}), ""},
        {"latin and CJK", Bytes({0xFF, 0xFE, 0xFF, 0x02, 0xE9, 0x00, 0x2D, 0x4E}),
         "\xC3\xA9\xE4\xB8\xAD"},
        {"surrogate pair", Bytes({0xFF, 0xFE, 0xFF, 0x02, 0x3D, 0xD8, 0x00, 0xDE}),
         "\xF0\x9F\x98\x80"},
        {"lone surrogate", Bytes({0xFF, 0xFE, 0xFF, 0x02, 0x3D, 0xD8, 'a', 0x00}), "?a"},
        {"NUL unit ends the text", Bytes({0xFF, 0xFE, 0xFF, 0x03, 'a', 0, 0, 0, 'b', 0}), "a"},
        {"300 units with a 16-bit length", Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01}) + longUnits,
         std::string(300, 'w')},
    };
    for (const WideCase& c : cases) {
        const Loaded loaded = Load(c.bytes);
        EXPECT_TRUE(loaded.ok) << c.name;
        EXPECT_EQ(loaded.text, c.text) << c.name;
    }
}

struct BadCase {
    const char* name;
    std::string bytes;
    ArchiveError error;
};

// Each case must return false, leave the text empty and report its error. Input that stops early
// gives EndOfArchive, while a 64-bit length (introduced by FF FF FF FF FF FF FF) that is too large
// to hold gives BadLength.
TEST(ArchiveStringTest, CorruptStringsFailCleanly) {
    const BadCase cases[] = {
        {"empty input", "", ArchiveError::EndOfArchive},
        {"bytes missing", Bytes({0x05, 'a', 'b'}), ArchiveError::EndOfArchive},
        {"16-bit length cut", Bytes({0xFF, 0x10}), ArchiveError::EndOfArchive},
        {"wide marker without length", Bytes({0xFF, 0xFE, 0xFF}), ArchiveError::EndOfArchive},
        {"odd wide byte count", Bytes({0xFF, 0xFE, 0xFF, 0x01, 'a'}), ArchiveError::EndOfArchive},
        // A 4 GB length over a 3-byte remainder: must fail at the end of the data, not
        // allocate the announced size first.
        {"32-bit length past the end", Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 'a'}),
         ArchiveError::EndOfArchive},
        {"64-bit length beyond memory",
         Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0xF0, 'a'}),
         ArchiveError::BadLength},
        {"wide 64-bit length beyond memory",
         Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                0xFF, 0xFF, 0xFF, 0x7F}),
         ArchiveError::BadLength},
    };
    for (const BadCase& c : cases) {
        const Loaded loaded = Load(c.bytes);
        EXPECT_FALSE(loaded.ok) << c.name;
        EXPECT_TRUE(loaded.text.empty()) << c.name;
        // Printing ArchiveErrorText puts the readable name of the actual error into the failure
        // message.
        EXPECT_EQ(loaded.error, c.error) << c.name << ": " << ArchiveErrorText(loaded.error);
    }
}

// The int32 -2 is stored as FE FF FF FF, and every integer is written lowest byte first.
TEST(ArchiveTest, IntegersAreLittleEndian) {
    std::ostringstream out;
    Archive writer(out);
    EXPECT_TRUE(writer.IsStoring());
    writer.WriteInt32(-2);
    writer.WriteUInt16(0x1234);
    writer.WriteUInt64(0x0102030405060708ull);
    EXPECT_EQ(out.str(), Bytes({0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 8, 7, 6, 5, 4, 3, 2, 1}));

    std::istringstream in(out.str());
    Archive reader(in);
    int32_t i = 0;
    uint16_t w = 0;
    uint64_t q = 0;
    EXPECT_TRUE(reader.ReadInt32(i) && reader.ReadUInt16(w) && reader.ReadUInt64(q));
    EXPECT_EQ(i, -2);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(q, 0x0102030405060708ull);
}

TEST(ArchiveTest, FirstErrorSticks) {
    std::istringstream in(Bytes({0x01, 0x02}));
    Archive reader(in);
    int32_t value = 0;
    // Two bytes cannot fill an int32, so this read fails with EndOfArchive.
    EXPECT_FALSE(reader.ReadInt32(value));
    EXPECT_EQ(reader.Error(), ArchiveError::EndOfArchive);
    // A later Fail does not overwrite the first error.
    reader.Fail(ArchiveError::BadPacketSize);
    EXPECT_EQ(reader.Error(), ArchiveError::EndOfArchive);
    uint8_t byte = 0;
    EXPECT_FALSE(reader.ReadUInt8(byte)) << "no read after a failure";

    // Nor from bytes already read ahead of the failure.
    std::istringstream longer(std::string(100, 'x'));
    Archive ahead(longer);
    EXPECT_TRUE(ahead.ReadInt32(value));
    ahead.Fail(ArchiveError::BadPacketSize);
    EXPECT_FALSE(ahead.ReadUInt8(byte));
    // Even a zero-length ReadBytes fails once the archive has failed.
    EXPECT_FALSE(ahead.ReadBytes(&byte, 0));
    EXPECT_EQ(ahead.Error(), ArchiveError::BadPacketSize);
}

TEST(ArchiveTest, FieldsOfEverySizeReadBackWhereverTheyFallInTheStream) {
    // Sizes on both sides of the reader's read-ahead and of where it reads straight into place,
    // after offsets that move every field across those boundaries.
    const size_t sizes[] = {0, 1, 3, 4095, 4096, 4097, 8191, 8192, 8193, 12000, 70000, 5};
    for (size_t lead : {0, 1, 7, 4093, 8190}) {
        SCOPED_TRACE(lead);
        std::ostringstream out;
        Archive writer(out);
        writer.WriteBytes(std::string(lead, 'L').data(), lead);
        std::vector<std::string> fields;
        for (size_t size : sizes) {
            std::string field(size, '\0');
            for (size_t i = 0; i < size; ++i) field[i] = static_cast<char>('a' + (i + size) % 26);
            // Each field goes out twice, as a raw block with a uint32 size and as an archive
            // string, so both kinds of read cross the boundaries.
            writer.WriteUInt32(static_cast<uint32_t>(size));
            writer.WriteBytes(field.data(), size);
            EXPECT_TRUE(WriteArchiveString(writer, field));
            fields.push_back(field);
        }
        std::istringstream in(out.str());
        Archive reader(in);
        std::string skipped(lead, '\0');
        ASSERT_TRUE(reader.ReadBytes(skipped.data(), lead));
        for (const std::string& field : fields) {
            uint32_t size = 0;
            ASSERT_TRUE(reader.ReadUInt32(size));
            ASSERT_EQ(size, field.size());
            std::string raw(size, '\0');
            ASSERT_TRUE(reader.ReadBytes(raw.data(), size));
            EXPECT_EQ(raw, field);
            std::string text;
            ASSERT_TRUE(ReadArchiveString(reader, text));
            EXPECT_EQ(text, field);
        }
        // Once every field has been consumed, one more byte must hit the end and set EndOfArchive.
        uint8_t past = 0;
        EXPECT_FALSE(reader.ReadUInt8(past));
        EXPECT_EQ(reader.Error(), ArchiveError::EndOfArchive);
    }
}

// The stream an Archive is built on fixes its direction; reading from a storing archive, or
// writing to a loading one, fails and clears Ok().
TEST(ArchiveTest, WrongDirectionFails) {
    std::ostringstream out;
    Archive writer(out);
    int32_t value = 0;
    EXPECT_FALSE(writer.ReadInt32(value));
    EXPECT_FALSE(writer.Ok());

    std::istringstream in("abcd");
    Archive reader(in);
    EXPECT_FALSE(reader.WriteInt32(1));
    EXPECT_FALSE(reader.Ok());
}

TEST(ArchiveTest, WriteFailureIsReported) {
    std::ostringstream out;
    // With badbit set before construction, the write of "x" cannot reach the stream, and
    // WriteArchiveString returns false with WriteFailed.
    out.setstate(std::ios::badbit);
    Archive writer(out);
    EXPECT_FALSE(WriteArchiveString(writer, "x"));
    EXPECT_EQ(writer.Error(), ArchiveError::WriteFailed);
}

}  // namespace
