#include "Regex.h"

#include <boost/regex.hpp>
#include <iterator>

struct Regex::Impl {
    boost::regex Expression;
};

namespace {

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
        return boost::regex_search(
            text.begin(), text.end(), m_impl->Expression,
            static_cast<boost::match_flag_type>(kMatchFlags | boost::match_any));
    } catch (...) {
        // Complexity or memory limits of the engine: treated as no match.
        return false;
    }
}

bool Regex::Search(std::string_view text, std::vector<RegexGroup>& groups) const {
    groups.clear();
    if (!m_impl) return false;
    try {
        boost::match_results<std::string_view::const_iterator> what;
        if (!boost::regex_search(text.begin(), text.end(), what, m_impl->Expression, kMatchFlags))
            return false;
        groups.reserve(what.size());
        for (size_t i = 0; i < what.size(); ++i) {
            RegexGroup group;
            group.Matched = what[i].matched;
            if (group.Matched) {
                group.Offset = static_cast<size_t>(what[i].first - text.begin());
                group.Length = static_cast<size_t>(what[i].second - what[i].first);
            }
            groups.push_back(group);
        }
        return true;
    } catch (...) {
        groups.clear();
        return false;
    }
}

bool Regex::FullMatch(std::string_view text) const {
    if (!m_impl) return false;
    try {
        return boost::regex_match(text.begin(), text.end(), m_impl->Expression, kMatchFlags);
    } catch (...) {
        return false;
    }
}

bool Regex::Replace(std::string_view text, std::string_view format, std::string* result) const {
    if (!m_impl) return false;
    try {
        std::string out;
        boost::regex_replace(std::back_inserter(out), text.begin(), text.end(), m_impl->Expression,
                             std::string(format),
                             static_cast<boost::match_flag_type>(kMatchFlags |
                                                                 boost::format_default));
        *result = std::move(out);
        return true;
    } catch (...) {
        return false;
    }
}

bool RegexSearch(std::string_view pattern, std::string_view text) {
    return Regex(pattern).Search(text);
}
