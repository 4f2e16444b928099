/*
 * Maps a pane id to a new pane object. A factory registered at run time is used first; otherwise
 * the built-in switch makes the object, or returns nullptr for an id it does not know. Registered
 * factories live in one function-local map, so a lookup sees exactly the registrations made before
 * it.
 */
#include "PaneCatalog.h"

#include <map>

#include "CaptureStore.h"
#include "ChartPanes.h"
#include "pane/PaneBase.h"
#include "pane/PaneHttpView.h"
#include "pane/PaneSummary.h"
#include "pane/PaneToolsBase.h"

namespace {

// Filled at start-up on the GUI thread, read only there.
std::map<int, PaneFactory>& Factories() {
    // A function-local static exists before its first use, so registrations work however early in
    // start-up they run.
    static std::map<int, PaneFactory> factories;
    return factories;
}

}  // namespace

void RegisterPaneFactory(int paneId, PaneFactory factory) {
    // Registering an id again replaces its factory. An empty factory erases the id, so later
    // lookups fall back to the switch.
    if (factory)
        Factories()[paneId] = std::move(factory);
    else
        Factories().erase(paneId);
}

CPaneBase* CreatePaneObject(int paneId, const PaneContext& context) {
    // A registered factory wins over a built-in case with the same id.
    if (auto found = Factories().find(paneId); found != Factories().end())
        return found->second(context);
    switch (paneId) {
        case 1002:
        case 1003: {
            // The store pointer is copied into the lookup, which answers nullptr for every id when
            // the context had no store.
            CaptureStore* store = context.store;
            return new CPaneHttpView(
                paneId == 1002 ? CPaneHttpView::RequestPane : CPaneHttpView::ResponsePane,
                [store](uint32_t id) { return store ? store->FindItemById(id) : nullptr; });
        }
        case 1004:
            return new CPaneSummary();
        case 1006:
            return new CPaneToolsBase<CChartTimelineDlg>(context.selectItem);
        case 1007:
            return new CPaneToolsBase<CChartSizesDlg>(context.selectItem);
        case 1008:
            return new CPaneToolsBase<CChartTypesDlg>(context.selectItem);
        case 1009:
            return new CPaneToolsBase<CChartDomainsDlg>(context.selectItem);
        case 1010:
            return new CPaneToolsBase<CChartDurationsDlg>(context.selectItem);
        // One case per pane, e.g. case 1011: return new CPaneToolsBase<CHighlightingDlg>(...);
        default:
            return nullptr;
    }
}
