// Byte-wise text primitives shared by the HTTP helpers. Narrow strings hold UTF-8 bytes as they
// came, so lower-casing maps only A-Z and never changes a length or a position.
#pragma once

#include <string>
#include <string_view>

// Blank, tab, line feed, vertical tab, form feed, carriage return.
bool IsWhiteSpace(char c);
std::string_view TrimView(std::string_view text);
std::string Trim(std::string_view text);
std::string LowerCase(std::string_view text);
// Every non-overlapping occurrence of from (non-empty) replaced by to, scanning left to right.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// Decodes the "%XX" escapes of source (up to its NUL) into target, which holds capacity bytes;
// "+" stays "+". *requiredLength (when given) receives the output length plus its NUL. False for
// a cut or invalid escape (the walk stops there), an output that does not fit, or a null source
// or target (nothing is written then).
bool PercentDecode(const char* source, char* target, int* requiredLength, int capacity);
