// Matching helpers for the rules: those evaluated inside the program (conditional bookmarks) and
// those the replay engine applies, and the remote ends the rules name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Rules.h"

// Replaces every occurrence of `search` in `text`, in place. Text just inserted is never searched
// again, so a replacement that contains the search string terminates. An empty search string
// leaves the text unchanged.
void ReplaceAll(std::string& text, const std::string& search, const std::string& replacement);

// The process name of a transaction's application name: every " *32" and " *64" removed, as a
// rule's App holds it.
std::string AppNameWithoutBitness(const std::string& appName);

// The name without a trailing ".exe" (any case), unless nothing would be left of it.
std::string_view AppNameWithoutExe(std::string_view name);

// Whether a transaction's application name (with its " *32" / " *64" bitness suffix) satisfies a
// rule's App: an empty App matches everything, otherwise the whole names compare without regard
// to ASCII case, and a trailing ".exe" on either side is not part of the name ("firefox.exe" in
// a rule is the program the engine reports as "firefox", and the other way round).
bool AppNameMatches(const std::string& appName, const std::string& ruleApp);

// Whether every Regex of the list occurs somewhere in the text. An empty text or an empty list
// never matches, and a pattern that does not compile makes the whole list fail.
bool MatchesAllPatterns(std::string_view text, const MatchList& patterns);

// The remote end of "a.b.c.d:port" (IPv4 first octet in the most significant byte, 0 when the
// address is not IPv4) and its port (0 when there is none or it is beyond 65535).
struct RemoteEnd {
    uint32_t Address = 0;
    int32_t Port = 0;
};
RemoteEnd ParseRemoteEnd(const std::string& ipAddr);
