// The Reports ribbon tab's commands: print, preview and the three exports, the twelve column
// switches, the Sort By entries, Refresh, and the six custom header combo boxes. A column or
// sort choice is kept in the profile at once and shows in the report at the next Refresh.
#pragma once

class CMainFrame;
class CReportCtrl;

void AttachReportCommands(CMainFrame& frame, CReportCtrl& report);
// Checks the column switches that are on and the Sort By entry of the sort code in use.
void ShowReportCommandStates(CMainFrame& frame, const CReportCtrl& report);
