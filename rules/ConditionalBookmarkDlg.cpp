#include "ConditionalBookmarkDlg.h"

#include "ConditionalBookmarkRuleDlg.h"
#include "HttpItem.h"
#include "RulesMatching.h"
#include "pane/RulePatterns.h"

void CConditionalBookmarkDlg::AddRule() {
    CConditionalBookmarkRuleDlg editor(1, window());
    RunAddEditor(editor);
}

void CConditionalBookmarkDlg::EditRule(int index) {
    RunEditEditor<CConditionalBookmarkRuleDlg>(index);
}

void CConditionalBookmarkDlg::CreateRuleFromItem(HttpItem* item) {
    if (!item) return;
    CConditionalBookmarkRuleDlg editor(1, window());
    editor.Name = DefaultRuleName();
    editor.Direction = 1;
    editor.App = AppNameWithoutBitness(item->AppName);
    editor.Protocol = 0;
    editor.MatchRequest.push_back({BuildStatusLinePattern(item->Status), ""});
    RunAddEditor(editor);
}
