// Text between the object's narrow strings (UTF-8 bytes as the engine sent them) and BSTR.
#pragma once

#include <string>

#include "tw_com.h"

// The text up to its first NUL, in the narrow code page; a null BSTR is "".
std::string WideToNarrow(const OLECHAR* text);
// A new BSTR (never null for a successful call; "" gives an empty string). Owned by the caller.
BSTR NarrowToBstr(const std::string& text);
