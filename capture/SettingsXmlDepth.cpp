/*
 * Bounds the nesting depth of XML and JSON text with one linear pass that keeps only a counter, so
 * deep input is refused before any recursive parser sees it. Both scanners jump over constructs
 * whose brackets do not nest (comments, CDATA, declarations, quoted values, strings) with
 * SkipPast, which runs to the end of the text when the terminator is missing.
 */
#include "SettingsXmlDepth.h"

namespace {

// Position just after `terminator` at or after `from`, or the end of the text.
size_t SkipPast(std::string_view text, size_t from, std::string_view terminator) {
    size_t found = text.find(terminator, from);
    return found == std::string_view::npos ? text.size() : found + terminator.size();
}

}  // namespace

bool XmlNestingWithin(std::string_view text, size_t maxDepth) {
    size_t depth = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        std::string_view rest = text.substr(i);
        if (rest.starts_with("<!--")) {
            i = SkipPast(text, i + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            i = SkipPast(text, i + 9, "]]>");
        } else if (rest.starts_with("<?") || rest.starts_with("<!")) {
            i = SkipPast(text, i + 2, ">");
        } else if (rest.starts_with("</")) {
            // A closing tag at depth zero is ignored, so stray closers cannot wrap the unsigned
            // counter.
            if (depth > 0) --depth;
            i = SkipPast(text, i + 2, ">");
        } else {
            // An opening tag: count it, then find its end outside quoted values.
            if (++depth > maxDepth) return false;
            ++i;
            while (i < text.size() && text[i] != '>') {
                const char c = text[i];
                if (c == '"' || c == '\'') {
                    // A quoted value ends only at its own quote character, so a '>' inside it does
                    // not end the tag. An unclosed quote runs to the end of the text.
                    i = SkipPast(text, i + 1, std::string_view(&c, 1));
                    continue;
                }
                if (c == '/' && i + 1 < text.size() && text[i + 1] == '>') {
                    // The tag was counted just above, so depth is at least one here. For example,
                    // "<a><b/></a>" peaks at 2 and ends at 0.
                    --depth;  // an empty element closes itself
                    ++i;
                    break;
                }
                ++i;
            }
            if (i < text.size()) ++i;  // past '>'
        }
    }
    return true;
}

bool JsonNestingWithin(std::string_view text, size_t maxDepth) {
    size_t depth = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // Inside a string an escape skips two characters, so \" does not close it. An unterminated
        // string leaves i at or past the end, which ends the loop.
        if (c == '"') {
            // Past the closing quote; a backslash escapes the character after it.
            ++i;
            while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
            ++i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            i = SkipPast(text, i + 2, "\n");
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            i = SkipPast(text, i + 2, "*/");
        } else {
            if (c == '[' || c == '{') {
                if (++depth > maxDepth) return false;
            } else if ((c == ']' || c == '}') && depth > 0) {
                --depth;
            }
            ++i;
        }
    }
    return true;
}
