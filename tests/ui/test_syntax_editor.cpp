// The syntax-highlighting text view: the syntax kind of real content types, the lexers and the
// fixed style table, the three view toggles kept in the profile, forced no-wrap for hex dumps, the
// context menu, the keys it takes from the main window, the find hook, large texts put in slice by
// slice, and what assistive technology reads of the view.
#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QTest>
#include <map>

#include "HttpHelpers.h"
#include "HttpItem.h"
#include "kit/theme.h"
#include "test_frame_support.h"
#include "test_item_har_source.h"
#include "views/SyntaxEditor.h"
#include "views/SyntaxKind.h"

namespace {

using B = QsciScintillaBase;

TEST(SyntaxKind, ContentTypesOfRealCapturesAndTheirVariants) {
    const struct {
        const char* header;
        int kind;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n", SyntaxHtml},
        {"HTTP/1.1 200 OK\r\ncontent-type: TEXT/HTML\r\n\r\n", SyntaxHtml},
        {"HTTP/1.1 200 OK\r\nContent-Type: text/css; charset=utf-8\r\n\r\n", SyntaxCss},
        {"HTTP/1.1 200 OK\r\nContent-Type: text/javascript; charset=utf-8\r\n\r\n",
         SyntaxJavaScript},
        {"HTTP/1.1 200 OK\r\nContent-Type: application/x-javascript\r\n\r\n", SyntaxJavaScript},
        {"HTTP/1.1 200 OK\r\nContent-Type: application/javascript; charset=UTF-8\r\n\r\n",
         SyntaxJavaScript},
        {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n", SyntaxJson},
        {"HTTP/1.1 200 OK\r\nContent-Type: Application/JSON;charset=utf-8\r\n\r\n", SyntaxJson},
        {"HTTP/1.1 200 OK\r\nContent-Type: text/xml;charset=UTF-8\r\n\r\n", SyntaxXml},
        {"HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\n\r\n", SyntaxXml},
        // Structured-syntax suffixes name the syntax of types no table lists.
        {"HTTP/1.1 400 Bad\r\nContent-Type: application/problem+json; charset=utf-8\r\n\r\n",
         SyntaxJson},
        {"HTTP/1.1 200 OK\r\nContent-Type: application/vnd.api+JSON\r\n\r\n", SyntaxJson},
        {"HTTP/1.1 200 OK\r\nContent-Type: application/atom+xml\r\n\r\n", SyntaxXml},
        {"HTTP/1.1 200 OK\r\nContent-Type: image/svg+xml\r\n\r\n", SyntaxXml},
        {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n", SyntaxPlain},
        {"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n\r\n", SyntaxPlain},
        {"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n", SyntaxPlain},
        {"HTTP/1.1 200 OK\r\nContent-Type: \r\n\r\n", SyntaxPlain},
        {"HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n", SyntaxPlain},
        {"", SyntaxPlain},
    };
    for (const auto& c : cases) EXPECT_EQ(GetSyntaxKind(c.header), c.kind) << c.header;
}

TEST(SyntaxKind, EveryKindOccursInTheSharedCapturesAndImagesArePlain) {
    const auto items = LoadHarItems(std::string(TW_SHARED_DATA_DIR) + "/har");
    ASSERT_FALSE(items.empty());
    std::map<int, int> counts;
    for (const auto& item : items) {
        const int kind = GetSyntaxKind(item->ResponseHeader);
        ++counts[kind];
        if (item->ResponseContentType.rfind("image/png", 0) == 0) {
            EXPECT_EQ(kind, SyntaxPlain);
        }
    }
    for (int kind = SyntaxHtml; kind <= SyntaxJson; ++kind) EXPECT_GT(counts[kind], 0) << kind;
}

// ---------------------------------------------------------------------------------------------

class EditorTest : public FrameTest {
protected:
    std::unique_ptr<CSyntaxEditor> MakeEditor() {
        auto editor = std::make_unique<CSyntaxEditor>();
        EXPECT_TRUE(editor->Create(nullptr, 1002));
        editor->resize(600, 400);
        return editor;
    }
    static long Send(CSyntaxEditor& e, unsigned int msg, unsigned long w = 0, long l = 0) {
        return e.Ctrl().SendScintilla(msg, w, l);
    }
    static std::string Text(CSyntaxEditor& e) {
        const long length = Send(e, B::SCI_GETLENGTH);
        std::string text(static_cast<size_t>(length) + 1, '\0');
        e.Ctrl().SendScintilla(B::SCI_GETTEXT, static_cast<unsigned long>(length + 1),
                               static_cast<void*>(text.data()));
        text.resize(static_cast<size_t>(length));
        return text;
    }
    static int StyleOf(CSyntaxEditor& e, const std::string& word) {
        const std::string text = Text(e);
        const size_t at = text.find(word);
        EXPECT_NE(at, std::string::npos) << word;
        Send(e, B::SCI_COLOURISE, 0, -1);
        return static_cast<int>(Send(e, B::SCI_GETSTYLEAT, at));
    }
    static QAction* MenuAction(QMenu& menu, int command) {
        for (QAction* a : menu.actions())
            if (a->data().toInt() == command) return a;
        return nullptr;
    }
};

TEST_F(EditorTest, LexerAndKeywordsFollowTheSyntaxKind) {
    auto editor = MakeEditor();
    const struct {
        int kind;
        const char* text;
        int lexer;
        const char* keyword;  // styled as a keyword by this kind's list, or null
        int keywordStyle;
    } cases[] = {
        {SyntaxPlain, "plain text", 1, nullptr, 0},
        {SyntaxHtml, "<html>\n<body class=\"x\">hi</body>\n</html>\n", 4, "body", 1},
        {SyntaxCss, "p {\n  background: red;\n  font-family: serif;\n}\n", 38, "background", 6},
        {SyntaxJavaScript, "function f() {\n  return 1;\n}\n", 3, "return", 5},
        {SyntaxXml, "<?xml version=\"1.0\"?>\n<a>\n  <b/>\n</a>\n", 5, nullptr, 0},
        {SyntaxJson, "{\n  \"return\": 1\n}\n", 3, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        editor->SetText(c.text, c.kind, false);
        EXPECT_EQ(Send(*editor, B::SCI_GETLEXER), c.lexer);
        EXPECT_EQ(Text(*editor), c.text);
        if (c.keyword) {
            EXPECT_EQ(StyleOf(*editor, c.keyword), c.keywordStyle);
        }
    }
    // "font-family" is in the CSS list as well; a property the list lacks is styled apart.
    editor->SetText("p {\n  font-family: serif;\n  zoomz: 1;\n}\n", SyntaxCss, false);
    EXPECT_EQ(StyleOf(*editor, "font-family"), 6);
    EXPECT_NE(StyleOf(*editor, "zoomz"), 6);
    // JSON uses the C-family lexer without its keywords: "return" is just a string there.
    editor->SetText("{\"a\": [1, 2], \"b\": return}\n", SyntaxJson, false);
    EXPECT_NE(StyleOf(*editor, "return"), 5);
    // An unknown kind keeps the null lexer.
    editor->SetText("x", 9, false);
    EXPECT_EQ(Send(*editor, B::SCI_GETLEXER), 1);
    editor->Clear();
    EXPECT_EQ(Send(*editor, B::SCI_GETLEXER), 1);
    EXPECT_EQ(Send(*editor, B::SCI_GETLENGTH), 0);
}

TEST_F(EditorTest, TextStopsAtTheFirstNulAndReadOnlyStaysOn) {
    auto editor = MakeEditor();
    Send(*editor, B::SCI_SETREADONLY, 1);
    // UTF-16 text passes the text test but shows only up to its first NUL.
    const char utf16[] = {'<', 0, 'a', 0, '>', 0, 0};
    editor->SetText(utf16, SyntaxHtml, false);
    EXPECT_EQ(Text(*editor), "<");
    editor->SetText("caf\xC3\xA9", SyntaxPlain, false);
    EXPECT_EQ(Text(*editor), "caf\xC3\xA9");
    EXPECT_EQ(Send(*editor, B::SCI_GETREADONLY), 1);
    editor->SetText(nullptr, SyntaxPlain, false);
    EXPECT_EQ(Text(*editor), "");
    editor->Clear();
    EXPECT_EQ(Send(*editor, B::SCI_GETREADONLY), 1);
}

TEST_F(EditorTest, StyleTableIsTheLightOneOnAWhitePageAndFollowsADarkTheme) {
    const QPalette saved = QApplication::palette();
    QPalette white = saved;
    white.setColor(QPalette::Base, Qt::white);
    white.setColor(QPalette::AlternateBase, QColor(0xF5, 0xF5, 0xF5));
    QApplication::setPalette(white);
    auto editor = MakeEditor();
    const struct {
        int style;
        long fore;
        long back;
    } cases[] = {{32, 0x000000, 0xFFFFFF},
                 {0, 0x000000, 0xFFFFFF},
                 {1, 0x008000, 0xFFFFFF},
                 {4, 0x808000, 0xFFFFFF},
                 {5, 0x800000, 0xFFFFFF},
                 {6, 0x800080, 0xFFFFFF},
                 {9, 0x000080, 0xFFFFFF},
                 {10, 0x008080, 0xFFFFFF},
                 {33, 0x333333, 0xFDFDFD},
                 {37, 0xAAAAAA, 0xFFFFFF},
                 // Styles the table does not name (embedded script of HTML) take the page's
                 // colours, not the desktop palette's.
                 {40, 0x000000, 0xFFFFFF},
                 {46, 0x000000, 0xFFFFFF}};
    for (const auto& c : cases) {
        EXPECT_EQ(Send(*editor, B::SCI_STYLEGETFORE, c.style), c.fore) << c.style;
        EXPECT_EQ(Send(*editor, B::SCI_STYLEGETBACK, c.style), c.back) << c.style;
    }
    EXPECT_EQ(Send(*editor, B::SCI_STYLEGETBOLD, 5), 1);
    EXPECT_EQ(Send(*editor, B::SCI_STYLEGETSIZE, 33), 10);
    EXPECT_EQ(Send(*editor, B::SCI_GETCODEPAGE), 65001);
    EXPECT_EQ(Send(*editor, B::SCI_MARKERSYMBOLDEFINED, 30), 12);
    EXPECT_EQ(Send(*editor, B::SCI_GETMARGINMASKN, 1), static_cast<long>(int(0xFE000000)));

    // A switch to a dark theme, with the editor already open (the frame hands its new palette
    // down to every pane): the page takes the theme's pane colour and every text style reads on
    // it.
    QPalette dark;
    const QColor page(0x2D, 0x2D, 0x2D);
    dark.setColor(QPalette::Base, page);
    dark.setColor(QPalette::AlternateBase, page.lighter(115));
    dark.setColor(QPalette::Text, QColor(0xF0, 0xF0, 0xF0));
    dark.setColor(QPalette::Window, QColor(0x44, 0x44, 0x44));
    editor->setPalette(dark);
    const auto colour = [](long c) { return FromColorRef(static_cast<int32_t>(c)); };
    for (const auto& c : cases) {
        if (c.style == 33 || c.style == 37) continue;  // the margin and the indent guides
        EXPECT_EQ(colour(Send(*editor, B::SCI_STYLEGETBACK, c.style)), page) << c.style;
        EXPECT_GE(ContrastRatio(colour(Send(*editor, B::SCI_STYLEGETFORE, c.style)), page),
                  kReadableContrast)
            << c.style;
    }
    // And back to the white page.
    editor->setPalette(white);
    for (const auto& c : cases)
        EXPECT_EQ(Send(*editor, B::SCI_STYLEGETFORE, c.style), c.fore) << c.style;
    QApplication::setPalette(saved);
}

TEST_F(EditorTest, ViewTogglesPersistAcrossANewEditor) {
    {
        auto editor = MakeEditor();  // an empty profile: no wrap, line numbers, folding
        EXPECT_EQ(Send(*editor, B::SCI_GETWRAPMODE), 0);
        EXPECT_GT(Send(*editor, B::SCI_GETMARGINWIDTHN, 0), 0);
        EXPECT_EQ(Send(*editor, B::SCI_GETMARGINWIDTHN, 1), 16);
        editor->OnCommand(CSyntaxEditor::CmdWrapText);
        editor->OnCommand(CSyntaxEditor::CmdLineNumbers);
        editor->OnCommand(CSyntaxEditor::CmdCodeFolding);
    }
    QSettings profile;
    EXPECT_EQ(profile.value("Settings/WrapMode").toInt(), 1);
    EXPECT_EQ(profile.value("Settings/LineNumbers").toInt(), 0);
    EXPECT_EQ(profile.value("Settings/FoldMargin").toInt(), 0);
    {
        auto editor = MakeEditor();
        EXPECT_EQ(Send(*editor, B::SCI_GETWRAPMODE), 2);
        EXPECT_EQ(Send(*editor, B::SCI_GETMARGINWIDTHN, 0), 0);
        EXPECT_EQ(Send(*editor, B::SCI_GETMARGINWIDTHN, 1), 0);
        editor->SetText("a\nb\n", SyntaxPlain, false);
        EXPECT_EQ(Send(*editor, B::SCI_GETMARGINWIDTHN, 0), 0) << "off stays off with text";
        editor->OnCommand(CSyntaxEditor::CmdWrapText);
        editor->OnCommand(CSyntaxEditor::CmdLineNumbers);
        editor->OnCommand(CSyntaxEditor::CmdCodeFolding);
    }
    auto editor = MakeEditor();
    EXPECT_EQ(Send(*editor, B::SCI_GETWRAPMODE), 0);
    EXPECT_GT(Send(*editor, B::SCI_GETMARGINWIDTHN, 0), 0);
    EXPECT_EQ(Send(*editor, B::SCI_GETMARGINWIDTHN, 1), 16);
}

TEST_F(EditorTest, LineNumberMarginFitsTheLineCountAndWidens) {
    auto editor = MakeEditor();
    auto expected = [&](const char* sample) {
        return editor->Ctrl().SendScintilla(B::SCI_TEXTWIDTH, static_cast<uintptr_t>(33), sample);
    };
    editor->SetText("1\n2\n3\n4\n", SyntaxPlain, false);
    EXPECT_EQ(Send(*editor, B::SCI_GETMARGINWIDTHN, 0), expected("_5"));
    std::string many;
    for (int i = 0; i < 12345; ++i) many += "line\n";
    editor->SetText(many.c_str(), SyntaxPlain, false);
    EXPECT_EQ(Send(*editor, B::SCI_GETMARGINWIDTHN, 0), expected("_12346"));
    EXPECT_GT(expected("_12346"), expected("_5"));
}

TEST_F(EditorTest, HexContentForcesWrapOffAndTheNextTextRestoresTheChoice) {
    auto editor = MakeEditor();
    editor->SetWrapMode(true);
    editor->SetText("00000000  1B 45 4C 46", SyntaxPlain, true);
    EXPECT_EQ(Send(*editor, B::SCI_GETWRAPMODE), 0);
    {
        std::unique_ptr<QMenu> menu(editor->CreateContextMenu());
        QAction* wrap = MenuAction(*menu, CSyntaxEditor::CmdWrapText);
        ASSERT_NE(wrap, nullptr);
        EXPECT_FALSE(wrap->isEnabled());
        EXPECT_FALSE(wrap->isChecked());
    }
    EXPECT_EQ(QSettings().value("Settings/WrapMode").toInt(), 1) << "the user's choice stays";
    editor->SetText("{}", SyntaxJson, false);
    EXPECT_EQ(Send(*editor, B::SCI_GETWRAPMODE), 2);
    EXPECT_EQ(editor->ForcedNoWrap, 0);

    // Ctrl+W while wrapping is forced off switches it on and writes the choice.
    editor->SetWrapMode(false);
    editor->SetText("00000000  00", SyntaxPlain, true);
    editor->show();
    editor->Ctrl().setFocus();
    QTest::keyClick(&editor->Ctrl(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(Send(*editor, B::SCI_GETWRAPMODE), 2);
    EXPECT_EQ(QSettings().value("Settings/WrapMode").toInt(), 1);
    // The next text keeps what the user chose last, as the profile does.
    editor->SetText("{}", SyntaxJson, false);
    EXPECT_EQ(Send(*editor, B::SCI_GETWRAPMODE), 2);
}

TEST_F(EditorTest, ContextMenuFollowsSelectionReadOnlyAndMargins) {
    auto editor = MakeEditor();
    editor->SetText("alpha beta", SyntaxPlain, false);
    std::unique_ptr<QMenu> menu(editor->CreateContextMenu());
    const int order[] = {57636, 32788, 57634, 57637, 32806, 32787, 32789, 32790};
    std::vector<int> shown;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) shown.push_back(a->data().toInt());
    EXPECT_EQ(shown, std::vector<int>(std::begin(order), std::end(order)));
    EXPECT_EQ(MenuAction(*menu, 57636)->text(), "Find\tCtrl+F");
    EXPECT_FALSE(MenuAction(*menu, CSyntaxEditor::CmdCopy)->isEnabled()) << "nothing selected";
    EXPECT_TRUE(MenuAction(*menu, CSyntaxEditor::CmdPaste)->isEnabled());
    EXPECT_TRUE(MenuAction(*menu, CSyntaxEditor::CmdLineNumbers)->isChecked());
    EXPECT_TRUE(MenuAction(*menu, CSyntaxEditor::CmdCodeFolding)->isChecked());

    Send(*editor, B::SCI_SETREADONLY, 1);
    Send(*editor, B::SCI_SETSEL, 6, 10);
    EXPECT_EQ(editor->Ctrl().GetSelText(), "beta");
    menu.reset(editor->CreateContextMenu());
    EXPECT_TRUE(MenuAction(*menu, CSyntaxEditor::CmdCopy)->isEnabled());
    EXPECT_FALSE(MenuAction(*menu, CSyntaxEditor::CmdPaste)->isEnabled());

    // Select All through the menu's command.
    MenuAction(*menu, CSyntaxEditor::CmdSelectAll)->trigger();
    EXPECT_EQ(editor->Ctrl().GetSelText(), "alpha beta");
}

TEST_F(EditorTest, FindHookSearchesBothWaysWithCaseAndWholeWord) {
    auto editor = MakeEditor();
    CScintillaCtrl& s = editor->Ctrl();
    auto selection = [&] {
        return std::make_pair(Send(*editor, B::SCI_GETSELECTIONSTART),
                              Send(*editor, B::SCI_GETSELECTIONEND));
    };
    using Sel = std::pair<long, long>;
    editor->SetText("abab my app.js apple App", SyntaxPlain, false);
    // From the top: the hit at the very start and the one right after it are both found.
    ASSERT_TRUE(s.FindDown("ab", 0));
    EXPECT_EQ(selection(), Sel(0, 2));
    EXPECT_EQ(Send(*editor, B::SCI_GETCURRENTPOS), 2);
    ASSERT_TRUE(s.FindDown("ab", 0));
    EXPECT_EQ(selection(), Sel(2, 4));
    EXPECT_FALSE(s.FindDown("ab", 0));
    EXPECT_EQ(selection(), Sel(2, 4)) << "no hit changes nothing";
    ASSERT_TRUE(s.FindUp("ab", 0));
    EXPECT_EQ(selection(), Sel(0, 2));
    EXPECT_FALSE(s.FindUp("ab", 0)) << "Up from the start finds nothing";

    // Whole word: "app" in "my app.js", not in "apple"; match case tells "App" from "app".
    Send(*editor, B::SCI_GOTOPOS, 5);
    ASSERT_TRUE(s.FindDown("app", CScintillaCtrl::kWholeWord));
    EXPECT_EQ(selection(), Sel(8, 11));
    ASSERT_TRUE(s.FindDown("app", CScintillaCtrl::kWholeWord));
    EXPECT_EQ(selection(), Sel(21, 24)) << "without match case App is a hit";
    Send(*editor, B::SCI_GOTOPOS, 12);
    EXPECT_FALSE(s.FindDown("app", CScintillaCtrl::kWholeWord | CScintillaCtrl::kMatchCase));
    ASSERT_TRUE(s.FindDown("App", CScintillaCtrl::kMatchCase));
    EXPECT_EQ(selection(), Sel(21, 24));
    ASSERT_TRUE(s.FindUp("app", CScintillaCtrl::kMatchCase));
    EXPECT_EQ(selection(), Sel(15, 18));
    EXPECT_FALSE(s.FindDown("", 0));
    EXPECT_FALSE(s.FindDown("zzz", 0));
    EXPECT_EQ(selection(), Sel(15, 18));
}

// A Find dialog that records what the editor asks of it.
class FakeFindDialog final : public QWidget, public IFindTextDialog {
public:
    explicit FakeFindDialog(QWidget* parent) : QWidget(parent) {}
    void Open() override { ++opens; }
    bool HasText() const override { return !text.empty(); }
    void FindAgain() override { ++repeats; }
    int opens = 0, repeats = 0;
    std::string text;
};

TEST_F(EditorTest, EditorKeysWinOverTheMainWindowsShortcuts) {
    FakeFindDialog* dialog = nullptr;
    CSyntaxEditor::SetFindTextDialogFactory([&](CScintillaCtrl&, QWidget* parent) {
        dialog = new FakeFindDialog(parent);
        return dialog;
    });
    QMainWindow window;
    int frameCommands = 0;
    for (const char* keys : {"Ctrl+F", "F3", "Ctrl+W"}) {
        auto* action = new QAction(&window);
        action->setShortcut(QKeySequence(keys));
        QObject::connect(action, &QAction::triggered, [&] { ++frameCommands; });
        window.addAction(action);
    }
    auto* editor = new CSyntaxEditor();
    ASSERT_TRUE(editor->Create(&window, 1002));
    window.setCentralWidget(editor);
    editor->SetText("find me", SyntaxPlain, false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    editor->Ctrl().setFocus();
    QTest::keyClick(&editor->Ctrl(), Qt::Key_F3);  // no dialog yet: F3 opens it
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->opens, 1);
    QTest::keyClick(&editor->Ctrl(), Qt::Key_F3);  // a dialog without text: opens again
    EXPECT_EQ(dialog->opens, 2);
    dialog->text = "me";
    QTest::keyClick(&editor->Ctrl(), Qt::Key_F3);
    EXPECT_EQ(dialog->repeats, 1);
    QTest::keyClick(&editor->Ctrl(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(dialog->opens, 3);
    QTest::keyClick(&editor->Ctrl(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(Send(*editor, B::SCI_GETWRAPMODE), 2);
    EXPECT_EQ(frameCommands, 0);
    CSyntaxEditor::SetFindTextDialogFactory(nullptr);
}

TEST_F(EditorTest, LargeTextsAreShownUncolouredAndUnwrappedWithANote) {
    auto editor = MakeEditor();
    editor->show();
    editor->SetWrapMode(true);
    auto* note = editor->findChild<QLabel*>("SyntaxEditorNote");
    ASSERT_NE(note, nullptr);
    const struct {
        const char* name;
        size_t size;
        bool coloured;
        bool wrapped;
        const char* says;  // part of the note, or null for none
    } cases[] = {
        {"small", 100, true, true, nullptr},
        {"at the wrap limit", CSyntaxEditor::kWrapLimit, true, true, nullptr},
        {"over the wrap limit", CSyntaxEditor::kWrapLimit + 1, true, false, "without wrapping"},
        {"at the lexer limit", CSyntaxEditor::kLexerLimit, true, false, "without wrapping"},
        {"over the lexer limit", CSyntaxEditor::kLexerLimit + 1, false, false,
         "without syntax colouring and without wrapping"},
        {"small again", 100, true, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "<html>\n";
        text.resize(c.size, 'x');
        editor->SetText(text.c_str(), SyntaxHtml, false);
        EXPECT_EQ(Send(*editor, B::SCI_GETLENGTH), static_cast<long>(c.size)) << "nothing cut";
        EXPECT_EQ(Send(*editor, B::SCI_GETLEXER), c.coloured ? 4 : 1);
        EXPECT_EQ(editor->LexerSkipped(), !c.coloured);
        EXPECT_EQ(Send(*editor, B::SCI_GETWRAPMODE), c.wrapped ? 2 : 0);
        // A wrapped text keeps every line's layout, about nine bytes a byte: an unwrapped one of
        // megabytes only those of a screen.
        EXPECT_EQ(Send(*editor, B::SCI_GETLAYOUTCACHE),
                  c.wrapped ? B::SC_CACHE_DOCUMENT : B::SC_CACHE_PAGE);
        EXPECT_EQ(note->isVisible(), c.says != nullptr);
        if (c.says) {
            EXPECT_TRUE(note->text().contains(c.says)) << note->text().toStdString();
        }
        // The note sits above the text and takes no room when it is hidden.
        EXPECT_EQ(editor->Ctrl().geometry().top() > 0, c.says != nullptr);
    }
    EXPECT_EQ(QSettings().value("Settings/WrapMode").toInt(), 1) << "the user's choice stays";
    // Without wrapping chosen, a large text needs no note about it.
    editor->SetWrapMode(false);
    std::string text(CSyntaxEditor::kWrapLimit + 1, 'x');
    editor->SetText(text.c_str(), SyntaxPlain, false);
    EXPECT_FALSE(note->isVisible());
    // Wrapping switched on for it (Ctrl+W) wraps it, and still keeps only a screen of layouts.
    editor->SetWrapMode(true);
    EXPECT_EQ(Send(*editor, B::SCI_GETWRAPMODE), 2);
    EXPECT_EQ(Send(*editor, B::SCI_GETLAYOUTCACHE), B::SC_CACHE_PAGE);
    editor->SetText("small", SyntaxPlain, false);
    EXPECT_EQ(Send(*editor, B::SCI_GETLAYOUTCACHE), B::SC_CACHE_DOCUMENT);
    editor->SetWrapMode(false);
    EXPECT_EQ(Send(*editor, B::SCI_GETLAYOUTCACHE), B::SC_CACHE_PAGE);
}

// ---------------------------------------------------------------------------------------------

// Moves the slice size for one test: small slices make a mid-size text go in over many turns.
class SliceSize {
public:
    explicit SliceSize(size_t bytes) { CSyntaxEditor::SetSliceSize(bytes, bytes); }
    ~SliceSize() {
        CSyntaxEditor::SetSliceSize(CSyntaxEditor::kSliceSize, CSyntaxEditor::kWrappedSliceSize);
    }
};

class SlicedTextTest : public EditorTest {
protected:
    // Turns of the event loop until the whole text is in and coloured, and no input waits for
    // it; false if that never happens.
    static bool SettleWholeAndColoured(CSyntaxEditor& e) {
        for (int turn = 0; turn < 100000; ++turn) {
            if (!e.HasPendingText() && !e.Ctrl().HasHeldInput() &&
                Send(e, B::SCI_GETENDSTYLED) >= Send(e, B::SCI_GETLENGTH))
                return true;
            QCoreApplication::processEvents();
        }
        return false;
    }
    static std::string Styles(CSyntaxEditor& e) {
        std::string styles(static_cast<size_t>(Send(e, B::SCI_GETLENGTH)), '\0');
        for (size_t i = 0; i < styles.size(); ++i)
            styles[i] = static_cast<char>(Send(e, B::SCI_GETSTYLEAT, i));
        return styles;
    }
    static std::vector<long> FoldLevels(CSyntaxEditor& e) {
        std::vector<long> levels(static_cast<size_t>(Send(e, B::SCI_GETLINECOUNT)));
        for (size_t line = 0; line < levels.size(); ++line)
            levels[line] = Send(e, B::SCI_GETFOLDLEVEL, line);
        return levels;
    }
    // Real bodies of one syntax kind from the shared captures, up to about limit bytes.
    static std::string RealBodies(int kind, size_t limit) {
        std::string text;
        for (const auto& item : LoadHarItems(std::string(TW_SHARED_DATA_DIR) + "/har")) {
            if (text.size() >= limit) break;
            if (GetSyntaxKind(item->ResponseHeader) != kind) continue;
            if (!IsTextContent(item->ResponseContent)) continue;
            text += ContentToText(item->ResponseContent);
            text += "\n";
        }
        text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
        return text;
    }
};

TEST_F(SlicedTextTest, RealBodiesShownInSlicesEndUpWholeAndColouredAsAtOnce) {
    for (int kind = SyntaxHtml; kind <= SyntaxJson; ++kind) {
        SCOPED_TRACE(kind);
        const std::string text = RealBodies(kind, 300 * 1024);
        ASSERT_GT(text.size(), 4u * 1024) << "too little of this kind to slice";

        auto whole = MakeEditor();
        {
            SliceSize once(SIZE_MAX);
            whole->SetText(text, kind, false);
        }
        ASSERT_FALSE(whole->HasPendingText());
        Send(*whole, B::SCI_COLOURISE, 0, -1);

        // Slices of 4 KB, coloured while shown, as the window colours them: what is on screen
        // at once, the rest when idle. Once with the view at the top, once following the end
        // of the text as it grows, and once wrapped; the last two colour every slice up to its
        // end before the next.
        enum { kAtTop, kFollowingTheEnd, kWrapped };
        for (const int variant : {kAtTop, kFollowingTheEnd, kWrapped}) {
            const bool followEnd = variant == kFollowingTheEnd;
            SCOPED_TRACE(variant == kAtTop ? "view at the top"
                         : followEnd       ? "view at the end"
                                           : "wrapped");
            auto sliced = MakeEditor();
            sliced->show();
            sliced->SetWrapMode(variant == kWrapped);
            SliceSize small(4096);
            sliced->SetText(text, kind, false);
            EXPECT_TRUE(sliced->HasPendingText()) << "the test would not see any slicing";
            EXPECT_LT(Send(*sliced, B::SCI_GETLENGTH), static_cast<long>(text.size()));
            while (followEnd && sliced->HasPendingText()) {
                Send(*sliced, B::SCI_DOCUMENTEND);
                sliced->repaint();
                QCoreApplication::processEvents();
            }
            ASSERT_TRUE(SettleWholeAndColoured(*sliced));
            EXPECT_EQ(Text(*sliced), text) << "byte-exact";
            EXPECT_EQ(Styles(*sliced), Styles(*whole));
            EXPECT_EQ(FoldLevels(*sliced), FoldLevels(*whole));
            EXPECT_EQ(Send(*sliced, B::SCI_GETLEXER), Send(*whole, B::SCI_GETLEXER));
        }
    }
}

// Scintilla wraps every line before the caret when it moves, and the lines it has not wrapped
// yet when the window is idle in runs that can hold most of the text: a text shown wrapped is
// wrapped slice by slice as it goes in, so that a key, a search or an idle turn never has the
// whole of it left to measure in one turn.
TEST_F(SlicedTextTest, AWrappedTextIsWrappedAsItGoesInAndEndsAsIfWrappedAtOnce) {
    // Short lines that wrap several times in the view: Scintilla's own idle wrapping, left to
    // itself, gets through a run of about a hundred lines a turn, far fewer than a slice holds.
    std::string text;
    for (int line = 0; text.size() < CSyntaxEditor::kWrapLimit - 200; ++line)
        text += "<p class=\"line\">" + std::string(40 + line % 100, 'w') + " " +
                std::to_string(line) + " words to wrap in a narrow view</p>\n";
    const auto wrapped = [this] {
        auto editor = MakeEditor();
        editor->resize(400, 300);
        editor->SetWrapMode(true);
        editor->show();
        QCoreApplication::processEvents();
        return editor;
    };
    // The display line each line starts on, as Scintilla has wrapped them so far.
    const auto displayLines = [](CSyntaxEditor& e) {
        std::vector<long> lines(static_cast<size_t>(Send(e, B::SCI_GETLINECOUNT)));
        for (size_t line = 0; line < lines.size(); ++line)
            lines[line] = Send(e, B::SCI_VISIBLEFROMDOCLINE, line);
        return lines;
    };
    auto whole = wrapped();
    {
        SliceSize once(SIZE_MAX);
        whole->SetText(text, SyntaxHtml, false);
    }
    ASSERT_TRUE(SettleWholeAndColoured(*whole));
    // Every line wrapped at once, as a jump to the end wraps them, at the width the view keeps
    // once its scroll bar is shown.
    Send(*whole, B::SCI_ENSUREVISIBLE,
         static_cast<unsigned long>(Send(*whole, B::SCI_GETLINECOUNT) - 1));
    const std::vector<long> wholeLines = displayLines(*whole);
    ASSERT_GT(wholeLines.back(), static_cast<long>(wholeLines.size()) * 2) << "the lines must wrap";

    auto sliced = wrapped();
    sliced->SetText(text, SyntaxHtml, false);
    ASSERT_TRUE(sliced->HasPendingText()) << "a wrapped text at the limit goes in over turns";
    int turns = 0;
    while (sliced->HasPendingText()) {
        QCoreApplication::processEvents();
        ++turns;
        // The lines in so far start on the display lines they start on in the text wrapped at
        // once: none is left for a key or an idle turn to wrap.
        const std::vector<long> lines = displayLines(*sliced);
        ASSERT_TRUE(std::equal(lines.begin(), lines.end(), wholeLines.begin())) << "turn " << turns;
    }
    EXPECT_GT(turns, 4) << "slices of about " << CSyntaxEditor::kWrappedSliceSize;
    EXPECT_EQ(displayLines(*sliced), wholeLines);
    sliced->Ctrl().setFocus();
    QTest::keyClick(&sliced->Ctrl(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Send(*sliced, B::SCI_GETCURRENTPOS), static_cast<long>(text.size()));
}

// Without a lexer, a line over a kilobyte is styled in runs of word bytes and runs of the rest, so
// that Scintilla measures its short, repeating segments once instead of the whole line afresh. The
// runs must look exactly as the text around them, split no character, and leave short lines,
// the text and an editable view's undo as they were.
class LongLineTest : public SlicedTextTest {
protected:
    static bool IsWordByte(unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_' || c >= 0x80;
    }
    // Checks every byte's style: 0 in short lines, and in lines over a kilobyte 0 for word bytes
    // and one other style for the rest.
    static void ExpectRunStyles(CSyntaxEditor& e, const std::string& text) {
        ASSERT_EQ(Text(e), text) << "byte-exact";
        const std::string styles = Styles(e);
        int other = -1;
        for (size_t start = 0; start < text.size();) {
            const size_t newline = text.find('\n', start);
            const size_t end = newline == std::string::npos ? text.size() : newline + 1;
            const bool longLine = end - start > 1024;
            for (size_t i = start; i < end; ++i) {
                const int style = static_cast<unsigned char>(styles[i]);
                if (!longLine || IsWordByte(static_cast<unsigned char>(text[i]))) {
                    ASSERT_EQ(style, 0) << "byte " << i;
                } else {
                    if (other < 0) other = style;
                    ASSERT_NE(style, 0) << "byte " << i;
                    ASSERT_EQ(style, other) << "byte " << i;
                }
            }
            start = end;
        }
        ASSERT_GT(other, 0) << "the test text must hold a long line";
        // Every attribute that changes the look, in the current theme.
        for (const unsigned int get :
             {B::SCI_STYLEGETFORE, B::SCI_STYLEGETBACK, B::SCI_STYLEGETSIZE, B::SCI_STYLEGETBOLD,
              B::SCI_STYLEGETWEIGHT, B::SCI_STYLEGETITALIC, B::SCI_STYLEGETUNDERLINE,
              B::SCI_STYLEGETEOLFILLED, B::SCI_STYLEGETCASE, B::SCI_STYLEGETVISIBLE,
              B::SCI_STYLEGETCHARACTERSET})
            EXPECT_EQ(Send(e, get, static_cast<unsigned long>(other)), Send(e, get, 0)) << get;
        const auto font = [&e](int style) {
            std::string name(64, '\0');
            e.Ctrl().SendScintilla(B::SCI_STYLEGETFONT, static_cast<unsigned long>(style),
                                   static_cast<void*>(name.data()));
            return std::string(name.c_str());
        };
        EXPECT_EQ(font(other), font(0));
    }
    static std::string MinifiedText() {
        // Minified rules with two- and three-byte characters, a long line ending in CRLF, short
        // lines around it, and a long last line without a line end.
        std::string longLine;
        while (longLine.size() < 6 * 1024)
            longLine +=
                ".nav-item>a{color:#fff;margin:0 "
                "auto}.caf\xC3\xA9:before{content:\"\xE2\x82\xAC\"}";
        return "/* short {a:b} */\n" + longLine + "\r\nshort again {c:d}\n\n" + longLine;
    }
};

TEST_F(LongLineTest, ShownInSlicesAtOnceOrOverTheLexerLimit) {
    const std::string text = MinifiedText();
    const struct {
        const char* name;
        int kind;
        size_t slice;
        size_t lexerLimit;
    } cases[] = {
        {"plain text at once", SyntaxPlain, SIZE_MAX, CSyntaxEditor::kLexerLimit},
        {"plain text in slices", SyntaxPlain, 2048, CSyntaxEditor::kLexerLimit},
        {"CSS over the lexer limit, in slices", SyntaxCss, 2048, 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SliceSize slices(c.slice);
        CSyntaxEditor::SetSizeLimits(c.lexerLimit, CSyntaxEditor::kWrapLimit);
        auto editor = MakeEditor();
        editor->show();
        editor->SetText(text, c.kind, false);
        CSyntaxEditor::SetSizeLimits(CSyntaxEditor::kLexerLimit, CSyntaxEditor::kWrapLimit);
        ASSERT_TRUE(SettleWholeAndColoured(*editor));
        ExpectRunStyles(*editor, text);
        // A theme switch sets the style table again; the runs still look the same.
        QPalette dark;
        dark.setColor(QPalette::Base, QColor(0x2D, 0x2D, 0x2D));
        dark.setColor(QPalette::Window, QColor(0x44, 0x44, 0x44));
        editor->setPalette(dark);
        ExpectRunStyles(*editor, text);
    }
}

TEST_F(LongLineTest, AnEditableViewTakesTypingIntoALongLineAndKeepsItsUndo) {
    auto editor = MakeEditor();
    editor->show();
    std::string text = MinifiedText();
    editor->SetText(text, SyntaxPlain, false);
    ASSERT_TRUE(SettleWholeAndColoured(*editor));
    const int other = static_cast<int>(Send(*editor, B::SCI_GETSTYLEAT, text.find("{color")));
    ASSERT_NE(other, 0) << "the long line must be styled in runs";
    const size_t at = text.find("margin");
    Send(*editor, B::SCI_GOTOPOS, static_cast<unsigned long>(at));
    editor->Ctrl().setFocus();
    QTest::keyClicks(&editor->Ctrl(), "{x:y}");
    text.insert(at, "{x:y}");
    ASSERT_TRUE(SettleWholeAndColoured(*editor));
    EXPECT_EQ(Text(*editor), text);
    EXPECT_EQ(Send(*editor, B::SCI_CANUNDO), 1);
    // The null lexer puts what it styles again in style 0; every byte keeps the one look.
    for (const char style : Styles(*editor))
        ASSERT_TRUE(style == 0 || style == other) << int(style);
    Send(*editor, B::SCI_UNDO);
    EXPECT_EQ(Text(*editor), MinifiedText());
}

TEST_F(SlicedTextTest, ANewTextOrClearDropsTheSlicesLeftOfTheOldOne) {
    SliceSize small(4096);
    auto editor = MakeEditor();
    editor->show();
    std::string first;
    while (first.size() < 200 * 1024) first += "first body line\n";
    std::string second;
    while (second.size() < 50 * 1024) second += "second body line\n";

    editor->SetText(first, SyntaxPlain, false);
    QCoreApplication::processEvents();
    ASSERT_TRUE(editor->HasPendingText()) << "the first text must still be going in";
    editor->SetText(second, SyntaxPlain, false);
    ASSERT_TRUE(SettleWholeAndColoured(*editor));
    EXPECT_EQ(Text(*editor), second) << "nothing of the first text follows the second";

    editor->SetText(first, SyntaxHtml, false);
    ASSERT_TRUE(editor->HasPendingText());
    editor->Clear();
    EXPECT_FALSE(editor->HasPendingText());
    for (int turn = 0; turn < 10; ++turn) QCoreApplication::processEvents();
    EXPECT_EQ(Send(*editor, B::SCI_GETLENGTH), 0);
}

TEST_F(SlicedTextTest, KeysSearchAndCommandsSeeTheWholeText) {
    SliceSize small(4096);
    auto editor = MakeEditor();
    editor->show();
    Send(*editor, B::SCI_SETREADONLY, 1);
    std::string text;
    while (text.size() < 100 * 1024) text += "caf\xC3\xA9 line\r\n";
    text += "last words\r\n";

    // Ctrl+A and Ctrl+C, Scintilla's own keys: the clipboard gets the whole text, byte-exact.
    editor->SetText(text, SyntaxPlain, false);
    ASSERT_TRUE(editor->HasPendingText());
    editor->Ctrl().setFocus();
    QApplication::clipboard()->clear();
    QTest::keyClick(&editor->Ctrl(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&editor->Ctrl(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(SettleWholeAndColoured(*editor));
    EXPECT_EQ(Send(*editor, B::SCI_GETSELECTIONEND), static_cast<long>(text.size()));
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), text);

    // The find hook, as the Find dialog calls it: the search waits for the rest as keys do,
    // then finds what only the whole text holds.
    editor->SetText(text, SyntaxPlain, false);
    ASSERT_TRUE(editor->HasPendingText());
    EXPECT_FALSE(editor->Ctrl().FindDown("last words", 0)) << "searched before the text was in";
    EXPECT_TRUE(editor->HasPendingText()) << "the search put the rest of the text in at once";
    ASSERT_TRUE(SettleWholeAndColoured(*editor));
    EXPECT_EQ(editor->Ctrl().GetSelText(), "last words");

    // The context menu's commands wait for the rest as keys do, rather than put it in at once.
    editor->SetText(text, SyntaxPlain, false);
    ASSERT_TRUE(editor->HasPendingText());
    editor->OnCommand(CSyntaxEditor::CmdSelectAll);
    EXPECT_TRUE(editor->HasPendingText());
    ASSERT_TRUE(SettleWholeAndColoured(*editor));
    EXPECT_EQ(Send(*editor, B::SCI_GETSELECTIONEND), static_cast<long>(text.size()));
    EXPECT_EQ(Send(*editor, B::SCI_GETREADONLY), 1) << "read-only stays on through the slices";
    EXPECT_EQ(Send(*editor, B::SCI_CANUNDO), 0) << "a shown text is not an edit to take back";
}

// Wrapping switched on leaves every line of the text shown to be wrapped, all at once for the
// next key that moves the caret far: a large text goes in again in wrapped slices, and the user's
// place in it comes back.
TEST_F(SlicedTextTest, WrappingSwitchedOnPutsALargeTextInAgainWrappedAndKeepsThePlace) {
    auto editor = MakeEditor();
    editor->show();
    Send(*editor, B::SCI_SETREADONLY, 1);
    editor->SetWrapMode(false);
    std::string text;
    for (int line = 0; text.size() < 200 * 1024; ++line)
        text += "line " + std::to_string(line) + " " + std::string(60 + line % 90, 'w') + "\n";
    text += "last words";
    CScintillaCtrl& ctrl = editor->Ctrl();
    ctrl.setFocus();

    // A selection in the middle of the text, and the view scrolled to a line of its own.
    editor->SetText(text, SyntaxPlain, false);
    ASSERT_TRUE(SettleWholeAndColoured(*editor));
    const long anchor = static_cast<long>(text.find("line 1500 "));
    const long caret = anchor + 9;
    Send(*editor, B::SCI_SETSEL, static_cast<unsigned long>(anchor), caret);
    Send(*editor, B::SCI_SETFIRSTVISIBLELINE, 1400);
    QTest::keyClick(&ctrl, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(Send(*editor, B::SCI_GETWRAPMODE), 2);
    EXPECT_TRUE(editor->HasPendingText()) << "the text was left to be wrapped whole";
    ASSERT_TRUE(SettleWholeAndColoured(*editor));
    EXPECT_EQ(Text(*editor), text) << "byte-exact";
    EXPECT_EQ(ctrl.GetSelText(), "line 1500");
    EXPECT_EQ(Send(*editor, B::SCI_DOCLINEFROMVISIBLE,
                   static_cast<unsigned long>(Send(*editor, B::SCI_GETFIRSTVISIBLELINE))),
              1400);
    EXPECT_EQ(Send(*editor, B::SCI_CANUNDO), 0);

    // Ctrl+W and Ctrl+End while the text is still going in: the jump waits for the text put in
    // again, and lands at its very end.
    QTest::keyClick(&ctrl, Qt::Key_W, Qt::ControlModifier);
    ASSERT_EQ(Send(*editor, B::SCI_GETWRAPMODE), 0);
    {
        SliceSize small(4096);
        editor->SetText(text, SyntaxPlain, false);
    }
    ASSERT_TRUE(editor->HasPendingText());
    QTest::keyClick(&ctrl, Qt::Key_W, Qt::ControlModifier);
    QTest::keyClick(&ctrl, Qt::Key_End, Qt::ControlModifier);
    ASSERT_TRUE(SettleWholeAndColoured(*editor));
    EXPECT_EQ(Send(*editor, B::SCI_GETWRAPMODE), 2);
    EXPECT_EQ(Send(*editor, B::SCI_GETCURRENTPOS), static_cast<long>(text.size()));
    EXPECT_EQ(Text(*editor), text);
}

// Widened on the way, the margin would move the text sideways while the user reads it, and make
// Scintilla lay the screen out again.
TEST_F(SlicedTextTest, TheLineNumberMarginIsAsWideAsTheWholeTextNeedsFromItsFirstSlice) {
    std::string text;
    for (int line = 0; line < 20000; ++line) text += "x\n";
    auto whole = MakeEditor();
    whole->ShowLineNumbers(true);
    {
        SliceSize once(SIZE_MAX);
        whole->SetText(text, SyntaxPlain, false);
    }
    SliceSize small(4096);
    auto sliced = MakeEditor();
    sliced->show();
    sliced->ShowLineNumbers(true);
    sliced->SetText(text, SyntaxPlain, false);
    ASSERT_TRUE(sliced->HasPendingText());
    ASSERT_LT(Send(*sliced, B::SCI_GETLINECOUNT), 10000)
        << "the first slice must need a digit less";
    EXPECT_EQ(Send(*sliced, B::SCI_GETMARGINWIDTHN, 0), Send(*whole, B::SCI_GETMARGINWIDTHN, 0));
    ASSERT_TRUE(SettleWholeAndColoured(*sliced));
    EXPECT_EQ(Send(*sliced, B::SCI_GETMARGINWIDTHN, 0), Send(*whole, B::SCI_GETMARGINWIDTHN, 0));
}

// A key pressed while the text is still going in does not put the rest in at once, a long stall
// for a large body: it waits for the rest, and the input after it waits behind it, so that the
// key acts on the whole text and the input keeps its order.
TEST_F(SlicedTextTest, AKeyWaitsForTheWholeTextAndTheInputAfterItKeepsItsOrder) {
    SliceSize small(4096);
    auto editor = MakeEditor();
    editor->show();
    Send(*editor, B::SCI_SETREADONLY, 1);
    std::string text;
    while (text.size() < 200 * 1024) text += "first line of many\n";
    text += "last words";
    CScintillaCtrl& ctrl = editor->Ctrl();
    ctrl.setFocus();
    // The line numbers' margin widens as lines come in, and would move the text under a click.
    editor->ShowLineNumbers(false);

    // Ctrl+End: nothing moves until the whole text is in, then the caret is at its very end.
    editor->SetText(text, SyntaxPlain, false);
    QTest::keyClick(&ctrl, Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(editor->HasPendingText()) << "the key put the rest of the text in at once";
    EXPECT_TRUE(ctrl.HasHeldInput());
    EXPECT_EQ(Send(*editor, B::SCI_GETCURRENTPOS), 0);
    ASSERT_TRUE(SettleWholeAndColoured(*editor));
    EXPECT_EQ(Send(*editor, B::SCI_GETCURRENTPOS), static_cast<long>(text.size()));

    // A click before any key acts at once, on what is shown.
    editor->SetText(text, SyntaxPlain, false);
    const QPoint third(static_cast<int>(Send(*editor, B::SCI_POINTXFROMPOSITION, 0, 3)) + 1,
                       static_cast<int>(Send(*editor, B::SCI_POINTYFROMPOSITION, 0, 3) +
                                        Send(*editor, B::SCI_TEXTHEIGHT, 0) / 2));
    QTest::mouseClick(ctrl.viewport(), Qt::LeftButton, {}, third);
    EXPECT_FALSE(ctrl.HasHeldInput());
    EXPECT_EQ(Send(*editor, B::SCI_GETCURRENTPOS), 3);
    EXPECT_TRUE(editor->HasPendingText());

    // End, a click on the first line, Shift+End: in this order they select the first line from
    // the click on; the click handled before the key would leave nothing selected.
    editor->SetText(text, SyntaxPlain, false);
    QTest::keyClick(&ctrl, Qt::Key_End);
    QTest::mouseClick(ctrl.viewport(), Qt::LeftButton, {}, third, 400);
    QTest::keyClick(&ctrl, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_TRUE(editor->HasPendingText());
    ASSERT_TRUE(SettleWholeAndColoured(*editor));
    EXPECT_EQ(ctrl.GetSelText(), "st line of many");

    // Ctrl+A and Ctrl+C waiting when another text comes: they act on the first one, whole.
    QApplication::clipboard()->clear();
    editor->SetText(text, SyntaxPlain, false);
    QTest::keyClick(&ctrl, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&ctrl, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(ctrl.HasHeldInput());
    editor->SetText("the next body", SyntaxPlain, false);
    EXPECT_FALSE(ctrl.HasHeldInput());
    EXPECT_TRUE(QApplication::clipboard()->text().toStdString() == text) << "copied before it";
    EXPECT_EQ(Text(*editor), "the next body");

    // A view closed with input held lets it go with it (the sanitizer build checks the rest).
    editor->SetText(text, SyntaxPlain, false);
    QTest::keyClick(&ctrl, Qt::Key_End, Qt::ControlModifier);
    ASSERT_TRUE(ctrl.HasHeldInput());
    editor.reset();
}

TEST_F(EditorTest, AssistiveTechnologyReadsCharactersNotBytes) {
    auto editor = MakeEditor();
    editor->show();
    // Two- and three-byte characters on several lines, so that a byte count would be off.
    const std::string text =
        "a\xC3\xB1"
        "b\nc\xE2\x82\xAC"
        "d\n\xC3\xA9t\xC3\xA9\n";
    editor->SetText(text, SyntaxPlain, false);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&editor->Ctrl());
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::EditableText);
    QAccessibleTextInterface* textIface = iface->textInterface();
    ASSERT_NE(textIface, nullptr);
    EXPECT_EQ(textIface->characterCount(), 12);
    EXPECT_EQ(textIface->text(0, 12), QString::fromUtf8(text.c_str()));
    EXPECT_EQ(textIface->text(4, 8), QString::fromUtf8("c\xE2\x82\xAC"
                                                       "d\n"));
    // The caret before "d" is byte 9, character 6.
    Send(*editor, B::SCI_GOTOPOS, 9);
    EXPECT_EQ(textIface->cursorPosition(), 6);
    textIface->setCursorPosition(9);  // the "t" of the last line
    EXPECT_EQ(Send(*editor, B::SCI_GETCURRENTPOS), 13);
    textIface->setSelection(0, 1, 3);
    int start = -1;
    int end = -1;
    textIface->selection(0, &start, &end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 3);
    EXPECT_EQ(editor->Ctrl().GetSelText(),
              "\xC3\xB1"
              "b");
    EXPECT_TRUE(iface->state().readOnly || iface->state().editable);
}

}  // namespace
