/*
 * Registers one factory per rule pane with the pane catalogue, under each dialog's kPaneId, so
 * CreatePaneObject makes these panes without cases in its switch. Six factories hand the context's
 * settings and statusChanged callback to the pane; the HTTP submitter's takes nothing from the
 * context. The call must come before the frame asks for these panes, because a lookup only finds
 * factories already registered.
 */
#include "RulePanes.h"

#include "AutoResponderDlg.h"
#include "ConditionalBookmarkDlg.h"
#include "HighlightingDlg.h"
#include "HttpFilterDlg.h"
#include "HttpModifierDlg.h"
#include "HttpSubmitterDlg.h"
#include "PaneCatalog.h"
#include "RegexTesterDlg.h"
#include "RuleGrid.h"
#include "TcpRedirectorDlg.h"
#include "pane/PaneToolsBase.h"

void RegisterRulePanes() {
    // The Regex Tester runner is installed in the same call, so it is in place before any rule
    // pane exists.
    SetRegexTesterRunner(RunRegexTester);
    RegisterPaneFactory(CHighlightingDlg::kPaneId, [](const PaneContext& context) -> CPaneBase* {
        return new CPaneToolsBase<CHighlightingDlg>(context.settings, context.statusChanged);
    });
    RegisterPaneFactory(CHttpFilterDlg::kPaneId, [](const PaneContext& context) -> CPaneBase* {
        return new CPaneToolsBase<CHttpFilterDlg>(context.settings, context.statusChanged);
    });
    RegisterPaneFactory(CHttpModifierDlg::kPaneId, [](const PaneContext& context) -> CPaneBase* {
        return new CPaneToolsBase<CHttpModifierDlg>(context.settings, context.statusChanged);
    });
    RegisterPaneFactory(CTcpRedirectorDlg::kPaneId, [](const PaneContext& context) -> CPaneBase* {
        return new CPaneToolsBase<CTcpRedirectorDlg>(context.settings, context.statusChanged);
    });
    RegisterPaneFactory(CConditionalBookmarkDlg::kPaneId,
                        [](const PaneContext& context) -> CPaneBase* {
                            return new CPaneToolsBase<CConditionalBookmarkDlg>(
                                context.settings, context.statusChanged);
                        });
    RegisterPaneFactory(CAutoResponderDlg::kPaneId, [](const PaneContext& context) -> CPaneBase* {
        return new CPaneToolsBase<CAutoResponderDlg>(context.settings, context.statusChanged);
    });
    // The context is unused: this pane is built with no settings or status callback.
    RegisterPaneFactory(CHttpSubmitterDlg::kPaneId, [](const PaneContext&) -> CPaneBase* {
        return new CPaneToolsBase<CHttpSubmitterDlg>();
    });
}
