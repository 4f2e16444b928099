// The ISO 8601 date-times of HAR files ("2011-07-08T06:40:46.9724178+01:00",
// "2018-04-20T11:03:34.995Z") as milliseconds since 1970-01-01 UTC.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Fractions beyond milliseconds are dropped; no zone designator means UTC. Nothing when the text
// is not such a date-time or a field is out of range.
std::optional<int64_t> ParseHarDateTime(std::string_view text);
