// The Filtering Rules pane (1012): the filtering rules of the settings document, edited with
// CHttpFilterRuleDlg. The capture engine applies them; a change here reaches it with the whole
// document, sent by the pane base.
#pragma once

#include "pane/PaneBaseGridDlg.h"

class CHttpFilterRuleDlg;

class CHttpFilterDlg final : public CPaneBaseGridDlg {
    Q_OBJECT
public:
    static constexpr int kPaneId = 1012;

    using CPaneBaseGridDlg::CPaneBaseGridDlg;

    QString GetRegistryKey() const override { return QStringLiteral("Settings/Filters"); }
    void CreateRuleFromItem(HttpItem* item) override;
    void AddRule() override;
    void EditRule(int index) override;
    void DeleteRule(int index) override;
    void EnableRule(int index, bool enabled) override;
    void LoadRules() override;

private:
    // Runs the editor; on OK appends a new enabled rule built from it.
    void AddFromEditor(CHttpFilterRuleDlg& editor);
    std::vector<std::string> NamesExcept(int index) const;
};
