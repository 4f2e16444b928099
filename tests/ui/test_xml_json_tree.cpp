// The XML and JSON tree view: node tables for both parsers, the parse errors it shows instead of a
// tree (hostile bodies among them), the rows it opens expanded, copy and the filter box, and every
// XML and JSON body of the shared captures.
#include <json/json.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QTest>

#include "HttpHelpers.h"
#include "body_test_support.h"
#include "grid/GridQuickFilter.h"
#include "test_frame_support.h"
#include "test_item_har_source.h"
#include "views/ContentViews.h"
#include "views/SyntaxKind.h"
#include "views/XmlJsonViewer.h"

namespace {

// The tree as "name|value|type" lines, attributes as "@name|value", two blanks per level.
std::vector<std::string> Lines(const XmlJsonNode& root) {
    std::vector<std::string> out;
    // The lambda takes itself as its first argument, because a lambda cannot name itself to
    // recurse; each call appends a child's line, then its attributes, then its subtree one level
    // deeper.
    auto walk = [&out](auto& self, const XmlJsonNode& node, int depth) -> void {
        for (const auto& child : node.Children) {
            // Depth 0 is the root's own children, so a text node two levels down gets four spaces,
            // as in "    #text|t|Text".
            const std::string indent(size_t(depth) * 2, ' ');
            out.push_back(indent + child->Name + "|" + child->Value + "|" + child->Type);
            // Attribute lines sit one level deeper than their element and carry no type column, so
            // "@b|x&y" shows the entity already decoded.
            for (const auto& a : child->Attributes)
                out.push_back(indent + "  @" + a->first + "|" + a->second);
            self(self, *child, depth + 1);
        }
    };
    walk(walk, root, 0);
    return out;
}

// The application before the viewer member.
struct WithApp {
    WithApp() { TestApp(); }
};

// Base classes are built before members, so WithApp's constructor creates the application before
// the viewer widget is constructed.
class XmlJsonTreeTest : public ::testing::Test, WithApp {
protected:
    CXmlJsonViewer viewer;
};

// The JSON case lists "a" before "b" although the body has b first: members come out ordered by
// name, and 1e21 prints through FormatReal as "1e+21".
TEST_F(XmlJsonTreeTest, NodesOfBothParsers) {
    const struct {
        const char* name;
        bool json;
        std::string body;
        std::vector<std::string> lines;
    } cases[] = {
        {"XML: declaration, comments and a trailing node are not rows",
         false,
         "<?xml version=\"1.0\"?><!-- c --><r a=\"1\" b=\"x&amp;y\"><!-- in "
         "--><k>t</k><e/></r><z/>",
         {"r||Element", "  @a|1", "  @b|x&y", "  k||Element", "    #text|t|Text", "  e||Element"}},
        {"XML: an entity of a DTD is neither expanded nor fetched",
         false,
         "<!DOCTYPE r [<!ENTITY x SYSTEM \"http://127.0.0.1:9/x\"><!ENTITY l \"lol\">]><r>&l;</r>",
         {"Invalid XML|The document has no element.|Error"}},
        {"JSON: members by name, elements by index, every type",
         true,
         R"({"b":[1,-2,2.5,1e21,true,null],"a":{"s":"t","u":18446744073709551615}})",
         {"a||Object", "  s|t|String", "  u|18446744073709551615|Uint", "b||Array", "  [0]|1|Int",
          "  [1]|-2|Int", "  [2]|2.5|Real", "  [3]|1e+21|Real", "  [4]|true|Boolean",
          "  [5]||Null"}},
        {"JSON: a plain root value shows no rows", true, "42", {}},
        {"JSON: invalid UTF-8 in a string is kept byte for byte",
         true,
         "[\"a\xff\xfe\"]",
         {"[0]|a\xff\xfe|String"}},
    };
    // One viewer serves every case, so each load must replace the previous tree rather than add to
    // it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ContentPacketList body;
        SetBody(body, c.body);
        if (c.json)
            viewer.LoadJson(Header("application/json"), body);
        else
            viewer.LoadXml(Header("text/xml"), body);
        EXPECT_EQ(Lines(viewer.Root()), c.lines);
    }
}

TEST_F(XmlJsonTreeTest, ParseErrorsAreOneRowWithWhereAndWhy) {
    // Two thousand nested arrays exceed the JSON reader's depth limit, so the reader reports the
    // depth instead of running out of stack.
    const std::string deepJson = std::string(2000, '[') + std::string(2000, ']');
    std::string deepXml;
    // Three hundred thousand unclosed tags: the expected message is the depth error, not the
    // unclosed-tag error.
    for (int i = 0; i < 300000; ++i) deepXml += "<a>";
    const struct {
        const char* name;
        bool json;
        std::string body;
        const char* row;      // name of the one row
        const char* message;  // text the value contains
    } cases[] = {
        {"XML not closed", false, "<r>\n  <k>\n</r>", "Invalid XML", "(line 3, column 1)"},
        {"XML nested past the parser's stack", false, deepXml, "Invalid XML", "too deeply nested"},
        {"JSON past the reader's depth", true, deepJson, "Invalid JSON", "too deeply nested"},
        {"JSON cut short", true, "{\"a\":\n[1,", "Invalid JSON", "Line 2, Column"},
        {"JSON with a repeated name", true, "{\"a\":1,\"a\":2}", "Invalid JSON", "Duplicate key"},
        {"JSON with two documents", true, "{}{}", "Invalid JSON", "Extra non-whitespace"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ContentPacketList body;
        SetBody(body, c.body);
        if (c.json)
            viewer.LoadJson(Header("application/json"), body);
        else
            viewer.LoadXml(Header("application/xml"), body);
        // A failed parse leaves exactly one row, whose value holds the parser's position and
        // reason.
        ASSERT_EQ(viewer.Root().Children.size(), 1u);
        const XmlJsonNode& row = *viewer.Root().Children[0];
        EXPECT_EQ(row.Name, c.row);
        EXPECT_EQ(row.Type, "Error");
        EXPECT_NE(row.Value.find(c.message), std::string::npos) << row.Value;
    }
    // Another content type leaves the tree empty.
    ContentPacketList body;
    SetBody(body, "{}");
    // LoadJson still checks the content type: a text/plain header loads nothing, so the tree and
    // the model are both empty.
    viewer.LoadJson(Header("text/plain"), body);
    EXPECT_TRUE(viewer.Root().Children.empty());
    EXPECT_EQ(viewer.Model().RecordCount(), 0u);
}

TEST_F(XmlJsonTreeTest, FormatReal) {
    const std::pair<double, const char*> cases[] = {
        {1e21, "1e+21"}, {2.5e-7, "2.5e-7"}, {0.1, "0.1"}, {2.0, "2"}, {1e100, "1e+100"}};
    // Whole values drop the decimal point (2.0 gives "2"), and exponents carry a sign but no
    // padding zeros (2.5e-7, not 2.5e-07).
    for (const auto& [value, text] : cases) EXPECT_EQ(FormatReal(value), text) << text;
}

TEST_F(XmlJsonTreeTest, OpensXmlAtItsElementAndJsonClosedExpandsCopiesAndFilters) {
    ContentPacketList body;
    SetBody(body, "<r id=\"7\"><k><deep>v</deep></k></r>");
    viewer.LoadXml(Header("text/xml"), body);
    QTreeView* view = viewer.View();
    const QModelIndex r = viewer.Model().index(0, 0);
    // Row 0 of the model is the document element r, which the load opens one level deep.
    EXPECT_TRUE(view->isExpanded(r)) << "the document element shows its first level";
    EXPECT_EQ(viewer.Model().rowCount(r), 2) << "the attribute and k";
    // Row 1 under r is k, since the attribute row comes first; only r is opened on load.
    EXPECT_FALSE(view->isExpanded(viewer.Model().index(1, 0, r)));
    viewer.RunCommand(CXmlJsonViewer::CmdExpandAll);
    EXPECT_TRUE(view->isExpanded(viewer.Model().index(1, 0, r)));
    EXPECT_EQ(viewer.ExpandAllMode(), 1);

    // Copy of the selected row and of its value alone.
    view->setCurrentIndex(viewer.Model().index(0, 0, r));
    viewer.RunCommand(CXmlJsonViewer::CmdCopy);
    // Copy writes name, value and type separated by tabs; trimming drops any line ending the copy
    // adds.
    EXPECT_EQ(QGuiApplication::clipboard()->text().trimmed(), "id\t7\tAttribute");
    viewer.RunCommand(CXmlJsonViewer::CmdCopyValue);
    // Copy Value puts just the value on the clipboard, compared exactly with nothing trimmed.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "7");

    // The filter box keeps a matching row and the rows above it.
    viewer.QuickFilter()->Edit->setText("deep");
    // The filter applies after a delay, hence the wait of up to five seconds; the attribute row
    // drops out and k stays as the ancestor of deep.
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer.Model().rowCount(r) == 1; }, 5000))
        << "only k, the way to deep";

    SetBody(body, R"({"a":{"b":1}})");
    // Collapsing first means the next check shows that a JSON load opens nothing by itself.
    viewer.RunCommand(CXmlJsonViewer::CmdCollapseAll);
    viewer.LoadJson(Header("application/json"), body);
    // Loading a new body clears the filter text left over from the XML document.
    EXPECT_TRUE(viewer.QuickFilter()->Edit->text().isEmpty()) << "a new body shows every row";
    EXPECT_FALSE(view->isExpanded(viewer.Model().index(0, 0)));
    std::unique_ptr<QMenu> menu(viewer.CreateContextMenu());
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) texts << a->text();
    // Separators are skipped, so only the four commands are compared, in menu order.
    EXPECT_EQ(texts, QStringList({"Expand All", "Collapse All", "Copy", "Copy Value"}));
}

TEST(XmlJsonTreeWindow, FindOnTheTreeGoesToItsFilterAndTheColumnsFillThePane) {
    TestApp();
    // The main window's own Find, as the frame has it.
    QMainWindow window;
    int windowFinds = 0;
    // The action belongs to the window and stands in for the frame's own Ctrl+F.
    auto* find = new QAction(&window);
    find->setShortcut(QKeySequence::Find);
    QObject::connect(find, &QAction::triggered, [&] { ++windowFinds; });
    window.addAction(find);
    // setCentralWidget gives the window ownership of the viewer, which is why it is created with
    // new and never deleted.
    auto* viewer = new CXmlJsonViewer;
    window.setCentralWidget(viewer);
    window.resize(900, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ContentPacketList body;
    SetBody(body,
            R"({"a-rather-long-member-name-that-needs-room":"and a value that needs room too"})");
    viewer->LoadJson(Header("application/json"), body);

    viewer->View()->setFocus();
    // Processing events lets the focus change take effect before it is asserted.
    QApplication::processEvents();
    ASSERT_TRUE(viewer->View()->hasFocus());
    // The key goes to the tree: its filter takes Ctrl+F, so the window's action must not fire.
    QTest::keyClick(viewer->View(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(viewer->QuickFilter()->Edit->hasFocus()) << "Ctrl+F on the tree finds in it";
    EXPECT_EQ(windowFinds, 0);
    // Elsewhere in the window Ctrl+F is still the window's.
    window.setFocus();
    viewer->View()->clearFocus();
    // The action is triggered directly, showing it still works once the tree no longer has focus.
    find->trigger();
    EXPECT_EQ(windowFinds, 1);

    // The filter box fills the band above the header, which offers no grouping.
    EXPECT_EQ(viewer->GroupBox()->height(), ReportGroupBox::kFilterBandHeight);
    EXPECT_GT(viewer->QuickFilter()->width(), viewer->width() / 2);
    // The band above the header holds only the filter, so dropping a column onto it to group is
    // refused.
    EXPECT_FALSE(viewer->GroupBox()->acceptDrops());

    // The three columns use the whole width, Name and Value sharing what Type leaves.
    QHeaderView* header = viewer->Header();
    // Summing all three section widths checks that the columns fill the viewport with no gap and
    // no overflow.
    const int used = header->sectionSize(0) + header->sectionSize(1) + header->sectionSize(2);
    EXPECT_EQ(used, viewer->View()->viewport()->width());
    EXPECT_GT(header->sectionSize(0), 250);
    EXPECT_GT(header->sectionSize(1), 250);
    window.resize(1300, 400);
    // Processing events lets the new window width reach the header before the column sizes are
    // read.
    QApplication::processEvents();
    EXPECT_GT(header->sectionSize(1), 400) << "a wider pane widens the columns";
}

TEST(XmlJsonContent, StructuredSyntaxSuffixesGetTheirTree) {
    const struct {
        const char* type;
        bool xml;
        bool json;
    } cases[] = {
        {"application/json", false, true},
        {"application/problem+json; charset=utf-8", false, true},
        {"application/vnd.api+json", false, true},
        {"text/xml", true, false},
        {"application/rss+xml", true, false},
        {"application/atom+xml", true, false},
        {"text/html", false, false},
        {"application/jsonp", false, false},
    };
    // A +json or +xml suffix counts, parameters after the semicolon are ignored, and
    // application/jsonp is neither.
    for (const auto& c : cases) {
        const std::string header = Header(c.type);
        EXPECT_EQ(IsXmlContent(header), c.xml) << c.type;
        EXPECT_EQ(IsJsonContent(header), c.json) << c.type;
        // The Content view colours the same syntax.
        const int kind = GetSyntaxKind(header);
        // The syntax kind must agree with both predicates, so the Content view and the tree always
        // pick the same bodies.
        EXPECT_EQ(kind == SyntaxXml, c.xml) << c.type;
        EXPECT_EQ(kind == SyntaxJson, c.json) << c.type;
    }
}

TEST_F(XmlJsonTreeTest, EveryXmlAndJsonBodyOfTheCapturesBecomesATreeOrItsError) {
    // Captures are read from the shared data directory; an empty result fails the test instead of
    // passing with nothing checked.
    const auto har = LoadHarItems(std::string(TW_SHARED_DATA_DIR) + "/har");
    ASSERT_FALSE(har.empty());
    int trees = 0;
    for (const auto& item : har) {
        const std::string& h = item->ResponseHeader;
        const bool xml = IsXmlContent(h), json = IsJsonContent(h);
        // Bodies that are neither XML nor JSON, or that are empty, get no tree and are skipped.
        if ((!xml && !json) || item->ResponseContent.empty()) continue;
        SCOPED_TRACE(item->Url);
        if (xml)
            viewer.LoadXml(h, item->ResponseContent);
        else
            viewer.LoadJson(h, item->ResponseContent);
        // The same parse the Content tab uses decides between a tree and the error row.
        std::string printed;
        const std::string text = ContentToText(item->ResponseContent);
        // The printers' result is the reference: the tree must show an error row exactly when the
        // printer fails to parse.
        const bool parses =
            xml ? PrintXml(text, &printed, nullptr) : PrintJson(text, &printed, nullptr);
        ASSERT_FALSE(viewer.Root().Children.empty());
        // The first row is either the document's content or the single error row, so its type
        // alone tells the two outcomes apart.
        EXPECT_EQ(viewer.Root().Children[0]->Type != "Error", parses);
        if (parses) ++trees;
    }
    // At least two bodies must parse, so the loop cannot pass with every body ending in an error
    // row.
    EXPECT_GE(trees, 2) << "the captures hold XML and JSON documents";
}

}  // namespace
