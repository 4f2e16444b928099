// Matching helpers for the rules evaluated inside the program (conditional bookmarks).
#pragma once

#include <string>

#include "Rules.h"

// Replaces every occurrence of `search` in `text`, in place. Text just inserted is never searched
// again, so a replacement that contains the search string terminates. An empty search string
// leaves the text unchanged.
void ReplaceAll(std::string& text, const std::string& search, const std::string& replacement);

// Whether a transaction's application name (with its " *32" / " *64" bitness suffix) satisfies a
// rule's App: an empty App matches everything, otherwise the whole names compare without regard
// to ASCII case.
bool AppNameMatches(const std::string& appName, const std::string& ruleApp);

// Whether every Regex of the list occurs somewhere in the text. An empty text or an empty list
// never matches, and a pattern that does not compile makes the whole list fail.
bool MatchesAllPatterns(const std::string& text, const MatchList& patterns);
