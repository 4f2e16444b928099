// The filtering rules as the capture engine applies them: a transaction that a rule hides is
// announced to the reader with a Filtered record instead of being delivered.
//
// A rule matches a transaction when it is enabled and every condition it sets holds: its
// application (empty: any), its protocol (0 any, 1 HTTP, 2 HTTPS), its direction (0 outgoing,
// 1 incoming), its address and port (0: any) against the remote end, and each of its request
// header patterns (an empty list sets no condition, so a rule with nothing but an application
// hides all of that application's traffic). A transaction is hidden when a "hide" rule matches
// it, or when there are enabled "show only" rules and none of them matches it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Regex.h"
#include "ReplayTransaction.h"
#include "Rules.h"
#include "RulesMatching.h"

// Whether a rule's application (empty: any) and protocol (0 any, 1 HTTP, 2 HTTPS) fit the
// transaction: the conditions that every kind of rule the engine applies starts with.
bool RuleHeadMatches(const RuleBase& rule, const ReplayTransaction& transaction);

class EngineFilter final {
public:
    EngineFilter() = default;
    // Compiles the patterns once; a pattern that does not compile makes its rule match nothing.
    explicit EngineFilter(const std::vector<HttpFilterRule>& rules);

    bool Hides(const ReplayTransaction& transaction) const;
    bool Empty() const { return m_hide.empty() && m_showOnly.empty(); }

private:
    struct CompiledRule {
        HttpFilterRule Rule;
        std::vector<Regex> Patterns;
        bool Broken = false;  // a pattern did not compile
    };
    static bool Matches(const CompiledRule& rule, const ReplayTransaction& transaction);

    std::vector<CompiledRule> m_hide;
    std::vector<CompiledRule> m_showOnly;
};
