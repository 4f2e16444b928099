// The "Structure" grid: the transactions as a tree of the URLs they requested. One folder per
// scheme and host, one per path segment, and a leaf per transaction under its last folder.
#pragma once

#include <map>
#include <string>
#include <unordered_map>

#include "grid/GridControl.h"

// The name of an item's leaf row: its last path segment followed by its query, or "/".
std::string StructureLeafName(const HttpItem& item);

class CGridStructure final : public CGridControl {
    Q_OBJECT
public:
    static constexpr int kControlId = 1001;

    CGridStructure(const ItemSource& items, QWidget* parent = nullptr);
    ~CGridStructure() override;

    void AddItem(const HttpItem* item, int64_t firstTime) override;
    void SetTreeMode(int) override {}  // always a tree
    void Clear() override;
    void CreateColumns() override;
    void ResetColumns() override;

    uint32_t FindOrCreateFolder(uint32_t parent, const std::string& key,
                                const std::string& caption);
    // Where a new child named name goes below parent: -1 for the top level (appended).
    int FindInsertIndex(uint32_t parent, const std::string& name, bool isLeaf) const;

    // Folder key -> folder record, ordered byte-wise.
    std::map<std::string, uint32_t> FolderRows;

protected:
    ReportCell GetCell(uint32_t record, int column) const override;

private:
    std::string ChildText(uint32_t record) const;
    std::unordered_map<uint32_t, std::string> m_folderCaptions;
};
