#include "Regex.h"

#include <boost/regex.hpp>
#include <compare>
#include <iterator>

struct Regex::Impl {
    boost::regex Expression;
};

namespace {

struct OutOfSteps {};

// A pointer into the searched text that counts the characters the engine reads through it and
// stops the search (by OutOfSteps) once the budget it shares with its copies is spent.
class StepIterator final {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    StepIterator() = default;
    StepIterator(const char* at, int64_t* left) : m_at(at), m_left(left) {}

    reference operator*() const {
        if (--*m_left < 0) throw OutOfSteps{};
        return *m_at;
    }
    reference operator[](difference_type n) const { return *(*this + n); }
    StepIterator& operator++() {
        ++m_at;
        return *this;
    }
    StepIterator operator++(int) { return {m_at++, m_left}; }
    StepIterator& operator--() {
        --m_at;
        return *this;
    }
    StepIterator operator--(int) { return {m_at--, m_left}; }
    StepIterator& operator+=(difference_type n) {
        m_at += n;
        return *this;
    }
    StepIterator& operator-=(difference_type n) {
        m_at -= n;
        return *this;
    }
    // The whole random-access set, whether or not the matcher uses each of them.
    [[maybe_unused]] friend StepIterator operator+(StepIterator it, difference_type n) {
        return it += n;
    }
    [[maybe_unused]] friend StepIterator operator+(difference_type n, StepIterator it) {
        return it += n;
    }
    [[maybe_unused]] friend StepIterator operator-(StepIterator it, difference_type n) {
        return it -= n;
    }
    friend difference_type operator-(const StepIterator& a, const StepIterator& b) {
        return a.m_at - b.m_at;
    }
    friend bool operator==(const StepIterator& a, const StepIterator& b) {
        return a.m_at == b.m_at;
    }
    [[maybe_unused]] friend auto operator<=>(const StepIterator& a, const StepIterator& b) {
        return a.m_at <=> b.m_at;
    }

    const char* Position() const { return m_at; }

private:
    const char* m_at = nullptr;
    int64_t* m_left = nullptr;
};

// The text between two step iterators sharing one budget.
struct StepRange {
    const int64_t Budget;
    int64_t Left = Budget;
    StepIterator Begin, End;
    explicit StepRange(std::string_view text, int64_t extra = 0)
        : Budget(Regex::MaxSteps(text.size()) + extra),
          Begin(text.data(), &Left),
          End(text.data() + text.size(), &Left) {}
    int64_t Steps() const { return Budget - Left; }
};

// "." stops at line breaks as in ECMAScript.
const boost::match_flag_type kMatchFlags = boost::match_default | boost::match_not_dot_newline;
// ECMAScript without its multiline flag: "^" and "$" anchor at the start and end of the whole
// text, as rules are written (a pattern "^host:" must not find a Host line further down).
// Boost's own default anchors them at every line.
const boost::regex::flag_type kSyntax =
    boost::regex::ECMAScript | boost::regex::icase | boost::regex::no_mod_m;

}  // namespace

Regex::Regex(std::string_view pattern) {
    try {
        auto impl = std::make_shared<Impl>();
        impl->Expression.assign(pattern.data(), pattern.data() + pattern.size(), kSyntax);
        m_impl = std::move(impl);
    } catch (const std::exception& e) {
        // Syntax errors, patterns too large for the engine, out of memory: all mean no regex.
        m_impl.reset();
        m_error = e.what();
        if (m_error.empty()) m_error = "The pattern is not a valid regular expression.";
    } catch (...) {
        m_impl.reset();
        m_error = "The pattern is not a valid regular expression.";
    }
}

bool Regex::Search(std::string_view text) const {
    if (!m_impl) return false;
    try {
        StepRange range(text);
        return boost::regex_search(
            range.Begin, range.End, m_impl->Expression,
            static_cast<boost::match_flag_type>(kMatchFlags | boost::match_any));
    } catch (...) {
        // Out of steps, or the engine's own complexity or memory limits: treated as no match.
        return false;
    }
}

bool Regex::Search(std::string_view text, std::vector<RegexGroup>& groups) const {
    return SearchOutcome(text, groups) == RegexOutcome::Match;
}

RegexOutcome Regex::SearchOutcome(std::string_view text, std::vector<RegexGroup>& groups,
                                  int64_t* steps) const {
    groups.clear();
    if (!m_impl) return RegexOutcome::NoMatch;
    StepRange range(text);
    RegexOutcome outcome = RegexOutcome::NoMatch;
    try {
        boost::match_results<StepIterator> what;
        if (boost::regex_search(range.Begin, range.End, what, m_impl->Expression, kMatchFlags)) {
            groups.reserve(what.size());
            for (size_t i = 0; i < what.size(); ++i) {
                RegexGroup group;
                group.Matched = what[i].matched;
                if (group.Matched) {
                    group.Offset = static_cast<size_t>(what[i].first.Position() - text.data());
                    group.Length = static_cast<size_t>(what[i].second - what[i].first);
                }
                groups.push_back(group);
            }
            outcome = RegexOutcome::Match;
        }
    } catch (...) {
        groups.clear();
        outcome = RegexOutcome::TooMuchWork;
    }
    if (steps) *steps = range.Steps();
    return outcome;
}

bool Regex::FullMatch(std::string_view text) const {
    if (!m_impl) return false;
    try {
        StepRange range(text);
        return boost::regex_match(range.Begin, range.End, m_impl->Expression, kMatchFlags);
    } catch (...) {
        return false;
    }
}

bool Regex::Replace(std::string_view text, std::string_view format, std::string* result) const {
    if (!m_impl) return false;
    try {
        std::string out;
        // Copying the text between matches reads each character once more: not the engine's
        // work, so not taken from its budget.
        StepRange range(text, static_cast<int64_t>(text.size()));
        boost::regex_replace(
            std::back_inserter(out), range.Begin, range.End, m_impl->Expression,
            std::string(format),
            static_cast<boost::match_flag_type>(kMatchFlags | boost::format_default));
        *result = std::move(out);
        return true;
    } catch (...) {
        return false;
    }
}

bool RegexSearch(std::string_view pattern, std::string_view text) {
    return Regex(pattern).Search(text);
}
