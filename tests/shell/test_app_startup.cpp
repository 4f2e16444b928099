// Start-up of TracewellUI against the replay engine as a second process: what the engine receives
// and what happens to the profile on a first start, a start of the same version, a start after a
// version change, and a start while another reader holds the traffic channel.
#include <QMainWindow>
#include <QSettings>
#include <chrono>
#include <thread>

#include "AppSettings.h"
#include "QVNSharedMem.h"
#include "app/ProductInfo.h"
#include "app_test_support.h"
#include "startup/TracewellProApp.h"

using namespace apptest;

namespace {

// A user rule in settings.xml, so that the built-in filters must not be added on a version change
// (the list is not empty) while the empty highlighting list gets the built-in rules.
void WriteUserSettings() {
    AppSettings user;
    HttpFilterRule rule;
    rule.Name = "Only mine";
    rule.App = "mine.exe";
    user.HttpFilters.push_back(rule);
    fs::create_directories(SettingsFolder());
    user.SaveToFile((SettingsFolder() / "settings.xml").string());
}

void SeedProfile(const char* appVer) {
    QSettings profile;
    profile.clear();
    if (appVer) profile.setValue("AppVer", appVer);
    profile.setValue("Layout/CMainFrame/Placement", "x");
    profile.setValue("Settings/App/ToolTipCount", 2);
    profile.setValue("DockingPaneLayouts/State", "y");
    profile.setValue("Elsewhere/Kept", "z");
    profile.sync();
}

struct StartCase {
    const char* name;
    const char* storedVersion;  // nullptr: never started
    bool expectReset;
};

TEST(AppStartup, ProfileVersionDecidesWhatIsResetAndSent) {
    App();
    WriteUserSettings();
    Engine engine;
    ASSERT_TRUE(engine.AwaitReady());

    const std::string title = GetProductTitle();
    ASSERT_EQ(title, "Tracewell " TW_PRODUCT_VERSION);
    std::string upperTitle = title;
    for (char& c : upperTitle) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));

    const StartCase cases[] = {
        {"first start: no AppVer stored", nullptr, true},
        {"same version", title.c_str(), false},
        {"older version stored", "Tracewell 0.9.0.0", true},
        {"same version but another letter case", upperTitle.c_str(), true},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        SeedProfile(c.storedVersion);
        AppSettings settings;
        FakePrompter prompter;
        int windowsMade = 0;
        CTracewellProApp app(settings, [&](AppSettings& s) {
            ++windowsMade;
            return PlaceholderMainWindowFactory()(s);
        });
        ASSERT_TRUE(app.InitInstance());
        EXPECT_EQ(windowsMade, 1);
        ASSERT_NE(app.MainWindow(), nullptr);
        EXPECT_TRUE(app.MainWindow()->isVisible());
        EXPECT_TRUE(prompter.shown.empty());

        Received got = engine.Read(c.expectReset ? 1 : 0, 1);
        Received late = engine.ReadUntilQuiet();
        got.documents.insert(got.documents.end(), late.documents.begin(), late.documents.end());
        got.commands.insert(got.commands.end(), late.commands.begin(), late.commands.end());
        ASSERT_EQ(got.commands.size(), 1u);
        EXPECT_EQ(got.commands[0], "Command=1 IntVal=0 StrVal=");

        // The document read from settings.xml: the user's filter survives in every case.
        ASSERT_EQ(settings.HttpFilters.size(), 1u);
        EXPECT_EQ(settings.HttpFilters[0].Name, "Only mine");

        QSettings profile;
        EXPECT_EQ(profile.value("AppVer").toString().toStdString(), title);
        EXPECT_EQ(profile.value("Elsewhere/Kept").toString(), "z");
        if (c.expectReset) {
            ASSERT_EQ(got.documents.size(), 1u);
            EXPECT_EQ(got.documents[0], settings.ToXmlString());
            EXPECT_EQ(settings.Highlights.size(), 12u);
            EXPECT_EQ(settings.Exceptions.size(), 6u);
            for (const char* group : {"Layout", "Settings", "DockingPaneLayouts"})
                EXPECT_TRUE(profile.childGroups().indexOf(group) < 0) << group;
        } else {
            EXPECT_TRUE(got.documents.empty());
            EXPECT_TRUE(settings.Highlights.empty()) << "defaults added without a version change";
            EXPECT_EQ(profile.value("Layout/CMainFrame/Placement").toString(), "x");
            EXPECT_EQ(profile.value("Settings/App/ToolTipCount").toInt(), 2);
            EXPECT_EQ(profile.value("DockingPaneLayouts/State").toString(), "y");
        }
        app.ExitInstance();
        // The engine kept settings.xml in step; put the user's file back for the next case.
        WriteUserSettings();
    }

    // Another reader holds the traffic channel: a console reader as a third process.
    SeedProfile(nullptr);
    ChildProcess other({TW_CONSOLE_PATH});
    ASSERT_TRUE(other.started());
    // The probe refreshes at most once a second; wait for it to see the reader.
    bool attached = false;
    for (int i = 0; i < 400 && !attached; ++i) {
        attached = GetDataWriter()->IsReaderAttached() != FALSE;
        if (!attached) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(attached);

    AppSettings settings;
    FakePrompter prompter;
    int windowsMade = 0;
    CTracewellProApp app(settings, [&](AppSettings& s) {
        ++windowsMade;
        return PlaceholderMainWindowFactory()(s);
    });
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(windowsMade, 0);
    EXPECT_EQ(app.MainWindow(), nullptr);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_TRUE(prompter.shown[0].systemBox);
    EXPECT_EQ(prompter.shown[0].iconKind, kIconError);
    EXPECT_EQ(prompter.shown[0].text, "Tracewell UI or API has been already started.");
    Received got = engine.ReadUntilQuiet();
    EXPECT_TRUE(got.documents.empty());
    EXPECT_TRUE(got.commands.empty());
    EXPECT_FALSE(QSettings().contains("AppVer")) << "the profile was touched";

    other.Kill();
    engine.Stop();
}

}  // namespace
