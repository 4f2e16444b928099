// The applications the replay engine leaves alone, as named in the settings document.
#include <gtest/gtest.h>

#include "EngineExceptions.h"

namespace {

TEST(EngineExceptions, WholeProcessNamesWithoutCaseBitnessOrExe) {
    const EngineExceptions exceptions(MatchList{{"My App.exe", ""}, {"svchost.exe", ""}, {"", ""}});
    struct Case {
        const char* appName;
        bool excluded;
    };
    const Case cases[] = {
        {"My App.exe *64", true},
        {"MY APP.EXE *32", true},
        {"My App.exe", true},
        // Each word of a name with a blank is not a name of its own.
        {"My", false},
        {"App.exe", false},
        {"svchost.exe *32", true},
        {"svchost.exe2", false},
        // A Linux engine reports the program without ".exe".
        {"svchost", true},
        {"My App *64", true},
        {"svchostd", false},
        {"chrome.exe *64", false},
        // The empty entry must not leave every application out.
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exceptions.Excludes([&] {
            ReplayTransaction t;
            t.AppName = c.appName;
            return t;
        }()),
                  c.excluded)
            << c.appName;
    EXPECT_TRUE(EngineExceptions(MatchList{{"", ""}}).Empty());
}

}  // namespace
