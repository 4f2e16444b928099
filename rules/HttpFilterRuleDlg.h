// The editor of one filtering rule ("Add Rule"/"Edit Rule"): the mode (hide or show only what
// matches), name, application, protocol, direction, remote address and port, and the request
// header patterns.
#pragma once

#include "ToolsRuleDialog.h"

class IpAddressEdit;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QRadioButton;
class RuleGridWidget;

class CHttpFilterRuleDlg final : public CToolsRuleDialog {
    Q_OBJECT
public:
    explicit CHttpFilterRuleDlg(int addMode, QWidget* parent = nullptr);

    void InitDialog() override;

    // The rule's fields as the editor shows them.
    std::string Name;
    MatchList MatchRequest;
    std::string App;
    int32_t Protocol = 0;
    int32_t Direction = 0;  // 0 "Outgoing", 1 "Incoming"
    int32_t Mode = 0;       // 0 hide matching results, 1 only show them
    uint32_t Address = 0;
    int32_t Port = 0;

    // Copies the fields the editor shows into a rule and back (never Enabled).
    void LoadFrom(const HttpFilterRule& rule);
    void StoreTo(HttpFilterRule& rule) const;

    QLineEdit* NameEdit() const { return m_name; }
    QComboBox* AppCombo() const { return m_app; }
    QComboBox* ProtocolCombo() const { return m_protocol; }
    QComboBox* DirectionCombo() const { return m_direction; }
    QRadioButton* HideRadio() const { return m_hide; }
    QRadioButton* ShowOnlyRadio() const { return m_showOnly; }
    IpAddressEdit* AddressEdit() const { return m_address; }
    QLineEdit* PortEdit() const { return m_port; }
    RuleGridWidget* Grid() const { return m_grid; }

protected:
    void OnOK() override;

private:
    QLineEdit* m_name;
    QComboBox* m_app;
    QComboBox* m_protocol;
    QComboBox* m_direction;
    QRadioButton* m_hide;
    QRadioButton* m_showOnly;
    IpAddressEdit* m_address;
    QLineEdit* m_port;
    RuleGridWidget* m_grid;
};
