/*
 * Builds the Structure grid's URL tree. Each added transaction walks its scheme, host and folder
 * segments, creating any folder row not yet in FolderRows, then gets a leaf row under its last
 * folder. Every row's place among its siblings is worked out before the row is added, which keeps
 * folders ahead of leaves and each group in byte-wise name order. Placing compares names interned
 * in NameTable and noted per record. While a folder's leaves carry at most kFewNames distinct
 * names, per-folder counts give a leaf's place directly. Leaf cells are read from the item store
 * on each GetCell call.
 */
#include "grid/GridStructure.h"

#include <algorithm>

#include "grid/GridIcons.h"

namespace {

// One width per column in grid order, column 0 first. ResetColumns passes the entry at
// kStatusColumn through StatusColumnWidth, and kUrlColumn is the grid column the tree is drawn in.
const std::vector<int> kWidths = {15, 360, 90, 100, 90, 100};
constexpr size_t kStatusColumn = 4;
constexpr int kUrlColumn = 1;

// Hands the path's folder segments to onFolder in order and returns the segment that names the
// leaf. A path is split at "/" after its one leading "/"; an empty segment ends the walk (and
// names no leaf), and the last segment names the leaf, so "/a/b/" and "/a/b" both give the
// folder a and the leaf b. The segments are views into path: a row costs no copies.
template <class OnFolder>
std::string_view WalkPath(std::string_view path, OnFolder&& onFolder) {
    if (!path.empty() && path[0] == '/') path.remove_prefix(1);
    size_t pos = 0;
    while (pos < path.size()) {
        const size_t slash = path.find('/', pos);
        const std::string_view segment = path.substr(
            pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
        pos = slash == std::string_view::npos ? path.size() : slash + 1;
        if (segment.empty()) return {};
        if (pos >= path.size()) return segment;
        onFolder(segment);
    }
    return {};
}

// Into name, which keeps its memory from one row to the next.
void BuildLeafName(const HttpItem& item, std::string& name) {
    // Only the returned leaf segment is kept. Path "/a/b" with ExtraInfo "?q" gives "b?q". Path
    // "/" with an empty ExtraInfo walks nothing and gives "/".
    name.assign(WalkPath(item.Path, [](std::string_view) {}));
    name.append(std::string_view(item.ExtraInfo));
    if (name.empty()) name.assign("/");
}

}  // namespace

std::string StructureLeafName(const HttpItem& item) {
    std::string name;
    BuildLeafName(item, name);
    return name;
}

CGridStructure::CGridStructure(const ItemSource& items, QWidget* parent)
    : CGridControl(items, kControlId, parent) {
    CreateReport();
}

CGridStructure::~CGridStructure() { DestroyReport(); }

void CGridStructure::CreateColumns() {
    AddColumn(COLUMN_URL, "URL", 360, Qt::AlignLeft, true);
    AddColumn(COLUMN_METHOD, "Method", 90, Qt::AlignLeft);
    AddColumn(COLUMN_TYPE, "Type", 100, Qt::AlignLeft);
    AddColumn(COLUMN_STATUS, "Status", StatusColumnWidth(kWidths[kStatusColumn]), Qt::AlignRight);
    AddColumn(COLUMN_SIZE, "Size (kb)", 100, Qt::AlignRight);
    Grid->SetTreeColumn(kUrlColumn);
    Grid->SetFitToWidth(true);
}

void CGridStructure::ResetColumns() {
    std::vector<int> widths = kWidths;
    widths[kStatusColumn] = StatusColumnWidth(kWidths[kStatusColumn]);
    PlaceColumns(widths);
    Grid->SetTreeColumn(kUrlColumn);
}

// The names, the per-record name ids, the folder keys and the counts all describe the rows the
// base Clear removes. Any of them left behind would place new rows by the names and counts of
// removed ones.
void CGridStructure::Clear() {
    CGridControl::Clear();
    FolderRows.clear();
    m_names.Clear();
    m_recordNames.clear();
    m_folderCounts.clear();
}

uint32_t CGridStructure::NameTable::Intern(std::string_view name) {
    // Hashes are cut to 32 bits, so distinct names may share one. Each id filed under the hash is
    // therefore checked against the name by its text.
    const auto hash = static_cast<uint32_t>(std::hash<std::string_view>{}(name));
    uint32_t found = RowKeyTable::kNoId;
    m_ids.Visit(hash, [&](uint32_t id) {
        if (Name(id) != name) return false;
        found = id;
        return true;
    });
    if (found != RowKeyTable::kNoId) return found;
    // A name goes into the last block only if it fits the capacity left, so a block is never
    // regrown and its texts keep their place. Otherwise a new block is reserved, as large as the
    // name when the name exceeds kTextBlock.
    if (m_text.empty() || m_text.back().capacity() - m_text.back().size() < name.size()) {
        m_text.emplace_back().reserve(std::max(kTextBlock, name.size()));
    }
    std::string& block = m_text.back();
    // The block index goes in the high 32 bits and the byte offset in the low 32. Ids are dense,
    // in order of first sight: the new id is m_starts' last index.
    m_starts.push_back((static_cast<uint64_t>(m_text.size() - 1) << 32) | block.size());
    block.append(name);
    const auto id = static_cast<uint32_t>(m_starts.size() - 1);
    m_ids.Add(hash, id);
    return id;
}

std::string_view CGridStructure::NameTable::Name(uint32_t id) const {
    // No length is stored. A text ends where the next id starts if that id lies in the same block,
    // else at the block's end, since new names only go to the last block. Example: "ab" then "c"
    // start at 0 and 2, so Name(0) spans bytes 0 to 2.
    const uint64_t start = m_starts[id];
    const std::string& block = m_text[start >> 32];
    const auto from = static_cast<size_t>(start & 0xFFFFFFFF);
    size_t to = block.size();
    if (id + 1 < m_starts.size() && (m_starts[id + 1] >> 32) == (start >> 32))
        to = static_cast<size_t>(m_starts[id + 1] & 0xFFFFFFFF);
    return std::string_view(block).substr(from, to - from);
}

void CGridStructure::NameTable::Clear() {
    m_text.clear();
    m_starts.clear();
    m_ids.clear();
}

std::string_view CGridStructure::ChildText(uint32_t record) const {
    return record < m_recordNames.size() ? m_names.Name(m_recordNames[record]) : std::string_view();
}

uint32_t CGridStructure::NoteName(uint32_t record, std::string_view name) {
    // Records may be noted out of order; any gap reads as name id 0 until it is noted.
    if (m_recordNames.size() <= record) m_recordNames.resize(record + 1, 0);
    return m_recordNames[record] = m_names.Intern(name);
}

bool CGridStructure::CountedLeafPlace(uint32_t parent, std::string_view name, int* index) const {
    const auto it = m_folderCounts.find(parent);
    if (it == m_folderCounts.end()) {
        // No leaf or folder went in below it yet.
        if (!Model().Children(parent).empty()) return false;
        *index = 0;
        return true;
    }
    const FolderCounts& counts = it->second;
    // A seventeenth distinct leaf name dropped the counts until Clear, so every later leaf is
    // placed by halving.
    if (counts.ManyNames) return false;
    // Folders first, then the leaves of each name before this one; an equal name goes before
    // its peers.
    size_t place = counts.Folders;
    // Example: Folders 2 and Leaves "a"×3, "c"×5. A new "b" goes at 2 + 3 = 5, and a new "c" also
    // goes at 5, ahead of the existing c leaves.
    for (const auto& [id, leaves] : counts.Leaves) {
        if (!(m_names.Name(id) < name)) break;
        place += leaves;
    }
    *index = static_cast<int>(place);
    return true;
}

void CGridStructure::CountLeaf(uint32_t parent, uint32_t nameId) {
    FolderCounts& counts = m_folderCounts[parent];
    if (counts.ManyNames) return;
    const std::string_view name = m_names.Name(nameId);
    auto at = counts.Leaves.begin();
    while (at != counts.Leaves.end() && at->first != nameId && m_names.Name(at->first) < name) ++at;
    if (at != counts.Leaves.end() && at->first == nameId) {
        ++at->second;
    } else if (counts.Leaves.size() == kFewNames) {
        counts.Leaves = {};
        counts.ManyNames = true;
    } else {
        counts.Leaves.insert(at, {nameId, 1});
    }
}

int CGridStructure::FindInsertIndex(uint32_t parent, const std::string& name, bool isLeaf) const {
    if (parent == kNoRow) return -1;
    // Counts apply to leaves only, and AddItem counts a leaf after adding it, so they cover just
    // its existing siblings.
    if (int counted = 0; isLeaf && CountedLeafPlace(parent, name, &counted)) return counted;
    const ReportModel::RowList& children = Model().Children(parent);
    // The children are kept as folders then leaves, each ascending byte-wise, so the first child
    // that the new one goes before is found by halving. An equal name goes before its peers.
    const auto at = std::partition_point(children.begin(), children.end(), [&](uint32_t child) {
        const bool childIsLeaf = Model().ItemData(child) != 0;
        if (!isLeaf && childIsLeaf) return false;
        if (isLeaf && !childIsLeaf) return true;
        return ChildText(child) < name;
    });
    return static_cast<int>(at - children.begin());
}

uint32_t CGridStructure::FindOrCreateFolder(uint32_t parent, const std::string& key,
                                            const std::string& caption) {
    // Keys hold scheme, host and every segment above, so one segment name under different parents
    // gives different folders.
    const auto it = FolderRows.find(key);
    if (it != FolderRows.end()) return it->second;
    const uint32_t record = Model().AddRecord(
        0, parent, parent == kNoRow ? -1 : FindInsertIndex(parent, caption, false));
    FolderRows.emplace(key, record);
    NoteName(record, caption);
    Model().SetCellImage(record, kUrlColumn, kIconFolder, {});
    // Top-level folders are not counted. A child folder bumps its parent's Folders, which
    // CountedLeafPlace puts ahead of every leaf.
    if (parent != kNoRow) ++m_folderCounts[parent].Folders;
    return record;
}

void CGridStructure::AddItem(const HttpItem* item, int64_t) {
    if (item == nullptr) return;
    std::string& key = m_key;
    key.assign(std::string_view(item->Scheme));
    key.append("://");
    key.append(std::string_view(item->Host));
    uint32_t parent = FindOrCreateFolder(kNoRow, key, key);
    std::string& caption = m_caption;
    WalkPath(item->Path, [&](std::string_view segment) {
        key += '/';
        key.append(segment);
        caption.assign(segment);
        parent = FindOrCreateFolder(parent, key, caption);
    });
    std::string& name = m_leafName;
    BuildLeafName(*item, name);
    const uint32_t record =
        Model().AddRecord(item->Id, parent, FindInsertIndex(parent, name, true));
    CountLeaf(parent, NoteName(record, name));
    RecordsById.Set(item->Id, record);
    UpdateConnectionIcon(item);
    UpdateTypeIcon(item);
}

ReportCell CGridStructure::GetCell(uint32_t record, int column) const {
    using Text = CXTPReportRecordItemTextUvo;
    // Folder rows carry item data 0; only their URL cell has text, the caption.
    if (Model().ItemData(record) == 0) {
        if (column == kUrlColumn) return Text(std::string(ChildText(record)));
        return column == 0 ? ReportCell{} : ReportCell{Text()};
    }
    const HttpItem* item = m_items.Find(Model().ItemData(record));
    if (item == nullptr) return {};
    switch (column) {
        case 1:
            return Text(StructureLeafName(*item));
        case 2:
            return Text(item->Method);
        case 3:
            return Text(item->ResponseContentType);
        case 4:
            return Text(item->Status);
        case 5:
            // Request and response bodies together, in kilobytes: 1536 + 512 bytes show as 2.000.
            return CXTPReportRecordItemNumberUvo((static_cast<double>(item->RequestContentSize) +
                                                  static_cast<double>(item->ResponseContentSize)) /
                                                     1024.0,
                                                 "%.3f");
        default:
            return {};
    }
}
