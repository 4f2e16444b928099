// The ribbon: a row of tabs with a system button on the left, a quick-access bar and buttons at the
// right end, and under it the groups of the current tab. Built from a description (tabs, groups,
// controls by command id); every control shows the QAction of its command in a CommandRegistry,
// so enabling, checking and handling are the registry's.
#pragma once

#include <QWidget>
#include <map>
#include <set>
#include <vector>

class CommandRegistry;
class QComboBox;
class QListWidget;
class QStackedWidget;
class QTabBar;
class QToolBar;
class QToolButton;
class QHBoxLayout;

enum class RibbonKind {
    Button,       // plain button
    SplitButton,  // the command's own button with a drop-down of further commands
    DropDown,     // a button that only opens its drop-down
    CheckBox,
    ComboBox,
    Gallery,  // a button opening a grid of items
};

struct RibbonControl {
    int id = 0;
    RibbonKind kind = RibbonKind::Button;
    bool large = false;
    bool beginGroup = false;
    std::vector<int> menu;  // drop-down commands of split and drop-down buttons
    int width = 0;          // combo boxes
};

struct RibbonGroup {
    int id = 0;
    QString caption;
    std::vector<RibbonControl> controls;
};

struct RibbonTab {
    int id = 0;  // the tab's string id, found again with FindTab
    QString caption;
    bool contextual = false;
    std::vector<RibbonGroup> groups;
};

class RibbonBar final : public QWidget {
    Q_OBJECT
public:
    RibbonBar(CommandRegistry* commands, QWidget* parent = nullptr);
    RibbonBar(const RibbonBar&) = delete;
    RibbonBar& operator=(const RibbonBar&) = delete;

    void SetSystemButton(int id, const QString& caption);
    QToolButton* SystemButton() const { return m_systemButton; }
    void AddTab(const RibbonTab& tab);
    void AddQuickAccess(int id);
    void AddTabRowButton(int id);

    // Index of the tab with this id, or -1.
    int FindTab(int tabId) const;
    int TabId(int index) const;
    int CurrentTabId() const;
    void SelectTab(int tabId);
    // TRUE when the visibility changed.
    bool SetTabVisible(int tabId, bool visible);
    bool IsTabVisible(int tabId) const;
    int TabCount() const;

    QComboBox* Combo(int id) const;
    QListWidget* Gallery(int id) const;
    // The button showing this command in a group, or nullptr.
    QToolButton* Button(int id) const;

signals:
    void SystemButtonClicked();

private:
    QWidget* MakeGroup(const RibbonGroup& group);
    QWidget* MakeControl(const RibbonControl& control);

    CommandRegistry* m_commands;
    QToolButton* m_systemButton = nullptr;
    QToolBar* m_quickAccess = nullptr;
    QTabBar* m_tabs = nullptr;
    QHBoxLayout* m_tabRowRight = nullptr;
    QStackedWidget* m_pages = nullptr;
    std::vector<int> m_tabIds;
    std::set<int> m_contextual;
    int m_lastPlainTab = 0;  // the last tab selected that is not contextual
    std::map<int, QComboBox*> m_combos;
    std::map<int, QListWidget*> m_galleries;
    std::map<int, QToolButton*> m_buttons;
};
