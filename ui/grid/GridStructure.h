// The "Structure" grid: the transactions as a tree of the URLs they requested. One folder per
// scheme and host, one per path segment, and a leaf per transaction under its last folder.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "grid/GridControl.h"
#include "grid/RowKeyTable.h"
#include "kit/chunkedvector.h"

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
    // Each distinct name once, so that placing a row compares names without looking its
    // transaction up or building a text. The texts lie one after another in blocks that are
    // never moved, and are found again through a table of their hashes that grows a part at a
    // time: at a million distinct names (a query string in every URL) no step copies all the
    // texts or re-places every name in one call. A row costs four bytes, a new name about
    // twenty and its text, and no step allocates per name.
    class NameTable {
    public:
        uint32_t Intern(std::string_view name);
        std::string_view Name(uint32_t id) const;
        void Clear();

    private:
        static constexpr size_t kTextBlock = size_t{1} << 16;
        // Each a fixed capacity of at least kTextBlock, never exceeded: its texts stay put.
        std::vector<std::string> m_text;
        // Name id -> its text block (high half) and first byte there (low half); a text ends
        // where the next one in its block starts, or at the block's end.
        ChunkedVector<uint64_t> m_starts;
        RowKeyTable m_ids;  // hash -> name ids
    };

    // The name a record was placed by: a folder's caption, a leaf's StructureLeafName.
    std::string_view ChildText(uint32_t record) const;

    // Per folder: how many folders stand below it, and while its leaves carry only a few names,
    // how many leaves each name has, in name order. A capture of a few sites puts tens of
    // thousands of leaves under a handful of names in one folder; a new leaf's place is then
    // counted from these instead of halving the children, each step of which reads a child
    // scattered in memory.
    struct FolderCounts {
        uint32_t Folders = 0;
        std::vector<std::pair<uint32_t, uint32_t>> Leaves;  // name id, leaves of that name
        bool ManyNames = false;                             // Leaves no longer kept
    };
    static constexpr size_t kFewNames = 16;
    // The leaf's place below parent from the counts; false when they are not kept.
    bool CountedLeafPlace(uint32_t parent, std::string_view name, int* index) const;
    void CountLeaf(uint32_t parent, uint32_t nameId);
    std::unordered_map<uint32_t, FolderCounts> m_folderCounts;
    // Keeps the record's name beside it; returns the name's id.
    uint32_t NoteName(uint32_t record, std::string_view name);

    NameTable m_names;
    ChunkedVector<uint32_t> m_recordNames;  // record -> name id
    // A row's folder key, folder caption and leaf name are built here, in memory kept from one
    // row to the next.
    std::string m_key, m_caption, m_leafName;
};
