#include "RulePatterns.h"

#include <algorithm>

std::string DefaultRuleName() { return "New Rule"; }

std::string UniqueRuleName(const std::string& name, const std::vector<std::string>& taken) {
    const auto free = [&](const std::string& candidate) {
        return std::find(taken.begin(), taken.end(), candidate) == taken.end();
    };
    if (free(name)) return name;
    for (size_t n = 2;; ++n) {
        std::string candidate = name + " " + std::to_string(n);
        if (free(candidate)) return candidate;
    }
}

std::string BuildRequestLinePattern(std::string_view method, std::string_view path) {
    std::string out = "^";
    out += EscapeRegex(method);
    out += ".+";
    out += EscapeRegex(path);
    out += ".+HTTP/";
    return out;
}

std::string BuildStatusLinePattern(std::string_view status) {
    // The status is the code and reason phrase as received; a phrase such as "(cached)" must
    // match itself, not a group.
    std::string out = "^HTTP/.+";
    out += EscapeRegex(status);
    return out;
}

std::string BuildHeaderPattern(std::string_view headerName, std::string_view value) {
    std::string out(headerName);
    out += ".*";
    out += EscapeRegex(value);
    return out;
}

std::string EscapeRegex(std::string_view text) {
    static constexpr std::string_view kSpecial = "\\.,^$*+-?#()[]{}|";
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    // One pass: each special character gets exactly one backslash, including a backslash itself.
    for (char c : text) {
        if (kSpecial.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}
