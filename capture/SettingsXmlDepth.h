// TinyXML parses, prints and frees nested elements recursively, so a file of a few megabytes of
// "<a><a><a>..." would overflow the stack of whichever thread loads it. A settings document is
// five levels deep; texts nested deeper than this are refused before TinyXML sees them. The JSON
// reader and writer recurse the same way over arrays and objects, so captured bodies shown as
// XML or JSON are checked against kMaxContentDepth first.
#pragma once

#include <cstddef>
#include <string_view>

constexpr size_t kMaxSettingsXmlDepth = 256;
// Real documents stay far below it; the parsers' stack use at this depth is a few hundred KB.
constexpr size_t kMaxContentDepth = 256;

// Whether the elements of `text` nest at most `maxDepth` deep. The scan over-estimates rather
// than under-estimates: every "<" that may open an element counts, comments, CDATA sections,
// declarations and quoted attribute values are skipped as TinyXML skips them.
bool XmlNestingWithin(std::string_view text, size_t maxDepth);
// Whether the arrays and objects of a JSON text nest at most `maxDepth` deep. Brackets inside
// strings and comments (the reader accepts comments) do not count.
bool JsonNestingWithin(std::string_view text, size_t maxDepth);
