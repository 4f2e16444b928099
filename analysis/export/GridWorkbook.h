// The copy of a request grid into a workbook: one sheet, the column captions on its first row and
// the grid's rows below them as the grid shows them (after sorting, grouping, hiding and the
// quick filter; children only of expanded rows). Every column is copied, shown or hidden, in the
// order the columns were made. A number cell becomes a number, a text cell its text (never a
// formula); a group heading leaves its sheet row empty.
#pragma once

#include <string>

#include "GridExport.h"

class ReportControl;

ExportOutcome WriteGridWorkbook(const ReportControl& report, const std::string& path,
                                const ExportProgress& progress = {});
