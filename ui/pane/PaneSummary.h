// The Summary pane (1004): key facts of the selected transaction (who sent it, how long it took,
// sizes, compression, the picture it carries and that picture's EXIF data), or the totals of
// several selected transactions, as a read-out on the property grid. Nothing is kept between
// selections: every display is built from the items passed in.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include <string>
#include <vector>

#include "PaneBase.h"
#include "PaneHttpView.h"

class PropertyGrid;
class PropertyGridItem;
struct ItemImage;

class CPaneSummary final : public CPaneWindow, public CPaneGridHelper {
    Q_OBJECT
public:
    CPaneSummary() = default;

    void ShowItem(HttpItem* item) override;
    void ShowItems(const std::vector<HttpItem*>& items) override;

    PropertyGrid* Grid() const { return m_grid; }

    // "%.3f", empty for 0.
    static std::string FormatNumber(double number);

protected:
    bool OnCreate() override;

private:
    PropertyGridItem* AddRowText(PropertyGridItem* category, unsigned stringId,
                                 const std::string& text, bool addWhenEmpty);
    void AddRowNumber(PropertyGridItem* category, const QString& name, double number);
    void AddCompressionRows(PropertyGridItem* category, const std::string& header,
                            int32_t contentSize, int32_t decompressedSize);
    void AddImageRows(PropertyGridItem* category, const std::string& header,
                      const ContentPacketList& content);

    // The single-item display's categories by their string number: what the user closed stays
    // closed on the next selection.
    void RememberCategoryStates();
    void OpenCategory(PropertyGridItem* category, unsigned stringId);

    PropertyGrid* m_grid = nullptr;
    std::vector<std::pair<unsigned, PropertyGridItem*>> m_shownCategories;
    std::map<unsigned, bool> m_closedCategories;
};
