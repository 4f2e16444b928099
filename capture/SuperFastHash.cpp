/*
 * Hashes a byte range to 32 bits. The hash starts as the length, and each four-byte block mixes in
 * two little-endian 16-bit halves. One to three trailing bytes get a final partial round, and
 * shifts and adds spread the bits at the end.
 */
#include "SuperFastHash.h"

namespace {

// Bytes are read one at a time, so the value is little-endian whatever the alignment of p.
uint32_t Get16Bits(const char* p) {
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8);
}

// The reference code reads trailing bytes through signed char, so bytes from 0x80 up are
// sign-extended before they are mixed in.
uint32_t SignedByte(char c) {
    // For example, byte 0x80 becomes 0xFFFFFF80 rather than 0x00000080, which changes the hash of
    // inputs whose trailing bytes include such a byte.
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
}

}  // namespace

uint32_t SuperFastHash(const char* data, int length) {
    if (data == nullptr || length <= 0) return 0;
    uint32_t hash = static_cast<uint32_t>(length);
    const int remainder = length & 3;
    for (int blocks = length >> 2; blocks > 0; --blocks) {
        hash += Get16Bits(data);
        const uint32_t tmp = (Get16Bits(data + 2) << 11) ^ hash;
        hash = (hash << 16) ^ tmp;
        data += 4;
        hash += hash >> 11;
    }
    switch (remainder) {
        case 3:
            hash += Get16Bits(data);
            hash ^= hash << 16;
            hash ^= SignedByte(data[2]) << 18;
            hash += hash >> 11;
            break;
        case 2:
            hash += Get16Bits(data);
            hash ^= hash << 11;
            hash += hash >> 17;
            break;
        case 1:
            hash += SignedByte(*data);
            hash ^= hash << 10;
            hash += hash >> 1;
            break;
        default:
            break;
    }
    hash ^= hash << 3;
    hash += hash >> 5;
    hash ^= hash << 4;
    hash += hash >> 17;
    hash ^= hash << 25;
    hash += hash >> 6;
    return hash;
}
