#include "HttpFilterDlg.h"

#include "HttpFilterRuleDlg.h"
#include "HttpItem.h"
#include "RulesMatching.h"
#include "pane/RulePatterns.h"

void CHttpFilterDlg::AddRule() {
    CHttpFilterRuleDlg editor(1, window());
    RunAddEditor(editor);
}

void CHttpFilterDlg::EditRule(int index) { RunEditEditor<CHttpFilterRuleDlg>(index); }

void CHttpFilterDlg::CreateRuleFromItem(HttpItem* item) {
    if (!item) return;
    // Without the request header the rule would have no pattern, and a filtering rule without
    // patterns hides every transaction of its application.
    if (!RequestHeaderCaptured(*item, "A filtering rule", "hide")) return;
    CHttpFilterRuleDlg editor(1, window());
    editor.Name = DefaultRuleName();
    editor.App = AppNameWithoutBitness(item->AppName);
    editor.Protocol = 0;
    editor.Direction = item->IsClient == 0 ? 1 : 0;
    editor.Mode = 0;
    editor.Address = 0;
    editor.Port = 0;
    editor.MatchRequest.push_back({BuildRequestLinePattern(item->Method, item->Path), ""});
    editor.MatchRequest.push_back({BuildHeaderPattern("Host:", item->Host), ""});
    RunAddEditor(editor);
}
