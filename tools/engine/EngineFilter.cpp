/*
 * Compiles the enabled filter rules into a hide list and a show-only list, then decides for each
 * transaction whether it is hidden. A rule is tested in a fixed order: first the application and
 * protocol check shared with the other rule kinds, then direction, then remote address and port,
 * and last every compiled request header pattern.
 */
#include "EngineFilter.h"

#include <cctype>

#include "RulesMatching.h"

namespace {

bool IsHttps(const std::string& url) {
    static constexpr std::string_view kScheme = "https://";
    if (url.size() < kScheme.size()) return false;
    for (size_t i = 0; i < kScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
    return true;
}

}  // namespace

bool RuleHeadMatches(const RuleBase& rule, const ReplayTransaction& t) {
    if (!AppNameMatches(t.AppName, rule.App)) return false;
    // Protocol 1 means plain HTTP, so an HTTPS URL fails it; values other than 1 and 2 set no
    // condition.
    if (rule.Protocol == 1 && IsHttps(t.Url)) return false;
    if (rule.Protocol == 2 && !IsHttps(t.Url)) return false;
    return true;
}

EngineFilter::EngineFilter(const std::vector<HttpFilterRule>& rules) {
    for (const HttpFilterRule& rule : rules) {
        if (rule.Enabled == 0) continue;
        CompiledRule compiled;
        compiled.Rule = rule;
        for (const MatchItem& item : rule.MatchRequest) {
            compiled.Patterns.emplace_back(item.Regex);
            if (!compiled.Patterns.back().IsValid()) compiled.Broken = true;
        }
        (rule.Mode == 1 ? m_showOnly : m_hide).push_back(std::move(compiled));
    }
}

bool EngineFilter::Matches(const CompiledRule& compiled, const ReplayTransaction& t) {
    const HttpFilterRule& rule = compiled.Rule;
    if (compiled.Broken) return false;
    if (!RuleHeadMatches(rule, t)) return false;
    const bool outgoing = t.IsClient != 0;
    // Direction 0 wants an outgoing (client) transaction; any nonzero direction wants an incoming
    // one.
    if ((rule.Direction == 0) != outgoing) return false;
    // The remote end is parsed only when the rule sets an address or a port, and a zero field
    // means any.
    if (rule.Address != 0 || rule.Port != 0) {
        const RemoteEnd end = ParseRemoteEnd(t.IpAddr);
        if (rule.Address != 0 && rule.Address != end.Address) return false;
        if (rule.Port != 0 && rule.Port != end.Port) return false;
    }
    for (const Regex& pattern : compiled.Patterns)
        if (!pattern.Search(t.RequestHeader)) return false;
    return true;
}

bool EngineFilter::Hides(const ReplayTransaction& t) const {
    for (const CompiledRule& rule : m_hide)
        if (Matches(rule, t)) return true;
    // Hide rules are tried first and win; with no show-only rules, nothing else hides.
    if (m_showOnly.empty()) return false;
    for (const CompiledRule& rule : m_showOnly)
        if (Matches(rule, t)) return false;
    return true;
}
