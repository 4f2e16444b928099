// The main frame's arrangement: first start, saved layout, Reset Panes, contextual ribbon tabs,
// themes, the SSL message bar and minimising with and without a tray.
#include <QAction>
#include <QDockWidget>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <cstdlib>
#include <set>
#include <thread>

#include "CaptureStore.h"
#include "SettingsBase.h"
#include "event_count.h"
#include "frame/FrameCapture.h"
#include "frame/FrameCommands.h"
#include "frame/FrameIds.h"
#include "frame/MainFrame.h"
#include "frame/SystemTray.h"
#include "grid/GridIcons.h"
#include "grid/GridStream.h"
#include "grid/GridStructure.h"
#include "kit/dockpane.h"
#include "kit/elidedlabel.h"
#include "kit/messagebar.h"
#include "kit/ribbonbackstage.h"
#include "kit/ribbonbar.h"
#include "kit/ribboncommands.h"
#include "kit/ribbonicons.h"
#include "kit/theme.h"
#include "kit/wholetabs.h"
#include "test_frame_support.h"

namespace {

const int kAllPanes[] = {1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009,
                         1010, 1011, 1012, 1013, 1014, 1015, 1016, 1017};
const std::set<int> kDefaultOpen = {1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010};

// Open means not closed by the user: a pane behind another tab of its group is still open.
std::set<int> OpenPanes(const CMainFrame& frame) {
    std::set<int> open;
    for (int id : kAllPanes)
        if (frame.Pane(id)->toggleViewAction()->isChecked()) open.insert(id);
    return open;
}

// The caption of the current tab of the tab group that holds `caption`, "" when not tabbed.
QString CurrentTabOfGroup(const CMainFrame& frame, const QString& caption) {
    for (QTabBar* bar : frame.findChildren<QTabBar*>()) {
        if (bar->objectName() == "RibbonTabs") continue;
        for (int i = 0; i < bar->count(); ++i)
            if (bar->tabText(i) == caption && bar->isVisible())
                return bar->tabText(bar->currentIndex());
    }
    return {};
}

void ExpectDefaultArrangement(CMainFrame& frame) {
    EXPECT_EQ(OpenPanes(frame), kDefaultOpen);
    // The tool panes make one tab group and the chart panes another; only a real tab group
    // names Summary as its current tab, so a flat arrangement cannot pass this.
    EXPECT_EQ(CurrentTabOfGroup(frame, "Timeline"), "Summary");
    EXPECT_EQ(frame.tabifiedDockWidgets(frame.Pane(1004)).size(), 5);
    EXPECT_EQ(frame.dockWidgetArea(frame.Pane(1002)), Qt::BottomDockWidgetArea);
    EXPECT_EQ(frame.dockWidgetArea(frame.Pane(1003)), Qt::BottomDockWidgetArea);
    EXPECT_EQ(frame.dockWidgetArea(frame.Pane(1005)), Qt::RightDockWidgetArea);
    EXPECT_TRUE(frame.tabifiedDockWidgets(frame.Pane(1005)).isEmpty());
}

TEST_F(FrameTest, FirstStartShowsTheNineViewPanesWithSummaryCurrentAndToolPanesClosed) {
    auto frame = MakeFrame();
    frame->show();
    ASSERT_TRUE(PumpUntil([&] { return frame->Pane(1004)->HasWindow(); }));
    ExpectDefaultArrangement(*frame);
    // Windows are made only for panes on show: Summary is, Timeline is behind it, the tool
    // panes are closed.
    EXPECT_FALSE(frame->Pane(1006)->HasWindow());
    EXPECT_FALSE(frame->Pane(1011)->HasWindow());
    EXPECT_TRUE(frame->Pane(1002)->HasWindow());
    EXPECT_EQ(frame->CurrentTheme(), FrameId::CmdThemeWhite);
    EXPECT_EQ(frame->MainTabs()->count(), 4);
    EXPECT_EQ(frame->MainTabs()->currentIndex(), 0);
    const QStringList captions = {"Stream", "Structure", "Reports", "Diagrams"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(frame->MainTabs()->tabText(i), captions[i]);
    EXPECT_EQ(frame->windowTitle(), "Tracewell v7.2");
    // The closed tool panes come back as one tab group when opened.
    frame->Pane(1011)->show();
    frame->Pane(1017)->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->tabifiedDockWidgets(frame->Pane(1011)).size(), 6);
    EXPECT_EQ(frame->dockWidgetArea(frame->Pane(1017)), Qt::RightDockWidgetArea);
}

TEST_F(FrameTest, SavedLayoutComesBackOnTheNextStart) {
    {
        auto frame = MakeFrame();
        frame->show();
        ASSERT_TRUE(PumpUntil([&] { return frame->Pane(1004)->HasWindow(); }));
        frame->Pane(1002)->close();
        frame->Pane(1013)->show();
        frame->Pane(1005)->setFloating(true);
        QCoreApplication::processEvents();
        frame->close();
    }
    auto frame = MakeFrame();
    frame->show();
    QCoreApplication::processEvents();
    std::set<int> expected = kDefaultOpen;
    expected.erase(1002);
    expected.insert(1013);
    EXPECT_EQ(OpenPanes(*frame), expected);
    EXPECT_TRUE(frame->Pane(1005)->isFloating());
}

TEST_F(FrameTest, UnreadableSavedLayoutGivesTheDefaultArrangement) {
    QByteArray real;
    {
        auto frame = MakeFrame();
        frame->Pane(1002)->close();
        frame->Shutdown();
        real = QSettings().value("DockingPaneLayouts/NormalLayout").toByteArray();
        ASSERT_FALSE(real.isEmpty());
    }
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"garbage", QByteArray("not a layout at all")},
        {"cut in half", real.left(real.size() / 2)},
        {"a single byte", QByteArray(1, '\xff')},
        {"header only", real.left(8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSettings().setValue("DockingPaneLayouts/NormalLayout", c.bytes);
        auto frame = MakeFrame();
        frame->show();
        QCoreApplication::processEvents();
        ExpectDefaultArrangement(*frame);
    }
}

TEST_F(FrameTest, ResetPanesBringsBackTheDefaultsAndTheSavedTheme) {
    auto frame = MakeFrame();
    frame->show();
    QCoreApplication::processEvents();
    frame->Pane(1004)->close();
    frame->Pane(1002)->close();
    frame->Pane(1011)->show();
    frame->Pane(1016)->show();
    frame->Pane(1010)->raise();
    frame->ApplyTheme(FrameId::CmdThemeBlack);
    // The theme saved in the profile, not the one in use, is what Reset Panes applies.
    QSettings().setValue("Layout/Theme/CurrentTheme", FrameId::CmdThemeSilver);
    QCoreApplication::processEvents();
    ASSERT_NE(OpenPanes(*frame), kDefaultOpen);

    frame->Commands()->Action(FrameId::CmdResetPanes)->trigger();
    QCoreApplication::processEvents();
    ExpectDefaultArrangement(*frame);
    EXPECT_EQ(frame->CurrentTheme(), FrameId::CmdThemeSilver);
}

TEST_F(FrameTest, ContextualRibbonTabsFollowTheMainTab) {
    auto frame = MakeFrame();
    frame->show();
    RibbonBar* ribbon = frame->Ribbon();
    ASSERT_GE(frame->FindRibbonTab(FrameId::TabReports), 0);
    ASSERT_GE(frame->FindRibbonTab(FrameId::TabDiagrams), 0);
    EXPECT_EQ(frame->FindRibbonTab(99999), -1);
    const struct {
        int mainTab;
        bool reports;
        bool diagrams;
        int selectedRibbonTab;  // 0: whatever was selected before
    } cases[] = {
        {2, true, false, FrameId::TabReports},
        {3, false, true, FrameId::TabDiagrams},
        {0, false, false, 0},
        {3, false, true, FrameId::TabDiagrams},
        {1, false, false, 0},
        {2, true, false, FrameId::TabReports},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mainTab);
        frame->MainTabs()->setCurrentIndex(c.mainTab);
        EXPECT_EQ(ribbon->IsTabVisible(FrameId::TabReports), c.reports);
        EXPECT_EQ(ribbon->IsTabVisible(FrameId::TabDiagrams), c.diagrams);
        if (c.selectedRibbonTab != 0) {
            EXPECT_EQ(ribbon->CurrentTabId(), c.selectedRibbonTab);
        }
        // A hidden contextual tab is never the current one.
        const int current = ribbon->CurrentTabId();
        EXPECT_TRUE(ribbon->IsTabVisible(current)) << current;
    }
    for (int id : {FrameId::TabHome, FrameId::TabView, FrameId::TabTools, FrameId::TabHelp})
        EXPECT_TRUE(ribbon->IsTabVisible(id)) << id;
}

TEST_F(FrameTest, ContextualTabsJoinTheRowAndTheUsersTabComesBack) {
    auto frame = MakeFrame();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    RibbonBar* ribbon = frame->Ribbon();
    auto* row = ribbon->findChild<QTabBar*>("RibbonTabs");
    ASSERT_NE(row, nullptr);
    QTabBar* mainTabs = frame->MainTabs()->tabBar();
    auto click = [](QTabBar* bar, int index) {
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
        QCoreApplication::processEvents();
    };
    // The user works on the View tab.
    click(row, frame->FindRibbonTab(FrameId::TabView));
    ASSERT_EQ(ribbon->CurrentTabId(), FrameId::TabView);
    for (int mainTab : {2, 3, 2}) {
        SCOPED_TRACE(mainTab);
        click(mainTabs, mainTab);
        ASSERT_EQ(frame->MainTabs()->currentIndex(), mainTab);
        // Every visible tab lies whole inside the row: no scroll arrows, no cut captions.
        for (int i = 0; i < row->count(); ++i) {
            if (!row->isTabVisible(i)) continue;
            EXPECT_TRUE(row->rect().contains(row->tabRect(i))) << row->tabText(i).toStdString();
            EXPECT_GE(row->tabRect(i).width(),
                      row->fontMetrics().horizontalAdvance(QString(row->tabText(i)).remove('&')));
        }
    }
    click(mainTabs, 0);
    EXPECT_EQ(ribbon->CurrentTabId(), FrameId::TabView) << "the user's tab did not come back";
    EXPECT_FALSE(ribbon->IsTabVisible(FrameId::TabReports));
}

// Transactions straight into the frame's store, as the reader hands them over, and into both
// grids.
void Feed(CMainFrame& frame, const std::vector<std::pair<uint32_t, std::string>>& requests) {
    int64_t start = 1000;
    for (const auto& [id, url] : requests) {
        TransactionTimes t;
        t.SendFirst = t.ExcludeConnect = 1;
        t.SendStart = t.SendEnd = t.ReceiveStart = t.ReceiveEnd = start += 10;
        frame.Store().OnRequestHeader(id, "user", "app", 1, 1, "1.2.3.4:80", url,
                                      "GET / HTTP/1.1\r\n\r\n", 0, 0, t);
    }
    const int rows = frame.StreamGrid()->Grid->Model().rowCount() + int(requests.size());
    QDeadlineTimer deadline(10000);
    while (frame.StreamGrid()->Grid->Model().rowCount() != rows && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(frame.StreamGrid()->Grid->Model().rowCount(), rows);
}

void ClickRow(CGridControl& grid, uint32_t id) {
    QTreeView* view = grid.Grid->View();
    const QModelIndex index = grid.Grid->Model().IndexOfRecord(grid.FindRow(id), 3);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(index).center());
}

TEST_F(FrameTest, ALongUrlIsCutToTheStatusBarAndNeverWidensTheWindow) {
    auto frame = MakeFrame();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    const QSize before = frame->size();
    // Real traffic carries URLs of thousands of characters.
    const std::string longUrl = "http://long.example/" + std::string(3000, 'a') + "?end";
    Feed(*frame, {{1, "http://short.example/"}, {2, longUrl}});
    ClickRow(*frame->StreamGrid(), 2);
    auto* text = qobject_cast<ElidedLabel*>(frame->StatusPane(0));
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return text->text().toStdString() == longUrl; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->size(), before);
    EXPECT_LE(frame->minimumSizeHint().width(), before.width());
    const QString shown = text->ShownText();
    EXPECT_TRUE(shown.startsWith("http://long.example/")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("?end")) << shown.toStdString();
    EXPECT_LE(text->fontMetrics().horizontalAdvance(shown), text->contentsRect().width());
    // A short URL shows whole.
    ClickRow(*frame->StreamGrid(), 1);
    ASSERT_TRUE(PumpUntil([&] { return text->text() == "http://short.example/"; }));
    EXPECT_EQ(text->ShownText(), "http://short.example/");
}

// A counter's new text that is no wider than the ones before lays nothing out: neither the status
// bar nor the window, which a live capture would otherwise lay out with every count. A wider text
// widens its pane; a hidden pane gives its room back.
TEST_F(FrameTest, StatusCountersKeepTheirWidthSoNewCountsLayNothingOut) {
    auto frame = MakeFrame();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    // The frame shows its own counts of an empty session first (at most four times a second);
    // after that, with no traffic, it changes no pane and the texts below stay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->Capture()->StatusBarCurrent(); }, 10000));
    QWidget* pane = frame->StatusPane(FrameId::StatusRequests);
    ASSERT_NE(pane, nullptr);
    auto settle = [] {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    };
    auto text = [&] { return pane->property("text").toString().toStdString(); };
    auto fits = [&] { return pane->width() >= pane->sizeHint().width(); };
    frame->SetStatusText(FrameId::StatusRequests, "88888 Requests");
    settle();
    frame->SetStatusText(FrameId::StatusRequests, "88888 Requests");
    settle();
    ASSERT_TRUE(pane->isVisible());
    const int widest = pane->width();

    EventCount bar(QEvent::LayoutRequest), window(QEvent::LayoutRequest);
    frame->statusBar()->installEventFilter(&bar);
    frame->installEventFilter(&window);
    for (const char* narrower : {"1 Requests", "23 Requests", "456 Requests", "7890 Requests"}) {
        frame->SetStatusText(FrameId::StatusRequests, narrower);
        settle();
        EXPECT_EQ(text(), narrower);
        EXPECT_TRUE(fits()) << narrower;
    }
    EXPECT_EQ(bar.count, 0);
    EXPECT_EQ(window.count, 0);
    EXPECT_EQ(pane->width(), widest);

    frame->SetStatusText(FrameId::StatusRequests, "1234567890 Requests");
    settle();
    EXPECT_TRUE(fits());
    EXPECT_GT(pane->width(), widest);

    frame->SetStatusText(FrameId::StatusRequests, "");
    settle();
    EXPECT_FALSE(pane->isVisible());
    frame->SetStatusText(FrameId::StatusRequests, "5 Requests");
    settle();
    EXPECT_TRUE(pane->isVisible());
    EXPECT_TRUE(fits());
    EXPECT_LT(pane->width(), widest) << "a pane shown again takes the room its text needs";
}

TEST_F(FrameTest, SwitchingGridsCarriesTheFocusedTransaction) {
    auto frame = MakeFrame();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    std::vector<std::pair<uint32_t, std::string>> requests;
    for (uint32_t id = 1; id <= 60; ++id)
        requests.emplace_back(
            id, "http://host" + std::to_string(id % 3) + ".example/p" + std::to_string(id));
    Feed(*frame, requests);
    QTabBar* tabs = frame->MainTabs()->tabBar();
    auto showTab = [&](int index) {
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(index).center());
        QCoreApplication::processEvents();
    };
    CGridControl& stream = *frame->StreamGrid();
    CGridControl& structure = *frame->StructureGrid();
    ClickRow(stream, 47);
    ASSERT_EQ(stream.GetFocusedItemId(), 47);
    showTab(1);
    EXPECT_EQ(structure.GetFocusedItemId(), 47);
    EXPECT_TRUE(structure.Grid->View()->hasFocus());
    EXPECT_TRUE(
        structure.Grid->View()->viewport()->rect().intersects(structure.Grid->View()->visualRect(
            structure.Grid->Model().IndexOfRecord(structure.FindRow(47)))))
        << "not scrolled into view";
    // The user moves on in the tree with the keyboard; the flat list follows.
    QTest::keyClick(structure.Grid->View(), Qt::Key_Down);
    const int64_t next = structure.GetFocusedItemId();
    ASSERT_NE(next, 47);
    ASSERT_GT(next, 0);
    showTab(0);
    EXPECT_EQ(stream.GetFocusedItemId(), next);
    EXPECT_TRUE(stream.Grid->View()->hasFocus());
}

TEST_F(FrameTest, ThemeIsAppliedAndPersistedAndAnUnknownIdChangesNothing) {
    auto frame = MakeFrame();
    for (int id : {FrameId::CmdThemeBlue, FrameId::CmdThemeSilver, FrameId::CmdThemeBlack,
                   FrameId::CmdThemeWhite}) {
        SCOPED_TRACE(id);
        frame->Commands()->Action(id)->trigger();
        EXPECT_EQ(frame->CurrentTheme(), id);
        EXPECT_EQ(QSettings().value("Layout/Theme/CurrentTheme").toInt(), id);
        EXPECT_EQ(frame->palette().color(QPalette::Window), FindThemeLook(id)->window);
        EXPECT_TRUE(frame->Commands()->Action(id)->isChecked());
    }
    frame->ApplyTheme(FrameId::CmdThemeBlack);
    const QColor black = frame->palette().color(QPalette::Window);
    for (int id : {0, -1, 12345, FrameId::CmdResetPanes}) {
        SCOPED_TRACE(id);
        frame->ApplyTheme(id);
        EXPECT_EQ(frame->CurrentTheme(), FrameId::CmdThemeBlack);
        EXPECT_EQ(QSettings().value("Layout/Theme/CurrentTheme").toInt(), FrameId::CmdThemeBlack);
        EXPECT_EQ(frame->palette().color(QPalette::Window), black);
    }
}

// The frame keeps one style through every switch, and the white theme's own separators follow
// the theme: drawn in the white theme, the base style's in the others, whatever the order.
TEST_F(FrameTest, DockSeparatorsAreTheWhiteThemesOwnOnlyInTheWhiteTheme) {
    auto frame = MakeFrame();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    // The separator between the grids and the first pane docked on their right.
    const QRect central = frame->centralWidget()->geometry();
    int dockLeft = frame->width();
    for (QDockWidget* dock : frame->findChildren<QDockWidget*>())
        if (dock->isVisible() && dock->geometry().left() > central.right())
            dockLeft = std::min(dockLeft, dock->geometry().left());
    ASSERT_GT(dockLeft, central.right() + 1) << "no separator between the grids and the panes";
    const QRect gap(central.right() + 1, central.center().y(), dockLeft - central.right() - 1, 1);
    const auto separatorFill = [&] {
        const QImage shot = frame->grab(gap).toImage();
        std::set<QRgb> colours;
        for (int x = 0; x < shot.width(); ++x) colours.insert(shot.pixel(x, 0) & 0xFFFFFF);
        return colours;
    };
    const QRgb own = MyOffice2013Theme::kSplitter;
    QStyle* style = nullptr;
    for (int id : {FrameId::CmdThemeWhite, FrameId::CmdThemeBlue, FrameId::CmdThemeWhite,
                   FrameId::CmdThemeBlack, FrameId::CmdThemeSilver}) {
        SCOPED_TRACE(id);
        frame->ApplyTheme(id);
        QCoreApplication::processEvents();  // painted on the next turn
        EXPECT_EQ(separatorFill().count(own), id == FrameId::CmdThemeWhite ? 1u : 0u);
        if (!style) style = frame->style();
        EXPECT_EQ(frame->style(), style) << "the frame's style stays; only its separators change";
    }
}

TEST_F(FrameTest, UnknownStoredThemeLeavesTheDefaultsAndTheProfileAlone) {
    QSettings().setValue("Layout/Theme/CurrentTheme", 4242);
    auto frame = MakeFrame();
    EXPECT_EQ(frame->CurrentTheme(), 0);
    EXPECT_EQ(QSettings().value("Layout/Theme/CurrentTheme").toInt(), 4242);
}

TEST_F(FrameTest, SslMessageBarAndHintsOnlyOnTheFirstThreeStartsWithDecryptionOff) {
    const struct {
        int decryptSsl;
        int startCount;  // ToolTipCount before the start
        bool bar;
        int countAfter;
    } cases[] = {{0, 0, true, 1},  {0, 2, true, 3},  {0, 3, false, 3},
                 {0, 7, false, 7}, {1, 0, false, 1}, {1, 3, false, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.decryptSsl << "/" << c.startCount);
        m_settings.DecryptSsl = c.decryptSsl;
        QSettings().setValue("Settings/App/ToolTipCount", c.startCount);
        auto frame = MakeFrame();
        EXPECT_EQ(frame->SslMessageBar() != nullptr, c.bar);
        if (c.bar) {
            EXPECT_TRUE(frame->SslMessageBar()->Message().contains("Enable SSL Support:"));
        }
        EXPECT_EQ(QSettings().value("Settings/App/ToolTipCount").toInt(), c.countAfter);
    }
}

// Settings that were not applied or cannot be kept are said where the user looks: what was said
// before the window was made, and what a sender thread says later.
TEST_F(FrameTest, SettingsProblemsAreSaidInABarUnderTheRibbon) {
    ReportSettingsProblemOnce(
        "/elsewhere/settings.xml belongs to user nobody, so it is not "
        "applied");
    auto frame = MakeFrame();
    frame->show();
    ASSERT_NE(frame->SettingsMessageBar(), nullptr);
    EXPECT_TRUE(frame->SettingsMessageBar()->isVisible());
    EXPECT_TRUE(frame->SettingsMessageBar()->Message().contains(
        "/elsewhere/settings.xml belongs to user nobody, so it is not applied"));
    std::thread([] {
        ReportSettingsProblemOnce(
            "the settings folder /nowhere/TracewellPro cannot be made "
            "(Permission denied)");
    }).join();
    EXPECT_TRUE(PumpUntil([&] {
        return frame->SettingsMessageBar()->Message().contains(
            "The settings folder /nowhere/TracewellPro cannot be made");
    }));
    EXPECT_TRUE(frame->SettingsMessageBar()->Message().contains("belongs to user nobody"))
        << "the earlier problem stays said";
}

TEST_F(FrameTest, MinimisingHidesToTheTrayOnlyWhenATrayIconIsShown) {
    // One window for every case: the setting and the tray are looked at when the window is
    // minimised. It starts without a notification area, as on a desktop that has none, and the
    // area comes before the cases that have it.
    bool tray = false;
    FrameViews views;
    views.trayAvailable = [&tray] { return tray; };
    auto frame = MakeFrame(std::move(views));
    const struct {
        const char* name;
        bool tray;
        int minimizeToTray;  // -1: not in the profile
        bool hidden;
    } cases[] = {
        {"no tray, setting on", false, 1, false},  {"no tray, default setting", false, -1, false},
        {"tray, default setting", true, -1, true}, {"tray, setting on", true, 1, true},
        {"tray, setting off", true, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tray = c.tray;
        frame->Tray()->Poll();
        EXPECT_EQ(frame->Tray()->IconShown(), c.tray);
        if (c.minimizeToTray < 0)
            QSettings().remove("Settings/App/MinimizeToTray");
        else
            QSettings().setValue("Settings/App/MinimizeToTray", c.minimizeToTray);
        frame->showNormal();
        ASSERT_TRUE(PumpUntil([&] { return frame->isVisible() && !frame->isMinimized(); }));
        frame->showMinimized();
        ASSERT_TRUE(PumpUntil([&] { return frame->isMinimized(); }));
        // The hiding is queued behind the state change: run what is queued, then look.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(frame->isHidden(), c.hidden);
        EXPECT_TRUE(frame->isMinimized());
    }
}

TEST_F(FrameTest, TrayIconHasItsMenuAndFollowsTheNotificationAreaAsItComesAndGoes) {
    bool tray = false;
    FrameViews views;
    views.trayAvailable = [&tray] { return tray; };
    auto frame = MakeFrame(std::move(views));  // no notification area: the frame is made anyway
    ASSERT_NE(frame->Tray(), nullptr);
    EXPECT_EQ(frame->TrayIcon(), nullptr);
    EXPECT_FALSE(frame->Tray()->IconShown());

    // The panel starts after the program: the icon joins it.
    tray = true;
    frame->Tray()->Poll();
    ASSERT_NE(frame->TrayIcon(), nullptr);
    EXPECT_TRUE(frame->TrayIcon()->isVisible());
    EXPECT_EQ(frame->Tray()->AddCount(), 1);
    EXPECT_TRUE(frame->TrayIcon()->toolTip().isEmpty());
    QMenu* menu = frame->TrayMenu();
    ASSERT_EQ(frame->TrayIcon()->contextMenu(), menu);
    QStringList entries;
    for (QAction* a : menu->actions()) entries << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(entries,
              QStringList({"Open Tracewell", "Minimize to Tray", "-", "About...", "Exit"}));
    EXPECT_EQ(menu->defaultAction(), menu->actions().front()) << "the bold entry";

    // The entries run the frame's commands.
    int abouts = 0;
    frame->Commands()->Attach(FrameId::CmdAbout, [&abouts] { ++abouts; });
    menu->actions()[3]->trigger();
    EXPECT_EQ(abouts, 1);
    emit menu->aboutToShow();
    EXPECT_TRUE(menu->actions()[1]->isChecked()) << "Minimize to Tray is on by default";
    menu->actions()[1]->trigger();
    EXPECT_EQ(QSettings().value("Settings/App/MinimizeToTray").toInt(), 0);
    emit menu->aboutToShow();
    EXPECT_FALSE(menu->actions()[1]->isChecked());
    menu->actions()[1]->trigger();

    // Hidden in the tray, a double click brings the window back.
    frame->show();
    frame->showMinimized();
    ASSERT_TRUE(PumpUntil([&] { return frame->isHidden(); }));
    emit frame->TrayIcon()->activated(QSystemTrayIcon::DoubleClick);
    ASSERT_TRUE(PumpUntil([&] { return frame->isVisible() && !frame->isMinimized(); }));

    // The panel goes while the window hides in it: the window comes out, minimised.
    frame->showMinimized();
    ASSERT_TRUE(PumpUntil([&] { return frame->isHidden(); }));
    tray = false;
    frame->Tray()->Poll();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->isMinimized());
    EXPECT_FALSE(frame->Tray()->IconShown());

    // The panel restarts: the same icon and menu are added again.
    tray = true;
    frame->Tray()->Poll();
    EXPECT_EQ(frame->Tray()->AddCount(), 2);
    EXPECT_TRUE(frame->Tray()->IconShown());
    EXPECT_EQ(frame->TrayIcon()->contextMenu(), menu);

    // Exit from the tray ends the window as the Exit command does.
    menu->actions()[4]->trigger();
    EXPECT_FALSE(frame->isVisible());
}

TEST_F(FrameTest, WindowPlacementRoundTripsAndADamagedOneIsIgnored) {
    QRect saved;
    {
        auto frame = MakeFrame();
        frame->show();
        frame->setGeometry(40, 50, 600, 400);
        QCoreApplication::processEvents();
        saved = frame->geometry();
        frame->close();
    }
    {
        auto frame = MakeFrame();
        EXPECT_EQ(frame->geometry().size(), saved.size());
        frame->Shutdown();
    }
    for (const QByteArray& bad : {QByteArray("x"), QByteArray(44, '\0'), QByteArray(300, 'z')}) {
        QSettings().setValue("Layout/CMainFrame/WindowPlacement", bad);
        auto frame = MakeFrame();
        EXPECT_EQ(frame->size(), QSize(1285, 805));
        QSettings().remove("Layout/CMainFrame/WindowPlacement");
        frame->hide();
    }
}

TEST_F(FrameTest, RibbonCommandsNotYetBuiltAreDisabledAndShortcutsAreSet) {
    auto frame = MakeFrame();
    CommandRegistry* commands = frame->Commands();
    for (int id : {FrameId::CmdResetPanes, FrameId::CmdThemeWhite, FrameId::CmdExit,
                   FrameId::CmdSaveSession, FrameId::CmdRestoreSession, FrameId::CmdImportLogs})
        EXPECT_TRUE(commands->IsEnabled(id)) << id;
    for (int id : {32864, 32870, 32931}) EXPECT_FALSE(commands->IsEnabled(id)) << id;
    const struct {
        int id;
        const char* keys;
    } shortcuts[] = {{33359, "F2"},           {33358, "Ctrl+F2"},    {32783, "Ctrl+L"},
                     {32810, "Ctrl+Shift+F"}, {32838, "Ctrl+Alt+S"}, {32840, "Ctrl+Y"},
                     {32907, "Shift+6"},      {32787, "Ctrl+W"}};
    for (const auto& s : shortcuts)
        EXPECT_EQ(commands->Action(s.id)->shortcut(), QKeySequence(s.keys)) << s.id;
    // A later feature attaches by id, and the ribbon's button follows without being rebuilt.
    int runs = 0;
    commands->Attach(32931, [&] { ++runs; });
    QToolButton* refresh = frame->Ribbon()->Button(32931);
    ASSERT_NE(refresh, nullptr);
    EXPECT_TRUE(refresh->isEnabled());
    refresh->click();
    EXPECT_EQ(runs, 1);
    EXPECT_NE(frame->Ribbon()->Gallery(33344), nullptr);
    EXPECT_NE(frame->Ribbon()->Combo(33341), nullptr);
}

// The lightness of the brightest pixel in a rectangle of a widget as it is painted.
int BrightestIn(QWidget* widget, QRect rect = {}) {
    const QImage image = widget->grab().toImage();
    if (rect.isNull()) rect = image.rect();
    int best = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            best = std::max(best, QColor(image.pixel(x, y)).lightness());
    return best;
}

// The largest lightness difference between a rectangle's corner (its background) and any of its
// pixels: how well its text stands out.
int ContrastIn(QWidget* widget, QRect rect) {
    const QImage image = widget->grab().toImage();
    const int back = QColor(image.pixel(rect.topLeft() + QPoint(1, 1))).lightness();
    int best = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            best = std::max(best, std::abs(QColor(image.pixel(x, y)).lightness() - back));
    return best;
}

TEST_F(FrameTest, EveryThemeReachesTheGridsTheDocksAndTheBackstage) {
    auto frame = MakeFrame();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    auto* ribbonTabs = frame->Ribbon()->findChild<QTabBar*>("RibbonTabs");
    QTest::mouseClick(ribbonTabs, Qt::LeftButton, Qt::NoModifier,
                      ribbonTabs->tabRect(frame->FindRibbonTab(FrameId::TabView)).center());
    for (int id : {FrameId::CmdThemeBlack, FrameId::CmdThemeBlue, FrameId::CmdThemeSilver,
                   FrameId::CmdThemeWhite}) {
        const ThemeLook* look = FindThemeLook(id);
        SCOPED_TRACE(look->name.toStdString());
        QToolButton* button = frame->Ribbon()->Button(id);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        ASSERT_EQ(frame->CurrentTheme(), id);
        for (CGridControl* grid : {static_cast<CGridControl*>(frame->StreamGrid()),
                                   static_cast<CGridControl*>(frame->StructureGrid())}) {
            // An empty grid paints its background, the theme's pane colour (the grid on the other
            // tab is not laid out: its palette tells).
            QWidget* viewport = grid->Grid->View()->viewport();
            EXPECT_EQ(viewport->palette().color(QPalette::Base), look->pane);
            if (viewport->isVisible()) {
                const QImage shown = viewport->grab().toImage();
                EXPECT_EQ(QColor(shown.pixel(shown.width() - 3, shown.height() - 3)), look->pane);
            }
            EXPECT_EQ(grid->Grid->Header()->palette().color(QPalette::Button), look->window);
            EXPECT_EQ(grid->Grid->GroupBox()->palette().color(QPalette::Window), look->window);
        }
        // The docks' tab bars.
        for (QTabBar* bar : frame->findChildren<QTabBar*>(Qt::FindDirectChildrenOnly))
            EXPECT_EQ(bar->palette().color(QPalette::Window), look->window);
        EXPECT_EQ(frame->Backstage()->palette().color(QPalette::Window), look->window);
        EXPECT_EQ(frame->Pane(1002)->palette().color(QPalette::Window), look->window);
        // The selected ribbon tab's caption stands out from its background.
        const QRect tab = ribbonTabs->tabRect(ribbonTabs->currentIndex());
        EXPECT_GT(ContrastIn(ribbonTabs, tab), 100);
    }
}

TEST_F(FrameTest, DisabledBackstageEntriesLookDisabled) {
    auto frame = MakeFrame();
    frame->show();
    frame->Ribbon()->SystemButton()->click();
    ASSERT_TRUE(frame->Backstage()->IsOpen());
    frame->Commands()->Action(32838)->setEnabled(true);
    frame->Commands()->Action(32839)->setEnabled(false);
    auto* enabled = frame->Backstage()->findChild<QToolButton*>("BackstageCommand32838");
    auto* disabled = frame->Backstage()->findChild<QToolButton*>("BackstageCommand32839");
    ASSERT_TRUE(enabled && disabled);
    ASSERT_FALSE(disabled->isEnabled());
    for (int id : {FrameId::CmdThemeWhite, FrameId::CmdThemeBlack}) {
        SCOPED_TRACE(id);
        frame->ApplyTheme(id);
        QCoreApplication::processEvents();  // the new theme is painted on the next turn
        // White text on the accent when enabled; the disabled text is dimmer. Only the text is
        // measured, as painted on the list: the icons are alike.
        const auto text = [](QToolButton* b) {
            const QRect r = b->geometry();
            return r.adjusted(b->iconSize().width() + 12, 2, -2, -2);
        };
        QWidget* list = enabled->parentWidget();
        EXPECT_GT(BrightestIn(list, text(enabled)), BrightestIn(list, text(disabled)) + 40)
            << BrightestIn(list, text(enabled)) << " " << BrightestIn(list, text(disabled));
    }
    bool ran = false;
    QObject::connect(frame->Commands()->Action(32839), &QAction::triggered, [&] { ran = true; });
    QTest::mouseClick(disabled, Qt::LeftButton);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(frame->Backstage()->IsOpen());
}

TEST_F(FrameTest, ResetPanesUnderTheOpenBackstageLeavesItOnTop) {
    auto frame = MakeFrame();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    frame->Ribbon()->SystemButton()->click();
    RibbonBackstage* backstage = frame->Backstage();
    ASSERT_TRUE(backstage->IsOpen());
    // The Help page's reset ends in Reset Panes; its shortcut reaches the frame from here.
    QTest::keyClick(backstage, Qt::Key_Y, Qt::ControlModifier);
    QCoreApplication::processEvents();
    ASSERT_TRUE(backstage->IsOpen());
    const QRect r = backstage->geometry();
    for (QPoint p : {r.center(), r.topLeft() + QPoint(300, 200), r.bottomRight() - QPoint(50, 50),
                     r.bottomLeft() + QPoint(300, -50), r.topRight() + QPoint(-50, 150)}) {
        QWidget* top = frame->childAt(p);
        EXPECT_TRUE(top == backstage || backstage->isAncestorOf(top))
            << p.x() << "," << p.y() << " shows " << (top ? top->metaObject()->className() : "-");
    }
}

TEST_F(FrameTest, BackstageOpensOnTheHelpPageAndExitCloses) {
    FrameViews views;
    views.helpPage = [](QWidget* parent) {
        auto* w = new QWidget(parent);
        w->setObjectName("HelpPageUnderTest");
        return w;
    };
    auto frame = MakeFrame(std::move(views));
    frame->show();
    EXPECT_EQ(frame->Backstage()->PageWidget(FrameId::PageHelp), nullptr);
    frame->Ribbon()->SystemButton()->click();
    ASSERT_TRUE(frame->Backstage()->IsOpen());
    EXPECT_EQ(frame->Backstage()->CurrentPage(), FrameId::PageHelp);
    QWidget* page = frame->Backstage()->PageWidget(FrameId::PageHelp);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), "HelpPageUnderTest");
    frame->Ribbon()->SystemButton()->click();
    EXPECT_FALSE(frame->Backstage()->IsOpen());
    frame->Commands()->Action(FrameId::CmdExit)->trigger();
    EXPECT_FALSE(frame->isVisible());
}

TEST_F(FrameTest, ASelectedRowStandsOutInEveryTheme) {
    auto frame = MakeFrame();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    Feed(*frame,
         {{1, "http://one.example/"}, {2, "http://two.example/"}, {3, "http://three.example/"}});
    ClickRow(*frame->StreamGrid(), 2);
    QTreeView* view = frame->StreamGrid()->Grid->View();
    const auto rowColour = [&](uint32_t id) {
        const QModelIndex index =
            view->model()->index(static_cast<int>(frame->StreamGrid()->FindRow(id)), 1);
        const QRect r = view->visualRect(index);
        // The first pixel of the cell, left of any text.
        return QColor(view->viewport()->grab().toImage().pixel(r.left() + 2, r.top() + 2));
    };
    for (int id : {FrameId::CmdThemeWhite, FrameId::CmdThemeBlue, FrameId::CmdThemeSilver,
                   FrameId::CmdThemeBlack}) {
        SCOPED_TRACE(id);
        frame->ApplyTheme(id);
        QCoreApplication::processEvents();
        // The Black theme's accent, a near-black, was lost on its dark grid.
        EXPECT_GT(std::abs(rowColour(2).lightness() - rowColour(1).lightness()), 40)
            << rowColour(2).name().toStdString() << " on " << rowColour(1).name().toStdString();
    }
}

TEST_F(FrameTest, CaptionsAndDefaultColumnsFitAtTheFirstStartSize) {
    // No saved placement: the window has the size of a first start.
    auto frame = MakeFrame();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    ASSERT_EQ(frame->size(), QSize(1285, 805));
    QCoreApplication::processEvents();
    auto* ribbonTabs = frame->Ribbon()->findChild<QTabBar*>("RibbonTabs");
    // Every tab of the ribbon, as the user brings it up; the contextual ones with their main tab.
    for (int tab : {FrameId::TabHome, FrameId::TabView, FrameId::TabTools, FrameId::TabHelp,
                    FrameId::TabReports, FrameId::TabDiagrams}) {
        SCOPED_TRACE(tab);
        if (tab == FrameId::TabReports) frame->MainTabs()->setCurrentIndex(2);
        if (tab == FrameId::TabDiagrams) frame->MainTabs()->setCurrentIndex(3);
        QTest::mouseClick(ribbonTabs, Qt::LeftButton, Qt::NoModifier,
                          ribbonTabs->tabRect(frame->FindRibbonTab(tab)).center());
        QCoreApplication::processEvents();
        QWidget* page =
            frame->Ribbon()->findChild<QWidget*>(QStringLiteral("RibbonPage%1").arg(tab));
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(page->isVisible());
        for (QToolButton* button : page->findChildren<QToolButton*>()) {
            if (!button->isVisible() || !button->defaultAction()) continue;
            const std::string caption = button->defaultAction()->iconText().toStdString();
            // A button narrower than it asks for has its caption cut short.
            EXPECT_GE(button->width(), button->sizeHint().width()) << caption;
            // No word is lost to the wrapping.
            const QString shown = QString(button->text()).replace('\n', ' ').simplified();
            EXPECT_EQ(shown, button->defaultAction()->iconText().simplified()) << caption;
            EXPECT_TRUE(page->rect().contains(
                button->geometry().translated(button->parentWidget()->mapTo(page, QPoint(0, 0)))))
                << caption;
        }
    }
    frame->MainTabs()->setCurrentIndex(0);
    QCoreApplication::processEvents();
    // The tabs of the grouped panes show whole captions and all fit in their bar.
    int bars = 0;
    for (QTabBar* bar : frame->findChildren<QTabBar*>(Qt::FindDirectChildrenOnly)) {
        if (!bar->isVisible()) continue;
        ++bars;
        for (int i = 0; i < bar->count(); ++i) {
            const QRect r = bar->tabRect(i);
            EXPECT_GE(r.width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i)) + 10)
                << bar->tabText(i).toStdString();
            EXPECT_TRUE(bar->rect().contains(r)) << bar->tabText(i).toStdString();
        }
    }
    EXPECT_GE(bars, 1);
    // The flat grid shows its default columns up to Status whole; it scrolls for the rest. The
    // URL tree fits all of its columns.
    const auto rightEdge = [](CGridControl* grid, int columnId) {
        QHeaderView* header = grid->Grid->Header();
        const int c = grid->ColumnById(columnId);
        return header->sectionViewportPosition(c) + header->sectionSize(c);
    };
    CGridControl* stream = frame->StreamGrid();
    EXPECT_LE(rightEdge(stream, COLUMN_STATUS), stream->Grid->View()->viewport()->width());
    frame->MainTabs()->setCurrentIndex(1);
    QCoreApplication::processEvents();
    CGridControl* tree = frame->StructureGrid();
    EXPECT_LE(rightEdge(tree, COLUMN_SIZE), tree->Grid->View()->viewport()->width());
}

// A row of whole captions too wide for its bar scrolls, and Qt leaves the tab at its far end cut
// anywhere: what was left of "Highlighting Rules" read "g Rules". Every tab of a group shows
// whole or not at all, whatever the row's scroll, the window's size and the theme.
TEST_F(FrameTest, GroupedPaneTabsShowWholeOrNotAtAll) {
    auto frame = MakeFrame();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    // Three rule panes in the right-hand column, opened from the ribbon as a user does.
    for (int command : {33375, 33373, 32832}) frame->Commands()->Action(command)->trigger();
    ASSERT_TRUE(PumpUntil([&] { return frame->Pane(1013)->IsOnShow(); }));
    QTabBar* rules = nullptr;
    for (QTabBar* bar : frame->findChildren<QTabBar*>(Qt::FindDirectChildrenOnly))
        if (bar->isVisible() && bar->count() == 3) rules = bar;
    ASSERT_NE(rules, nullptr);
    int cutSeen = 0;
    // Checks one bar as it is painted now: a tab lies whole inside the part of the bar tabs are
    // painted in, or nothing of it shows there but the bar's background.
    const auto expectWholeTabsOnly = [&cutSeen](QTabBar* bar) {
        QCoreApplication::processEvents();
        const QImage shown = bar->grab().toImage();
        const QRect area = WholeTabsOnly::TabArea(*bar);
        const QColor background = bar->palette().color(bar->backgroundRole());
        for (int i = 0; i < bar->count(); ++i) {
            SCOPED_TRACE(bar->tabText(i).toStdString());
            EXPECT_EQ(bar->tabToolTip(i), bar->tabText(i)) << "the tooltip names the pane";
            const QRect tab = bar->tabRect(i);
            if (!WholeTabsOnly::IsCut(*bar, i)) {
                if (tab.intersects(area)) {
                    EXPECT_TRUE(area.contains(tab));
                }
                continue;
            }
            ++cutSeen;
            const QRect part = tab & area;
            int other = 0;
            for (int y = part.top(); y <= part.bottom(); ++y)
                for (int x = part.left(); x <= part.right(); ++x)
                    if (QColor(shown.pixel(x, y)) != background) ++other;
            EXPECT_EQ(other, 0) << "pixels of the cut tab show";
        }
    };
    for (int theme : {FrameId::CmdThemeWhite, FrameId::CmdThemeBlack}) {
        SCOPED_TRACE(theme);
        frame->ApplyTheme(theme);
        for (const QSize size : {QSize(1285, 805), QSize(1024, 700)}) {
            SCOPED_TRACE(size.width());
            frame->resize(size);
            // The row as the docking layout leaves it (the current tab whole at its end), then
            // scrolled back to its start with its own button, one tab at a time.
            expectWholeTabsOnly(rules);
            QToolButton* back = nullptr;
            for (QToolButton* b : rules->findChildren<QToolButton*>())
                if (b->isVisible() && b->arrowType() == Qt::LeftArrow) back = b;
            ASSERT_NE(back, nullptr) << "the row must be too wide for its bar";
            for (int click = 0; click < 3 && back->isEnabled(); ++click) {
                QTest::mouseClick(back, Qt::LeftButton);
                expectWholeTabsOnly(rules);
            }
            rules->setCurrentIndex(rules->count() - 1);
        }
    }
    // A row that never cut a tab would let every check above pass.
    EXPECT_GT(cutSeen, 0);
}

TEST_F(FrameTest, EveryImageIsARealIconAlsoWithoutTheIconTheme) {
    auto frame = MakeFrame();
    EXPECT_FALSE(frame->windowIcon().isNull());
    std::vector<std::string> names;
    for (const char* name : FrameIconNames()) names.push_back(name);
    for (const char* name : GridIconNames()) names.push_back(name);
    // Every command with an image in the ribbon shows it.
    for (const FrameCommand& c : FrameCommandTable()) {
        if (!CommandIconName(c.id) || FindThemeLook(c.id)) continue;
        QAction* action = frame->Commands()->Action(c.id);
        ASSERT_NE(action, nullptr) << c.id;
        EXPECT_FALSE(action->icon().isNull()) << c.caption;
    }
    // A desktop without the theme: each icon comes from the program's own copy.
    const QStringList paths = QIcon::themeSearchPaths();
    QIcon::setThemeSearchPaths({});
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const QIcon icon = ThemeIcon(QString::fromStdString(name));
        ASSERT_FALSE(icon.isNull());
        const QImage image = icon.pixmap(16, 16).toImage();
        ASSERT_FALSE(image.isNull());
        // Drawn, not blank.
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) opaque += qAlpha(image.pixel(x, y)) > 128;
        EXPECT_GT(opaque, 20);
    }
    QIcon::setThemeSearchPaths(paths);
}

TEST_F(FrameTest, RowIconsAreDrawnUnchangedOnASelectedRow) {
    const QList<QIcon> icons = MakeGridIcons();
    ASSERT_EQ(icons.size(), kGridIconCount);
    // The style tints a selected icon with the selection colour unless the icon brings its own
    // picture for the selected state; on the Black theme's dark selection the tint hid them.
    for (int i = 0; i < icons.size(); ++i) {
        SCOPED_TRACE(i);
        for (int size : {12, 16}) {
            const QImage normal = icons[i].pixmap(size, size, QIcon::Normal).toImage();
            const QImage selected = icons[i].pixmap(size, size, QIcon::Selected).toImage();
            ASSERT_FALSE(normal.isNull());
            EXPECT_EQ(normal, selected);
        }
    }
}

}  // namespace
