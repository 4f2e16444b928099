// SuperFastHash: a fast 32-bit non-cryptographic string hash (Paul Hsieh's published
// algorithm). Values are used as keys in memory only, but they must match the reference
// algorithm exactly, including its sign extension of trailing single bytes.
#pragma once

#include <cstdint>

// 0 when data is null or length is not positive.
uint32_t SuperFastHash(const char* data, int length);
