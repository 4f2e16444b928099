// The frame's commands for the capture list, the bookmarks, the panes, the tools, the help pages
// and the tray, and the one pass that enables and checks all of them.
#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "AppSettings.h"
#include "CaptureStore.h"
#include "FrameCapture.h"
#include "FrameCommands.h"
#include "FrameIds.h"
#include "MainFrame.h"
#include "app/BackstagePageHelp.h"
#include "app/BookmarkDlg.h"
#include "app/MessageBoxDlg.h"
#include "app/RootCertificate.h"
#include "app/ShellUtils.h"
#include "grid/GridStream.h"
#include "grid/GridStructure.h"
#include "kit/dockpane.h"
#include "kit/messagebar.h"
#include "kit/ribboncommands.h"
#include "kit/ribbonicons.h"
#include "pane/PaneBase.h"
#include "pane/PaneBaseGridDlg.h"

namespace {

using namespace FrameId;

// The product's web site, in front of the help pages' paths.
constexpr const char* kWebSite = "https://www.quorvane.com/tracewell";

constexpr const char* kMinimizeToTrayKey = "Settings/App/MinimizeToTray";

struct PaneCommand {
    int command;
    int pane;
    bool checked;  // the button shows whether the pane is open
};

const PaneCommand kPaneCommands[] = {
    {32795, 1004, false}, {32799, 1002, true},  {32800, 1003, true},  {32850, 1005, true},
    {32851, 1006, true},  {32900, 1007, true},  {32901, 1008, true},  {32906, 1009, true},
    {32907, 1010, true},  {33375, 1011, false}, {33373, 1012, false}, {32832, 1013, false},
    {32829, 1014, false}, {32845, 1015, false}, {32868, 1016, false}, {32841, 1017, false},
};

// Commands that act on the focused item, with the pane that receives it (0: none).
struct ItemCommand {
    int command;
    int pane;
};

const ItemCommand kItemCommands[] = {
    {CmdCopyUrl, 0},
    {CmdCopyRow, 0},
    {CmdEditAndReply, 1014},
    {CmdCreateHighlightingRule, 1011},
    {CmdCreateFilteringRule, 1012},
    {CmdCreateBookmarkRule, 1013},
    {CmdCreateAutoResponderRule, 1015},
    {CmdCreateHttpModifierRule, 1016},
    {CmdCreateTcpRedirectorRule, 1017},
};

struct HelpCommand {
    int command;
    const char* document;  // "" for a web page only
    const char* page;
};

const HelpCommand kHelpCommands[] = {
    {166, "", "/"},
    {32855, "overview.pdf", "/overview/overview.html"},
    {32857, "faq.pdf", "/faq/faq.html"},
    // The manual installed with the program describes the automation object and its events.
    {32892, "manual.pdf", "/manual/tracewell_api.html"},
    {33371, "", "/support.html"},
    {33372, "", "/feedback.html"},
};

// The wait cursor for as long as the scope lasts.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Wiring

void CMainFrame::CreateCommandHandlers() {
    CommandRegistry& c = *m_commands;
    c.Attach(CmdStartPause, [this] { SetCapturePaused(Store().CapturePaused ? 0 : 1); });
    c.Attach(CmdClear, [this] {
        Store().ClearAllItems();
        if (m_seams.ResetSearchPositions) m_seams.ResetSearchPositions();
        // A report on show would still list the cleared items.
        if (m_mainTabs->currentIndex() == 2 && m_views.showReport) {
            const SessionStatistics& stats = Store().Statistics();
            m_views.showReport(stats.FirstTime, stats.LastTime);
        }
    });
    for (int id : {CmdFlatListMode, CmdTreeListMode}) c.Action(id)->setCheckable(true);
    c.Attach(CmdFlatListMode, [this] { SetListMode(0); });
    c.Attach(CmdTreeListMode, [this] { SetListMode(1); });
    c.Attach(CmdResetListSettings, [this] {
        if (m_gridStream) m_gridStream->ResetLayout();
        if (m_gridStructure) m_gridStructure->ResetLayout();
    });
    c.Attach(CmdHideSelectedItems, [this] {
        if (CGridControl* grid = GetCurrentGrid()) grid->HideSelectedItems();
    });
    c.Attach(CmdToggleBookmark, [this] { ToggleBookmark(); });
    c.Attach(CmdNextBookmark, [this] { NextBookmark(); });
    c.Attach(CmdClearBookmarks, [this] { ClearAllBookmarks(); });

    // The split buttons only open their drop-downs; they stay enabled so that they can.
    c.Attach(CmdExportData, [] {});
    c.Attach(CmdListMode, [] {});
    c.Attach(CmdExportSummary, [this] { ExportAll(ExportKind::SummaryTsv); });
    c.Attach(CmdExportHeaders, [this] { ExportAll(ExportKind::Headers); });
    c.Attach(CmdExportChronological, [this] { ExportAll(ExportKind::ContentChronological); });
    c.Attach(CmdExportStructure, [this] { ExportAll(ExportKind::ContentStructure); });
    c.Attach(CmdExportToExcel, [this] {
        if (m_seams.ExportToExcel) m_seams.ExportToExcel(GetCurrentGrid(), this);
    });
    c.Attach(CmdFindInList, [this] {
        if (m_seams.FindInList) m_seams.FindInList(GetCurrentGrid(), this);
    });
    c.Attach(CmdAdvancedSearch, [this] {
        if (m_seams.AdvancedSearch) m_seams.AdvancedSearch(GetCurrentGrid(), this);
    });
    c.Attach(CmdFindNext, [this] {
        if (m_seams.FindNext && m_seams.FindNext()) return;
        if (m_seams.FindInList) m_seams.FindInList(GetCurrentGrid(), this);
    });
    c.Attach(CmdQuickFind, [this] {
        if (m_seams.QuickFind) m_seams.QuickFind(GetCurrentGrid());
    });
    c.Attach(CmdUrlTextConverter, [this] {
        if (m_seams.UrlTextConverter) m_seams.UrlTextConverter(this);
    });
    c.Attach(CmdEngineSettings, [this] {
        const int before = m_settings.DecryptSsl;
        if (m_seams.EngineSettings) m_seams.EngineSettings(this);
        if (before == 0 && m_settings.DecryptSsl != 0) HideSslMessageBar();
    });
    c.Attach(CmdDecryptSsl, [this] {
        if (PromptInstallRootCertificate(m_settings)) HideSslMessageBar();
    });

    c.Attach(CmdTrayOpen, [this] {
        // Back from the tray as it was before, maximised included.
        if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
        if (!isVisible()) show();
        raise();
        activateWindow();
    });
    c.Action(CmdMinimizeToTray)->setCheckable(true);
    c.Attach(CmdMinimizeToTray, [] {
        QSettings profile;
        profile.setValue(kMinimizeToTrayKey,
                         profile.value(kMinimizeToTrayKey, 1).toInt() == 0 ? 1 : 0);
    });

    AttachPaneCommands();
    AttachItemCommands();
    AttachHelpCommands();
    AttachDiagramsCommands();

    // Enablers follow the frame's state: at once after the events that change it, and on a
    // slow beat for what changes elsewhere (the settings document, the profile).
    m_commandUpdate = new QTimer(this);
    m_commandUpdate->setSingleShot(true);
    m_commandUpdate->setInterval(0);
    connect(m_commandUpdate, &QTimer::timeout, this, &CMainFrame::UpdateCommandStates);
    auto* beat = new QTimer(this);
    beat->setInterval(250);
    connect(beat, &QTimer::timeout, this, &CMainFrame::UpdateCommandStates);
    beat->start();
    for (CGridControl* grid :
         {static_cast<CGridControl*>(m_gridStream), static_cast<CGridControl*>(m_gridStructure)}) {
        if (!grid) continue;
        connect(grid, &CGridControl::SelectionChanged, this, &CMainFrame::RequestCommandUpdate);
        connect(grid, &CGridControl::FocusChanging, this, &CMainFrame::RequestCommandUpdate);
        QWidget* view = grid->Grid->View();
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, grid, view](QPoint at) { OnGridRightClick(grid, view->mapToGlobal(at)); });
    }
    connect(m_mainTabs, &QTabWidget::currentChanged, this, &CMainFrame::RequestCommandUpdate);
    for (const auto& [id, pane] : m_panes)
        connect(pane, &QDockWidget::visibilityChanged, this, &CMainFrame::RequestCommandUpdate);
    UpdateCommandStates();
}

void CMainFrame::AttachPaneCommands() {
    for (const PaneCommand& p : kPaneCommands) {
        if (p.checked) m_commands->Action(p.command)->setCheckable(true);
        const int pane = p.pane;
        m_commands->Attach(p.command, [this, pane] { ShowPane(pane); });
    }
}

void CMainFrame::AttachHelpCommands() {
    for (const HelpCommand& h : kHelpCommands) {
        const std::string url = std::string(kWebSite) + h.page;
        const std::string document = h.document;
        m_commands->Attach(h.command, [url, document] {
            if (document.empty())
                OpenInShell(url);
            else
                OpenHelpDocument(document, url);
        });
    }
    // The same documents the backstage Help page opens.
    m_commands->Attach(32858, [] { OpenHelpDocument("manual.pdf", kManualUrl); });
    m_commands->Attach(32856, [] { OpenHelpDocument("gettingstarted.pdf", kGettingStartedUrl); });
}

void CMainFrame::RequestCommandUpdate() {
    if (m_commandUpdate) m_commandUpdate->start();
}

// ---------------------------------------------------------------------------------------------
// Enablers

void CMainFrame::UpdateCommandStates() {
    CommandRegistry& c = *m_commands;
    auto set = [&c](int id, bool enabled) { c.SetEnabled(id, enabled); };
    auto check = [&c](int id, bool checked) {
        if (QAction* a = c.Action(id)) a->setChecked(checked);
    };
    CGridControl* grid = GetCurrentGrid();
    const HttpItem* focused = GetSelectedItem();
    const bool flat = grid != nullptr && grid == m_gridStream;
    const bool treeMode = m_gridStream && m_gridStream->TreeMode != 0;
    set(CmdFlatListMode, flat);
    check(CmdFlatListMode, !treeMode);
    set(CmdTreeListMode, flat);
    check(CmdTreeListMode, treeMode);
    const bool anySelected = grid && grid->Grid->View()->selectionModel()->hasSelection();
    set(CmdHideSelectedItems, anySelected);
    set(CmdToggleBookmark, focused != nullptr);
    const bool anyBookmark = !Store().BookmarkedItems().empty();
    set(CmdNextBookmark, anyBookmark);
    set(CmdClearBookmarks, anyBookmark);

    for (const PaneCommand& p : kPaneCommands) {
        if (!p.checked) continue;
        const DockPane* pane = Pane(p.pane);
        // Open means not closed: a pane behind another tab of its group still counts.
        check(p.command, pane && !pane->isHidden());
    }

    for (const ItemCommand& i : kItemCommands) set(i.command, focused != nullptr);
    set(CmdCopyImage,
        focused != nullptr && m_seams.IsImageContent && m_seams.IsImageContent(*focused));
    const bool two = HasTwoSelectedItems();
    for (int id : {CmdCompareHeaders, CmdCompareContent, CmdCompareAll}) set(id, two);

    set(CmdDecryptSsl, m_settings.DecryptSsl == 0);
    UpdateDiagramsCommandStates();
    QSettings profile;
    check(CmdMinimizeToTray, profile.value(kMinimizeToTrayKey, 1).toInt() != 0);
}

// ---------------------------------------------------------------------------------------------
// Capture list

CGridControl* CMainFrame::GetCurrentGrid() const { return m_capture->GetCurrentGrid(); }

HttpItem* CMainFrame::GetSelectedItem() const { return m_capture->GetSelectedItem(); }

std::vector<HttpItem*> CMainFrame::GetSelectedItems() const {
    std::vector<HttpItem*> items;
    CGridControl* grid = GetCurrentGrid();
    if (!grid) return items;
    // A row's transaction may be gone only after a clear, which empties the rows too; an id
    // without an item is skipped rather than handed on as null.
    for (uint32_t id : grid->GetSelectedItemIds())
        if (HttpItem* item = Store().FindItemById(id)) items.push_back(item);
    return items;
}

bool CMainFrame::HasTwoSelectedItems() const {
    CGridControl* grid = GetCurrentGrid();
    if (!grid) return false;
    // Asked four times a second: three ids are enough to answer, whatever is selected.
    const std::vector<uint32_t> ids = grid->GetSelectedItemIds(2);
    return ids.size() == 2 && Store().FindItemById(ids[0]) && Store().FindItemById(ids[1]);
}

void CMainFrame::SettingsReplaced() {
    for (CPaneBaseGridDlg* pane : findChildren<CPaneBaseGridDlg*>()) pane->ReloadRows();
    m_capture->StatusChanged();
    RefreshHighlighting();
}

void CMainFrame::SetCapturePaused(int paused) {
    Store().SetCapturePaused(paused != 0);
    ShowCapturePausedState();
}

void CMainFrame::ShowEmptyGridTexts() {
    const bool attached = reader.IsAttached();
    const bool paused = Store().CapturePaused != 0;
    for (CGridControl* grid :
         {static_cast<CGridControl*>(m_gridStream), static_cast<CGridControl*>(m_gridStructure)})
        if (grid) grid->ShowCaptureState(attached, paused);
}

void CMainFrame::ShowCapturePausedState() {
    const bool paused = Store().CapturePaused != 0;
    if (m_pausedStatus) m_pausedStatus->setVisible(paused);
    ShowEmptyGridTexts();
    QAction* action = m_commands->Action(CmdStartPause);
    if (!action) return;
    const int image = paused ? 32833 : 32834;
    const QString caption =
        paused ? QStringLiteral("Start Capture") : QStringLiteral("Pause Capture");
    action->setText(caption);
    if (action->property("imageId").toInt() != image) {
        action->setIcon(ThemeIcon(QString::fromLatin1(CommandIconName(image))));
        action->setProperty("imageId", image);
    }
}

void CMainFrame::SetListMode(int mode) {
    CGridControl* grid = GetCurrentGrid();
    if (!grid) return;
    if (!Store().Items().empty() && ShowMessageId(169, true, kIconQuestion, this) != IDOK) return;
    WaitCursor wait;
    Store().ClearAllItems();
    grid->SetTreeMode(mode);
    grid->ResetLayout();
    UpdateCommandStates();
}

// ---------------------------------------------------------------------------------------------
// Bookmarks

void CMainFrame::RefreshBookmarkIcons(const HttpItem* item) {
    for (CGridControl* grid :
         {static_cast<CGridControl*>(m_gridStream), static_cast<CGridControl*>(m_gridStructure)}) {
        if (!grid) continue;
        if (item) grid->UpdateConnectionIcon(item);
        grid->Grid->Populate();
    }
}

void CMainFrame::ToggleBookmark() {
    HttpItem* item = GetSelectedItem();
    if (!item) return;
    if (item->Bookmarked != 0) {
        item->Bookmarked = 0;
        item->BookmarkComment.clear();
        Store().RemoveBookmark(*item);
        RefreshBookmarkIcons(item);
    } else {
        const uint32_t id = item->Id;
        CBookmarkDlg dialog(this);
        dialog.Comment.clear();
        const bool ok = dialog.exec() == QDialog::Accepted;
        // Records keep arriving while the dialog is open; the item is used only if it is still
        // the one stored under its id.
        if (ok && Store().FindItemById(id) == item) {
            item->Bookmarked = 1;
            item->BookmarkComment = dialog.Comment;
            Store().BookmarkedItems()[id] = item;
            RefreshBookmarkIcons(item);
        }
        if (CGridControl* grid = GetCurrentGrid()) grid->Grid->View()->setFocus();
    }
    Store().ScheduleListUpdate();
    m_capture->UpdateStatusBar();
    UpdateCommandStates();
}

void CMainFrame::NextBookmark() {
    CGridControl* grid = GetCurrentGrid();
    if (!grid || !GetSelectedItem()) return;
    QTreeView* view = grid->Grid->View();
    const ReportModel& model = grid->Grid->Model();
    const QModelIndex focused = view->currentIndex().siblingAtColumn(0);
    auto bookmarked = [&](const QModelIndex& row) {
        const uint32_t record = model.RecordOfIndex(row);
        if (record == ReportModel::kNone || model.ItemData(record) == 0) return false;
        const HttpItem* item = Store().FindItemById(model.ItemData(record));
        return item && item->Bookmarked != 0;
    };
    QModelIndex hit;
    for (QModelIndex row = view->indexBelow(focused); row.isValid(); row = view->indexBelow(row)) {
        if (bookmarked(row)) {
            hit = row;
            break;
        }
    }
    // Round again from the first row, up to but not including the focused one.
    if (!hit.isValid()) {
        for (QModelIndex row = model.index(0, 0); row.isValid() && row != focused;
             row = view->indexBelow(row)) {
            if (bookmarked(row)) {
                hit = row;
                break;
            }
        }
    }
    if (!hit.isValid()) return;
    view->selectionModel()->setCurrentIndex(
        hit, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->scrollTo(hit);
}

void CMainFrame::ClearAllBookmarks() {
    // Conditional bookmarks are in the same map and go the same way.
    for (const auto& [id, item] : Store().BookmarkedItems()) {
        item->Bookmarked = 0;
        item->BookmarkComment.clear();
        for (CGridControl* grid : {static_cast<CGridControl*>(m_gridStream),
                                   static_cast<CGridControl*>(m_gridStructure)})
            if (grid) grid->UpdateConnectionIcon(item);
    }
    Store().BookmarkedItems().clear();
    RefreshBookmarkIcons(nullptr);
    m_capture->UpdateStatusBar();
    UpdateCommandStates();
}

// ---------------------------------------------------------------------------------------------
// Panes, tools

void CMainFrame::ShowPane(int paneId) {
    DockPane* pane = Pane(paneId);
    if (!pane) return;
    pane->show();
    pane->raise();
    pane->EnsureWindow();
    if (pane->isFloating()) pane->activateWindow();
    // Once the docking layout has placed it.
    if (paneId >= FrameId::PaneHighlighting && paneId <= FrameId::PaneTcpRedirector)
        QTimer::singleShot(0, this, [this, paneId] { FitToolPane(paneId); });
    RequestCommandUpdate();
}

void CMainFrame::FitToolPane(int paneId, int attempts, int asked) {
    DockPane* dock = Pane(paneId);
    QWidget* window = dock ? dock->widget() : nullptr;
    if (!window || dock->isFloating() || !dock->isVisible()) return;
    // A rule pane shows eight rules and its add row; the Submitter its whole form. What the
    // pane needs beyond its list or form (its caption, its buttons) is what it has now.
    int needed = 0;
    if (auto* list = window->findChild<RuleListWidget*>()) {
        int row = list->topLevelItemCount() > 0 ? list->sizeHintForRow(0) : 0;
        if (row <= 0) row = list->fontMetrics().height() + 8;
        needed = dock->height() - list->viewport()->height() + 9 * row;
    } else {
        needed = dock->height() - window->height() + window->minimumSizeHint().height();
    }
    if (dock->height() >= needed) return;
    // What the layout kept back of the height asked for last time (a tab row below the pane)
    // is asked for on top.
    const int target = needed + std::max(asked - dock->height(), 0);
    // The room comes from the tallest other pane of the column (the Summary or a chart as a
    // rule): every pane of the column is given its height, or the layout would hand the room to
    // whichever pane sits between (the Traffic Meter).
    QList<QDockWidget*> column;
    QList<int> heights;
    int tallest = -1;
    for (const auto& [id, other] : m_panes) {
        if (other->isFloating() || other->visibleRegion().isEmpty() ||
            dockWidgetArea(other) != dockWidgetArea(dock) ||
            other->geometry().left() >= dock->geometry().right() ||
            dock->geometry().left() >= other->geometry().right())
            continue;
        column << other;
        heights << other->height();
        if (other != dock && (tallest < 0 || other->height() > heights[tallest]))
            tallest = static_cast<int>(column.size()) - 1;
    }
    const int self = static_cast<int>(column.indexOf(dock));
    if (self < 0 || tallest < 0) return;
    const int grow = std::min(target - dock->height(),
                              heights[tallest] - column[tallest]->minimumSizeHint().height());
    if (grow <= 0) return;
    heights[self] += grow;
    heights[tallest] -= grow;
    resizeDocks(column, heights, Qt::Vertical);
    // The docking layout counts a tab row into the size it is given, so the pane may come out a
    // little short: another look once it has been laid out.
    if (attempts > 1) {
        const int askedNow = heights[self];
        QTimer::singleShot(0, this, [this, paneId, attempts, askedNow] {
            FitToolPane(paneId, attempts - 1, askedNow);
        });
    }
}

void CMainFrame::ShowItemOnToolPane(int paneId) {
    HttpItem* item = GetSelectedItem();
    if (!item) return;
    ShowPane(paneId);
    DockPane* pane = Pane(paneId);
    if (!pane) return;
    // A pane built on the pane framework takes the item through its own interface.
    if (auto* framed = dynamic_cast<CPaneBase*>(pane->widget()))
        framed->ShowItem(item);
    else if (m_seams.ShowItemOnPane)
        m_seams.ShowItemOnPane(paneId, pane->widget(), item);
}

void CMainFrame::HideSslMessageBar() {
    if (!m_messageBar) return;
    m_messageBar->hide();
    if (m_topBars) m_topBars->updateGeometry();
}

void CMainFrame::ExportAll(ExportKind kind) {
    if (!m_seams.ExportItems) return;
    m_seams.ExportItems(kind, Store().Items(), this);
}

void CMainFrame::ExportSelected(ExportKind kind) {
    if (!m_seams.ExportItems) return;
    m_seams.ExportItems(kind, GetSelectedItems(), this);
}
