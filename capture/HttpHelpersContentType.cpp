/*
 * Maps content types to file extensions, and either one to the ContentCategory that picks a grid
 * icon. MimeToExtension normalises a Content-Type value and takes its subtype. It then passes the
 * subtype through the equality table and the containment table, in that order. The category
 * functions hand its result to ContentCategoryOfExtension, and MimeTypeFromExtension maps a few
 * extensions back to content types.
 */
#include "HttpHelpersContentType.h"

#include <utility>

#include "HttpHelpersHeaders.h"
#include "HttpHelpersText.h"

namespace {

using Rule = std::pair<std::string_view, std::string_view>;

// Applied in order to the current subtype; a later rule sees what an earlier one made.
constexpr Rule kEqualityRules[] = {
    {"", "txt"},
    {"css", "css"},
    {"java-archive", "jar"},
    {"java-serialized-object", "ser"},
    {"java-vm", "class"},
    {"msword", "doc"},
    {"postscript", "ps"},
    {"vnd.ms-excel", "xls"},
    {"vnd.ms-powerpoint", "ppt"},
    {"vnd.ms-project", "mpp"},
    {"winhlp", "hlp"},
    {"x-javascript", "js"},
    {"javascript", "js"},
    {"x-java-jnlp-file", "jnlp"},
    {"x-vbscript", "vbs"},
    {"vbscript", "vbs"},
    {"x-asap", "asp"},
    {"x-gtar", "gtar"},
    {"x-javascript-config", "jsc"},
    {"x-msaccess", "mdb"},
    {"x-msmetafile", "wmf"},
    {"x-mspublisher", "pub"},
    {"x-mswrite", "wri"},
    {"x-net-install", "ins"},
    {"x-ns-proxy-autoconfig", "proxy"},
    {"x-tar", "tar"},
    {"x-tex", "tex"},
    {"x-perl", "pl"},
    {"x-texinfo", "texinfo"},
    {"xml-dtd", "dtd"},
    {"rss", "xml"},
    {"basic", "au"},
    {"x-aiff", "aif"},
    {"x-wav", "wav"},
    {"x-icon", "ico"},
    {"x-rgb", "rgb"},
    {"x-xbitmap", "xbm"},
    {"plain", "txt"},
    {"richtext", "rtx"},
    {"tab-separated-values", "tsv"},
    {"x-mpeg2", "mpv2"},
    {"msvideo", "avi"},
    {"quicktime", "mov"},
    {"x-gzip", "gz"},
    {"x-mpeg", "mp2"},
    {"x-mpeg3", "mp3"},
    {"x-shockwave-flash", "swf"},
    {"video/flash", "swf"},
    {"jpeg", "jpg"},
};

// These keys match anywhere in the subtype. For example, "vnd.ms-fontobject" becomes "eot", and
// "font-woff2" becomes "woff".
constexpr Rule kContainmentRules[] = {
    {"pdf", "pdf"},      {"octet-stream", "bin"}, {"woff", "woff"}, {"sfnt", "ttf"},
    {"truetype", "ttf"}, {"opentype", "otf"},     {"svg", "svg"},   {"ms-fontobject", "eot"},
};

}  // namespace

std::string MimeToExtension(std::string_view fallback, std::string_view contentType) {
    // The value is lower-cased, so table keys match without regard to case. Cutting at '+' turns
    // "image/svg+xml" into "image/svg", which gives "svg".
    std::string t = LowerCase(TrimView(contentType));
    const size_t plus = t.find('+');
    if (plus != std::string::npos) t.resize(plus);
    // The fallback is used only when nothing is left. For example, "+xml" is cut to "" and returns
    // the fallback.
    if (t.empty()) return std::string(fallback);

    std::string v;
    // Without a slash, v stays "" and the first equality rule makes it "txt". So "html" alone
    // gives "txt", and so does "text/".
    const size_t slash = t.find('/');
    if (slash != std::string::npos) {
        // The subtype ends at the first ';' or blank, so "text/html; charset=utf-8" gives "html".
        const size_t end = t.find_first_of("; ", slash + 1);
        v = t.substr(slash + 1, end == std::string::npos ? std::string::npos : end - slash - 1);
    }
    for (const auto& [key, extension] : kEqualityRules) {
        // There is no break, so every rule is checked against the current value rather than the
        // original one.
        if (v == key) v = extension;
    }
    // "sfnt" is tested before "truetype", so a value holding both maps once; after the "sfnt"
    // rule v is "ttf" and no longer holds "truetype" either.
    for (const auto& [key, extension] : kContainmentRules) {
        if (v.find(key) != std::string::npos) v = extension;
    }
    return v;
}

std::string GetContentExtension(std::string_view fallback, std::string_view header) {
    return MimeToExtension(fallback, GetHeaderValue(header, "content-type:"));
}

std::string MimeTypeFromExtension(std::string_view extension) {
    const std::string e = LowerCase(extension);
    if (e == "jpg") return "image/jpeg";
    if (e == "png") return "image/png";
    if (e == "gif") return "image/gif";
    if (e == "xml") return "application/xml";
    if (e == "html") return "text/html";
    if (e == "js") return "application/javascript";
    if (e == "css") return "text/css";
    if (e == "pdf") return "application/pdf";
    // Both installer extensions map to the generic binary type.
    if (e == "exe" || e == "msi") return "application/octet-stream";
    return "text/text";
}

// Comparisons here are case-sensitive, unlike MimeTypeFromExtension. MimeToExtension already
// returns lower case, so this matters only for direct callers.
ContentCategory ContentCategoryOfExtension(std::string_view e) {
    if (e.empty()) return ContentCategory::Other;
    if (e == "html") return ContentCategory::Html;
    if (e == "css") return ContentCategory::Css;
    if (e == "js" || e == "vb") return ContentCategory::Script;
    if (e == "json") return ContentCategory::Json;
    if (e == "xml") return ContentCategory::Xml;
    if (e == "txt") return ContentCategory::Text;
    if (e == "png" || e == "jpg" || e == "gif" || e == "bmp" || e == "ico") {
        return ContentCategory::Image;
    }
    if (e == "swf") return ContentCategory::Flash;
    if (e == "ttf" || e == "woff" || e == "otf" || e == "eot") return ContentCategory::Font;
    if (e == "pdf") return ContentCategory::Pdf;
    if (e == "bin") return ContentCategory::Binary;
    return ContentCategory::Other;
}

ContentCategory ContentCategoryOfType(std::string_view contentType) {
    if (contentType.empty()) return ContentCategory::Other;
    return ContentCategoryOfExtension(MimeToExtension("", contentType));
}

ContentCategory ContentCategoryOfItem(const HttpItem* item) {
    if (item == nullptr) return ContentCategory::Other;
    // With an empty fallback, a response without a content type gives Other. A content type
    // without a slash gives "txt" and so Text.
    return ContentCategoryOfExtension(GetContentExtension("", item->ResponseHeader));
}
