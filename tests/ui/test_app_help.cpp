// The Help page's settings export, import and reset, clicked on the page, against the replay
// engine that keeps settings.xml.
#include <sys/stat.h>

#include <QCommandLinkButton>
#include <QPushButton>

#include "AppSettings.h"
#include "app/BackstagePageHelp.h"
#include "app/ProductInfo.h"
#include "app_test_support.h"

using namespace apptest;

namespace {

// Each test starts from a ready engine and a settings.xml holding one filter named Mine, with
// DecryptSsl 1 and HttpsMode 0, so a test can tell an import that keeps sections apart from a
// reset that replaces them.
class HelpPage : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(engine.AwaitReady());
        // What the engine holds now, as the program reads it at start.
        AppSettings start;
        HttpFilterRule mine;
        mine.Name = "Mine";
        mine.App = "mine.exe";
        start.HttpFilters.push_back(mine);
        start.DecryptSsl = 1;
        start.HttpsMode = 0;
        fs::create_directories(SettingsFolder());
        start.SaveToFile(EngineFile().string());
        // Reading back through GetFilePath and then finding exactly one filter shows the object
        // was loaded from the file just written and not from defaults, which carry four filters,
        // as the reset test shows.
        settings.LoadFromFile(settings.GetFilePath());
        ASSERT_EQ(settings.HttpFilters.size(), 1u);
        // The page is given the fixture's own settings object, and the tests read that object
        // straight after each click to see what the page changed.
        page = std::make_unique<CBackstagePageHelp>(settings);
        // Each counter counts the calls the page makes to its callback. The tests expect 0 or 1,
        // and that is how a reset, which calls both, is told from an import, which calls only the
        // second.
        page->SetResetPanes([this] { ++panesReset; });
        page->SetSettingsReplaced([this] { ++settingsReplaced; });
        page->show();
    }

    // Finds a push button by object name anywhere under the page. Because this helper returns
    // void, a failed ASSERT returns only from the helper: the test is marked failed with the name,
    // and the caller goes on running.
    void Click(const char* id) {
        auto* button = page->findChild<QPushButton*>(id);
        ASSERT_NE(button, nullptr) << id;
        button->click();
    }

    static fs::path EngineFile() { return SettingsFolder() / "settings.xml"; }

    Engine engine;
    AppSettings settings;
    // Members are destroyed in reverse order of declaration, so the page goes before the settings
    // object it was handed.
    std::unique_ptr<CBackstagePageHelp> page;
    int panesReset = 0;
    int settingsReplaced = 0;  // the rule panes told to show the new document
    // Lives for the whole test: answers holds the replies the tests supply, and shown records
    // every message, which the tests inspect.
    FakePrompter prompter;
    FakeFiles files;
    FakeShell shell;
};

TEST_F(HelpPage, ExportWritesTheDocumentAndSendsNothing) {
    const fs::path out = TestRoot() / "exported.xml";
    const std::string engineBefore = ReadFile(EngineFile());

    // An empty answer from the chooser counts as a cancel. No file appears, but the call is still
    // recorded, which is why the second click's call is calls[1].
    files.answer = "";
    Click("1146");
    EXPECT_FALSE(fs::exists(out)) << "a cancelled export wrote a file";

    files.answer = out.string();
    Click("1146");
    ASSERT_EQ(files.calls.size(), 2u);
    EXPECT_EQ(files.calls[1],
              "save settings.xml | Tracewell Settings (*.xml);;All Files (*) | xml");
    // The exported bytes match the in-memory document's serialization, while neither the engine's
    // file nor the engine's channel changes.
    EXPECT_EQ(ReadFile(out), settings.ToXmlString());
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_EQ(ReadFile(EngineFile()), engineBefore) << "the settings folder's file was touched";
    EXPECT_TRUE(engine.ReadUntilQuiet().documents.empty());
}

TEST_F(HelpPage, ExportThatCannotBeWrittenSaysSo) {
    // Targets that no user can write, root included (tests often run as root, which ignores
    // permission bits): the last one opens fine and fails only when the bytes are written.
    const fs::path plain = TestRoot() / "plain-file";
    ASSERT_TRUE(WriteFile(plain, "x"));
    const struct {
        const char* what;
        fs::path target;
    } cases[] = {
        {"missing folder", TestRoot() / "no-such-folder" / "settings.xml"},
        {"folder that is a regular file", plain / "settings.xml"},
        {"device that takes no bytes", "/dev/full"},
    };
    // Shown messages are cleared before each target, so each case on its own must give exactly one
    // error message that names the path it was given.
    for (const auto& c : cases) {
        files.answer = c.target.string();
        prompter.shown.clear();
        Click("1146");
        ASSERT_EQ(prompter.shown.size(), 1u) << c.what;
        EXPECT_EQ(prompter.shown[0].iconKind, kIconError) << c.what;
        EXPECT_NE(prompter.shown[0].text.find(c.target.string()), std::string::npos) << c.what;
    }
    // Writing beneath the regular file failed without replacing or changing the file itself.
    EXPECT_EQ(ReadFile(plain), "x");
}

// The file carries only the HttpEngine section. Its values replace the current ones and the Mine
// filter survives, and then the whole merged document, not just the imported section, goes to the
// engine and into settings.xml.
TEST_F(HelpPage, ImportAppliesTheSectionsInTheFileAndSendsTheWholeDocument) {
    // A file with only the engine options and exceptions.
    const fs::path in = TestRoot() / "engine-only.xml";
    WriteFile(in,
              "<?xml version=\"1.0\" ?>\n<TracewellPro>\n    <HttpEngine HttpMode=\"1\" "
              "HttpsMode=\"1\" DecryptSsl=\"1\" ShowDnsErrors=\"1\" ShowConnectionErrors=\"0\">\n"
              "    </HttpEngine>\n</TracewellPro>\n");
    files.answer = in.string();
    Click("1147");
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_EQ(settings.HttpMode, 1);
    EXPECT_EQ(settings.HttpsMode, 1);
    EXPECT_EQ(settings.ShowDnsErrors, 1);
    ASSERT_EQ(settings.HttpFilters.size(), 1u) << "a section missing from the file was replaced";
    EXPECT_EQ(settings.HttpFilters[0].Name, "Mine");

    // One document arrives, and the ReadUntilQuiet call that follows shows no second one comes
    // after it.
    Received got = engine.Read(1, 0);
    ASSERT_EQ(got.documents.size(), 1u);
    EXPECT_EQ(got.documents[0], settings.ToXmlString());
    EXPECT_TRUE(engine.ReadUntilQuiet().documents.empty());
    EXPECT_EQ(ReadFile(EngineFile()), settings.ToXmlString());
    EXPECT_EQ(panesReset, 0) << "an import reset the panes";
    // An import calls only the settings-replaced callback, unlike a reset.
    EXPECT_EQ(settingsReplaced, 1);
}

TEST_F(HelpPage, ImportOfAFileThatIsNotASettingsDocumentSaysSoAndSendsNothing) {
    const std::string before = settings.ToXmlString();
    const struct {
        const char* name;
        const char* content;  // nullptr: the file does not exist
    } cases[] = {
        {"not XML", "this is not xml at all <<<"},
        {"XML of another kind", "<?xml version=\"1.0\" ?>\n<Project><HttpFilter/></Project>\n"},
        {"empty file", ""},
        {"missing file", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path in = TestRoot() / "bad.xml";
        // Removing the file first means the missing-file case really has no file and no earlier
        // case's content is left behind.
        fs::remove(in);
        if (c.content) WriteFile(in, c.content);
        files.answer = in.string();
        prompter.shown.clear();
        Click("1147");
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].iconKind, kIconError);
        EXPECT_NE(prompter.shown[0].text.find(in.string()), std::string::npos);
        // The settings must stay the same down to the serialized byte, so a failed parse must not
        // half-apply.
        EXPECT_EQ(settings.ToXmlString(), before);
        EXPECT_TRUE(engine.ReadUntilQuiet().documents.empty());
    }

    // Cancelled: nothing at all.
    files.answer = "";
    prompter.shown.clear();
    Click("1147");
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_TRUE(engine.ReadUntilQuiet().documents.empty());
}

// The first answer is Cancel, and everything stays as it was. After OK, the defaults arrive: four
// filters and HttpsMode 2, while DecryptSsl keeps the 1 set in SetUp.
TEST_F(HelpPage, ResetAsksAndOnlyOkResetsSendsAndResetsThePanes) {
    const std::string before = settings.ToXmlString();
    prompter.answers = {IDCANCEL};
    Click("1148");
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text,
              "Are you sure you want to reset all settings to the default values? ");
    EXPECT_EQ(prompter.shown[0].iconKind, kIconQuestion);
    EXPECT_TRUE(prompter.shown[0].withCancel);
    EXPECT_EQ(settings.ToXmlString(), before);
    EXPECT_EQ(panesReset, 0);
    EXPECT_EQ(settingsReplaced, 0);
    EXPECT_TRUE(engine.ReadUntilQuiet().documents.empty());

    prompter.answers = {IDOK};
    Click("1148");
    EXPECT_EQ(panesReset, 1);
    EXPECT_EQ(settingsReplaced, 1);
    EXPECT_EQ(settings.DecryptSsl, 1) << "an accepted certificate must stay accepted";
    EXPECT_EQ(settings.HttpsMode, 2);
    ASSERT_EQ(settings.HttpFilters.size(), 4u);
    EXPECT_EQ(settings.HttpFilters[0].Name, "Hide Avp Antivirus");
    // After a reset as after an import, exactly one document is sent, and it equals what is
    // written to settings.xml.
    Received got = engine.Read(1, 0);
    ASSERT_EQ(got.documents.size(), 1u);
    EXPECT_EQ(got.documents[0], settings.ToXmlString());
    EXPECT_TRUE(engine.ReadUntilQuiet().documents.empty());
    EXPECT_EQ(ReadFile(EngineFile()), settings.ToXmlString());
}

TEST_F(HelpPage, TaskButtonsOpenTheDocumentsOrTheirWebPages) {
    // The help documents are not installed beside the test program: the web pages open.
    page->findChild<QCommandLinkButton*>("1013")->click();
    page->findChild<QCommandLinkButton*>("1014")->click();
    page->findChild<QCommandLinkButton*>("1015")->click();
    ASSERT_EQ(shell.opened.size(), 3u);
    EXPECT_EQ(shell.opened[0], kManualUrl);
    EXPECT_EQ(shell.opened[1], kGettingStartedUrl);
    EXPECT_EQ(shell.opened[2], kContactUrl);
}

}  // namespace
