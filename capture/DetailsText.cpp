/*
 * Reads the values of a log folder's details file and turns them into numbers. DetailsLines keeps
 * a cursor that only moves forward, so each NextValue call consumes exactly one line and values
 * come back in file order. ParseInt32 and ParseSixTimes share ParseInteger, which reads one signed
 * decimal at a position and moves the position past it only when it succeeds.
 */
#include "DetailsText.h"

#include <cctype>
#include <limits>

namespace {

// The cast to unsigned char keeps bytes from 0x80 up from reaching std::isspace as negative
// values, which it does not accept.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A signed decimal at text[position], after white space. Saturates instead of overflowing.
bool ParseInteger(std::string_view text, size_t& position, int64_t& value) {
    size_t i = position;
    while (i < text.size() && IsSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const size_t firstDigit = i;
    uint64_t magnitude = 0;
    // The negative bound is one larger because the int64 minimum has a magnitude one above the
    // int64 maximum.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const auto digit = static_cast<uint64_t>(text[i] - '0');
        // Saturates instead of wrapping. Once magnitude reaches limit, every further digit keeps
        // it there, so "99999999999999999999" gives the int64 maximum.
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    // A lone sign or plain white space fails here, and value and position are left as they were.
    if (i == firstDigit) {
        return false;
    }
    // For magnitude 2^63, 0 - magnitude wraps to 2^63 in unsigned arithmetic, and the cast turns
    // that into the int64 minimum.
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    position = i;
    return true;
}

}  // namespace

std::string DetailsLines::NextValue() {
    if (m_position >= m_text.size()) {
        return {};
    }
    size_t end = m_text.find('\n', m_position);
    if (end == std::string_view::npos) {
        end = m_text.size();
    }
    std::string_view line = m_text.substr(m_position, end - m_position);
    // When the last line has no LF, this moves one past the end, and the check at the top then
    // makes every later call return "".
    m_position = end + 1;
    const size_t colon = line.find(':');
    // A colon at index 0 means an empty name, which counts the same as having no colon.
    if (colon == std::string_view::npos || colon == 0) {
        return {};
    }
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && IsSpace(value.front())) {
        value.remove_prefix(1);
    }
    // Trimming the end also removes a CR left before the LF.
    while (!value.empty() && IsSpace(value.back())) {
        value.remove_suffix(1);
    }
    return std::string(value);
}

int32_t ParseInt32(std::string_view text) {
    size_t position = 0;
    int64_t value = 0;
    if (!ParseInteger(text, position, value)) {
        return 0;
    }
    if (value > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

TransactionTimes ParseSixTimes(std::string_view text) {
    TransactionTimes times;
    int64_t* fields[] = {&times.ConnectStart, &times.ConnectEnd,   &times.SendStart,
                         &times.SendEnd,      &times.ReceiveStart, &times.ReceiveEnd};
    size_t position = 0;
    // Separators must follow the previous number with no space, although ParseInteger skips space
    // after them. For example, "1:2:x" fills ConnectStart 1 and ConnectEnd 2, and the other fields
    // keep their defaults.
    for (size_t i = 0; i < 6; ++i) {
        if (i > 0) {
            if (position >= text.size() || text[position] != ':') {
                break;
            }
            ++position;
        }
        if (!ParseInteger(text, position, *fields[i])) {
            break;
        }
    }
    return times;
}
