/*
 * Builds and runs the editor of one HTTP modifier rule. The constructor places two tabbed sets of
 * grids under the form, with match patterns above and modifier pairs below, and routes every
 * grid's row button through OpenTester. InitDialog fills the widgets from the public fields, and
 * OnOK reads them back and validates them. LoadFrom and StoreTo copy those fields to and from a
 * stored rule, so the fields are set before InitDialog and read after acceptance.
 */
#include "HttpModifierRuleDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include "RuleGrid.h"

CHttpModifierRuleDlg::CHttpModifierRuleDlg(int addMode, QWidget* parent)
    : CToolsRuleDialog(addMode, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_name = WithControlId(new QLineEdit(this), 1080);
    form->addRow(QStringLiteral("Rule Name:"), m_name);
    m_direction = WithControlId(new QComboBox(this), 1110);
    form->addRow(QStringLiteral("Modify What:"), m_direction);
    m_app = WithControlId(new QComboBox(this), 1122);
    form->addRow(QStringLiteral("Application:"), m_app);
    m_protocol = WithControlId(new QComboBox(this), 1106);
    form->addRow(QStringLiteral("Protocol:"), m_protocol);
    layout->addLayout(form);

    m_matchTabs = WithControlId(new QTabWidget(this), 1127);
    // Each CreateRuleGrid call adds its grid as a new tab of the given tab widget; the last
    // argument is true only for the two modifier grids, and the Fill and Read calls below pass the
    // same flag for each grid.
    m_matchRequest =
        CreateRuleGrid(1068, m_matchTabs, QStringLiteral("Request Header Match"), false);
    m_matchResponse =
        CreateRuleGrid(1066, m_matchTabs, QStringLiteral("Response Header Match"), false);
    m_matchTabs->setMinimumHeight(150);
    layout->addWidget(m_matchTabs, 1);
    m_modifyTabs = WithControlId(new QTabWidget(this), 1126);
    m_modifyHeaders = CreateRuleGrid(1065, m_modifyTabs, QStringLiteral("Header Modifiers"), true);
    m_modifyContent = CreateRuleGrid(1067, m_modifyTabs, QStringLiteral("Content Modifiers"), true);
    m_modifyTabs->setMinimumHeight(150);
    layout->addWidget(m_modifyTabs, 1);
    // Capturing grid in each lambda lets the single OpenTester tell the four grids apart.
    for (RuleGridWidget* grid : {m_matchRequest, m_matchResponse, m_modifyHeaders, m_modifyContent})
        connect(grid, &RuleGridWidget::ButtonClicked, this,
                [this, grid](int row) { OpenTester(grid, row); });

    CreateHelpLink("manual/httpmodifier.html");
    layout->addWidget(CreateButtons());
    resize(600, 560);
}

void CHttpModifierRuleDlg::InitDialog() {
    SetRuleCaption();
    m_name->setText(QString::fromUtf8(Name.data(), static_cast<qsizetype>(Name.size())));
    m_direction->clear();
    m_direction->addItems({QStringLiteral("Request"), QStringLiteral("Response")});
    // Only 1 selects Response; any other value shows Request.
    m_direction->setCurrentIndex(Direction == 1 ? 1 : 0);
    FillProtocolList(m_protocol, Protocol);
    FillApplicationList(m_app, App);
    FillRuleGrid(m_matchRequest, MatchRequest, false);
    FillRuleGrid(m_matchResponse, MatchResponse, false);
    FillRuleGrid(m_modifyHeaders, ModifyHeaders, true);
    FillRuleGrid(m_modifyContent, ModifyContent, true);
    // Both tab sets open on their first tab, the request match and the header modifiers, whatever
    // was shown before.
    m_matchTabs->setCurrentIndex(0);
    m_modifyTabs->setCurrentIndex(0);
    m_name->setFocus();
}

void CHttpModifierRuleDlg::OpenTester(RuleGridWidget* grid, int row) {
    // The combo is read rather than the field, so the tester follows a Modify What change not yet
    // confirmed with OK. Example: with Response chosen, a Header Modifiers row is tested against
    // the response header, while each match grid always tests its own header.
    Direction = m_direction->currentIndex() == 1 ? 1 : 0;
    const bool response = Direction == 1;
    if (grid == m_matchRequest) {
        OnRuleGridNotify(grid, false, TestRequestHeader, row);
    } else if (grid == m_matchResponse) {
        OnRuleGridNotify(grid, false, TestResponseHeader, row);
    } else if (grid == m_modifyHeaders) {
        OnRuleGridNotify(grid, true, response ? TestResponseHeader : TestRequestHeader, row);
    } else {
        OnRuleGridNotify(grid, true, response ? TestResponseContent : TestRequestContent, row);
    }
}

void CHttpModifierRuleDlg::OnOK() {
    Name = m_name->text().toUtf8().toStdString();
    // Index -1 from an empty combo, or any index but 1, stores 0 (Request).
    Direction = m_direction->currentIndex() == 1 ? 1 : 0;
    App = ApplicationText(m_app);
    Protocol = m_protocol->currentIndex();
    ReadRuleGrid(m_matchRequest, MatchRequest, false);
    ReadRuleGrid(m_matchResponse, MatchResponse, false);
    ReadRuleGrid(m_modifyHeaders, ModifyHeaders, true);
    ReadRuleGrid(m_modifyContent, ModifyContent, true);
    // The checks run in tab order and stop at the first failure, leaving the dialog open with the
    // fields already holding the edited values.
    if (!CheckRuleName(Name)) return;
    if (!CheckPatterns(MatchRequest, "Request Header Match")) return;
    if (!CheckPatterns(MatchResponse, "Response Header Match")) return;
    if (!CheckPatterns(ModifyHeaders, "Header Modifiers")) return;
    if (!CheckPatterns(ModifyContent, "Content Modifiers")) return;
    // Reached only once every check has passed, just before the dialog closes.
    ShowCachingNoticeOnce(this, "HttpModifier");
    accept();
}

void CHttpModifierRuleDlg::LoadFrom(const HttpModifierRule& rule) {
    Name = rule.Name;
    Direction = rule.Direction;
    App = rule.App;
    Protocol = rule.Protocol;
    MatchRequest = rule.MatchRequest;
    MatchResponse = rule.MatchResponse;
    ModifyHeaders = rule.ModifyHeaders;
    ModifyContent = rule.ModifyContent;
}

void CHttpModifierRuleDlg::StoreTo(HttpModifierRule& rule) const {
    rule.Name = Name;
    rule.Direction = Direction;
    rule.App = App;
    rule.Protocol = Protocol;
    rule.MatchRequest = MatchRequest;
    rule.MatchResponse = MatchResponse;
    rule.ModifyHeaders = ModifyHeaders;
    rule.ModifyContent = ModifyContent;
}
