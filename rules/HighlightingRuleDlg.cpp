/*
 * Builds the highlighting rule editor and moves a rule's fields between its public members and its
 * controls. LoadFrom and StoreTo copy to and from a HighlightRule, InitDialog shows the members,
 * and TakeControls reads the controls back. The Use Regex box switches the second list between
 * comparison expressions and header directions. UpdateExpressionControls rebuilds that list, so
 * each handler first saves the controls and then restores a selection. The colour lives only in
 * the Color member, set through SetColor, and the column is taken from the list's item data on OK.
 */
#include "HighlightingRuleDlg.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "RuleGrid.h"
#include "app/MessageBoxDlg.h"
#include "kit/theme.h"

namespace {

// A grid column as the list shows it; the rule stores the id, not the position.
struct ColumnEntry {
    const char* caption;
    int id;
};
// The order here is the list's order; the ids are not positions, so the list is searched by id.
constexpr ColumnEntry kColumns[] = {
    {"Status", 13},         {"Method", 8},      {"Type", 12},     {"URL", 9},
    {"Domain", 10},         {"IP Address", 11}, {"Size (kb)", 5}, {"Duration (sec)", 4},
    {"Speed (kb/sec)", 14}, {"Application", 7}, {"User", 6},
};

QString FromUtf8(const std::string& s) {
    // Passing the size converts the whole string, embedded nulls included.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

CHighlightingRuleDlg::CHighlightingRuleDlg(int addMode, QWidget* parent)
    : CToolsRuleDialog(addMode, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    int row = 0;
    m_name = WithControlId(new QLineEdit(this), 1148);
    grid->addWidget(new QLabel(QStringLiteral("Rule Name:"), this), row, 0);
    grid->addWidget(m_name, row++, 1, 1, 3);
    m_useRegex = WithControlId(new QCheckBox(this), 1153);
    grid->addWidget(new QLabel(QStringLiteral("Use Regex:"), this), row, 0);
    grid->addWidget(m_useRegex, row++, 1, Qt::AlignLeft);
    m_color = WithControlId(new QPushButton(this), 1149);
    m_color->setMinimumWidth(90);
    grid->addWidget(new QLabel(QStringLiteral("Set Color:"), this), row, 0);
    grid->addWidget(m_color, row++, 1, Qt::AlignLeft);
    m_bold = WithControlId(new QCheckBox(this), 1111);
    grid->addWidget(new QLabel(QStringLiteral("Make Bold:"), this), row, 0);
    grid->addWidget(m_bold, row++, 1, Qt::AlignLeft);
    m_column = WithControlId(new QComboBox(this), 1106);
    grid->addWidget(new QLabel(QStringLiteral("Column:"), this), row, 0);
    grid->addWidget(m_column, row++, 1, 1, 3);
    m_expressionLabel = WithControlId(new QLabel(QStringLiteral("Expression:"), this), 1154);
    m_expression = WithControlId(new QComboBox(this), 1107);
    grid->addWidget(m_expressionLabel, row, 0);
    grid->addWidget(m_expression, row++, 1, 1, 3);
    m_valueLabel = WithControlId(new QLabel(QStringLiteral("Value:"), this), 1155);
    m_val1 = WithControlId(new QLineEdit(this), 1079);
    m_dash = WithControlId(new QLabel(QStringLiteral("-"), this), 1151);
    m_val2 = WithControlId(new QLineEdit(this), 1080);
    m_test = WithControlId(new QPushButton(QStringLiteral("Test"), this), 1152);
    auto* values = new QHBoxLayout;
    values->addWidget(m_val1, 1);
    values->addWidget(m_dash);
    values->addWidget(m_val2, 1);
    values->addWidget(m_test);
    grid->addWidget(m_valueLabel, row, 0);
    grid->addLayout(values, row++, 1, 1, 3);
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);
    layout->addStretch(1);
    CreateHelpLink("manual/highlighting.html");
    layout->addWidget(CreateButtons());

    connect(m_color, &QPushButton::clicked, this, [this] {
        // Cancelling returns an invalid colour, which leaves the rule's colour unchanged.
        const QColor chosen = QColorDialog::getColor(FromColorRef(Color), this);
        if (chosen.isValid()) SetColor(ToColorRef(chosen));
    });
    connect(m_useRegex, &QCheckBox::clicked, this, [this] {
        // The typed values are saved first, because the list is refilled. Its old index means
        // nothing in the new list, so the first entry is chosen.
        TakeControls();
        UpdateExpressionControls();
        m_expression->setCurrentIndex(0);
    });
    connect(m_expression, &QComboBox::activated, this, [this] {
        // TakeControls stores the chosen entry in Expression, and UpdateExpressionControls reads
        // it to show the second value for Is Between (7). The refill clears the selection, which
        // the next line restores.
        TakeControls();
        UpdateExpressionControls();
        m_expression->setCurrentIndex(Expression);
    });
    connect(m_test, &QPushButton::clicked, this, [this] {
        // In regex mode, entry 1 of the list is Response Header.
        OpenRegexTesterForEdit(
            this, m_val1,
            m_expression->currentIndex() > 0 ? TestResponseHeader : TestRequestHeader);
    });
    resize(460, 300);
}

void CHighlightingRuleDlg::InitDialog() {
    SetRuleCaption();
    m_name->setText(FromUtf8(Name));
    m_useRegex->setChecked(UseRegex != 0);
    // Only a stored 1 ticks the box; TakeControls writes 1 or 0 back.
    m_bold->setChecked(Bold == 1);
    m_val1->setText(FromUtf8(Val1));
    m_val2->setText(FromUtf8(Val2));
    ShowColor();
    // The expression list must be filled before its index is set.
    UpdateExpressionControls();
    m_column->clear();
    for (const ColumnEntry& c : kColumns) m_column->addItem(QString::fromLatin1(c.caption), c.id);
    // A stored id that is not in the table gives -1, no selection, which OnOK refuses.
    m_column->setCurrentIndex(m_column->findData(Column));
    m_expression->setCurrentIndex(Expression >= 0 && Expression < m_expression->count() ? Expression
                                                                                        : -1);
    m_name->setFocus();
}

void CHighlightingRuleDlg::SetColor(int32_t colorref) {
    // The top byte is dropped: 0x12345678 becomes 0x345678.
    Color = colorref & 0xFFFFFF;
    ShowColor();
}

void CHighlightingRuleDlg::ShowColor() {
    QPixmap swatch(40, 14);
    swatch.fill(FromColorRef(Color));
    // A 39 by 13 outline on a 40 by 14 pixmap keeps its right and bottom edges inside the pixmap.
    QPainter(&swatch).drawRect(0, 0, 39, 13);
    m_color->setIcon(QIcon(swatch));
    m_color->setIconSize(swatch.size());
    m_color->setToolTip(FromColorRef(Color).name());
}

void CHighlightingRuleDlg::TakeControls() {
    Name = m_name->text().toUtf8().toStdString();
    UseRegex = m_useRegex->isChecked() ? 1 : 0;
    Bold = m_bold->isChecked() ? 1 : 0;
    // With no entry chosen this is -1.
    Expression = m_expression->currentIndex();
    Val1 = m_val1->text().toUtf8().toStdString();
    Val2 = m_val2->text().toUtf8().toStdString();
}

void CHighlightingRuleDlg::UpdateExpressionControls() {
    m_expression->clear();
    const bool regex = m_useRegex->isChecked();
    if (regex) {
        m_expressionLabel->setText(QStringLiteral("Direction:"));
        m_expression->addItems(
            {QStringLiteral("Request Header"), QStringLiteral("Response Header")});
        m_valueLabel->setText(QStringLiteral("Regex:"));
    } else {
        m_expressionLabel->setText(QStringLiteral("Expression:"));
        m_expression->addItems({QStringLiteral("Is Same"), QStringLiteral("Starts With"),
                                QStringLiteral("Ends With"), QStringLiteral("Contains"),
                                QStringLiteral("Is Equal"), QStringLiteral("Is Less Than"),
                                QStringLiteral("Is Bigger Than"), QStringLiteral("Is Between")});
        m_valueLabel->setText(QStringLiteral("Value:"));
    }
    m_test->setVisible(regex);
    // The second value belongs to "Is Between" only; otherwise the first takes its room.
    const bool between = !regex && Expression == 7;
    m_dash->setVisible(between);
    m_val2->setVisible(between);
}

void CHighlightingRuleDlg::OnOK() {
    TakeControls();
    if (!CheckRuleName(Name)) return;
    const QVariant column = m_column->currentData();
    if (!column.isValid()) {
        // Without a column the rule would colour nothing, ever.
        ShowMessage(false, kIconInformation, "Choose the column the rule colours.", this);
        m_column->setFocus();
        return;
    }
    if (UseRegex != 0) {
        // The single regex goes through the same check as a pattern list.
        MatchList pattern{{Val1, ""}};
        if (!CheckPatterns(pattern, "Regex")) return;
    }
    // Column is set only after every check has passed.
    Column = column.toInt();
    accept();
}

void CHighlightingRuleDlg::LoadFrom(const HighlightRule& rule) {
    Name = rule.Name;
    UseRegex = rule.UseRegex;
    Color = rule.Color;
    Bold = rule.Bold;
    Column = rule.Column;
    Expression = rule.Expression;
    Val1 = rule.Val1;
    Val2 = rule.Val2;
}

void CHighlightingRuleDlg::StoreTo(HighlightRule& rule) const {
    rule.Name = Name;
    rule.UseRegex = UseRegex;
    rule.Color = Color;
    rule.Bold = Bold;
    rule.Column = Column;
    rule.Expression = Expression;
    rule.Val1 = Val1;
    rule.Val2 = Val2;
}
