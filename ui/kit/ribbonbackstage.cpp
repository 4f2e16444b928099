/*
 * Builds a panel that covers its parent window. On the left is a fixed-width column of entries
 * ending in a stretch; on the right is a stacked area for pages. Command entries mirror a registry
 * QAction and hide the panel before triggering it. Page entries are checkable buttons: the first
 * ShowPage builds the page's widget with its factory, and the stack keeps it from then on. Open
 * sizes the panel to the parent and shows the default page; the back button or Escape hides it.
 */
#include "ribbonbackstage.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "ribboncommands.h"
#include "ribbonicons.h"

namespace {

// A 16×16 fully transparent image, so an entry without its own icon still takes up an icon's
// width.
QIcon BlankIcon() {
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

}  // namespace

RibbonBackstage::RibbonBackstage(CommandRegistry* commands, QWidget* parent)
    : QWidget(parent), m_commands(commands) {
    setObjectName("RibbonBackstage");
    setAutoFillBackground(true);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    auto* left = new QWidget(this);
    left->setObjectName("RibbonBackstageList");
    left->setAutoFillBackground(true);
    left->setFixedWidth(200);
    m_list = new QVBoxLayout(left);
    m_list->setContentsMargins(0, 8, 0, 8);
    m_list->setSpacing(0);
    auto* back = new QToolButton(left);
    back->setObjectName("RibbonBackstageBack");
    back->setText(QString::fromUtf8("\u2190"));
    back->setIcon(ThemeIcon(QStringLiteral("go-previous")));
    back->setToolTip("Back");
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, &RibbonBackstage::Close);
    m_list->addWidget(back);
    // The stretch stays the last item of the column: entries are inserted just before it, so they
    // pile up under the back button.
    m_list->addStretch(1);
    h->addWidget(left);
    m_stack = new QStackedWidget(this);
    h->addWidget(m_stack, 1);
    // Starts hidden; only Open shows it.
    hide();
}

void RibbonBackstage::AddCommand(int id) {
    QAction* action = m_commands->Action(id);
    // An id unknown to the registry adds no entry.
    if (!action) return;
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("BackstageCommand%1").arg(id));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Copies the action's text, icon, enabled state and tooltip onto the button. It runs once now
    // and again on every QAction::changed, so the entry follows the command.
    auto sync = [button, action] {
        button->setText(action->text());
        // A command without an image keeps the room of one, so that all captions line up.
        button->setIcon(action->icon().isNull() ? BlankIcon() : action->icon());
        button->setEnabled(action->isEnabled());
        button->setToolTip(action->toolTip());
    };
    sync();
    connect(action, &QAction::changed, button, sync);
    // Close runs first, so the command's handler runs with the backstage already hidden.
    connect(button, &QToolButton::clicked, this, [this, action] {
        Close();
        action->trigger();
    });
    // count() - 1 is the stretch's index. With only the back button and the stretch (count 2), the
    // first entry goes in at index 1.
    m_list->insertWidget(m_list->count() - 1, button);
}

void RibbonBackstage::AddPage(int id, const QString& caption, PageFactory factory, bool isDefault,
                              const QIcon& icon) {
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("BackstagePage%1").arg(id));
    button->setText(caption);
    button->setIcon(icon);
    // Laid out as the command entries are.
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(button, &QToolButton::clicked, this, [this, id] { ShowPage(id); });
    m_list->insertWidget(m_list->count() - 1, button);
    m_pages.push_back(Page{id, std::move(factory), button, nullptr});
    // A default of 0 means none is set yet, so the first page added becomes the default. A later
    // page replaces it only with isDefault; for pages 5, 7 (isDefault) and 9, the default is 7.
    if (isDefault || m_default == 0) m_default = id;
}

// Every page button is updated, so only the matching one stays checked. An unknown id unchecks
// them all and leaves the stack and m_current as they were.
void RibbonBackstage::ShowPage(int id) {
    for (Page& page : m_pages) {
        page.button->setChecked(page.id == id);
        if (page.id != id) continue;
        if (!page.widget) {
            page.widget = page.factory ? page.factory(m_stack) : nullptr;
            // A missing factory, or one that returns nullptr, gets a label with the page's caption
            // instead, so the stack always has something to show.
            if (!page.widget) page.widget = new QLabel(page.button->text(), m_stack);
            m_stack->addWidget(page.widget);
        }
        m_stack->setCurrentWidget(page.widget);
        m_current = id;
    }
}

void RibbonBackstage::Open() {
    // Takes the parent's whole client rectangle, recomputed on each Open.
    if (QWidget* p = parentWidget()) setGeometry(p->rect());
    ShowPage(m_default);
    show();
    raise();
    // Focus is needed for keyPressEvent to see Escape.
    setFocus();
}

void RibbonBackstage::Close() { hide(); }

QWidget* RibbonBackstage::PageWidget(int id) const {
    for (const Page& page : m_pages)
        if (page.id == id) return page.widget;
    return nullptr;
}

void RibbonBackstage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Close();
        return;
    }
    // Every key other than Escape goes on to QWidget's handling.
    QWidget::keyPressEvent(event);
}
