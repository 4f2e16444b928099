// Which lexer the text view uses for a message, from the content type of its header block.
#pragma once

#include <string_view>

enum SyntaxKind : int {
    SyntaxPlain = 0,
    SyntaxHtml = 1,
    SyntaxCss = 2,
    SyntaxJavaScript = 3,
    SyntaxXml = 4,
    SyntaxJson = 5,
};

// By the file extension of the header's content type (GetContentExtension): "html", "css",
// "js", "json" and "xml" give their kinds, as do the structured-syntax suffixes "+json" and "+xml";
// anything else (no header, no content type) is plain text.
int GetSyntaxKind(std::string_view header);
