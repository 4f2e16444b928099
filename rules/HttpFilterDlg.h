// The Filtering Rules pane (1012): the filtering rules of the settings document, edited with
// CHttpFilterRuleDlg. The capture engine applies them; a change here reaches it with the whole
// document, sent by the pane base.
#pragma once

#include "AppSettings.h"
#include "RulePaneBase.h"

class CHttpFilterDlg final : public CRulePaneBase<HttpFilterRule> {
    Q_OBJECT
public:
    static constexpr int kPaneId = 1012;

    using CRulePaneBase::CRulePaneBase;

    QString GetRegistryKey() const override { return QStringLiteral("Settings/Filters"); }
    void CreateRuleFromItem(HttpItem* item) override;
    void AddRule() override;
    void EditRule(int index) override;

protected:
    std::vector<HttpFilterRule>& Rules() override { return m_settings.HttpFilters; }
};
