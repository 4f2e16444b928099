/*
 * Reads and edits raw header blocks as plain text. Lookups go through FindNoCase, which compares a
 * key that is already lower-case against the block without copying the block, so GetHeaderValue
 * and RemoveHeader can match a name anywhere. AppendHeader rebuilds the block with a new last
 * line, and ReplaceHeader is RemoveHeader followed by AppendHeader.
 */
#include "HttpHelpersHeaders.h"

#include <algorithm>
#include <cstdio>

#include "HttpHelpersText.h"

namespace {

// Only ASCII letters are lowered, so the result does not depend on the locale the way std::tolower
// does.
char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// First position of lowerKey in text compared case-insensitively; lowerKey is already
// lower-case. Avoids copying a large header just to find one name in it.
size_t FindNoCase(std::string_view text, std::string_view lowerKey) {
    // An empty key matches at position 0.
    if (lowerKey.empty()) return 0;
    if (lowerKey.size() > text.size()) return std::string_view::npos;
    const auto it = std::search(text.begin(), text.end(), lowerKey.begin(), lowerKey.end(),
                                [](char a, char b) { return LowerChar(a) == b; });
    return it == text.end() ? std::string_view::npos : static_cast<size_t>(it - text.begin());
}

}  // namespace

std::string GetHeaderValue(std::string_view header, std::string_view name) {
    std::string key = LowerCase(name);
    // Adding ':' stops "host" from matching "Host-Name:", but "X-Forwarded-Host:" still matches
    // because a name can match anywhere. An empty name stays empty and matches at 0, which returns
    // the first line lower-cased.
    if (!key.empty() && key.back() != ':') key += ':';
    const size_t hit = FindNoCase(header, key);
    if (hit == std::string_view::npos) return "";
    const size_t start = hit + key.size();
    const size_t lineFeed = header.find('\n', start);
    // A value on a last line with no LF after it gives "".
    if (lineFeed == std::string_view::npos) return "";
    size_t end = lineFeed;
    if (end > start && header[end - 1] == '\r') --end;
    return LowerCase(TrimView(header.substr(start, end - start)));
}

std::string GetRequestMethod(std::string_view header) {
    const std::string_view trimmed = TrimView(header);
    const size_t blank = trimmed.find(' ');
    // For "GET /x HTTP/1.1" this gives "GET". For a status line it gives the protocol word, for
    // example "HTTP/1.1".
    if (blank == std::string_view::npos) return "";
    return std::string(trimmed.substr(0, blank));
}

std::string GetHttpVersion(std::string_view header) {
    const std::string_view trimmed = TrimView(header);
    const size_t blank = trimmed.find(' ');
    if (blank == std::string_view::npos) return "";
    const std::string_view word = trimmed.substr(0, blank);
    const size_t slash = word.find('/');
    if (slash == std::string_view::npos) return "";
    return std::string(word.substr(slash + 1));
}

bool PopHeaderLine(std::string& block, std::string& line) {
    // An LF alone counts as a line break only when the block has no CR LF anywhere.
    size_t lineBreak = block.find("\r\n");
    if (lineBreak == std::string::npos) lineBreak = block.find('\n');
    if (lineBreak == std::string::npos) {
        line = Trim(block);
        block.clear();
        return !line.empty();
    }
    line = Trim(std::string_view(block).substr(0, lineBreak));
    // Every CR and LF after the break is skipped, so blank lines, including one that ends the
    // headers, are removed along with the line.
    const size_t rest = block.find_first_not_of("\r\n", lineBreak);
    block.erase(0, rest == std::string::npos ? block.size() : rest);
    return true;
}

bool SplitHeaderLine(std::string_view line, std::string& name, std::string& value) {
    if (line.empty()) return false;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    name = Trim(line.substr(0, colon));
    value = Trim(line.substr(colon + 1));
    return true;
}

std::string AppendHeader(std::string_view block, std::string_view name, std::string_view value) {
    // Trimming removes a trailing break, so the new line is not preceded by a blank one.
    std::string result = ReplaceAll(TrimView(block), "\r\n\r\n", "\r\n");
    std::string line;
    line.reserve(name.size() + 2 + value.size());
    line.append(name).append(": ").append(value);
    if (result.empty()) return line;
    result.append("\r\n").append(line);
    return result;
}

std::string AppendHeaderNumber(std::string_view block, std::string_view name, int number) {
    char text[16];
    // 16 characters hold any 32-bit int, for example "-2147483648" plus its NUL.
    std::snprintf(text, sizeof text, "%d", number);
    return AppendHeader(block, name, text);
}

std::string RemoveHeader(std::string_view block, std::string_view name) {
    std::string key = LowerCase(name);
    if (key.empty() || key.back() != ':') key += ':';
    const size_t hit = FindNoCase(block, key);
    std::string result(block);
    if (hit == std::string_view::npos) return result;
    // The deletion runs from the matched name through the next LF. When there is no later LF, the
    // rest of the block is dropped.
    const size_t lineFeed = block.find('\n', hit + 1);
    result.erase(hit, lineFeed == std::string_view::npos ? std::string::npos : lineFeed + 1 - hit);
    return result;
}

std::string ReplaceHeader(std::string_view block, std::string_view name, std::string_view value) {
    // Even a header that was already present ends up on the last line.
    return AppendHeader(RemoveHeader(block, name), name, value);
}
