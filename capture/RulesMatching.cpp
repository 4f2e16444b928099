#include "RulesMatching.h"

#include "Regex.h"

namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

}  // namespace

void ReplaceAll(std::string& text, const std::string& search, const std::string& replacement) {
    if (search.empty()) return;
    size_t pos = 0;
    while ((pos = text.find(search, pos)) != std::string::npos) {
        text.replace(pos, search.size(), replacement);
        pos += replacement.size();
    }
}

bool AppNameMatches(const std::string& appName, const std::string& ruleApp) {
    std::string name = appName;
    ReplaceAll(name, " *32", "");
    ReplaceAll(name, " *64", "");
    if (ruleApp.empty()) return true;
    return EqualsIgnoringAsciiCase(name, ruleApp);
}

bool MatchesAllPatterns(const std::string& text, const MatchList& patterns) {
    if (text.empty() || patterns.empty()) return false;
    for (const MatchItem& item : patterns) {
        if (!Regex(item.Regex).Search(text)) return false;
    }
    return true;
}
