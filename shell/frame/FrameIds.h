// Numeric ids of the main frame: commands, ribbon tabs and groups, panes and main views.
#pragma once

namespace FrameId {

// Main views and the tab control holding them.
constexpr int MainTabs = 1019;
constexpr int GridStream = 1000;
constexpr int GridStructure = 1001;
constexpr int ReportView = 173;
constexpr int DiagramsView = 170;

// Docking panes.
constexpr int PaneRequest = 1002;
constexpr int PaneResponse = 1003;
constexpr int PaneSummary = 1004;
constexpr int PaneTrafficMeter = 1005;
constexpr int PaneTimeline = 1006;
constexpr int PaneDurations = 1010;
constexpr int PaneHighlighting = 1011;
constexpr int PaneTcpRedirector = 1017;

// Ribbon tabs (string ids).
constexpr int TabHome = 130;
constexpr int TabView = 131;
constexpr int TabTools = 171;
constexpr int TabHelp = 132;
constexpr int TabReports = 173;
constexpr int TabDiagrams = 170;

// Commands the frame itself handles or names.
constexpr int CmdSystemButton = 33370;
constexpr int CmdStartPause = 32835;
constexpr int CmdResetPanes = 32840;
constexpr int CmdThemeWhite = 33369;
constexpr int CmdThemeBlue = 32802;
constexpr int CmdThemeSilver = 32803;
constexpr int CmdThemeBlack = 32804;
constexpr int CmdDecryptSsl = 33376;
constexpr int CmdAbout = 57664;
constexpr int CmdExit = 57665;
constexpr int CmdSaveSession = 32838;
constexpr int CmdRestoreSession = 32839;
constexpr int CmdImportLogs = 32869;
constexpr int PageHelp = 33307;

// Status bar panes besides pane 0.
constexpr int StatusFiltered = 33373;
constexpr int StatusAutoResponder = 32845;
constexpr int StatusHttpModifier = 32868;
constexpr int StatusTcpRedirector = 32841;
constexpr int StatusBookmarks = 32832;
constexpr int StatusRequests = 23372;
constexpr int StatusKb = 23375;
constexpr int StatusSeconds = 23371;

}  // namespace FrameId

// The commands of the capture list, the bookmarks, the panes, the items, the tools, the help pages
// and the tray.
namespace FrameId {

constexpr int CmdClear = 32783;
constexpr int CmdFlatListMode = 32847;
constexpr int CmdTreeListMode = 32848;
constexpr int CmdListMode = 32846;
constexpr int CmdResetListSettings = 32797;
constexpr int CmdHideSelectedItems = 33368;
constexpr int CmdToggleBookmark = 33358;
constexpr int CmdNextBookmark = 33359;
constexpr int CmdClearBookmarks = 33360;

constexpr int CmdCopyUrl = 32926;
constexpr int CmdCopyRow = 32928;
constexpr int CmdCopyImage = 32927;
constexpr int CmdEditAndReply = 32893;
constexpr int CmdCreateHighlightingRule = 33374;
constexpr int CmdCreateFilteringRule = 32902;
constexpr int CmdCreateBookmarkRule = 33364;
constexpr int CmdCreateAutoResponderRule = 32897;
constexpr int CmdCreateHttpModifierRule = 32899;
constexpr int CmdCreateTcpRedirectorRule = 32898;
constexpr int CmdCompareHeaders = 33365;
constexpr int CmdCompareContent = 33366;
constexpr int CmdCompareAll = 33367;
constexpr int CmdSaveSelectedSummary = 32896;
constexpr int CmdSaveSelectedHeaders = 32895;
constexpr int CmdSaveSelectedChronological = 32775;
constexpr int CmdSaveSelectedStructure = 32776;

constexpr int CmdExportData = 32777;
constexpr int CmdExportSummary = 32773;
constexpr int CmdExportHeaders = 32774;
constexpr int CmdExportChronological = 32778;
constexpr int CmdExportStructure = 32779;
constexpr int CmdExportToExcel = 32785;
constexpr int CmdFindInList = 57636;
constexpr int CmdAdvancedSearch = 32810;
constexpr int CmdFindNext = 32788;
constexpr int CmdQuickFind = 32784;
constexpr int CmdEngineSettings = 32929;
constexpr int CmdUrlTextConverter = 33354;

constexpr int CmdTrayOpen = 32843;
constexpr int CmdMinimizeToTray = 32844;

constexpr int MenuGridContext = 136;

}  // namespace FrameId
