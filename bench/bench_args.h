// Arguments of the benchmarks that read their own (those not run by Google Benchmark's main):
// --help answers with the usage, and a number that is not one is an error with the usage, not an
// exception.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

// True (usage printed) when any argument asks for help.
inline bool AnswerHelp(int argc, char** argv, const char* usage) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return true;
        }
    }
    return false;
}

// argv[index] as a number above zero, fallback when absent; false (usage on stderr) when it is
// no such number.
inline bool ReadPositive(int argc, char** argv, int index, double fallback, double& value,
                         const char* usage) {
    value = fallback;
    if (index >= argc) return true;
    char* end = nullptr;
    value = std::strtod(argv[index], &end);
    if (end != argv[index] && *end == '\0' && value > 0) return true;
    std::fprintf(stderr, "not a number above zero: %s\n%s", argv[index], usage);
    return false;
}
