// Conditional bookmark rules: the editor's controls and checks, the Regex Tester it opens on the
// header the rule is matched against, a rule made from a transaction, and the whole road with
// the replay engine: a rule made in the pane bookmarks the next matching transactions at once,
// stops when it is disabled, and never takes a bookmark comment the user wrote.

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "../platform/child_process.h"
#include "../support/qt_test_support.h"
#include "CaptureStore.h"
#include "ConditionalBookmarkDlg.h"
#include "ConditionalBookmarkRuleDlg.h"
#include "FrameIds.h"
#include "Regex.h"
#include "RuleGrid.h"
#include "RulesMatching.h"
#include "SettingsSender.h"
#include "app/BookmarkDlg.h"
#include "app_test_support.h"
#include "features/RulePanes.h"
#include "frame/FrameCapture.h"
#include "grid/GridControl.h"
#include "grid/GridStream.h"
#include "kit/dockpane.h"
#include "kit/ribboncommands.h"
#include "pane/PaneToolsBase.h"
#include "rule_editor_test_support.h"
#include "test_frame_support.h"

namespace {

namespace fs = std::filesystem;
using apptest::FakeFiles;
using apptest::FakePrompter;
using ruletest::ClickOk;
using ruletest::TypeInCell;

QTimer* WhenEditorOpens(std::function<void(CConditionalBookmarkRuleDlg*)> act,
                        bool* opened = nullptr) {
    return ruletest::WhenEditorOpens<CConditionalBookmarkRuleDlg>(std::move(act), opened);
}

std::vector<std::string> Patterns(const MatchList& list) {
    std::vector<std::string> out;
    for (const MatchItem& m : list) out.push_back(m.Regex);
    return out;
}

class BookmarkEditorTest : public ruletest::RuleEditorTest {};

TEST_F(BookmarkEditorTest, ControlsShowTheRuleAndOkTakesThemBack) {
    BookmarkRule rule;
    rule.Name = "Not found";
    rule.Direction = 1;
    rule.App = "firefox.exe";
    rule.Protocol = 2;
    rule.MatchRequest = {{"^HTTP/.+404", ""}, {"X-A:\tb", ""}};
    CConditionalBookmarkRuleDlg editor(0);
    editor.LoadFrom(rule);
    Open(editor);
    EXPECT_EQ(editor.windowTitle(), "Edit Rule");
    EXPECT_EQ(editor.NameEdit()->text(), "Not found");
    EXPECT_EQ(editor.DirectionCombo()->currentText(), "Response");
    EXPECT_EQ(editor.DirectionCombo()->count(), 2);
    EXPECT_EQ(editor.AppCombo()->currentText(), "firefox.exe");
    EXPECT_EQ(editor.ProtocolCombo()->currentText(), "HTTPS");
    ASSERT_EQ(editor.Tabs()->count(), 1);
    EXPECT_EQ(editor.Tabs()->tabText(0), "Header Match");
    EXPECT_TRUE(editor.Grid()->isVisible());
    ASSERT_EQ(editor.Grid()->rowCount(), 2 + RuleGridWidget::kEmptyRows);
    EXPECT_EQ(editor.Grid()->item(1, 0)->text(), "X-A:\\tb") << "a tab shows escaped";

    // The user makes it a request rule for every application, drops the first pattern and
    // types a new one into the first empty row.
    editor.DirectionCombo()->setCurrentIndex(0);
    editor.AppCombo()->setEditText("");
    TypeInCell(editor.Grid(), 0, "");
    TypeInCell(editor.Grid(), 2, "^GET ");
    ClickOk(&editor);
    EXPECT_FALSE(editor.isVisible());
    BookmarkRule stored;
    stored.Enabled = 0;
    editor.StoreTo(stored);
    EXPECT_EQ(stored.Name, "Not found");
    EXPECT_EQ(stored.Direction, 0);
    EXPECT_EQ(stored.App, "");
    EXPECT_EQ(stored.Protocol, 2);
    EXPECT_EQ(Patterns(stored.MatchRequest), (std::vector<std::string>{"X-A:\tb", "^GET "}));
    EXPECT_EQ(stored.Enabled, 0) << "the editor never touches Enabled";
}

TEST_F(BookmarkEditorTest, AValueTheListsCannotShowSurvivesAnEditThatLeavesIt) {
    // Direction 2 (both headers) and Protocol 7 (both) come only from a hand-written settings
    // file; the lists show their first entries, and OK must not quietly narrow the rule.
    BookmarkRule rule;
    rule.Name = "both";
    rule.Direction = 2;
    rule.Protocol = 7;
    rule.MatchRequest = {{"x", ""}};
    CConditionalBookmarkRuleDlg editor(0);
    editor.LoadFrom(rule);
    Open(editor);
    EXPECT_EQ(editor.DirectionCombo()->currentIndex(), 0);
    editor.NameEdit()->setText("renamed");
    ClickOk(&editor);
    editor.StoreTo(rule);
    EXPECT_EQ(rule.Name, "renamed");
    EXPECT_EQ(rule.Direction, 2);
    EXPECT_EQ(rule.Protocol, 7);

    CConditionalBookmarkRuleDlg again(0);
    again.LoadFrom(rule);
    Open(again);
    again.DirectionCombo()->setCurrentIndex(1);
    again.ProtocolCombo()->setCurrentIndex(1);
    ClickOk(&again);
    again.StoreTo(rule);
    EXPECT_EQ(rule.Direction, 1) << "a choice of the user's is taken";
    EXPECT_EQ(rule.Protocol, 1);
}

TEST_F(BookmarkEditorTest, OkRefusesAMissingNameAndABrokenPatternButNotAnEmptyList) {
    struct Case {
        const char* what;
        const char* name;
        const char* pattern;  // typed into row 0; null: none
        const char* message;  // start of the refusal; null: accepted
    } cases[] = {
        {"empty name", "", "^HTTP", "Rule name cannot be empty."},
        {"pattern that does not compile", "r", "HTTP/(1", "The pattern in row 1 of Header Match"},
        {"no pattern at all: stored, bookmarks nothing", "r", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompter.shown.clear();
        CConditionalBookmarkRuleDlg editor(1);
        Open(editor);
        EXPECT_EQ(editor.windowTitle(), "Add Rule");
        editor.NameEdit()->setText(c.name);
        if (c.pattern) TypeInCell(editor.Grid(), 0, c.pattern);
        ClickOk(&editor);
        if (!c.message) {
            EXPECT_FALSE(editor.isVisible());
            EXPECT_TRUE(prompter.shown.empty());
            EXPECT_TRUE(editor.MatchRequest.empty());
            continue;
        }
        EXPECT_TRUE(editor.isVisible());
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].text.rfind(c.message, 0), 0u) << prompter.shown[0].text;
        EXPECT_EQ(editor.Grid()->item(0, 0)->text().toStdString(), c.pattern)
            << "the user's input stays";
    }
}

TEST_F(BookmarkEditorTest, TheTesterTriesThePatternOnTheHeaderTheDirectionNames) {
    std::vector<int> asked;
    std::vector<std::string> given;
    SetRegexTesterRunner([&](QWidget*, int testWhat, std::string& regex, std::string* replace) {
        asked.push_back(testWhat);
        given.push_back(regex);
        EXPECT_EQ(replace, nullptr) << "one column, no replacement";
        regex = "^HTTP/1\\.1 30\\d";
        return true;
    });
    CConditionalBookmarkRuleDlg editor(1);
    editor.MatchRequest = {{"first", ""}};
    Open(editor);
    auto click = [&](int row) {
        QTest::mouseClick(editor.Grid()->viewport(), Qt::LeftButton, {},
                          editor.Grid()->ButtonRect(row).center());
    };
    click(0);
    // Switching the list is enough, without OK: the button takes the controls first.
    editor.DirectionCombo()->setCurrentIndex(1);
    click(3);
    SetRegexTesterRunner(nullptr);
    EXPECT_EQ(asked, (std::vector<int>{TestRequestHeader, TestResponseHeader}));
    EXPECT_EQ(given, (std::vector<std::string>{"first", ""}));
    EXPECT_EQ(editor.Grid()->item(3, 0)->text(), "^HTTP/1\\.1 30\\d") << "written back";
}

// ---------------------------------------------------------------------------------------------

class BookmarkPaneTest : public ruletest::RulePaneTest<CConditionalBookmarkDlg> {};

TEST_F(BookmarkPaneTest, ARuleFromATransactionMatchesTheResponsesWithItsStatus) {
    struct Case {
        const char* what;
        const char* status;
        const char* pattern;
        const char* otherStatusLine;  // a response the rule must not match; null: any matches
    } cases[] = {
        {"404", "404", "^HTTP/.+404", "HTTP/1.1 200 OK"},
        {"regex characters in the phrase are literal", "203 OK (cached)",
         "^HTTP/.+203 OK \\(cached\\)", "HTTP/1.1 203 OK cached"},
        {"a dot is not a wildcard", "200 OK.", "^HTTP/.+200 OK\\.", "HTTP/1.1 200 OKx"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpItem item;
        item.AppName = "chrome.exe *64";
        item.Status = c.status;
        item.ResponseHeader = std::string("HTTP/1.1 ") + c.status + "\r\nServer: x\r\n\r\n";
        bool opened = false;
        WhenEditorOpens(
            [&](CConditionalBookmarkRuleDlg* editor) {
                EXPECT_EQ(editor->windowTitle(), "Add Rule");
                EXPECT_EQ(editor->DirectionCombo()->currentText(), "Response");
                EXPECT_EQ(editor->AppCombo()->currentText(), "chrome.exe");
                EXPECT_EQ(editor->ProtocolCombo()->currentIndex(), 0);
                EXPECT_EQ(editor->Grid()->item(0, 0)->text().toStdString(), c.pattern);
                editor->NameEdit()->setText(QString::fromLatin1(c.what));
                ClickOk(editor);
            },
            &opened);
        host->ShowItem(&item);
        ASSERT_TRUE(opened);
        ASSERT_EQ(m_settings.Bookmarks.size(), static_cast<size_t>(++n));
        const BookmarkRule& rule = m_settings.Bookmarks.back();
        EXPECT_EQ(rule.Enabled, 1);
        EXPECT_EQ(rule.Direction, 1);
        EXPECT_EQ(rule.App, "chrome.exe");
        EXPECT_EQ(Patterns(rule.MatchRequest), std::vector<std::string>{c.pattern});
        EXPECT_TRUE(MatchesAllPatterns(item.ResponseHeader, rule.MatchRequest));
        if (c.otherStatusLine) {
            EXPECT_FALSE(
                MatchesAllPatterns(std::string(c.otherStatusLine) + "\r\n\r\n", rule.MatchRequest));
        }
        EXPECT_EQ(Pane().RuleRow(Pane().RuleRowCount() - 1)->text(1), c.what);
    }

    // Without a status the rule would bookmark every response of the application: refused,
    // as the other rule kinds refuse a transaction they cannot describe.
    HttpItem item;
    item.AppName = "chrome.exe *64";
    item.ResponseHeader = "HTTP/1.1 \r\n\r\n";
    bool opened = false;
    QTimer* waiting =
        WhenEditorOpens([](CConditionalBookmarkRuleDlg* editor) { ClickOk(editor); }, &opened);
    prompter.shown.clear();
    host->ShowItem(&item);
    // The editor is modal: had it opened, the timer would have answered it inside ShowItem. One
    // opened without its own loop would be on show now.
    bool editorOnShow = false;
    for (QWidget* w : QApplication::topLevelWidgets())
        editorOnShow =
            editorOnShow || (qobject_cast<CConditionalBookmarkRuleDlg*>(w) && w->isVisible());
    if (!opened) delete waiting;
    EXPECT_FALSE(opened);
    EXPECT_FALSE(editorOnShow);
    EXPECT_EQ(m_settings.Bookmarks.size(), static_cast<size_t>(n));
    ASSERT_EQ(prompter.shown.size(), 1u) << "the refusal is said before ShowItem returns";
    EXPECT_NE(prompter.shown[0].text.find("no response status"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------

std::string Har() { return std::string(TW_SHARED_DATA_DIR) + "/har/arcelormittal.com.har"; }
// Two transactions of each round of that capture have it.
constexpr const char* kStatus = "301";
constexpr const char* kComment = "Conditional bookmark: New Rule";

bool Answered(HttpItem* item) { return item->Status == kStatus && !item->ResponseHeader.empty(); }

QString IconTip(CGridControl* grid, uint32_t id) {
    const ReportModel& model = grid->Grid->Model();
    const QModelIndex index =
        model.IndexOfRecord(grid->FindRow(id), model.ColumnIndexById(COLUMN_ICON));
    return model.data(index, Qt::ToolTipRole).toString();
}

// The main window reading the engine's replay of that capture, with one transaction of the
// status answered before any rule exists.
class BookmarkEngineTest : public ruletest::RuleEngineTest {
protected:
    void SetUp() override {
        RuleEngineTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartEngineAndFrame(Har(), "bookmark-e2e"));
        ASSERT_TRUE(PumpUntil([&] { return !AnsweredAfter(0).empty(); }, 30000));
        first = AnsweredAfter(0).front();
        ASSERT_EQ(first->Bookmarked, 0) << "no rule yet";
    }

    CaptureStore& Store() { return frame->Store(); }
    // The highest id seen: every transaction above it has not begun to arrive. (The engine
    // delivers on several slots at once, so the last item stored need not be the highest.)
    uint32_t LastId() {
        uint32_t id = 0;
        for (const HttpItem* item : Store().Items()) id = std::max(id, item->Id);
        return id;
    }
    std::vector<HttpItem*> AnsweredAfter(uint32_t id) {
        std::vector<HttpItem*> out;
        for (HttpItem* item : Store().Items())
            if (item->Id > id && Answered(item)) out.push_back(item);
        return out;
    }
    void Trigger(int id) {
        frame->UpdateCommandStates();
        ASSERT_TRUE(frame->Commands()->Action(id)->isEnabled()) << id;
        frame->Commands()->Action(id)->trigger();
    }
    void SelectFirst() {
        ASSERT_TRUE(PumpUntil(
            [&] { return frame->StreamGrid()->FindRow(first->Id) != CGridControl::kNoRow; }));
        frame->StreamGrid()->SelectItem(first->Id, true);
        ASSERT_EQ(frame->GetSelectedItem(), first);
    }
    // The user makes a conditional bookmark rule from the first transaction (its responses'
    // status) and the rule pane opens with it.
    void MakeRuleFromFirst() {
        ASSERT_NO_FATAL_FAILURE(SelectFirst());
        WhenEditorOpens([](CConditionalBookmarkRuleDlg* editor) {
            EXPECT_EQ(editor->Grid()->item(0, 0)->text(), "^HTTP/.+301");
            ClickOk(editor);
        });
        ASSERT_NO_FATAL_FAILURE(Trigger(FrameId::CmdCreateBookmarkRule));
        ASSERT_EQ(m_settings.Bookmarks.size(), 1u);
        ruleMadeAt = LastId();
        DockPane* dock = frame->Pane(CConditionalBookmarkDlg::kPaneId);
        ASSERT_TRUE(PumpUntil([&] { return dock->HasWindow() && dock->isVisible(); }));
        pane = dynamic_cast<CPaneToolsBase<CConditionalBookmarkDlg>*>(dock->widget());
        ASSERT_NE(pane, nullptr);
        ASSERT_EQ(pane->Dialog.RuleRowCount(), 1);
    }
    // Every transaction that has arrived so far has its grid row. The engine may still be
    // sending: on a slow machine "nothing left to place" may never hold while it does.
    void WaitUntilPlaced() {
        const uint32_t last = LastId();
        ASSERT_TRUE(PumpUntil(
            [&] { return frame->StreamGrid()->FindRow(last) != CGridControl::kNoRow; }, 30000));
    }

    FakePrompter prompter;
    FakeFiles files;
    HttpItem* first = nullptr;
    uint32_t ruleMadeAt = 0;
    CPaneToolsBase<CConditionalBookmarkDlg>* pane = nullptr;
};

TEST_F(BookmarkEngineTest, ARuleMadeInThePaneBookmarksTheNextMatchesWithItsName) {
    ASSERT_NO_FATAL_FAILURE(MakeRuleFromFirst());
    // The next transactions with that status are bookmarked by the rule, with its name, in the
    // grid too; the others are not.
    ASSERT_TRUE(PumpUntil([&] { return AnsweredAfter(ruleMadeAt).size() >= 3; }, 30000));
    ASSERT_NO_FATAL_FAILURE(WaitUntilPlaced());
    size_t others = 0;
    for (HttpItem* item : Store().Items()) {
        if (item->Id <= ruleMadeAt || item->ResponseHeader.empty()) continue;
        SCOPED_TRACE(item->Url);
        if (item->Status == kStatus) {
            EXPECT_EQ(item->Bookmarked, 1);
            EXPECT_EQ(item->BookmarkComment, kComment);
            EXPECT_EQ(Store().BookmarkedItems().count(item->Id), 1u);
        } else {
            ++others;
            EXPECT_EQ(item->Bookmarked, 0);
        }
    }
    EXPECT_GT(others, 10u) << "the replay went on with other statuses";
    const HttpItem* matched = AnsweredAfter(ruleMadeAt).front();
    ASSERT_TRUE(PumpUntil([&] { return IconTip(frame->StreamGrid(), matched->Id) == kComment; }));
}

TEST_F(BookmarkEngineTest, UncheckingTheRuleInThePaneStopsItForWhatArrivesNext) {
    ASSERT_NO_FATAL_FAILURE(MakeRuleFromFirst());
    RuleListWidget* list = pane->Dialog.List();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(list->header()->sectionViewportPosition(0) + 9,
                             list->visualItemRect(pane->Dialog.RuleRow(0)).center().y()));
    ASSERT_EQ(m_settings.Bookmarks[0].Enabled, 0);
    const uint32_t disabledAt = LastId();
    ASSERT_TRUE(PumpUntil([&] { return AnsweredAfter(disabledAt).size() >= 2; }, 30000));
    for (HttpItem* item : AnsweredAfter(disabledAt)) EXPECT_EQ(item->Bookmarked, 0) << item->Id;
}

TEST_F(BookmarkEngineTest, ARestoredSessionMeetsTheRuleAgainButKeepsTheUsersComment) {
    // The user bookmarks the first transaction with a comment of their own (Ctrl+F2)...
    ASSERT_NO_FATAL_FAILURE(SelectFirst());
    const std::string firstUrl = first->Url;
    bool asked = false;
    ruletest::WhenEditorOpens<CBookmarkDlg>(
        [](CBookmarkDlg* dialog) {
            QTest::keyClicks(dialog->CommentEdit(), "mine");
            dialog->accept();
        },
        &asked);
    ASSERT_NO_FATAL_FAILURE(Trigger(FrameId::CmdToggleBookmark));
    ASSERT_TRUE(asked);
    ASSERT_EQ(first->BookmarkComment, "mine");
    // ... and makes the rule from it once a second such transaction came, which only the
    // restore can bookmark; the rule bookmarks what arrives next, never the user's.
    ASSERT_TRUE(PumpUntil([&] { return AnsweredAfter(0).size() >= 2; }, 30000));
    ASSERT_NO_FATAL_FAILURE(MakeRuleFromFirst());
    ASSERT_TRUE(PumpUntil([&] { return AnsweredAfter(ruleMadeAt).size() >= 3; }, 30000));
    EXPECT_EQ(first->BookmarkComment, "mine");

    // A saved session meets the rule again when it is restored: every transaction with that
    // status comes back bookmarked by it, those from before the rule too, except the user's,
    // whose comment stays.
    Store().SetCapturePaused(true);
    ASSERT_NO_FATAL_FAILURE(WaitUntilPlaced());
    files.answer = (fs::path(m_profileDir.path().toStdString()) / "s.hds").string();
    frame->Commands()->Action(FrameId::CmdSaveSession)->trigger();
    ASSERT_TRUE(fs::exists(files.answer));
    prompter.answers = {IDOK};  // "All captured data will be lost."
    frame->Commands()->Action(FrameId::CmdRestoreSession)->trigger();
    ASSERT_FALSE(Store().Items().empty());
    size_t withStatus = 0, users = 0;
    for (HttpItem* item : Store().Items()) {
        if (item->Status != kStatus) continue;
        ++withStatus;
        if (item->Url == firstUrl && item->BookmarkComment == "mine") {
            ++users;
            continue;
        }
        EXPECT_EQ(item->BookmarkComment, kComment) << item->Url;
    }
    EXPECT_EQ(users, 1u);
    EXPECT_GT(withStatus, 4u);
    EXPECT_EQ(Store().BookmarkedItems().size(), withStatus);
}

}  // namespace
