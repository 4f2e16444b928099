// Cell texts made safe for the report and export formats. No Qt, so that every export of the
// program (the report and the grids) cleans its cells the same way.
#pragma once

#include <string>
#include <string_view>

// Appends text with the five characters that HTML gives a meaning (& < > " ') written as
// entities, so a captured URL or header can never add markup or script to a page.
void AppendHtmlEscaped(std::string& out, std::string_view text);
std::string EscapeHtml(std::string_view text);

// Appends text with every tab, carriage return and line feed replaced by a blank: one of them
// inside a cell would start a new cell or a new row of the TSV file.
void AppendTsvCell(std::string& out, std::string_view text);
std::string CleanTsvCell(std::string_view text);

// The text with every byte sequence that is not well-formed UTF-8 (stray continuation bytes,
// cut sequences, overlong forms, surrogates, code points past U+10FFFF) replaced by U+FFFD.
std::string MakeValidUtf8(std::string_view text);
// True when text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);
// The longest prefix of valid UTF-8 text that holds at most maxChars code points.
std::string_view TruncateUtf8(std::string_view text, size_t maxChars);
