// Which structured views a message's body gets, and the text its Content tab shows.
//
// The XML and JSON parsers recurse once per nesting level, so every parse here first checks the
// nesting depth (kMaxContentDepth) and refuses deeper texts with an error instead of letting a
// hostile body overflow the GUI thread's stack.
#pragma once

#include <string>
#include <string_view>

// By the header's content type alone (GetContentExtension): "xml", respectively "json", exactly;
// the bytes are not looked at.
bool IsXmlContent(std::string_view header);
bool IsJsonContent(std::string_view header);
// Whether the image reader can decode the format the content type names.
bool IsImageContent(std::string_view header);

class TiXmlDocument;
namespace Json {
class Value;
}

// The one parse of a body as XML, respectively JSON, for every view: the nesting depth is checked
// first ("too deeply nested"), XML errors carry their line and column, the JSON reader's messages
// theirs, and a JSON object that repeats a name is refused rather than shown with one value lost.
bool ParseXml(const std::string& text, TiXmlDocument& document, std::string* error);
bool ParseJson(const std::string& text, Json::Value& value, std::string* error);

// The document printed again (four blanks of indent, "\n" line breaks) when text parses and has
// a top-level element; otherwise false with the reason in *error.
bool PrintXml(const std::string& text, std::string* printed, std::string* error);
// The value written again by the JSON library's styled writer when text is one JSON value
// (comments allowed, any value as root); otherwise false with the reader's messages in *error.
bool PrintJson(const std::string& text, std::string* printed, std::string* error);
// For syntax kind XML or JSON the re-indented document, the text unchanged when it does not
// parse; other kinds unchanged.
std::string FormatContent(const std::string& text, int syntaxKind);
