// Content types, file extensions and the content category of a transaction.
#pragma once

#include <string>
#include <string_view>

#include "HttpItem.h"

// Also the icon index of the grids' type column, so the values are fixed.
enum class ContentCategory : int {
    Html = 3,
    Css = 4,
    Script = 5,
    Json = 6,
    Xml = 7,
    Text = 8,
    Image = 9,
    Flash = 10,
    Font = 11,
    Pdf = 12,
    Binary = 13,
    Other = 14,
};

// A file extension for contentType (its subtype, mapped by a fixed table); fallback when the
// content type is empty. A subtype the table does not name comes back unchanged.
std::string MimeToExtension(std::string_view fallback, std::string_view contentType);
// MimeToExtension of the header's "content-type:" value.
std::string GetContentExtension(std::string_view fallback, std::string_view header);
// A content type for a file extension; "text/text" when the extension is not known.
std::string MimeTypeFromExtension(std::string_view extension);
ContentCategory ContentCategoryOfExtension(std::string_view extension);
ContentCategory ContentCategoryOfType(std::string_view contentType);
// Category of the item's response; Other for no item.
ContentCategory ContentCategoryOfItem(const HttpItem* item);
