// The Regex Tester on a real capture: what it says for a table of patterns (groups, no match, an
// invalid pattern, a runaway pattern stopped by the regex engine's limits), the replacement, and
// that only the pattern, never the tested text, is unescaped.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include "../support/qt_test_support.h"
#include "HarReader.h"
#include "HttpItem.h"
#include "Regex.h"
#include "RegexTesterDlg.h"
#include "RuleGrid.h"
#include "seams/FocusedItem.h"
#include "test_frame_support.h"

namespace {

using RegexTesterTest = FrameTest;

// The first transaction of a real capture, with its request header and response body.
struct RealTransaction {
    HttpItem item;
    RealTransaction() {
        HarContents har =
            ReadHarFile(std::string(TW_SHARED_DATA_DIR) + "/har/arcelormittal.com.har");
        EXPECT_TRUE(har.Ok) << har.Error;
        if (har.Transactions.empty()) return;
        const ReplayTransaction& t = har.Transactions.front();
        item.RequestHeader = t.RequestHeader;
        item.ResponseHeader = t.ResponseHeader;
        ContentPacket& packet =
            item.ResponseContent.emplace_back(static_cast<int32_t>(t.ResponseBody.size()));
        std::copy(t.ResponseBody.begin(), t.ResponseBody.end(), packet.Data());
    }
};

QStringList GroupTexts(const CRegexTesterDlg& tester) {
    QStringList texts;
    for (int i = 0; i < tester.Groups()->count(); ++i) texts << tester.Groups()->item(i)->text();
    return texts;
}

TEST_F(RegexTesterTest, ResultsForATableOfPatternsOnARealCapture) {
    RealTransaction real;
    ASSERT_FALSE(real.item.RequestHeader.empty());
    CRegexTesterDlg tester([&] { return &real.item; });
    tester.TestWhat = TestRequestHeader;
    tester.InitDialog();
    // The edit shows line ends as "\n"; what is tested is the transaction's own text.
    EXPECT_EQ(tester.InputEdit()->toPlainText(),
              QString::fromStdString(real.item.RequestHeader).remove('\r'));
    EXPECT_TRUE(tester.InputEdit()->isReadOnly());

    struct Case {
        const char* name;
        int source;
        const char* pattern;  // as a grid cell shows it
        const char* result;
        QStringList groups;
    };
    const std::string longRun = std::string(30000, 'a') + "!";
    const Case cases[] = {
        {"empty pattern", TestRequestHeader, "", "No Data", {}},
        {"case-insensitive start", TestRequestHeader, "^get", "Success", {"0: GET"}},
        {"groups",
         TestRequestHeader,
         "^(\\w+) (/\\S*) (HTTP)",
         "Success",
         {"0: GET / HTTP", "1: GET", "2: /", "3: HTTP"}},
        {"optional group without part",
         TestRequestHeader,
         "^GET(X)?",
         "Success",
         {"0: GET", "1: (no part in the match)"}},
        {"line break escaped as in the grids",
         TestRequestHeader,
         "\\r\\nHost: www",
         "Success",
         {"0: \r\nHost: www"}},
        {"no match", TestRequestHeader, "^POST", "Not Found", {}},
        {"a redirect has no body", TestResponseContent, "<title>", "No Data", {}},
        {"status line",
         TestResponseHeader,
         "^HTTP/1\\.1 (\\d+)",
         "Success",
         {"0: HTTP/1.1 301", "1: 301"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tester.SourceCombo()->setCurrentIndex(c.source);
        tester.PatternEdit()->setText(QString::fromUtf8(c.pattern));
        EXPECT_EQ(tester.MatchResult()->text(), c.result);
        EXPECT_EQ(GroupTexts(tester), c.groups);
    }

    // An invalid pattern is "Not Found", with the engine's reason in place of the groups.
    tester.SourceCombo()->setCurrentIndex(TestRequestHeader);
    tester.PatternEdit()->setText("(");
    EXPECT_EQ(tester.MatchResult()->text(), "Not Found");
    ASSERT_EQ(tester.Groups()->count(), 1);
    EXPECT_EQ(tester.Groups()->item(0)->text().toStdString(), Regex("(").Error());

    // A runaway pattern ends within the engine's limits as "Not Found", on the user's own text.
    tester.SourceCombo()->setCurrentIndex(TestCustomText);
    EXPECT_FALSE(tester.InputEdit()->isReadOnly());
    EXPECT_TRUE(tester.InputEdit()->toPlainText().isEmpty());
    tester.InputEdit()->setPlainText(QString::fromStdString(longRun));
    tester.PatternEdit()->setText("^(a+)+$");
    EXPECT_EQ(tester.MatchResult()->text(), "Not Found");
    // ...and says why, unlike a pattern that simply is not there.
    ASSERT_EQ(tester.Groups()->count(), 1);
    EXPECT_TRUE(tester.Groups()->item(0)->text().contains("too much work"));
    tester.PatternEdit()->setText("absent");
    EXPECT_EQ(tester.MatchResult()->text(), "Not Found");
    EXPECT_EQ(tester.Groups()->count(), 0);
}

TEST_F(RegexTesterTest, ReplacementAndOnlyThePatternIsUnescaped) {
    RealTransaction real;
    CRegexTesterDlg tester([&] { return &real.item; });
    tester.TestWhat = TestRequestHeader;
    tester.Pattern = "(User-Agent:).*(?=\\r\\n)";
    tester.ReplacePattern = "$1 X";
    tester.InitDialog();
    ASSERT_EQ(tester.MatchResult()->text(), "Success");
    const std::string replaced = tester.ReplaceResult()->toPlainText().toStdString();
    EXPECT_NE(replaced.find("User-Agent: X\n"), std::string::npos);
    EXPECT_EQ(replaced.find("Mozilla"), std::string::npos) << "the agent's own text is replaced";
    EXPECT_NE(replaced.find("Host: www.arcelormittal.com"), std::string::npos);

    // An empty replacement shows nothing; an invalid pattern shows the text unchanged.
    tester.ReplaceEdit()->clear();
    EXPECT_TRUE(tester.ReplaceResult()->toPlainText().isEmpty());
    tester.ReplaceEdit()->setText("y");
    tester.PatternEdit()->setText("(");
    EXPECT_EQ(tester.ReplaceResult()->toPlainText(),
              QString::fromStdString(real.item.RequestHeader).remove('\r'));

    // The user's text holds a backslash and a t; the pattern, in the grids' form, matches exactly
    // those two characters. Unescaping the text too would turn them into a tab and miss.
    tester.SourceCombo()->setCurrentIndex(TestCustomText);
    tester.InputEdit()->setPlainText("C:\\temp");
    tester.PatternEdit()->setText(QString::fromStdString(EscapeControlChars("C:\\\\temp")));
    EXPECT_EQ(tester.MatchResult()->text(), "Success");

    // OK hands the patterns back as the fields show them.
    tester.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tester));
    ASSERT_TRUE(testsupport::ClickDialogButton(&tester, QDialogButtonBox::Ok));
    EXPECT_EQ(tester.Pattern, EscapeControlChars("C:\\\\temp"));
    EXPECT_EQ(tester.ReplacePattern, "y");
    EXPECT_EQ(tester.TestWhat, TestCustomText);
}

// A main window as the tester meets it: any top-level widget that answers for the focused item.
class FocusedWindow final : public QWidget, public FocusedItemSource {
public:
    explicit FocusedWindow(HttpItem* item) : m_item(item) {}
    HttpItem* GetSelectedItem() const override { return m_item; }

private:
    HttpItem* m_item;
};

// Opened from a rule editor, the tester tests the transaction focused in the main window, which
// it finds among the top-level widgets; without one it has no transaction and says so.
TEST_F(RegexTesterTest, OpenedFromAnEditorItTestsTheMainWindowsFocusedTransaction) {
    RealTransaction real;
    ASSERT_FALSE(real.item.RequestHeader.empty());
    for (bool withWindow : {true, false}) {
        SCOPED_TRACE(withWindow ? "a main window" : "no main window");
        std::unique_ptr<FocusedWindow> window;
        if (withWindow) {
            window = std::make_unique<FocusedWindow>(&real.item);
            window->show();
        }
        QString shown;
        bool seen = false;
        // The tester is modal: it is read and closed from the loop it runs.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* tester = qobject_cast<CRegexTesterDlg*>(QApplication::activeModalWidget());
            if (!tester || seen) return;
            seen = true;
            shown = tester->InputEdit()->toPlainText();
            tester->PatternEdit()->setText("^GET");
            testsupport::ClickDialogButton(tester, QDialogButtonBox::Ok);
        });
        poll.start(10);
        std::string regex = "^POST";
        const bool accepted = RunRegexTester(nullptr, TestRequestHeader, regex, nullptr);
        poll.stop();
        ASSERT_TRUE(seen);
        EXPECT_TRUE(accepted);
        EXPECT_EQ(regex, "^GET");
        if (withWindow) {
            EXPECT_EQ(shown, QString::fromStdString(real.item.RequestHeader).remove('\r'));
        } else
            EXPECT_TRUE(shown.isEmpty()) << shown.toStdString();
    }
}

}  // namespace
