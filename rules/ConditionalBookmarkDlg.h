// The Conditional Bookmarks pane (1013): the conditional bookmark rules of the settings document,
// edited with CConditionalBookmarkRuleDlg. The capture path reads the same list for every header
// that arrives, so a change here bookmarks from the next transaction on.
#pragma once

#include "AppSettings.h"
#include "RulePaneBase.h"

class CConditionalBookmarkDlg final : public CRulePaneBase<BookmarkRule> {
    Q_OBJECT
public:
    static constexpr int kPaneId = 1013;

    using CRulePaneBase::CRulePaneBase;

    QString GetRegistryKey() const override {
        return QStringLiteral("Settings/ConditionalBookmarks");
    }
    // A rule that bookmarks the responses with the transaction's status.
    void CreateRuleFromItem(HttpItem* item) override;
    void AddRule() override;
    void EditRule(int index) override;

protected:
    std::vector<BookmarkRule>& Rules() override { return m_settings.Bookmarks; }
};
