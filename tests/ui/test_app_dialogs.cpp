// The message dialog's buttons and keys, the bookmark comment, the About box's dragging and its
// layout in dialog units, and the web-page host, driven on the offscreen platform without a modal
// loop.
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <map>

#include "../support/qt_test_support.h"
#include "AppSettings.h"
#include "app/AboutDlg.h"
#include "app/BackstagePageHelp.h"
#include "app/BookmarkDlg.h"
#include "app/DialogFontScaler.h"
#include "app/Explorer.h"
#include "app/MessageBoxDlg.h"
#include "app/ProductInfo.h"
#include "app_test_support.h"
#include "frame/FrameIds.h"
#include "frame/MainFrame.h"
#include "kit/ribbonbackstage.h"
#include "kit/ribbonbar.h"
#include "startup/MainWindowSeam.h"

using namespace apptest;

namespace {

// Each case builds a fresh dialog and performs one action. It then expects exactly one finished
// signal, the dialog hidden, and Result() equal to the case's id. Escape and closing cancel even
// when no Cancel button is shown.
TEST(MessageBoxDlg, ButtonsAndKeysEndTheDialogWithTheirResult) {
    App();
    const struct {
        const char* name;
        bool withCancel;
        std::function<void(CMessageBoxDlg&)> act;
        int expected;
    } cases[] = {
        {"OK button", true,
         [](CMessageBoxDlg& d) { QTest::mouseClick(d.OkButton(), Qt::LeftButton); }, IDOK},
        {"Cancel button", true,
         [](CMessageBoxDlg& d) { QTest::mouseClick(d.CancelButton(), Qt::LeftButton); }, IDCANCEL},
        {"Escape with Cancel", true, [](CMessageBoxDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); },
         IDCANCEL},
        {"Escape without Cancel still cancels", false,
         [](CMessageBoxDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, IDCANCEL},
        {"Enter takes the default OK", true,
         [](CMessageBoxDlg& d) { QTest::keyClick(&d, Qt::Key_Return); }, IDOK},
        {"closing the window cancels", false, [](CMessageBoxDlg& d) { d.close(); }, IDCANCEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMessageBoxDlg dialog(c.withCancel, kIconQuestion, "Sure?", nullptr);
        // Counting finished signals catches a dialog that ends twice or never.
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.show();
        // Keys and clicks only reach a window that has been exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        c.act(dialog);
        EXPECT_EQ(finished.count(), 1);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.Result(), c.expected);
    }
}

// Lays out a two-button dialog first, then a one-button dialog of the same size. This lets OK's
// right edge be compared with where Cancel ended.
TEST(MessageBoxDlg, LoneOkSitsWhereCancelWouldBe) {
    App();
    CMessageBoxDlg both(true, kIconWarning, "Two buttons", nullptr);
    both.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&both));
    const int cancelRight = both.CancelButton()->geometry().right();
    EXPECT_LT(both.OkButton()->geometry().right(), both.CancelButton()->geometry().left());

    CMessageBoxDlg alone(false, kIconWarning, "One button", nullptr);
    // The same size as the two-button dialog, so the button positions are comparable.
    alone.resize(both.size());
    alone.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&alone));
    EXPECT_FALSE(alone.CancelButton()->isVisible());
    EXPECT_TRUE(alone.OkButton()->isVisible());
    EXPECT_EQ(alone.OkButton()->geometry().right(), cancelRight);
    EXPECT_EQ(alone.TextLabel()->text(), "One button");
    EXPECT_EQ(alone.windowTitle(), "Tracewell");
}

// Kinds 0 and 12345 match no icon kind, and both must draw exactly the information icon.
TEST(MessageBoxDlg, IconFollowsTheKindAndUnknownKindsShowInformation) {
    App();
    // The dialog is built only to read its icon as an image, so icons can be compared pixel by
    // pixel.
    auto iconOf = [](int kind) {
        CMessageBoxDlg d(false, kind, "x", nullptr);
        return d.IconLabel()->pixmap().toImage();
    };
    const QImage info = iconOf(kIconInformation);
    ASSERT_FALSE(info.isNull());
    EXPECT_EQ(iconOf(0), info);
    EXPECT_EQ(iconOf(12345), info);
    // The offscreen style may draw several kinds alike; only the fallback is checked against them.
    EXPECT_FALSE(iconOf(kIconError).isNull());
}

TEST(MessageBoxDlg, TextIsShownAsPlainText) {
    App();
    // The label must show the tags as literal text, and the UTF-8 bytes must come out as the same
    // text decoded from UTF-8.
    CMessageBoxDlg d(false, kIconError, "<b>not bold</b> caf\xC3\xA9", nullptr);
    EXPECT_EQ(d.TextLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(d.TextLabel()->text(), QString::fromUtf8("<b>not bold</b> café"));
}

// Two rounds. OK stores the typed text in Comment; Escape rejects and leaves Comment empty even
// though text was typed.
TEST(BookmarkDlg, CommentIsTakenOnOkOnly) {
    App();
    {
        CBookmarkDlg dialog;
        EXPECT_EQ(dialog.windowTitle(), "Bookmark comment (optional)");
        EXPECT_TRUE(dialog.Comment.empty());
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClicks(dialog.CommentEdit(), "login ");
        // Typed text is ASCII only in Qt Test; the rest is put in as the user's input method would.
        dialog.CommentEdit()->insertPlainText(QString::fromUtf8("\xC3\xA9tape"));
        ASSERT_TRUE(testsupport::ClickDialogButton(&dialog, QDialogButtonBox::Ok));
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // Comment holds UTF-8, so it is compared with the same bytes that were inserted.
        EXPECT_EQ(dialog.Comment, "login \xC3\xA9tape");
    }
    {
        CBookmarkDlg dialog;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClicks(dialog.CommentEdit(), "dropped");
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_TRUE(dialog.Comment.empty());
    }
}

// Every text of a widget tree, to find a version shown anywhere in it.
QStringList LabelTexts(const QWidget& root) {
    QStringList texts;
    // findChildren searches recursively, so labels nested deeper in the tree count too.
    for (const QLabel* label : root.findChildren<QLabel*>()) texts << label->text();
    return texts;
}

// Checks the version functions, then that the About box and the Help page each show a label with
// that version. No label in either may contain "1.0".
TEST(ProgramVersion, EveryTextThatShowsItAgrees) {
    App();
    // One version, set in the build; the texts are those the user reads.
    EXPECT_EQ(GetProgramVersion(), "7.2");
    EXPECT_EQ(GetProductTitle(), "Tracewell 7.2");
    CAboutDlg about;
    EXPECT_TRUE(LabelTexts(about).contains("Tracewell v7.2"))
        << LabelTexts(about).join('|').toStdString();
    AppSettings settings;
    CBackstagePageHelp help(settings);
    EXPECT_TRUE(LabelTexts(help).contains("Version: 7.2"));
    // The casts give the initializer list a single element type so one loop covers both widgets.
    for (const QWidget* w : {static_cast<QWidget*>(&about), static_cast<QWidget*>(&help)}) {
        for (const QString& text : LabelTexts(*w)) {
            EXPECT_FALSE(text.contains("1.0")) << text.toStdString();
        }
    }
}

// Moves are sent as raw events with explicit global positions, because the box follows the
// cursor's global movement since the press.
TEST(AboutDlg, DraggingMovesByTheCursorsMovementAndAClickDoesNotMove) {
    App();
    CAboutDlg about;
    about.move(100, 100);
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    const QPoint start = about.pos();
    const QPoint grip(40, 120);

    // A press and release at the same point, with no movement in between, must leave the box where
    // it was.
    QTest::mousePress(&about, Qt::LeftButton, {}, grip);
    QTest::mouseRelease(&about, Qt::LeftButton, {}, grip);
    EXPECT_EQ(about.pos(), start) << "a click without movement moved the box";

    QTest::mousePress(&about, Qt::LeftButton, {}, grip);
    // A drag step: no button changed, left button held, the cursor one pixel to the right of the
    // press.
    QMouseEvent move1(QEvent::MouseMove, QPointF(grip + QPoint(1, 0)),
                      QPointF(about.mapToGlobal(grip + QPoint(1, 0))), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&about, &move1);
    EXPECT_EQ(about.pos(), start + QPoint(1, 0));
    // The window moved under the cursor; the offset still counts from the press.
    const QPoint global = about.mapToGlobal(grip) + QPoint(30, 20);
    // The window has already moved 1 to the right. So this global point lies 31 right and 20 down
    // of the press's global point, and the box must end at start plus (31, 20).
    QMouseEvent move2(QEvent::MouseMove, QPointF(about.mapFromGlobal(global)), QPointF(global),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&about, &move2);
    EXPECT_EQ(about.pos(), start + QPoint(31, 20));
    QTest::mouseRelease(&about, Qt::LeftButton, {}, about.mapFromGlobal(global));

    // After the release, moving does nothing.
    const QPoint after = about.pos();
    // No button is held now, so this move must not drag.
    QMouseEvent move3(QEvent::MouseMove, QPointF(10, 10),
                      QPointF(about.mapToGlobal(QPoint(10, 10)) + QPoint(50, 50)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&about, &move3);
    EXPECT_EQ(about.pos(), after);

    // OK ends the box as accepted.
    QTest::mouseClick(about.OkButton(), Qt::LeftButton);
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

// A dialog built as the program builds them: direct children carrying their control ids, in the
// order given.
struct ScaledDialog {
    QWidget dialog;
    std::map<int, QWidget*> controls;
    explicit ScaledDialog(std::initializer_list<int> ids) {
        for (int id : ids) {
            auto* w = new QLabel(QString::number(id), &dialog);
            // Every control starts at 1,1,5,5; the tests use that geometry to tell a control the
            // scaler did not place.
            w->setProperty("controlId", id);
            w->setGeometry(1, 1, 5, 5);
            controls[id] = w;
        }
    }
};

// Pixels of a dialog unit by the font's average character width and height, measured
// independently of the scaler.
QSize Units(const QFont& font) {
    // The width of the 52 letters, divided by 26 and then halved with rounding, is the average
    // character width rounded. For example, 338 pixels give (13 + 1) / 2 = 7.
    const QFontMetrics m(font);
    return {
        (m.horizontalAdvance("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") / 26 + 1) / 2,
        m.height()};
}

TEST(DialogFontScaler, PlacesTheDialogAndItsControlsInDialogUnitsOfTheTemplateFont) {
    App();
    // Template 7 has the font flag, 12 points, weight 700, italic and a named family. It measures
    // 200 by 100 dialog units and has two controls, each given as id, x, y, width, height.
    const DialogTemplateSet module = {{7,
                                       {true,
                                        12,
                                        700,
                                        true,
                                        "DejaVu Serif",
                                        200,
                                        100,
                                        {{11, 10, 20, 40, 12}, {12, 100, 80, 50, 14}}}}};
    // At 96, 144 and 192 dpi, 12 points become 16, 24 and 32 pixels. Sizes follow x times width
    // over 4 and y times height over 8, rounded.
    for (double dpi : {96.0, 144.0, 192.0}) {
        SCOPED_TRACE(dpi);
        ScaledDialog d({11, 12});
        DialogFontScaler scaler;
        scaler.ApplyDialogFont(module, &d.dialog, 7, dpi);
        ASSERT_TRUE(scaler.IsAttached());
        const QFont font = d.dialog.font();
        // 12 points at the resolution, rounded to whole pixels.
        EXPECT_EQ(font.pixelSize(), static_cast<int>(12 * dpi / 72 + 0.5));
        EXPECT_EQ(font.family(), "DejaVu Serif");
        EXPECT_EQ(font.weight(), QFont::Bold);
        EXPECT_TRUE(font.italic());
        const QSize u = Units(font);
        EXPECT_EQ(d.dialog.size(), QSize(static_cast<int>(200 * u.width() / 4.0 + 0.5),
                                         static_cast<int>(100 * u.height() / 8.0 + 0.5)));
        // For example, with units of 7 by 16 pixels, control 12 lands at (175, 160) with size 88
        // by 28.
        EXPECT_EQ(d.controls[12]->geometry(), QRect(static_cast<int>(100 * u.width() / 4.0 + 0.5),
                                                    static_cast<int>(80 * u.height() / 8.0 + 0.5),
                                                    static_cast<int>(50 * u.width() / 4.0 + 0.5),
                                                    static_cast<int>(14 * u.height() / 8.0 + 0.5)));
        // Child controls take the dialog's new font as well.
        EXPECT_EQ(d.controls[11]->font(), font);
    }
}

// Without the font flag, an 8-point default is used: 8 × 96 / 72 ≈ 10.67, so 11 pixels. The
// expected 13 and 16 pixels equal 10 and 12 points, so a negative size is read as its magnitude,
// with 65526 taken as a 16-bit -10. The shell dialog family resolves to the application's font
// family.
TEST(DialogFontScaler, TemplateFontFallsBackAndReadsNegativeSizes) {
    App();
    const struct {
        const char* name;
        DialogTemplate t;
        const char* family;
        int pixels;  // at 96 dots per inch
    } cases[] = {
        {"no set-font style: 8 point Tahoma",
         {false, 20, 700, true, "Serif", 10, 10, {}},
         "Tahoma",
         11},
        {"size stored as an unsigned negative",
         {true, 65526, 400, false, "Serif", 10, 10, {}},
         "Serif",
         13},
        {"size stored negative", {true, -12, 400, false, "Serif", 10, 10, {}}, "Serif", 16},
        {"the desktop's dialog font",
         {true, 9, 400, false, "MS Shell Dlg", 10, 10, {}},
         nullptr,
         12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QFont font = DialogTemplateFont(c.t, 96);
        EXPECT_EQ(font.family(), c.family ? QString(c.family) : QApplication::font().family());
        EXPECT_EQ(font.pixelSize(), c.pixels);
        // Weight and italic are checked only where the flag is off; there the template's 700 and
        // italic must be ignored.
        if (!c.t.hasFont) {
            EXPECT_EQ(font.weight(), QFont::Normal);
            EXPECT_FALSE(font.italic());
        }
    }
}

// Template controls are sought in order, each search starting after the child found last. The
// first control not found ends the layout.
TEST(DialogFontScaler, ControlsAreFoundInTemplateOrderUpToTheFirstMissing) {
    App();
    const struct {
        const char* name;
        std::initializer_list<int> children;
        std::vector<int> placed, untouched;
    } cases[] = {
        {"all present, in order", {1, 2, 3}, {1, 2, 3}, {}},
        {"a missing control ends the layout", {1, 3}, {1}, {3}},
        {"a control before the one found last is not searched for", {2, 1, 3}, {1}, {2, 3}},
        {"other children in between are passed over", {9, 1, 8, 2, 3}, {1, 2, 3}, {9, 8}},
    };
    const DialogTemplateSet module = {{5,
                                       {true,
                                        8,
                                        400,
                                        false,
                                        "Serif",
                                        100,
                                        100,
                                        {{1, 4, 8, 20, 8}, {2, 4, 24, 20, 8}, {3, 4, 40, 20, 8}}}}};
    // For example, with children 2, 1, 3, control 1 is found second. Control 2 is then sought only
    // after it and is not found, so 2 and 3 keep their marker geometry.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScaledDialog d(c.children);
        DialogFontScaler scaler;
        scaler.ApplyDialogFont(module, &d.dialog, 5, 96);
        for (int id : c.placed) EXPECT_NE(d.controls[id]->geometry(), QRect(1, 1, 5, 5)) << id;
        for (int id : c.untouched) EXPECT_EQ(d.controls[id]->geometry(), QRect(1, 1, 5, 5)) << id;
    }
}

// Restoring with nothing attached is a no-op. Applying twice still remembers the dialog's own
// font. An unknown template or a deleted dialog leaves the scaler detached.
TEST(DialogFontScaler, RestoreGivesBackTheFontTheDialogHad) {
    App();
    const DialogTemplateSet module = {
        {5, {true, 20, 400, false, "Serif", 100, 100, {{1, 4, 8, 20, 8}}}},
        {6, {true, 30, 400, false, "Serif", 100, 100, {{1, 4, 8, 20, 8}}}}};
    ScaledDialog d({1});
    QFont before("DejaVu Sans Mono");
    before.setPixelSize(9);
    d.dialog.setFont(before);
    DialogFontScaler scaler;
    scaler.RestoreDialogFont();  // not attached: nothing happens
    EXPECT_EQ(d.dialog.font(), before);

    scaler.ApplyDialogFont(module, &d.dialog, 5, 96);
    // Applying again first lets go of the first template: the font remembered is still the
    // dialog's own, not the first template's.
    scaler.ApplyDialogFont(module, &d.dialog, 6, 96);
    // Template 6 is 30 points: 30 × 96 / 72 = 40 pixels, showing that the second apply took
    // effect.
    EXPECT_EQ(d.dialog.font().pixelSize(), 40);
    scaler.RestoreDialogFont();
    EXPECT_FALSE(scaler.IsAttached());
    EXPECT_FALSE(scaler.CreatedFont().has_value());
    EXPECT_EQ(d.dialog.font(), before);
    EXPECT_EQ(d.controls[1]->font(), before);

    // A template the module lacks changes nothing.
    scaler.ApplyDialogFont(module, &d.dialog, 99, 96);
    EXPECT_FALSE(scaler.IsAttached());
    EXPECT_EQ(d.dialog.font(), before);

    // The dialog may go first.
    auto* gone = new ScaledDialog({1});
    scaler.ApplyDialogFont(module, &gone->dialog, 5, 96);
    delete gone;
    scaler.RestoreDialogFont();
    EXPECT_FALSE(scaler.IsAttached());
}

TEST(AboutDlg, IsLaidOutFromItsTemplateAtNinetySixDotsPerInch) {
    App();
    CAboutDlg about;
    ASSERT_TRUE(about.FontScaler().IsAttached());
    const QFont font = *about.FontScaler().CreatedFont();
    EXPECT_EQ(font.pixelSize(), 11);  // 8 points at 96 dots per inch
    const QSize u = Units(font);
    // The template measures 260 by 160 dialog units, converted with the same rule as the scaler
    // test.
    EXPECT_EQ(about.size(), QSize(static_cast<int>(260 * u.width() / 4.0 + 0.5),
                                  static_cast<int>(160 * u.height() / 8.0 + 0.5)));
    // Both controls lie inside the picture, OK in its bottom-right corner.
    const QRect inside = about.rect();
    EXPECT_TRUE(inside.contains(about.OkButton()->geometry()));
    // OK's left edge lies in the rightmost quarter of the box.
    EXPECT_GT(about.OkButton()->geometry().left(), inside.width() * 3 / 4);
    auto* title = about.findChild<QLabel*>("AboutTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(inside.contains(title->geometry()));
    // The title is at least as wide as its text, so nothing is cut off.
    EXPECT_GE(title->width(), QFontMetrics(title->font()).horizontalAdvance(title->text()));
    EXPECT_EQ(about.OkButton()->font(), font);
}

// Builds the real main window and switches themes through the ribbon's View tab. After each switch
// it checks the Help page's button style and flatness, and that its headings contrast with the
// page.
TEST(BackstagePageHelp, ButtonsFollowTheThemeChosenOnTheRibbon) {
    App();
    AppSettings settings;
    std::unique_ptr<QMainWindow> window = FrameMainWindowFactory()(settings);
    auto* frame = dynamic_cast<CMainFrame*>(window.get());
    ASSERT_NE(frame, nullptr);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    auto* ribbonTabs = frame->Ribbon()->findChild<QTabBar*>("RibbonTabs");
    // Closes the backstage, picks the theme on the View tab, then reopens the backstage with the
    // system button, so the page is seen after each switch.
    const auto chooseTheme = [&](int id) {
        frame->Backstage()->Close();
        QTest::mouseClick(ribbonTabs, Qt::LeftButton, Qt::NoModifier,
                          ribbonTabs->tabRect(frame->FindRibbonTab(FrameId::TabView)).center());
        QTest::mouseClick(frame->Ribbon()->Button(id), Qt::LeftButton);
        QTest::mouseClick(frame->Ribbon()->SystemButton(), Qt::LeftButton);
        ASSERT_TRUE(frame->Backstage()->IsOpen());
        // The window paints its new theme on the next turn of the event loop.
        QCoreApplication::processEvents();
    };
    // Chosen before the page was ever shown: the page is made under the theme in use.
    chooseTheme(FrameId::CmdThemeBlack);
    auto* page =
        dynamic_cast<CBackstagePageHelp*>(frame->Backstage()->PageWidget(FrameId::PageHelp));
    ASSERT_NE(page, nullptr);
    const QList<QPushButton*> buttons = page->findChildren<QPushButton*>();
    // There are six buttons, and flatness must follow the theme on every one of them.
    ASSERT_EQ(buttons.size(), 6);  // three task buttons, export, import, reset
    const struct {
        int theme;
        int style;
        bool flat;
    } cases[] = {{FrameId::CmdThemeBlack, 7, false},
                 {FrameId::CmdThemeWhite, 12, true},
                 {FrameId::CmdThemeSilver, 7, false},
                 {FrameId::CmdThemeWhite, 12, true},
                 {FrameId::CmdThemeBlue, 7, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theme);
        // The first case's theme was chosen before the page existed, so it is not chosen again;
        // the later switches exercise pages that already exist.
        if (c.theme != FrameId::CmdThemeBlack) chooseTheme(c.theme);
        EXPECT_EQ(page->ButtonTheme(), c.style);
        for (QPushButton* b : buttons)
            EXPECT_EQ(b->isFlat(), c.flat) << b->objectName().toStdString();
        // The headings stand out from the page in every theme (a fixed dark blue was lost on
        // the Black theme's grey).
        const QList<QLabel*> headings = page->findChildren<QLabel*>("BackstageHeading");
        ASSERT_EQ(headings.size(), 2);
        for (QLabel* heading : headings) {
            // Grabs only the heading's area and takes its top-left pixel as the background. The
            // largest lightness difference of any pixel from it must exceed 100 on the 0 to 255
            // scale.
            const QImage shot = page->grab(heading->geometry()).toImage();
            const int back = QColor(shot.pixel(0, 0)).lightness();
            int contrast = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    contrast =
                        std::max(contrast, std::abs(QColor(shot.pixel(x, y)).lightness() - back));
            EXPECT_GT(contrast, 100) << heading->text().toStdString();
        }
    }
}

// Create fails without a parent. With one, it takes the given parent, geometry, and the id as
// object name.
TEST(Explorer, CreateNeedsAParentAndPlacesTheWindow) {
    App();
    CExplorer orphan;
    EXPECT_FALSE(orphan.Create("Report", QRect(0, 0, 100, 100), nullptr, 7));
    QWidget host;
    host.resize(400, 300);
    // Allocated with new because host, as its parent, deletes it.
    auto* explorer = new CExplorer;
    ASSERT_TRUE(explorer->Create("Report", QRect(10, 20, 200, 100), &host, 1000));
    EXPECT_EQ(explorer->parentWidget(), &host);
    EXPECT_EQ(explorer->geometry(), QRect(10, 20, 200, 100));
    EXPECT_EQ(explorer->objectName(), "1000");
    explorer->setHtml("<html><body><h1>Report</h1></body></html>");
    EXPECT_TRUE(explorer->toPlainText().contains("Report"));
}

}  // namespace
