// The editor of one TCP/IP Redirector rule ("Add Rule"/"Edit Rule"): name, application, and the
// IPv4 address and port whose connections go to another address and port instead.
#pragma once

#include "ToolsRuleDialog.h"

class IpAddressEdit;
class QComboBox;
class QLineEdit;

class CTcpRedirectorRuleDlg final : public CToolsRuleDialog {
    Q_OBJECT
public:
    explicit CTcpRedirectorRuleDlg(int addMode, QWidget* parent = nullptr);

    void InitDialog() override;

    // The rule's fields as the editor shows them; addresses with the first octet in the most
    // significant byte, as the settings document keeps them (0: none).
    std::string Name;
    std::string App;
    uint32_t FromAddress = 0;
    int32_t FromPort = 80;
    uint32_t ToAddress = 0;
    int32_t ToPort = 80;

    // Copies the fields the editor shows into a rule and back (never Enabled or Protocol).
    void LoadFrom(const TcpRedirectorRule& rule);
    void StoreTo(TcpRedirectorRule& rule) const;

    QLineEdit* NameEdit() const { return m_name; }
    QComboBox* AppCombo() const { return m_app; }
    IpAddressEdit* FromAddressEdit() const { return m_fromAddress; }
    QLineEdit* FromPortEdit() const { return m_fromPort; }
    IpAddressEdit* ToAddressEdit() const { return m_toAddress; }
    QLineEdit* ToPortEdit() const { return m_toPort; }

protected:
    void OnOK() override;

private:
    // What is wrong with the endpoints, or "" when they make a rule the engine can follow.
    std::string EndpointProblem() const;

    QLineEdit* m_name;
    QComboBox* m_app;
    IpAddressEdit* m_fromAddress;
    QLineEdit* m_fromPort;
    IpAddressEdit* m_toAddress;
    QLineEdit* m_toPort;
};
