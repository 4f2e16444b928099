/*
 * Builds and drives the request or response details pane. OnCreate puts a tab control in the pane,
 * creates every view as a hidden child of it and inserts the Header, Content and Raw tabs.
 * ShowItem removes the tabs the item does not call for, appends those it does, fills only the
 * current tab's view and records the item's id. A tab change restarts a 150 ms single-shot timer;
 * its timeout looks that id up again and repeats ShowItem. ShowItems keeps only the Header tab,
 * hands the selection to FillSummaryGrid and suspends refills until the next ShowItem.
 */
#include "PaneHttpView.h"

#include <QApplication>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>

#include "HttpHelpers.h"
#include "kit/propertygrid.h"
#include "views/ContentViews.h"
#include "views/ImageViewer.h"
#include "views/SyntaxEditor.h"
#include "views/XmlJsonViewer.h"

namespace {

// Restarted on every tab change, so a run of changes closer together than this fills the finally
// chosen tab once.
constexpr int kRefillDelayMs = 150;
constexpr int kFirstTabId = CPaneHttpView::TabHeader;
// The loops in ShowTabsForItem and ShowItems include this id; FindTab finds no tab with it, so
// deleting it does nothing.
constexpr int kLastTabId = 1010;  // one past the last tab; ShouldShowTab refuses it

// Freedesktop names first, the style's own pictures where the desktop has no icon theme.
QIcon TabIcon(int id) {
    struct Icon {
        int id;
        const char* name;
        QStyle::StandardPixmap fallback;
    };
    static constexpr Icon kIcons[] = {
        {CPaneHttpView::TabHeader, "view-list-details", QStyle::SP_FileDialogDetailedView},
        {CPaneHttpView::TabContent, "text-x-generic", QStyle::SP_FileIcon},
        {CPaneHttpView::TabRaw, "text-x-script", QStyle::SP_FileDialogContentsView},
        {CPaneHttpView::TabCookies, "preferences-web-browser-cookies", QStyle::SP_DriveNetIcon},
        {CPaneHttpView::TabXml, "text-xml", QStyle::SP_FileDialogListView},
        {CPaneHttpView::TabJson, "application-json", QStyle::SP_FileDialogListView},
        {CPaneHttpView::TabImage, "image-x-generic", QStyle::SP_DesktopIcon},
        {CPaneHttpView::TabFormData, "document-edit", QStyle::SP_FileDialogInfoView},
        {CPaneHttpView::TabUrlParams, "insert-link", QStyle::SP_FileLinkIcon},
    };
    // A linear search of the table; an id not in it gives a null icon.
    for (const Icon& icon : kIcons)
        if (icon.id == id)
            return QIcon::fromTheme(QString::fromLatin1(icon.name),
                                    QApplication::style()->standardIcon(icon.fallback));
    return {};
}

PropertyGrid* MakeGrid(QWidget* parent, int id) {
    auto* grid = new PropertyGrid(parent);
    grid->setProperty("controlId", id);
    grid->setObjectName(QStringLiteral("Grid%1").arg(id));
    // Theme 4 is also the one ApplyTheme keeps. Rows stay in the order they are added, and the
    // grid stays hidden until a tab shows it.
    grid->SetTheme(4);
    grid->SetDividerPosition(0.3);
    grid->SetSortMode(PropertyGridSort::NoSort);
    grid->hide();
    return grid;
}

CSyntaxEditor* MakeEditor(QWidget* parent, int id) {
    auto* editor = new CSyntaxEditor(parent);
    editor->setObjectName(QStringLiteral("Editor%1").arg(id));
    // A failed Create leaves no half-built editor: it is deleted, and OnCreate, seeing nullptr,
    // stops creating the pane.
    if (!editor->Create(parent, id)) {
        delete editor;
        return nullptr;
    }
    // Set through Scintilla's own message, so the captured message shown cannot be edited.
    editor->Ctrl().SendScintilla(QsciScintillaBase::SCI_SETREADONLY, 1UL);
    editor->hide();
    return editor;
}

CXmlJsonViewer* MakeTree(QWidget* parent, int id) {
    auto* tree = new CXmlJsonViewer(parent);
    tree->setObjectName(QStringLiteral("Tree%1").arg(id));
    tree->setProperty("controlId", id);
    tree->SetTheme(4);
    tree->hide();
    return tree;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

PropertyGridItem* CPaneGridHelper::AddPropertyItem(PropertyGrid& grid, PropertyGridItem* parent,
                                                   const QString& name, int number, bool force) {
    // Example: number 0 gives an empty value, so without force no row is added and nullptr comes
    // back; number 5 adds a row with the value "5".
    const QString value = number == 0 ? QString() : QString::number(number);
    if (!force && value.isEmpty()) return nullptr;
    return grid.AddChildItem(parent, name, value);
}

PropertyGridItem* CPaneGridHelper::AddGridRow(PropertyGrid& grid, PropertyGridItem* parent,
                                              const std::string& name, const std::string& value) {
    // With the sizes: a NUL inside a header value must not cut the rest of it off.
    return grid.AddChildItem(parent,
                             QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                             QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
}

// ---------------------------------------------------------------------------------------------

CHttpViewTabControl::CHttpViewTabControl(CPaneHttpView& pane) : QTabWidget(&pane), m_pane(pane) {
    setObjectName("HttpViewTabs");
    setProperty("controlId", 1000);
    // Only a click of the user's counts as a choice; selections made by the program arrive
    // through currentChanged as well and must not move SelectedTabId.
    connect(tabBar(), &QTabBar::tabBarClicked, this, [this](int index) {
        // The tab bar reports -1 for a click outside any tab.
        if (index < 0) return;
        // Recorded so that ShowTabsForItem can select this tab again after an item change has
        // removed and re-added tabs.
        m_pane.SelectedTabId = TabId(index);
        if (QWidget* view = widget(index)) view->setFocus(Qt::MouseFocusReason);
    });
    // Clicks and the program's own selections both reach OnTabSelChange; ShowItem, ShowItems and
    // OnCreate block these signals while they rearrange the tabs.
    connect(this, &QTabWidget::currentChanged, this, [this](int) { m_pane.OnTabSelChange(); });
}

int CHttpViewTabControl::FindTab(int id) const {
    for (int i = 0; i < count(); ++i)
        if (TabId(i) == id) return i;
    return -1;
}

// Reads the id that InsertTab stored as tab data; an index with no tab gives 0.
int CHttpViewTabControl::TabId(int index) const { return tabBar()->tabData(index).toInt(); }

// ---------------------------------------------------------------------------------------------

CPaneHttpView::CPaneHttpView(int paneKind, ItemLookup lookup)
    : PaneKind(paneKind), m_lookup(std::move(lookup)) {
    // start() restarts a running countdown, so a burst of tab changes ends in one refill.
    m_refill.setSingleShot(true);
    m_refill.setInterval(kRefillDelayMs);
    connect(&m_refill, &QTimer::timeout, this, &CPaneHttpView::OnTimer);
}

CPaneHttpView::~CPaneHttpView() = default;

bool CPaneHttpView::OnCreate() {
    TabControl = new CHttpViewTabControl(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(TabControl);
    ApplyTabAppearance();

    // The views are children of the tab control whether or not they have a tab, so that they
    // go with it; a view without a tab stays hidden.
    const QSignalBlocker quiet(TabControl);
    HeaderGrid = MakeGrid(TabControl, TabHeader);
    InsertTab(HeaderGrid, TabHeader, tr("Header"));
    ContentEditor = MakeEditor(TabControl, TabContent);
    RawEditor = MakeEditor(TabControl, TabRaw);
    // The Header tab is already inserted; the pane is left with that tab alone and reports false.
    if (!ContentEditor || !RawEditor) return false;
    InsertTab(ContentEditor, TabContent, tr("Content"));
    InsertTab(RawEditor, TabRaw, tr("Raw"));
    CookieGrid = MakeGrid(TabControl, TabCookies);
    XmlView = MakeTree(TabControl, TabXml);
    JsonView = MakeTree(TabControl, TabJson);
    ImageView = new CImageViewer(TabControl);
    ImageView->setProperty("controlId", static_cast<int>(TabImage));
    ImageView->hide();
    // In a response pane FormGrid and ParamGrid stay null; InsertTab and SetTheme skip null views.
    if (PaneKind == RequestPane) {
        FormGrid = MakeGrid(TabControl, TabFormData);
        ParamGrid = MakeGrid(TabControl, TabUrlParams);
    }
    // Selects the tab the user chose, if it exists; otherwise the first inserted tab stays
    // current.
    const int selected = TabControl->FindTab(SelectedTabId);
    if (selected >= 0) TabControl->setCurrentIndex(selected);
    return true;
}

void CPaneHttpView::DestroyPane() {
    // Stopped first, so a pending refill cannot fire into a pane that is being torn down.
    m_refill.stop();
    CPaneWindow::DestroyPane();
}

const ItemString& CPaneHttpView::HeaderText(const HttpItem& item) const {
    // Any kind other than RequestPane reads the response side; Content and ContentSize below
    // choose the same way.
    return PaneKind == RequestPane ? item.RequestHeader : item.ResponseHeader;
}

const ContentPacketList& CPaneHttpView::Content(const HttpItem& item) const {
    return PaneKind == RequestPane ? item.RequestContent : item.ResponseContent;
}

int32_t CPaneHttpView::ContentSize(const HttpItem& item) const {
    return PaneKind == RequestPane ? item.RequestContentSize : item.ResponseContentSize;
}

bool CPaneHttpView::ShouldShowTab(int id, const HttpItem* item) const {
    // Header, Content and Raw (1001 to 1003) are shown even with no item; every other tab needs an
    // item.
    if (id >= TabHeader && id <= TabRaw) return true;
    if (!item) return false;
    switch (id) {
        case TabCookies:
            return HasCookies(item);
        case TabUrlParams:
            // URL parameters and form data exist only on the request side, so a Response pane
            // never shows these tabs.
            return PaneKind == RequestPane && HasUrlParams(item->ExtraInfo);
        case TabFormData:
            return PaneKind == RequestPane && IsFormData(item);
        case TabXml:
            return IsXmlContent(HeaderText(*item));
        case TabJson:
            return IsJsonContent(HeaderText(*item));
        case TabImage:
            return IsImageContent(HeaderText(*item));
        default:
            return false;
    }
}

void CPaneHttpView::InsertTab(QWidget* view, int id, const QString& caption) {
    // A view that failed or was never made, such as FormGrid in a response pane, gets no tab.
    if (!view) return;
    const int index = TabControl->addTab(view, TabIcon(id), caption);
    // The id travels with the tab, because tab indexes shift as tabs come and go.
    TabControl->tabBar()->setTabData(index, id);
}

void CPaneHttpView::DeleteTab(int id) {
    const int index = TabControl->FindTab(id);
    if (index < 0) return;
    QWidget* view = TabControl->widget(index);
    // removeTab leaves the widget alive as a child of the tab control, so InsertTab can add it
    // again; it is hidden so it is not drawn.
    TabControl->removeTab(index);
    if (view) view->hide();
}

void CPaneHttpView::ShowTabsForItem(const HttpItem* item) {
    if (!TabControl) return;
    // Removal comes first. Header, Content and Raw always pass ShouldShowTab, so only tabs that
    // depend on the item are removed.
    for (int id = kFirstTabId; id <= kLastTabId; ++id)
        if (!ShouldShowTab(id, item)) DeleteTab(id);
    // Appends only a missing tab, so the remaining tabs keep their order and new ones join at the
    // end. Example: with Cookies present and XML now needed, XML lands after Cookies.
    auto append = [this](QWidget* view, int id, const QString& caption) {
        if (TabControl->FindTab(id) < 0) InsertTab(view, id, caption);
    };
    // Content and Raw come back here after ShowItems has removed them.
    append(ContentEditor, TabContent, tr("Content"));
    append(RawEditor, TabRaw, tr("Raw"));
    if (ShouldShowTab(TabCookies, item)) append(CookieGrid, TabCookies, tr("Cookies"));
    if (item) {
        if (ShouldShowTab(TabXml, item)) append(XmlView, TabXml, tr("XML"));
        if (ShouldShowTab(TabJson, item)) append(JsonView, TabJson, tr("JSON"));
        if (ShouldShowTab(TabImage, item)) append(ImageView, TabImage, tr("Image"));
        if (ShouldShowTab(TabFormData, item)) append(FormGrid, TabFormData, tr("FORM Data"));
    }
    if (ShouldShowTab(TabUrlParams, item)) append(ParamGrid, TabUrlParams, tr("URL Params"));
    // The tab the user last clicked is selected again if the new item has it; otherwise the
    // current tab stays as the changes left it.
    const int selected = TabControl->FindTab(SelectedTabId);
    if (selected >= 0) TabControl->setCurrentIndex(selected);
}

void CPaneHttpView::ShowItem(HttpItem* item) {
    // Tab changes made here are the program's own: they must not start a refill of their own.
    const QSignalBlocker quiet(TabControl);
    // Leaves multi-selection mode, so tab changes start refills again.
    ShowingMany = 0;
    ShowTabsForItem(item);
    const int current = TabControl ? TabControl->currentIndex() : -1;
    // The current tab's id, or 0 when there is no tab control or no current tab.
    const int selectedId = current >= 0 ? TabControl->TabId(current) : 0;
    // A value of 0 fills every view; otherwise only the current tab's view is filled. Example:
    // with Raw (1003) current, only FillRaw runs, and the others wait until their tab is chosen
    // and the timer fires.
    auto wanted = [selectedId](int viewId) { return selectedId == 0 || selectedId == viewId; };
    if (wanted(TabHeader)) FillHeaderGrid(item);
    if (wanted(TabContent)) FillContent(item);
    if (wanted(TabRaw)) FillRaw(item);
    if (wanted(TabCookies)) FillCookies(item);
    if (wanted(TabFormData)) FillFormData(item);
    if (wanted(TabUrlParams)) FillUrlParams(item);
    if (wanted(TabXml)) FillXml(item);
    if (wanted(TabJson)) FillJson(item);
    if (wanted(TabImage)) FillImage(item);
    // Stored last, as the id OnTimer will look up. A null item stores 0, which OnTimer turns into
    // ShowItem(nullptr).
    CurrentItemId = item ? item->Id : 0;
}

void CPaneHttpView::ShowItems(const std::vector<HttpItem*>& items) {
    const QSignalBlocker quiet(TabControl);
    // A nonzero value makes OnTabSelChange ignore tab changes, so no single-item refill overwrites
    // the totals.
    ShowingMany = 1;
    m_refill.stop();
    if (TabControl) {
        // Every tab after Header is removed; the views stay as hidden children for later use.
        for (int id = TabContent; id <= kLastTabId; ++id) DeleteTab(id);
        TabControl->setCurrentIndex(0);
    }
    FillSummaryGrid(items);
}

void CPaneHttpView::OnTabSelChange() {
    if (ShowingMany) return;
    m_refill.start();
}

void CPaneHttpView::OnTimer() {
    m_refill.stop();
    // The item may have been freed since it was shown; only its id is trusted.
    HttpItem* item = CurrentItemId != 0 && m_lookup ? m_lookup(CurrentItemId) : nullptr;
    // An item that is gone yields nullptr, so the pane falls back to the Header, Content and Raw
    // tabs with no item.
    ShowItem(item);
}

void CPaneHttpView::ApplyTheme(int themeStyle, int reportTheme) {
    (void)themeStyle;
    // The property grids keep their plain look in every theme.
    SetTheme(4, reportTheme);
}

void CPaneHttpView::SetTheme(int gridTheme, int reportTheme) {
    for (PropertyGrid* grid : {HeaderGrid, CookieGrid, FormGrid, ParamGrid})
        if (grid) grid->SetTheme(gridTheme);
    for (CXmlJsonViewer* tree : {XmlView, JsonView})
        if (tree) tree->SetTheme(reportTheme);
    // Report theme 9 gets the framed look 10; any other report theme gets the flat look 14.
    TabAppearance = reportTheme == 9 ? 10 : 14;
    ApplyTabAppearance();
}

// 10 is the framed property-page look of the coloured themes, 14 the flat look of the white one.
void CPaneHttpView::ApplyTabAppearance() {
    if (!TabControl) return;
    // Document mode draws the flat tabs; the number is also kept on the widget as a dynamic
    // property.
    TabControl->setDocumentMode(TabAppearance == 14);
    TabControl->setProperty("tabAppearance", TabAppearance);
}
