#include "HttpFilterDlg.h"

#include "AppSettings.h"
#include "HttpFilterRuleDlg.h"
#include "HttpItem.h"
#include "RulesMatching.h"
#include "app/MessageBoxDlg.h"
#include "pane/RulePatterns.h"

std::vector<std::string> CHttpFilterDlg::NamesExcept(int index) const {
    std::vector<std::string> names;
    for (size_t i = 0; i < m_settings.HttpFilters.size(); ++i)
        if (static_cast<int>(i) != index) names.push_back(m_settings.HttpFilters[i].Name);
    return names;
}

void CHttpFilterDlg::AddFromEditor(CHttpFilterRuleDlg& editor) {
    editor.OtherNames = NamesExcept(-1);
    if (editor.DoModal() != QDialog::Accepted) return;
    HttpFilterRule rule;
    editor.StoreTo(rule);
    rule.Enabled = 1;
    m_settings.HttpFilters.push_back(rule);
    AddRow(rule);
}

void CHttpFilterDlg::AddRule() {
    CHttpFilterRuleDlg editor(1, window());
    AddFromEditor(editor);
}

void CHttpFilterDlg::CreateRuleFromItem(HttpItem* item) {
    if (!item) return;
    // Without the request header the rule would have no pattern, and a filtering rule without
    // patterns hides every transaction of its application.
    if (item->RequestHeader.empty()) {
        ShowMessage(false, kIconInformation,
                    "A filtering rule cannot be made from this transaction: its request header "
                    "was not captured, so the rule would hide every request of the application.",
                    this);
        return;
    }
    CHttpFilterRuleDlg editor(1, window());
    editor.Name = DefaultRuleName();
    editor.App = item->AppName;
    ReplaceAll(editor.App, " *32", "");
    ReplaceAll(editor.App, " *64", "");
    editor.Protocol = 0;
    editor.Direction = item->IsClient == 0 ? 1 : 0;
    editor.Mode = 0;
    editor.Address = 0;
    editor.Port = 0;
    editor.MatchRequest.push_back({BuildRequestLinePattern(item->Method, item->Path), ""});
    editor.MatchRequest.push_back({BuildHeaderPattern("Host:", item->Host), ""});
    AddFromEditor(editor);
}

void CHttpFilterDlg::EditRule(int index) {
    if (index < 0 || index >= static_cast<int>(m_settings.HttpFilters.size())) return;
    CHttpFilterRuleDlg editor(0, window());
    editor.LoadFrom(m_settings.HttpFilters[static_cast<size_t>(index)]);
    editor.OriginalName = editor.Name;
    editor.OtherNames = NamesExcept(index);
    if (editor.DoModal() != QDialog::Accepted) return;
    // The document may have been replaced while the editor was open (an import); the index
    // then names nothing any more.
    if (index >= static_cast<int>(m_settings.HttpFilters.size())) return;
    HttpFilterRule& rule = m_settings.HttpFilters[static_cast<size_t>(index)];
    editor.StoreTo(rule);
    UpdateRow(rule, index);
}

void CHttpFilterDlg::DeleteRule(int index) {
    if (index < 0 || index >= static_cast<int>(m_settings.HttpFilters.size())) return;
    if (ShowMessage(true, kIconQuestion, "Delete Rule?", this) != IDOK) return;
    if (index >= static_cast<int>(m_settings.HttpFilters.size())) return;
    m_settings.HttpFilters.erase(m_settings.HttpFilters.begin() + index);
    RemoveRow(index);
}

void CHttpFilterDlg::EnableRule(int index, bool enabled) {
    if (index < 0 || index >= static_cast<int>(m_settings.HttpFilters.size())) return;
    m_settings.HttpFilters[static_cast<size_t>(index)].Enabled = enabled ? 1 : 0;
}

void CHttpFilterDlg::LoadRules() {
    for (const HttpFilterRule& rule : m_settings.HttpFilters) AddRow(rule);
}
