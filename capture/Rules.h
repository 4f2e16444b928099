// Rule records: one plain record per kind of user rule, each a RuleBase head followed by the
// fields of its kind. Records are values: copies are deep (strings and lists are copied), and a
// rule has no identity other than its position in its list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One entry of a pattern list, or of the engine's exception list (a process name in Regex).
struct MatchItem {
    std::string Regex;
    std::string Value;  // replacement text; used only by the modifier lists
};

using MatchList = std::vector<MatchItem>;

struct RuleBase {
    std::string Name;
    std::string App;       // process name such as "chrome.exe"; empty = every application
    int32_t Protocol = 0;  // 0 all traffic, 1 HTTP only, 2 HTTPS only
    int32_t Enabled = 1;   // non-zero = active
};

// Section "HttpFilter".
struct HttpFilterRule : RuleBase {
    int32_t Direction = 0;  // 0 outgoing, 1 incoming connections
    int32_t Mode = 0;       // 0 hide matching results, 1 show only matching results
    uint32_t Address = 0;   // IPv4, first octet in the most significant byte; 0 = none
    int32_t Port = 0;       // 0 = none
    MatchList MatchRequest;
};

// Section "AutoResponder".
struct AutoResponderRule : RuleBase {
    std::string ResponseHeader;
    std::string ResponseContent;
    std::string ResponseFile;  // when set, the body is this file's bytes instead of ResponseContent
    MatchList MatchRequest;
};

// Section "HttpModifier".
struct HttpModifierRule : RuleBase {
    int32_t Direction = 0;  // 0 the request, 1 the response is modified
    MatchList MatchRequest;
    MatchList MatchResponse;
    MatchList ModifyHeaders;  // Regex to find, Value to put in its place
    MatchList ModifyContent;  // Regex to find, Value to put in its place
};

// Section "TcpRedirector"; Protocol is not part of the settings file.
struct TcpRedirectorRule : RuleBase {
    uint32_t FromAddress = 0;  // IPv4, first octet in the most significant byte
    int32_t FromPort = 0;
    uint32_t ToAddress = 0;
    int32_t ToPort = 0;
};

// Section "Bookmark".
struct BookmarkRule : RuleBase {
    int32_t Direction = 0;   // 0 the request header is matched, 1 the response header
    MatchList MatchRequest;  // all must match
};

// Section "Highlighting"; App and Protocol are not part of the settings file.
struct HighlightRule : RuleBase {
    int32_t UseRegex = 0;    // 0 compare a grid column, 1 match Val1 against a header
    int32_t Color = 0;       // COLORREF 0x00BBGGRR of the highlighted cell's text
    int32_t Bold = 0;        // 1 = bold
    int32_t Column = 0;      // request-grid column id
    int32_t Expression = 0;  // comparison code (or header choice when UseRegex is 1)
    std::string Val1;
    std::string Val2;  // second operand of "Is Between"
};
