// Operations on raw header blocks: lines of "name: value" separated by CR LF, the first line
// being the request or status line. Names match without regard to case, anywhere in the block
// (not only at a line start), and values come back lower-case.
#pragma once

#include <string>
#include <string_view>

// The value of the first occurrence of name (":" added unless present), trimmed, lower-case.
// "" when name does not occur or its value is not followed by a line feed.
std::string GetHeaderValue(std::string_view header, std::string_view name);
// The text before the first blank of the trimmed header; "" when there is no blank.
std::string GetRequestMethod(std::string_view header);
// For "HTTP/1.1 200 OK": "1.1". "" when the first word is missing or has no "/".
std::string GetHttpVersion(std::string_view header);
// Takes the first line (trimmed) off block. False only when block held no line break and
// nothing but white space.
bool PopHeaderLine(std::string& block, std::string& line);
// Splits "name: value" at the first ":" and trims both; false for an empty line or no ":".
bool SplitHeaderLine(std::string_view line, std::string& name, std::string& value);
// block trimmed, blank lines collapsed, then "name: value" on a new last line (no final break).
std::string AppendHeader(std::string_view block, std::string_view name, std::string_view value);
std::string AppendHeaderNumber(std::string_view block, std::string_view name, int number);
// block without the first line that holds name (the deletion starts at the matched name).
std::string RemoveHeader(std::string_view block, std::string_view name);
// RemoveHeader, then AppendHeader: the header's line moved to the end with its new value.
std::string ReplaceHeader(std::string_view block, std::string_view name, std::string_view value);
