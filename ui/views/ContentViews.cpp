#include "ContentViews.h"

#include <json/json.h>
#include <tinyxml.h>

#include <QByteArray>
#include <QImageReader>
#include <exception>
#include <memory>
#include <sstream>

#include "HttpHelpersContentType.h"
#include "SettingsXmlDepth.h"
#include "SyntaxKind.h"

// The trees show what the text view colours as XML or JSON, structured-syntax suffixes included
// ("application/problem+json", "application/rss+xml"), so the tabs and the Content view agree.
bool IsXmlContent(std::string_view header) { return GetSyntaxKind(header) == SyntaxXml; }

bool IsJsonContent(std::string_view header) { return GetSyntaxKind(header) == SyntaxJson; }

bool IsImageContent(std::string_view header) {
    const std::string extension = GetContentExtension("", header);
    if (extension.empty()) return false;
    static const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    return formats.contains(QByteArray::fromStdString(extension));
}

bool ParseXml(const std::string& text, TiXmlDocument& document, std::string* error) {
    if (!XmlNestingWithin(text, kMaxContentDepth)) {
        if (error)
            *error = "The document is too deeply nested: elements deeper than " +
                     std::to_string(kMaxContentDepth) + " levels are not parsed.";
        return false;
    }
    // TinyXML reads no DTD: entities other than the five predefined ones stay as written, and
    // nothing is ever fetched.
    document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    if (document.Error()) {
        if (error) {
            *error = document.ErrorDesc();
            if (document.ErrorRow() > 0)
                *error += " (line " + std::to_string(document.ErrorRow()) + ", column " +
                          std::to_string(document.ErrorCol()) + ")";
        }
        return false;
    }
    if (!document.RootElement()) {
        if (error) *error = "The document has no element.";
        return false;
    }
    return true;
}

bool ParseJson(const std::string& text, Json::Value& value, std::string* error) {
    if (!JsonNestingWithin(text, kMaxContentDepth)) {
        if (error)
            *error = "The document is too deeply nested: arrays and objects deeper than " +
                     std::to_string(kMaxContentDepth) + " levels are not parsed.";
        return false;
    }
    // The reader throws on its own limits; nothing of that may leave a view's fill.
    try {
        Json::CharReaderBuilder builder;  // comments allowed, any value as root
        // Without it a body of several documents ("{...}{...}", a JSON lines stream) would be
        // shown re-indented as its first document alone, the rest silently gone.
        builder["failIfExtra"] = true;
        // An object keeps one value per name: a repeated name would silently lose the others.
        builder["rejectDupKeys"] = true;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) {
            if (error) *error = errors;
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
}

bool PrintXml(const std::string& text, std::string* printed, std::string* error) {
    TiXmlDocument document;
    if (!ParseXml(text, document, error)) return false;
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    printer.SetLineBreak("\n");
    document.Accept(&printer);
    if (printed) *printed = printer.Str();
    return true;
}

bool PrintJson(const std::string& text, std::string* printed, std::string* error) {
    Json::Value value;
    if (!ParseJson(text, value, error)) return false;
    try {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        // The styled writer keeps short arrays on one line, which suits a body read on screen.
        if (printed) *printed = Json::StyledWriter().write(value);
#pragma GCC diagnostic pop
        return true;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
}

std::string FormatContent(const std::string& text, int syntaxKind) {
    std::string printed;
    if (syntaxKind == SyntaxXml && PrintXml(text, &printed, nullptr)) return printed;
    if (syntaxKind == SyntaxJson && PrintJson(text, &printed, nullptr)) return printed;
    return text;
}
