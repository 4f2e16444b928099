// A two-column grid of name/value rows grouped under categories, read-only, as the details and
// summary panes show header fields, cookies, parameters and totals.
//
// The grid keeps a tree of PropertyGridItem records (categories at the top, rows beneath them,
// rows may have rows of their own) and shows it through a model of its own. Two sort modes: with
// NoSort the category rows themselves are not shown and their rows stand at the top in insertion
// order; with Categorized the categories are rows of their own with their rows beneath. Fill it
// between BeginUpdate and EndUpdate so that the view is reset once per fill instead of once per
// row. Item pointers stay valid until ResetContent.
//
// The user copies a row ("name<TAB>value", Ctrl+C or the context menu) or only its value (the
// context menu). Colours come from the palette; SetTheme picks between the plain look (theme 4:
// faint lines between rows, category bands a shade off the page) and the shaded one (any other
// theme: no lines, bands in the alternate base colour).
#pragma once

#include <QAbstractItemModel>
#include <QString>
#include <QTreeView>
#include <memory>
#include <vector>

class QMenu;

class PropertyGridItem final {
public:
    PropertyGridItem(PropertyGridItem* parent, QString name, QString value, bool category)
        : m_parent(parent),
          m_name(std::move(name)),
          m_value(std::move(value)),
          m_category(category) {}
    PropertyGridItem(const PropertyGridItem&) = delete;
    PropertyGridItem& operator=(const PropertyGridItem&) = delete;

    const QString& Name() const { return m_name; }
    const QString& Value() const { return m_value; }
    bool IsCategory() const { return m_category; }
    bool IsExpanded() const { return m_expanded; }
    PropertyGridItem* Parent() const { return m_parent; }
    int ChildCount() const { return static_cast<int>(m_children.size()); }
    PropertyGridItem* Child(int index) const {
        return m_children[static_cast<size_t>(index)].get();
    }
    // The first child row named name (exact match), or nullptr.
    PropertyGridItem* FindChild(const QString& name) const;

private:
    friend class PropertyGridModel;
    friend class PropertyGrid;
    PropertyGridItem* m_parent;
    QString m_name;
    QString m_value;
    bool m_category;
    bool m_expanded = false;
    int m_row = 0;              // row under its parent as shown
    bool m_shownAtTop = false;  // a row at the top of the grid as shown
    std::vector<std::unique_ptr<PropertyGridItem>> m_children;
};

enum class PropertyGridSort { NoSort, Categorized };

class PropertyGridModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    static constexpr int CategoryRole = Qt::UserRole + 1;

    explicit PropertyGridModel(QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    PropertyGridItem* ItemOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const PropertyGridItem* item, int column = 0) const;

private:
    friend class PropertyGrid;
    // The rows shown at the top for the sort mode, with every item's m_row set.
    void Rebuild();
    // The items shown directly beneath parent (nullptr: the top of the grid).
    int ShownCount(const PropertyGridItem* parent) const;
    PropertyGridItem* ShownChild(const PropertyGridItem* parent, int row) const;

    PropertyGridItem m_root{nullptr, {}, {}, false};
    PropertyGridSort m_sort = PropertyGridSort::NoSort;
    std::vector<PropertyGridItem*> m_top;
};

class PropertyGrid final : public QTreeView {
    Q_OBJECT
public:
    explicit PropertyGrid(QWidget* parent = nullptr);
    PropertyGrid(const PropertyGrid&) = delete;
    PropertyGrid& operator=(const PropertyGrid&) = delete;

    // A category at the top of the grid.
    PropertyGridItem* AddCategory(const QString& name);
    // A row under parent (a category or another row); nullptr adds it at the top.
    PropertyGridItem* AddChildItem(PropertyGridItem* parent, const QString& name,
                                   const QString& value);
    void Expand(PropertyGridItem* item);
    // Removes every row; item pointers handed out before are gone.
    void ResetContent();
    // Changes between them reach the view once, at the outermost EndUpdate.
    void BeginUpdate();
    void EndUpdate();

    void SetSortMode(PropertyGridSort sort);
    PropertyGridSort SortMode() const { return m_model.m_sort; }
    // The share of the width the name column takes (0.3 in the panes).
    void SetDividerPosition(double ratio);
    // When on, the name column takes more than that share where its longest name needs it, up to
    // kMaxNameShare of the width, so short fixed names are never cut.
    void SetNameColumnFitsNames(bool fit);
    static constexpr double kMaxNameShare = 0.65;
    // The width that shows every name whole, its indentation included.
    int NamesWidth();
    void SetTheme(int theme);
    int Theme() const { return m_theme; }

    // The category and row records, shown or not.
    const PropertyGridItem& Root() const { return m_model.m_root; }
    PropertyGridModel& Model() { return m_model; }
    // "name<TAB>value" (a category: its name), and the value alone.
    static QString RowText(const PropertyGridItem& item);
    void CopyRow(const PropertyGridItem& item) const;
    void CopyValue(const PropertyGridItem& item) const;
    // The context menu for the row at pos (viewport coordinates); the caller owns it. Empty
    // (no actions) where no row is.
    QMenu* CreateContextMenu(const QPoint& pos);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;

private:
    void ApplyLayout();
    void ApplyExpansion(const PropertyGridItem& parent);
    void ApplyDivider();

    PropertyGridModel m_model;
    int m_updateDepth = 0;
    bool m_resetOpen = false;
    double m_divider = 0.3;
    bool m_fitNames = false;
    int m_theme = 4;
};
