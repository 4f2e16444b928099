/*
 * Wires the Reports tab's command ids to calls on one CReportCtrl and keeps the checkable entries
 * in step with it. AttachReportCommands attaches everything and then calls
 * ShowReportCommandStates. That call runs again after each column or sort change and whenever the
 * header name lists change, reading the column flags and the sort type back into the actions. The
 * lambdas hold references to the frame and the report, so both must outlive the attached commands.
 */
#include "ReportRibbon.h"

#include <QComboBox>
#include <QMenu>
#include <QToolButton>
#include <array>

#include "ReportCtrl.h"
#include "frame/FrameCommands.h"
#include "frame/MainFrame.h"
#include "kit/ribbonbar.h"
#include "kit/ribboncommands.h"

namespace {

// Column type t, counted from 1, has command kFirstColumnCommand + t - 1: type 1 gets 32870 and
// type 3 gets 32872.
constexpr int kFirstColumnCommand = 32870;  // "#"; the twelve follow in column type order
// The report receives the combos in this order, so position i here is custom header i.
constexpr std::array<int, kReportCustomHeaderCount> kCustomHeaderCombos = {
    32882, 32883, 32884, 32887, 32888, 32889};

}  // namespace

void AttachReportCommands(CMainFrame& frame, CReportCtrl& report) {
    CommandRegistry& c = *frame.Commands();
    RibbonBar& ribbon = *frame.Ribbon();
    // The split buttons' own parts do what the first entry of their drop-down does.
    c.Attach(32860, [&report] { report.Print(); });
    c.Attach(32861, [&report] { report.Print(); });
    c.Attach(32862, [&report] { report.PrintPreview(); });
    c.Attach(32863, [&report] { report.ExportHtml(); });
    c.Attach(32864, [&report] { report.ExportHtml(); });
    c.Attach(32865, [&report] { report.ExportTsv(); });
    c.Attach(32867, [&report] { report.ExportExcel(); });
    c.Attach(32931, [&report] { report.Refresh(); });
    // Opens the split button's own drop-down; nothing happens when the ribbon has no button with
    // this id.
    c.Attach(32930, [&ribbon] {
        if (QToolButton* button = ribbon.Button(32930)) button->showMenu();
    });

    for (int type = 1; type <= kReportFixedColumnCount; ++type) {
        const int id = kFirstColumnCommand + type - 1;
        // Made checkable here so ShowReportCommandStates can show the flag as a check.
        c.Action(id)->setCheckable(true);
        // type is captured by value, so each command toggles its own column.
        c.Attach(id, [&frame, &report, type] {
            report.ToggleColumnFlag(type);
            report.SaveSettings();
            ShowReportCommandStates(frame, report);
        });
    }
    for (const SortBySection& section : SortByMenu()) {
        for (const SortByEntry& entry : section.entries) {
            // Entries without an order of their own stay disabled: no command is attached.
            if (entry.code < 0) continue;
            const int code = entry.code;
            c.Attach(entry.id, [&frame, &report, code] {
                // The sort code goes through a static member, so it is not tied to this report
                // object; SortType reads it back the same way.
                CReportCtrl::SetSortType(code);
                report.SaveSettings();
                ShowReportCommandStates(frame, report);
            });
        }
    }

    std::array<QComboBox*, kReportCustomHeaderCount> combos{};
    for (size_t i = 0; i < combos.size(); ++i) {
        combos[i] = ribbon.Combo(kCustomHeaderCombos[i]);
        // Each combo command is enabled whether or not Combo found a box for it.
        c.SetEnabled(kCustomHeaderCombos[i], true);
    }
    report.SetCustomHeaderCombos(combos);
    // The frame is the connection's context, so the connection ends when the frame is destroyed.
    QObject::connect(&report, &CReportCtrl::HeaderNameListsChanged, &frame,
                     [&frame, &report] { ShowReportCommandStates(frame, report); });
    ShowReportCommandStates(frame, report);
}

void ShowReportCommandStates(CMainFrame& frame, const CReportCtrl& report) {
    CommandRegistry& c = *frame.Commands();
    for (int type = 1; type <= kReportFixedColumnCount; ++type)
        if (QAction* a = c.Action(kFirstColumnCommand + type - 1))
            a->setChecked(report.ColumnFlag(type));
    const int32_t sort = CReportCtrl::SortType();
    for (const SortBySection& section : SortByMenu())
        for (const SortByEntry& entry : section.entries)
            if (QAction* a = c.Action(entry.id); a && entry.code >= 0)
                a->setChecked(entry.code == sort);
}
