// The "Structure" grid: the transactions as a tree of the URLs they requested. One folder per
// scheme and host, one per path segment, and a leaf per transaction under its last folder.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
    // The name a record was placed by: a folder's caption, a leaf's StructureLeafName.
    const std::string& ChildText(uint32_t record) const;
    // Keeps the record's name beside it; its id in the name table, added when new.
    void NoteName(uint32_t record, std::string_view name);

    // Each distinct name once, so that placing a row compares names without looking its
    // transaction up or building a text, and a million leaves with a few hundred names cost
    // four bytes each. A deque: the map's keys view its texts in place.
    std::deque<std::string> m_names;
    std::unordered_map<std::string_view, uint32_t> m_nameIds;
    std::vector<uint32_t> m_recordNames;  // record -> name id
};
