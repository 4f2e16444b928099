// Splits a URL into scheme, host (without port or credentials), path and extra information (the
// query and fragment), as the item store keeps them. Nothing is decoded or normalised: the parts
// are the URL's own bytes, and point into them: the URL must outlive its parts. A text without
// "scheme://" is not a URL here and splits into nothing.
#pragma once

#include <string_view>

struct UrlParts {
    std::string_view Scheme;
    std::string_view Host;
    std::string_view Path;
    std::string_view ExtraInfo;
};

// False (and every part empty) when the text cannot be split.
bool SplitUrl(std::string_view url, UrlParts* parts);
