/*
 * Turns a pane id into a newly allocated pane object. Ids 1006 to 1010 give the five chart
 * dialogs, each wrapped in CPaneToolsBase with the context's selectItem. Any other id gives
 * nullptr, which callers must check.
 */
#include "PaneCatalog.h"

#include "ChartPanes.h"
#include "PaneBase.h"
#include "PaneToolsBase.h"

CPaneBase* CreatePaneObject(int paneId, const PaneContext& context) {
    switch (paneId) {
        case 1006: return new CPaneToolsBase<CChartTimelineDlg>(context.selectItem);
        case 1007: return new CPaneToolsBase<CChartSizesDlg>(context.selectItem);
        case 1008: return new CPaneToolsBase<CChartTypesDlg>(context.selectItem);
        case 1009: return new CPaneToolsBase<CChartDomainsDlg>(context.selectItem);
        case 1010: return new CPaneToolsBase<CChartDurationsDlg>(context.selectItem);
        // One case per pane, e.g. case 1011: return new CPaneToolsBase<CHighlightingDlg>(...);
        default:
            return nullptr;
    }
}
