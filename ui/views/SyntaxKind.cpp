#include "SyntaxKind.h"

#include <string>

#include "HttpHelpersContentType.h"
#include "HttpHelpersHeaders.h"

namespace {

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

int GetSyntaxKind(std::string_view header) {
    const std::string extension = GetContentExtension("", header);
    if (extension == "html") return SyntaxHtml;
    if (extension == "css") return SyntaxCss;
    if (extension == "js") return SyntaxJavaScript;
    if (extension == "json") return SyntaxJson;
    if (extension == "xml") return SyntaxXml;
    // A structured-syntax suffix names the syntax of types the extension table cannot know
    // ("application/problem+json", "application/atom+xml"): the extension is cut at the "+".
    std::string type = GetHeaderValue(header, "content-type:");  // lower case
    type = type.substr(0, type.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
    if (EndsWith(type, "+json")) return SyntaxJson;
    if (EndsWith(type, "+xml")) return SyntaxXml;
    return SyntaxPlain;
}
