// The Highlight Rules pane (1011): the highlighting rules of the settings document, edited with
// CHighlightingRuleDlg. The request grids colour their cells by them; every change here recolours
// the rows of both grids at once.
#pragma once

#include "AppSettings.h"
#include "RulePaneBase.h"

class CHighlightingDlg final : public CRulePaneBase<HighlightRule> {
    Q_OBJECT
public:
    static constexpr int kPaneId = 1011;

    using CRulePaneBase::CRulePaneBase;

    QString GetRegistryKey() const override { return QStringLiteral("Settings/Highlighting"); }
    // A new rule with the editor's initial values and the name "New Rule": nothing of the
    // transaction is taken over.
    void CreateRuleFromItem(HttpItem* item) override;
    void AddRule() override;
    void EditRule(int index) override;

protected:
    std::vector<HighlightRule>& Rules() override { return m_settings.Highlights; }
};
