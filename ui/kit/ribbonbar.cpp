/*
 * Builds the ribbon widget. The top row holds the system button, a quick-access toolbar, the tab
 * bar, a stretch, and extra buttons at the right. Under it, a stacked widget holds one page per
 * tab. AddTab appends a page and a tab together, so each tab index is also its page's index;
 * m_tabIds maps indexes to tab ids, and FindTab and TabId convert both ways. MakeGroup arranges
 * controls into large buttons and three-high columns of small ones, and MakeControl binds each
 * control to the registry's QAction for its id. Combos, galleries and buttons are recorded by
 * command id for later lookup.
 */
#include "ribbonbar.h"

#include <QActionEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "ribboncommands.h"

namespace {

// Icon sizes in pixels: large buttons use 32, small buttons and the quick-access bar use 16.
constexpr int kLargeIcon = 32;
constexpr int kSmallIcon = 16;

// A large button's caption on two lines, as a ribbon shows it: the break falls at the space that
// makes the longer line the shortest, never inside a word. A one-word caption keeps an empty
// second line, so that the images of a row of large buttons stay level.
QString TwoLineCaption(const QString& caption, const QFontMetrics& metrics) {
    // Skipping empty parts keeps doubled or leading spaces from turning into empty words.
    const QStringList words = caption.split(' ', Qt::SkipEmptyParts);
    // A one-word or empty caption gets a second line holding just a space.
    if (words.size() < 2) return caption + QStringLiteral("\n ");
    QString best;
    int bestWidth = 0;
    // Tries each break between two words and keeps the one whose wider line is narrowest. With
    // widths (40, 80) for the first break and (95, 30) for the second, 80 < 95, so the first wins;
    // on a tie the earlier break stays.
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString first = words.mid(0, i).join(' ');
        const QString second = words.mid(i).join(' ');
        const int width =
            std::max(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second));
        // An empty best means this is the first candidate, which is always taken.
        if (best.isEmpty() || width < bestWidth) {
            best = first + '\n' + second;
            bestWidth = width;
        }
    }
    return best;
}

// A large ribbon button: its command's caption on two lines, again whenever the command changes.
class LargeRibbonButton final : public QToolButton {
public:
    using QToolButton::QToolButton;

    // Wrap comes after setDefaultAction, so the two-line text replaces the one-line caption the
    // button takes from the action.
    void Show(QAction* action) {
        setDefaultAction(action);
        Wrap();
    }

protected:
    // The base class handles the change first and refreshes the button from the action, then the
    // caption is wrapped again.
    void actionEvent(QActionEvent* event) override {
        QToolButton::actionEvent(event);
        if (event->type() == QEvent::ActionChanged && event->action() == defaultAction()) Wrap();
    }
    // A new font changes the metrics, so the line break is recomputed.
    void changeEvent(QEvent* event) override {
        QToolButton::changeEvent(event);
        if (event->type() == QEvent::FontChange && defaultAction()) Wrap();
    }

private:
    // Wraps the action's iconText, measured with the button's own font.
    void Wrap() { setText(TwoLineCaption(defaultAction()->iconText(), fontMetrics())); }
};

// Created without a parent; adding it to a layout gives it one.
QFrame* Separator() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setObjectName("RibbonSeparator");
    return line;
}

}  // namespace

RibbonBar::RibbonBar(CommandRegistry* commands, QWidget* parent)
    : QWidget(parent), m_commands(commands) {
    setObjectName("TheRibbon");
    setAccessibleName("The Ribbon");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* top = new QWidget(this);
    top->setObjectName("RibbonTabRow");
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 4, 0);
    row->setSpacing(2);
    m_systemButton = new QToolButton(top);
    m_systemButton->setObjectName("RibbonSystemButton");
    m_systemButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The system button does not trigger its command; it emits SystemButtonClicked for the owner
    // to handle.
    connect(m_systemButton, &QToolButton::clicked, this, &RibbonBar::SystemButtonClicked);
    row->addWidget(m_systemButton);
    m_quickAccess = new QToolBar(top);
    m_quickAccess->setObjectName("RibbonQuickAccess");
    m_quickAccess->setIconSize(QSize(kSmallIcon, kSmallIcon));
    m_quickAccess->setMovable(false);
    row->addWidget(m_quickAccess);
    m_tabs = new QTabBar(top);
    m_tabs->setObjectName("RibbonTabs");
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    // Every visible tab has its place in the row: a contextual tab coming in must not push the
    // others behind scroll arrows or cut their captions.
    m_tabs->setUsesScrollButtons(false);
    m_tabs->setElideMode(Qt::ElideNone);
    // A fixed horizontal policy keeps the tab bar at its size hint, and the stretch after it takes
    // the spare room.
    m_tabs->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(m_tabs);
    row->addStretch(1);
    // Filled by AddTabRowButton, to the right of the stretch.
    m_tabRowRight = new QHBoxLayout;
    m_tabRowRight->setSpacing(2);
    row->addLayout(m_tabRowRight);
    outer->addWidget(top);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName("RibbonPages");
    outer->addWidget(m_pages);
    // Page and tab indexes match because AddTab appends both together. The bounds check covers the
    // -1 the tab bar sends when no tab is current.
    connect(m_tabs, &QTabBar::currentChanged, m_pages, [this](int index) {
        if (index >= 0 && index < m_pages->count()) m_pages->setCurrentIndex(index);
        // m_lastPlainTab records only non-contextual tabs; SetTabVisible goes back to it when the
        // current tab is hidden.
        if (index >= 0 && !m_contextual.count(TabId(index))) m_lastPlainTab = TabId(index);
    });
}

void RibbonBar::SetSystemButton(int id, const QString& caption) {
    m_systemButton->setText(caption);
    // The id is kept as the "commandId" property only, for whoever handles the click.
    m_systemButton->setProperty("commandId", id);
}

void RibbonBar::AddTab(const RibbonTab& tab) {
    auto* page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("RibbonPage%1").arg(tab.id));
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(4);
    // Separators go between groups, never before the first.
    bool first = true;
    for (const RibbonGroup& group : tab.groups) {
        if (!first) layout->addWidget(Separator());
        first = false;
        layout->addWidget(MakeGroup(group));
    }
    // The trailing stretch keeps the groups packed at the left.
    layout->addStretch(1);
    m_pages->addWidget(page);
    const int index = m_tabs->addTab(tab.caption);
    m_tabs->setTabData(index, tab.id);
    m_tabIds.push_back(tab.id);
    // A contextual tab starts hidden, and only SetTabVisible shows it.
    if (tab.contextual) {
        m_contextual.insert(tab.id);
        m_tabs->setTabVisible(index, false);
    }
}

void RibbonBar::AddQuickAccess(int id) {
    // Ids unknown to the registry are skipped.
    if (QAction* action = m_commands->Action(id)) m_quickAccess->addAction(action);
}

void RibbonBar::AddTabRowButton(int id) {
    QAction* action = m_commands->Action(id);
    if (!action) return;
    auto* button = new QToolButton(this);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIconSize(QSize(kSmallIcon, kSmallIcon));
    button->setAutoRaise(true);
    m_tabRowRight->addWidget(button);
}

QWidget* RibbonBar::MakeGroup(const RibbonGroup& group) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("RibbonGroup%1").arg(group.id));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(2, 0, 2, 0);
    v->setSpacing(0);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(2);
    // Small controls stack three to a column, as large ones stand alone.
    QVBoxLayout* column = nullptr;
    int inColumn = 0;
    for (const RibbonControl& c : group.controls) {
        // A separator goes in only when something comes before it. It also closes the open column,
        // so no column spans a separator.
        if (c.beginGroup && controls->count() > 0) {
            controls->addWidget(Separator());
            column = nullptr;
        }
        QWidget* w = MakeControl(c);
        // A large control stands alone and closes any open column.
        if (c.large) {
            controls->addWidget(w);
            column = nullptr;
            continue;
        }
        // Example: five small controls make columns of 3 and 2. Small, large, small makes three
        // items, since the large one closes the first column.
        if (!column || inColumn == 3) {
            column = new QVBoxLayout;
            column->setSpacing(0);
            controls->addLayout(column);
            inColumn = 0;
        }
        column->addWidget(w);
        ++inColumn;
    }
    // Unfilled small columns sit at the top, not spread.
    for (int i = 0; i < controls->count(); ++i)
        if (auto* l = qobject_cast<QVBoxLayout*>(controls->itemAt(i)->layout())) l->addStretch(1);
    v->addLayout(controls, 1);
    auto* caption = new QLabel(group.caption);
    caption->setObjectName("RibbonGroupCaption");
    caption->setAlignment(Qt::AlignHCenter);
    v->addWidget(caption);
    return box;
}

QWidget* RibbonBar::MakeControl(const RibbonControl& c) {
    QAction* action = m_commands->Action(c.id);
    // An id without a command gets one captioned with its number; Add creates it disabled.
    if (!action) action = m_commands->Add(c.id, QString::number(c.id), {});
    switch (c.kind) {
        case RibbonKind::CheckBox: {
            // Clicking the box triggers the action, which flips its own checked state. The
            // resulting changed signal then sets the box's state, text and enabled state.
            action->setCheckable(true);
            auto* box = new QCheckBox(action->text());
            box->setToolTip(action->toolTip());
            box->setEnabled(action->isEnabled());
            box->setChecked(action->isChecked());
            box->setProperty("commandId", c.id);
            connect(box, &QCheckBox::clicked, action, &QAction::trigger);
            connect(action, &QAction::changed, box, [box, action] {
                box->setEnabled(action->isEnabled());
                box->setChecked(action->isChecked());
                box->setText(action->text());
            });
            return box;
        }
        // Returns a label with the command's caption beside an empty combo box. Only the enabled
        // state follows the action; items are filled in later through Combo(id).
        case RibbonKind::ComboBox: {
            auto* w = new QWidget;
            auto* h = new QHBoxLayout(w);
            h->setContentsMargins(0, 0, 0, 0);
            h->addWidget(new QLabel(action->text()));
            auto* combo = new QComboBox;
            combo->setObjectName(QStringLiteral("RibbonCombo%1").arg(c.id));
            combo->setToolTip(action->toolTip());
            // A width of 0 or less leaves the combo at its natural width.
            if (c.width > 0) combo->setFixedWidth(c.width);
            combo->setEnabled(action->isEnabled());
            connect(action, &QAction::changed, combo,
                    [combo, action] { combo->setEnabled(action->isEnabled()); });
            h->addWidget(combo);
            // Keyed by command id; a second combo with the same id replaces the entry.
            m_combos[c.id] = combo;
            return w;
        }
        // Button, SplitButton, DropDown and Gallery all fall through to the tool button built
        // below.
        default:
            break;
    }
    QToolButton* button = nullptr;
    if (c.large) {
        auto* large = new LargeRibbonButton;
        large->Show(action);
        button = large;
    } else {
        button = new QToolButton;
        button->setDefaultAction(action);
    }
    button->setObjectName(QStringLiteral("RibbonButton%1").arg(c.id));
    button->setAutoRaise(true);
    if (c.large) {
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(kLargeIcon, kLargeIcon));
    } else {
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIconSize(QSize(kSmallIcon, kSmallIcon));
    }
    // A split button runs its own action when clicked and opens the menu from its arrow. A
    // drop-down opens the menu on any click.
    if (c.kind == RibbonKind::SplitButton || c.kind == RibbonKind::DropDown) {
        auto* menu = new QMenu(button);
        for (int id : c.menu) {
            QAction* item = m_commands->Action(id);
            // Menu ids without a command get placeholders, as the control's own id does.
            if (!item) item = m_commands->Add(id, QString::number(id), {});
            menu->addAction(item);
        }
        button->setMenu(menu);
        button->setPopupMode(c.kind == RibbonKind::SplitButton ? QToolButton::MenuButtonPopup
                                                               : QToolButton::InstantPopup);
    } else if (c.kind == RibbonKind::Gallery) {
        auto* menu = new QMenu(button);
        auto* list = new QListWidget;
        list->setObjectName(QStringLiteral("RibbonGallery%1").arg(c.id));
        list->setViewMode(QListView::IconMode);
        list->setGridSize(QSize(72, 56));
        list->setIconSize(QSize(64, 48));
        list->setMinimumSize(4 * 72 + 8, 56 + 8);
        auto* holder = new QWidgetAction(menu);
        holder->setDefaultWidget(list);
        menu->addAction(holder);
        button->setMenu(menu);
        button->setPopupMode(QToolButton::InstantPopup);
        m_galleries[c.id] = list;
    }
    // Every button kind is recorded here, including galleries; check boxes and combos return
    // earlier and are not.
    m_buttons[c.id] = button;
    return button;
}

// Linear search of m_tabIds; the first tab with that id wins.
int RibbonBar::FindTab(int tabId) const {
    for (size_t i = 0; i < m_tabIds.size(); ++i)
        if (m_tabIds[i] == tabId) return static_cast<int>(i);
    return -1;
}

// Any index outside the list, including -1, gives -1.
int RibbonBar::TabId(int index) const {
    return index >= 0 && index < static_cast<int>(m_tabIds.size()) ? m_tabIds[index] : -1;
}

int RibbonBar::CurrentTabId() const { return TabId(m_tabs->currentIndex()); }

void RibbonBar::SelectTab(int tabId) {
    const int index = FindTab(tabId);
    // An unknown or hidden tab is ignored, so the current tab does not change.
    if (index >= 0 && m_tabs->isTabVisible(index)) m_tabs->setCurrentIndex(index);
}

bool RibbonBar::SetTabVisible(int tabId, bool visible) {
    const int index = FindTab(tabId);
    // Returns false, and does nothing, for an unknown id or when the visibility already matches.
    if (index < 0 || m_tabs->isTabVisible(index) == visible) return false;
    const bool wasCurrent = m_tabs->currentIndex() == index;
    // Copied before setTabVisible: that move emits currentChanged, and the handler in the
    // constructor would then overwrite m_lastPlainTab with the neighbour's id.
    const int userTab = m_lastPlainTab;  // hiding the current tab moves the bar to a neighbour
    m_tabs->setTabVisible(index, visible);
    // A tab going away that was current hands over to the tab the user had before it (the tab
    // bar on its own would pick a neighbour), or else to the first one on show.
    if (!visible && wasCurrent) {
        const int back = FindTab(userTab);
        if (back >= 0 && m_tabs->isTabVisible(back)) {
            m_tabs->setCurrentIndex(back);
        } else {
            // Fallback when the remembered tab is gone or hidden: the first visible tab by index.
            for (int i = 0; i < m_tabs->count(); ++i)
                if (m_tabs->isTabVisible(i)) {
                    m_tabs->setCurrentIndex(i);
                    break;
                }
        }
    }
    // The tab bar's size hint changes with its visible tabs, and its fixed width policy only
    // follows that hint once geometry is updated.
    m_tabs->updateGeometry();
    updateGeometry();
    return true;
}

bool RibbonBar::IsTabVisible(int tabId) const {
    const int index = FindTab(tabId);
    return index >= 0 && m_tabs->isTabVisible(index);
}

// Counts hidden contextual tabs too.
int RibbonBar::TabCount() const { return m_tabs->count(); }

// Lookup by command id; nullptr when no combo was made for it.
QComboBox* RibbonBar::Combo(int id) const {
    auto it = m_combos.find(id);
    return it == m_combos.end() ? nullptr : it->second;
}

QListWidget* RibbonBar::Gallery(int id) const {
    auto it = m_galleries.find(id);
    return it == m_galleries.end() ? nullptr : it->second;
}

QToolButton* RibbonBar::Button(int id) const {
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}
