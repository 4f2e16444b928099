#include "ConditionalBookmarkRuleDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include "RuleGrid.h"

namespace {

// The entry a list of `count` entries shows for a stored value: the first for one it lacks.
int ShownIndex(int32_t value, int count) { return value >= 0 && value < count ? value : 0; }

}  // namespace

CConditionalBookmarkRuleDlg::CConditionalBookmarkRuleDlg(int addMode, QWidget* parent)
    : CToolsRuleDialog(addMode, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_name = WithControlId(new QLineEdit(this), 1135);
    form->addRow(QStringLiteral("Rule Name:"), m_name);
    m_direction = WithControlId(new QComboBox(this), 1110);
    form->addRow(QStringLiteral("Direction:"), m_direction);
    m_app = WithControlId(new QComboBox(this), 1122);
    form->addRow(QStringLiteral("Application:"), m_app);
    m_protocol = WithControlId(new QComboBox(this), 1106);
    form->addRow(QStringLiteral("Protocol:"), m_protocol);
    layout->addLayout(form);

    m_tabs = WithControlId(new QTabWidget(this), 1127);
    m_grid = CreateRuleGrid(1082, m_tabs, QStringLiteral("Header Match"), false);
    m_tabs->setMinimumHeight(170);
    layout->addWidget(m_tabs, 1);
    // The tester tries the pattern on the header the rule is matched against, as chosen now.
    connect(m_grid, &RuleGridWidget::ButtonClicked, this, [this](int row) {
        TakeControls();
        OnRuleGridNotify(m_grid, false,
                         m_direction->currentIndex() != 0 ? TestResponseHeader : TestRequestHeader,
                         row);
    });

    CreateHelpLink("manual/bookmarks.html");
    layout->addWidget(CreateButtons());
    resize(520, 430);
}

void CConditionalBookmarkRuleDlg::InitDialog() {
    SetRuleCaption();
    m_name->setText(QString::fromUtf8(Name.data(), static_cast<qsizetype>(Name.size())));
    m_direction->clear();
    m_direction->addItems({QStringLiteral("Request"), QStringLiteral("Response")});
    m_direction->setCurrentIndex(ShownIndex(Direction, 2));
    FillProtocolList(m_protocol, Protocol);
    FillApplicationList(m_app, App);
    m_tabs->setCurrentIndex(0);
    FillRuleGrid(m_grid, MatchRequest, false);
    m_name->setFocus();
}

void CConditionalBookmarkRuleDlg::TakeControls() {
    Name = m_name->text().toUtf8().toStdString();
    // A stored value the lists cannot show (a direction that allows both headers, written by
    // hand into the settings file) stays as it is unless the user picks another entry.
    if (m_direction->currentIndex() != ShownIndex(Direction, 2))
        Direction = m_direction->currentIndex();
    App = ApplicationText(m_app);
    if (m_protocol->currentIndex() != ShownIndex(Protocol, 3))
        Protocol = m_protocol->currentIndex();
}

void CConditionalBookmarkRuleDlg::OnOK() {
    TakeControls();
    ReadRuleGrid(m_grid, MatchRequest, false);
    if (!CheckRuleName(Name)) return;
    if (!CheckPatterns(MatchRequest, "Header Match")) return;
    accept();
}

void CConditionalBookmarkRuleDlg::LoadFrom(const BookmarkRule& rule) {
    Name = rule.Name;
    Direction = rule.Direction;
    App = rule.App;
    Protocol = rule.Protocol;
    MatchRequest = rule.MatchRequest;
}

void CConditionalBookmarkRuleDlg::StoreTo(BookmarkRule& rule) const {
    rule.Name = Name;
    rule.Direction = Direction;
    rule.App = App;
    rule.Protocol = Protocol;
    rule.MatchRequest = MatchRequest;
}
