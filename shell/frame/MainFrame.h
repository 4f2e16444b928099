// The main window of TracewellUI: ribbon with backstage, the four main views in tab control
// 1019, sixteen docking panes, status bar, SSL message bar, tray icon and themes. It is the
// program's HttpReaderEvents sink: the reader's records are handled inside the Qt event loop.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HttpReader.h"
#include "HttpReaderEvents.h"
#include "grid/RowHighlighting.h"
#include "seams/FocusedItem.h"
#include "seams/FrameSeams.h"
#include "seams/FrameViews.h"

class AppSettings;
class CGridControl;
class CGridStream;
class CPaneBase;
class CGridStructure;
class CSystemTray;
class CaptureStore;
class CChartsDlg;
class ChartSettings;
class FrameCapture;
class CommandRegistry;
class DockPane;
class MessageBar;
class QLabel;
class QMenu;
class QTimer;
class QSocketNotifier;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QStyle;
class QToolButton;
class RibbonBackstage;
class RibbonBar;

// The default name of a saved session: the local date as "December 12, 2026"; empty when the
// date cannot be formatted.
std::string FormatSessionDate(std::time_t when);

class CMainFrame final : public QMainWindow, public HttpReaderEvents, public FocusedItemSource {
    Q_OBJECT
public:
    explicit CMainFrame(AppSettings& settings, FrameViews views = {}, QWidget* parent = nullptr);
    ~CMainFrame() override;
    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;

    // Builds the window and starts the reader. FALSE when a part could not be built; the frame
    // must then be destroyed without being shown.
    bool Create();
    // Saves the layout and placement, detaches the reader and releases its threads. Runs once,
    // from the close or from the destructor, whichever comes first.
    void Shutdown();

    void ApplyTheme(int id);
    void ResetPanes();
    // Both grids take the highlighting rules of the settings document when they changed since
    // last time: every row is recoloured at once.
    void RefreshHighlighting();
    // The settings document was replaced as a whole (Import Settings, Reset Settings): every
    // rule pane shows the new rules at once, and the status bar and the grids' colours follow.
    void SettingsReplaced();
    const RowHighlighter& Highlighter() const { return m_highlighter; }
    // Index of the ribbon tab with this string id, or -1.
    int FindRibbonTab(int stringId) const;

    CommandRegistry* Commands() const { return m_commands; }
    RibbonBar* Ribbon() const { return m_ribbon; }
    RibbonBackstage* Backstage() const { return m_backstage; }
    QTabWidget* MainTabs() const { return m_mainTabs; }
    DockPane* Pane(int id) const;
    MessageBar* SslMessageBar() const { return m_messageBar; }
    MessageBar* SettingsMessageBar() const { return m_settingsMessageBar; }
    // The notification-area icon; null while the desktop has had no notification area.
    QSystemTrayIcon* TrayIcon() const;
    CSystemTray* Tray() const { return m_tray; }
    // The icon's context menu: Open, Minimize to Tray, About, Exit.
    QMenu* TrayMenu() const { return m_trayMenu; }
    QWidget* MainView(int id) const;
    // A status bar pane by id (0 is the stretching text pane); nullptr for an unknown id.
    QWidget* StatusPane(int id) const;
    // An empty text hides the pane, any other shows it.
    void SetStatusText(int id, const std::string& text);
    int CurrentTheme() const { return m_currentTheme; }
    HttpReader& Reader() { return reader; }
    // The status bar's note that no capture engine is there to read from, or that its channel
    // belongs to another user; hidden while attached.
    QLabel* EngineStatus() const { return m_engineStatus; }
    static constexpr const char* kWaitingForEngine = "Waiting for the capture engine";
    static constexpr const char* kEngineOfAnotherUser =
        "The capture engine's channel belongs to another user";
    // The status bar's note that capture is paused; hidden while capturing.
    QLabel* PausedStatus() const { return m_pausedStatus; }
    // Attaches to a newly started engine, or lets a gone one go; runs about once a second.
    void PollEngine();
    // The item store and the views it feeds.
    FrameCapture* Capture() const { return m_capture; }
    CaptureStore& Store() const;
    CGridStream* StreamGrid() const { return m_gridStream; }
    CGridStructure* StructureGrid() const { return m_gridStructure; }
    // The panes that show the grid selection and have a window; only those on show when
    // visibleOnly.
    std::vector<CPaneBase*> SelectionPanes(bool visibleOnly) const;
    // The Diagrams window, when the frame made it (no diagrams factory given).
    CChartsDlg* ChartsView() const { return m_charts; }
    // The Diagrams ribbon tab (MainFrameDiagrams.cpp): the three chart data combo boxes refilled
    // for the chart style in use, and read back into the chart settings with a rebuild.
    void UpdateChartDataCombos();
    void ReadChartDataCombos();

    // Commands (MainFrameCommands.cpp, MainFrameItemCommands.cpp).
    // The slots through which commands reach code outside the frame; filled at start-up.
    FrameSeams& Seams() { return m_seams; }
    // The tree grid on the "Structure" tab, else the flat grid.
    CGridControl* GetCurrentGrid() const;
    // The item of the current grid's focused row, or null.
    HttpItem* GetSelectedItem() const override;
    // The items of the current grid's selected rows, in selection order.
    std::vector<HttpItem*> GetSelectedItems() const;
    bool HasTwoSelectedItems() const;
    void SetCapturePaused(int paused);
    // 0 flat, 1 referrer tree; asks first when transactions would be lost.
    void SetListMode(int mode);
    // mode 0 headers, 1 contents, 2 both.
    void CompareSelectedItems(int mode);
    // Writes the item's compare form into folder; false (after telling the user) on a file error.
    bool WriteCompareFile(const HttpItem& item, int mode, const std::string& folder,
                          std::string* path);
    // Folders holding compare files whose tool has not ended yet.
    size_t CompareFolderCount() const { return m_compareDirs.size(); }
    // The one pass that enables and checks every command from the frame's current state.
    void UpdateCommandStates();
    // The request grids' context menu, with the entries that apply to the focused item.
    std::unique_ptr<QMenu> CreateGridContextMenu();

    // Backstage commands (MainFrameSession.cpp).
    void OnSaveSession();
    void OnRestoreSession();
    void OnImportLogs();

    // HttpReaderEvents: the item store and its capture path attach here.
    void OnFiltered(uint32_t Id, const std::string& UserName, const std::string& AppName,
                    int32_t Is64Bit, int32_t IsClient, const std::string& IpAddr) override;
    void OnConnectionStarted(uint32_t Id, const std::string& UserName, const std::string& AppName,
                             int32_t Is64Bit, int32_t IsClient, const std::string& IpAddr,
                             const TransactionTimes& Times) override;
    void OnConnectionFinished(uint32_t Id, const TransactionTimes& Times) override;
    void OnConnectionFailed(uint32_t Id, const TransactionTimes& Times) override;
    void OnRequestHeader(uint32_t Id, const std::string& UserName, const std::string& AppName,
                         int32_t Is64Bit, int32_t IsClient, const std::string& IpAddr,
                         const std::string& Url, const std::string& Header, int32_t ContentSize,
                         int32_t DecompressedSize, const TransactionTimes& Times) override;
    void OnRequestContentPacket(uint32_t Id, const uint8_t* PacketData,
                                int32_t PacketSize) override;
    void OnResponseHeader(uint32_t Id, const std::string& Status, const std::string& Header,
                          int32_t ContentSize, int32_t DecompressedSize,
                          const TransactionTimes& Times) override;
    void OnResponseContentPacket(uint32_t Id, const uint8_t* PacketData,
                                 int32_t PacketSize) override;

protected:
    void changeEvent(QEvent* event) override;
    void childEvent(QChildEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Construction (MainFrameCreate.cpp)
    void LoadCommandImages();
    // Gives the backstage's Help page, when it is ours, the button theme of the current theme.
    void ApplyHelpPageTheme(QWidget* page) const;
    bool CreateRibbon();
    bool CreateSslMessageBar();
    // Shows (non-empty) or hides (empty) why bodies of new transactions are not being kept.
    void ShowBodyStorageProblem(const QString& message);
    // Adds a problem of the settings folder or settings.xml to the bar that says them.
    void ShowSettingsProblem(const QString& message);
    bool CreateStatusBar();
    void CreateTrayIcon();
    QMenu* CreateTrayMenu();
    void StartReader();
    // Shows why nothing arrives while the reader is not attached, or hides the note.
    void ShowEngineStatus();
    // Hands the waiting records to the store for a few milliseconds at most; true when some
    // still wait for the next turn of the event loop.
    bool PumpThreadQueue();
    // Layout (MainFrameLayout.cpp)
    bool CreateMainTabs();
    bool CreateDockingPanes();
    void ArrangeDefaultPanes();
    void ShowDefaultPanes();
    bool EveryPanePlaced() const;
    void RestoreWindowPlacement();
    void OnMainTabChange(int index);
    void OnUpdateRibbonTabs();
    void OnPaneWindowRequested(int id);
    QWidget* CreatePaneWindow(int id, const QString& title, QWidget* parent);
    void RefreshSelectionSoon();
    QWidget* CreateGrid(int id, QWidget* parent);
    // Sessions (MainFrameSession.cpp)
    void HoldLiveRecords(bool hold);
    // Live records wait while a session is replaced and while restored items are taken in.
    bool LiveRecordsHeld() const;
    // Takes the waiting records again once nothing holds them.
    void FollowLiveRecordHold();
    void AfterSessionReplaced();
    // Tray and minimising (MainFrameTray.cpp)
    bool TrayAvailable() const;
    void ShowStartupBalloon();
    void HideToTrayIfMinimized();
    // Commands
    void CreateCommandHandlers();
    void AttachPaneCommands();
    void AttachItemCommands();
    void AttachHelpCommands();
    void AttachDiagramsCommands();
    void UpdateDiagramsCommandStates();
    void ChooseChartStyle(int style);
    void SetChartColor(int32_t ChartSettings::*field, int32_t rrggbb);
    void ShowCapturePausedState();
    // The grids' empty texts for whether an engine is attached and capture is paused.
    void ShowEmptyGridTexts();
    void ShowPane(int paneId);
    // Gives a tool pane on show the height it needs, from the tallest pane of its column.
    void FitToolPane(int paneId, int attempts = 3, int asked = 0);
    void ShowItemOnToolPane(int paneId);
    void ToggleBookmark();
    void NextBookmark();
    void ClearAllBookmarks();
    void RefreshBookmarkIcons(const HttpItem* item);
    void CopyUrl();
    void CopyRow();
    void CopyImage();
    void ExportAll(ExportKind kind);
    void ExportSelected(ExportKind kind);
    void HideSslMessageBar();
    void OnGridRightClick(CGridControl* grid, const QPoint& globalPos);
    void RequestCommandUpdate();
    void ReleaseCompareFolder(const QTemporaryDir* dir);

    AppSettings& m_settings;
    RowHighlighter m_highlighter;
    std::vector<HighlightRule> m_appliedHighlights;
    FrameViews m_views;
    HttpReader reader;
    QSocketNotifier* m_queueNotifier = nullptr;
    QTimer* m_engineProbe = nullptr;
    QLabel* m_engineStatus = nullptr;
    QLabel* m_pausedStatus = nullptr;
    FrameCapture* m_capture = nullptr;
    CGridStream* m_gridStream = nullptr;
    CGridStructure* m_gridStructure = nullptr;
    CChartsDlg* m_charts = nullptr;
    QTabWidget* m_mainTabs = nullptr;
    std::map<int, QWidget*> m_mainViews;
    std::map<int, DockPane*> m_panes;
    CommandRegistry* m_commands = nullptr;
    RibbonBar* m_ribbon = nullptr;
    // The chart colour selectors by command, kept so that the frequent command-state update
    // need not search the whole ribbon for them.
    std::map<int, QPointer<QWidget>> m_colorSelectors;
    RibbonBackstage* m_backstage = nullptr;
    QWidget* m_topBars = nullptr;
    MessageBar* m_messageBar = nullptr;
    MessageBar* m_bodyMessageBar = nullptr;      // made when first needed
    MessageBar* m_settingsMessageBar = nullptr;  // made when first needed
    QStringList m_settingsProblems;
    std::map<int, QWidget*> m_statusPanes;
    CSystemTray* m_tray = nullptr;
    QMenu* m_trayMenu = nullptr;
    QToolButton* StartPauseButton = nullptr;
    int m_currentTheme = 0;
    QPointer<QStyle> m_themeStyle;  // the frame's style, given once
    int ToolTipCount = 0;
    bool m_created = false;
    bool m_shutDown = false;
    bool m_holdLiveRecords = false;  // see HoldLiveRecords
    FrameSeams m_seams;
    QTimer* m_commandUpdate = nullptr;
    std::vector<std::unique_ptr<QTemporaryDir>> m_compareDirs;
};
