// The base of the six rule panes: a list of the pane's rules, one row per rule in list order with
// a check box (the rule's Enabled), the rule's name and edit and delete buttons, under a fixed add
// row holding only an add button. Clicks become the abstract rule operations that each rule pane
// implements; after every one of them the whole settings document goes to the capture engine.
//
// The row index passed to EditRule, DeleteRule, EnableRule, UpdateRow and RemoveRow is both the
// rule row's position in the list and the rule's index in the pane's AppSettings list, so a rule
// pane keeps its rows in list order (the list cannot be sorted) and updates them with
// AddRow/UpdateRow/RemoveRow as its list changes.
//
// Making a new rule pane: derive from CPaneBaseGridDlg, pass the settings document and the
// status-bar refresh the frame gives you, implement the rule operations on your AppSettings list
// (each one opens its editor and changes the list and the rows when the user confirms),
// LoadRules (AddRow for every rule), GetRegistryKey, and host it in CPaneToolsBase.
#pragma once

#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <functional>

#include "PaneBaseDlg.h"

class AppSettings;
struct RuleBase;

// The rule list: a tree without branches whose third column holds clickable icon buttons.
class RuleListWidget final : public QTreeWidget {
    Q_OBJECT
public:
    enum Action { AddAction = 1, EditAction = 2, DeleteAction = 3 };
    static constexpr int kButtonSize = 16;
    static constexpr int kIconSize = 12;
    // The actions of a row's buttons, left to right (a QList<int>), under this role of column 2.
    static constexpr int ButtonsRole = Qt::UserRole + 1;

    explicit RuleListWidget(QWidget* parent);
    // Where the button with this index sits in this row, in viewport coordinates; empty when the
    // row has no such button.
    QRect ButtonRect(QTreeWidgetItem* item, int button) const;
    void SetGridLineColor(QColor color);
    QColor GridLineColor() const { return m_gridLine; }

signals:
    // A single click on a button: fired on the button-up over it, with no hover or press needed
    // before, as a toolbar button does.
    void ButtonClicked(QTreeWidgetItem* item, int action);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;

private:
    // The button under pos as (item, action), or (nullptr, 0).
    std::pair<QTreeWidgetItem*, int> ButtonAt(const QPoint& pos) const;
    QColor m_gridLine = QColor(0xEBEBEB);
    bool m_afterDoubleClick = false;
};

class CPaneBaseGridDlg : public CPaneBaseDlg {
    Q_OBJECT
public:
    static constexpr int kRuleListId = 1145;

    // statusChanged refreshes the main window's status bar soon (its "ON" indicators follow the
    // rules); it may be empty.
    CPaneBaseGridDlg(AppSettings& settings, std::function<void()> statusChanged,
                     QWidget* parent = nullptr);

    void InitDialog() override;
    // A rule made from the transaction, then the document is sent; nothing for a null item.
    void ShowItem(HttpItem* item) override;
    void ApplyColors() override;

    virtual void CreateRuleFromItem(HttpItem* item) = 0;
    virtual void AddRule() = 0;
    virtual void EditRule(int index) = 0;
    virtual void DeleteRule(int index) = 0;
    virtual void EnableRule(int index, bool enabled) = 0;
    virtual void CreateColumns();
    virtual void LoadRules() = 0;
    virtual void AddRow(const RuleBase& rule);
    // The rule's name on row index; the check box stays as it is. No such row: nothing.
    virtual void UpdateRow(const RuleBase& rule, int index);
    // No such row: nothing.
    virtual void RemoveRow(int index);
    // A row of only a text, then the list is disabled.
    virtual void AddMessageRow(const char* text);
    // Sends the whole settings document to the engine.
    virtual void SaveRules();

    RuleListWidget* List() const { return m_list; }
    // Rule rows (the add row not counted).
    int RuleRowCount() const;
    QTreeWidgetItem* RuleRow(int index) const;
    QTreeWidgetItem* AddRowItem() const { return m_addRow; }
    // Rebuilds the rows from the document. For a document replaced elsewhere (an import, a
    // reset): a row acts on the rule at its index, so rows left from the old document would edit
    // or delete another rule than the one they show.
    void ReloadRows();

protected:
    AppSettings& m_settings;
    // Rebuilds the rows from the document, so a pane shown again shows the rules as they are
    // now, also after a settings import or reset changed them elsewhere.
    void showEvent(QShowEvent* event) override;

private:
    void OnItemChanged(QTreeWidgetItem* item, int column);
    void OnDoubleClick(QTreeWidgetItem* item, int column);
    void OnButtonClicked(QTreeWidgetItem* item, int action);
    // Row index of a rule row, -1 for the add row or a foreign item.
    int RuleIndexOf(QTreeWidgetItem* item) const;
    void RulesChanged();

    std::function<void()> m_statusChanged;
    RuleListWidget* m_list = nullptr;
    QTreeWidgetItem* m_addRow = nullptr;
    bool m_filling = false;  // set while rows are written, so check changes are not the user's
};
