// The HTTP Modifier pane (1016): the modifier rules of the settings document, edited with
// CHttpModifierRuleDlg. The capture engine rewrites the matching requests or responses; a change
// here reaches it with the whole document, sent by the pane base.
#pragma once

#include "AppSettings.h"
#include "RulePaneBase.h"

class CHttpModifierDlg final : public CRulePaneBase<HttpModifierRule> {
    Q_OBJECT
public:
    static constexpr int kPaneId = 1016;

    using CRulePaneBase::CRulePaneBase;

    QString GetRegistryKey() const override { return QStringLiteral("Settings/HttpModifier"); }
    // A rule that matches the transaction's request line, host, status line and content type,
    // with an example header modifier that puts the product's name in the User-Agent header.
    void CreateRuleFromItem(HttpItem* item) override;
    void AddRule() override;
    void EditRule(int index) override;

protected:
    std::vector<HttpModifierRule>& Rules() override { return m_settings.HttpModifiers; }
};
