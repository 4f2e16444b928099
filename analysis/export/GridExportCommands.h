// The grid exports as the user runs them from the ribbon and the grids' context menu: each asks
// for its file or folder, writes with a progress window that can cancel once the export takes a
// moment, and says what went wrong and what was written when it did not complete. They run on
// the GUI thread; the progress window is modal, so nothing can clear the items meanwhile.
#pragma once

#include <string>
#include <vector>

#include "HttpItem.h"

class CGridControl;
class QWidget;
struct FrameSeams;

// Each asks first; a cancelled dialog does nothing.
void ExportSummaryTsv(const std::vector<HttpItem*>& items, QWidget* parent);
void ExportHeaders(const std::vector<HttpItem*>& items, QWidget* parent);
void ExportContentChronological(const std::vector<HttpItem*>& items, QWidget* parent);
void ExportContentStructure(const std::vector<HttpItem*>& items, QWidget* parent);
// The grid's rows into a workbook the user names, which is then opened with the desktop's
// program for workbooks.
void ExportToExcel(CGridControl* grid, QWidget* parent);
// Asks for the folder of a body export, starting from none; false when cancelled.
bool AskExportFolder(std::string& folder, QWidget* parent);

// Fills the frame's export slots with the operations above.
void AddGridExports(FrameSeams& seams);

// How long an export runs before its progress window shows (milliseconds); tests set 0.
void SetExportProgressDelay(int milliseconds);
