// What every rule pane does the same way over its own list of the settings document: load the
// rows, enable, delete after asking, and run its editor to add or edit a rule. A rule pane derives
// from CRulePaneBase<its rule record>, returns its list from Rules(), and implements AddRule,
// EditRule and CreateRuleFromItem with RunAddEditor / RunEditEditor and its own editor, which
// offers LoadFrom/StoreTo for the fields it shows (never Enabled).
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "HttpItem.h"
#include "app/MessageBoxDlg.h"
#include "pane/PaneBaseGridDlg.h"
#include "pane/RulePatterns.h"

template <class Rule>
class CRulePaneBase : public CPaneBaseGridDlg {
public:
    using CPaneBaseGridDlg::CPaneBaseGridDlg;

    void DeleteRule(int index) override {
        if (!Has(index)) return;
        if (ShowMessage(true, kIconQuestion, "Delete Rule?", this) != IDOK) return;
        if (!Has(index)) return;
        Rules().erase(Rules().begin() + index);
        RemoveRow(index);
    }
    void EnableRule(int index, bool enabled) override {
        if (Has(index)) Rules()[static_cast<size_t>(index)].Enabled = enabled ? 1 : 0;
    }
    void LoadRules() override {
        for (const Rule& rule : Rules()) AddRow(rule);
    }

protected:
    virtual std::vector<Rule>& Rules() = 0;

    bool Has(int index) { return index >= 0 && index < static_cast<int>(Rules().size()); }

    // A rule made from a transaction matches its request line and host; without the request
    // header those patterns would match every request. Then the user is told what the rule
    // ("A filtering rule") would have done ("hide") to every request, and false comes back.
    bool RequestHeaderCaptured(const HttpItem& item, const char* rule, const char* effect) {
        if (!item.RequestHeader.empty()) return true;
        ShowMessage(false, kIconInformation,
                    std::string(rule) +
                        " cannot be made from this transaction: its request header was not "
                        "captured, so the rule would " +
                        effect + " every request of the application.",
                    this);
        return false;
    }

    // Runs an editor set up by the caller in add mode; on OK appends a new enabled rule built
    // from it. The editor refuses the names of the rules already in the list.
    template <class Editor>
    void RunAddEditor(Editor& editor) {
        editor.OtherNames = NamesExcept(-1);
        if (!editor.Name.empty()) editor.Name = UniqueRuleName(editor.Name, editor.OtherNames);
        if (editor.DoModal() != QDialog::Accepted) return;
        Rule rule;
        editor.StoreTo(rule);
        rule.Enabled = 1;
        Rules().push_back(rule);
        AddRow(rule);
    }

    // Runs the editor in edit mode on rule index; on OK stores its fields back.
    template <class Editor>
    void RunEditEditor(int index) {
        if (!Has(index)) return;
        Editor editor(0, window());
        editor.LoadFrom(Rules()[static_cast<size_t>(index)]);
        editor.OriginalName = Rules()[static_cast<size_t>(index)].Name;
        editor.OtherNames = NamesExcept(index);
        if (editor.DoModal() != QDialog::Accepted) return;
        // The document may have been replaced while the editor was open (an import).
        if (!Has(index)) return;
        Rule& rule = Rules()[static_cast<size_t>(index)];
        editor.StoreTo(rule);
        UpdateRow(rule, index);
    }

private:
    std::vector<std::string> NamesExcept(int index) {
        std::vector<std::string> names;
        for (size_t i = 0; i < Rules().size(); ++i)
            if (static_cast<int>(i) != index) names.push_back(Rules()[i].Name);
        return names;
    }
};
