/*
 * Holds the frame's fixed command data: captions, tooltips and shortcuts by command id, the
 * ribbon's tabs and groups, the Reports tab's Sort By menu, and icon-theme names for commands,
 * panes and main tabs. FrameRibbonTabs lists its controls by id through the small builders B,
 * Split, Check, Combo and Gallery. The builders take a control's size from IsLargeCommand, so a
 * command's size is set in one list. The tables are function-local statics or constant arrays,
 * built once and returned by reference. The ribbon tabs are built anew on every call.
 */
#include "FrameCommands.h"

#include <algorithm>

namespace {

using K = RibbonKind;

// Plain ribbon control. Its size comes from IsLargeCommand, so moving an id in or out of that list
// resizes it on every tab. kind is not set here and keeps RibbonControl's own default.
RibbonControl B(int id, bool beginGroup = false) {
    RibbonControl c;
    c.id = id;
    c.large = IsLargeCommand(id);
    c.beginGroup = beginGroup;
    return c;
}

// Builds on B, so a split control keeps the size IsLargeCommand gives its id. For example, Export
// Data (32777) is in the large list and shows large. Callers pass K::DropDown when the control is
// only a menu, such as Summary Pane or Sort By. menu holds the ids of the entries in the order
// they show.
RibbonControl Split(int id, std::vector<int> menu, RibbonKind kind = K::SplitButton) {
    RibbonControl c = B(id);
    c.kind = kind;
    c.menu = std::move(menu);
    return c;
}

// Check boxes are always small, whatever IsLargeCommand says of the id. beginGroup is passed
// through, so a check box can still open a group, as Show Labels (33338) does.
RibbonControl Check(int id, bool beginGroup = false) {
    RibbonControl c = B(id, beginGroup);
    c.kind = K::CheckBox;
    c.large = false;
    return c;
}

// Combo boxes are always small. width is handed on unchanged: the Reports tab's header combos use
// 120 and the Diagrams tab's axis combos use 160.
RibbonControl Combo(int id, int width) {
    RibbonControl c = B(id);
    c.kind = K::ComboBox;
    c.large = false;
    c.width = width;
    return c;
}

// Galleries keep the size from IsLargeCommand. The five chart-style ids (33344 to 33348) are all
// in the large list.
RibbonControl Gallery(int id) {
    RibbonControl c = B(id);
    c.kind = K::Gallery;
    return c;
}

}  // namespace

// Built once, on the first call, and shared by reference after that; C++11 makes this first-call
// initialisation thread-safe. Each row is {id, caption, tooltip, shortcut}, and "" means no
// shortcut. Captions may repeat under different ids: 32860 and 32861 are both "Print Report", as
// the split button and its first menu entry. A doubled ampersand, as in "Edit && Reply", shows one
// literal '&' in a Qt caption rather than marking a mnemonic.
const std::vector<FrameCommand>& FrameCommandTable() {
    static const std::vector<FrameCommand> table = {
        // Home
        {32835, "Pause Capture", "Start or pause capturing traffic", "Ctrl+P"},
        {32929, "HTTP Engine Settings", "Change the settings of the capture engine", ""},
        {32777, "Export Data", "Export the captured data", ""},
        {32773, "Export Summary", "Export a summary of all requests to a TSV file", ""},
        {32774, "Export Headers", "Export the headers of all requests to a text file", ""},
        {32778, "Export Content / Chronological", "Save all response bodies in one folder", ""},
        {32779, "Export Content / Structure", "Save all response bodies in a folder tree", ""},
        {32785, "Export To Excel", "Export the list to an Excel workbook", "Ctrl+E"},
        {32783, "Clear", "Clear the list", "Ctrl+L"},
        {33373, "Filtering Rules", "Show the filtering rules", "F5"},
        {33375, "Highlight Rules", "Show the highlighting rules", "F8"},
        {57636, "Find in List", "Find text in the list", "Ctrl+F"},
        {32810, "Advanced Search", "Search headers and content", "Ctrl+Shift+F"},
        {32788, "Find Next", "Find the next match", "F3"},
        {32784, "Quick Find", "Filter the list quickly", "F7"},
        {33358, "Toggle Bookmark", "Set or remove a bookmark", "Ctrl+F2"},
        {33359, "Next Bookmark", "Go to the next bookmark", "F2"},
        {33360, "Clear All", "Remove all bookmarks", ""},
        {32832, "Conditional Bookmarks", "Show the conditional bookmark rules", ""},
        // View
        {32846, "List Mode", "Choose how the list is shown", ""},
        {32847, "Flat List Mode", "Show requests as a flat list", ""},
        {32848, "Advanced Tree Mode", "Show requests as a URL tree", ""},
        {32797, "Reset List Settings", "Reset the columns of the list", "Ctrl+D"},
        {32795, "Summary Pane", "Show the Summary pane", "F4"},
        {32799, "Request Details", "Show the Request Details pane", "Ctrl+1"},
        {32800, "Response Details", "Show the Response Details pane", "Ctrl+4"},
        {32850, "Traffic Meter", "Show the Traffic Meter", "Shift+1"},
        {32851, "Timeline", "Show the Timeline pane", "Shift+2"},
        {32900, "Sizes", "Show the Sizes pane", "Shift+3"},
        {32901, "Types", "Show the Types pane", "Shift+4"},
        {32906, "Domains", "Show the Domains pane", "Shift+5"},
        {32907, "Durations", "Show the Durations pane", "Shift+6"},
        {32840, "Reset Panes", "Bring back the default arrangement of the panes", "Ctrl+Y"},
        {33369, "White", "White theme", ""},
        {32802, "Blue", "Blue theme", ""},
        {32803, "Silver", "Silver theme", ""},
        {32804, "Black", "Black theme", ""},
        // Tools
        {32829, "HTTP Submitter", "Send hand-made requests", ""},
        {32845, "Auto-Responder", "Show the Auto-Responder rules", ""},
        {32868, "HTTP Modifier", "Show the HTTP Modifier rules", ""},
        {32841, "TCP/IP Redirector", "Show the TCP/IP Redirector rules", ""},
        {33354, "URL/Text Converter", "Encode and decode text", ""},
        // Help
        {166, "WebSite", "Open the web site", ""},
        {32858, "Manual", "Open the manual", ""},
        {32892, "API Help", "Open the automation API help", ""},
        {32856, "Getting Started", "Open the getting-started guide", ""},
        {32855, "Overview", "Open the overview", ""},
        {32857, "FAQ", "Open the frequently asked questions", ""},
        {33371, "Support Request", "Ask for support", ""},
        {33372, "Submit Feedback", "Tell us what you think", ""},
        {57664, "About", "Program information and version", ""},
        // Backstage
        {32838, "Save Session", "Save the captured requests to a file", "Ctrl+Alt+S"},
        {32839, "Restore Session", "Load captured requests from a file", "Ctrl+Alt+R"},
        {32869, "Import API Logs", "Import a log folder", ""},
        {57665, "Exit", "Quit the program", ""},
        // Reports
        {32860, "Print Report", "Print the report", ""},
        {32861, "Print Report", "Print the report", ""},
        {32862, "Preview Report", "Preview the printed report", ""},
        {32863, "Export", "Export the report", ""},
        {32864, "Export to HTML", "Save the report as an HTML page", ""},
        {32865, "Export to TSV", "Save the report as a TSV file", ""},
        {32867, "Export to Excel", "Export the report to an Excel workbook", ""},
        {32870, "#", "Show the # column", ""},
        {32871, "URL", "Show the URL column", ""},
        {32872, "Domain", "Show the Domain column", ""},
        {32873, "User", "Show the User column", ""},
        {32874, "Application", "Show the Application column", ""},
        {32875, "Method", "Show the Method column", ""},
        {32876, "Status", "Show the Status column", ""},
        {32877, "Offset", "Show the Offset column", ""},
        {32878, "Duration", "Show the Duration column", ""},
        {32879, "Speed", "Show the Speed column", ""},
        {32880, "Size", "Show the Size column", ""},
        {32881, "Version", "Show the Version column", ""},
        {32882, "#1", "Custom Request Header #1", ""},
        {32883, "#2", "Custom Request Header #2", ""},
        {32884, "#3", "Custom Request Header #3", ""},
        {32887, "#1", "Custom Response Header #1", ""},
        {32888, "#2", "Custom Response Header #2", ""},
        {32889, "#3", "Custom Response Header #3", ""},
        {32930, "Sort By", "Choose the order of the report", ""},
        {32931, "Refresh", "Rebuild the report", ""},
        {32905, "URL", "Sort the report by URL", ""},
        {32936, "Domain", "Sort the report by domain", ""},
        {32937, "User", "Sort the report by user", ""},
        {32908, "Application", "Sort the report by application", ""},
        {32909, "Method", "Sort the report by method", ""},
        {32910, "Status", "Sort the report by status", ""},
        {32911, "Offset", "Sort the report by offset", ""},
        {32912, "Duration", "Sort the report by duration", ""},
        {32913, "Speed", "Sort the report by speed", ""},
        {32914, "Size", "Sort the report by size", ""},
        {32915, "Version", "Sort the report by HTTP version", ""},
        {32916, "Custom Header #1", "Sort the report by custom request header #1", ""},
        {32917, "Custom Header #2", "Sort the report by custom request header #2", ""},
        {32918, "Custom Header #3", "Sort the report by custom request header #3", ""},
        {32919, "Header Size", "No order of its own", ""},
        {32920, "Content Size", "No order of its own", ""},
        {32921, "Custom Header #1", "Sort the report by custom response header #1", ""},
        {32922, "Custom Header #2", "Sort the report by custom response header #2", ""},
        {32923, "Custom Header #3", "Sort the report by custom response header #3", ""},
        {32924, "Header Size", "No order of its own", ""},
        {32925, "Content Size", "No order of its own", ""},
        {32903, "No Sorting", "Keep the report in arrival order", ""},
        // Diagrams
        {33344, "Pie", "Pie charts", ""},
        {33345, "Doughnut", "Doughnut charts", ""},
        {33346, "Bar", "Bar charts", ""},
        {33347, "Stacked", "Stacked bar charts", ""},
        {33348, "Area", "Area charts", ""},
        {33341, "X Axis", "Data of the X axis", ""},
        {33342, "X2 Axis", "Data of the second X axis", ""},
        {33343, "Y Axis", "Data of the Y axis", ""},
        {33338, "Show Labels", "Show labels on the chart", ""},
        {33337, "Show Legend", "Show the chart's legend", ""},
        {33340, "No Scrolling", "Fit the chart into the window", ""},
        {33330, "Background Color", "Enhanced Chart Background Color", ""},
        {32805, "Legend Color", "Enhanced Chart Legend Color", ""},
        {33331, "Background Colors", "Choose the background colour", ""},
        {33332, "Automatic Color", "White background", ""},
        {33333, "More Colors", "Choose any background colour", ""},
        {33334, "Legend Colors", "Choose the legend colour", ""},
        {33335, "Automatic Color", "White legend", ""},
        {33336, "More Colors", "Choose any legend colour", ""},
        {33355, "Filters", "Filter the charted requests", ""},
        {33356, "Refresh", "Redraw the chart", ""},
        // Elsewhere: the message bar and the syntax view, which shares the accelerators.
        {33376, "Decrypt SSL...", "Decrypt HTTPS traffic", ""},
        {32787, "Wrap Text", "Wrap long lines", "Ctrl+W"},
        // The request grids' context menu.
        {32926, "Copy URL", "Copy the URL of the focused request", ""},
        {32928, "Copy Row", "Copy the selected rows", ""},
        {32927, "Copy Image", "Copy the response image", ""},
        {32893, "Edit && Reply", "Edit the request and send it again", ""},
        {32902, "Create Filtering Rule", "Create a filtering rule from the request", ""},
        {32897, "Create Auto-Responder Rule", "Create an Auto-Responder rule from the request", ""},
        {32899, "Create HTTP Modifier Rule", "Create an HTTP Modifier rule from the request", ""},
        {32898, "Create TCP/IP Redirector Rule", "Create a TCP/IP Redirector rule from the request",
         ""},
        {33374, "Create Highlighting Rule", "Create a highlighting rule from the request", ""},
        {33364, "Create Conditional Bookmark Rule",
         "Create a conditional bookmark rule from the request", ""},
        {33365, "Headers Only", "Compare the headers of the two selected requests", ""},
        {33366, "Content Only", "Compare the contents of the two selected requests", ""},
        {33367, "All", "Compare the two selected requests", ""},
        {32896, "Summary", "Save a summary of the selected requests", ""},
        {32895, "Headers", "Save the headers of the selected requests", ""},
        {32775, "Content / Chronological", "Save the selected response bodies in one folder", ""},
        {32776, "Content / Structure", "Save the selected response bodies in a folder tree", ""},
        {33368, "Hide Selected Items", "Hide the selected rows", ""},
        // The tray icon's menu.
        {32843, "Open", "Show the Tracewell window", ""},
        {32844, "Minimize to Tray", "Hide the window in the tray when it is minimised", ""},
    };
    // The reference stays valid until the program exits.
    return table;
}

// A linear scan over a fixed list of 42 ids. It runs once per control built by B and its builders,
// each time FrameRibbonTabs is called. For example, IsLargeCommand(32783) finds no match, so Clear
// is a small button in the Home tab's Main group, while Pause Capture (32835) is listed and shows
// large.
bool IsLargeCommand(int id) {
    static const int large[] = {32833, 32834, 32835, 32929, 32777, 33373, 33375, 57636, 32810,
                                32832, 33358, 32846, 32797, 32795, 32840, 33369, 32802, 32803,
                                32804, 32829, 32845, 32868, 32841, 32828, 33354, 166,   32892,
                                32858, 33371, 33372, 57664, 33344, 33345, 33346, 33347, 33348,
                                33355, 33356, 32860, 32863, 32930, 32931};
    // std::find returns the end pointer when the id is absent, so a miss yields false.
    return std::find(std::begin(large), std::end(large), id) != std::end(large);
}

// Each entry pairs a menu command with a report sort code. The common columns take codes 2 to 12,
// the custom request headers 13 to 15 and the custom response headers 16 to 18. No Sorting takes
// 0. The header-size and content-size entries carry -1. The last section's empty caption makes it
// a plain separator before No Sorting.
const std::vector<SortBySection>& SortByMenu() {
    static const std::vector<SortBySection> menu = {
        {"Common Columns",
         {{32905, 2},
          {32936, 3},
          {32937, 4},
          {32908, 5},
          {32909, 6},
          {32910, 7},
          {32911, 8},
          {32912, 9},
          {32913, 10},
          {32914, 11},
          {32915, 12}}},
        {"Request Columns", {{32916, 13}, {32917, 14}, {32918, 15}, {32919, -1}, {32920, -1}}},
        {"Response Columns", {{32921, 16}, {32922, 17}, {32923, 18}, {32924, -1}, {32925, -1}}},
        {"", {{32903, 0}}},
    };
    return menu;
}

// Flattens SortByMenu in section order, dropping the captions, into 22 ids. The Reports tab builds
// its Sort By drop-down from this, so the ribbon's menu and SortByMenu stay in the same order.
std::vector<int> SortByMenuIds() {
    std::vector<int> ids;
    for (const SortBySection& section : SortByMenu())
        for (const SortByEntry& entry : section.entries) ids.push_back(entry.id);
    return ids;
}

// Each tab is {string id, caption with its '&' mnemonic, flag, groups}, and each group is {group
// id, caption, controls}. The flag is true only for Reports (173) and Diagrams (170), the ids that
// kMainTabIcons also uses for the report and diagram views. The Home tab's Rules group is the only
// group with id 0.
std::vector<RibbonTab> FrameRibbonTabs() {
    std::vector<RibbonTab> tabs;
    // beginGroup on Filtering Rules (33373) and Conditional Bookmarks (32832) starts a new run of
    // controls inside their groups. Export Data's split menu holds the four export commands.
    tabs.push_back(
        {130,
         "&Home",
         false,
         {{33312,
           "Main",
           {B(32835), B(32929), Split(32777, {32773, 32774, 32778, 32779}), B(32785), B(32783)}},
          {0, "Rules", {B(33373, true), B(33375)}},
          {33304, "Search", {B(57636), B(32810)}},
          {33357, "Bookmarks", {B(33358), B(33359), B(33360), B(32832, true)}}}});
    // List Mode's split offers the flat list and the URL tree. Summary Pane is a drop-down whose
    // menu lists the other eight panes.
    tabs.push_back(
        {131,
         "&View",
         false,
         {{33308, "List Settings", {Split(32846, {32847, 32848}), B(32797)}},
          {33305,
           "Panes",
           {Split(32795, {32799, 32800, 32850, 32851, 32900, 32901, 32906, 32907}, K::DropDown),
            B(32840)}},
          {33306, "Themes", {B(33369), B(32802), B(32803), B(32804)}}}});
    // beginGroup on the first and last controls splits the single Tools group into runs around the
    // URL/Text Converter.
    tabs.push_back(
        {171,
         "&Tools",
         false,
         {{33309, "Tools", {B(32829, true), B(32845), B(32868), B(32841), B(33354, true)}}}});
    // beginGroup on Manual, Support Request and About splits the one Help group into four runs.
    tabs.push_back({132,
                    "H&elp",
                    false,
                    {{33307,
                      "Help",
                      {B(166), B(32858, true), B(32892), B(32856), B(32855), B(32857),
                       B(33371, true), B(33372), B(57664, true)}}}});
    // Sort By takes its entries from SortByMenuIds, so adding a sort entry to SortByMenu is enough
    // to show it here. Refresh begins its own run. The column check boxes and header combos carry
    // no beginGroup.
    tabs.push_back(
        {173,
         "&Reports",
         true,
         {{33311,
           "Print & Save",
           {Split(32860, {32861, 32862}), Split(32863, {32864, 32865, 32867})}},
          {33318,
           "Common Columns",
           {Check(32870), Check(32871), Check(32872), Check(32873), Check(32874), Check(32875),
            Check(32876), Check(32877), Check(32878), Check(32879), Check(32880), Check(32881)}},
          {33319, "Request Columns", {Combo(32882, 120), Combo(32883, 120), Combo(32884, 120)}},
          {33320, "Response Columns", {Combo(32887, 120), Combo(32888, 120), Combo(32889, 120)}},
          {33321, "Sort By", {Split(32930, SortByMenuIds(), K::DropDown), B(32931, true)}}}});
    // In each colour split, the automatic colour comes first, then the palette entry, then More
    // Colors, which is not ascending id order. Both chart-filter buttons begin a run of their own.
    tabs.push_back(
        {170,
         "&Diagrams",
         true,
         {{33314,
           "Chart Style",
           {Gallery(33344), Gallery(33345), Gallery(33346), Gallery(33347), Gallery(33348)}},
          {33315, "Chart Data", {Combo(33341, 160), Combo(33342, 160), Combo(33343, 160)}},
          {33316,
           "Chart Settings",
           {Check(33338, true), Check(33337), Check(33340),
            Split(33330, {33332, 33331, 33333}, K::DropDown),
            Split(32805, {33335, 33334, 33336}, K::DropDown)}},
          {33317, "Chart Filters", {B(33355, true), B(33356, true)}}}});
    return tabs;
}

namespace {

// Pairs an id with an icon-theme name. The names are string literals, so the pointers returned by
// the lookups below stay valid for the life of the program.
struct IconName {
    int id;
    const char* name;
};

// The commands that have an image: the large and small strips of the ribbon.
const IconName kCommandIcons[] = {
    {32833, "media-record"},  // Start Capture
    {32834, "media-playback-pause"},
    {32929, "preferences-system"},
    {32777, "document-save-as"},
    {33373, "process-stop"},               // filtering rules keep traffic out
    {33375, "preferences-desktop-theme"},  // highlighting rules colour rows
    {57636, "edit-find"},
    {32810, "system-search"},
    {32832, "emblem-favorite"},
    {33358, "bookmark-new"},
    {32846, "format-justify-left"},
    {32797, "edit-undo"},
    {32795, "document-properties"},
    {32840, "preferences-system-windows"},
    {32829, "network-transmit"},
    {32845, "mail-reply-sender"},
    {32868, "accessories-text-editor"},
    {32841, "go-jump"},
    {33354, "accessories-character-map"},
    {166, "internet-web-browser"},
    {32892, "utilities-terminal"},
    {32858, "help-browser"},
    {33371, "mail-message-new"},
    {33372, "internet-group-chat"},
    {57664, "dialog-information"},
    {33344, "x-office-presentation"},
    {33345, "x-office-presentation"},
    {33346, "x-office-spreadsheet"},
    {33347, "x-office-spreadsheet"},
    {33348, "x-office-drawing"},
    {33355, "process-stop"},
    {33356, "view-refresh"},
    {32860, "document-print"},
    {32863, "document-save-as"},
    {32930, "go-down"},
    {32931, "view-refresh"},
    {32773, "x-office-spreadsheet"},
    {32783, "edit-clear"},
    {32785, "x-office-spreadsheet"},
    {32788, "go-next"},
    {32784, "edit-find"},
    {33359, "go-down"},
    {33360, "edit-delete"},
    {32838, "document-save"},
    {32839, "document-open"},
    {33330, "preferences-desktop-wallpaper"},
    {32805, "applications-graphics"},
    {32855, "x-office-document"},
    {32856, "go-home"},
    {32857, "help-browser"},
    {33376, "application-certificate"},
};

// Keyed by pane id. A pane with no row, such as 1011, gets nullptr and shows no image. 1002 and
// 1014 share one name.
const IconName kPaneIcons[] = {
    {1002, "network-transmit"},
    {1003, "network-receive"},
    {1004, "document-properties"},
    {1005, "utilities-system-monitor"},
    {1006, "x-office-calendar"},
    {1007, "drive-harddisk"},
    {1008, "package-x-generic"},
    {1009, "internet-web-browser"},
    {1010, "appointment-new"},
    {1012, "process-stop"},
    {1013, "emblem-favorite"},
    {1014, "network-transmit"},
    {1015, "mail-reply-sender"},
    {1016, "accessories-text-editor"},
    {1017, "go-jump"},
};

// Keyed by main view id, not by tab index.
const IconName kMainTabIcons[] = {
    {1000, "format-justify-left"},   // the flat list
    {1001, "folder"},                // the URL tree
    {173, "x-office-document"},      // the report
    {170, "x-office-presentation"},  // the Diagrams
};

// Templated on the array's length so one function serves all three tables. It scans in order,
// returns the first match and gives nullptr on a miss. For example, Find(kPaneIcons, 1011) returns
// nullptr.
template <size_t N>
const char* Find(const IconName (&table)[N], int id) {
    for (const IconName& entry : table)
        if (entry.id == id) return entry.name;
    return nullptr;
}

}  // namespace

// Each wrapper picks one table, so the same number can mean different things: 173 has no row in
// kCommandIcons but maps to "x-office-document" in kMainTabIcons.
const char* CommandIconName(int id) { return Find(kCommandIcons, id); }
const char* PaneIconName(int paneId) { return Find(kPaneIcons, paneId); }
const char* MainTabIconName(int viewId) { return Find(kMainTabIcons, viewId); }

// Concatenates the three tables in order and keeps repeated names, such as the several
// "x-office-presentation" rows. A caller that wants each name once must remove duplicates itself.
std::vector<const char*> FrameIconNames() {
    std::vector<const char*> names;
    for (const IconName& e : kCommandIcons) names.push_back(e.name);
    for (const IconName& e : kPaneIcons) names.push_back(e.name);
    for (const IconName& e : kMainTabIcons) names.push_back(e.name);
    return names;
}
