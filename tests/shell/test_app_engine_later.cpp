// TracewellUI without an engine: the rules it holds reach an engine that starts later, or starts
// again, with nobody doing anything, and rules made while no engine runs are kept in settings.xml
// by the program itself, so that they come back at the next start of either program.
#include <QSettings>

#include "AppSettings.h"
#include "SettingsSender.h"
#include "app_test_support.h"
#include "startup/TracewellProApp.h"

using namespace apptest;

namespace {

void AddRules(AppSettings& settings, const std::string& tag) {
    for (int i = 0; i < 2; ++i) {
        HttpFilterRule filter;
        filter.Name = tag + " filter " + std::to_string(i);
        filter.App = "app" + std::to_string(i) + ".exe";
        settings.HttpFilters.push_back(filter);
        settings.Send();  // as a rule pane sends after each change
        HighlightRule highlight;
        highlight.Name = tag + " highlight " + std::to_string(i);
        highlight.Val1 = "example" + std::to_string(i);
        settings.Highlights.push_back(highlight);
        settings.Send();
    }
}

TEST(AppWithoutEngine, RulesReachLaterEnginesAndSurviveRestarts) {
    App();
    QSettings().clear();  // a first start: the built-in rules are added and sent
    const fs::path file = SettingsFolder() / "settings.xml";
    fs::remove(file);

    // The program starts with no engine there, and the user makes rules.
    AppSettings settings;
    FakePrompter prompter;
    {
        CTracewellProApp app(settings, PlaceholderMainWindowFactory());
        ASSERT_TRUE(app.InitInstance());
        AddRules(settings, "offline");
        ASSERT_TRUE(WaitForSettingsSender(30000));
        EXPECT_EQ(ReadFile(file), settings.ToXmlString()) << "kept by nobody";
        app.ExitInstance();
    }

    // The program starts again: the rules come back.
    AppSettings again;
    CTracewellProApp app(again, PlaceholderMainWindowFactory());
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(again.ToXmlString(), settings.ToXmlString());

    // An engine starts afterwards: it is given the rules in force without another send.
    {
        Engine engine;
        ASSERT_TRUE(engine.AwaitReady());
        Received got = engine.Read(1, 0);
        ASSERT_EQ(got.documents.size(), 1u);
        EXPECT_EQ(got.documents[0], again.ToXmlString());
        EXPECT_EQ(ReadFile(file), again.ToXmlString());
        // Later changes reach it as they are made.
        again.HttpFilters[0].Enabled = 0;
        again.Send();
        got = engine.Read(1, 0);
        ASSERT_EQ(got.documents.size(), 1u);
        EXPECT_EQ(got.documents[0], again.ToXmlString());
        engine.Stop();
    }

    // Changed while the engine is away: kept in settings.xml, and the next run of the engine is
    // given it, followed by what is sent after it.
    again.Highlights.clear();
    again.Send();
    ASSERT_TRUE(WaitForSettingsSender(30000));
    EXPECT_EQ(ReadFile(file), again.ToXmlString());
    Engine next;
    ASSERT_TRUE(next.AwaitReady());
    Received got = next.Read(1, 0);
    ASSERT_EQ(got.documents.size(), 1u);
    EXPECT_EQ(got.documents[0], again.ToXmlString());
    got = next.ReadUntilQuiet();
    EXPECT_TRUE(got.documents.empty());
    EXPECT_TRUE(got.commands.empty());
    app.ExitInstance();
    next.Stop();
}

}  // namespace
