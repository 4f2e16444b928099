/*
 * Keeps the non-empty exception entries and reports a transaction excluded when its application
 * name matches any of them.
 */
#include "EngineExceptions.h"

#include "RulesMatching.h"

EngineExceptions::EngineExceptions(const MatchList& exceptions) {
    for (const MatchItem& item : exceptions)
        if (!item.Regex.empty()) m_names.push_back(item.Regex);
}

bool EngineExceptions::Excludes(const ReplayTransaction& t) const {
    for (const std::string& name : m_names)
        if (AppNameMatches(t.AppName, name)) return true;
    return false;
}
