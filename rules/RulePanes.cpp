/*
 * Registers the factory for pane CHttpFilterDlg::kPaneId, building CHttpFilterDlg inside
 * CPaneToolsBase from the context.
 */
#include "RulePanes.h"

#include "HttpFilterDlg.h"
#include "pane/PaneCatalog.h"
#include "pane/PaneToolsBase.h"

void RegisterRulePanes() {
    RegisterPaneFactory(CHttpFilterDlg::kPaneId, [](const PaneContext& context) -> CPaneBase* {
        return new CPaneToolsBase<CHttpFilterDlg>(context.settings, context.statusChanged);
    });
}
