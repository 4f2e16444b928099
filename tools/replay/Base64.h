// Standard base64 (RFC 4648 alphabet) decoding, as HAR files store binary bodies.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The decoded bytes, or nothing when the text is not base64. White space between groups is
// allowed (some writers wrap lines); padding is optional at the end, never inside.
std::optional<std::string> DecodeBase64(std::string_view text);
