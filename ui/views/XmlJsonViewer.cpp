/*
 * Shows an XML or JSON message body as a three-column tree of Name, Value and Type. LoadXml and
 * LoadJson clear the view, check the header's content type, parse the body text and build an
 * XmlJsonNode tree owned by m_root; a parse failure becomes a single "Error" row instead. Show
 * then walks that tree into records of the report model, appending three string pointers per
 * record to m_rows->cells, which GetCell reads back. The cells point into the tree, so Clear
 * empties the records and cells before the tree is replaced. A filter box above the header takes
 * the Find key, and a context menu expands, collapses and copies.
 */
#include "views/XmlJsonViewer.h"

#include <json/json.h>
#include <tinyxml.h>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <algorithm>
#include <cstdio>

#include "HttpHelpersContent.h"
#include "grid/GridQuickFilter.h"
#include "views/ContentViews.h"

namespace {
// The one Type cell shared by every attribute row; cells keeps pointers to it, so it must outlive
// all records.
const std::string kAttributeType = "Attribute";
}

ReportCell XmlJsonRows::GetCell(uint32_t record, int column) const {
    // Cells lie three to a record in row order, so record 2, column 1 reads cells[7]; a column
    // outside 0..2 or a record past the end gives an empty cell.
    const size_t at = size_t(record) * 3 + size_t(column);
    if (column < 0 || column > 2 || at >= cells.size()) return {};
    return CXTPReportRecordItemTextUvo(*cells[at]);
}

// Prints 16 significant digits with %g, then drops the exponent's leading zeros while keeping its
// sign: 1e-5 prints as "1e-05", the digits start after "e-", and the result is "1e-5"; text with
// no exponent is returned as printed.
std::string FormatReal(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.16g", value);
    const std::string s = buffer;
    const size_t p = s.find_last_of("eE");
    if (p == std::string::npos) return s;
    size_t digits = p + 1;
    if (digits < s.size() && (s[digits] == '+' || s[digits] == '-')) ++digits;
    std::string head = s.substr(0, digits);
    size_t firstNonZero = s.find_first_not_of('0', digits);
    // An exponent made only of zeros would leave nothing, so it becomes "0".
    std::string exponent = firstNonZero == std::string::npos ? "0" : s.substr(firstNonZero);
    return head + exponent;
}

// Comments are skipped together with anything under them; other nodes keep document order, and the
// recursion goes as deep as the XML nests.
void BuildXmlNode(XmlJsonNode& parent, const TiXmlNode& node) {
    const int kind = node.Type();
    if (kind == TiXmlNode::TINYXML_COMMENT) return;
    auto child = std::make_unique<XmlJsonNode>();
    switch (kind) {
        case TiXmlNode::TINYXML_ELEMENT: {
            child->Name = node.Value();
            child->Type = "Element";
            // Attributes stay on the element as owned name/value pairs; AddRecords shows them as
            // rows before the element's child nodes.
            for (const TiXmlAttribute* a = node.ToElement()->FirstAttribute(); a; a = a->Next())
                child->Attributes.push_back(
                    std::make_unique<std::pair<std::string, std::string>>(a->Name(), a->Value()));
            break;
        }
        case TiXmlNode::TINYXML_TEXT:
            // The text is the node's value; the name column says what kind of node it is.
            child->Name = "#text";
            child->Value = node.Value();
            child->Type = "Text";
            break;
        case TiXmlNode::TINYXML_DECLARATION:
            child->Name = child->Type = "Declaration";
            break;
        default:
            child->Name = child->Type = "Unknown";
            break;
    }
    // Children are walked for every kind kept, text nodes included.
    for (const TiXmlNode* c = node.FirstChild(); c; c = c->NextSibling()) BuildXmlNode(*child, *c);
    parent.Children.push_back(std::move(child));
}

// With isRoot the value fills node itself rather than a new child; AddRecords never makes a row
// for the root, so its members or elements become the top rows.
void BuildJsonNode(XmlJsonNode& node, const Json::Value& value, const std::string& name,
                   bool isRoot) {
    XmlJsonNode* target = &node;
    if (!isRoot) {
        node.Children.push_back(std::make_unique<XmlJsonNode>());
        target = node.Children.back().get();
        target->Name = name;
    }
    switch (value.type()) {
        case Json::nullValue:
            target->Type = "Null";
            break;
        case Json::intValue:
            target->Value = std::to_string(value.asLargestInt());
            target->Type = "Int";
            break;
        case Json::uintValue:
            target->Value = std::to_string(value.asLargestUInt());
            target->Type = "Uint";
            break;
        case Json::realValue:
            target->Value = FormatReal(value.asDouble());
            target->Type = "Real";
            break;
        case Json::stringValue:
            target->Value = value.asString();
            target->Type = "String";
            break;
        case Json::booleanValue:
            target->Value = value.asBool() ? "true" : "false";
            target->Type = "Boolean";
            break;
        case Json::arrayValue:
            target->Type = "Array";
            for (Json::ArrayIndex i = 0; i < value.size(); ++i)
                BuildJsonNode(*target, value[i], "[" + std::to_string(i) + "]", false);
            break;
        case Json::objectValue:
            target->Type = "Object";
            // The library's member-name list: ascending byte order of the names.
            for (const std::string& member : value.getMemberNames())
                BuildJsonNode(*target, value[member], member, false);
            break;
    }
}

// ---------------------------------------------------------------------------------------------

CXmlJsonViewer::CXmlJsonViewer(QWidget* parent)
    : CXmlJsonViewer(std::make_unique<XmlJsonRows>(), parent) {}

// The column ids 0, 1 and 2 match the cell order GetCell reads, and column 0 carries the tree
// lines.
CXmlJsonViewer::CXmlJsonViewer(std::unique_ptr<XmlJsonRows> rows, QWidget* parent)
    : ReportControl(*rows, parent),
      m_rows(std::move(rows)),
      m_quickFilter(new CGridQuickFilter(this)) {
    setObjectName(QStringLiteral("XmlJsonViewer"));
    const struct {
        const char* caption;
        int width;
    } columns[] = {{"Name", 100}, {"Value", 100}, {"Type", 80}};
    for (int i = 0; i < 3; ++i) {
        ReportControlColumn column;
        column.Id = i;
        column.Caption = QString::fromLatin1(columns[i].caption);
        column.Width = columns[i].width;
        AddColumn(column);
    }
    SetTreeColumn(0);
    m_quickFilter->Create(this);
    // The band above the header holds the filter box alone: a tree is not grouped.
    GroupBox()->SetFilterBand();
    // The find of a tree is its filter box. Taken as the key reaches the tree, before the
    // shortcut map: a shortcut of the tree's own would clash with the main window's Find.
    View()->installEventFilter(this);
    // Leaves an empty root, so Show and FitColumns always have a tree to work on.
    Clear();
}

bool CXmlJsonViewer::eventFilter(QObject* watched, QEvent* event) {
    // ShortcutOverride is accepted too, which keeps the shortcut map from firing the main window's
    // Find; only the KeyPress moves the focus, so one press focuses the box once.
    if (watched == View() &&
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Find)) {
            event->accept();
            if (event->type() == QEvent::KeyPress) m_quickFilter->Focus();
            return true;
        }
    }
    return ReportControl::eventFilter(watched, event);
}

void CXmlJsonViewer::resizeEvent(QResizeEvent* event) {
    ReportControl::resizeEvent(event);
    FitColumns();
}

void CXmlJsonViewer::showEvent(QShowEvent* event) {
    ReportControl::showEvent(event);
    FitColumns();
}

void CXmlJsonViewer::FitColumns() {
    // Name and Value share the width the Type column leaves, in the proportion they have, so
    // that long names and values use the pane instead of ending in "...".
    QHeaderView* header = Header();
    // Example: a 500-pixel viewport with an 80-pixel Type column leaves room 420; Name 100 and
    // Value 100 become 210 each.
    const int room = View()->viewport()->width() - header->sectionSize(2);
    const int name = header->sectionSize(0);
    const int value = header->sectionSize(1);
    // Skipped when the pane is too narrow for two minimum sections or both sections are empty,
    // which also keeps the division below from dividing by zero.
    if (room < 2 * header->minimumSectionSize() || name + value <= 0) return;
    // The product is taken in 64 bits so that wide sections cannot overflow an int.
    const int newName = std::clamp(static_cast<int>(int64_t(room) * name / (name + value)),
                                   header->minimumSectionSize(), room);
    header->resizeSection(0, newName);
    header->resizeSection(1, std::max(room - newName, header->minimumSectionSize()));
}

CXmlJsonViewer::~CXmlJsonViewer() = default;

// The records and cells go before m_root is replaced, because every cell points into the old tree.
void CXmlJsonViewer::Clear() {
    m_quickFilter->Reset();
    Model().RemoveAllRecords();
    m_rows->cells.clear();
    m_root = std::make_unique<XmlJsonNode>();
    Populate();
}

void CXmlJsonViewer::LoadXml(std::string_view header, const ContentPacketList& packets) {
    Clear();
    // A body of any other content type leaves the view empty.
    if (!IsXmlContent(header)) return;
    TiXmlDocument document;
    std::string error;
    if (!ParseXml(ContentToText(packets), document, &error)) {
        m_root->Children.push_back(
            std::make_unique<XmlJsonNode>(XmlJsonNode{"Invalid XML", error, "Error", {}, {}}));
    } else {
        BuildXmlNode(*m_root, *document.RootElement());
    }
    // Depth 1 expands only the document's root element, so its children show at once.
    Show(1);
}

void CXmlJsonViewer::LoadJson(std::string_view header, const ContentPacketList& packets) {
    Clear();
    if (!IsJsonContent(header)) return;
    Json::Value value;
    std::string error;
    if (ParseJson(ContentToText(packets), value, &error)) {
        // The reader's trailing line break and spaces are trimmed below so the Value cell holds a
        // single line.
        BuildJsonNode(*m_root, value, "", true);
    } else {
        // The reader's messages end in a line break.
        while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
        m_root->Children.push_back(
            std::make_unique<XmlJsonNode>(XmlJsonNode{"Invalid JSON", error, "Error", {}, {}}));
    }
    // Depth 0 leaves the top rows collapsed.
    Show(0);
}

void CXmlJsonViewer::Show(int expandDepth) {
    AddRecords(*m_root, ReportModel::kNone, true, 0, expandDepth);
    Populate();
    // After Expand All, every later load opens fully expanded until Collapse All resets the mode.
    if (m_expandAllMode == 1) View()->expandAll();
}

void CXmlJsonViewer::AddRecords(const XmlJsonNode& node, uint32_t parentRecord, bool isRoot,
                                int depth, int expandDepth) {
    // The root stays kNone, so its children are added as top-level records at depth 1.
    uint32_t record = ReportModel::kNone;
    if (!isRoot) {
        record = Model().AddRecord(0, parentRecord);
        // Each AddRecord is followed by exactly three cells, keeping cells in step with the
        // records added since Clear.
        m_rows->cells.insert(m_rows->cells.end(), {&node.Name, &node.Value, &node.Type});
        for (const auto& attribute : node.Attributes) {
            Model().AddRecord(0, record);
            m_rows->cells.insert(m_rows->cells.end(),
                                 {&attribute->first, &attribute->second, &kAttributeType});
        }
        // A record is expanded when its depth is at most expandDepth; attribute rows have no
        // children and are never expanded.
        if (depth <= expandDepth) Model().SetExpanded(record, true);
    }
    for (const auto& child : node.Children)
        AddRecords(*child, record, false, depth + 1, expandDepth);
}

void CXmlJsonViewer::SetTheme(int reportTheme) {
    (void)reportTheme;  // the colours come from the application's palette
    m_quickFilter->SetPaintManager(this);
    const QPalette p = palette();
    // The palette counts as light when its Base colour's lightness is above 128; light themes get
    // fixed greys, dark ones colours taken from the palette.
    const bool light = p.color(QPalette::Base).lightness() > 128;
    GroupBox()->SetBackground(light ? QColor(0xF5, 0xF5, 0xF5) : p.color(QPalette::Window));
    View()->SetGridLineColor(light ? QColor(0xEB, 0xEB, 0xEB)
                                   : p.color(QPalette::Base).lighter(160));
}

QString CXmlJsonViewer::CurrentValue() const {
    const uint32_t record = Model().RecordOfIndex(View()->currentIndex());
    if (record == ReportModel::kNone) return {};
    // Column 1 is the Value column; no current row gives an empty string.
    return QString::fromStdString(Model().CellCaption(record, 1));
}

void CXmlJsonViewer::RunCommand(int command) {
    switch (command) {
        case CmdExpandAll:
            // The mode is kept so that Show expands the next loaded tree the same way.
            m_expandAllMode = 1;
            View()->expandAll();
            break;
        case CmdCollapseAll:
            m_expandAllMode = 0;
            View()->collapseAll();
            break;
        case CmdCopy:
            // Nothing is put on the clipboard when no row is selected, so the clipboard keeps its
            // old text.
            if (const QString text = SelectedRowsText(); !text.isEmpty())
                QGuiApplication::clipboard()->setText(text);
            break;
        case CmdCopyValue:
            if (View()->currentIndex().isValid())
                QGuiApplication::clipboard()->setText(CurrentValue());
            break;
        default:
            break;
    }
}

QMenu* CXmlJsonViewer::CreateContextMenu() {
    auto* menu = new QMenu(this);
    auto add = [this, menu](int command, const QString& text) {
        // Each entry only calls RunCommand, so the menu and the commands share one path.
        menu->addAction(text, this, [this, command] { RunCommand(command); });
    };
    add(CmdExpandAll, QStringLiteral("Expand All"));
    add(CmdCollapseAll, QStringLiteral("Collapse All"));
    menu->addSeparator();
    add(CmdCopy, QStringLiteral("Copy"));
    add(CmdCopyValue, QStringLiteral("Copy Value"));
    return menu;
}

void CXmlJsonViewer::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = CreateContextMenu();
    // The caller owns the menu from CreateContextMenu, so it deletes itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
