// The byte conversions of the URL/Text Converter. Texts are byte strings (UTF-8 as typed); every
// function that can fail returns nothing on failure, never a partial result, so that a caller
// cannot show or write half a conversion.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Longest URL Encode or URL Decode result the converter accepts, in bytes.
constexpr std::size_t kUrlConvertMaxLength = 4095;

// Escapes the bytes a URL cannot carry as they are ("%" and two lower-case digits). "%" itself is
// kept, so an already escaped text is not escaped twice. Nothing when the result is too long.
std::optional<std::string> UrlEncodeText(std::string_view text);
// "%XX" in either case becomes its byte, "+" stays "+". Nothing at a "%" without two
// hexadecimal digits or when the result is too long.
std::optional<std::string> UrlDecodeText(std::string_view text);

// Standard alphabet with "=" padding; every 57 input bytes make one 76-character line ended by
// CR LF, the rest (if any) a last line without a break.
std::string Base64EncodeLines(std::string_view bytes);
// The 6-bit value of a character of the standard Base64 alphabet, -1 for any other.
int Base64Value(char c);
// Skips every character outside the alphabet (line breaks, blanks, "=") and never fails: text
// pasted from mail or a log decodes as far as it goes. A last lone character gives no byte.
std::string Base64DecodeLenient(std::string_view text);

// Two upper-case digits per byte, no separators.
std::string HexEncodeBytes(std::string_view bytes);
// Pairs of digits in either case; nothing for an odd length or any other character.
std::optional<std::string> HexDecodeText(std::string_view text);
