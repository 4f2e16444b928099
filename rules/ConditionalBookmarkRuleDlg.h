// The editor of one conditional bookmark rule: its name, which header it is matched against
// (the request's or the response's), the application and protocol it is limited to, and the
// header patterns, all of which must be found for the transaction to be bookmarked.
#pragma once

#include "ToolsRuleDialog.h"

class QComboBox;
class QLineEdit;
class QTabWidget;
class RuleGridWidget;

class CConditionalBookmarkRuleDlg final : public CToolsRuleDialog {
    Q_OBJECT
public:
    explicit CConditionalBookmarkRuleDlg(int addMode, QWidget* parent = nullptr);

    void InitDialog() override;

    // The rule's fields as the editor shows them.
    std::string Name;
    int32_t Direction = 0;  // 0 "Request", 1 "Response": the header that is matched
    std::string App;
    int32_t Protocol = 0;
    MatchList MatchRequest;

    // Copies the fields the editor shows into a rule and back (never Enabled).
    void LoadFrom(const BookmarkRule& rule);
    void StoreTo(BookmarkRule& rule) const;

    QLineEdit* NameEdit() const { return m_name; }
    QComboBox* DirectionCombo() const { return m_direction; }
    QComboBox* AppCombo() const { return m_app; }
    QComboBox* ProtocolCombo() const { return m_protocol; }
    QTabWidget* Tabs() const { return m_tabs; }
    RuleGridWidget* Grid() const { return m_grid; }

protected:
    void OnOK() override;

private:
    // The controls' values into the fields, before the patterns are read.
    void TakeControls();

    QLineEdit* m_name;
    QComboBox* m_direction;
    QComboBox* m_app;
    QComboBox* m_protocol;
    QTabWidget* m_tabs;
    RuleGridWidget* m_grid;
};
