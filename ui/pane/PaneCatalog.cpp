#include "PaneCatalog.h"

#include "PaneBase.h"

CPaneBase* CreatePaneObject(int paneId, const PaneContext& context) {
    (void)context;
    switch (paneId) {
        // One case per pane, e.g. case 1011: return new CPaneToolsBase<CHighlightingDlg>(...);
        default:
            return nullptr;
    }
}
