// The four colour themes.
#include <QApplication>
#include <QChildEvent>
#include <QPointer>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include "FrameIds.h"
#include "MainFrame.h"
#include "app/BackstagePageHelp.h"
#include "grid/GridStream.h"
#include "grid/GridStructure.h"
#include "kit/dockpane.h"
#include "kit/ribbonbackstage.h"
#include "kit/ribbonbar.h"
#include "kit/ribboncommands.h"
#include "kit/theme.h"
#include "kit/wholetabs.h"
#include "pane/PaneBase.h"

void CMainFrame::ApplyTheme(int id) {
    const ThemeLook* look = FindThemeLook(id);
    // A stored id from another build, or a damaged profile, leaves the current look alone.
    if (!look) return;
    const bool repaint = isVisible();
    if (repaint) setUpdatesEnabled(false);
    LoadCommandImages();
    // The dock separators of the white theme are drawn by a style of our own; the others are
    // the base style's. The frame is given the style once: changing a widget's style polishes
    // every widget under it again.
    {
        // Owned by the application: a style must outlive every widget that uses it, and the
        // frame's children still do while the frame is being destroyed.
        static QPointer<MyOffice2013Theme> style;
        if (!style) {
            style = new MyOffice2013Theme;
            style->setParent(qApp);
        }
        style->SetOwnSeparators(look->ownSplitter);
        if (m_themeStyle != style) {
            setStyle(style);
            m_themeStyle = style;
        }
    }
    // One palette for the whole program, set on the application: widgets under a style sheet
    // take their colours from the application's palette, not from their parent's, so a palette
    // set on the frame alone left the grids, their headers and the dock tabs white.
    QApplication::setPalette(ThemePalette(*look));
    setStyleSheet(ThemeStyleSheet(*look));
    setPalette(ThemePalette(*look));
    for (CGridControl* grid :
         {static_cast<CGridControl*>(m_gridStream), static_cast<CGridControl*>(m_gridStructure)})
        if (grid) grid->ApplyTheme(id == FrameId::CmdThemeWhite ? 4 : 9);
    if (m_mainTabs) m_mainTabs->setDocumentMode(look->documentTabs);
    const bool white = id == FrameId::CmdThemeWhite;
    for (const auto& [paneId, dock] : m_panes)
        if (auto* pane = dynamic_cast<CPaneBase*>(dock->widget()))
            pane->ApplyTheme(white ? 12 : 7, white ? 4 : 9);
    setDocumentMode(look->documentTabs);
    m_currentTheme = id;
    if (m_backstage) ApplyHelpPageTheme(m_backstage->PageWidget(FrameId::PageHelp));
    for (int theme : {FrameId::CmdThemeWhite, FrameId::CmdThemeBlue, FrameId::CmdThemeSilver,
                      FrameId::CmdThemeBlack})
        if (QAction* a = m_commands->Action(theme)) a->setChecked(theme == id);
    // The window is painted on a turn of the event loop of its own: restyling every widget and
    // then painting all of them held the window for as long as both together. Until that turn
    // it shows the previous theme, whole, since nothing of it is painted meanwhile.
    if (repaint) QTimer::singleShot(0, this, [this] { setUpdatesEnabled(true); });
    update();
    QSettings profile;
    profile.setValue("Layout/Theme/CurrentTheme", id);
}

void CMainFrame::childEvent(QChildEvent* event) {
    QMainWindow::childEvent(event);
    // The tabs of docked panes grouped together are made by the docking layout as it needs
    // them. Their captions stay whole (the tab row scrolls when they do not fit, each tab's
    // tooltip names its pane) instead of being cut to "Highli..." and "Fi...", and the row
    // shows no tab in part (WholeTabsOnly).
    if (event->type() != QEvent::ChildPolished) return;
    if (auto* tabs = qobject_cast<QTabBar*>(event->child())) {
        tabs->setElideMode(Qt::ElideNone);
        tabs->setUsesScrollButtons(true);
        WholeTabsOnly::Install(tabs);
    }
}

void CMainFrame::ApplyHelpPageTheme(QWidget* page) const {
    auto* help = dynamic_cast<CBackstagePageHelp*>(page);
    if (!help) return;
    const bool white = m_currentTheme == 0 || m_currentTheme == FrameId::CmdThemeWhite;
    help->SetButtonTheme(white ? 12 : 7);
}
