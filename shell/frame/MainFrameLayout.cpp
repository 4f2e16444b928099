// The main views, the docking panes with their default and saved arrangement, and the window
// placement.
#include <QLabel>
#include <QResizeEvent>
#include <QSettings>
#include <QTabWidget>

#include "ChartsDlg.h"
#include "FrameCapture.h"
#include "FrameCommands.h"
#include "FrameIds.h"
#include "MainFrame.h"
#include "features/PaneCatalog.h"
#include "grid/GridStream.h"
#include "grid/GridStructure.h"
#include "kit/dockpane.h"
#include "kit/ribbonbackstage.h"
#include "kit/ribbonbar.h"
#include "kit/ribbonicons.h"
#include "pane/PaneBase.h"

namespace {

struct PaneInfo {
    int id;
    const char* caption;
    const char* windowTitle;  // "" for the Traffic Meter, which names its own window
    int width;
    int height;
};

// In creation order.
const PaneInfo kPanes[] = {
    {1002, "Request Details", "Request", 200, 250},
    {1003, "Response Details", "Response", 200, 250},
    {1011, "Highlighting Rules", "Highlighting", 420, 100},
    {1012, "Filtering Rules", "Filtering Rules", 420, 100},
    {1013, "Conditional Bookmark Rules", "Conditional Bookmark Rules", 420, 100},
    {1014, "HTTP Submitter", "HTTP Submitter", 420, 100},
    {1015, "Auto-Responder", "Auto-Responder", 420, 100},
    {1016, "HTTP Modifier", "HTTP Modifier", 420, 100},
    {1017, "TCP/IP Redirector", "TCP/IP Redirector", 420, 100},
    {1005, "Traffic Meter", "", 360, 100},
    {1004, "Summary", "Summary", 360, 400},
    {1006, "Timeline", "Timeline", 360, 400},
    {1007, "Sizes", "Sizes", 360, 400},
    {1008, "Types", "Types", 360, 400},
    {1009, "Domains", "Domains", 360, 400},
    {1010, "Durations", "Durations", 360, 400},
};

// Shown in this order, so that the Summary ends up the selected tab of its group.
constexpr int kDefaultShown[] = {1002, 1003, 1005, 1006, 1007, 1008, 1009, 1010, 1004};

constexpr const char* kLayoutKey = "DockingPaneLayouts/NormalLayout";
constexpr const char* kPlacementKey = "Layout/CMainFrame/WindowPlacement";
constexpr int kLayoutVersion = 1;
constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 800;

QWidget* Placeholder(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setEnabled(false);
    return label;
}

}  // namespace

bool CMainFrame::CreateMainTabs() {
    m_mainTabs = new QTabWidget(this);
    m_mainTabs->setObjectName("MainTabs");
    m_mainTabs->setProperty("controlId", FrameId::MainTabs);
    struct View {
        int id;
        const char* caption;
        FrameViews::Factory factory;
    };
    const View views[] = {{FrameId::GridStream, "Stream", m_views.stream},
                          {FrameId::GridStructure, "Structure", m_views.structure},
                          {FrameId::ReportView, "Reports", m_views.reports},
                          {FrameId::DiagramsView, "Diagrams", m_views.diagrams}};
    for (const View& v : views) {
        QWidget* w = v.factory ? v.factory(m_mainTabs) : CreateGrid(v.id, m_mainTabs);
        if (!w) w = Placeholder(v.caption, m_mainTabs);
        w->setProperty("controlId", v.id);
        m_mainViews[v.id] = w;
        const char* icon = MainTabIconName(v.id);
        m_mainTabs->addTab(w, icon ? ThemeIcon(QString::fromLatin1(icon)) : QIcon(), v.caption);
    }
    m_capture->SetGrids(m_gridStream, m_gridStructure);
    m_mainTabs->setCurrentIndex(0);
    setCentralWidget(m_mainTabs);
    connect(m_mainTabs, &QTabWidget::currentChanged, this, &CMainFrame::OnMainTabChange);
    OnUpdateRibbonTabs();
    return true;
}

// The request grids and the Diagrams window are the frame's own: they read the items of its
// store.
QWidget* CMainFrame::CreateGrid(int id, QWidget* parent) {
    if (id == FrameId::DiagramsView) {
        m_charts = new CChartsDlg(&Store().Items(), parent);
        connect(m_capture, &FrameCapture::ItemsChanged, m_charts, &CChartsDlg::NoteItemsChanged);
        connect(m_capture, &FrameCapture::ItemsCleared, m_charts, &CChartsDlg::NoteItemsCleared);
        return m_charts;
    }
    CGridControl* grid = nullptr;
    if (id == FrameId::GridStream) grid = m_gridStream = new CGridStream(*m_capture, parent);
    if (id == FrameId::GridStructure)
        grid = m_gridStructure = new CGridStructure(*m_capture, parent);
    if (!grid) return nullptr;
    grid->LoadLayout();
    m_highlighter.SetRules(m_settings.Highlights);
    m_appliedHighlights = m_settings.Highlights;
    grid->SetHighlighter(&m_highlighter);
    connect(grid, &CGridControl::SelectionChanged, this, &CMainFrame::RefreshSelectionSoon);
    connect(grid, &CGridControl::FocusChanging, this, &CMainFrame::RefreshSelectionSoon);
    return grid;
}

void CMainFrame::RefreshSelectionSoon() { m_capture->SelectionChanged(); }

void CMainFrame::RefreshHighlighting() {
    if (SameHighlightRules(m_appliedHighlights, m_settings.Highlights)) return;
    m_appliedHighlights = m_settings.Highlights;
    m_highlighter.SetRules(m_appliedHighlights);
    for (CGridControl* grid : {static_cast<CGridControl*>(m_gridStream),
                               static_cast<CGridControl*>(m_gridStructure)})
        if (grid) grid->RecolourRows();
}

QWidget* CMainFrame::MainView(int id) const {
    auto it = m_mainViews.find(id);
    return it == m_mainViews.end() ? nullptr : it->second;
}

void CMainFrame::OnMainTabChange(int index) {
    if (QWidget* view = m_mainTabs->widget(index)) view->setFocus();
    // The two grids show the same transactions: the one coming up takes over the transaction
    // the other had in focus, when it has that transaction, and takes the keyboard focus.
    CGridControl* to = index == 0   ? static_cast<CGridControl*>(m_gridStream)
                       : index == 1 ? m_gridStructure
                                    : nullptr;
    CGridControl* from = index == 0   ? static_cast<CGridControl*>(m_gridStructure)
                         : index == 1 ? m_gridStream
                                      : nullptr;
    if (to && from) {
        const int64_t id = from->GetFocusedItemId();
        if (id >= 0) to->SelectItem(static_cast<uint32_t>(id), true);
        to->Grid->View()->setFocus();
    }
    OnUpdateRibbonTabs();
    RefreshSelectionSoon();
    if (index == 2) m_ribbon->SelectTab(FrameId::TabReports);
    if (index == 2 && m_views.showReport) {
        const SessionStatistics& stats = Store().Statistics();
        m_views.showReport(stats.FirstTime, stats.LastTime);
    }
    if (index == 3) m_ribbon->SelectTab(FrameId::TabDiagrams);
    if (index == 3 && m_charts) m_charts->ApplyChartFilters();
}

void CMainFrame::OnUpdateRibbonTabs() {
    const int index = m_mainTabs ? m_mainTabs->currentIndex() : -1;
    if (index < 0 || !m_ribbon) return;
    bool changed = m_ribbon->SetTabVisible(FrameId::TabReports, index == 2);
    changed = m_ribbon->SetTabVisible(FrameId::TabDiagrams, index == 3) || changed;
    if (changed) m_ribbon->updateGeometry();
}

bool CMainFrame::CreateDockingPanes() {
    for (const PaneInfo& info : kPanes) {
        const int id = info.id;
        const QString title = QString::fromUtf8(info.windowTitle);
        auto factory = [this, id, title](QWidget* parent) -> QWidget* {
            if (QWidget* w = CreatePaneWindow(id, title, parent)) return w;
            return Placeholder(title.isEmpty() ? QStringLiteral("Traffic Meter") : title, parent);
        };
        auto* pane = new DockPane(id, QString::fromUtf8(info.caption), factory, this);
        // Pane 1011 has no image of its own.
        if (const char* icon = PaneIconName(id))
            pane->setWindowIcon(ThemeIcon(QString::fromLatin1(icon)));
        connect(pane, &DockPane::WindowRequested, this, &CMainFrame::OnPaneWindowRequested);
        m_panes[id] = pane;
    }
    ArrangeDefaultPanes();
    ShowDefaultPanes();

    QSettings profile;
    const QByteArray saved = profile.value(kLayoutKey).toByteArray();
    if (saved.isEmpty()) return true;
    // A layout this build cannot read, or one that reads but leaves a pane nowhere (a value cut
    // after its header reads as an empty layout), gives the default arrangement.
    if (!restoreState(saved, kLayoutVersion) || !EveryPanePlaced()) {
        ArrangeDefaultPanes();
        ShowDefaultPanes();
    }
    return true;
}

bool CMainFrame::EveryPanePlaced() const {
    for (const auto& [id, pane] : m_panes)
        if (!pane->isFloating() && dockWidgetArea(pane) == Qt::NoDockWidgetArea) return false;
    return true;
}

DockPane* CMainFrame::Pane(int id) const {
    auto it = m_panes.find(id);
    return it == m_panes.end() ? nullptr : it->second;
}

void CMainFrame::ArrangeDefaultPanes() {
    auto p = [this](int id) { return m_panes.at(id); };
    addDockWidget(Qt::BottomDockWidgetArea, p(1002));
    addDockWidget(Qt::BottomDockWidgetArea, p(1003));
    splitDockWidget(p(1002), p(1003), Qt::Horizontal);
    addDockWidget(Qt::RightDockWidgetArea, p(1011));
    for (int id = 1012; id <= 1017; ++id) tabifyDockWidget(p(id - 1), p(id));
    addDockWidget(Qt::RightDockWidgetArea, p(1005));
    addDockWidget(Qt::RightDockWidgetArea, p(1004));
    splitDockWidget(p(1005), p(1004), Qt::Vertical);
    tabifyDockWidget(p(1004), p(1006));
    tabifyDockWidget(p(1006), p(1007));
    for (int id : {1008, 1009, 1010}) tabifyDockWidget(p(1007), p(id));
    for (const PaneInfo& info : kPanes) p(info.id)->show();
    resizeDocks({p(1002), p(1003)}, {250, 250}, Qt::Vertical);
    resizeDocks({p(1002), p(1003)}, {200, 200}, Qt::Horizontal);
    resizeDocks({p(1005), p(1004), p(1011)}, {360, 360, 420}, Qt::Horizontal);
    resizeDocks({p(1005), p(1004)}, {100, 400}, Qt::Vertical);
}

void CMainFrame::ShowDefaultPanes() {
    for (int id = 1011; id <= 1017; ++id) m_panes.at(id)->close();
    for (int id : kDefaultShown) {
        DockPane* pane = m_panes.at(id);
        pane->show();
        pane->raise();
    }
    // With the wider tool panes closed, their column takes the width of the panes it shows, and
    // the grids the rest.
    resizeDocks({m_panes.at(1005), m_panes.at(1004)}, {360, 360}, Qt::Horizontal);
}

void CMainFrame::ResetPanes() {
    ArrangeDefaultPanes();
    ShowDefaultPanes();
    QSettings profile;
    ApplyTheme(profile.value("Layout/Theme/CurrentTheme", FrameId::CmdThemeWhite).toInt());
    Store().ForceSelectionRefresh();
    RefreshSelectionSoon();
    // The panes just shown stack above the backstage, which may be open over the window (its
    // Help page resets the settings and then the panes).
    if (m_backstage && m_backstage->IsOpen()) m_backstage->raise();
}

// The pane object is made only now, when the docking manager first shows the pane, and gets the
// theme in use at once.
QWidget* CMainFrame::CreatePaneWindow(int id, const QString& title, QWidget* parent) {
    // The Traffic Meter is no CPaneBase: the capture path keeps its samples and feeds it.
    if (id == FrameId::PaneTrafficMeter) return m_capture->CreateTrafficMeterWindow(parent);
    auto selectItem = [this](uint32_t itemId) {
        CGridControl* grid = GetCurrentGrid();
        if (!grid) return;
        grid->Grid->View()->setFocus();
        grid->SelectItem(itemId, true);
    };
    // A rule change refreshes the status bar (its "ON" indicators) and recolours the grids.
    auto rulesChanged = [this] {
        m_capture->StatusChanged();
        RefreshHighlighting();
    };
    CPaneBase* pane =
        m_views.pane ? m_views.pane(id)
                     : CreatePaneObject(id, PaneContext{m_settings, &Store(), rulesChanged,
                                                        selectItem});
    if (!pane) return nullptr;
    if (!pane->Create(parent, title, id) || !pane->GetWindow()) {
        delete pane;
        return nullptr;
    }
    const bool white = m_currentTheme == 0 || m_currentTheme == FrameId::CmdThemeWhite;
    pane->ApplyTheme(white ? 12 : 7, white ? 4 : 9);
    return pane->GetWindow();
}

std::vector<CPaneBase*> CMainFrame::SelectionPanes(bool visibleOnly) const {
    // The panes that follow the grid selection, in the order they are filled.
    static constexpr int kIds[] = {1002, 1003, 1004, 1006, 1007, 1008, 1009, 1010};
    std::vector<CPaneBase*> panes;
    for (int id : kIds) {
        DockPane* dock = Pane(id);
        if (!dock || !dock->HasWindow() || (visibleOnly && !dock->IsOnShow())) continue;
        if (auto* pane = dynamic_cast<CPaneBase*>(dock->widget())) panes.push_back(pane);
    }
    return panes;
}

void CMainFrame::OnPaneWindowRequested(int) {
    Store().ForceSelectionRefresh();
    RefreshSelectionSoon();
}

void CMainFrame::RestoreWindowPlacement() {
    QSettings profile;
    const QByteArray placement = profile.value(kPlacementKey).toByteArray();
    if (!placement.isEmpty() && restoreGeometry(placement)) return;
    // No usable placement: the default size, made a little larger as a first start does.
    resize(kDefaultWidth + 5, kDefaultHeight + 5);
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (m_backstage && m_backstage->IsOpen()) m_backstage->setGeometry(rect());
}
