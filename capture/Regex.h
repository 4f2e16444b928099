// The one regular-expression engine of Tracewell: ECMAScript syntax, always case-insensitive.
//
// Patterns come from users (rule editors, the Regex Tester, settings files), so nothing here may
// crash, throw or run without bound: a pattern that does not compile matches nothing, and a search
// that exceeds the engine's complexity or memory limits counts as "no match". The work of one
// search, replacement or match is bounded by a count of steps (each character the engine reads
// is one): kMaxSteps is about three steps per character of a megabyte body, more than a pattern
// that reads the text once needs, and what the engine gets through in well under 50 ms even
// while it backtracks, so that a runaway pattern in a rule (one that backtracks without end)
// costs the thread that applies it no more than that per body. A longer text gets three more
// steps per character beyond the megabyte (MaxSteps), so that a pattern that reads it once still
// finds what it looks for there and a modifier rule still applies to it. The
// engine is Boost.Regex in its non-recursive mode; libstdc++'s std::regex recurses per character
// and overflows the stack on long subjects, so it is not used anywhere.
//
// Line handling: header texts are searched as a whole, "^" and "$" match only at the start and
// end of that whole text (ECMAScript without the multiline flag), and "." does not cross a line
// break. A header line further down is found by its line break: "\nhost:".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One group of a successful search; group 0 is the whole match.
struct RegexGroup {
    bool Matched = false;  // false for an optional group that took no part in the match
    size_t Offset = 0;     // byte offset in the searched text
    size_t Length = 0;
};

enum class RegexOutcome {
    Match,
    NoMatch,
    TooMuchWork,  // gave up at the bound on steps (or another of the engine's limits): no match
};

class Regex final {
public:
    static constexpr int64_t kMaxSteps = 3'000'000;
    // The steps one search or match may take on a text of textSize bytes (a replacement gets
    // textSize more, for copying the text between its matches).
    static constexpr int64_t MaxSteps(size_t textSize) {
        constexpr size_t kMegabyte = size_t{1} << 20;
        return textSize <= kMegabyte ? kMaxSteps
                                     : kMaxSteps + 3 * static_cast<int64_t>(textSize - kMegabyte);
    }

    // An empty regex: not valid, matches nothing.
    Regex() = default;
    // Compiles once; a pattern that does not compile gives an invalid regex.
    explicit Regex(std::string_view pattern);

    bool IsValid() const { return m_impl != nullptr; }
    // Why the pattern did not compile, in the engine's words; empty for a valid or empty regex.
    const std::string& Error() const { return m_error; }

    // Whether the pattern occurs anywhere in the text.
    bool Search(std::string_view text) const;
    // The same, also giving every group of the first occurrence (cleared when there is none).
    bool Search(std::string_view text, std::vector<RegexGroup>& groups) const;
    // The search with groups, telling a search that gave up from one that found nothing; steps,
    // when given, receives the steps it took (at most MaxSteps(text.size()) + 1).
    RegexOutcome SearchOutcome(std::string_view text, std::vector<RegexGroup>& groups,
                               int64_t* steps = nullptr) const;
    // Whether the pattern matches the whole text.
    bool FullMatch(std::string_view text) const;
    // Every match in the text replaced by the format, in ECMAScript's replacement syntax ($& the
    // match, $1 to $99 the groups, $$ a dollar, $` and $' the text before and after). False, with
    // *result untouched, for an invalid regex or when the engine's limits are exceeded.
    bool Replace(std::string_view text, std::string_view format, std::string* result) const;

private:
    struct Impl;
    std::shared_ptr<const Impl> m_impl;  // immutable once compiled, so copies may share it
    std::string m_error;
};

// Compiles and searches in one step, for patterns used once.
bool RegexSearch(std::string_view pattern, std::string_view text);
