// Values derived from a transaction: duration, speed, grouping keys and name hashes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "HttpItem.h"

// Seconds from start to end; 0.0 for no item or an unfinished one (end time 0).
double GetDurationSec(const HttpItem* item);
// Header and body bytes of both directions per second; 0 when the duration is 0.
double GetSpeed(const HttpItem* item);

// Grouping keys of the charts and reports: the trimmed value, or "[Empty]" for an empty one
// when markEmpty is set; "" for no item.
std::string GetMethodKey(const HttpItem* item, bool markEmpty);
std::string GetStatusKey(const HttpItem* item, bool markEmpty);
// Host without "www.", "www1.", "www2." and "www3." wherever they occur.
std::string GetDomainKey(const HttpItem* item, bool markEmpty);
// Response content type without its parameters.
std::string GetContentTypeKey(const HttpItem* item, bool markEmpty);

// SuperFastHash of the lower-cased text.
uint32_t HashLowerCase(std::string_view text);
