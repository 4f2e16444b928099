/*
 * Implements a two-column property tree: items own their children, PropertyGridModel shows them to
 * the QTreeView, and PropertyGrid changes the item tree and paints it. Every change runs between
 * BeginUpdate and EndUpdate, which open one model reset for the outermost batch and, at its end,
 * rebuild the list of top rows, close the reset and set category spans, expansion and the
 * name-column width again. With NoSort a category is not shown and its children stand at the top
 * in its place. An item's m_row and m_shownAtTop hold only after Rebuild.
 */
#include "kit/propertygrid.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {

// A little air below the text: the lines between rows would otherwise cover underscores.
class RowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Four extra pixels per row give the room below the text.
        return QStyledItemDelegate::sizeHint(option, index) + QSize(0, 4);
    }
};

}  // namespace

PropertyGridItem* PropertyGridItem::FindChild(const QString& name) const {
    // The first child with the name is returned; a later child of the same name is never found.
    for (const auto& child : m_children)
        if (child->m_name == name) return child.get();
    return nullptr;
}

// ---------------------------------------------------------------------------------------------

PropertyGridModel::PropertyGridModel(QObject* parent) : QAbstractItemModel(parent) {}

void PropertyGridModel::Rebuild() {
    m_top.clear();
    // Every row first takes its place under its own parent; the top rows then take theirs.
    auto number = [](auto& self, PropertyGridItem& item) -> void {
        for (size_t i = 0; i < item.m_children.size(); ++i) {
            PropertyGridItem& child = *item.m_children[i];
            child.m_row = static_cast<int>(i);
            child.m_shownAtTop = false;
            self(self, child);
        }
    };
    number(number, m_root);
    for (const auto& item : m_root.m_children) {
        // Categories A{x, y} and B{z} give top rows x, y, z under NoSort and A, B under any other
        // mode.
        if (item->m_category && m_sort == PropertyGridSort::NoSort) {
            for (const auto& child : item->m_children) m_top.push_back(child.get());
        } else {
            m_top.push_back(item.get());
        }
    }
    for (size_t i = 0; i < m_top.size(); ++i) {
        // A top row's number under its parent is overwritten with its place in m_top, so IndexOf
        // and parent() agree with the rows index() hands out.
        m_top[i]->m_row = static_cast<int>(i);
        m_top[i]->m_shownAtTop = true;
    }
}

int PropertyGridModel::ShownCount(const PropertyGridItem* parent) const {
    // A null parent stands for the invisible root, whose shown rows are m_top and not m_root's
    // children.
    if (!parent) return static_cast<int>(m_top.size());
    return parent->ChildCount();
}

PropertyGridItem* PropertyGridModel::ShownChild(const PropertyGridItem* parent, int row) const {
    // An out-of-range row gives null, which index() turns into an invalid index.
    if (row < 0 || row >= ShownCount(parent)) return nullptr;
    return parent ? parent->Child(row) : m_top[static_cast<size_t>(row)];
}

QModelIndex PropertyGridModel::index(int row, int column, const QModelIndex& parent) const {
    if (column < 0 || column > 1) return {};
    // Only column 0 has children, as a tree model should.
    if (parent.isValid() && parent.column() != 0) return {};
    // The item pointer rides in the index, so ItemOf gets it back with no lookup.
    PropertyGridItem* item = ShownChild(ItemOf(parent), row);
    return item ? createIndex(row, column, item) : QModelIndex();
}

QModelIndex PropertyGridModel::parent(const QModelIndex& child) const {
    const PropertyGridItem* item = ItemOf(child);
    // A top row reports no parent even when a hidden category owns it; otherwise the view would
    // look for it under a row it does not show.
    if (!item || item->m_shownAtTop) return {};
    return IndexOf(item->m_parent);
}

int PropertyGridModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0) return 0;
    return ShownCount(ItemOf(parent));
}

int PropertyGridModel::columnCount(const QModelIndex&) const { return 2; }

QVariant PropertyGridModel::data(const QModelIndex& index, int role) const {
    const PropertyGridItem* item = ItemOf(index);
    if (!item) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole: {
            const QString& text = index.column() == 0 ? item->m_name : item->m_value;
            // A tooltip of a long header value would cover the screen.
            if (role == Qt::ToolTipRole && text.size() > 1024) return text.left(1024) + "...";
            return text;
        }
        case CategoryRole:
            return item->m_category;
        case Qt::FontRole:
            // Only category rows get a font, a bold one; other rows leave the view its own.
            if (item->m_category) {
                QFont font;
                font.setBold(true);
                return font;
            }
            return {};
        default:
            return {};
    }
}

PropertyGridItem* PropertyGridModel::ItemOf(const QModelIndex& index) const {
    // Indexes of another model are refused, so a foreign internal pointer is never cast to an
    // item.
    if (!index.isValid() || index.model() != this) return nullptr;
    return static_cast<PropertyGridItem*>(index.internalPointer());
}

QModelIndex PropertyGridModel::IndexOf(const PropertyGridItem* item, int column) const {
    if (!item || item == &m_root) return {};
    // createIndex takes a non-const pointer; the row is m_row, so it is right only after Rebuild.
    return createIndex(item->m_row, column, const_cast<PropertyGridItem*>(item));
}

// ---------------------------------------------------------------------------------------------

PropertyGrid::PropertyGrid(QWidget* parent) : QTreeView(parent), m_model(this) {
    setModel(&m_model);
    // The delegate is parented to the view and goes with it.
    setItemDelegate(new RowDelegate(this));
    header()->hide();
    header()->setStretchLastSection(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideRight);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // The expanded state is kept on the item, so ApplyLayout can expand the row again after a
    // reset.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (PropertyGridItem* item = m_model.ItemOf(index)) item->m_expanded = true;
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (PropertyGridItem* item = m_model.ItemOf(index)) item->m_expanded = false;
    });
}

void PropertyGrid::BeginUpdate() {
    // Only the outermost call opens a reset, and m_resetOpen keeps a second one from opening
    // before the first closes: Begin, Begin, End, End resets once and lays out once, at the last
    // End.
    if (m_updateDepth++ == 0 && !m_resetOpen) {
        m_model.beginResetModel();
        m_resetOpen = true;
    }
}

void PropertyGrid::EndUpdate() {
    // An EndUpdate with no matching BeginUpdate does nothing; an inner one only counts down.
    if (m_updateDepth == 0 || --m_updateDepth > 0) return;
    ApplyLayout();
}

void PropertyGrid::ApplyLayout() {
    // Rebuild runs before endResetModel, so the view reads the new top rows and row numbers as the
    // reset ends.
    m_model.Rebuild();
    if (m_resetOpen) {
        m_resetOpen = false;
        m_model.endResetModel();
    }
    // Spans are set again after each reset; only top rows are checked, and categories are only
    // ever added under the root.
    for (PropertyGridItem* item : m_model.m_top) {
        if (item->m_category) setFirstColumnSpanned(item->m_row, QModelIndex(), true);
    }
    ApplyExpansion(m_model.m_root);
    // With names fitted the column width depends on the names, which may have changed; otherwise
    // it depends only on the viewport.
    if (m_fitNames) ApplyDivider();
}

void PropertyGrid::ApplyExpansion(const PropertyGridItem& parent) {
    for (const auto& child : parent.m_children) {
        // Only items with children are expanded, but the walk goes down into every item.
        if (child->m_expanded && child->ChildCount() > 0) expand(m_model.IndexOf(child.get()));
        ApplyExpansion(*child);
    }
}

// Outside a batch every change is a batch of its own.
PropertyGridItem* PropertyGrid::AddCategory(const QString& name) {
    // Inside an outer batch this only raises the depth, and the layout waits for that batch's end.
    BeginUpdate();
    auto item = std::make_unique<PropertyGridItem>(&m_model.m_root, name, QString(), true);
    PropertyGridItem* added = item.get();
    m_model.m_root.m_children.push_back(std::move(item));
    EndUpdate();
    return added;
}

PropertyGridItem* PropertyGrid::AddChildItem(PropertyGridItem* parent, const QString& name,
                                             const QString& value) {
    // A null parent adds the item at the top, under the root.
    PropertyGridItem* owner = parent ? parent : &m_model.m_root;
    BeginUpdate();
    auto item = std::make_unique<PropertyGridItem>(owner, name, value, false);
    PropertyGridItem* added = item.get();
    owner->m_children.push_back(std::move(item));
    EndUpdate();
    return added;
}

void PropertyGrid::Expand(PropertyGridItem* item) {
    if (!item) return;
    item->m_expanded = true;
    // Inside a batch only the flag is set; ApplyLayout expands the row when the batch ends, once
    // the item has its row.
    if (m_updateDepth == 0 && item->ChildCount() > 0) expand(m_model.IndexOf(item));
}

void PropertyGrid::ResetContent() {
    BeginUpdate();
    // m_top holds raw pointers to the children, so it is emptied with them, inside the reset.
    m_model.m_top.clear();
    m_model.m_root.m_children.clear();
    EndUpdate();
}

void PropertyGrid::SetSortMode(PropertyGridSort sort) {
    // The same mode again does nothing and so sets off no reset.
    if (sort == m_model.m_sort) return;
    BeginUpdate();
    m_model.m_sort = sort;
    EndUpdate();
}

void PropertyGrid::SetDividerPosition(double ratio) {
    // The clamp keeps both columns in view: a ratio of 0.02 becomes 0.05.
    m_divider = std::clamp(ratio, 0.05, 0.95);
    ApplyDivider();
}

void PropertyGrid::SetNameColumnFitsNames(bool fit) {
    m_fitNames = fit;
    ApplyDivider();
}

int PropertyGrid::NamesWidth() {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int decorated = rootIsDecorated() ? 1 : 0;
    int widest = 0;
    // Walks every shown row, passing its depth so that the indentation can be counted.
    auto walk = [&](auto& self, const QModelIndex& parent, int level) -> void {
        for (int row = 0; row < m_model.rowCount(parent); ++row) {
            const QModelIndex index = m_model.index(row, 0, parent);
            // A category spans both columns: its caption needs no room in the name column.
            if (!m_model.ItemOf(index)->IsCategory()) {
                const int text = itemDelegateForIndex(index)->sizeHint(option, index).width();
                // With an indentation of 20, root decoration on and a name 80 wide at level 1, the
                // width is 20 * 2 + 80 = 120.
                widest = std::max(widest, indentation() * (level + decorated) + text);
            }
            self(self, index, level + 1);
        }
    };
    walk(walk, QModelIndex(), 0);
    return widest;
}

void PropertyGrid::ApplyDivider() {
    const int width = viewport()->width();
    // A 400-pixel viewport at ratio 0.4 gives 160 for names.
    int names = static_cast<int>(width * m_divider);
    if (m_fitNames)
        names = std::max(names, std::min(NamesWidth(), static_cast<int>(width * kMaxNameShare)));
    setColumnWidth(0, names);
}

void PropertyGrid::SetTheme(int theme) {
    m_theme = theme;
    // drawRow reads m_theme, so a repaint is enough to apply the new theme.
    viewport()->update();
}

QString PropertyGrid::RowText(const PropertyGridItem& item) {
    if (item.IsCategory()) return item.Name();
    // A tab between name and value lets a pasted row split into two cells.
    return item.Name() + '\t' + item.Value();
}

void PropertyGrid::CopyRow(const PropertyGridItem& item) const {
    QApplication::clipboard()->setText(RowText(item));
}

void PropertyGrid::CopyValue(const PropertyGridItem& item) const {
    // A category has no value, so its name is copied.
    QApplication::clipboard()->setText(item.IsCategory() ? item.Name() : item.Value());
}

QMenu* PropertyGrid::CreateContextMenu(const QPoint& pos) {
    auto* menu = new QMenu(this);
    const QModelIndex index = indexAt(pos);
    PropertyGridItem* item = m_model.ItemOf(index);
    // On empty space the menu stays empty, and contextMenuEvent shows nothing.
    if (!item) return menu;
    // The row under the mouse becomes current, so Ctrl+C afterwards copies the same row.
    setCurrentIndex(m_model.IndexOf(item));
    menu->addAction(tr("Copy"), this, [this, item] { CopyRow(*item); });
    if (!item->IsCategory())
        menu->addAction(tr("Copy Value"), this, [this, item] { CopyValue(*item); });
    return menu;
}

void PropertyGrid::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = CreateContextMenu(event->pos());  // viewport coordinates
    if (!menu->isEmpty()) menu->exec(event->globalPos());
    // A menu is made on every call, so it is deleted whether shown or not.
    menu->deleteLater();
}

void PropertyGrid::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    ApplyDivider();
}

void PropertyGrid::keyPressEvent(QKeyEvent* event) {
    // The copy shortcut is accepted even with no current row, so it never reaches QTreeView.
    if (event->matches(QKeySequence::Copy)) {
        if (const PropertyGridItem* item = m_model.ItemOf(currentIndex())) CopyRow(*item);
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

namespace {

// A shade between the page and its text, so that lines and bands read on light and dark pages.
QColor Shade(const QPalette& palette, double amount) {
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    // Amount 0 gives the base and 1 the text colour: a white page, black text and 0.10 give 0.9 in
    // each channel.
    return QColor::fromRgbF(base.redF() + (text.redF() - base.redF()) * amount,
                            base.greenF() + (text.greenF() - base.greenF()) * amount,
                            base.blueF() + (text.blueF() - base.blueF()) * amount);
}

}  // namespace

void PropertyGrid::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    const PropertyGridItem* item = m_model.ItemOf(index);
    // In theme 4 bands and lines take shades of the page; otherwise categories use AlternateBase
    // and rows get no line.
    const bool simple = m_theme == 4;
    const int width = viewport()->width();
    if (item && item->IsCategory()) {
        // The band is filled before the row is drawn, so the text lies over it, and it spans the
        // whole viewport width, the indentation included.
        painter->fillRect(
            QRect(0, option.rect.top(), width, option.rect.height()),
            simple ? Shade(palette(), 0.10) : palette().color(QPalette::AlternateBase));
    }
    QTreeView::drawRow(painter, option, index);
    if (simple) {
        painter->save();
        painter->setPen(Shade(palette(), 0.15));
        // The line lies on the bottom pixel of each row, drawn after the row so that it stays on
        // top; RowDelegate's extra height keeps it below the text.
        painter->drawLine(0, option.rect.bottom(), width, option.rect.bottom());
        painter->restore();
    }
}
