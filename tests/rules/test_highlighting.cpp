// Row highlighting: the comparisons of a rule, which cell of a row a rule colours, the rows of
// both grids following an edit of the rules at once, and the highlighting rule editor.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include "../support/qt_test_support.h"
#include "CaptureStore.h"
#include "HighlightingDlg.h"
#include "HighlightingRuleDlg.h"
#include "RealTimeChartViewer.h"
#include "SettingsSender.h"
#include "app_test_support.h"
#include "features/RulePanes.h"
#include "frame/FrameCapture.h"
#include "frame/FrameIds.h"
#include "frame/MainFrame.h"
#include "grid/GridStream.h"
#include "grid/GridStructure.h"
#include "grid/RowHighlighting.h"
#include "kit/dockpane.h"
#include "kit/ribboncommands.h"
#include "kit/theme.h"
#include "pane/PaneBaseGridDlg.h"
#include "pane/PaneToolsBase.h"
#include "rule_editor_test_support.h"
#include "test_frame_support.h"

namespace {

using apptest::FakePrompter;

TEST(HighlightComparisons, EveryKindAtItsBoundaries) {
    struct Case {
        const char* t;
        const char* a;
        const char* b;
        int code;
        bool holds;
    };
    const Case cases[] = {
        // Is Same: whole text, ASCII case folded.
        {"OK", "ok", "", kIsSame, true},
        {"OK!", "ok", "", kIsSame, false},
        {"", "", "", kIsSame, false},
        // Starts With.
        {"200 OK", "2", "", kStartsWith, true},
        {"2", "200", "", kStartsWith, false},
        {"x200", "2", "", kStartsWith, false},
        // Ends With: the end, also when the value occurs earlier too.
        {"a.js", ".js", "", kEndsWith, true},
        {"a.js.js", ".js", "", kEndsWith, true},
        {"A.JS", ".js", "", kEndsWith, true},
        {"js", ".js", "", kEndsWith, false},
        {"a.json", ".js", "", kEndsWith, false},
        // Contains.
        {"text/HTML; charset", "html", "", kContains, true},
        {"text/plain", "html", "", kContains, false},
        {"abc", "", "", kContains, false},
        // Bytes of 0x80 and above compare exactly.
        {"b\xC3\xBC"
         "cher.de",
         "\xC3\xBC", "", kContains, true},
        {"\xC3\xBC"
         "ber",
         "\xC3\xBC", "", kStartsWith, true},
        {"na\xC3\xAF"
         "ve",
         "NA\xC3\xAF"
         "VE",
         "", kIsSame, true},
        {"\xC3\x9C", "\xC3\xBC", "", kIsSame, false},  // no case folding beyond ASCII
        // Numbers: the leading number, rounded to three decimals; Less and Bigger are strict.
        {"404 Not Found", "404", "", kIsEqual, true},
        {"1.000", "1", "", kIsEqual, true},
        {"1.0004", "1", "", kIsEqual, true},
        {"0.999", "1", "", kIsLessThan, true},
        {"1.000", "1", "", kIsLessThan, false},
        {"1.001", "1", "", kIsBiggerThan, true},
        {"1.000", "1", "", kIsBiggerThan, false},
        {"abc", "1", "", kIsLessThan, true},  // no number reads as 0
        {"-2", "-1", "", kIsLessThan, true},
        {"1.000", "1", "2", kIsBetween, true},
        {"1.500", "1", "2", kIsBetween, true},
        {"2.000", "1", "2", kIsBetween, true},
        {"0.999", "1", "2", kIsBetween, false},
        {"2.001", "1", "2", kIsBetween, false},
        {" 200", "200", "", kIsEqual, true},
        // An empty cell (no speed without a duration, no status yet) has no number to compare.
        {"", "5", "", kIsLessThan, false},
        {"", "0", "", kIsEqual, false},
        {"", "-1", "", kIsBiggerThan, false},
        {"", "-1", "1", kIsBetween, false},
        // Codes outside the table never hold.
        {"x", "x", "", 8, false},
        {"x", "x", "", -1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareByExpression(c.t, c.a, c.b, c.code), c.holds)
            << "'" << c.t << "' code " << c.code << " '" << c.a << "' '" << c.b << "'";
}

HighlightRule Rule(int column, int expression, const char* val1, int color, int bold = 0) {
    HighlightRule rule;
    rule.Name = "r";
    rule.Column = column;
    rule.Expression = expression;
    rule.Val1 = val1;
    rule.Color = color;
    rule.Bold = bold;
    return rule;
}

TEST(RowHighlighterTest, WhichRuleColoursWhichCell) {
    HttpItem item;
    item.RequestHeader = "GET / HTTP/1.1\r\nHost: a.b\r\n\r\n";
    item.ResponseHeader = "HTTP/1.1 404 Not Found\r\nServer: x\r\n\r\n";
    HighlightRule header = Rule(COLUMN_URL, 1, "\\nserver: X", 0x00FF00);
    header.UseRegex = 1;
    HighlightRule broken = Rule(COLUMN_METHOD, 0, "(", 0x0000FF);
    broken.UseRegex = 1;
    HighlightRule off = Rule(COLUMN_URL, kContains, "a", 0x123456);
    off.Enabled = 0;
    RowHighlighter h;
    h.SetRules({Rule(COLUMN_URL, kContains, "a", 0xFF0000),
                Rule(COLUMN_URL, kContains, "b", 0x0000FF, 1), header, broken, off,
                Rule(COLUMN_STATUS, kStartsWith, "4", 0x00AA00)});

    // The last matching rule on a column decides: the response header rule.
    CellHighlight url = h.CellStyle(item, COLUMN_URL, "http://a.b/");
    EXPECT_TRUE(url.Set);
    EXPECT_EQ(url.Color, 0x00FF00);
    EXPECT_FALSE(url.Bold);
    EXPECT_FALSE(h.CellStyle(item, COLUMN_METHOD, "GET").Set) << "an invalid pattern never matches";
    EXPECT_FALSE(h.CellStyle(item, COLUMN_DOMAIN, "a.b").Set) << "no rule names the column";
    EXPECT_FALSE(h.MayStyle(COLUMN_DOMAIN));
    EXPECT_EQ(h.CellStyle(item, COLUMN_STATUS, "404").Color, 0x00AA00);
    // A failed connection shows its status red and bold over every rule.
    item.ConnectionFailed = 1;
    const CellHighlight failed = h.CellStyle(item, COLUMN_STATUS, "404");
    EXPECT_EQ(failed.Color, RowHighlighter::kFailedColor);
    EXPECT_TRUE(failed.Bold);
    // The header rule takes the request header with Expression 0.
    header.Expression = 0;
    h.SetRules({header});
    EXPECT_FALSE(h.CellStyle(item, COLUMN_URL, "").Set);
}

// The built-in rules colour the traffic of the accounts that stand for the machine here, not of
// the people using it.
TEST(RowHighlighterTest, TheBuiltInRulesMarkTheMachinesAccounts) {
    AppSettings settings;
    settings.Reset();
    RowHighlighter h;
    h.SetRules(settings.Highlights);
    HttpItem item;
    const struct {
        const char* user;
        bool marked;
    } cases[] = {
        {"root", true},
        {"ROOT", true},
        {"nobody", true},
        {"_apt", true},
        {"alice", false},
        {"rooted", false},
        {"", false},
        // The Windows accounts' names are nobody's here.
        {"system", false},
        {"local service", false},
    };
    for (const auto& c : cases) {
        const CellHighlight style = h.CellStyle(item, COLUMN_USER, c.user);
        EXPECT_EQ(style.Set, c.marked) << c.user;
        if (c.marked) {
            EXPECT_EQ(style.Color, 0x804000) << c.user;
        }
    }
}

// ---------------------------------------------------------------------------------------------

using ruletest::ClickOk;

QTimer* WhenEditorOpens(std::function<void(CHighlightingRuleDlg*)> act) {
    return ruletest::WhenEditorOpens<CHighlightingRuleDlg>(std::move(act));
}

QColor Foreground(CGridControl* grid, uint32_t id, int columnId) {
    const ReportModel& model = grid->Grid->Model();
    const QModelIndex index =
        model.IndexOfRecord(grid->FindRow(id), model.ColumnIndexById(columnId));
    return model.data(index, Qt::ForegroundRole).value<QColor>();
}

bool IsBold(CGridControl* grid, uint32_t id, int columnId) {
    const ReportModel& model = grid->Grid->Model();
    const QModelIndex index =
        model.IndexOfRecord(grid->FindRow(id), model.ColumnIndexById(columnId));
    return model.data(index, Qt::FontRole).value<QFont>().bold();
}

TEST_F(FrameTest, EditingARuleRecoloursTheRowsOfBothGridsAtOnce) {
    qputenv("PROGRAMDATA", m_profileDir.path().toUtf8());
    SetSettingsRecordWriter([](int, const void*, DWORD) -> BOOL { return TRUE; });
    RegisterRulePanes();
    FakePrompter prompter;
    m_settings.Highlights = {Rule(COLUMN_STATUS, kStartsWith, "2", 0x327D00)};
    auto frame = MakeFrame();
    frame->resize(1400, 900);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    CaptureStore& store = frame->Store();
    TransactionTimes times;
    times.ConnectStart = 1000;
    const char* statuses[] = {"200 OK", "404 Not Found", "204 No Content"};
    for (uint32_t id = 1; id <= 3; ++id) {
        store.OnRequestHeader(id, "u", "app", 1, 1, "1.2.3.4:80",
                              "http://a.b/" + std::to_string(id),
                              "GET / HTTP/1.1\r\nHost: a.b\r\n\r\n", 0, 0, times);
        store.OnResponseHeader(id, statuses[id - 1],
                               std::string("HTTP/1.1 ") + statuses[id - 1] + "\r\n\r\n", 0, 0,
                               times);
    }
    ASSERT_TRUE(PumpUntil(
        [&] {
            return store.PendingNewCount() == 0 && store.PendingChangedCount() == 0 &&
                   !frame->Capture()->PlacingRows();
        }));
    CGridControl* grids[] = {frame->StreamGrid(), frame->StructureGrid()};
    for (CGridControl* grid : grids) {
        ASSERT_NE(grid->FindRow(1), CGridControl::kNoRow);
        EXPECT_EQ(Foreground(grid, 1, COLUMN_STATUS), QColor(0x00, 0x7D, 0x32));
        EXPECT_FALSE(Foreground(grid, 2, COLUMN_STATUS).isValid()) << "404 keeps the view's colour";
        EXPECT_FALSE(Foreground(grid, 1, COLUMN_METHOD).isValid()) << "only the rule's column";
    }

    // The user edits the rule in the Highlight Rules pane: "4", red, bold.
    frame->Commands()->Action(33375)->trigger();
    DockPane* dock = frame->Pane(CHighlightingDlg::kPaneId);
    ASSERT_TRUE(PumpUntil([&] { return dock->HasWindow() && dock->isVisible(); }));
    auto* pane = dynamic_cast<CPaneToolsBase<CHighlightingDlg>*>(dock->widget());
    ASSERT_NE(pane, nullptr);
    WhenEditorOpens([](CHighlightingRuleDlg* editor) {
        editor->Value1Edit()->setText("4");
        editor->SetColor(0x0000FF);
        QTest::mouseClick(editor->BoldCheck(), Qt::LeftButton);
        ClickOk(editor);
    });
    RuleListWidget* list = pane->Dialog.List();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->ButtonRect(pane->Dialog.RuleRow(0), 0).center());
    ASSERT_EQ(m_settings.Highlights[0].Val1, "4");
    // No item changed, yet every row shows the new rule.
    EXPECT_EQ(store.PendingChangedCount(), 0u);
    for (CGridControl* grid : grids) {
        EXPECT_FALSE(Foreground(grid, 1, COLUMN_STATUS).isValid());
        EXPECT_FALSE(Foreground(grid, 3, COLUMN_STATUS).isValid());
        EXPECT_EQ(Foreground(grid, 2, COLUMN_STATUS), QColor(0xFF, 0, 0));
        EXPECT_TRUE(IsBold(grid, 2, COLUMN_STATUS));
    }

    // Unchecking the rule in the list takes the colour away again.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(list->header()->sectionViewportPosition(0) + 9,
                             list->visualItemRect(pane->Dialog.RuleRow(0)).center().y()));
    EXPECT_EQ(m_settings.Highlights[0].Enabled, 0);
    for (CGridControl* grid : grids) EXPECT_FALSE(Foreground(grid, 2, COLUMN_STATUS).isValid());
    frame.reset();
    SetSettingsRecordWriter(nullptr);
}

TEST(HighlightContrast, EveryBuiltInColourReadsOnEveryThemesRows) {
    ASSERT_GE(BuiltInHighlightColors().size(), 6u);
    int darkThemes = 0;
    for (int theme : {FrameId::CmdThemeWhite, FrameId::CmdThemeBlue, FrameId::CmdThemeSilver,
                      FrameId::CmdThemeBlack}) {
        const ThemeLook* look = FindThemeLook(theme);
        ASSERT_NE(look, nullptr) << theme;
        const QPalette palette = ThemePalette(*look);
        darkThemes += palette.color(QPalette::Base).lightness() < 128;
        for (int32_t color : BuiltInHighlightColors()) {
            const QColor stored = FromColorRef(color);
            const QColor shown = ReadableOnRows(stored, palette);
            for (auto role : {QPalette::Base, QPalette::AlternateBase}) {
                EXPECT_GE(ContrastRatio(shown, palette.color(role)), kReadableContrast)
                    << look->name.toStdString() << " " << stored.name().toStdString() << " on "
                    << palette.color(role).name().toStdString();
            }
            // A colour that already reads is left alone.
            if (ContrastRatio(stored, palette.color(QPalette::Base)) >= 5 &&
                ContrastRatio(stored, palette.color(QPalette::AlternateBase)) >= 5) {
                EXPECT_EQ(shown, stored) << look->name.toStdString();
            }
        }
    }
    // Without a dark theme the table would not test the colours that needed a change.
    EXPECT_EQ(darkThemes, 1);
    // The ratio itself: black on white is the whole range, a colour on itself none.
    EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(QColor(0x777777), QColor(0x777777)), 1.0, 1e-9);
}

TEST_F(FrameTest, OnTheBlackThemeBuiltInColoursReadAndAUsersColourStaysAsPicked) {
    const QPalette before = QApplication::palette();
    const int32_t sslGrey = 0x404040;  // the built-in "SSL Connections" colour
    ASSERT_TRUE(IsBuiltInHighlightColor(sslGrey));
    ASSERT_FALSE(IsBuiltInHighlightColor(0x333333));
    m_settings.Highlights = {Rule(COLUMN_URL, kStartsWith, "https://", sslGrey, 1),
                             Rule(COLUMN_STATUS, kStartsWith, "2", 0x333333)};
    auto frame = MakeFrame();
    frame->ApplyTheme(FrameId::CmdThemeBlack);
    CaptureStore& store = frame->Store();
    TransactionTimes times;
    times.ConnectStart = 1000;
    store.OnRequestHeader(1, "u", "app", 1, 1, "1.2.3.4:443", "https://a.b/",
                          "GET / HTTP/1.1\r\nHost: a.b\r\n\r\n", 0, 0, times);
    store.OnResponseHeader(1, "200 OK", "HTTP/1.1 200 OK\r\n\r\n", 0, 0, times);
    ASSERT_TRUE(PumpUntil(
        [&] { return store.PendingNewCount() == 0 && !frame->Capture()->PlacingRows(); }));
    CGridStream* grid = frame->StreamGrid();
    const QColor rows = grid->Grid->palette().color(QPalette::Base);
    ASSERT_LT(rows.lightness(), 128) << "the Black theme's rows are dark";
    const QColor url = Foreground(grid, 1, COLUMN_URL);
    ASSERT_TRUE(url.isValid());
    EXPECT_LT(ContrastRatio(FromColorRef(sslGrey), rows), 2.0) << "as stored it would not read";
    EXPECT_GE(ContrastRatio(url, rows), kReadableContrast) << url.name().toStdString();
    EXPECT_EQ(Foreground(grid, 1, COLUMN_STATUS), QColor(0x33, 0x33, 0x33));
    EXPECT_EQ(m_settings.Highlights[0].Color, sslGrey) << "the stored colour is not changed";
    frame.reset();
    QApplication::setPalette(before);
}

TEST_F(FrameTest, RulePanesAndTheSubmitterOpenAtAUsableSizeWithWholeTabCaptions) {
    qputenv("PROGRAMDATA", m_profileDir.path().toUtf8());
    SetSettingsRecordWriter([](int, const void*, DWORD) -> BOOL { return TRUE; });
    RegisterRulePanes();
    auto frame = MakeFrame();
    frame->resize(1600, 1000);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    // Every pane of the right-hand column, opened from the ribbon one after the other as a
    // user does; each must show what it is for at once.
    const struct {
        int command;
        int pane;
    } panes[] = {{33375, 1011}, {33373, 1012}, {32832, 1013}, {32845, 1015},
                 {32868, 1016}, {32841, 1017}, {32829, 1014}};
    for (const auto& p : panes) {
        SCOPED_TRACE(p.pane);
        frame->Commands()->Action(p.command)->trigger();
        DockPane* dock = frame->Pane(p.pane);
        ASSERT_TRUE(PumpUntil([&] { return dock->HasWindow() && dock->isVisible(); }));
        // The fit runs once the docking layout has placed the pane, some turns of the event
        // loop later: waited for, and a pane that never gets its size fails at the deadline.
        QWidget* window = dock->widget();
        CRealTimeChartViewer* meter = frame->Capture()->TrafficMeterWindow();
        ASSERT_NE(meter, nullptr);
        auto* list = window->findChild<RuleListWidget*>();
        const auto wanted = [&] {
            if (!list) return window->minimumSizeHint().height();
            const int row = list->topLevelItemCount() > 0 ? list->sizeHintForRow(0)
                                                          : list->fontMetrics().height() + 8;
            return 9 * row - 2;  // eight rules and the add row
        };
        const auto shown = [&] { return list ? list->viewport()->height() : window->height(); };
        PumpUntil([&] {
            return shown() >= wanted() && meter->height() >= FrameCapture::kMeterMinimumHeight;
        });
        EXPECT_GE(shown(), wanted()) << (list ? "eight rules and the add row" : "the whole form");
        EXPECT_GE(meter->height(), FrameCapture::kMeterMinimumHeight);
    }
    // Seven panes share one tab row: no caption is cut, each tab names its pane.
    int groupsSeen = 0;
    for (QTabBar* tabs : frame->findChildren<QTabBar*>(Qt::FindDirectChildrenOnly)) {
        if (!tabs->isVisible() || tabs->count() < 7) continue;
        ++groupsSeen;
        EXPECT_EQ(tabs->elideMode(), Qt::ElideNone);
        for (int i = 0; i < tabs->count(); ++i) {
            EXPECT_GE(tabs->tabRect(i).width(),
                      tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)))
                << tabs->tabText(i).toStdString();
            EXPECT_EQ(tabs->tabToolTip(i), tabs->tabText(i)) << i;
        }
    }
    EXPECT_EQ(groupsSeen, 1);
    frame.reset();
    SetSettingsRecordWriter(nullptr);
}

// ---------------------------------------------------------------------------------------------

class HighlightEditorTest : public ruletest::RuleEditorTest {};

TEST_F(HighlightEditorTest, ANewRuleAndTheControlsOfEachMode) {
    CHighlightingRuleDlg editor(1);
    editor.Name = "New Rule";
    Open(editor);
    EXPECT_EQ(editor.windowTitle(), "Add Rule");
    EXPECT_EQ(editor.ColumnCombo()->currentText(), "Status");
    EXPECT_EQ(editor.ColumnCombo()->count(), 11);
    EXPECT_EQ(editor.ExpressionCombo()->currentText(), "Starts With");
    EXPECT_FALSE(editor.BoldCheck()->isChecked());
    EXPECT_FALSE(editor.UseRegexCheck()->isChecked());
    EXPECT_FALSE(editor.Value2Edit()->isVisible());
    EXPECT_FALSE(editor.TestButton()->isVisible());

    // "Is Between" shows the second value and the dash; another expression hides them.
    editor.ExpressionCombo()->setCurrentIndex(7);
    emit editor.ExpressionCombo()->activated(7);
    EXPECT_TRUE(editor.Value2Edit()->isVisible());
    EXPECT_TRUE(editor.DashLabel()->isVisible());
    EXPECT_EQ(editor.ExpressionCombo()->currentIndex(), 7);
    editor.ExpressionCombo()->setCurrentIndex(3);
    emit editor.ExpressionCombo()->activated(3);
    EXPECT_FALSE(editor.Value2Edit()->isVisible());

    // Regex mode: Direction with Request Header, Regex and the Test button; and back.
    QTest::mouseClick(editor.UseRegexCheck(), Qt::LeftButton);
    EXPECT_EQ(editor.ExpressionLabel()->text(), "Direction:");
    EXPECT_EQ(editor.ExpressionCombo()->currentText(), "Request Header");
    EXPECT_EQ(editor.ValueLabel()->text(), "Regex:");
    EXPECT_TRUE(editor.TestButton()->isVisible());
    QTest::mouseClick(editor.UseRegexCheck(), Qt::LeftButton);
    EXPECT_EQ(editor.ExpressionLabel()->text(), "Expression:");
    EXPECT_EQ(editor.ExpressionCombo()->currentText(), "Is Same");

    editor.ColumnCombo()->setCurrentIndex(editor.ColumnCombo()->findText("URL"));
    editor.Value1Edit()->setText(".js");
    ClickOk(&editor);
    EXPECT_TRUE(prompter.shown.empty());
    HighlightRule out;
    editor.StoreTo(out);
    EXPECT_EQ(out.Column, COLUMN_URL);
    EXPECT_EQ(out.Expression, kIsSame);
    EXPECT_EQ(out.Color, 0x327D00);
    EXPECT_EQ(out.Val1, ".js");
}

TEST_F(HighlightEditorTest, OkRefusesARuleThatCouldNeverColourAnything) {
    // A stored column that is none of the list's: no entry selected.
    CHighlightingRuleDlg editor(0);
    editor.Name = "odd";
    editor.Column = 2;
    Open(editor);
    EXPECT_EQ(editor.ColumnCombo()->currentIndex(), -1);
    ClickOk(&editor);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, "Choose the column the rule colours.");
    EXPECT_TRUE(editor.isVisible());

    // A header rule whose pattern does not compile is refused with the engine's reason.
    prompter.shown.clear();
    editor.ColumnCombo()->setCurrentIndex(0);
    QTest::mouseClick(editor.UseRegexCheck(), Qt::LeftButton);
    editor.Value1Edit()->setText("(unbalanced");
    ClickOk(&editor);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_NE(prompter.shown[0].text.find(Regex("(unbalanced").Error()), std::string::npos);
    EXPECT_TRUE(editor.isVisible());

    prompter.shown.clear();
    editor.Value1Edit()->setText("\\nServer:");
    ClickOk(&editor);
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(editor.Column, COLUMN_STATUS);
    EXPECT_EQ(editor.UseRegex, 1);
}

}  // namespace
