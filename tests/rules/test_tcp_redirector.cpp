// The TCP/IP Redirector: the editor's checks of addresses and ports, the pane's rule from a
// transaction, and a rule added in the pane reaching the engine's settings.xml with its addresses
// in the document's byte order while the status bar shows the redirector on.
#include <signal.h>
#include <unistd.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../platform/child_process.h"
#include "../support/qt_test_support.h"
#include "CaptureStore.h"
#include "FrameIds.h"
#include "RulesMatching.h"
#include "SettingsSender.h"
#include "TcpRedirectorDlg.h"
#include "TcpRedirectorRuleDlg.h"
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

// Fixes the editor type of the shared helper to the redirector's rule dialog, so each test's
// callback gets the dialog's address and port fields directly; the returned timer and the optional
// opened flag come straight from the shared helper.
QTimer* WhenEditorOpens(std::function<void(CTcpRedirectorRuleDlg*)> act, bool* opened = nullptr) {
    return ruletest::WhenEditorOpens<CTcpRedirectorRuleDlg>(std::move(act), opened);
}

// Types a dotted address into the four fields as a user does ("" leaves them empty).
void TypeAddress(IpAddressEdit* edit, const QString& dotted) {
    // Clearing first keeps the previous case's octets from surviving, so an empty dotted text
    // leaves all four fields blank, which the "no from address" and "no to address" cases rely on.
    edit->Clear();
    // Typing starts in the first octet; from there each digit and dot goes to whichever field the
    // edit has moved the focus to.
    edit->Field(0)->setFocus();
    // Key by key into whichever field has the focus: the edit moves it on by itself.
    for (QChar c : dotted) QTest::keyClicks(edit->focusWidget(), QString(c));
}

using RedirectorEditorTest = ruletest::RuleEditorTest;

TEST_F(RedirectorEditorTest, ANewRuleStartsOnPort80WithoutAddresses) {
    CTcpRedirectorRuleDlg editor(1);
    Open(editor);
    EXPECT_EQ(editor.windowTitle(), "Add Rule");
    EXPECT_EQ(editor.FromPortEdit()->text(), "80");
    EXPECT_EQ(editor.ToPortEdit()->text(), "80");
    EXPECT_TRUE(editor.FromAddressEdit()->IsBlank());
    EXPECT_TRUE(editor.ToAddressEdit()->IsBlank());
    EXPECT_TRUE(editor.HelpLink()->text().contains("manual/tcpredirector.html"));
}

// One editor serves every case, and each case overwrites all five fields, so only OtherNames
// carries over. The accepted case must stay last, because StoreTo below reads the fields it left
// behind.
TEST_F(RedirectorEditorTest, OkChecksAddressesAndPortsAndSaysWhatIsWrong) {
    CTcpRedirectorRuleDlg editor(1);
    // A name listed here belongs to another rule, which the "another rule's name" case expects to
    // be refused.
    editor.OtherNames = {"taken"};
    Open(editor);
    struct Case {
        const char* fault;
        QString name, from, fromPort, to, toPort;
        std::string message;  // contained in what the user is told; empty: accepted
    };
    const Case cases[] = {
        {"empty name", "", "10.1.2.3", "443", "127.0.0.1", "8080",
         "Please provide valid data.\n\nThe rule needs a name."},
        {"no from address", "r", "", "443", "127.0.0.1", "8080",
         "Enter the IP address in \"Redirect From\"."},
        {"no to address", "r", "10.1.2.3", "443", "", "8080",
         "Enter the IP address in \"Redirect To\"."},
        {"address 0.0.0.0", "r", "0.0.0.0", "443", "127.0.0.1", "8080",
         "Enter the IP address in \"Redirect From\"."},
        {"address typed in part", "r", "10.1", "443", "127.0.0.1", "8080",
         "The IP address in \"Redirect From\" is incomplete"},
        {"broadcast target", "r", "10.1.2.3", "443", "255.255.255.255", "8080",
         "is the broadcast address"},
        {"from port 0", "r", "10.1.2.3", "0", "127.0.0.1", "8080",
         "The port in \"Redirect From\" must be between 1 and 65535."},
        {"to port beyond 65535", "r", "10.1.2.3", "443", "127.0.0.1", "65536",
         "The port in \"Redirect To\" must be between 1 and 65535."},
        {"negative port", "r", "10.1.2.3", "-80", "127.0.0.1", "8080",
         "The port in \"Redirect From\" must be between 1 and 65535."},
        {"port that is not a number", "r", "10.1.2.3", "http", "127.0.0.1", "8080",
         "Enter an integer."},
        {"a redirect to itself", "r", "10.1.2.3", "443", "10.1.2.3", "443",
         "\"Redirect To\" is the same address and port as \"Redirect From\"."},
        {"another rule's name", "taken", "10.1.2.3", "443", "127.0.0.1", "8080",
         "A rule named \"taken\" already exists."},
        {"lowest and highest ports", "r", "10.1.2.3", "1", "127.0.0.1", "65535", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // Cleared per case so that the single-message check counts only what this case's OK
        // produced.
        prompter.shown.clear();
        editor.NameEdit()->setText(c.name);
        TypeAddress(editor.FromAddressEdit(), c.from);
        editor.FromPortEdit()->setText(c.fromPort);
        TypeAddress(editor.ToAddressEdit(), c.to);
        editor.ToPortEdit()->setText(c.toPort);
        ClickOk(&editor);
        if (c.message.empty()) {
            // The caching notice, the first time a redirector rule is confirmed.
            ASSERT_EQ(prompter.shown.size(), 1u);
            // rfind with position 0 matches only at the start, so this checks that the notice
            // begins with the quoted words.
            EXPECT_EQ(prompter.shown[0].text.rfind("Important: browsers tend to cache", 0), 0u);
            EXPECT_EQ(editor.result(), QDialog::Accepted);
            EXPECT_FALSE(editor.isVisible());
            continue;
        }
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_NE(prompter.shown[0].text.find(c.message), std::string::npos)
            << prompter.shown[0].text;
        // A refused OK leaves the editor open so the user can correct the field named in the
        // message.
        EXPECT_TRUE(editor.isVisible());
    }
    // The rule is preset with Enabled 0 and Protocol 2 so the checks below show StoreTo writes
    // only what the editor shows and leaves the switch and protocol alone.
    TcpRedirectorRule rule;
    rule.Enabled = 0;
    rule.Protocol = 2;
    editor.StoreTo(rule);
    EXPECT_EQ(rule.FromAddress, 0x0A010203u) << "first octet in the most significant byte";
    EXPECT_EQ(rule.FromPort, 1);
    EXPECT_EQ(rule.ToAddress, 0x7F000001u);
    EXPECT_EQ(rule.ToPort, 65535);
    EXPECT_EQ(rule.Enabled, 0);
    EXPECT_EQ(rule.Protocol, 2) << "the editor never shows or changes the protocol";
}

// ---------------------------------------------------------------------------------------------

class RedirectorPaneTest : public ruletest::RulePaneTest<CTcpRedirectorDlg> {
protected:
    void SetUp() override {
        // The base fixture's setup runs first, so the setting written next is not overwritten by
        // it.
        RulePaneTest::SetUp();
        // The notice has been seen: the tests below count only their own messages.
        QSettings().setValue("Settings/App/TcpRedirector", 1);
    }
};

// The app name loses its bitness suffix ("chrome.exe *64" becomes "chrome.exe"). A remote end with
// no port, or with one above 65535 such as 99999, presets From port as "0", which OK then refuses.
TEST_F(RedirectorPaneTest, ARuleFromATransactionSendsItsRemoteEndToLocalPort8080) {
    struct Case {
        const char* name;
        std::string ipAddr, app;
        QString fromAddress, fromPort, expectedApp;
        bool acceptable;  // OK takes the rule as preset
    };
    const Case cases[] = {
        {"address and port", "10.1.2.3:443", "chrome.exe *64", "10.1.2.3", "443", "chrome.exe",
         true},
        {"no port: the user is asked for one", "1.2.3.4", "My App.exe *32", "1.2.3.4", "0",
         "My App.exe", false},
        {"port beyond 65535", "1.2.3.4:99999", "a", "1.2.3.4", "0", "a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompter.shown.clear();
        // Emptied per case so that the size check after an accepted case sees only that case's
        // rule.
        m_settings.TcpRedirectors.clear();
        HttpItem item;
        item.IpAddr = c.ipAddr;
        item.AppName = c.app;
        item.RequestHeader = "GET / HTTP/1.1\r\nHost: h\r\n\r\n";
        bool opened = false;
        WhenEditorOpens(
            [&](CTcpRedirectorRuleDlg* editor) {
                EXPECT_EQ(editor->windowTitle(), "Add Rule");
                EXPECT_EQ(editor->NameEdit()->text(), "New Rule");
                EXPECT_EQ(editor->AppCombo()->currentText(), c.expectedApp);
                // The four octet fields are joined with dots to compare against the dotted form in
                // the case table.
                const QString from = editor->FromAddressEdit()->Field(0)->text() + "." +
                                     editor->FromAddressEdit()->Field(1)->text() + "." +
                                     editor->FromAddressEdit()->Field(2)->text() + "." +
                                     editor->FromAddressEdit()->Field(3)->text();
                EXPECT_EQ(from, c.fromAddress);
                EXPECT_EQ(editor->FromPortEdit()->text(), c.fromPort);
                EXPECT_EQ(editor->ToAddress, 0x7F000001u);
                EXPECT_EQ(editor->ToPortEdit()->text(), "8080");
                ClickOk(editor);
                // Only an acceptable preset closes the editor on OK; an unacceptable one stays
                // visible, with the port message counted below.
                EXPECT_EQ(editor->isVisible(), !c.acceptable);
            },
            &opened);
        // ShowItem runs the editor modally, so the callback has run and set opened by the time
        // this returns.
        host->ShowItem(&item);
        ASSERT_TRUE(opened);
        if (!c.acceptable) {
            EXPECT_TRUE(m_settings.TcpRedirectors.empty());
            ASSERT_EQ(prompter.shown.size(), 1u);
            EXPECT_NE(prompter.shown[0].text.find("The port in \"Redirect From\""),
                      std::string::npos);
            continue;
        }
        ASSERT_EQ(m_settings.TcpRedirectors.size(), 1u);
        const TcpRedirectorRule& rule = m_settings.TcpRedirectors[0];
        EXPECT_EQ(rule.FromAddress, 0x0A010203u);
        EXPECT_EQ(rule.FromPort, 443);
        EXPECT_EQ(rule.ToAddress, 0x7F000001u);
        EXPECT_EQ(rule.ToPort, 8080);
        EXPECT_EQ(rule.App, "chrome.exe");
        EXPECT_EQ(rule.Enabled, 1);
        // Column 1 of the rule's row shows the rule's name.
        EXPECT_EQ(Pane().RuleRow(0)->text(1), "New Rule");
    }
}

TEST_F(RedirectorPaneTest, EditLoadsTheRuleAndKeepsItsSwitchAndProtocol) {
    TcpRedirectorRule rule;
    rule.Name = "api";
    rule.App = "my tool.exe";
    rule.Enabled = 0;
    rule.Protocol = 1;
    rule.FromAddress = 0xC0A80001;
    rule.FromPort = 80;
    rule.ToAddress = 0x7F000001;
    rule.ToPort = 3000;
    m_settings.TcpRedirectors = {rule};
    // Hiding and showing the pane makes it list the rule just placed in the settings, as the row
    // count check confirms.
    host->hide();
    host->show();
    ASSERT_EQ(Pane().RuleRowCount(), 1);
    WhenEditorOpens([](CTcpRedirectorRuleDlg* editor) {
        EXPECT_EQ(editor->windowTitle(), "Edit Rule");
        EXPECT_EQ(editor->AppCombo()->currentText(), "my tool.exe");
        EXPECT_EQ(editor->FromAddressEdit()->Field(0)->text(), "192");
        EXPECT_EQ(editor->FromAddressEdit()->Field(3)->text(), "1");
        EXPECT_EQ(editor->ToPortEdit()->text(), "3000");
        editor->ToPortEdit()->setText("3001");
        ClickOk(editor);
    });
    // The button in column 0 of a rule's row opens that rule in the editor with the "Edit Rule"
    // title.
    ClickButton(Pane().RuleRow(0), 0);
    const TcpRedirectorRule& stored = m_settings.TcpRedirectors[0];
    EXPECT_EQ(stored.ToPort, 3001);
    EXPECT_EQ(stored.FromAddress, 0xC0A80001u);
    // The switch and protocol come back unchanged even though the editor has no fields for them.
    EXPECT_EQ(stored.Enabled, 0);
    EXPECT_EQ(stored.Protocol, 1);
    // No prompt at all: the notice is marked seen in SetUp, and a valid edit raises no error.
    EXPECT_TRUE(prompter.shown.empty());
}

// ---------------------------------------------------------------------------------------------

std::string ReadText(const fs::path& path) {
    // Opened in binary so the bytes are compared exactly as the engine wrote them.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An empty result means either no such pane or a hidden one, which the tests treat as the
// redirector being off.
QString StatusText(CMainFrame& frame, int id) {
    QWidget* pane = frame.StatusPane(id);
    if (!pane || !pane->isVisible()) return {};
    return pane->property("text").toString();
}

TEST_F(FrameTest, ARedirectorRuleAddedInThePaneIsKeptByTheEngineAndShownOnTheStatusBar) {
    // The process id makes the name unique, so test runs at the same time do not share it with
    // each other or with a real engine.
    setenv("TW_KOBJ_NAMESPACE", ("redirect-e2e-" + std::to_string(getpid())).c_str(), 1);
    // PROGRAMDATA is pointed at the test's own profile directory, away from the machine-wide
    // location.
    qputenv("PROGRAMDATA", m_profileDir.path().toUtf8());
    QSettings().setValue("Settings/App/TcpRedirector", 1);
    RegisterRulePanes();
    FakePrompter prompter;
    const fs::path engineDir = m_profileDir.path().toStdString() + "/engine";
    // The engine replays the HAR file in a loop at rate 100 and keeps its settings.xml in
    // engineDir, which is read back further down.
    ChildProcess engine({TW_REPLAY_PATH, "--har",
                         std::string(TW_SHARED_DATA_DIR) + "/har/arcelormittal.com.har", "--loop",
                         "--rate", "100", "--print", "--settings-dir", engineDir.string()});
    // Nothing is started until the engine prints a line beginning with "engine: ready".
    ASSERT_EQ(engine.ReadLine(20000).rfind("engine: ready", 0), 0u);
    auto frame = MakeFrame();
    frame->resize(1400, 900);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    CaptureStore& store = frame->Store();
    // At least five items are needed: item 2 is focused below, and the grid check waits for five
    // rows.
    ASSERT_TRUE(PumpUntil([&] { return store.Items().size() >= 5; }, 30000));
    EXPECT_TRUE(StatusText(*frame, FrameId::StatusTcpRedirector).isEmpty());

    // The focused transaction's remote end, redirected to port 8080 of this machine.
    const HttpItem& focused = *store.Items()[2];
    const RemoteEnd end = ParseRemoteEnd(focused.IpAddr);
    // An address of zero would mean ParseRemoteEnd could not read the captured remote end.
    ASSERT_NE(end.Address, 0u) << focused.IpAddr;
    // The row must be in the grid before it can be focused.
    ASSERT_TRUE(PumpUntil([&] { return frame->StreamGrid()->Grid->Model().rowCount() >= 5; }));
    // Selecting the row makes it the focused transaction that the create-rule command reads.
    frame->StreamGrid()->SelectItem(focused.Id, false);
    QCoreApplication::processEvents();
    WhenEditorOpens([](CTcpRedirectorRuleDlg* editor) { ClickOk(editor); });
    // The command presets the editor from the focused transaction, and the callback accepts that
    // preset unchanged.
    frame->Commands()->Action(FrameId::CmdCreateTcpRedirectorRule)->trigger();
    ASSERT_EQ(m_settings.TcpRedirectors.size(), 1u);
    DockPane* dock = frame->Pane(CTcpRedirectorDlg::kPaneId);
    ASSERT_NE(dock, nullptr);
    // Creating the rule also brings the redirector pane into view.
    EXPECT_TRUE(dock->isVisible());

    // A second rule from the pane's add button, typed in as a user does.
    auto* pane = dynamic_cast<CPaneToolsBase<CTcpRedirectorDlg>*>(dock->widget());
    ASSERT_NE(pane, nullptr);
    WhenEditorOpens([](CTcpRedirectorRuleDlg* editor) {
        editor->NameEdit()->setText("API to staging");
        TypeAddress(editor->FromAddressEdit(), "10.1.2.3");
        editor->FromPortEdit()->setText("443");
        TypeAddress(editor->ToAddressEdit(), "192.168.0.20");
        editor->ToPortEdit()->setText("8443");
        ClickOk(editor);
    });
    RuleListWidget* list = pane->Dialog.List();
    // The add button sits in column 0 of the list's add row, and clicking it opens the editor that
    // the callback fills in.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->ButtonRect(pane->Dialog.AddRowItem(), 0).center());
    ASSERT_EQ(m_settings.TcpRedirectors.size(), 2u);

    // The engine keeps both in settings.xml, addresses as the document writes every address.
    ASSERT_TRUE(PumpUntil(
        [&] {
            AppSettings kept;
            kept.LoadFromFile((engineDir / "settings.xml").string());
            return kept.TcpRedirectors.size() == 2;
        },
        20000));
    const std::string xml = ReadText(engineDir / "settings.xml");
    EXPECT_NE(xml.find("FromAddress=\"167838211\""), std::string::npos) << xml;  // 10.1.2.3
    EXPECT_NE(xml.find("ToAddress=\"3232235540\""), std::string::npos) << xml;   // 192.168.0.20
    EXPECT_NE(xml.find("ToAddress=\"2130706433\""), std::string::npos) << xml;   // 127.0.0.1
    AppSettings kept;
    kept.LoadFromFile((engineDir / "settings.xml").string());
    // The first rule is the one made from the focused transaction, so it keeps that transaction's
    // remote address and port.
    EXPECT_EQ(kept.TcpRedirectors[0].FromAddress, end.Address);
    EXPECT_EQ(kept.TcpRedirectors[0].FromPort, end.Port);
    EXPECT_EQ(kept.TcpRedirectors[0].ToPort, 8080);
    EXPECT_EQ(kept.TcpRedirectors[1].Name, "API to staging");

    // The status bar follows the enabled rules.
    ASSERT_TRUE(PumpUntil([&] {
        return StatusText(*frame, FrameId::StatusTcpRedirector) == "TCP/IP Redirector: ON";
    }));
    // Clicks 9 pixels into column 0 of each rule row, where the enable switch toggles the rule
    // off.
    for (int row = 0; row < 2; ++row)
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          QPoint(list->header()->sectionViewportPosition(0) + 9,
                                 list->visualItemRect(pane->Dialog.RuleRow(row)).center().y()));
    EXPECT_EQ(m_settings.TcpRedirectors[0].Enabled, 0);
    EXPECT_EQ(m_settings.TcpRedirectors[1].Enabled, 0);
    // Once no rule is enabled, the redirector pane must disappear from the status bar.
    ASSERT_TRUE(
        PumpUntil([&] { return StatusText(*frame, FrameId::StatusTcpRedirector).isEmpty(); }));

    // Redirection has no effect on replayed traffic: it keeps coming.
    const size_t before = store.Items().size();
    // Five more items must arrive after the rules were toggled, which shows the replayed traffic
    // keeps flowing.
    ASSERT_TRUE(PumpUntil([&] { return store.Items().size() >= before + 5; }, 30000));
    // The frame is destroyed before the engine is stopped, and the engine must exit with code 0
    // after SIGTERM.
    frame.reset();
    engine.Signal(SIGTERM);
    EXPECT_EQ(engine.Wait(), 0);
}

TEST_F(FrameTest, TheStatusBarShowsEachKindOfEngineRuleWhileOneOfItsRulesIsEnabled) {
    auto frame = MakeFrame();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    const struct {
        int id;
        const char* on;
    } panes[] = {{FrameId::StatusAutoResponder, "Auto-Responder: ON"},
                 {FrameId::StatusHttpModifier, "HTTP Modifier: ON"},
                 {FrameId::StatusTcpRedirector, "TCP/IP Redirector: ON"}};
    // Returns, in the order of the panes table, whether each status pane shows its ON text.
    auto shown = [&] {
        std::vector<bool> on;
        for (const auto& p : panes) on.push_back(StatusText(*frame, p.id) == p.on);
        return on;
    };
    // Disabled rules of every kind do not count.
    m_settings.AutoResponders.resize(1);
    m_settings.HttpModifiers.resize(1);
    // Two redirector rules, and only the second is enabled at step 3, so one enabled rule of a
    // kind is enough to show it.
    m_settings.TcpRedirectors.resize(2);
    m_settings.AutoResponders[0].Enabled = 0;
    m_settings.HttpModifiers[0].Enabled = 0;
    m_settings.TcpRedirectors[0].Enabled = 0;
    m_settings.TcpRedirectors[1].Enabled = 0;
    // Each step enables one more kind, so the expected ON flags grow from none to all three.
    const std::vector<std::vector<bool>> steps = {
        {false, false, false}, {true, false, false}, {true, true, false}, {true, true, true}};
    for (size_t step = 0; step < steps.size(); ++step) {
        SCOPED_TRACE(step);
        if (step == 1) m_settings.AutoResponders[0].Enabled = 1;
        if (step == 2) m_settings.HttpModifiers[0].Enabled = 1;
        if (step == 3) m_settings.TcpRedirectors[1].Enabled = 1;
        // What a rule pane does after each change: the status timer, then the bar.
        frame->Capture()->StatusChanged();
        // Each step waits up to 3000 for the bar to match that step's expected flags.
        EXPECT_TRUE(PumpUntil([&] { return shown() == steps[step]; }, 3000));
    }
}

}  // namespace
