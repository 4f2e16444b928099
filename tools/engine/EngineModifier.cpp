/*
 * Compiles the enabled HTTP Modifier rules and rewrites a transaction's request or response with
 * them. The constructor drops a rule when one of its match patterns fails to compile or when no
 * modifier of it compiles. Apply tests each rule in list order through Matches and runs its header
 * and content modifiers through Rewrite, each working on the text the earlier ones left. A changed
 * body goes through BodyChanged, which keeps its sizes and a plain Content-Length in step. A
 * changed response header refreshes the status code.
 */
#include "EngineModifier.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "EngineFilter.h"
#include "EngineResponder.h"

namespace {

std::vector<Regex> Compile(const MatchList& patterns, bool* broken) {
    std::vector<Regex> compiled;
    for (const MatchItem& item : patterns) {
        compiled.emplace_back(item.Regex);
        if (!compiled.back().IsValid()) *broken = true;
    }
    return compiled;
}

bool AllFound(const std::vector<Regex>& patterns, const std::string& text) {
    for (const Regex& pattern : patterns)
        if (!pattern.Search(text)) return false;
    return true;
}

// Every modifier in turn over the text; true when the text changed. A replacement the regex
// engine gives up on leaves the text as it was.
template <class Modifiers>
bool Rewrite(const Modifiers& modifiers, std::string& text) {
    bool changed = false;
    for (const auto& modifier : modifiers) {
        std::string result;
        // A failed Replace and a replacement that yields identical text both skip the modifier, so
        // changed reports only real differences.
        if (!modifier.Find.Replace(text, modifier.Replacement, &result) || result == text) continue;
        text.swap(result);
        changed = true;
    }
    return changed;
}

// Where the digits of the Content-Length value stand in the header, or npos.
size_t ContentLengthDigits(const std::string& header, size_t* length) {
    // The leading CRLF keeps the status line from ever matching, and group 1 holds the digits, so
    // at least two groups are needed.
    static const Regex kLine("\\r\\ncontent-length:[ \\t]*([0-9]+)[ \\t]*\\r\\n");
    std::vector<RegexGroup> groups;
    if (!kLine.Search(header, groups) || groups.size() < 2 || !groups[1].Matched)
        return std::string::npos;
    *length = groups[1].Length;
    return groups[1].Offset;
}

// A body that changed: its sizes follow it. The Content-Length header follows too, but only
// when it gave the old body's size as sent unencoded; otherwise it describes something the
// engine did not change (an encoded body) and is left alone.
void BodyChanged(std::string& header, const std::string& body, int32_t* contentSize,
                 int32_t* decompressedSize) {
    // Sizes are int32_t, so a body longer than INT32_MAX bytes is reported as INT32_MAX.
    const int32_t newSize = static_cast<int32_t>(std::min<size_t>(body.size(), INT32_MAX));
    // Equal sizes are read as an unencoded body: 120 and 120 is plain, while 80 and 120 is
    // encoded, and then only the decompressed size changes.
    const bool plain = *contentSize == *decompressedSize;
    size_t digits = 0;
    const size_t at = ContentLengthDigits(header, &digits);
    if (plain && at != std::string::npos) {
        int64_t stated = -1;
        // from_chars leaves stated at -1 when the digits overflow int64_t. The header changes only
        // when it gave the old size: "Content-Length: 120" with contentSize 120 takes the new
        // size, while 119 is left alone.
        std::from_chars(header.data() + at, header.data() + at + digits, stated);
        if (stated == *contentSize) header.replace(at, digits, std::to_string(newSize));
    }
    if (plain) *contentSize = newSize;
    *decompressedSize = newSize;
}

}  // namespace

EngineModifier::EngineModifier(const std::vector<HttpModifierRule>& rules) {
    for (const HttpModifierRule& rule : rules) {
        if (rule.Enabled == 0) continue;
        CompiledRule compiled;
        compiled.Rule = rule;
        bool broken = false;
        compiled.MatchRequest = Compile(rule.MatchRequest, &broken);
        // Response patterns are compiled only for response rules, so a bad response pattern cannot
        // drop a request rule.
        if (rule.Direction == 1) compiled.MatchResponse = Compile(rule.MatchResponse, &broken);
        if (broken) continue;
        // A modifier that fails to compile is skipped alone rather than dropping its whole rule.
        for (const MatchItem& item : rule.ModifyHeaders)
            if (Regex find(item.Regex); find.IsValid())
                compiled.ModifyHeaders.push_back({std::move(find), item.Value});
        for (const MatchItem& item : rule.ModifyContent)
            if (Regex find(item.Regex); find.IsValid())
                compiled.ModifyContent.push_back({std::move(find), item.Value});
        // A rule left with no modifier could never change anything, so it is not kept.
        if (compiled.ModifyHeaders.empty() && compiled.ModifyContent.empty()) continue;
        m_rules.push_back(std::move(compiled));
    }
}

bool EngineModifier::Matches(const CompiledRule& compiled, const ReplayTransaction& t) {
    if (!RuleHeadMatches(compiled.Rule, t)) return false;
    if (!AllFound(compiled.MatchRequest, t.RequestHeader)) return false;
    if (compiled.Rule.Direction == 1) {
        // A connection that failed has no response to rewrite.
        if (t.Failed || t.ResponseHeader.empty()) return false;
        if (!AllFound(compiled.MatchResponse, t.ResponseHeader)) return false;
    }
    return true;
}

bool EngineModifier::Apply(ReplayTransaction& t) const {
    bool changed = false;
    // Every matching rule acts, not only the first, and changed accumulates over all of them.
    for (const CompiledRule& rule : m_rules) {
        if (!Matches(rule, t)) continue;
        if (rule.Rule.Direction == 1) {
            const bool header = Rewrite(rule.ModifyHeaders, t.ResponseHeader);
            if (header) {
                // The status follows the rewritten status line only when a code can be read from
                // it; otherwise the old status stays.
                if (std::string code = StatusCodeOf(t.ResponseHeader); !code.empty())
                    t.Status = std::move(code);
            }
            const bool body = Rewrite(rule.ModifyContent, t.ResponseBody);
            if (body)
                BodyChanged(t.ResponseHeader, t.ResponseBody, &t.ResponseContentSize,
                            &t.ResponseDecompressedSize);
            changed = changed || header || body;
        } else {
            // A request rule leaves Status alone, since the status code comes from the response
            // line.
            const bool header = Rewrite(rule.ModifyHeaders, t.RequestHeader);
            const bool body = Rewrite(rule.ModifyContent, t.RequestBody);
            if (body)
                BodyChanged(t.RequestHeader, t.RequestBody, &t.RequestContentSize,
                            &t.RequestDecompressedSize);
            changed = changed || header || body;
        }
    }
    return changed;
}
