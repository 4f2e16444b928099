// Prints a TinyXML document in the layout of TinyXML's own printer (indent of four blanks per
// level, "\n" after each line, empty elements as "<Name />", attributes in the order they were
// set), but with a stricter escape: TinyXML's printer passes a text containing "&#x" through
// unescaped, so a pattern such as "&#x27;" would come back as "'" and "&#x[0-9a-f]+;" would make
// the whole file unreadable. Here every "&" is escaped, which TinyXML's parser reads back as it
// was written.
#pragma once

#include <string>
#include <string_view>

class TiXmlNode;

// The five XML entities, and bytes below 32 as hexadecimal character references ("&#x0A;").
std::string EscapeXmlText(std::string_view text);

// The printed node and everything below it.
std::string PrintSettingsXml(const TiXmlNode& node);
