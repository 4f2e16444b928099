// The value rules of a log folder's details file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "TransactionTimes.h"

// The lines of a details file, one value at a time. A line is "name: value": the text before the
// first colon is not interpreted, the value is the rest of the line, trimmed. A line without a
// colon, a line starting with one, or no line at all gives "". A CR before a line's LF is dropped.
class DetailsLines {
public:
    explicit DetailsLines(std::string_view text) : m_text(text) {}
    std::string NextValue();

private:
    std::string_view m_text;
    size_t m_position = 0;
};

// Like the C library's atoi: leading white space and a sign allowed, digits up to the first other
// character, 0 when there are none. Values outside the int32 range are clamped to it.
int32_t ParseInt32(std::string_view text);

// Up to six signed decimals joined by ":" into ConnectStart..ReceiveEnd; parsing stops at the
// first field that is not a number, and the fields not reached stay 0. Out-of-range numbers are
// clamped to the int64 range.
TransactionTimes ParseSixTimes(std::string_view text);
