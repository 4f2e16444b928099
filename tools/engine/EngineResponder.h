// The Auto-Responder rules as the capture engine applies them: a request that a rule matches is
// not sent on; the engine answers it itself with the rule's response header and body, and the
// reader sees that answer as the transaction's response.
//
// A rule matches when it is enabled, its application (empty: any) and protocol (0 any, 1 HTTP,
// 2 HTTPS) admit the transaction, and every one of its request header patterns is found in the
// request header. Unlike a filtering rule, a rule without patterns matches nothing: an answer
// sent in place of every request of an application would cut it off from the network. The first
// matching rule in list order answers.
//
// The body is the rule's file when it names one, else its text. The file is read at each answer,
// so a user editing it sees the change at the next request; a file that cannot be read, or is
// larger than kMaxResponseFile, gives an empty body and a line on the engine's output.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Regex.h"
#include "ReplayTransaction.h"
#include "Rules.h"

class EngineResponder final {
public:
    static constexpr size_t kMaxResponseFile = 16u << 20;

    EngineResponder() = default;
    // Compiles the patterns once; a pattern that does not compile makes its rule match nothing.
    explicit EngineResponder(const std::vector<AutoResponderRule>& rules);

    // When a rule matches, replaces the transaction's response by the rule's and returns true.
    // A transaction whose connection failed in the capture is left as it is: the replay has no
    // times for an answer it never received.
    bool Answer(ReplayTransaction& transaction) const;
    bool Empty() const { return m_rules.empty(); }

private:
    struct CompiledRule {
        AutoResponderRule Rule;
        std::vector<Regex> Patterns;
    };
    static bool Matches(const CompiledRule& rule, const ReplayTransaction& transaction);

    std::vector<CompiledRule> m_rules;
};

// The response header as it goes on the wire: the rule's text with its line ends made CR LF and
// the empty line that ends a header block.
std::string ResponseHeaderBlock(const std::string& ruleHeader);
// The status code of a status line such as "HTTP/1.1 404 Not Found": "404"; "" when the first
// line has no second word.
std::string StatusCodeOf(const std::string& header);
