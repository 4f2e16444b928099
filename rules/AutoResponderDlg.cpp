#include "AutoResponderDlg.h"

#include "AutoResponderRuleDlg.h"
#include "HttpItem.h"
#include "RulesMatching.h"
#include "pane/RulePatterns.h"

void CAutoResponderDlg::AddRule() {
    CAutoResponderRuleDlg editor(1, window());
    RunAddEditor(editor);
}

void CAutoResponderDlg::EditRule(int index) { RunEditEditor<CAutoResponderRuleDlg>(index); }

void CAutoResponderDlg::CreateRuleFromItem(HttpItem* item) {
    if (!item) return;
    // The patterns are made from the request line and the host; without the request header they
    // come out as "^.+.+HTTP/" and "Host:.*", which match every request: the rule would answer
    // everything the application asks for.
    if (!RequestHeaderCaptured(*item, "An Auto-Responder rule", "answer")) return;
    CAutoResponderRuleDlg editor(1, window());
    editor.Name = DefaultRuleName();
    editor.App = AppNameWithoutBitness(item->AppName);
    editor.Protocol = 0;
    editor.ResponseHeader = CAutoResponderRuleDlg::kSampleHeader;
    editor.ResponseContent = CAutoResponderRuleDlg::kSampleContent;
    editor.ResponseFile.clear();
    editor.MatchRequest.push_back({BuildRequestLinePattern(item->Method, item->Path), ""});
    editor.MatchRequest.push_back({BuildHeaderPattern("Host:", item->Host), ""});
    RunAddEditor(editor);
}
