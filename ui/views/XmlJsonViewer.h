// The "XML" and "JSON" tabs of the details panes: the body as a tree with the columns "Name",
// "Value" and "Type", one row per node and per XML attribute, filtered through the grids' quick
// filter box, expanded or collapsed as a whole, copied row by row or value by value.
//
// The body is parsed once (ParseXml / ParseJson, which refuse texts nested too deeply for the
// parsers' recursion), turned into a tree of XmlJsonNode records that the viewer owns, and the
// rows are records of the kit's report whose cells are read from that tree when painted. A body
// that does not parse becomes one row that names the error, with its line and column.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "HttpItem.h"
#include "kit/reportcontrol.h"

class CGridQuickFilter;
class QMenu;
class TiXmlNode;
namespace Json {
class Value;
}

struct XmlJsonNode {
    std::string Name;
    std::string Value;
    std::string Type;
    std::vector<std::unique_ptr<std::pair<std::string, std::string>>> Attributes;
    std::vector<std::unique_ptr<XmlJsonNode>> Children;
};

// "%.16g", with the exponent's leading zeros dropped: 1e21 gives "1e+21", 2.0 gives "2".
std::string FormatReal(double value);
// The tree of an XML element (comments are skipped) and of a JSON value; with isRoot the value's
// members or elements become node's children directly.
void BuildXmlNode(XmlJsonNode& parent, const TiXmlNode& node);
void BuildJsonNode(XmlJsonNode& node, const Json::Value& value, const std::string& name,
                   bool isRoot);

// The cells of the rows: one (name, value, type) per record, in record order.
struct XmlJsonRows final : IReportCells {
    ReportCell GetCell(uint32_t record, int column) const override;

    std::vector<const std::string*> cells;  // three per record; the tree owns the texts
};

class CXmlJsonViewer final : public ReportControl {
    Q_OBJECT
public:
    enum Command { CmdExpandAll = 1000, CmdCollapseAll = 1001, CmdCopy = 1002, CmdCopyValue };

    explicit CXmlJsonViewer(QWidget* parent = nullptr);
    ~CXmlJsonViewer() override;

    void Clear();
    void LoadXml(std::string_view header, const ContentPacketList& packets);
    void LoadJson(std::string_view header, const ContentPacketList& packets);
    void SetTheme(int reportTheme);

    const XmlJsonNode& Root() const { return *m_root; }
    CGridQuickFilter* QuickFilter() const { return m_quickFilter; }
    int ExpandAllMode() const { return m_expandAllMode; }

    void RunCommand(int command);
    QMenu* CreateContextMenu();
    // The Value cell of the current row ("" without one).
    QString CurrentValue() const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    CXmlJsonViewer(std::unique_ptr<XmlJsonRows> rows, QWidget* parent);
    void AddRecords(const XmlJsonNode& node, uint32_t parentRecord, bool isRoot, int depth,
                    int expandDepth);
    void Show(int expandDepth);
    void FitColumns();

    std::unique_ptr<XmlJsonRows> m_rows;
    std::unique_ptr<XmlJsonNode> m_root;
    CGridQuickFilter* m_quickFilter;
    int m_expandAllMode = 0;
};
