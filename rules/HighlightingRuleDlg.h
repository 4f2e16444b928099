// The editor of one highlighting rule: its name, text colour and weight, and either a comparison
// of a grid column with one or two values or a regular expression searched in the request or
// response header.
#pragma once

#include "ToolsRuleDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CHighlightingRuleDlg final : public CToolsRuleDialog {
    Q_OBJECT
public:
    explicit CHighlightingRuleDlg(int addMode, QWidget* parent = nullptr);

    void InitDialog() override;

    // The rule's fields as the editor shows them, with a new rule's values.
    std::string Name;
    int32_t UseRegex = 0;
    int32_t Color = 0x327D00;  // COLORREF
    int32_t Bold = 0;
    int32_t Column = 13;
    int32_t Expression = 1;
    std::string Val1;
    std::string Val2;

    void LoadFrom(const HighlightRule& rule);
    void StoreTo(HighlightRule& rule) const;
    // What the colour button picks, for a caller that does not go through the colour dialog.
    void SetColor(int32_t colorref);

    QLineEdit* NameEdit() const { return m_name; }
    QCheckBox* UseRegexCheck() const { return m_useRegex; }
    QCheckBox* BoldCheck() const { return m_bold; }
    QPushButton* ColorButton() const { return m_color; }
    QComboBox* ColumnCombo() const { return m_column; }
    QComboBox* ExpressionCombo() const { return m_expression; }
    QLabel* ExpressionLabel() const { return m_expressionLabel; }
    QLabel* ValueLabel() const { return m_valueLabel; }
    QLineEdit* Value1Edit() const { return m_val1; }
    QLineEdit* Value2Edit() const { return m_val2; }
    QLabel* DashLabel() const { return m_dash; }
    QPushButton* TestButton() const { return m_test; }

protected:
    void OnOK() override;

private:
    // The expression list, labels, second value and Test button for the current mode.
    void UpdateExpressionControls();
    void TakeControls();
    void ShowColor();

    QLineEdit* m_name;
    QCheckBox* m_useRegex;
    QPushButton* m_color;
    QCheckBox* m_bold;
    QComboBox* m_column;
    QLabel* m_expressionLabel;
    QComboBox* m_expression;
    QLabel* m_valueLabel;
    QLineEdit* m_val1;
    QLabel* m_dash;
    QLineEdit* m_val2;
    QPushButton* m_test;
};
