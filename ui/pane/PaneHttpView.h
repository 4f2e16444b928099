// The Request details pane (1002) and the Response details pane (1003): a tab control whose tabs
// are views of one side of the selected transaction (header fields, content, the raw message,
// cookies, XML, JSON, image, and in the Request pane the form data and the URL parameters).
//
// The tab set follows the item shown, and only the selected tab's view is filled; another tab's
// view is filled when the user selects it, 150 ms later, so that quick tab changes fill once.
// For a multiple selection the pane keeps only its header tab and shows the selection's totals.
//
// The pane keeps the id of the item it shows, never the pointer: the frame's store frees its
// items on a clear without asking hidden panes, and the delayed refill looks the id up again.
#pragma once

#include <QTabWidget>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <string>

#include "HttpItem.h"
#include "PaneBase.h"

class CImageViewer;
class CSyntaxEditor;
class CXmlJsonViewer;
class PropertyGrid;
class PropertyGridItem;
class CPaneHttpView;

// The row-adding operations the details and summary panes share.
class CPaneGridHelper {
public:
    // A row named name under parent whose value is number ("%d"), or empty for 0; added only
    // when force is set or the value is not empty. Returns the row or nullptr.
    static PropertyGridItem* AddPropertyItem(PropertyGrid& grid, PropertyGridItem* parent,
                                             const QString& name, int number, bool force);
    static PropertyGridItem* AddGridRow(PropertyGrid& grid, PropertyGridItem* parent,
                                        const std::string& name, const std::string& value);
};

// Stores the id of a tab the user clicks in the pane's SelectedTabId; tabs the program selects
// do not change it.
class CHttpViewTabControl final : public QTabWidget {
    Q_OBJECT
public:
    explicit CHttpViewTabControl(CPaneHttpView& pane);

    // The index of the tab with id, or -1.
    int FindTab(int id) const;
    int TabId(int index) const;

private:
    CPaneHttpView& m_pane;
};

class CPaneHttpView final : public CPaneWindow, public CPaneGridHelper {
    Q_OBJECT
public:
    enum Kind { RequestPane = 1, ResponsePane = 2 };
    enum TabId {
        TabHeader = 1001,
        TabContent = 1002,
        TabRaw = 1003,
        TabCookies = 1004,
        TabUrlParams = 1005,
        TabFormData = 1006,
        TabXml = 1007,
        TabJson = 1008,
        TabImage = 1009,
    };
    // Finds an item of the session by id; nullptr once it is gone.
    using ItemLookup = std::function<HttpItem*(uint32_t id)>;

    CPaneHttpView(int paneKind, ItemLookup lookup);
    CPaneHttpView(const CPaneHttpView&) = delete;
    CPaneHttpView& operator=(const CPaneHttpView&) = delete;
    ~CPaneHttpView() override;

    void ShowItems(const std::vector<HttpItem*>& items) override;
    void ShowItem(HttpItem* item) override;
    void ApplyTheme(int themeStyle, int reportTheme) override;
    void DestroyPane() override;

    // gridTheme for the four grids, reportTheme for the tree views and the tab look.
    void SetTheme(int gridTheme, int reportTheme);

    bool ShouldShowTab(int id, const HttpItem* item) const;
    bool HasCookies(const HttpItem* item) const;
    static bool IsFormData(const HttpItem* item);
    static bool HasUrlParams(std::string_view text);
    // The value shown for a parameter: percent-decoded when that succeeds within 4096 bytes,
    // else unchanged.
    static std::string DecodeParamValue(const std::string& value);

    // Row builders of the cookie and parameter grids.
    static void AddCookieRows(PropertyGrid& grid, PropertyGridItem* parent, std::string text,
                              bool isRequest);
    static PropertyGridItem* AddCookieRow(PropertyGrid& grid, PropertyGridItem* parent,
                                          const std::string& text);
    static void AddParamRows(PropertyGrid& grid, PropertyGridItem* parent, std::string text);
    static PropertyGridItem* AddParamRow(PropertyGrid& grid, PropertyGridItem* parent,
                                         const std::string& text);
    static void FillParamGrid(PropertyGrid* grid, const std::string* text);

    int PaneKind;
    uint32_t CurrentItemId = 0;  // 0: no item
    CHttpViewTabControl* TabControl = nullptr;
    int SelectedTabId = TabHeader;
    int ShowingMany = 0;
    PropertyGrid* HeaderGrid = nullptr;
    PropertyGrid* CookieGrid = nullptr;
    PropertyGrid* FormGrid = nullptr;
    PropertyGrid* ParamGrid = nullptr;
    CSyntaxEditor* ContentEditor = nullptr;
    CSyntaxEditor* RawEditor = nullptr;
    CXmlJsonViewer* XmlView = nullptr;
    CXmlJsonViewer* JsonView = nullptr;
    CImageViewer* ImageView = nullptr;
    int TabAppearance = 10;

    // The pane's refill timer (150 ms after a tab change).
    QTimer& RefillTimer() { return m_refill; }

protected:
    bool OnCreate() override;

private:
    friend class CHttpViewTabControl;
    const ItemString& HeaderText(const HttpItem& item) const;
    const ContentPacketList& Content(const HttpItem& item) const;
    int32_t ContentSize(const HttpItem& item) const;

    void InsertTab(QWidget* view, int id, const QString& caption);
    void DeleteTab(int id);
    void ShowTabsForItem(const HttpItem* item);
    void OnTabSelChange();
    void OnTimer();
    void ApplyTabAppearance();

    void FillHeaderGrid(const HttpItem* item);
    void FillContent(const HttpItem* item);
    void FillRaw(const HttpItem* item);
    void FillCookies(const HttpItem* item);
    void FillFormData(const HttpItem* item);
    void FillUrlParams(const HttpItem* item);
    void FillXml(const HttpItem* item);
    void FillJson(const HttpItem* item);
    void FillImage(const HttpItem* item);
    void FillSummaryGrid(const std::vector<HttpItem*>& items);

    ItemLookup m_lookup;
    QTimer m_refill;
};
