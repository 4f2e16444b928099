// Splits a text at any of a set of delimiter characters, one token at a time. Two delimiters in a
// row give an empty token; a trailing delimiter gives no token after it.
#pragma once

#include <cstdint>
#include <string>

class CTokenizer {
public:
    CTokenizer(std::string text, std::string delimiters);
    virtual ~CTokenizer() = default;

    virtual std::string Next();
    // quoted: the text between the next pair of double quotes, stepping over one delimiter after
    // the closing quote. Without a token left, the default comes back and the position stays.
    virtual std::string NextString(bool quoted, const std::string& defaultValue);
    // A token that does not read as the type (also a missing one) gives the default.
    virtual int NextInt(int defaultValue);
    virtual long NextLong(long defaultValue);
    virtual float NextFloat(float defaultValue);
    virtual double NextDouble(double defaultValue);
    // An integer token is true when not 0; "true" and "false" in any letter case; else the default.
    virtual bool NextBool(bool defaultValue);
    virtual bool HasMore() const;
    // Keeps the position.
    virtual void SetDelimiters(std::string delimiters);
    // Starts again at the beginning.
    virtual void SetText(std::string text);

private:
    bool NextToken(std::string* token);
    bool NextQuoted(std::string* token);

    std::string m_text;
    std::string m_delimiters;
    int32_t m_position = 0;
};
