// The HTTP Modifier rules: the editor's controls, checks and Regex Tester buttons, the pane's rule
// made from a transaction, and the whole road of a rule: added in the pane, kept by the engine in
// settings.xml, and applied by it, so that the grid gets the rewritten header.
#include <signal.h>
#include <unistd.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "../platform/child_process.h"
#include "CaptureStore.h"
#include "FrameIds.h"
#include "HttpHelpersContent.h"
#include "HttpHelpersHeaders.h"
#include "HttpModifierDlg.h"
#include "HttpModifierRuleDlg.h"
#include "Regex.h"
#include "RuleGrid.h"
#include "RulesMatching.h"
#include "features/RulePanes.h"
#include "grid/GridStream.h"
#include "rule_editor_test_support.h"

namespace {

namespace fs = std::filesystem;
using apptest::FakePrompter;
using ruletest::ClickOk;
using ruletest::TypeInCell;
using Editor = CHttpModifierRuleDlg;

QTimer* WhenEditorOpens(std::function<void(Editor*)> act, bool* opened = nullptr) {
    return ruletest::WhenEditorOpens<Editor>(std::move(act), opened);
}

constexpr const char* kUserAgentExample = "(User-Agent:).*(?=\r\n)";

std::vector<std::string> Patterns(const MatchList& list) {
    std::vector<std::string> out;
    for (const MatchItem& m : list)
        out.push_back(m.Regex + (m.Value.empty() ? "" : " => " + m.Value));
    return out;
}

class ModifierEditorTest : public ruletest::RuleEditorTest {
protected:
    // Shows the tab holding the grid, as a user clicks it, so its cells can be typed into.
    void ShowTab(QTabWidget* tabs, RuleGridWidget* grid) {
        const int index = tabs->indexOf(grid);
        ASSERT_GE(index, 0);
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                          tabs->tabBar()->tabRect(index).center());
        ASSERT_TRUE(grid->isVisible());
    }
};

TEST_F(ModifierEditorTest, ControlsShowTheRuleAndOkTakesThemBack) {
    CHttpModifierRuleDlg editor(0);
    HttpModifierRule rule;
    rule.Name = "ua";
    rule.Direction = 1;
    rule.App = "my tool.exe";
    rule.Protocol = 2;
    rule.MatchRequest = {{"^GET", ""}};
    rule.MatchResponse = {{"^HTTP/.+200", ""}, {"Content-Type:.*html", ""}};
    rule.ModifyHeaders = {{kUserAgentExample, "$1 Tracewell"}};
    rule.ModifyContent = {{"<title>", "<title>[modified] "}};
    editor.LoadFrom(rule);
    Open(editor);
    EXPECT_EQ(editor.windowTitle(), "Edit Rule");
    EXPECT_EQ(editor.NameEdit()->text(), "ua");
    EXPECT_EQ(editor.DirectionCombo()->currentText(), "Response");
    EXPECT_EQ(editor.DirectionCombo()->count(), 2);
    EXPECT_EQ(editor.AppCombo()->currentText(), "my tool.exe");
    EXPECT_EQ(editor.ProtocolCombo()->currentText(), "HTTPS");
    EXPECT_TRUE(editor.HelpLink()->text().contains("manual/httpmodifier.html"));
    EXPECT_EQ(editor.MatchTabs()->tabText(0), "Request Header Match");
    EXPECT_EQ(editor.MatchTabs()->tabText(1), "Response Header Match");
    EXPECT_EQ(editor.ModifyTabs()->tabText(0), "Header Modifiers");
    EXPECT_EQ(editor.ModifyTabs()->tabText(1), "Content Modifiers");
    // The first tab of each pair is on show, the other grid hidden.
    EXPECT_TRUE(editor.RequestMatchGrid()->isVisible());
    EXPECT_FALSE(editor.ResponseMatchGrid()->isVisible());
    EXPECT_TRUE(editor.HeaderModifierGrid()->isVisible());
    EXPECT_FALSE(editor.ContentModifierGrid()->isVisible());
    EXPECT_EQ(editor.RequestMatchGrid()->columnCount(), 1);
    EXPECT_EQ(editor.ResponseMatchGrid()->columnCount(), 1);
    EXPECT_EQ(editor.HeaderModifierGrid()->columnCount(), 2);
    EXPECT_EQ(editor.ContentModifierGrid()->columnCount(), 2);
    EXPECT_EQ(editor.ResponseMatchGrid()->rowCount(), 12) << "two patterns and ten empty rows";
    // The line break of the example shows as the characters \r\n in its cell.
    EXPECT_EQ(editor.HeaderModifierGrid()->item(0, 0)->text(), "(User-Agent:).*(?=\\r\\n)");
    EXPECT_EQ(editor.HeaderModifierGrid()->item(0, 1)->text(), "$1 Tracewell");

    editor.NameEdit()->setText("renamed");
    editor.DirectionCombo()->setCurrentIndex(0);
    editor.AppCombo()->setCurrentIndex(0);
    editor.ProtocolCombo()->setCurrentIndex(1);
    ShowTab(editor.ModifyTabs(), editor.ContentModifierGrid());
    EXPECT_FALSE(editor.HeaderModifierGrid()->isVisible());
    // A modifier without a pattern is dropped, even though its replacement holds text.
    TypeInCell(editor.ContentModifierGrid(), 1, "orphan", 1);
    TypeInCell(editor.ContentModifierGrid(), 2, "\\tx");
    TypeInCell(editor.ContentModifierGrid(), 2, "y", 1);
    ClickOk(&editor);
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    HttpModifierRule out;
    out.Enabled = 0;
    editor.StoreTo(out);
    EXPECT_EQ(out.Name, "renamed");
    EXPECT_EQ(out.Direction, 0);
    EXPECT_EQ(out.App, "firefox");
    EXPECT_EQ(out.Protocol, 1);
    EXPECT_EQ(Patterns(out.MatchRequest), std::vector<std::string>{"^GET"});
    EXPECT_EQ(Patterns(out.MatchResponse),
              (std::vector<std::string>{"^HTTP/.+200", "Content-Type:.*html"}));
    // The example's real carriage return and line feed are stored again unchanged.
    ASSERT_EQ(out.ModifyHeaders.size(), 1u);
    EXPECT_EQ(out.ModifyHeaders[0].Regex, kUserAgentExample);
    EXPECT_EQ(Patterns(out.ModifyContent),
              (std::vector<std::string>{"<title> => <title>[modified] ", "\tx => y"}));
    EXPECT_EQ(out.Enabled, 0) << "the editor never touches Enabled";
}

TEST_F(ModifierEditorTest, OkRefusesWhatWouldMakeABrokenRuleAndKeepsTheInput) {
    CHttpModifierRuleDlg editor(1);
    editor.OtherNames = {"taken"};
    Open(editor);
    EXPECT_EQ(editor.windowTitle(), "Add Rule");
    EXPECT_EQ(editor.DirectionCombo()->currentText(), "Request");
    EXPECT_EQ(editor.ProtocolCombo()->currentText(), "All");
    TypeInCell(editor.HeaderModifierGrid(), 0, "(Accept:).*");
    TypeInCell(editor.HeaderModifierGrid(), 0, "$1 */*", 1);

    struct Step {
        const char* name;
        QString ruleName;
        RuleGridWidget* grid;  // where a broken pattern is typed; null: nothing typed
        QTabWidget* tabs;
        int row;
        std::string message;  // the start of what the user is told; empty: accepted
    };
    const Step steps[] = {
        {"empty name", "", nullptr, nullptr, 0, "Rule name cannot be empty."},
        {"another rule's name", "taken", nullptr, nullptr, 0,
         "A rule named \"taken\" already exists."},
        {"request pattern", "new", editor.RequestMatchGrid(), editor.MatchTabs(), 0,
         "The pattern in row 1 of Request Header Match is not a valid regular expression:\n"},
        {"response pattern", "new", editor.ResponseMatchGrid(), editor.MatchTabs(), 0,
         "The pattern in row 1 of Response Header Match is not a valid regular expression:\n"},
        {"header modifier", "new", editor.HeaderModifierGrid(), editor.ModifyTabs(), 1,
         "The pattern in row 2 of Header Modifiers is not a valid regular expression:\n"},
        {"content modifier", "new", editor.ContentModifierGrid(), editor.ModifyTabs(), 0,
         "The pattern in row 1 of Content Modifiers is not a valid regular expression:\n"},
    };
    RuleGridWidget* broken = nullptr;
    int brokenRow = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        prompter.shown.clear();
        editor.NameEdit()->setText(s.ruleName);
        if (s.grid) {
            // Only one grid holds a broken pattern at a time: the one before is mended.
            if (broken) TypeInCell(broken, brokenRow, "mended");
            ShowTab(s.tabs, s.grid);
            TypeInCell(s.grid, s.row, "(unclosed");
            broken = s.grid;
            brokenRow = s.row;
        }
        ClickOk(&editor);
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].text.rfind(s.message, 0), 0u) << prompter.shown[0].text;
        EXPECT_TRUE(editor.isVisible());
        EXPECT_EQ(editor.HeaderModifierGrid()->item(0, 0)->text(), "(Accept:).*")
            << "the grids keep what was typed for the next OK";
    }

    // Mended: OK takes it, after the one-time notice that browsers may need a restart.
    prompter.shown.clear();
    TypeInCell(broken, brokenRow, "mended");
    ClickOk(&editor);
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text.rfind("Important: browsers tend to cache", 0), 0u);
    EXPECT_EQ(QSettings().value("Settings/App/HttpModifier").toInt(), 1);
    EXPECT_EQ(Patterns(editor.ModifyHeaders),
              (std::vector<std::string>{"(Accept:).* => $1 */*", "mended"}));

    // The notice is not shown a second time.
    CHttpModifierRuleDlg again(1);
    again.Name = "other";
    Open(again);
    prompter.shown.clear();
    ClickOk(&again);
    EXPECT_EQ(again.result(), QDialog::Accepted);
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(ModifierEditorTest, EachTesterButtonTriesItsPatternOnThePartItIsAbout) {
    struct Opened {
        int testWhat = -1;
        std::string regex, replace;
        bool twoColumns = false;
    };
    Opened seen;
    SetRegexTesterRunner([&](QWidget*, int testWhat, std::string& regex, std::string* replace) {
        seen = {testWhat, regex, replace ? *replace : "", replace != nullptr};
        regex = "from tester";
        if (replace) *replace = "replaced by tester";
        return true;
    });
    CHttpModifierRuleDlg editor(1);
    editor.ModifyContent = {{"<h1>", "<h2>"}};
    Open(editor);
    struct Case {
        const char* name;
        RuleGridWidget* grid;
        QTabWidget* tabs;
        int direction;
        int testWhat;
    };
    const Case cases[] = {
        {"request match", editor.RequestMatchGrid(), editor.MatchTabs(), 1, TestRequestHeader},
        {"response match", editor.ResponseMatchGrid(), editor.MatchTabs(), 0, TestResponseHeader},
        {"request header modifier", editor.HeaderModifierGrid(), editor.ModifyTabs(), 0,
         TestRequestHeader},
        {"response header modifier", editor.HeaderModifierGrid(), editor.ModifyTabs(), 1,
         TestResponseHeader},
        {"request content modifier", editor.ContentModifierGrid(), editor.ModifyTabs(), 0,
         TestRequestContent},
        {"response content modifier", editor.ContentModifierGrid(), editor.ModifyTabs(), 1,
         TestResponseContent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen = {};
        // Modify What counts as it stands when the button is clicked, before any OK.
        editor.DirectionCombo()->setCurrentIndex(c.direction);
        ShowTab(c.tabs, c.grid);
        QTest::mouseClick(c.grid->viewport(), Qt::LeftButton, {}, c.grid->ButtonRect(0).center());
        EXPECT_EQ(seen.testWhat, c.testWhat);
        EXPECT_EQ(seen.twoColumns, c.grid->columnCount() == 2);
        EXPECT_EQ(c.grid->item(0, 0)->text(), "from tester");
    }
    // The content modifier's row went to the tester as it stood the first time.
    editor.ContentModifierGrid()->item(0, 0)->setText("<h1>");
    editor.ContentModifierGrid()->item(0, 1)->setText("<h2>");
    seen = {};
    QTest::mouseClick(editor.ContentModifierGrid()->viewport(), Qt::LeftButton, {},
                      editor.ContentModifierGrid()->ButtonRect(0).center());
    EXPECT_EQ(seen.regex, "<h1>");
    EXPECT_EQ(seen.replace, "<h2>");
    EXPECT_EQ(editor.ContentModifierGrid()->item(0, 1)->text(), "replaced by tester");
    SetRegexTesterRunner(nullptr);
}

// ---------------------------------------------------------------------------------------------

using ModifierPaneTest = ruletest::RulePaneTest<CHttpModifierDlg>;

struct Seen {
    std::string path, status, type;
};

void Fill(HttpItem& item, const Seen& seen) {
    const std::string& path = seen.path;
    const std::string& status = seen.status;
    const std::string& type = seen.type;
    item.Method = "GET";
    item.Host = "a.example";
    item.Path = path;
    item.AppName = "firefox.exe *64";
    item.Status = status;
    item.ResponseContentType = type;
    item.RequestHeader = "GET " + path +
                         " HTTP/1.1\r\nHost: a.example\r\nUser-Agent: Mozilla/5.0 (X11; Linux)"
                         "\r\nAccept: */*\r\n\r\n";
    item.ResponseHeader = "HTTP/1.1 " + status + "\r\n" +
                          (type.empty() ? "" : "Content-Type: " + type + "\r\n") + "\r\n";
}

TEST_F(ModifierPaneTest, ARuleFromATransactionMatchesItAndPutsTheProductInItsUserAgent) {
    struct Case {
        const char* name;
        Seen item;
        std::vector<std::string> request, response;
    };
    const Case cases[] = {
        {"a page",
         {"/a.b?c=(1)", "200", "text/html; charset=utf-8"},
         {"^GET.+/a\\.b\\?c=\\(1\\).+HTTP/", "Host:.*a\\.example"},
         {"^HTTP/.+200", "Content-Type:.*text/html; charset=utf\\-8"}},
        // The status is matched literally, like every other text taken from the transaction.
        {"a status with regex characters",
         {"/", "200 OK (cached)", "image/svg+xml"},
         {"^GET.+/.+HTTP/", "Host:.*a\\.example"},
         {"^HTTP/.+200 OK \\(cached\\)", "Content-Type:.*image/svg\\+xml"}},
        {"no response content type",
         {"/x", "204", ""},
         {"^GET.+/x.+HTTP/", "Host:.*a\\.example"},
         {"^HTTP/.+204", "Content-Type:.*"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpItem item;
        Fill(item, c.item);
        bool opened = false;
        WhenEditorOpens(
            [&](Editor* editor) {
                EXPECT_EQ(editor->windowTitle(), "Add Rule");
                EXPECT_EQ(editor->NameEdit()->text(), "New Rule");
                EXPECT_EQ(editor->DirectionCombo()->currentText(), "Request");
                EXPECT_EQ(editor->AppCombo()->currentText(), "firefox.exe");
                EXPECT_EQ(editor->ProtocolCombo()->currentIndex(), 0);
                EXPECT_EQ(editor->HeaderModifierGrid()->item(0, 0)->text(),
                          "(User-Agent:).*(?=\\r\\n)");
                EXPECT_EQ(editor->ContentModifierGrid()->item(0, 0)->text(), "");
                editor->NameEdit()->setText(c.name);
                ClickOk(editor);
            },
            &opened);
        host->ShowItem(&item);
        ASSERT_TRUE(opened);
        const HttpModifierRule& rule = m_settings.HttpModifiers.back();
        EXPECT_EQ(rule.Name, c.name);
        EXPECT_EQ(rule.Enabled, 1);
        EXPECT_EQ(Patterns(rule.MatchRequest), c.request);
        EXPECT_EQ(Patterns(rule.MatchResponse), c.response);
        EXPECT_TRUE(rule.ModifyContent.empty());
        ASSERT_EQ(rule.ModifyHeaders.size(), 1u);
        EXPECT_EQ(rule.ModifyHeaders[0].Regex, kUserAgentExample);
        // The rule picks the transaction it was made from...
        EXPECT_TRUE(MatchesAllPatterns(item.RequestHeader, rule.MatchRequest));
        // (Without a content type there is no header for "Content-Type:.*" to find.)
        EXPECT_EQ(MatchesAllPatterns(item.ResponseHeader, rule.MatchResponse),
                  !c.item.type.empty());
        // ...and its example replaces the User-Agent value, and nothing else of the header.
        std::string rewritten;
        ASSERT_TRUE(Regex(rule.ModifyHeaders[0].Regex)
                        .Replace(item.RequestHeader, rule.ModifyHeaders[0].Value, &rewritten));
        EXPECT_EQ(rewritten, "GET " + item.Path +
                                 " HTTP/1.1\r\nHost: a.example\r\nUser-Agent: Tracewell\r\n"
                                 "Accept: */*\r\n\r\n");
        EXPECT_EQ(Pane().RuleRow(Pane().RuleRowCount() - 1)->text(1), QString(c.name));
    }
    EXPECT_EQ(m_settings.HttpModifiers.size(), 3u);
}

TEST_F(ModifierPaneTest, EditChangesOnlyWhatTheEditorShows) {
    HttpModifierRule rule;
    rule.Name = "off";
    rule.Enabled = 0;
    rule.ModifyHeaders = {{kUserAgentExample, "$1 x"}};
    m_settings.HttpModifiers = {rule};
    host->hide();
    host->show();
    ASSERT_EQ(Pane().RuleRowCount(), 1);
    WhenEditorOpens([](Editor* editor) {
        EXPECT_EQ(editor->windowTitle(), "Edit Rule");
        editor->DirectionCombo()->setCurrentIndex(1);
        ClickOk(editor);
    });
    ClickButton(Pane().RuleRow(0), 0);
    EXPECT_EQ(m_settings.HttpModifiers[0].Direction, 1);
    EXPECT_EQ(m_settings.HttpModifiers[0].Enabled, 0);
    EXPECT_EQ(m_settings.HttpModifiers[0].ModifyHeaders[0].Regex, kUserAgentExample);
}

// ---------------------------------------------------------------------------------------------

std::string Har(const char* name) { return std::string(TW_SHARED_DATA_DIR) + "/har/" + name; }

// The program reading what the replay engine replays from a real capture, with the HTTP Modifier
// pane at hand.
class ModifierEndToEndTest : public ruletest::RuleEngineTest {
protected:
    void Start(const char* har) {
        ASSERT_NO_FATAL_FAILURE(StartEngineAndFrame(Har(har), "modifier-e2e"));
    }
    CaptureStore& Store() { return frame->Store(); }
    size_t Count(const std::function<bool(const HttpItem&)>& pick) {
        size_t n = 0;
        for (const HttpItem* item : Store().Items()) n += pick(*item);
        return n;
    }
    uint32_t MaxId() {
        uint32_t id = 0;
        for (const HttpItem* item : Store().Items()) id = std::max(id, item->Id);
        return id;
    }
    // The engine numbers its transactions in the order it sends them and takes its rules up
    // before each one, so a rule acts from one id on, however the reader threads of the five
    // slots interleave the records. The smallest id that `took` holds for; 0 for none.
    uint32_t FirstId(const std::function<bool(const HttpItem&)>& took) {
        uint32_t id = 0;
        for (const HttpItem* item : Store().Items())
            if (took(*item) && (id == 0 || item->Id < id)) id = item->Id;
        return id;
    }
    // The ribbon's HTTP Modifier command opens the pane; its add button opens the editor, where
    // `edit` makes the rule. Then the engine is awaited to have the document; it is what
    // settings.xml now holds.
    void AddRuleInThePane(std::function<void(Editor*)> edit, AppSettings* kept) {
        auto* pane = OpenRulePane<CHttpModifierDlg>(FrameId::StatusHttpModifier);
        ASSERT_NE(pane, nullptr);
        const size_t before = m_settings.HttpModifiers.size();
        WhenEditorOpens([edit](Editor* editor) {
            edit(editor);
            ClickOk(editor);
        });
        ClickRuleButton(pane->Dialog, pane->Dialog.AddRowItem(), 0);
        ASSERT_EQ(m_settings.HttpModifiers.size(), before + 1);
        std::string line;
        ASSERT_TRUE(testsupport::AwaitLine(*engine, "settings: ", &line, InQtLoop()));
        kept->LoadFromFile((engineDir / "settings.xml").string());
    }

    FakePrompter prompter;
};

constexpr const char* kHost = "m.corporate.arcelormittal.com";

bool SaysTracewell(const HttpItem& item) {
    return item.RequestHeader.find("\r\nUser-Agent: Tracewell\r\n") != std::string::npos;
}

TEST_F(ModifierEndToEndTest, ARuleAddedInThePaneMakesTheEngineRewriteThatHostsUserAgent) {
    Start("arcelormittal.com.har");
    auto ofHost = [](const HttpItem& item) { return item.Host == kHost; };
    // Before the rule the host's requests arrive with the browser's own User-Agent.
    ASSERT_TRUE(PumpUntil([&] { return Count(ofHost) >= 10; }, 30000));
    EXPECT_EQ(Count(SaysTracewell), 0u);
    QWidget* indicator = frame->StatusPane(FrameId::StatusHttpModifier);
    ASSERT_NE(indicator, nullptr);
    EXPECT_FALSE(indicator->isVisible());

    const uint32_t sentBefore = MaxId();
    AppSettings kept;
    AddRuleInThePane(
        [](Editor* editor) {
            editor->NameEdit()->setText("Tracewell as the corporate site's browser");
            TypeInCell(editor->RequestMatchGrid(), 0, "Host:.*m\\.corporate\\.arcelormittal\\.com");
            // Typed as the grid shows line breaks.
            TypeInCell(editor->HeaderModifierGrid(), 0, "(User-Agent:).*(?=\\r\\n)");
            TypeInCell(editor->HeaderModifierGrid(), 0, "$1 Tracewell", 1);
        },
        &kept);
    ASSERT_TRUE(PumpUntil([&] { return indicator->isVisible(); }));
    EXPECT_EQ(indicator->property("text").toString(), "HTTP Modifier: ON");

    // settings.xml holds the rule, line break and all.
    ASSERT_EQ(kept.HttpModifiers.size(), 1u);
    const HttpModifierRule& keptRule = kept.HttpModifiers[0];
    EXPECT_EQ(keptRule.Name, "Tracewell as the corporate site's browser");
    EXPECT_EQ(keptRule.Enabled, 1);
    EXPECT_EQ(keptRule.Direction, 0);
    EXPECT_EQ(Patterns(keptRule.MatchRequest),
              std::vector<std::string>{"Host:.*m\\.corporate\\.arcelormittal\\.com"});
    ASSERT_EQ(keptRule.ModifyHeaders.size(), 1u);
    EXPECT_EQ(keptRule.ModifyHeaders[0].Regex, kUserAgentExample);
    EXPECT_EQ(keptRule.ModifyHeaders[0].Value, "$1 Tracewell");

    // From then on that host's requests arrive rewritten and reach the grid; the other hosts'
    // keep their own.
    ASSERT_TRUE(PumpUntil([&] { return Count(SaysTracewell) >= 20; }, 30000));
    const uint32_t first = FirstId(SaysTracewell);
    EXPECT_GT(first, sentBefore) << "nothing sent before the rule was rewritten";
    size_t others = 0;
    for (const HttpItem* item : Store().Items()) {
        SCOPED_TRACE(item->Url);
        if (item->RequestHeader.empty() || item->Id < first) continue;
        if (item->Host == kHost) {
            EXPECT_TRUE(SaysTracewell(*item)) << item->RequestHeader;
        } else {
            ++others;
            EXPECT_EQ(GetHeaderValue(item->RequestHeader, "User-Agent").rfind("mozilla/", 0), 0u);
        }
    }
    EXPECT_GT(others, 0u) << "other hosts arrive too";
    const HttpItem* rewritten = nullptr;
    for (const HttpItem* item : Store().Items())
        if (!rewritten && SaysTracewell(*item)) rewritten = item;
    ASSERT_NE(rewritten, nullptr);
    // Its row, not every row: the engine goes on sending, and on a slow machine the grid may
    // never be level with the store while it does.
    ASSERT_TRUE(PumpUntil(
        [&] { return frame->StreamGrid()->FindRow(rewritten->Id) != CGridControl::kNoRow; },
        30000));
    frame->StreamGrid()->SelectItem(rewritten->Id, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->GetSelectedItem(), rewritten) << "the rewritten transaction is a grid row";
}

TEST_F(ModifierEndToEndTest, AResponseRuleRewritesThePagesTheApplicationGets) {
    Start("multiple-pages.har");
    auto page = [](const HttpItem& item) {
        return item.ResponseContentType.rfind("text/html", 0) == 0;
    };
    auto retitled = [](const HttpItem& item) {
        return ContentToText(item.ResponseContent).find("<title>[Tracewell] ") != std::string::npos;
    };
    ASSERT_TRUE(PumpUntil([&] { return Count(page) >= 2; }, 30000));
    EXPECT_EQ(Count(retitled), 0u);

    const uint32_t sentBefore = MaxId();
    AppSettings kept;
    AddRuleInThePane(
        [](Editor* editor) {
            editor->NameEdit()->setText("Retitle");
            editor->DirectionCombo()->setCurrentIndex(1);
            TypeInCell(editor->RequestMatchGrid(), 0, "Host:.*legoas");
            editor->MatchTabs()->setCurrentIndex(1);
            TypeInCell(editor->ResponseMatchGrid(), 0, "Content-Type:.*text/html");
            editor->ModifyTabs()->setCurrentIndex(1);
            TypeInCell(editor->ContentModifierGrid(), 0, "<title>");
            TypeInCell(editor->ContentModifierGrid(), 0, "<title>[Tracewell] ", 1);
        },
        &kept);
    ASSERT_EQ(kept.HttpModifiers.size(), 1u);
    EXPECT_EQ(kept.HttpModifiers[0].Direction, 1);
    EXPECT_EQ(Patterns(kept.HttpModifiers[0].MatchResponse),
              std::vector<std::string>{"Content-Type:.*text/html"});
    EXPECT_EQ(Patterns(kept.HttpModifiers[0].ModifyContent),
              std::vector<std::string>{"<title> => <title>[Tracewell] "});

    // Every page from then on arrives retitled, with its size and Content-Length grown by the
    // inserted text; the plain-text answers in between are untouched.
    ASSERT_TRUE(PumpUntil([&] { return Count(retitled) >= 4; }, 30000));
    const uint32_t first = FirstId(retitled);
    EXPECT_GT(first, sentBefore);
    const uint32_t last = MaxId();
    auto under = [&](const HttpItem& item) { return item.Id >= first && item.Id <= last; };
    // (The last ones may still be arriving.)
    auto whole = [](const HttpItem& item) {
        return !item.ResponseHeader.empty() &&
               ContentToText(item.ResponseContent).size() == size_t(item.ResponseDecompressedSize);
    };
    ASSERT_TRUE(PumpUntil(
        [&] {
            return Count(under) ==
                   Count([&](const HttpItem& item) { return under(item) && whole(item); });
        },
        30000))
        << "a body that never reaches the size its header announced";
    size_t plain = 0;
    for (const HttpItem* item : Store().Items()) {
        if (!under(*item)) continue;
        SCOPED_TRACE(item->Url);
        const std::string body = ContentToText(item->ResponseContent);
        EXPECT_EQ(GetHeaderValue(item->ResponseHeader, "Content-Length"),
                  std::to_string(body.size()));
        if (!page(*item)) {
            ++plain;
            continue;
        }
        EXPECT_TRUE(retitled(*item));
        EXPECT_TRUE(body.size() == 2336 + 12 || body.size() == 2122 + 12) << body.size();
    }
    EXPECT_GT(plain, 0u);
}

}  // namespace
