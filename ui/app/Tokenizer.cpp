/*
 * Walks a held text with a position index. Each read finds the next delimiter from the position,
 * returns the bytes before it and moves past the delimiter. The typed readers parse one plain
 * token with sscanf and fall back to their default. The quoted reader instead jumps to the next
 * double quote. Delimiters can be changed mid-text without moving the position.
 */
#include "Tokenizer.h"

#include <strings.h>

#include <cstdio>
#include <utility>

CTokenizer::CTokenizer(std::string text, std::string delimiters)
    : m_text(std::move(text)), m_delimiters(std::move(delimiters)) {}

bool CTokenizer::NextToken(std::string* token) {
    const size_t length = m_text.size();
    size_t p = static_cast<size_t>(m_position);
    if (p >= length) return false;
    // For example, "a,,b" with delimiter ',' gives "a", then "", then "b"; "a," gives only "a",
    // because the position then equals the length.
    const size_t stop = m_text.find_first_of(m_delimiters, p);
    if (stop == std::string::npos) {
        *token = m_text.substr(p);
        m_position = static_cast<int32_t>(length);
    } else {
        *token = m_text.substr(p, stop - p);
        m_position = static_cast<int32_t>(stop + 1);
    }
    return true;
}

bool CTokenizer::NextQuoted(std::string* token) {
    const size_t length = m_text.size();
    const size_t p = static_cast<size_t>(m_position);
    if (p >= length) return false;
    const size_t open = m_text.find('"', p);
    // Any text between the position and the opening quote is skipped and lost.
    if (open == std::string::npos) return false;
    const size_t close = m_text.find('"', open + 1);
    if (close == std::string::npos) {
        // An unclosed quote runs to the end of the text.
        *token = m_text.substr(open + 1);
        m_position = static_cast<int32_t>(length);
        return true;
    }
    *token = m_text.substr(open + 1, close - open - 1);
    size_t next = close + 1;
    // Only a delimiter is stepped over, so text after the quote is not lost.
    if (next < length && m_delimiters.find(m_text[next]) != std::string::npos) ++next;
    m_position = static_cast<int32_t>(next);
    return true;
}

std::string CTokenizer::Next() { return NextString(false, std::string()); }

std::string CTokenizer::NextString(bool quoted, const std::string& defaultValue) {
    std::string token;
    if (quoted ? NextQuoted(&token) : NextToken(&token)) return token;
    return defaultValue;
}

namespace {

template <typename T>
T ReadToken(const std::string& token, const char* format, T defaultValue) {
    T value{};
    // sscanf accepts a leading number followed by other characters, so "12px" reads as 12; the
    // empty check keeps a missing token from reaching it.
    if (!token.empty() && std::sscanf(token.c_str(), format, &value) == 1) return value;
    return defaultValue;
}

}  // namespace

int CTokenizer::NextInt(int defaultValue) { return ReadToken(Next(), "%d", defaultValue); }

long CTokenizer::NextLong(long defaultValue) { return ReadToken(Next(), "%ld", defaultValue); }

float CTokenizer::NextFloat(float defaultValue) { return ReadToken(Next(), "%g", defaultValue); }

double CTokenizer::NextDouble(double defaultValue) {
    return ReadToken(Next(), "%lg", defaultValue);
}

bool CTokenizer::NextBool(bool defaultValue) {
    const std::string token = Next();
    int number = 0;
    // Numbers are tried first, so "2" is true and "0" is false before the words are compared.
    if (!token.empty() && std::sscanf(token.c_str(), "%d", &number) == 1) return number != 0;
    if (strcasecmp(token.c_str(), "true") == 0) return true;
    if (strcasecmp(token.c_str(), "false") == 0) return false;
    return defaultValue;
}

// Compared with the text size, so it turns false once a token ending at the text's end, or one
// followed by a trailing delimiter, has been read.
bool CTokenizer::HasMore() const { return static_cast<size_t>(m_position) != m_text.size(); }

void CTokenizer::SetDelimiters(std::string delimiters) { m_delimiters = std::move(delimiters); }

void CTokenizer::SetText(std::string text) {
    m_text = std::move(text);
    m_position = 0;
}
