/*
 * Opens CConditionalBookmarkRuleDlg for new and existing conditional bookmark rules and hands it
 * to the pane base's RunAddEditor or RunEditEditor. A rule made from a transaction is limited to
 * that transaction's application and matches its status line in the response header.
 */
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
    // The rule matches the status line; without a status its pattern would match every response
    // of the application.
    if (item->Status.view().find_first_not_of(" \t") == std::string_view::npos) {
        ShowMessage(false, kIconInformation,
                    "A conditional bookmark rule cannot be made from this transaction: it has no "
                    "response status, so the rule would bookmark every response of the "
                    "application.",
                    this);
        return;
    }
    CConditionalBookmarkRuleDlg editor(1, window());
    editor.Name = DefaultRuleName();
    // Direction 1 is Response, the header that carries the status line the pattern is built from.
    editor.Direction = 1;
    editor.App = AppNameWithoutBitness(item->AppName);
    editor.Protocol = 0;
    editor.MatchRequest.push_back({BuildStatusLinePattern(item->Status), ""});
    RunAddEditor(editor);
}
