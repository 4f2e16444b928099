// The pattern grids of the rule editors: the escaped cell texts come back exactly as stored, the
// rows a user types into, and the " ... " button handing a row to the Regex Tester and back.
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

#include "../ui/test_frame_support.h"
#include "RuleGrid.h"

namespace {

using RuleGridTest = FrameTest;

// Texts as they are stored in rules, each with what its cell shows.
struct Shown {
    const char* name;
    std::string stored;
    std::string cell;
};

const std::vector<Shown>& StoredTexts() {
    static const std::vector<Shown> texts = {
        {"plain pattern", "^GET.+/a\\.b.+HTTP/", "^GET.+/a\\.b.+HTTP/"},
        {"line break and carriage return", "Server: x\r\nVia: y", "Server: x\\r\\nVia: y"},
        {"tab", "a\tb", "a\\tb"},
        {"an escaped backslash before t (a Windows path)", "C:\\\\temp", "C:\\\\\\\\temp"},
        {"backslash and t as two characters", "\\t", "\\\\t"},
        {"backslash before a real tab", "\\\t", "\\\\\\t"},
        {"three backslashes before n", "\\\\\\n", "\\\\\\\\\\\\n"},
        {"backslash before a real line feed", "x\\\ny", "x\\\\\\ny"},
        {"regex escapes other than r n t", "\\d+\\.\\s\\\\.", "\\d+\\.\\s\\\\."},
        {"trailing backslash", "abc\\", "abc\\"},
        {"only backslashes", "\\\\\\", "\\\\\\"},
        {"letters r n t alone", "rnt", "rnt"},
        {"utf-8",
         "Host:.*b\xC3\xBC"
         "cher\\.de",
         "Host:.*b\xC3\xBC"
         "cher\\.de"},
        {"empty", "", ""},
    };
    return texts;
}

TEST(RuleGridEscaping, EscapeAndUnescapeAreExactInverses) {
    for (const Shown& t : StoredTexts()) {
        EXPECT_EQ(EscapeControlChars(t.stored), t.cell) << t.name;
        EXPECT_EQ(UnescapeControlChars(t.cell), t.stored) << t.name;
        EXPECT_EQ(UnescapeControlChars(EscapeControlChars(t.stored)), t.stored) << t.name;
    }
    // Every string over a small alphabet of the characters that interact, up to length 5.
    const std::string alphabet = std::string("\\rnt\r\n\tx");
    std::vector<std::string> texts = {""};
    for (int length = 0; length < 5; ++length) {
        std::vector<std::string> longer;
        for (const std::string& text : texts)
            for (char c : alphabet) longer.push_back(text + c);
        for (const std::string& text : longer)
            ASSERT_EQ(UnescapeControlChars(EscapeControlChars(text)), text)
                << "round trip of " << EscapeControlChars(text);
        texts = std::move(longer);
    }
}

TEST(RuleGridEscaping, WhatAUserTypesInACell) {
    struct Typed {
        const char* typed;
        const char* stored;
    };
    const Typed cases[] = {
        {"\\n", "\n"},         // backslash and n is a line feed
        {"\\r\\n", "\r\n"},    // the modifier's header break
        {"\\\\t", "\\t"},      // backslash and t as two characters, which could not be typed
        {"\\d{3}", "\\d{3}"},  // a regex escape stays as typed
        {"\\\\.", "\\\\."},    // an escaped backslash before any other character too
        {"a\\", "a\\"},
    };
    for (const Typed& c : cases) EXPECT_EQ(UnescapeControlChars(c.typed), c.stored) << c.typed;
}

TEST_F(RuleGridTest, EveryStoredPatternComesBackUnchangedAfterAnEdit) {
    RuleGridWidget grid;
    SetupRuleGridColumns(&grid, true);
    MatchList stored;
    for (const Shown& t : StoredTexts())
        if (!t.stored.empty()) stored.push_back({t.stored, t.stored + "|value"});
    FillRuleGrid(&grid, stored, true);
    ASSERT_EQ(grid.rowCount(), static_cast<int>(stored.size()) + 10);
    for (size_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ(grid.item(static_cast<int>(i), 0)->text().toStdString(),
                  EscapeControlChars(stored[i].Regex));
    MatchList read;
    ReadRuleGrid(&grid, read, true);
    ASSERT_EQ(read.size(), stored.size());
    for (size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(read[i].Regex, stored[i].Regex) << i;
        EXPECT_EQ(read[i].Value, stored[i].Value) << i;
    }
    // A second opening and OK: still the same.
    FillRuleGrid(&grid, read, true);
    MatchList again;
    ReadRuleGrid(&grid, again, true);
    ASSERT_EQ(again.size(), stored.size());
    for (size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(again[i].Regex, stored[i].Regex) << i;
}

TEST_F(RuleGridTest, TenEmptyRowsToTypeIntoAndClearedRowsDropped) {
    RuleGridWidget grid;
    SetupRuleGridColumns(&grid, false);
    EXPECT_EQ(grid.columnCount(), 1);
    EXPECT_EQ(grid.horizontalHeaderItem(0)->text(), "Regex");
    EXPECT_FALSE(grid.horizontalHeader()->sectionsMovable());
    EXPECT_FALSE(grid.isSortingEnabled());
    FillRuleGrid(&grid, {{"a", ""}, {"b", ""}, {"c", ""}}, false);
    ASSERT_EQ(grid.rowCount(), 13);

    // Typing into all ten empty rows gives thirteen patterns; the next opening offers ten more.
    grid.resize(300, 600);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    for (int row = 3; row < 13; ++row) {
        grid.setCurrentCell(row, 0);
        grid.editItem(grid.item(row, 0));
        auto* editor = qobject_cast<QLineEdit*>(grid.focusWidget());
        ASSERT_NE(editor, nullptr) << row;
        QTest::keyClicks(editor, QStringLiteral("p%1").arg(row));
        QTest::keyClick(editor, Qt::Key_Return);
    }
    MatchList read;
    ReadRuleGrid(&grid, read, false);
    ASSERT_EQ(read.size(), 13u);
    EXPECT_EQ(read[12].Regex, "p12");
    FillRuleGrid(&grid, read, false);
    EXPECT_EQ(grid.rowCount(), 23);

    // A cleared Regex cell removes its pattern, also when its Value still holds text.
    RuleGridWidget two;
    SetupRuleGridColumns(&two, true);
    EXPECT_EQ(two.horizontalHeaderItem(1)->text(), "Value");
    FillRuleGrid(&two, {{"keep", "1"}, {"drop", "2"}, {"last", "3"}}, true);
    two.item(1, 0)->setText(QString());
    two.item(4, 1)->setText("value without a pattern");
    ReadRuleGrid(&two, read, true);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].Regex, "keep");
    EXPECT_EQ(read[1].Regex, "last");
    EXPECT_EQ(read[1].Value, "3");
}

TEST_F(RuleGridTest, AnEditStillOpenInACellIsRead) {
    RuleGridWidget grid;
    SetupRuleGridColumns(&grid, false);
    FillRuleGrid(&grid, {}, false);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.setCurrentCell(0, 0);
    grid.editItem(grid.item(0, 0));
    auto* editor = qobject_cast<QLineEdit*>(grid.focusWidget());
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "typed\\tbut not confirmed");
    MatchList read;
    ReadRuleGrid(&grid, read, false);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].Regex, "typed\tbut not confirmed");
}

TEST_F(RuleGridTest, TheButtonHandsTheRowToTheTesterAndTakesBackItsPatterns) {
    RuleGridWidget grid;
    SetupRuleGridColumns(&grid, true);
    FillRuleGrid(&grid, {{"a\tb", "x"}}, true);
    QObject::connect(&grid, &RuleGridWidget::ButtonClicked,
                     [&](int row) { OnRuleGridNotify(&grid, true, TestRequestHeader, row); });
    grid.resize(400, 400);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    auto click = [&](int row) {
        const QRect r = grid.ButtonRect(row);
        ASSERT_EQ(r.width(), RuleGridWidget::kButtonWidth);
        ASSERT_GT(r.left(), grid.columnViewportPosition(1)) << "in the last column";
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, r.center());
    };

    // No tester yet: the button opens nothing and changes nothing.
    SetRegexTesterRunner(nullptr);
    click(0);
    EXPECT_EQ(grid.item(0, 0)->text(), "a\\tb");

    struct Seen {
        int testWhat;
        std::string regex, replace;
        bool hadReplace;
    };
    std::vector<Seen> seen;
    bool confirm = false;
    SetRegexTesterRunner([&](QWidget*, int testWhat, std::string& regex, std::string* replace) {
        seen.push_back({testWhat, regex, replace ? *replace : "", replace != nullptr});
        regex = "tested\\d";
        if (replace) *replace = "new value";
        return confirm;
    });
    click(0);  // cancelled: the row stays as it was
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].testWhat, TestRequestHeader);
    EXPECT_EQ(seen[0].regex, "a\\tb") << "the tester gets the text as the cell shows it";
    EXPECT_EQ(seen[0].replace, "x");
    EXPECT_TRUE(seen[0].hadReplace);
    EXPECT_EQ(grid.item(0, 0)->text(), "a\\tb");
    EXPECT_EQ(grid.item(0, 1)->text(), "x");

    confirm = true;
    click(3);  // an empty row: empty patterns in, the tester's out
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].regex, "");
    EXPECT_EQ(grid.item(3, 0)->text(), "tested\\d");
    EXPECT_EQ(grid.item(3, 1)->text(), "new value");
    EXPECT_EQ(grid.item(0, 0)->text(), "a\\tb");

    // A click on the cell beside the button edits nothing and opens no tester.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      grid.visualRect(grid.model()->index(0, 0)).center());
    EXPECT_EQ(seen.size(), 2u);
    SetRegexTesterRunner(nullptr);
}

}  // namespace
