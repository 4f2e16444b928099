#include "EngineFilter.h"

#include <cctype>
#include <charconv>

#include "RulesMatching.h"

namespace {

bool IsHttps(const std::string& url) {
    static constexpr std::string_view kScheme = "https://";
    if (url.size() < kScheme.size()) return false;
    for (size_t i = 0; i < kScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
    return true;
}

bool ParseNumber(std::string_view text, uint32_t max, uint32_t* value) {
    if (text.empty() || text.size() > 10) return false;
    uint32_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v > max) return false;
    *value = v;
    return true;
}

}  // namespace

RemoteEnd ParseRemoteEnd(const std::string& ipAddr) {
    RemoteEnd end;
    std::string_view host(ipAddr);
    const size_t colon = host.rfind(':');
    // A port follows the last colon of "a.b.c.d:port" or "[v6]:port", not of a bare IPv6 address.
    if (colon != std::string_view::npos &&
        (host.find(':') == colon ||
         (!host.empty() && host.front() == '[' && colon > 0 && host[colon - 1] == ']'))) {
        uint32_t port = 0;
        if (ParseNumber(host.substr(colon + 1), 65535, &port))
            end.Port = static_cast<int32_t>(port);
        host = host.substr(0, colon);
    }
    uint32_t address = 0;
    for (int octet = 0; octet < 4; ++octet) {
        const size_t dot = host.find('.');
        if ((octet < 3) != (dot != std::string_view::npos)) return end;
        uint32_t value = 0;
        if (!ParseNumber(host.substr(0, dot), 255, &value)) return end;
        address = (address << 8) | value;
        host.remove_prefix(dot == std::string_view::npos ? host.size() : dot + 1);
    }
    end.Address = address;
    return end;
}

bool RuleHeadMatches(const RuleBase& rule, const ReplayTransaction& t) {
    if (!AppNameMatches(t.AppName, rule.App)) return false;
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
    if ((rule.Direction == 0) != outgoing) return false;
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
    if (m_showOnly.empty()) return false;
    for (const CompiledRule& rule : m_showOnly)
        if (Matches(rule, t)) return false;
    return true;
}
