// The message dialog's buttons and keys, the bookmark comment, the About box's dragging and the
// web-page host, driven on the offscreen platform without a modal loop.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <functional>

#include "../support/qt_test_support.h"
#include "AppSettings.h"
#include "app/AboutDlg.h"
#include "app/BackstagePageHelp.h"
#include "app/BookmarkDlg.h"
#include "app/Explorer.h"
#include "app/MainWindowSeam.h"
#include "app/MessageBoxDlg.h"
#include "app/ProductInfo.h"
#include "app_test_support.h"
#include "frame/MainFrame.h"
#include "kit/ribbonbackstage.h"

using namespace apptest;

namespace {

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
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        c.act(dialog);
        EXPECT_EQ(finished.count(), 1);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.Result(), c.expected);
    }
}

TEST(MessageBoxDlg, LoneOkSitsWhereCancelWouldBe) {
    App();
    CMessageBoxDlg both(true, kIconWarning, "Two buttons", nullptr);
    both.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&both));
    const int cancelRight = both.CancelButton()->geometry().right();
    EXPECT_LT(both.OkButton()->geometry().right(), both.CancelButton()->geometry().left());

    CMessageBoxDlg alone(false, kIconWarning, "One button", nullptr);
    alone.resize(both.size());
    alone.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&alone));
    EXPECT_FALSE(alone.CancelButton()->isVisible());
    EXPECT_TRUE(alone.OkButton()->isVisible());
    EXPECT_EQ(alone.OkButton()->geometry().right(), cancelRight);
    EXPECT_EQ(alone.TextLabel()->text(), "One button");
    EXPECT_EQ(alone.windowTitle(), "Tracewell");
}

TEST(MessageBoxDlg, IconFollowsTheKindAndUnknownKindsShowInformation) {
    App();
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
    CMessageBoxDlg d(false, kIconError, "<b>not bold</b> caf\xC3\xA9", nullptr);
    EXPECT_EQ(d.TextLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(d.TextLabel()->text(), QString::fromUtf8("<b>not bold</b> café"));
}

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
    for (const QLabel* label : root.findChildren<QLabel*>()) texts << label->text();
    return texts;
}

TEST(ProgramVersion, EveryTextThatShowsItAgrees) {
    App();
    // One version, set in the build; the texts are those the user reads.
    EXPECT_EQ(GetProgramVersion(), "7.2");
    EXPECT_EQ(GetProductTitle(), "Tracewell 7.2");
    CAboutDlg about;
    EXPECT_TRUE(LabelTexts(about).contains("Tracewell v7.2")) << LabelTexts(about).join('|').toStdString();
    AppSettings settings;
    CBackstagePageHelp help(settings);
    EXPECT_TRUE(LabelTexts(help).contains("Version: 7.2"));
    for (const QWidget* w : {static_cast<QWidget*>(&about), static_cast<QWidget*>(&help)}) {
        for (const QString& text : LabelTexts(*w)) {
            EXPECT_FALSE(text.contains("1.0")) << text.toStdString();
        }
    }
}

TEST(AboutDlg, DraggingMovesByTheCursorsMovementAndAClickDoesNotMove) {
    App();
    CAboutDlg about;
    about.move(100, 100);
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    const QPoint start = about.pos();
    const QPoint grip(40, 120);

    QTest::mousePress(&about, Qt::LeftButton, {}, grip);
    QTest::mouseRelease(&about, Qt::LeftButton, {}, grip);
    EXPECT_EQ(about.pos(), start) << "a click without movement moved the box";

    QTest::mousePress(&about, Qt::LeftButton, {}, grip);
    QMouseEvent move1(QEvent::MouseMove, QPointF(grip + QPoint(1, 0)),
                      QPointF(about.mapToGlobal(grip + QPoint(1, 0))), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&about, &move1);
    EXPECT_EQ(about.pos(), start + QPoint(1, 0));
    // The window moved under the cursor; the offset still counts from the press.
    const QPoint global = about.mapToGlobal(grip) + QPoint(30, 20);
    QMouseEvent move2(QEvent::MouseMove, QPointF(about.mapFromGlobal(global)), QPointF(global),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&about, &move2);
    EXPECT_EQ(about.pos(), start + QPoint(31, 20));
    QTest::mouseRelease(&about, Qt::LeftButton, {}, about.mapFromGlobal(global));

    // After the release, moving does nothing.
    const QPoint after = about.pos();
    QMouseEvent move3(QEvent::MouseMove, QPointF(10, 10),
                      QPointF(about.mapToGlobal(QPoint(10, 10)) + QPoint(50, 50)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&about, &move3);
    EXPECT_EQ(about.pos(), after);

    QTest::mouseClick(about.OkButton(), Qt::LeftButton);
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

TEST(Explorer, CreateNeedsAParentAndPlacesTheWindow) {
    App();
    CExplorer orphan;
    EXPECT_FALSE(orphan.Create("Report", QRect(0, 0, 100, 100), nullptr, 7));
    QWidget host;
    host.resize(400, 300);
    auto* explorer = new CExplorer;
    ASSERT_TRUE(explorer->Create("Report", QRect(10, 20, 200, 100), &host, 1000));
    EXPECT_EQ(explorer->parentWidget(), &host);
    EXPECT_EQ(explorer->geometry(), QRect(10, 20, 200, 100));
    EXPECT_EQ(explorer->objectName(), "1000");
    explorer->setHtml("<html><body><h1>Report</h1></body></html>");
    EXPECT_TRUE(explorer->toPlainText().contains("Report"));
}

}  // namespace
