#include "HttpModifierDlg.h"

#include "HttpItem.h"
#include "HttpModifierRuleDlg.h"
#include "RulesMatching.h"
#include "pane/RulePatterns.h"

void CHttpModifierDlg::AddRule() {
    CHttpModifierRuleDlg editor(1, window());
    RunAddEditor(editor);
}

void CHttpModifierDlg::EditRule(int index) { RunEditEditor<CHttpModifierRuleDlg>(index); }

void CHttpModifierDlg::CreateRuleFromItem(HttpItem* item) {
    if (!item) return;
    // The request patterns come from the request line and the host; without the request header
    // they would match every request, and the rule would rewrite all of the application's traffic.
    if (!RequestHeaderCaptured(*item, "A modifier rule", "modify")) return;
    CHttpModifierRuleDlg editor(1, window());
    editor.Name = DefaultRuleName();
    editor.Direction = 0;
    editor.App = AppNameWithoutBitness(item->AppName);
    editor.Protocol = 0;
    editor.MatchRequest = {{BuildRequestLinePattern(item->Method, item->Path), ""},
                           {BuildHeaderPattern("Host:", item->Host), ""}};
    editor.MatchResponse = {{BuildStatusLinePattern(item->Status), ""},
                            {BuildHeaderPattern("Content-Type:", item->ResponseContentType), ""}};
    // The header name stays in group 1; the rest of its line, up to the line break, becomes the
    // product's name.
    editor.ModifyHeaders = {{"(User-Agent:).*(?=\r\n)", "$1 Tracewell"}};
    RunAddEditor(editor);
}
