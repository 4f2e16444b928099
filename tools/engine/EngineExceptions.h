// The applications the capture engine leaves alone: their traffic is not monitored at all, so
// nothing of it reaches the reader, not even a Filtered record.
//
// An entry is a process name ("My App.exe") compared with the whole application name of a
// transaction, without its " *32" / " *64" bitness suffix and without regard to ASCII case. An
// empty entry names no application (it would otherwise leave everything out).
#pragma once

#include <string>
#include <vector>

#include "ReplayTransaction.h"
#include "Rules.h"

class EngineExceptions final {
public:
    EngineExceptions() = default;
    explicit EngineExceptions(const MatchList& exceptions);

    bool Excludes(const ReplayTransaction& transaction) const;
    bool Empty() const { return m_names.empty(); }

private:
    std::vector<std::string> m_names;
};
