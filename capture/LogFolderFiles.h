// Names and small text rules shared by the log folder writer and reader.
//
// A log folder holds five files per transaction id N, all named after the id in decimal:
// N_details.txt (ten "name: value" lines), N_request_header.txt, N_request_content.dat,
// N_response_header.txt and N_response_content.dat.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

enum class LogFile { Details, RequestHeader, RequestContent, ResponseHeader, ResponseContent };

// The id is written as a signed 32-bit decimal, so channel ids above 2^31 - 1 appear negative and
// read back to the same unsigned value.
std::string LogFileName(uint32_t id, LogFile file);

// The id at the start of a file name, which must be followed by "_" ("7_details.txt" gives 7;
// "readme.txt", "x_7_details.txt" and ids outside the int32 range give nothing).
std::optional<uint32_t> LogFileId(std::string_view fileName);

// Files above this size are not read: a body that large cannot be sent on the channel anyway
// (sizes are int32) and reading it would only exhaust memory.
inline constexpr uintmax_t kMaxLogFileBytes = uintmax_t{512} * 1024 * 1024;
