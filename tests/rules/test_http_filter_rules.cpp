// The filtering rules: the editor's checks and controls, the pane's operations (also a rule made
// from a transaction), and the whole road of a rule: added in the pane, kept by the engine in
// settings.xml, and applied by it, so that the grid gets filtered records instead.
#include <tinyxml.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "../support/qt_test_support.h"
#include "CaptureStore.h"
#include "FrameIds.h"
#include "HttpFilterDlg.h"
#include "HttpFilterRuleDlg.h"
#include "Regex.h"
#include "RuleGrid.h"
#include "RulesMatching.h"
#include "SettingsSender.h"
#include "app_test_support.h"
#include "features/RulePanes.h"
#include "frame/FrameCapture.h"
#include "frame/MainFrame.h"
#include "grid/GridStream.h"
#include "kit/dockpane.h"
#include "kit/ipaddressedit.h"
#include "kit/ribboncommands.h"
#include "pane/PaneToolsBase.h"
#include "rule_editor_test_support.h"
#include "test_frame_support.h"

namespace {

namespace fs = std::filesystem;
using apptest::FakePrompter;

using ruletest::ClickOk;
using ruletest::TypeInCell;

// The callback is armed before the click or command that opens the editor and acts on the editor
// while it is open; passing opened lets a test assert that the editor appeared at all.
QTimer* WhenEditorOpens(std::function<void(CHttpFilterRuleDlg*)> act, bool* opened = nullptr) {
    return ruletest::WhenEditorOpens<CHttpFilterRuleDlg>(std::move(act), opened);
}

// Adds nothing to the base fixture; its tests read the base's prompter to see each message the
// editor shows.
class FilterEditorTest : public ruletest::RuleEditorTest {};

TEST_F(FilterEditorTest, ControlsShowTheRuleAndOkTakesThemBack) {
    // Constructed with 0 and loaded from an existing rule, the editor is titled "Edit Rule"; with
    // 1, as in the tests below, it is "Add Rule".
    CHttpFilterRuleDlg editor(0);
    HttpFilterRule rule;
    rule.Name = "ads";
    rule.App = "my tool.exe";  // none of the list's entries
    rule.Protocol = 2;
    rule.Direction = 1;
    rule.Mode = 1;
    // The four bytes C0 A8 00 01 fill the address fields as 192, 168, 0 and 1; the first and last
    // are checked below.
    rule.Address = 0xC0A80001;
    rule.Port = 8080;
    rule.MatchRequest = {{"Host:.*ads\\.", ""}};
    editor.LoadFrom(rule);
    Open(editor);
    EXPECT_EQ(editor.windowTitle(), "Edit Rule");
    EXPECT_EQ(editor.NameEdit()->text(), "ads");
    EXPECT_EQ(editor.AppCombo()->currentText(), "my tool.exe");
    QStringList apps;
    for (int i = 0; i < editor.AppCombo()->count(); ++i) apps << editor.AppCombo()->itemText(i);
    // Nothing captured: the common Linux programs, as the engine reports them.
    EXPECT_EQ(apps, (QStringList{"firefox", "firefox-esr", "chromium", "chrome", "thunderbird",
                                 "curl", "wget", "TracewellUI"}));
    EXPECT_EQ(editor.ProtocolCombo()->currentText(), "HTTPS");
    EXPECT_EQ(editor.DirectionCombo()->currentText(), "Incoming");
    EXPECT_TRUE(editor.ShowOnlyRadio()->isChecked());
    EXPECT_EQ(editor.AddressEdit()->Field(0)->text(), "192");
    EXPECT_EQ(editor.AddressEdit()->Field(3)->text(), "1");
    EXPECT_EQ(editor.PortEdit()->text(), "8080");
    // The grid shows 11 rows although the rule holds a single pattern.
    EXPECT_EQ(editor.Grid()->rowCount(), 11);
    EXPECT_TRUE(editor.HelpLink()->text().contains("manual/httpfilter.html"));

    // The user changes every control.
    editor.NameEdit()->setText("tracker");
    // Index 2 of the list checked above is "chromium", which StoreTo then writes as the App.
    editor.AppCombo()->setCurrentIndex(2);
    // The protocol and direction indexes are stored as they are: Protocol 2 showed "HTTPS", and
    // index 1 comes back as Protocol 1.
    editor.ProtocolCombo()->setCurrentIndex(1);
    editor.DirectionCombo()->setCurrentIndex(0);
    QTest::mouseClick(editor.HideRadio(), Qt::LeftButton);
    EXPECT_EQ(editor.Mode, 0) << "a click on a mode button sets the mode at once";
    editor.AddressEdit()->SetAddress(0x0A000002);
    // The spaces around the port are dropped, so the rule stores 443.
    editor.PortEdit()->setText(" 443 ");
    // The two typed characters backslash and n become a real newline in the stored pattern, as the
    // check on MatchRequest[1] shows.
    TypeInCell(editor.Grid(), 1, "\\nCookie:.*id=");
    ClickOk(&editor);
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    HttpFilterRule out;
    // Enabled is preset to 0 so that a write by StoreTo would show up as a change.
    out.Enabled = 0;
    editor.StoreTo(out);
    EXPECT_EQ(out.Name, "tracker");
    EXPECT_EQ(out.App, "chromium");
    EXPECT_EQ(out.Protocol, 1);
    EXPECT_EQ(out.Direction, 0);
    EXPECT_EQ(out.Mode, 0);
    EXPECT_EQ(out.Address, 0x0A000002u);
    EXPECT_EQ(out.Port, 443);
    ASSERT_EQ(out.MatchRequest.size(), 2u);
    EXPECT_EQ(out.MatchRequest[1].Regex, "\nCookie:.*id=");
    EXPECT_EQ(out.Enabled, 0) << "the editor never touches Enabled";
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(FilterEditorTest, TheApplicationListOffersTheCapturedProgramsFirst) {
    // The capture's names as the store gives them; a common program among them is not offered
    // twice, also when the capture names it with ".exe" or in another case.
    SetCapturedApplicationsSource([] {
        // "thunderbird.exe *64" is offered as "thunderbird.exe"; "Firefox" and "thunderbird.exe"
        // keep "firefox" and "thunderbird" off the common list, and "curl" is not offered twice.
        return std::vector<std::string>{"curl", "Firefox", "my tool.exe", "thunderbird.exe *64"};
    });
    CHttpFilterRuleDlg editor(1);
    Open(editor);
    // The list was built when the editor opened, so the source can be cleared here, leaving later
    // tests with the nothing-captured list.
    SetCapturedApplicationsSource(nullptr);
    QStringList apps;
    for (int i = 0; i < editor.AppCombo()->count(); ++i) apps << editor.AppCombo()->itemText(i);
    EXPECT_EQ(apps, (QStringList{"curl", "Firefox", "my tool.exe", "thunderbird.exe", "firefox-esr",
                                 "chromium", "chrome", "wget", "TracewellUI"}));
    EXPECT_EQ(editor.AppCombo()->currentText(), "") << "a new rule is for every application";
}

TEST_F(FilterEditorTest, TheHelpLinkWithoutABrowserSaysSo) {
    apptest::FakeShell shell;
    // With openResult false the fake shell records the address it was asked to open and reports a
    // failure.
    shell.openResult = false;  // the desktop has nothing to open a web page with
    CHttpFilterRuleDlg editor(1);
    Open(editor);
    QLabel* help = editor.HelpLink();
    QTest::mouseClick(help, Qt::LeftButton, {}, help->rect().center());
    ASSERT_EQ(shell.opened.size(), 1u) << "the click reached the link";
    EXPECT_TRUE(QString::fromStdString(shell.opened[0]).endsWith("manual/httpfilter.html"));
    ASSERT_EQ(prompter.shown.size(), 1u) << "the user is told, not only the error output";
    EXPECT_EQ(prompter.shown[0].iconKind, kIconWarning);
    // The warning names the address that could not be opened.
    EXPECT_NE(prompter.shown[0].text.find(shell.opened[0]), std::string::npos);
}

TEST_F(FilterEditorTest, OkRefusesWhatWouldMakeABrokenRuleAndKeepsTheInput) {
    CHttpFilterRuleDlg editor(1);
    editor.OtherNames = {"Hide Dropbox", "mine"};
    Open(editor);
    EXPECT_EQ(editor.windowTitle(), "Add Rule");
    // Port 0 passes the port checks: the duplicate-name step below uses it and is refused only for
    // its name.
    EXPECT_EQ(editor.PortEdit()->text(), "0");
    EXPECT_TRUE(editor.AddressEdit()->IsBlank()) << "no address shows empty";
    TypeInCell(editor.Grid(), 0, "Host:.*example");

    struct Step {
        const char* name;
        QString ruleName, port, secondPattern;
        std::string message;  // the start of what the user is told; empty: accepted
    };
    // The steps run in order on one open editor, each fixing what the step before was refused for;
    // a port beyond 32 bits fails as "not an integer" before the range check, while 65536 and -80
    // fail the range check.
    const Step steps[] = {
        {"empty name", "", "0", "", "Rule name cannot be empty."},
        {"port that is not a number", "x", "abc", "", "Enter an integer."},
        {"port beyond 32 bits", "x", "99999999999", "", "Enter an integer."},
        {"port no connection has", "x", "65536", "", "The port must be between 1 and 65535"},
        {"negative port", "x", "-80", "", "The port must be between 1 and 65535"},
        {"another rule's name", "mine", "0", "", "A rule named \"mine\" already exists."},
        {"pattern that does not compile", "new", "80", "Host:(unclosed",
         "The pattern in row 2 of Request Header Match is not a valid regular expression:\n"},
        {"all well", "new", "80", "Host:(closed)", ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        prompter.shown.clear();
        editor.NameEdit()->setText(s.ruleName);
        editor.PortEdit()->setText(s.port);
        // An empty secondPattern leaves the cell as the previous step typed it, so "all well"
        // replaces the unclosed pattern with a closed one.
        if (!s.secondPattern.isEmpty()) TypeInCell(editor.Grid(), 1, s.secondPattern);
        ClickOk(&editor);
        if (s.message.empty()) {
            EXPECT_TRUE(prompter.shown.empty());
            EXPECT_EQ(editor.result(), QDialog::Accepted);
            EXPECT_FALSE(editor.isVisible());
            continue;
        }
        ASSERT_EQ(prompter.shown.size(), 1u);
        // rfind with position 0 can only find the message at the start, so this checks that the
        // text begins with it.
        EXPECT_EQ(prompter.shown[0].text.rfind(s.message, 0), 0u) << prompter.shown[0].text;
        EXPECT_TRUE(editor.isVisible());
        // The grid keeps what was typed for the next OK.
        EXPECT_EQ(editor.Grid()->item(0, 0)->text(), "Host:.*example");
    }
    // The refused pattern's message says why, as the regex engine does.
    const std::string engine = Regex("Host:(unclosed").Error();
    // The step's message ends with ":\n", after which the user reads the engine's own reason.
    ASSERT_FALSE(engine.empty());
    // The accepted step stored both the typed pattern of row 0 and the one of row 1, along with
    // port 80.
    ASSERT_EQ(editor.MatchRequest.size(), 2u);
    EXPECT_EQ(editor.MatchRequest[1].Regex, "Host:(closed)");
    EXPECT_EQ(editor.Port, 80);

    // A half-typed address can never match: refused; a complete one or none is taken.
    editor.show();
    prompter.shown.clear();
    // Two of the four fields are filled, which makes the address incomplete.
    editor.AddressEdit()->Field(0)->setText("10");
    editor.AddressEdit()->Field(1)->setText("1");
    ClickOk(&editor);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text.rfind("The IP address is incomplete", 0), 0u);
    EXPECT_TRUE(editor.isVisible());
    editor.AddressEdit()->Field(2)->setText("0");
    editor.AddressEdit()->Field(3)->setText("7");
    prompter.shown.clear();
    ClickOk(&editor);
    EXPECT_TRUE(prompter.shown.empty());
    // The fields 10, 1, 0 and 7 are stored as the bytes 0A 01 00 07.
    EXPECT_EQ(editor.Address, 0x0A010007u);

    // Keeping a name that two rules already share is not refused when editing one of them.
    CHttpFilterRuleDlg edit(0);
    edit.Name = "twin";
    edit.OriginalName = "twin";
    edit.OtherNames = {"twin"};
    prompter.shown.clear();
    Open(edit);
    ClickOk(&edit);
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_EQ(edit.result(), QDialog::Accepted);
}

TEST_F(FilterEditorTest, TheInvalidPatternMessageCarriesTheEnginesReason) {
    CHttpFilterRuleDlg editor(1);
    Open(editor);
    editor.NameEdit()->setText("r");
    TypeInCell(editor.Grid(), 0, "[a-");
    ClickOk(&editor);
    ASSERT_EQ(prompter.shown.size(), 1u);
    const std::string& text = prompter.shown[0].text;
    EXPECT_NE(text.find(Regex("[a-").Error()), std::string::npos) << text;
    // Grid row 0 is reported as "row 1", just as row index 1 above was "row 2".
    EXPECT_NE(text.find("row 1"), std::string::npos) << text;
}

TEST_F(FilterEditorTest, TheBrowserCachingNoticeShowsOncePerKindOfRule) {
    QWidget parent;
    // The second call for AutoResponder shows nothing, so two kinds yield two notices, and each
    // kind leaves a 1 under Settings/App/<kind> in QSettings.
    ShowCachingNoticeOnce(&parent, "AutoResponder");
    ShowCachingNoticeOnce(&parent, "AutoResponder");
    ShowCachingNoticeOnce(&parent, "HttpModifier");
    ASSERT_EQ(prompter.shown.size(), 2u);
    for (const auto& shown : prompter.shown) {
        EXPECT_EQ(shown.text.rfind("Important: browsers tend to cache Internet connections", 0),
                  0u);
        EXPECT_EQ(shown.iconKind, kIconInformation);
    }
    EXPECT_EQ(QSettings().value("Settings/App/AutoResponder").toInt(), 1);
    EXPECT_EQ(QSettings().value("Settings/App/HttpModifier").toInt(), 1);
    // A kind never asked about leaves no key behind.
    EXPECT_FALSE(QSettings().contains("Settings/App/TcpRedirector"));
}

// ---------------------------------------------------------------------------------------------

class FilterPaneTest : public ruletest::RulePaneTest<CHttpFilterDlg> {};

// The parts of a transaction that a rule is made from; isClient is copied to IsClient, and the
// cases below expect 1 to give direction 0 and 0 to give direction 1.
struct Seen {
    std::string method, host, path, app;
    int32_t isClient;
};

// The request header is built from the method, path and host, so the made rule's patterns can be
// checked against the same text they were derived from.
void Fill(HttpItem& item, const Seen& seen) {
    item.Method = seen.method;
    item.Host = seen.host;
    item.Path = seen.path;
    item.AppName = seen.app;
    item.IsClient = seen.isClient;
    item.RequestHeader =
        seen.method + " " + seen.path + " HTTP/1.1\r\nHost: " + seen.host + "\r\n\r\n";
}

TEST_F(FilterPaneTest, ARuleFromATransactionMatchesItAndOnlyIt) {
    struct Case {
        const char* name;
        Seen item;
        std::string app;
        int direction;
        std::vector<std::string> patterns;
    };
    // The app name loses its " *64" or " *32" part; the method is anchored at the start, and the
    // dots, "?" and parentheses of the path and host are escaped in the patterns.
    const Case cases[] = {
        {"GET of /a.b on h",
         {"GET", "h", "/a.b", "chrome.exe *64", 1},
         "chrome.exe",
         0,
         {"^GET.+/a\\.b.+HTTP/", "Host:.*h"}},
        {"incoming POST with regex characters",
         {"POST", "x.y", "/q?a=(1)", "app *32", 0},
         "app",
         1,
         {"^POST.+/q\\?a=\\(1\\).+HTTP/", "Host:.*x\\.y"}},
    };
    // Each rule from a transaction gets a name of its own: the second is not refused as a
    // duplicate of the first.
    const char* names[] = {"New Rule", "New Rule 2"};
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpItem item;
        Fill(item, c.item);
        bool opened = false;
        // made picks the name by case order: "New Rule" for the first rule, "New Rule 2" for the
        // second.
        const char* name = names[made++];
        WhenEditorOpens(
            [&](CHttpFilterRuleDlg* editor) {
                EXPECT_EQ(editor->windowTitle(), "Add Rule");
                EXPECT_EQ(editor->NameEdit()->text(), name);
                EXPECT_EQ(editor->AppCombo()->currentText().toStdString(), c.app);
                EXPECT_EQ(editor->DirectionCombo()->currentIndex(), c.direction);
                EXPECT_EQ(editor->ProtocolCombo()->currentIndex(), 0);
                EXPECT_TRUE(editor->HideRadio()->isChecked());
                EXPECT_TRUE(editor->AddressEdit()->IsBlank());
                EXPECT_EQ(editor->PortEdit()->text(), "0");
                ClickOk(editor);
            },
            &opened);
        // ShowItem starts a new rule from the item; the armed callback checks the editor's
        // prefilled values and accepts them before this returns.
        host->ShowItem(&item);
        ASSERT_TRUE(opened);
        // The new rule is appended, so it is the last of the settings and the last row of the
        // pane.
        const HttpFilterRule& rule = m_settings.HttpFilters.back();
        std::vector<std::string> patterns;
        for (const MatchItem& m : rule.MatchRequest) patterns.push_back(m.Regex);
        EXPECT_EQ(patterns, c.patterns);
        EXPECT_EQ(rule.Enabled, 1);
        // The rule matches the transaction it was made from.
        EXPECT_TRUE(MatchesAllPatterns(item.RequestHeader, rule.MatchRequest));
        EXPECT_EQ(Pane().RuleRow(Pane().RuleRowCount() - 1)->text(1),
                  QString::fromStdString(rule.Name));
    }
    ASSERT_EQ(m_settings.HttpFilters.size(), 2u);
    EXPECT_EQ(m_settings.HttpFilters[0].Name, "New Rule");
    EXPECT_EQ(m_settings.HttpFilters[1].Name, "New Rule 2");
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(FilterPaneTest, EditKeepsEnabledAndDeleteAsksFirst) {
    HttpFilterRule rule;
    rule.Name = "off";
    rule.Enabled = 0;
    // In C++ this is the text a\tb\\t with literal backslashes; the editor must not turn them into
    // a tab.
    rule.MatchRequest = {{"a\\tb\\\\t", ""}};
    m_settings.HttpFilters = {rule, rule};
    m_settings.HttpFilters[1].Name = "second";
    // Hiding and showing the host again before the row count is checked; the pane then lists the
    // two rules put straight into the settings.
    host->hide();
    host->show();
    ASSERT_EQ(Pane().RuleRowCount(), 2);

    WhenEditorOpens([](CHttpFilterRuleDlg* editor) {
        EXPECT_EQ(editor->windowTitle(), "Edit Rule");
        editor->NameEdit()->setText("renamed");
        ClickOk(editor);
    });
    // Button 0 of a row opens the editor and button 1 deletes the rule.
    ClickButton(Pane().RuleRow(0), 0);
    EXPECT_EQ(m_settings.HttpFilters[0].Name, "renamed");
    EXPECT_EQ(m_settings.HttpFilters[0].Enabled, 0);
    EXPECT_EQ(m_settings.HttpFilters[0].MatchRequest[0].Regex, "a\\tb\\\\t")
        << "an edit that does not touch the patterns keeps them byte for byte";
    EXPECT_EQ(Pane().RuleRow(0)->text(1), "renamed");
    // Column 0's check box mirrors Enabled, which the edit left at 0.
    EXPECT_EQ(Pane().RuleRow(0)->checkState(0), Qt::Unchecked);

    // Renaming to the other rule's name is refused; the rule stays as it was.
    WhenEditorOpens([](CHttpFilterRuleDlg* editor) {
        editor->NameEdit()->setText("second");
        ClickOk(editor);
        EXPECT_TRUE(editor->isVisible());
    });
    ClickButton(Pane().RuleRow(0), 0);
    EXPECT_EQ(m_settings.HttpFilters[0].Name, "renamed");

    prompter.shown.clear();
    // Cancel keeps both rules; the OK that follows deletes row 0, so "second" moves to index 0.
    prompter.answers = {IDCANCEL};
    ClickButton(Pane().RuleRow(0), 1);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, "Delete Rule?");
    EXPECT_TRUE(prompter.shown[0].withCancel);
    EXPECT_EQ(m_settings.HttpFilters.size(), 2u);
    prompter.answers = {IDOK};
    ClickButton(Pane().RuleRow(0), 1);
    ASSERT_EQ(m_settings.HttpFilters.size(), 1u);
    EXPECT_EQ(m_settings.HttpFilters[0].Name, "second");
    EXPECT_EQ(Pane().RuleRowCount(), 1);
}

// ---------------------------------------------------------------------------------------------

std::string Har() { return std::string(TW_SHARED_DATA_DIR) + "/har/arcelormittal.com.har"; }
// The host the rule hides, matched by the escaped pattern typed below and counted by ofHost.
constexpr const char* kHost = "m.corporate.arcelormittal.com";

// Reads a count from a status pane text such as "42 Filtered", giving 42; a missing or hidden
// pane, or any other text, gives 0.
int FilteredOnStatusBar(CMainFrame& frame) {
    // A label or a button, depending on whether the pane opens something when clicked.
    QWidget* pane = frame.StatusPane(FrameId::StatusFiltered);
    if (!pane || !pane->isVisible()) return 0;
    const QString text = pane->property("text").toString();
    if (!text.endsWith(" Filtered")) return 0;
    return text.split(' ').front().toInt();
}

using FilterEngineTest = ruletest::RuleEngineTest;

TEST_F(FilterEngineTest, ARuleAddedInThePaneReachesTheEngineWhichThenFiltersThatHost) {
    FakePrompter prompter;
    ASSERT_NO_FATAL_FAILURE(StartEngineAndFrame(Har(), "filter-e2e"));
    CaptureStore& store = frame->Store();
    // Counts the items of kHost from index from onward, so a test can count only the arrivals
    // after a point.
    auto ofHost = [&](size_t from) {
        size_t n = 0;
        for (size_t i = from; i < store.Items().size(); ++i) n += store.Items()[i]->Host == kHost;
        return n;
    };
    // Before the rule the host's transactions arrive, and nothing is filtered.
    ASSERT_TRUE(PumpUntil([&] { return ofHost(0) >= 10; }, 30000));
    EXPECT_EQ(store.Statistics().FilteredCount, 0);

    // F5 opens the pane; its add button opens the editor, where the user makes the rule.
    auto* pane = OpenRulePane<CHttpFilterDlg>(FrameId::StatusFiltered);
    ASSERT_NE(pane, nullptr);
    WhenEditorOpens([](CHttpFilterRuleDlg* editor) {
        editor->NameEdit()->setText("Hide the corporate site");
        TypeInCell(editor->Grid(), 0, "Host:.*m\\.corporate\\.arcelormittal\\.com");
        ClickOk(editor);
    });
    // Button 0 of the add row opens the editor for a new rule.
    ClickRuleButton(pane->Dialog, pane->Dialog.AddRowItem(), 0);
    ASSERT_EQ(m_settings.HttpFilters.size(), 1u);

    // The engine received the document and keeps it in settings.xml.
    std::string line;
    // settings.xml is read only after the engine has printed its "settings: " line, so the file is
    // checked once the engine has taken the document.
    ASSERT_TRUE(testsupport::AwaitLine(*engine, "settings: ", &line, InQtLoop()));
    // The counts taken here are the baseline against which the checks below measure what the rule
    // changes.
    const size_t deliveredBefore = store.Items().size();
    const int filteredBefore = store.Statistics().FilteredCount;
    AppSettings kept;
    kept.LoadFromFile((engineDir / "settings.xml").string());
    ASSERT_EQ(kept.HttpFilters.size(), 1u);
    EXPECT_EQ(kept.HttpFilters[0].Name, "Hide the corporate site");
    ASSERT_EQ(kept.HttpFilters[0].MatchRequest.size(), 1u);
    EXPECT_EQ(kept.HttpFilters[0].MatchRequest[0].Regex,
              "Host:.*m\\.corporate\\.arcelormittal\\.com");

    // From now on that host's transactions arrive as filtered records: the count grows on the
    // status bar, while the other hosts still arrive as rows. (The transactions on their way
    // when the document came, one per slot and one queued, are not filtered.)
    ASSERT_TRUE(PumpUntil(
        [&] {
            // Both the store and the status bar must show at least 40 more filtered records.
            return store.Statistics().FilteredCount >= filteredBefore + 40 &&
                   FilteredOnStatusBar(*frame) >= filteredBefore + 40;
        },
        30000))
        << store.Statistics().FilteredCount;
    EXPECT_LE(ofHost(deliveredBefore), 6u);
    EXPECT_GT(store.Items().size(), deliveredBefore + 5) << "the other hosts still arrive";
    ASSERT_TRUE(PumpUntil([&] {
        // Filtered records do not become rows: the stream grid has exactly one row per delivered
        // item.
        return frame->StreamGrid()->Grid->Model().rowCount() == int(store.Items().size());
    }));

    // Disabling the rule in the pane lets the host through again.
    const size_t beforeDisable = store.Items().size();
    RuleListWidget* list = pane->Dialog.List();
    // The click lands 9 pixels into column 0 on the rule's row, toggling its check box, which the
    // check of Enabled below confirms.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(list->header()->sectionViewportPosition(0) + 9,
                             list->visualItemRect(pane->Dialog.RuleRow(0)).center().y()));
    EXPECT_EQ(m_settings.HttpFilters[0].Enabled, 0);
    // Five more transactions of the host arriving shows the rule no longer filters it.
    ASSERT_TRUE(PumpUntil([&] { return ofHost(beforeDisable) >= 5; }, 30000));
}

// Import Settings and Reset Settings replace the document under open rule panes: the panes show
// the new rules at once, and a delete acts on the rule its row shows.
TEST_F(FrameTest, ReplacedSettingsRefreshOpenRulePanes) {
    // Settings files go under the test's profile directory, and the record writer is stubbed to
    // report success.
    qputenv("PROGRAMDATA", m_profileDir.path().toUtf8());
    SetSettingsRecordWriter([](int, const void*, DWORD) -> BOOL { return TRUE; });
    RegisterRulePanes();
    m_settings.Reset();  // the four built-in filtering rules
    ASSERT_EQ(m_settings.HttpFilters.size(), 4u);
    auto frame = MakeFrame();
    frame->resize(1400, 900);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    // The StatusFiltered command opens the filtering rules pane.
    frame->Commands()->Action(FrameId::StatusFiltered)->trigger();
    DockPane* dock = frame->Pane(CHttpFilterDlg::kPaneId);
    ASSERT_TRUE(PumpUntil([&] { return dock->HasWindow() && dock->isVisible(); }));
    auto* pane = dynamic_cast<CPaneToolsBase<CHttpFilterDlg>*>(dock->widget());
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->Dialog.RuleRowCount(), 4);

    // A file holding one rule, as Import Settings applies it.
    AppSettings imported;
    HttpFilterRule only;
    only.Name = "Only the imported";
    imported.HttpFilters.push_back(only);
    TiXmlDocument document;
    // The XML round trip replaces the rules as Import Settings does, through the document rather
    // than by assignment.
    imported.ToXml(&document);
    m_settings.FromXml(&document);
    ASSERT_EQ(m_settings.HttpFilters.size(), 1u);
    // Only after SettingsReplaced does the open pane rebuild its rows, as the row count below
    // shows.
    frame->SettingsReplaced();
    ASSERT_EQ(pane->Dialog.RuleRowCount(), 1);
    EXPECT_EQ(pane->Dialog.RuleRow(0)->text(1).toStdString(), "Only the imported");

    // Reset: the built-in rules again, the first of them on the first row; deleting that row
    // deletes that rule.
    m_settings.Reset();
    frame->SettingsReplaced();
    ASSERT_EQ(pane->Dialog.RuleRowCount(), 4);
    const std::string shown = pane->Dialog.RuleRow(0)->text(1).toStdString();
    ASSERT_EQ(shown, m_settings.HttpFilters[0].Name);
    FakePrompter prompter;
    prompter.answers = {IDOK};
    RuleListWidget* list = pane->Dialog.List();
    const QRect button = list->ButtonRect(pane->Dialog.RuleRow(0), 1);
    // A non-empty rect shows the row is laid out, so the click lands on its delete button.
    ASSERT_FALSE(button.isEmpty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.center());
    ASSERT_EQ(m_settings.HttpFilters.size(), 3u);
    // No rule keeps the shown name, so the delete took the rule the row showed.
    for (const HttpFilterRule& rule : m_settings.HttpFilters) EXPECT_NE(rule.Name, shown);
    EXPECT_EQ(pane->Dialog.RuleRowCount(), 3);
    frame.reset();
    // The frame is destroyed and the sender given up to 30 seconds to finish before the writer
    // stub is cleared.
    EXPECT_TRUE(WaitForSettingsSender(30000));
    SetSettingsRecordWriter(nullptr);
}

TEST_F(FrameTest, CreateFilteringRuleTakesTheFocusedTransaction) {
    qputenv("PROGRAMDATA", m_profileDir.path().toUtf8());
    SetSettingsRecordWriter([](int, const void*, DWORD) -> BOOL { return TRUE; });
    RegisterRulePanes();
    auto frame = MakeFrame();
    frame->resize(1400, 900);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    CaptureStore& store = frame->Store();
    TransactionTimes times;
    times.ConnectStart = 1000;
    // The app name "opera.exe" carries no suffix, so the editor shows it unchanged.
    store.OnRequestHeader(7, "u", "opera.exe", 1, 1, "1.2.3.4:80", "http://a.example/x.css",
                          "GET /x.css HTTP/1.1\r\nHost: a.example\r\n\r\n", 0, 0, times);
    ASSERT_TRUE(PumpUntil(
        [&] { return store.PendingNewCount() == 0 && !frame->Capture()->PlacingRows(); }));
    frame->StreamGrid()->SelectItem(7, false);
    // Processing events lets the selection reach the frame before the command reads the focused
    // transaction.
    QCoreApplication::processEvents();
    WhenEditorOpens([](CHttpFilterRuleDlg* editor) {
        EXPECT_EQ(editor->AppCombo()->currentText(), "opera.exe");
        ClickOk(editor);
    });
    // The command opens an editor prefilled from the focused item and also shows the filter pane,
    // as checked below.
    frame->Commands()->Action(FrameId::CmdCreateFilteringRule)->trigger();
    ASSERT_EQ(m_settings.HttpFilters.size(), 1u);
    EXPECT_EQ(m_settings.HttpFilters[0].App, "opera.exe");
    // The only captured item is transaction 7, so Items()[0] is the one the rule was made from.
    EXPECT_TRUE(MatchesAllPatterns(store.Items()[0]->RequestHeader,
                                   m_settings.HttpFilters[0].MatchRequest));
    EXPECT_TRUE(frame->Pane(CHttpFilterDlg::kPaneId)->isVisible());
    frame.reset();
    SetSettingsRecordWriter(nullptr);
}

}  // namespace
