// The Auto-Responder rules: the editor's checks, its answer fields (typed text or a chosen file,
// with Content-Type and Content-Length following), the pane's rule from a transaction, and the
// whole road of a rule: added in the pane, kept by the engine in settings.xml, and applied by
// it, so that the grid shows the engine's answer instead of the captured response.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "AutoResponderDlg.h"
#include "AutoResponderRuleDlg.h"
#include "CaptureStore.h"
#include "FrameIds.h"
#include "HeaderTextBox.h"
#include "RulesMatching.h"
#include "app_test_support.h"
#include "grid/GridStream.h"
#include "rule_editor_test_support.h"
#include "test_frame_support.h"

namespace {

namespace fs = std::filesystem;
using apptest::FakeFiles;
using apptest::FakePrompter;
using ruletest::ClickOk;
using ruletest::TypeInCell;
using Editor = CAutoResponderRuleDlg;

constexpr const char* kCachingNotice = "Important: browsers tend to cache Internet connections";

std::string Header(const Editor& editor) { return ToCrLf(BoxText(editor.HeaderEdit())); }

// Replaces the content box's text the way a user does: select all, delete, then type (or paste,
// for text the test's key events cannot type).
void TypeContent(Editor& editor, const QString& text, bool paste = false) {
    editor.ContentEdit()->setFocus();
    editor.ContentEdit()->selectAll();
    QTest::keyClick(editor.ContentEdit(), Qt::Key_Delete);
    if (paste)
        editor.ContentEdit()->insertPlainText(text);
    else
        QTest::keyClicks(editor.ContentEdit(), text);
}

class ResponderEditorTest : public ruletest::RuleEditorTest {
protected:
    FakeFiles files;
    testsupport::TempFolder folder;
};

TEST_F(ResponderEditorTest, AnEditKeepsTheStoredAnswerByteForByte) {
    AutoResponderRule rule;
    rule.Name = "old";
    rule.App = "my tool.exe";
    rule.Protocol = 2;
    rule.MatchRequest = {{"^GET /a", ""}, {"Host:.*a\\.example", ""}};
    // A header with bare line feeds and a body with CR LF and bytes that are not UTF-8: neither
    // survives a round trip through a text box, so an edit of the name alone must not touch them.
    rule.ResponseHeader = "HTTP/1.1 404 Not Found\nContent-Length: 7";
    rule.ResponseContent = std::string("a\r\n\xff\xfe\r\nb", 7);
    rule.Enabled = 0;
    Editor editor(0);
    editor.LoadFrom(rule);
    Open(editor);
    EXPECT_EQ(editor.windowTitle(), "Edit Rule");
    EXPECT_EQ(editor.NameEdit()->text(), "old");
    EXPECT_EQ(editor.NameEdit()->property("controlId").toInt(), 1080);
    EXPECT_EQ(editor.AppCombo()->currentText(), "my tool.exe");
    EXPECT_EQ(editor.ProtocolCombo()->currentText(), "HTTPS");
    EXPECT_EQ(editor.HeaderEdit()->toPlainText(), "HTTP/1.1 404 Not Found\nContent-Length: 7");
    EXPECT_EQ(editor.Grid()->rowCount(), 12) << "two patterns and ten empty rows";
    EXPECT_TRUE(editor.FileEdit()->isReadOnly());
    EXPECT_TRUE(editor.HelpLink()->text().contains("manual/autoresponder.html"));

    editor.NameEdit()->setText("renamed");
    ClickOk(&editor);
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    AutoResponderRule out = rule;
    editor.StoreTo(out);
    EXPECT_EQ(out.Name, "renamed");
    EXPECT_EQ(out.ResponseHeader, rule.ResponseHeader);
    EXPECT_EQ(out.ResponseContent, rule.ResponseContent);
    EXPECT_EQ(out.MatchRequest.size(), 2u);
    EXPECT_EQ(out.Enabled, 0) << "the editor never touches Enabled";
    // The first confirmed Auto-Responder editor of the profile says browsers may cache.
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text.rfind(kCachingNotice, 0), 0u);
}

TEST_F(ResponderEditorTest, OkRefusesWhatWouldMakeABrokenRuleAndKeepsTheInput) {
    const fs::path page = folder.Path() / "page.html";
    ASSERT_TRUE(testsupport::WriteFile(page, "<p>hi</p>"));
    Editor editor(1);
    editor.OtherNames = {"mine"};
    Open(editor);
    EXPECT_EQ(editor.windowTitle(), "Add Rule");
    TypeInCell(editor.Grid(), 0, "Host:.*example");

    struct Step {
        const char* name;
        QString ruleName, secondPattern;
        std::string file;     // set as if chosen earlier; "" keeps the typed content
        std::string message;  // the start of what the user is told; empty: accepted
    };
    const Step steps[] = {
        {"empty name", "", "", "", "Rule name cannot be empty."},
        {"another rule's name", "mine", "", "", "A rule named \"mine\" already exists."},
        {"pattern that does not compile", "new", "(", "",
         "The pattern in row 2 of Request Header Match is not a valid regular expression:\n"},
        {"response file gone since it was chosen", "new", "ok", (folder.Path() / "gone").string(),
         "The response file \"" + (folder.Path() / "gone").string() + "\" cannot be read ("},
        {"response file that is a folder", "new", "ok", folder.Path().string(),
         "The response file \"" + folder.Path().string() + "\" cannot be read (it is a folder)"},
        {"all well", "new", "ok", page.string(), kCachingNotice},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        prompter.shown.clear();
        editor.NameEdit()->setText(s.ruleName);
        if (!s.secondPattern.isEmpty()) TypeInCell(editor.Grid(), 1, s.secondPattern);
        if (!s.file.empty()) {
            editor.ResponseFile = s.file;
            editor.FileEdit()->setText(QString::fromStdString(s.file));
        }
        ClickOk(&editor);
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].text.rfind(s.message, 0), 0u) << prompter.shown[0].text;
        if (s.message == kCachingNotice) {
            EXPECT_EQ(editor.result(), QDialog::Accepted);
            EXPECT_FALSE(editor.isVisible());
            continue;
        }
        EXPECT_TRUE(editor.isVisible());
        EXPECT_EQ(editor.Grid()->item(0, 0)->text(), "Host:.*example") << "the grid keeps its rows";
    }
    EXPECT_EQ(editor.ResponseFile, page.string());
    ASSERT_EQ(editor.MatchRequest.size(), 2u);
    EXPECT_EQ(editor.MatchRequest[1].Regex, "ok");

    // The notice is shown once per profile: a second confirmed editor goes without it.
    prompter.shown.clear();
    Editor second(1);
    Open(second);
    second.NameEdit()->setText("second");
    ClickOk(&second);
    EXPECT_EQ(second.result(), QDialog::Accepted);
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(ResponderEditorTest, TheBodyIsTheTypedTextOrTheChosenFile) {
    Editor editor(1);
    Open(editor);
    // A new rule answers with a 13-byte page and says so.
    EXPECT_EQ(Header(editor), "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 13");
    EXPECT_EQ(editor.ContentEdit()->toPlainText(), "<html></html>");

    // Typing counts bytes, not characters, and line breaks go out as CR LF.
    TypeContent(editor, "x");
    EXPECT_EQ(Header(editor), "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 1");
    TypeContent(editor, QString::fromUtf8("\xc3\xa9\n"), true);
    EXPECT_EQ(Header(editor), "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 4");

    // A 2048-byte picture: its type and size replace those of the text, which is dropped.
    const fs::path picture = folder.Path() / "logo.PNG";
    ASSERT_TRUE(testsupport::WriteFile(picture, std::string(2048, '\x89')));
    files.answer = picture.string();
    QTest::mouseClick(editor.FileButton(), Qt::LeftButton);
    EXPECT_EQ(Header(editor), "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 2048");
    EXPECT_EQ(editor.ContentEdit()->toPlainText(), "");
    EXPECT_EQ(editor.FileEdit()->text().toStdString(), picture.string());
    EXPECT_TRUE(prompter.shown.empty());

    // Files that cannot be the answer are refused with the reason, and nothing changes; so does
    // a cancelled choice.
    struct Refused {
        const char* name;
        std::string path;
        std::string reason;
    };
    const Refused refused[] = {
        {"a file that does not exist", (folder.Path() / "none.png").string(), "(No such file"},
        {"a folder", folder.Path().string(), "(it is a folder)"},
        {"cancelled", "", ""},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        prompter.shown.clear();
        files.answer = r.path;
        QTest::mouseClick(editor.FileButton(), Qt::LeftButton);
        if (r.reason.empty()) {
            EXPECT_TRUE(prompter.shown.empty());
        } else {
            ASSERT_EQ(prompter.shown.size(), 1u);
            EXPECT_EQ(prompter.shown[0].text.rfind("The file \"" + r.path + "\" cannot be read", 0),
                      0u);
            EXPECT_NE(prompter.shown[0].text.find(r.reason), std::string::npos)
                << prompter.shown[0].text;
        }
        EXPECT_EQ(editor.FileEdit()->text().toStdString(), picture.string());
        EXPECT_NE(Header(editor).find("Content-Length: 2048"), std::string::npos);
    }

    // Typing again makes the text the body: the file goes, the length follows the text; the
    // type stays as the user last had it.
    TypeContent(editor, "ok");
    EXPECT_EQ(editor.FileEdit()->text(), "");
    EXPECT_EQ(Header(editor), "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 2");

    // What the user writes in the header box is taken with CR LF line ends.
    editor.HeaderEdit()->setPlainText("HTTP/1.1 404 Not Found\nContent-Length: 2\n");
    editor.NameEdit()->setText("r");
    prompter.shown.clear();
    ClickOk(&editor);
    ASSERT_EQ(editor.result(), QDialog::Accepted);
    AutoResponderRule out;
    editor.StoreTo(out);
    EXPECT_EQ(out.ResponseHeader, "HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n");
    EXPECT_EQ(out.ResponseContent, "ok");
    EXPECT_EQ(out.ResponseFile, "");
}

// ---------------------------------------------------------------------------------------------

using ResponderPaneTest = ruletest::RulePaneTest<CAutoResponderDlg>;

TEST_F(ResponderPaneTest, ARuleFromATransactionAnswersItWithTheSamplePage) {
    HttpItem item;
    item.Method = "POST";
    item.Host = "api.example";
    item.Path = "/v1/q?a=(1)";
    item.AppName = "chrome.exe *64";
    item.RequestHeader = "POST /v1/q?a=(1) HTTP/1.1\r\nHost: api.example\r\n\r\n";
    bool opened = false;
    ruletest::WhenEditorOpens<Editor>(
        [&](Editor* editor) {
            EXPECT_EQ(editor->windowTitle(), "Add Rule");
            EXPECT_EQ(editor->NameEdit()->text(), "New Rule");
            EXPECT_EQ(editor->AppCombo()->currentText(), "chrome.exe");
            EXPECT_EQ(editor->ProtocolCombo()->currentIndex(), 0);
            EXPECT_EQ(editor->FileEdit()->text(), "");
            ClickOk(editor);
        },
        &opened);
    host->ShowItem(&item);
    ASSERT_TRUE(opened);
    ASSERT_EQ(m_settings.AutoResponders.size(), 1u);
    const AutoResponderRule& rule = m_settings.AutoResponders[0];
    EXPECT_EQ(rule.Enabled, 1);
    EXPECT_EQ(rule.ResponseHeader,
              "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 46");
    EXPECT_EQ(rule.ResponseContent, "<html><body><h1>My Headline</h1></body></html>");
    EXPECT_EQ(rule.ResponseContent.size(), 46u);
    ASSERT_EQ(rule.MatchRequest.size(), 2u);
    EXPECT_EQ(rule.MatchRequest[0].Regex, "^POST.+/v1/q\\?a=\\(1\\).+HTTP/");
    EXPECT_EQ(rule.MatchRequest[1].Regex, "Host:.*api\\.example");
    EXPECT_TRUE(MatchesAllPatterns(item.RequestHeader, rule.MatchRequest));
    EXPECT_FALSE(MatchesAllPatterns("GET / HTTP/1.1\r\nHost: other\r\n\r\n", rule.MatchRequest));
    EXPECT_EQ(Pane().RuleRow(0)->text(1), "New Rule");
}

// ---------------------------------------------------------------------------------------------

std::string Har() { return std::string(TW_SHARED_DATA_DIR) + "/har/softwareishard.com.har"; }

// The body of the item as it reached the program, packets joined.
std::string Body(const HttpItem& item) {
    std::string body;
    for (const auto& packet : item.ResponseContent)
        body.append(reinterpret_cast<const char*>(packet.Data()), static_cast<size_t>(packet.Size));
    return body;
}

bool IsScript(const HttpItem& item) {
    return item.Host == "www.google-analytics.com" && item.Path == "/urchin.js";
}

// The main window reading the engine's replay of that capture, once the script has arrived as
// captured.
class ResponderEngineTest : public ruletest::RuleEngineTest {
protected:
    void SetUp() override {
        RuleEngineTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartEngineAndFrame(Har(), "responder-e2e"));
        ASSERT_TRUE(PumpUntil(
            [&] {
                for (const auto& item : Store().Items())
                    if (IsScript(*item) && item->Status == "200" && Body(*item).size() > 1000)
                        return true;
                return false;
            },
            30000))
            << Store().Items().size() << " items, none of them the captured script";
    }

    CaptureStore& Store() { return frame->Store(); }
    // Items of the script from this index on, answered by a rule with the given body.
    size_t Answers(size_t from, const std::string& body) {
        size_t n = 0;
        for (size_t i = from; i < Store().Items().size(); ++i) {
            const HttpItem& item = *Store().Items()[i];
            n += IsScript(item) && item.Status == "404" && Body(item) == body;
        }
        return n;
    }
    // The ribbon's Auto-Responder command opens the pane; its add button opens the editor, where
    // the user writes a rule that answers the script with a 404 page; the engine prints the
    // document it received. `before` is where the items after the rule begin.
    void AddRule() {
        pane = OpenRulePane<CAutoResponderDlg>(FrameId::StatusAutoResponder);
        ASSERT_NE(pane, nullptr);
        ruletest::WhenEditorOpens<Editor>([](Editor* editor) {
            editor->NameEdit()->setText("No analytics");
            TypeInCell(editor->Grid(), 0, "^GET.+/urchin\\.js");
            TypeInCell(editor->Grid(), 1, "Host:.*www\\.google-analytics\\.com");
            editor->HeaderEdit()->setPlainText(
                "HTTP/1.1 404 Not Found\nContent-Type: text/html\nContent-Length: 13");
            ClickOk(editor);
        });
        ClickRuleButton(pane->Dialog, pane->Dialog.AddRowItem(), 0);
        ASSERT_EQ(m_settings.AutoResponders.size(), 1u);
        ASSERT_TRUE(testsupport::AwaitLine(*engine, "settings: ", nullptr, InQtLoop()));
        before = Store().Items().size();
    }

    FakePrompter prompter;
    FakeFiles files;
    testsupport::TempFolder folder;
    CPaneToolsBase<CAutoResponderDlg>* pane = nullptr;
    size_t before = 0;
};

TEST_F(ResponderEngineTest, ARuleAddedInThePaneIsKeptByTheEngineInSettingsXml) {
    ASSERT_NO_FATAL_FAILURE(AddRule());
    AppSettings kept;
    kept.LoadFromFile((engineDir / "settings.xml").string());
    ASSERT_EQ(kept.AutoResponders.size(), 1u);
    const AutoResponderRule& rule = kept.AutoResponders[0];
    EXPECT_EQ(rule.Name, "No analytics");
    EXPECT_EQ(rule.Enabled, 1);
    EXPECT_EQ(rule.ResponseHeader,
              "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 13");
    EXPECT_EQ(rule.ResponseContent, "<html></html>");
    ASSERT_EQ(rule.MatchRequest.size(), 2u);
    EXPECT_EQ(rule.MatchRequest[0].Regex, "^GET.+/urchin\\.js");
}

TEST_F(ResponderEngineTest, TheEngineAnswersWithTheRulesTextAndTheGridShowsItsAnswer) {
    ASSERT_NO_FATAL_FAILURE(AddRule());
    // From now on the script arrives as the engine's answer, and the grid shows it as such; the
    // other requests of that host (the tracking picture) still get their captured answer.
    ASSERT_TRUE(PumpUntil([&] { return Answers(before, "<html></html>") >= 3; }, 30000));
    const HttpItem* answered = nullptr;
    for (size_t i = before; i < Store().Items().size(); ++i)
        if (IsScript(*Store().Items()[i]) && Store().Items()[i]->Status == "404")
            answered = Store().Items()[i];
    ASSERT_NE(answered, nullptr);
    EXPECT_EQ(answered->ResponseHeader,
              "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 13\r\n\r\n");
    CGridStream* grid = frame->StreamGrid();
    ASSERT_TRUE(PumpUntil([&] { return grid->FindRow(answered->Id) != CGridControl::kNoRow; }));
    const uint32_t row = grid->FindRow(answered->Id);
    EXPECT_EQ(grid->GetCellText(row, COLUMN_STATUS), "404");
    EXPECT_EQ(grid->GetCellText(row, COLUMN_SIZE), "0.013");
    size_t pictures = 0;
    for (size_t i = before; i < Store().Items().size(); ++i) {
        const HttpItem& item = *Store().Items()[i];
        // (The latest may still wait for its response.)
        if (item.Host == "www.google-analytics.com" && !IsScript(item) && !item.Status.empty()) {
            ++pictures;
            EXPECT_EQ(item.Status, "200") << item.Path;
        }
    }
    EXPECT_GT(pictures, 0u);
}

TEST_F(ResponderEngineTest, TheRuleEditedToAnswerWithAFileSendsTheFilesBytes) {
    ASSERT_NO_FATAL_FAILURE(AddRule());
    const fs::path file = folder.Path() / "stub.js";
    const std::string stub = "/* answered by a rule */\r\nvar urchinTracker = function () {};\r\n";
    ASSERT_TRUE(testsupport::WriteFile(file, stub));
    files.answer = file.string();
    ruletest::WhenEditorOpens<Editor>([](Editor* editor) {
        QTest::mouseClick(editor->FileButton(), Qt::LeftButton);
        ClickOk(editor);
    });
    ClickRuleButton(pane->Dialog, pane->Dialog.RuleRow(0), 0);
    ASSERT_EQ(m_settings.AutoResponders[0].ResponseFile, file.string());
    EXPECT_EQ(m_settings.AutoResponders[0].ResponseHeader,
              "HTTP/1.1 404 Not Found\r\nContent-Type: application/javascript\r\nContent-Length: " +
                  std::to_string(stub.size()));
    const size_t beforeFile = Store().Items().size();
    ASSERT_TRUE(PumpUntil([&] { return Answers(beforeFile, stub) >= 2; }, 30000));
}

}  // namespace
