// The editor of one HTTP Modifier rule ("Add Rule"/"Edit Rule"): its name, what it modifies (the
// request or the response), application and protocol; above, the request and response header
// patterns that pick the transactions, one tab each; below, the header and content modifiers,
// pairs of a pattern and what replaces its matches, one tab each.
#pragma once

#include "ToolsRuleDialog.h"

class QComboBox;
class QLineEdit;
class QTabWidget;
class RuleGridWidget;

class CHttpModifierRuleDlg final : public CToolsRuleDialog {
    Q_OBJECT
public:
    explicit CHttpModifierRuleDlg(int addMode, QWidget* parent = nullptr);

    void InitDialog() override;

    // The rule's fields as the editor shows them.
    std::string Name;
    int32_t Direction = 0;  // 0 "Request", 1 "Response"
    std::string App;
    int32_t Protocol = 0;
    MatchList MatchRequest;
    MatchList MatchResponse;
    MatchList ModifyHeaders;
    MatchList ModifyContent;

    // Copies the fields the editor shows into a rule and back (never Enabled).
    void LoadFrom(const HttpModifierRule& rule);
    void StoreTo(HttpModifierRule& rule) const;

    QLineEdit* NameEdit() const { return m_name; }
    QComboBox* DirectionCombo() const { return m_direction; }
    QComboBox* AppCombo() const { return m_app; }
    QComboBox* ProtocolCombo() const { return m_protocol; }
    QTabWidget* MatchTabs() const { return m_matchTabs; }
    QTabWidget* ModifyTabs() const { return m_modifyTabs; }
    RuleGridWidget* RequestMatchGrid() const { return m_matchRequest; }
    RuleGridWidget* ResponseMatchGrid() const { return m_matchResponse; }
    RuleGridWidget* HeaderModifierGrid() const { return m_modifyHeaders; }
    RuleGridWidget* ContentModifierGrid() const { return m_modifyContent; }

protected:
    void OnOK() override;

private:
    // The " ... " button of a row: the tester tries the pattern on the part of the focused
    // transaction the grid is about, for modifiers the message Modify What names now.
    void OpenTester(RuleGridWidget* grid, int row);

    QLineEdit* m_name;
    QComboBox* m_direction;
    QComboBox* m_app;
    QComboBox* m_protocol;
    QTabWidget* m_matchTabs;
    QTabWidget* m_modifyTabs;
    RuleGridWidget* m_matchRequest;
    RuleGridWidget* m_matchResponse;
    RuleGridWidget* m_modifyHeaders;
    RuleGridWidget* m_modifyContent;
};
