// The HTTP Modifier rules as the capture engine applies them: a matching transaction's request
// or response (the rule's Direction) has its header and its body rewritten before it is
// delivered, so the reader sees what the application or the server got.
//
// A rule acts when it is enabled, its application and protocol fit (as for filtering rules) and
// each of its request header patterns occurs in the request header. A response rule also needs
// each of its response header patterns in the response header. A request rule ignores them: the
// engine rewrites a request before it is sent, when no response exists yet. An empty pattern list
// sets no condition. A rule with a match pattern that does not compile never acts; a modifier
// that does not compile is skipped. Rules act in list order, each on what the earlier ones left.
//
// Each modifier replaces every match of its Regex by its Value in ECMAScript's replacement
// syntax ($1 for a group). When a body changes, the sizes follow it, and so does a plain
// Content-Length header; when a status line changes, the status code follows it.
#pragma once

#include <vector>

#include "Regex.h"
#include "ReplayTransaction.h"
#include "Rules.h"

class EngineModifier final {
public:
    EngineModifier() = default;
    // Compiles every pattern once.
    explicit EngineModifier(const std::vector<HttpModifierRule>& rules);

    // Rewrites the transaction as the matching rules say; true when anything changed.
    bool Apply(ReplayTransaction& transaction) const;
    bool Empty() const { return m_rules.empty(); }

private:
    struct Modifier {
        Regex Find;
        std::string Replacement;
    };
    struct CompiledRule {
        HttpModifierRule Rule;
        std::vector<Regex> MatchRequest;
        std::vector<Regex> MatchResponse;
        std::vector<Modifier> ModifyHeaders;
        std::vector<Modifier> ModifyContent;
    };
    static bool Matches(const CompiledRule& rule, const ReplayTransaction& transaction);

    std::vector<CompiledRule> m_rules;
};
