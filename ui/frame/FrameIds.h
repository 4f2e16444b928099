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
