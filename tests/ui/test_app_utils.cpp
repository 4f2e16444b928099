// The shared UI utilities: tokenizer, rounding, the string table behind
// ShowMessageId, and the desktop functions through fakes of the shell and the choosers.
#include <sys/stat.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <cmath>

#include "app/MessageBoxDlg.h"
#include "app/SearchText.h"
#include "app/ShellUtils.h"
#include "app/StringTable.h"
#include "app/Tokenizer.h"
#include "app_test_support.h"

using namespace apptest;

namespace {

TEST(RoundTo3, Cases) {
    const struct {
        double x, expected;
    } cases[] = {
        {1.0005, 1.001},           {-0.0004, 0.0},  {2.0, 2.0},
        {1.23449, 1.234},          {0.0015, 0.002}, {-1.2345, -1.234},
        {123456.7891, 123456.789},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(RoundTo3(c.x), c.expected) << c.x;
    }
    EXPECT_FALSE(std::signbit(RoundTo3(-0.0004))) << "a tiny negative value shows as 0, not -0";
}

TEST(Tokenizer, StringTokens) {
    const struct {
        const char* name;
        const char* text;
        const char* delimiters;
        std::vector<std::string> tokens;  // before the default comes back
    } cases[] = {
        {"empty token between two delimiters", "a,,b", ",", {"a", "", "b"}},
        {"trailing delimiter gives no token", "a/b/", "/", {"a", "b"}},
        {"leading delimiter gives an empty token", ",a", ",", {"", "a"}},
        {"any character of the set delimits", "a;b,c", ",;", {"a", "b", "c"}},
        {"no delimiter in the text", "abc", ",", {"abc"}},
        {"empty text", "", ",", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTokenizer t(c.text, c.delimiters);
        for (const std::string& expected : c.tokens) {
            EXPECT_TRUE(t.HasMore());
            EXPECT_EQ(t.NextString(false, "<default>"), expected);
        }
        EXPECT_FALSE(t.HasMore());
        EXPECT_EQ(t.NextString(false, "<default>"), "<default>");
        EXPECT_EQ(t.Next(), "");
    }
}

TEST(Tokenizer, TypedTokensFallBackToTheDefault) {
    CTokenizer t("12,x,-7,3.5,abc,2.5e3,,TRUE,0,yes,False,5", ",");
    EXPECT_EQ(t.NextInt(-1), 12);
    EXPECT_EQ(t.NextInt(-1), -1);  // "x"
    EXPECT_EQ(t.NextLong(0), -7L);
    EXPECT_FLOAT_EQ(t.NextFloat(0), 3.5f);
    EXPECT_DOUBLE_EQ(t.NextDouble(9.0), 9.0);  // "abc"
    EXPECT_DOUBLE_EQ(t.NextDouble(0), 2500.0);
    EXPECT_EQ(t.NextInt(42), 42);    // empty token
    EXPECT_TRUE(t.NextBool(false));  // "TRUE"
    EXPECT_FALSE(t.NextBool(true));  // "0"
    EXPECT_TRUE(t.NextBool(true));   // "yes": the default
    EXPECT_FALSE(t.NextBool(true));  // "False"
    EXPECT_TRUE(t.NextBool(false));  // "5" reads as a non-zero integer
    EXPECT_FALSE(t.HasMore());
    EXPECT_EQ(t.NextInt(77), 77);
}

TEST(Tokenizer, FalseWordAndDelimiterAndTextChanges) {
    CTokenizer t("False|1", "|");
    EXPECT_FALSE(t.NextBool(true));
    // New delimiters keep the position.
    t.SetDelimiters(",");
    EXPECT_EQ(t.Next(), "1");
    // New text starts again.
    t.SetText("p,q");
    EXPECT_TRUE(t.HasMore());
    EXPECT_EQ(t.Next(), "p");
}

TEST(Tokenizer, QuotedTokens) {
    CTokenizer t(R"("a,b",x,"c" "unclosed)", ",");
    EXPECT_EQ(t.NextString(true, "d"), "a,b");
    // Skips the unquoted "x" to the next opening quote.
    EXPECT_EQ(t.NextString(true, "d"), "c");
    // No delimiter after the closing quote: the blank stays for the next token.
    EXPECT_EQ(t.NextString(true, "d"), "unclosed");
    EXPECT_FALSE(t.HasMore());
    EXPECT_EQ(t.NextString(true, "d"), "d");
}

TEST(ShowMessageId, TextsComeFromTheTableAndUnknownIdsShowNothing) {
    App();
    FakePrompter prompter;
    prompter.answers = {IDOK, IDCANCEL};
    EXPECT_EQ(ShowMessageId(145, false, kIconError, nullptr), IDOK);
    EXPECT_EQ(ShowMessageId(4242, true, kIconQuestion, nullptr), IDCANCEL);
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_EQ(prompter.shown[0].text, "The specified text was not found.");
    EXPECT_FALSE(prompter.shown[0].systemBox);
    EXPECT_FALSE(prompter.shown[0].withCancel);
    EXPECT_EQ(prompter.shown[0].iconKind, kIconError);
    EXPECT_EQ(prompter.shown[1].text, "");
    EXPECT_TRUE(prompter.shown[1].withCancel);

    const struct {
        unsigned id;
        const char* text;
    } known[] = {
        {167, "Cannot save data."},
        {168, "Cannot load data."},
        {169, "All captured data will be lost. Are you sure to continue?"},
        {57344, "TracewellPro"},
        {23478,
         "Important: browsers tend to cache Internet connections, therefore it maybe required to "
         "restart your browser for changes to take effect. "},
    };
    for (const auto& k : known) EXPECT_EQ(LoadStringText(k.id), k.text) << k.id;
}

TEST(OpenHelpDocument, FallsBackToTheWebPageOnlyWhenTheDocumentCannotBeOpened) {
    App();
    const std::string name = "tw-help-test-" + std::to_string(getpid()) + ".pdf";
    const fs::path doc = fs::path(ProgramFolder()) / name;
    fs::remove(doc);
    FakeShell shell;
    FakePrompter prompter;

    // Missing document: the web page.
    EXPECT_TRUE(OpenHelpDocument(name, "https://example.invalid/manual"));
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_EQ(shell.opened[0], "https://example.invalid/manual");

    // Missing document without a fallback: nothing opened, failure.
    shell.opened.clear();
    EXPECT_FALSE(OpenHelpDocument(name, ""));
    EXPECT_TRUE(shell.opened.empty());
    ASSERT_EQ(prompter.shown.size(), 1u) << "the user hears of it";
    EXPECT_NE(prompter.shown[0].text.find(name), std::string::npos);

    // Present document: the document beside the program, no web page.
    WriteFile(doc, "%PDF-1.4\n");
    shell.opened.clear();
    EXPECT_TRUE(OpenHelpDocument(name, "https://example.invalid/manual"));
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_EQ(shell.opened[0], doc.string());

    // The desktop refuses the document: then the web page.
    shell.opened.clear();
    shell.openResult = false;
    EXPECT_FALSE(OpenHelpDocument(name, "https://example.invalid/manual"));
    ASSERT_EQ(shell.opened.size(), 2u);
    EXPECT_EQ(shell.opened[1], "https://example.invalid/manual");
    fs::remove(doc);
    // Nothing could open either: the user is told, with the address to use elsewhere.
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_EQ(prompter.shown[1].iconKind, kIconWarning);
    EXPECT_NE(prompter.shown[1].text.find("https://example.invalid/manual"), std::string::npos)
        << prompter.shown[1].text;
}

TEST(OpenInShell, WithoutABrowserTheUserIsToldTheAddress) {
    App();
    FakeShell shell;
    FakePrompter prompter;
    prompter.answers = {IDOK};
    EXPECT_TRUE(OpenInShell("https://example.invalid/site"));
    EXPECT_TRUE(prompter.shown.empty()) << "a browser that opens needs no word";
    shell.openResult = false;
    EXPECT_FALSE(OpenInShell("https://example.invalid/feedback"));
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_NE(prompter.shown[0].text.find("No web browser"), std::string::npos);
    EXPECT_NE(prompter.shown[0].text.find("https://example.invalid/feedback"), std::string::npos);
}

TEST(OpenHelpDocument, FindsTheDocumentOfAnInstallAndPrefersTheOneBesideTheProgram) {
    App();
    const std::vector<std::string> folders = HelpFolders();
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0], ProgramFolder());
    // An install keeps its documents in a data folder of its own, reached from the program's
    // folder as bin/ reaches share/; the same relative path from the test program's folder must
    // not be the program's folder itself, or the first case below would pass without the lookup.
    const fs::path installed = fs::weakly_canonical(fs::path(folders[1]));
    ASSERT_NE(installed, fs::weakly_canonical(fs::path(ProgramFolder())));
    const std::string name = "tw-help-install-test-" + std::to_string(getpid()) + ".pdf";
    const fs::path beside = fs::path(ProgramFolder()) / name;
    const bool madeFolder = !fs::exists(installed);
    fs::create_directories(installed);
    ASSERT_TRUE(WriteFile(installed / name, "%PDF-1.4\n"));
    FakeShell shell;

    EXPECT_TRUE(OpenHelpDocument(name, "https://example.invalid/manual"));
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_EQ(fs::weakly_canonical(fs::path(shell.opened[0])), installed / name);

    // A document beside the program (a build, or a file the user put there) comes first.
    ASSERT_TRUE(WriteFile(beside, "%PDF-1.4\n"));
    shell.opened.clear();
    EXPECT_TRUE(OpenHelpDocument(name, "https://example.invalid/manual"));
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_EQ(shell.opened[0], beside.string());

    fs::remove(beside);
    fs::remove(installed / name);
    if (madeFolder) {
        std::error_code ignored;  // share/ stays when it holds more than this test's folder
        fs::remove(installed, ignored);
        fs::remove(installed.parent_path(), ignored);
    }
}

TEST(RunWithParameters, KeepsQuotedParametersTogether) {
    App();
    FakeShell shell;
    RunWithParameters("/usr/bin/tool", R"("/tmp/a file.txt" /tmp/b.txt)");
    ASSERT_EQ(shell.runs.size(), 1u);
    EXPECT_EQ(shell.runs[0], "/usr/bin/tool [/tmp/a file.txt] [/tmp/b.txt]");
}

TEST(RunWithParameters, TellsWhenTheStartedProgramHasEnded) {
    App();
    // The desktop's own runner: a real program, started detached, watched until it ends. The
    // program waits for a file that the test writes, so the end cannot come before the test
    // looks at it.
    const fs::path dir = TestRoot() / "watched";
    fs::create_directories(dir);
    const fs::path go = dir / "go";
    const std::string script = "while [ ! -e '" + go.string() + "' ]; do sleep 0.02; done";
    bool ended = false;
    ASSERT_TRUE(RunWithParameters("/bin/sh", "-c \"" + script + "\"", [&] { ended = true; }));
    QDeadlineTimer settle(300);
    while (!settle.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(ended) << "reported as ended while still running";
    ASSERT_TRUE(WriteFile(go, ""));
    QDeadlineTimer deadline(10000);
    while (!ended && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(ended);
    // A program that cannot be started reports nothing, and never ends.
    EXPECT_FALSE(RunWithParameters((dir / "missing").string(), "", [&] { ended = false; }));
}

void MakeTool(const fs::path& dir, const char* name) {
    const fs::path p = dir / name;
    WriteFile(p, "#!/bin/sh\nexit 0\n");
    chmod(p.c_str(), 0755);
}

TEST(FindWinMerge, FindsTheFirstCompareToolInOrderAndOtherwiseTellsHowToInstallOne) {
    App();
    const fs::path bin = TestRoot() / "bin";
    fs::create_directories(bin);
    const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", bin.c_str(), 1);

    FakePrompter prompter;
    // Nothing installed: the question; Cancel ends it.
    EXPECT_EQ(FindWinMerge(), "");
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].iconKind, kIconQuestion);
    EXPECT_TRUE(prompter.shown[0].withCancel);

    // OK: the user is told how to install one; nothing is started.
    prompter.shown.clear();
    prompter.answers = {IDOK};
    FakeShell shell;
    EXPECT_EQ(FindWinMerge(), "");
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_EQ(prompter.shown[1].iconKind, kIconInformation);
    EXPECT_NE(prompter.shown[1].text.find("apt install meld"), std::string::npos);
    EXPECT_TRUE(shell.opened.empty());
    EXPECT_TRUE(shell.runs.empty());

    prompter.shown.clear();
    MakeTool(bin, "kompare");
    EXPECT_EQ(FindWinMerge(), (bin / "kompare").string());
    MakeTool(bin, "kdiff3");
    EXPECT_EQ(FindWinMerge(), (bin / "kdiff3").string());
    MakeTool(bin, "meld");
    EXPECT_EQ(FindWinMerge(), (bin / "meld").string());
    EXPECT_TRUE(prompter.shown.empty()) << "asked although a tool is installed";

    setenv("PATH", oldPath.c_str(), 1);
}

TEST(BrowseForFolder, ChosenFolderReplacesThePathAndCancelKeepsIt) {
    App();
    FakeFolders folders;
    std::string path = "/start/here";
    EXPECT_FALSE(BrowseForFolder(path, nullptr));
    EXPECT_EQ(path, "/start/here");
    EXPECT_EQ(folders.seenInitial, "/start/here");
    EXPECT_EQ(folders.seenTitle, "Select a Folder");

    // Longer than the 260 characters of the original buffer: nothing is cut or overrun.
    folders.answer = "/" + std::string(400, 'd');
    EXPECT_TRUE(BrowseForFolder(path, nullptr));
    EXPECT_EQ(path, folders.answer);
}

}  // namespace

namespace {

// The desktop's opener starts, then finds no program for the target: the user hears of it with
// the target and the opener's reason. A stand-in for xdg-open on the PATH plays the opener.
TEST(OpenHelpDocument, AnOpenerThatFindsNoViewerIsReportedWithTheFile) {
    App();
    const fs::path bin = TestRoot() / "opener-bin";
    fs::create_directories(bin);
    const fs::path opener = bin / "xdg-open";
    const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    const std::string name = "tw-help-opener-" + std::to_string(getpid()) + ".pdf";
    const fs::path doc = fs::path(ProgramFolder()) / name;
    ASSERT_TRUE(WriteFile(doc, "%PDF-1.4\n"));

    struct Case {
        const char* name;
        const char* script;
        bool reported;
    };
    const Case cases[] = {
        {"no viewer", "echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3", true},
        {"viewer shown", "exit 0", false},
        // A viewer that was shown and then ended badly said nothing through the opener.
        {"viewer ended badly", "echo 'viewer: lost its window' >&2; exit 4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path done = TestRoot() / "opener-done";
        fs::remove(done);
        ASSERT_TRUE(WriteFile(
            opener, std::string("#!/bin/sh\ntouch '") + done.string() + "'\n" + c.script + "\n"));
        chmod(opener.c_str(), 0755);
        FakePrompter prompter;
        EXPECT_TRUE(OpenHelpDocument(name, ""));
        // Until the opener has ended and its end has been taken in: the watcher is gone then.
        auto watching = [] { return !qApp->findChildren<QProcess*>().isEmpty(); };
        QDeadlineTimer deadline(20000);
        while (watching() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        ASSERT_FALSE(watching()) << "the opener did not end";
        ASSERT_TRUE(fs::exists(done)) << "the opener never ran";
        if (!c.reported) {
            EXPECT_TRUE(prompter.shown.empty()) << prompter.shown[0].text;
            continue;
        }
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].iconKind, kIconWarning);
        EXPECT_NE(prompter.shown[0].text.find(doc.string()), std::string::npos)
            << prompter.shown[0].text;
        EXPECT_NE(prompter.shown[0].text.find("no method available for opening"), std::string::npos)
            << prompter.shown[0].text;
    }
    fs::remove(doc);
    setenv("PATH", oldPath.c_str(), 1);
}

}  // namespace
