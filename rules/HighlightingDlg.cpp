/*
 * Opens CHighlightingRuleDlg through the pane base's RunAddEditor and RunEditEditor; a rule made
 * from a transaction gets only the default name.
 */
#include "HighlightingDlg.h"

#include "HighlightingRuleDlg.h"
#include "pane/RulePatterns.h"

void CHighlightingDlg::AddRule() {
    CHighlightingRuleDlg editor(1, window());
    RunAddEditor(editor);
}

void CHighlightingDlg::EditRule(int index) { RunEditEditor<CHighlightingRuleDlg>(index); }

void CHighlightingDlg::CreateRuleFromItem(HttpItem* item) {
    if (!item) return;
    CHighlightingRuleDlg editor(1, window());
    editor.Name = DefaultRuleName();
    RunAddEditor(editor);
}
