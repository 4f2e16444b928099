// The Auto-Responder pane (1015): the Auto-Responder rules of the settings document, edited with
// CAutoResponderRuleDlg. The capture engine answers the requests they match; a change here
// reaches it with the whole document, sent by the pane base.
#pragma once

#include "AppSettings.h"
#include "RulePaneBase.h"

class CAutoResponderDlg final : public CRulePaneBase<AutoResponderRule> {
    Q_OBJECT
public:
    static constexpr int kPaneId = 1015;

    using CRulePaneBase::CRulePaneBase;

    QString GetRegistryKey() const override { return QStringLiteral("Settings/AutoResponder"); }
    // A rule that matches the transaction's request line and host and answers with a small
    // sample page; refused for a transaction whose request header was not captured.
    void CreateRuleFromItem(HttpItem* item) override;
    void AddRule() override;
    void EditRule(int index) override;

protected:
    std::vector<AutoResponderRule>& Rules() override { return m_settings.AutoResponders; }
};
