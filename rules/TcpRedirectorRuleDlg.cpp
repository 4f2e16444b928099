/*
 * Builds and checks the editor of one TCP/IP Redirector rule. The constructor lays out the name
 * and application rows and two endpoint groups. InitDialog copies the public fields into those
 * controls. OnOK reads the controls back into the fields and accepts only when the ports parse,
 * the name is set and unique, and both endpoints pass CheckEndpoint and differ. LoadFrom and
 * StoreTo move the same six fields between the editor and a TcpRedirectorRule.
 */
#include "TcpRedirectorRuleDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/MessageBoxDlg.h"
#include "kit/ipaddressedit.h"

namespace {

constexpr const char* kInvalid = "Please provide valid data.";

std::string CheckEndpoint(const char* side, const IpAddressEdit* address, int32_t port) {
    const std::string group = std::string("\"") + side + "\"";
    if (address->IsBlank() || address->Address() == 0)
        return "Enter the IP address in " + group + ".";
    if (!address->IsComplete())
        return "The IP address in " + group + " is incomplete: fill in all four numbers.";
    // The address an unreadable one used to become: no connection goes to or comes from it.
    if (address->Address() == 0xFFFFFFFFu)
        return "The IP address in " + group + " is the broadcast address 255.255.255.255.";
    if (port < 1 || port > 65535) return "The port in " + group + " must be between 1 and 65535.";
    return "";
}

}  // namespace

CTcpRedirectorRuleDlg::CTcpRedirectorRuleDlg(int addMode, QWidget* parent)
    : CToolsRuleDialog(addMode, parent) {
    auto* layout = new QVBoxLayout(this);

    auto* form = new QFormLayout;
    m_name = WithControlId(new QLineEdit(this), 1080);
    form->addRow(QStringLiteral("Rule Name:"), m_name);
    m_app = WithControlId(new QComboBox(this), 1106);
    form->addRow(QStringLiteral("Application:"), m_app);
    layout->addLayout(form);

    // Wide enough for seven digits plus padding, which fits any port up to 65535.
    const int portWidth = fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12;
    // Builds one titled group with an address edit and a narrow port field, hands both back
    // through the out-pointers and appends the group to the outer layout, which is captured by
    // reference.
    auto endpointGroup = [&](const char* title, int addressId, int portId, IpAddressEdit** address,
                             QLineEdit** port) {
        auto* group = new QGroupBox(QString::fromLatin1(title), this);
        auto* row = new QHBoxLayout(group);
        row->addWidget(new QLabel(QStringLiteral("IP Address:"), group));
        *address = WithControlId(new IpAddressEdit(group), addressId);
        row->addWidget(*address, 1);
        row->addSpacing(12);
        row->addWidget(new QLabel(QStringLiteral("Port:"), group));
        *port = WithControlId(new QLineEdit(group), portId);
        (*port)->setMaximumWidth(portWidth);
        row->addWidget(*port);
        layout->addWidget(group);
    };
    endpointGroup("Redirect From:", 1121, 1107, &m_fromAddress, &m_fromPort);
    endpointGroup("Redirect To:", 1122, 1108, &m_toAddress, &m_toPort);
    layout->addStretch(1);

    CreateHelpLink("manual/tcpredirector.html");
    layout->addWidget(CreateButtons());
    resize(440, 260);
}

void CTcpRedirectorRuleDlg::InitDialog() {
    SetRuleCaption();
    m_name->setText(QString::fromUtf8(Name.data(), static_cast<qsizetype>(Name.size())));
    FillApplicationList(m_app, App);
    m_fromAddress->SetAddress(FromAddress);
    m_fromPort->setText(QString::number(FromPort));
    m_toAddress->SetAddress(ToAddress);
    m_toPort->setText(QString::number(ToPort));
    m_name->setFocus();
}

std::string CTcpRedirectorRuleDlg::EndpointProblem() const {
    std::string problem = CheckEndpoint("Redirect From", m_fromAddress, FromPort);
    if (problem.empty()) problem = CheckEndpoint("Redirect To", m_toAddress, ToPort);
    if (problem.empty() && FromAddress == ToAddress && FromPort == ToPort)
        problem = "\"Redirect To\" is the same address and port as \"Redirect From\".";
    return problem;
}

void CTcpRedirectorRuleDlg::OnOK() {
    int32_t fromPort = 0, toPort = 0;
    // Both ports are parsed before any field is written, so a non-integer port leaves every field
    // as it was.
    if (!ExchangeInteger(this, m_fromPort, &fromPort)) return;
    if (!ExchangeInteger(this, m_toPort, &toPort)) return;
    // The fields are written before the checks, so a refused OK leaves them changed; the pane
    // copies nothing out unless the dialog is accepted.
    Name = m_name->text().toUtf8().toStdString();
    App = ApplicationText(m_app);
    FromAddress = m_fromAddress->Address();
    FromPort = fromPort;
    ToAddress = m_toAddress->Address();
    ToPort = toPort;
    std::string problem = Name.empty() ? std::string("The rule needs a name.") : EndpointProblem();
    if (!problem.empty()) {
        ShowMessage(false, kIconInformation, std::string(kInvalid) + "\n\n" + problem, this);
        return;
    }
    // Uniqueness is checked after the data checks, so its message appears only for rules that are
    // otherwise valid.
    if (!CheckRuleName(Name)) return;
    ShowCachingNoticeOnce(this, "TcpRedirector");
    accept();
}

void CTcpRedirectorRuleDlg::LoadFrom(const TcpRedirectorRule& rule) {
    Name = rule.Name;
    App = rule.App;
    FromAddress = rule.FromAddress;
    FromPort = rule.FromPort;
    ToAddress = rule.ToAddress;
    ToPort = rule.ToPort;
}

void CTcpRedirectorRuleDlg::StoreTo(TcpRedirectorRule& rule) const {
    rule.Name = Name;
    rule.App = App;
    rule.FromAddress = FromAddress;
    rule.FromPort = FromPort;
    rule.ToAddress = ToAddress;
    rule.ToPort = ToPort;
}
