// The TCP/IP Redirector pane (1017): the redirection rules of the settings document, edited with
// CTcpRedirectorRuleDlg. The capture engine sends an application's connections to one address
// and port to another instead; a change here reaches it with the whole document, sent by the
// pane base.
#pragma once

#include "AppSettings.h"
#include "RulePaneBase.h"

class CTcpRedirectorDlg final : public CRulePaneBase<TcpRedirectorRule> {
    Q_OBJECT
public:
    static constexpr int kPaneId = 1017;

    using CRulePaneBase::CRulePaneBase;

    QString GetRegistryKey() const override { return QStringLiteral("Settings/TcpRedirector"); }
    // A rule that sends the transaction's remote end to port 8080 of this machine.
    void CreateRuleFromItem(HttpItem* item) override;
    void AddRule() override;
    void EditRule(int index) override;

protected:
    std::vector<TcpRedirectorRule>& Rules() override { return m_settings.TcpRedirectors; }
};
