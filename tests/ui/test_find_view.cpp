// The text view's Find dialog: opened from the view's Find command with the selected text, and
// searching down and up from every caret position, with and without a selection, in UTF-8 text.
#include <Qsci/qsciscintillabase.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "find/FindTextDlg.h"
#include "grid_test_support.h"
#include "views/SyntaxEditor.h"
#include "views/SyntaxKind.h"

namespace {

using B = QsciScintillaBase;

class FindTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        GridTestApp();
        CFindTextDlg::Install();
        m_editor = std::make_unique<CSyntaxEditor>();
        ASSERT_TRUE(m_editor->Create(nullptr, 1002));
        m_editor->Ctrl().SendScintilla(B::SCI_SETREADONLY, 1);
        m_editor->resize(600, 300);
        m_editor->show();
    }
    long Send(unsigned msg, unsigned long w = 0, long l = 0) {
        return m_editor->Ctrl().SendScintilla(msg, w, l);
    }
    std::pair<long, long> Selection() {
        return {Send(B::SCI_GETSELECTIONSTART), Send(B::SCI_GETSELECTIONEND)};
    }
    CFindTextDlg* OpenDialog() {
        m_editor->OnCommand(CSyntaxEditor::CmdFind);
        return m_editor->findChild<CFindTextDlg*>();
    }
    std::unique_ptr<CSyntaxEditor> m_editor;
};

TEST_F(FindTextTest, EveryCaretPositionBothWays) {
    // "ab" at 0, 3 and 6 of "ab ab ab" (8 bytes); then the same in UTF-8 with "é" (2 bytes).
    struct {
        const char* text;
        const char* pattern;
        std::vector<long> starts;  // where the hits begin
        long length;               // bytes of one hit
    } const texts[] = {
        {"ab ab ab", "AB", {0, 3, 6}, 2},
        {"\xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9",
         "\xC3\x89T\xC3\x89",
         {0, 6, 12},
         5},
    };
    for (const auto& t : texts) {
        m_editor->SetText(t.text, SyntaxPlain, false);
        CFindTextDlg* dialog = OpenDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->FindWhat->setText(QString::fromUtf8(t.pattern));
        const long length = Send(B::SCI_GETLENGTH);
        for (long caret = 0; caret <= length; ++caret) {
            // Carets inside a UTF-8 letter are not positions of the text.
            if (Send(B::SCI_POSITIONAFTER, Send(B::SCI_POSITIONBEFORE, caret)) != caret &&
                caret != 0) {
                continue;
            }
            // Nothing selected: Down finds a hit that begins at the caret itself.
            long down = -1;
            for (long s : t.starts) {
                if (s >= caret) {
                    down = s;
                    break;
                }
            }
            long up = -1;
            for (long s : t.starts) {
                if (s + t.length <= caret) up = s;
            }
            for (bool goingDown : {true, false}) {
                Send(B::SCI_GOTOPOS, static_cast<unsigned long>(caret));
                (goingDown ? dialog->Down : dialog->Up)->setChecked(true);
                const long expected = goingDown ? down : up;
                const bool found = dialog->Search();
                EXPECT_EQ(found, expected >= 0)
                    << t.text << " caret " << caret << (goingDown ? " down" : " up");
                if (found) {
                    EXPECT_EQ(Selection(), std::make_pair(expected, expected + t.length))
                        << t.text << " caret " << caret << (goingDown ? " down" : " up");
                } else {
                    EXPECT_EQ(Selection(), std::make_pair(caret, caret)) << "no hit moves nothing";
                }
            }
        }
        // With a hit selected, Down goes on after it and Up before it: each hit once, in order.
        dialog->Down->setChecked(true);
        Send(B::SCI_GOTOPOS, 0);
        for (long s : t.starts) {
            ASSERT_TRUE(dialog->Search());
            EXPECT_EQ(Selection().first, s);
        }
        EXPECT_FALSE(dialog->Search());
        dialog->Up->setChecked(true);
        for (auto s = t.starts.rbegin() + 1; s != t.starts.rend(); ++s) {
            ASSERT_TRUE(dialog->Search());
            EXPECT_EQ(Selection().first, *s);
        }
        EXPECT_FALSE(dialog->Search()) << "Up from the first hit finds nothing";
    }
}

TEST_F(FindTextTest, DialogTakesTheSelectionAndItsButtonsKeepOrGiveTheFocus) {
    m_editor->SetText("alpha Beta beta betamax", SyntaxPlain, false);
    Send(B::SCI_SETSEL, 6, 10);
    CFindTextDlg* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->FindWhat->text(), "Beta") << "the selected text";
    EXPECT_TRUE(dialog->Down->isChecked());
    dialog->MatchCase->setChecked(false);
    dialog->WholeWord->setChecked(true);
    QTest::mouseClick(dialog->FindButton, Qt::LeftButton);
    EXPECT_EQ(Selection(), std::make_pair(11L, 15L)) << "beta, not betamax";
    EXPECT_TRUE(dialog->isVisible()) << "Find leaves the dialog open";
    EXPECT_FALSE(dialog->Search()) << "betamax is not the whole word";
    dialog->MatchCase->setChecked(true);
    dialog->Up->setChecked(true);
    ASSERT_TRUE(dialog->Search());
    EXPECT_EQ(Selection(), std::make_pair(6L, 10L)) << "match case: Beta only";
    QTest::mouseClick(dialog->CancelButton, Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    // Find Next repeats the search while the dialog has a text; Up from the start: nothing.
    Send(B::SCI_GOTOPOS, 0);
    m_editor->OnCommand(CSyntaxEditor::CmdFindNext);
    EXPECT_EQ(Selection(), std::make_pair(0L, 0L));
    EXPECT_FALSE(dialog->isVisible()) << "no hit shows nothing";
    dialog->Down->setChecked(true);
    m_editor->OnCommand(CSyntaxEditor::CmdFindNext);
    EXPECT_EQ(Selection(), std::make_pair(6L, 10L));
    // Nothing selected: the dialog opens empty.
    Send(B::SCI_GOTOPOS, 0);
    EXPECT_EQ(OpenDialog()->FindWhat->text(), "");
}

}  // namespace
