/*
 * Builds and runs the editor of one HTTP filter rule. The constructor lays out the mode radios,
 * the form and the request-header grid. InitDialog then copies the public fields into the widgets,
 * so callers set the fields, directly or with LoadFrom, before the dialog shows. OnOK reads every
 * widget back into the fields, checks them, and accepts only when every check passes. After that,
 * StoreTo copies the fields into a rule, and the fields rather than the widgets are what the
 * caller reads.
 */
#include "HttpFilterRuleDlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "RuleGrid.h"
#include "app/MessageBoxDlg.h"
#include "kit/ipaddressedit.h"

CHttpFilterRuleDlg::CHttpFilterRuleDlg(int addMode, QWidget* parent)
    : CToolsRuleDialog(addMode, parent) {
    auto* layout = new QVBoxLayout(this);

    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(new QLabel(QStringLiteral("Mode:"), this));
    m_hide = WithControlId(new QRadioButton(QStringLiteral("Hide results matching the rule"), this),
                           1142);
    m_showOnly = WithControlId(
        new QRadioButton(QStringLiteral("Only show results matching the rule"), this), 1143);
    auto* modes = new QButtonGroup(this);
    modes->addButton(m_hide);
    modes->addButton(m_showOnly);
    modeRow->addWidget(m_hide);
    modeRow->addWidget(m_showOnly);
    modeRow->addStretch(1);
    layout->addLayout(modeRow);
    // A click on either button sets the mode at once.
    connect(modes, &QButtonGroup::buttonClicked, this,
            [this] { Mode = m_hide->isChecked() ? 0 : 1; });

    auto* form = new QFormLayout;
    m_name = WithControlId(new QLineEdit(this), 1135);
    form->addRow(QStringLiteral("Rule Name:"), m_name);
    m_app = WithControlId(new QComboBox(this), 1136);
    form->addRow(QStringLiteral("Application:"), m_app);
    m_protocol = WithControlId(new QComboBox(this), 1137);
    form->addRow(QStringLiteral("Protocol:"), m_protocol);
    m_direction = WithControlId(new QComboBox(this), 1141);
    form->addRow(QStringLiteral("Direction:"), m_direction);
    auto* endRow = new QHBoxLayout;
    m_address = WithControlId(new IpAddressEdit(this), 1139);
    m_port = WithControlId(new QLineEdit(this), 1140);
    // Wide enough for seven zero digits plus a 12-pixel margin, so a five-digit port such as 65535
    // fits with room to spare.
    m_port->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
    endRow->addWidget(m_address, 1);
    endRow->addSpacing(12);
    endRow->addWidget(new QLabel(QStringLiteral("Port:"), this));
    endRow->addWidget(m_port);
    form->addRow(QStringLiteral("IP Address:"), endRow);
    layout->addLayout(form);

    layout->addWidget(new QLabel(QStringLiteral("Request Header Match:"), this));
    m_grid = WithControlId(new RuleGridWidget(this), 1068);
    m_grid->setMinimumHeight(150);
    layout->addWidget(m_grid, 1);
    // A row's button tests that row's pattern against request headers; false is the same flag the
    // Fill and Read calls below pass for this match grid.
    connect(m_grid, &RuleGridWidget::ButtonClicked, this,
            [this](int row) { OnRuleGridNotify(m_grid, false, TestRequestHeader, row); });

    CreateHelpLink("manual/httpfilter.html");
    layout->addWidget(CreateButtons());
    resize(560, 470);
}

void CHttpFilterRuleDlg::InitDialog() {
    SetRuleCaption();
    m_name->setText(QString::fromUtf8(Name.data(), static_cast<qsizetype>(Name.size())));
    (Mode == 0 ? m_hide : m_showOnly)->setChecked(true);
    Mode = m_hide->isChecked() ? 0 : 1;
    FillProtocolList(m_protocol, Protocol);
    m_direction->clear();
    m_direction->addItems({QStringLiteral("Outgoing"), QStringLiteral("Incoming")});
    // Only 1 selects Incoming; 0 or any out-of-range value shows Outgoing.
    m_direction->setCurrentIndex(Direction == 1 ? 1 : 0);
    FillApplicationList(m_app, App);
    m_address->SetAddress(Address);
    m_port->setText(QString::number(Port));
    SetupRuleGridColumns(m_grid, false);
    FillRuleGrid(m_grid, MatchRequest, false);
    m_name->setFocus();
}

void CHttpFilterRuleDlg::OnOK() {
    int32_t port = 0;
    // The port is read first: when ExchangeInteger fails, OnOK returns before any field has been
    // overwritten.
    if (!ExchangeInteger(this, m_port, &port)) return;
    // The fields are written before validation, so a rejected rule leaves them holding the edited
    // values while the dialog stays open for correction.
    Name = m_name->text().toUtf8().toStdString();
    App = ApplicationText(m_app);
    Protocol = m_protocol->currentIndex();
    Direction = m_direction->currentIndex();
    Mode = m_hide->isChecked() ? 0 : 1;
    Address = m_address->Address();
    Port = port;
    ReadRuleGrid(m_grid, MatchRequest, false);
    if (!CheckRuleName(Name)) return;
    // 0 and an empty address mean any; anything else a connection can never have would make a
    // rule that never matches.
    if (port < 0 || port > 65535) {
        // Example: 70000 or -1 stops here, while 0 passes and means any port.
        ShowMessage(false, kIconInformation,
                    "The port must be between 1 and 65535, or 0 for any port.", this);
        m_port->setFocus();
        return;
    }
    // A blank address passes as any address; only a partly filled one, such as three of the four
    // numbers, is refused.
    if (!m_address->IsBlank() && !m_address->IsComplete()) {
        ShowMessage(false, kIconInformation,
                    "The IP address is incomplete: fill in all four numbers, or clear it for any "
                    "address.",
                    this);
        m_address->setFocus();
        return;
    }
    // Checked last, so the name, port and address messages come first; accept runs only when every
    // check has passed.
    if (!CheckPatterns(MatchRequest, "Request Header Match")) return;
    accept();
}

// Copies a stored rule into the editor's fields; call it before InitDialog so the widgets show the
// rule.
void CHttpFilterRuleDlg::LoadFrom(const HttpFilterRule& rule) {
    Name = rule.Name;
    MatchRequest = rule.MatchRequest;
    App = rule.App;
    Protocol = rule.Protocol;
    Direction = rule.Direction;
    Mode = rule.Mode;
    Address = rule.Address;
    Port = rule.Port;
}

// Meant for after OnOK has accepted, when the fields hold the validated values.
void CHttpFilterRuleDlg::StoreTo(HttpFilterRule& rule) const {
    rule.Name = Name;
    rule.MatchRequest = MatchRequest;
    rule.App = App;
    rule.Protocol = Protocol;
    rule.Direction = Direction;
    rule.Mode = Mode;
    rule.Address = Address;
    rule.Port = Port;
}
