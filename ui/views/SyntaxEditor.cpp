#include "SyntaxEditor.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QResizeEvent>
#include <QSettings>
#include <algorithm>
#include <array>
#include <cstring>

#include "SyntaxKind.h"
#include "kit/theme.h"

namespace {

constexpr const char* kWrapKey = "Settings/WrapMode";
constexpr const char* kLineNumbersKey = "Settings/LineNumbers";
constexpr const char* kFoldMarginKey = "Settings/FoldMargin";

constexpr int kStyleDefault = 32;      // STYLE_DEFAULT
constexpr int kStyleLineNumber = 33;   // STYLE_LINENUMBER
constexpr int kStyleIndentGuide = 37;  // STYLE_INDENTGUIDE
constexpr long kWhite = 0xFFFFFF;
constexpr const char* kFont = "Courier New";
constexpr int kFontSize = 10;
constexpr int kIdleStyling = QsciScintillaBase::SC_IDLESTYLING_ALL;

// Scintilla lays out a line it shows whole, measuring it in segments that end where the style
// changes and, within one style, every hundred bytes or so; it remembers the widths of short
// segments only (under 30 bytes). A minified line of hundreds of KB shown without a lexer is one
// style, measured afresh at about 0.35 us a byte: 90 ms for the first screen of a minified CSS
// body. Lines longer than kLongLine are therefore styled in runs of word bytes and runs of the
// rest, in two styles that look the same: the short segments that repeat (names, numbers,
// punctuation) are measured once. Shorter lines stay in one style, where more segments would
// only mean more to draw.
constexpr size_t kLongLine = 1024;
constexpr int kStyleOtherRun = 7;  // looks as style 0 does (ApplyStyleTable)

// Colours are Scintilla's, blue in the high byte (0xBBGGRR).
struct StyleColour {
    int style;
    long fore;
};
constexpr StyleColour kStyles[] = {
    {0, 0x000000},  {1, 0x008000},
    {2, 0x008000},  {3, 0x008000},
    {15, 0x008000}, {17, 0x008000},
    {18, 0x008000}, {4, 0x808000},
    {5, 0x800000},  {6, 0x800080},
    {11, 0x000000}, {9, 0x000080},
    {10, 0x008080}, {kStyleIndentGuide, 0xAAAAAA},
};

constexpr const char* kHtmlKeywords =
    "a abbr acronym address applet area aside b base basefont bdo big blockquote body br button "
    "caption center cite code col colgroup dd del dfn dir div dl dt em fieldset font form frame "
    "frameset h1 h2 h3 h4 h5 h6 head hr html i iframe img input ins isindex kbd label legend li "
    "link map menu meta noframes noscript object ol optgroup option p param pre q s samp script "
    "select small span strike strong style sub sup table tbody td textarea tfoot th thead title "
    "tr tt u ul var xmlns abbr accept-charset accept accesskey action align alink alt archive "
    "axis background bgcolor border cellpadding cellspacing char charoff charset checked cite "
    "class classid clear codebase codetype color cols colspan compact content coords data "
    "datafld dataformatas datapagesize datasrc datetime declare defer dir disabled enctype face "
    "for footer frame frameborder header headers height href hreflang hspace http-equiv id "
    "ismap label lang language link longdesc marginwidth marginheight maxlength media method "
    "multiple name nohref noresize noshade nowrap object onblur onchange onclick ondblclick "
    "onfocus onkeydown onkeypress onkeyup onload onmousedown onmousemove onmouseover onmouseout "
    "onmouseup onreset onselect onsubmit onunload profile prompt readonly rel rev rows rowspan "
    "rules scheme scope shape size span src standby start style summary tabindex target text "
    "title type usemap valign value valuetype version vlink vspace width text password checkbox "
    "radio submit reset file hidden image public !doctype xml";
constexpr const char* kCssKeywords =
    "color background-color background-image background-repeat background-attachment "
    "background-position background font-family font-style font-variant font-weight font-size "
    "font word-spacing letter-spacing text-decoration vertical-align text-transform text-align "
    "text-indent line-height margin-top margin-right margin-bottom margin-left margin "
    "padding-top padding-right padding-bottom padding-left padding border-top-width "
    "border-right-width border-bottom-width border-left-width border-width border-top "
    "border-right border-bottom border-left border border-color border-style width height float "
    "clear display white-space list-style-type list-style-image list-style-position list-style";
constexpr const char* kJavaScriptKeywords =
    "break case catch continue default do else for function if return throw try var while";

struct Lexer {
    int lexer;
    const char* keywords;
};
// By syntax kind.
constexpr Lexer kLexers[] = {
    {1, nullptr},              // plain text: the null lexer
    {4, kHtmlKeywords},        // HTML
    {38, kCssKeywords},        // CSS
    {3, kJavaScriptKeywords},  // JavaScript: the C-family lexer
    {5, nullptr},              // XML
    {3, nullptr},              // JSON: the C-family lexer without keywords
};

size_t g_lexerLimit = CSyntaxEditor::kLexerLimit;
size_t g_wrapLimit = CSyntaxEditor::kWrapLimit;
size_t g_sliceSize = CSyntaxEditor::kSliceSize;
size_t g_wrappedSliceSize = CSyntaxEditor::kWrappedSliceSize;

// Where the slice of text that starts at from ends: about size bytes on, just after the next line
// end. Whole lines, because Scintilla lays a line out whole whenever it changes: a long line cut
// across slices would be laid out again for every slice.
size_t SliceEnd(std::string_view text, size_t from, size_t size) {
    if (text.size() - from <= size) return text.size();
    const size_t newline = text.find('\n', from + size - 1);
    return newline == std::string_view::npos ? text.size() : newline + 1;
}

// Changes the text of a view that may be read-only, leaving no undo record: a new message is not
// an edit to take back, and a record of a 20 MB body would be a second copy of it.
template <class Change>
void ChangeText(CScintillaCtrl& s, Change&& change) {
    using B = QsciScintillaBase;
    const bool readOnly = s.SendScintilla(B::SCI_GETREADONLY) != 0;
    const bool undo = s.SendScintilla(B::SCI_GETUNDOCOLLECTION) != 0;
    if (readOnly) s.SendScintilla(B::SCI_SETREADONLY, 0UL);
    if (undo) s.SendScintilla(B::SCI_SETUNDOCOLLECTION, 0UL);
    change();
    if (undo) s.SendScintilla(B::SCI_SETUNDOCOLLECTION, 1UL);
    if (readOnly) s.SendScintilla(B::SCI_SETREADONLY, 1UL);
}

// "Courier New" where the desktop has it; otherwise its fixed-width font, rather than whatever
// the font matcher substitutes for the name (often a proportional face).
QByteArray FixedFontFamily() {
    static const QByteArray family = [] {
        QFont font(QString::fromLatin1(kFont));
        const QFontInfo info(font);
        if (info.exactMatch() && info.fixedPitch()) return QByteArray(kFont);
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family().toUtf8();
    }();
    return family;
}

// Kinds with a lexer of their own; the others are shown as plain text.
bool HasLexer(int kind) { return kind >= 1 && kind <= 5; }

// The style of each byte in a long line: 0 for word bytes, kStyleOtherRun for the rest. Every
// byte of a multi-byte character is a word byte, so that no character is split between styles.
const std::array<char, 256>& RunStyles() {
    static const std::array<char, 256> styles = [] {
        std::array<char, 256> table{};
        for (int c = 0; c < 256; ++c) {
            const bool word = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                              (c >= 'A' && c <= 'Z') || c == '-' || c == '_' || c >= 0x80;
            table[static_cast<size_t>(c)] = word ? '\0' : static_cast<char>(kStyleOtherRun);
        }
        return table;
    }();
    return styles;
}

// Styles the long lines among bytes, whole lines just put in at from and all in style 0, for
// measuring (see kLongLine), and marks the text as styled up to their end. The null lexer styles
// only text not marked so, and leaves the runs alone; after an edit it puts the edited lines back
// in style 0, which costs an editable view only speed.
void StyleForMeasuring(CScintillaCtrl& s, long from, std::string_view bytes) {
    using B = QsciScintillaBase;
    const std::array<char, 256>& runStyles = RunStyles();
    std::string styles;
    size_t stylesFrom = 0;
    const auto flush = [&] {
        if (styles.empty()) return;
        s.SendScintilla(B::SCI_STARTSTYLING, static_cast<unsigned long>(from + stylesFrom), 0L);
        s.SendScintilla(B::SCI_SETSTYLINGEX, static_cast<unsigned long>(styles.size()),
                        styles.data());
        styles.clear();
    };
    for (size_t start = 0; start < bytes.size();) {
        const size_t newline = bytes.find('\n', start);
        const size_t end = newline == std::string_view::npos ? bytes.size() : newline + 1;
        if (end - start <= kLongLine) {
            flush();
        } else {
            if (styles.empty()) stylesFrom = start;
            const size_t at = styles.size();
            styles.resize(at + (end - start));
            for (size_t i = start; i < end; ++i)
                styles[at + i - start] = runStyles[static_cast<unsigned char>(bytes[i])];
        }
        start = end;
    }
    flush();
    s.SendScintilla(B::SCI_STARTSTYLING, static_cast<unsigned long>(from + bytes.size()), 0L);
}

// The lines of text as Scintilla counts them, near enough for the width of their number: line
// ends are LF or CR LF, or in old texts a CR alone.
long LineCount(std::string_view text) {
    const auto lf = std::count(text.begin(), text.end(), '\n');
    return static_cast<long>(lf > 0 ? lf : std::count(text.begin(), text.end(), '\r')) + 1;
}

FindTextDialogFactory& FindFactory() {
    static FindTextDialogFactory factory;
    return factory;
}

}  // namespace

void CSyntaxEditor::SetFindTextDialogFactory(FindTextDialogFactory factory) {
    FindFactory() = std::move(factory);
}

void CSyntaxEditor::SetSizeLimits(size_t lexerLimit, size_t wrapLimit) {
    g_lexerLimit = lexerLimit;
    g_wrapLimit = wrapLimit;
}

void CSyntaxEditor::SetSliceSize(size_t bytes, size_t wrappedBytes) {
    g_sliceSize = std::max<size_t>(bytes, 1);
    g_wrappedSliceSize = std::max<size_t>(wrappedBytes, 1);
}

CSyntaxEditor::CSyntaxEditor(QWidget* parent) : QWidget(parent) {
    m_sliceTimer.setSingleShot(true);
    m_sliceTimer.setInterval(0);
    connect(&m_sliceTimer, &QTimer::timeout, this, &CSyntaxEditor::AppendSlice);
    m_layOutTimer.setSingleShot(true);
    m_layOutTimer.setInterval(0);
    connect(&m_layOutTimer, &QTimer::timeout, this, &CSyntaxEditor::LayOutAhead);
}

bool CSyntaxEditor::Create(QWidget* parent, int id) {
    if (ScintillaCtrl) return true;
    if (parent) setParent(parent);
    setProperty("controlId", id);
    ScintillaCtrl = new CScintillaCtrl(this);
    ScintillaCtrl->setObjectName("ScintillaCtrl");
    m_note = new QLabel(this);
    m_note->setObjectName("SyntaxEditorNote");
    m_note->setContentsMargins(6, 2, 6, 2);
    m_note->hide();
    connect(ScintillaCtrl, &CScintillaCtrl::ContextMenuRequested, this,
            &CSyntaxEditor::OnContextMenu);
    connect(ScintillaCtrl, &CScintillaCtrl::KeyCommand, this, &CSyntaxEditor::OnCommand);
    ScintillaCtrl->SetBeforeWholeText([this] { FinishText(); });
    ScintillaCtrl->SetTextPending([this] { return HasPendingText(); });
    connect(ScintillaCtrl, &CScintillaCtrl::WholeTextWanted, this, [this] { m_hurried = true; });

    CScintillaCtrl& s = *ScintillaCtrl;
    using B = QsciScintillaBase;
    s.SendScintilla(B::SCI_SETLEXER, 1UL);
    s.SendScintilla(B::SCI_SETCODEPAGE, 65001UL);
    s.SendScintilla(B::SCI_SETWRAPVISUALFLAGS, 1UL);
    // Nobody here listens to changes of the text, and QScintilla turns the report of every
    // insertion into a copy of the inserted bytes, a conversion of them to UTF-16 and a count of
    // the characters before them: about 30 ms for a 20 MB body, and for text put in slice by
    // slice a count from the start for every slice.
    s.SendScintilla(B::SCI_SETMODEVENTMASK, 0UL);
    // Colour what is shown, bounded per paint, and the rest while the window is idle: a jump to
    // the end of a large coloured text would otherwise colour all of it before the paint.
    s.SendScintilla(B::SCI_SETIDLESTYLING, static_cast<unsigned long>(kIdleStyling));
    ApplyLayoutCache(0);
    ApplyStyleTable();
    ApplyFoldSettings();

    QSettings profile;
    SetWrapMode(profile.value(kWrapKey, 0).toInt() != 0);
    ShowLineNumbers(profile.value(kLineNumbersKey, 1).toInt() != 0);
    ShowFoldMargin(profile.value(kFoldMarginKey, 1).toInt() != 0);
    LayoutChildren();
    return true;
}

void CSyntaxEditor::ApplyStyleTable() {
    CScintillaCtrl& s = *ScintillaCtrl;
    using B = QsciScintillaBase;
    // The page takes the theme's pane colour. The syntax colours were chosen for a white page:
    // on a dark one each takes a shade that reads there.
    const QPalette pal = palette();
    const QColor pageColor = pal.color(QPalette::Base);
    const bool light = pageColor.lightness() > 128;
    const long page = light ? kWhite : ToColorRef(pageColor);
    const auto fore = [&](long colour) {
        return light ? colour
                     : ToColorRef(ReadableOnRows(FromColorRef(static_cast<int32_t>(colour)), pal));
    };
    const long margin = light ? 0xFDFDFDL : ToColorRef(pal.color(QPalette::Window));
    // The default style is set before it is copied to every style, so that the styles the table
    // does not name (script sections, CDATA, ...) take the page's colours as well instead of the
    // desktop palette's, and share the one fixed-width font instead of mixing it with the
    // desktop's proportional one.
    const QByteArray font = FixedFontFamily();
    for (int style : {kStyleDefault, 0, kStyleOtherRun}) {
        s.SendScintilla(B::SCI_STYLESETFORE, static_cast<unsigned long>(style), fore(0L));
        s.SendScintilla(B::SCI_STYLESETBACK, static_cast<unsigned long>(style), page);
        s.SendScintilla(B::SCI_STYLESETSIZE, static_cast<unsigned long>(style),
                        static_cast<long>(kFontSize));
        s.SendScintilla(B::SCI_STYLESETFONT, static_cast<uintptr_t>(style), font.constData());
        if (style == kStyleDefault) s.SendScintilla(B::SCI_STYLECLEARALL);
    }
    for (const StyleColour& c : kStyles) {
        s.SendScintilla(B::SCI_STYLESETFORE, static_cast<unsigned long>(c.style), fore(c.fore));
        s.SendScintilla(B::SCI_STYLESETBACK, static_cast<unsigned long>(c.style), page);
    }
    s.SendScintilla(B::SCI_SETINDENTATIONGUIDES, 3UL);
    s.SendScintilla(B::SCI_STYLESETFORE, static_cast<unsigned long>(kStyleLineNumber),
                    fore(0x333333L));
    s.SendScintilla(B::SCI_STYLESETBACK, static_cast<unsigned long>(kStyleLineNumber), margin);
    s.SendScintilla(B::SCI_STYLESETSIZE, static_cast<unsigned long>(kStyleLineNumber),
                    static_cast<long>(kFontSize));
    s.SendScintilla(B::SCI_STYLESETFONT, static_cast<uintptr_t>(kStyleLineNumber),
                    font.constData());
    s.SendScintilla(B::SCI_SETFOLDMARGINCOLOUR, 1UL, margin);
    s.SendScintilla(B::SCI_SETFOLDMARGINHICOLOUR, 1UL, margin);
    s.SendScintilla(B::SCI_STYLESETBOLD, 5UL, 1L);
    // Caret and selection follow the page, not the desktop palette (a light caret would vanish
    // on a white page, a dark one on a dark page).
    s.SendScintilla(B::SCI_SETCARETFORE, static_cast<unsigned long>(fore(0L)), 0L);
    s.SendScintilla(B::SCI_SETSELFORE, light ? 0UL : 1UL, light ? 0L : 0xFFFFFFL);
    s.SendScintilla(B::SCI_SETSELBACK, 1UL,
                    light ? 0xF0D8ADL : ToColorRef(pal.color(QPalette::Highlight)));
}

void CSyntaxEditor::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A theme switch hands the frame's new palette down to every pane.
    if (event->type() == QEvent::PaletteChange && ScintillaCtrl) ApplyStyleTable();
}

void CSyntaxEditor::ApplyFoldSettings() {
    CScintillaCtrl& s = *ScintillaCtrl;
    using B = QsciScintillaBase;
    static constexpr const char* kProperties[][2] = {
        {"fold", "1"},
        {"fold.html", "1"},
        {"fold.preprocessor", "1"},
        {"fold.html.preprocessor", "1"},
        {"fold.hypertext.comment", "1"},
        {"fold.hypertext.heredoc", "1"},
        {"fold.cpp", "1"},
        {"fold.cpp.syntax.based", "1"},
        {"fold.compact", "1"},
        {"fold.comment", "1"},
        {"fold.at.else", "1"},
        {"fold.symbols", "3"},
        {"fold.margin.width", "20"},
        {"fold.on.open", "1"},
        {"fold.flags", "64"},
        {"fold.highlight", "1"},
    };
    for (const auto& p : kProperties) s.SendScintilla(B::SCI_SETPROPERTY, p[0], p[1]);
    s.SendScintilla(B::SCI_SETMARGINTYPEN, 1UL, 0L);
    s.SendScintilla(B::SCI_SETMARGINMASKN, 1UL, static_cast<long>(0xFE000000UL));
    static constexpr int kMarkers[][2] = {{31, 14}, {30, 12}, {29, 9}, {28, 10},
                                          {25, 13}, {26, 15}, {27, 11}};
    for (const auto& m : kMarkers) {
        const auto marker = static_cast<unsigned long>(m[0]);
        s.SendScintilla(B::SCI_MARKERDEFINE, marker, static_cast<long>(m[1]));
        s.SendScintilla(B::SCI_MARKERSETFORE, marker, 0xFDFDFDL);
        s.SendScintilla(B::SCI_MARKERSETBACK, marker, 0xA0A0A0L);
    }
    s.SendScintilla(B::SCI_SETFOLDFLAGS, 16UL);
    s.SendScintilla(B::SCI_SETMARGINSENSITIVEN, 1UL, 1L);
    // A click on a fold mark opens or closes the block; Scintilla does it itself.
    s.SendScintilla(B::SCI_SETAUTOMATICFOLD, 7UL);
}

void CSyntaxEditor::SetLexerForType(int kind) {
    CScintillaCtrl& s = *ScintillaCtrl;
    using B = QsciScintillaBase;
    s.SendScintilla(B::SCI_SETLEXER, 1UL);
    if (HasLexer(kind)) {
        const Lexer& lexer = kLexers[kind];
        s.SendScintilla(B::SCI_SETLEXER, static_cast<unsigned long>(lexer.lexer));
        if (lexer.keywords) s.SendScintilla(B::SCI_SETKEYWORDS, 0UL, lexer.keywords);
    }
    ApplyFoldSettings();
}

void CSyntaxEditor::SetText(const char* text, int syntaxKind, bool forceNoWrap) {
    SetText(std::string_view(text ? text : ""), syntaxKind, forceNoWrap);
}

void CSyntaxEditor::SetText(std::string_view text, int syntaxKind, bool forceNoWrap) {
    if (!ScintillaCtrl) return;
    FinishHeldInput();
    DropPendingText();
    CScintillaCtrl& s = *ScintillaCtrl;
    using B = QsciScintillaBase;
    const size_t length = text.size();
    m_lexerSkipped = HasLexer(syntaxKind) && length > g_lexerLimit;
    m_kind = m_lexerSkipped ? 0 : syntaxKind;
    m_wrapSkipped = !forceNoWrap && length > g_wrapLimit &&
                    (ForcedNoWrap ? SavedWrapMode : s.SendScintilla(B::SCI_GETWRAPMODE)) != 0;
    SetLexerForType(m_kind);
    // Before the text goes in: a text put in while wrapping is on is wrapped whole when the view
    // jumps to its end, even if wrapping is switched off right after.
    ForceNoWrap(forceNoWrap || length > g_wrapLimit);
    m_sliceSize = s.SendScintilla(B::SCI_GETWRAPMODE) != 0 ? g_wrappedSliceSize : g_sliceSize;
    ApplyLayoutCache(length);
    ChangeText(s, [&s] {
        s.SendScintilla(B::SCI_CLEARALL);
        s.SendScintilla(B::SCI_EMPTYUNDOBUFFER);
    });
    const size_t firstSlice = SliceEnd(text, 0, m_sliceSize);
    // The line numbers' margin takes the width of the whole text's line count at once: widened
    // while slices come in, it would move the text sideways under the user's eyes, and Scintilla
    // would lay the screen out again, minified lines and all.
    m_linesComing = firstSlice < length ? LineCount(text) : 0;
    AppendToView(text.substr(0, firstSlice));
    if (firstSlice < length) {
        m_pending.assign(text.substr(firstSlice));
        m_sliceTimer.start();
        s.SendScintilla(B::SCI_SETIDLESTYLING,
                        static_cast<unsigned long>(B::SC_IDLESTYLING_TOVISIBLE));
    }
    QString note;
    if (m_lexerSkipped && m_wrapSkipped)
        note =
            tr("Shown without syntax colouring and without wrapping: the text is too large "
               "(%1).");
    else if (m_lexerSkipped)
        note = tr("Shown without syntax colouring: the text is too large (%1).");
    else if (m_wrapSkipped)
        note = tr("Shown without wrapping: the text is too large (%1).");
    if (!note.isEmpty()) note = note.arg(QLocale().formattedDataSize(qint64(length)));
    ShowNote(note);
}

void CSyntaxEditor::Clear() {
    if (!ScintillaCtrl) return;
    FinishHeldInput();
    DropPendingText();
    CScintillaCtrl& s = *ScintillaCtrl;
    using B = QsciScintillaBase;
    s.SendScintilla(B::SCI_SETLEXER, 1UL);
    ApplyFoldSettings();
    ChangeText(s, [&s] {
        s.SendScintilla(B::SCI_CLEARALL);
        s.SendScintilla(B::SCI_EMPTYUNDOBUFFER);
    });
    UpdateLineNumberWidth();
    m_kind = 0;
    m_lexerSkipped = m_wrapSkipped = false;
    ShowNote({});
}

void CSyntaxEditor::AppendToView(std::string_view bytes) {
    CScintillaCtrl& s = *ScintillaCtrl;
    const long end = s.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    // By length rather than SCI_SETTEXT's NUL-terminated string: a NUL byte inside a body is
    // shown as such instead of hiding the rest of the message.
    ChangeText(s, [&s, bytes] {
        s.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<unsigned long>(bytes.size()),
                        bytes.data());
    });
    // Before the next paint, which would lay its long lines out in one style.
    if (!HasLexer(m_kind)) StyleForMeasuring(s, end, bytes);
    UpdateLineNumberWidth();
}

void CSyntaxEditor::AppendSlice() {
    if (!HasPendingText()) return;
    // One slice per turn, or while a key waits, as many as fit in a short turn: the key is acted
    // on sooner, and the window still paints and takes input between the turns.
    QElapsedTimer turn;
    turn.start();
    // Room for the whole text at once, on the first turn rather than before the first screen:
    // growing by what each slice needs would copy everything put in so far again and again.
    if (m_pendingDone == 0) {
        CScintillaCtrl& s = *ScintillaCtrl;
        const long shown = s.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
        s.SendScintilla(QsciScintillaBase::SCI_ALLOCATE,
                        static_cast<unsigned long>(shown) + m_pending.size() + 1);
    }
    const std::string_view pending(m_pending);
    // Another slice only while it fits the turn, going by the last one: a wrapped slice takes
    // about as long as the turn, and a second one would double it.
    qint64 lastNs = 0;
    do {
        const qint64 startNs = turn.nsecsElapsed();
        const size_t end = SliceEnd(pending, m_pendingDone, m_sliceSize);
        AppendPending(pending.substr(m_pendingDone, end - m_pendingDone));
        m_pendingDone = end;
        lastNs = turn.nsecsElapsed() - startNs;
    } while (HasPendingText() && m_hurried &&
             turn.nsecsElapsed() + lastNs < qint64{kHurriedTurnMs} * 1000000);
    if (HasPendingText())
        m_sliceTimer.start();
    else
        FinishText();
}

void CSyntaxEditor::FinishText() {
    const bool sliced = !m_pending.empty();
    if (HasPendingText()) AppendPending(std::string_view(m_pending).substr(m_pendingDone));
    DropPendingText();
    if (sliced) {
        m_layOutFrom = 0;
        m_layOutTimer.start();
    }
    ScintillaCtrl->ReplayHeldInput();
}

void CSyntaxEditor::LayOutAhead() {
    CScintillaCtrl& s = *ScintillaCtrl;
    using B = QsciScintillaBase;
    // Scintilla keeps no layout of a line laid out before the text grew by a slice: it makes its
    // room for the layouts of every line anew whenever the text has more lines than it has room
    // for. Laid out again once the text is whole, slice by slice in idle turns, every line keeps
    // what was measured of it, and a resize wraps the text again without measuring it anew.
    if (s.SendScintilla(B::SCI_GETWRAPMODE) == 0 ||
        s.SendScintilla(B::SCI_GETLAYOUTCACHE) != B::SC_CACHE_DOCUMENT)
        return;
    const long lines = s.SendScintilla(B::SCI_GETLINECOUNT);
    for (size_t bytes = 0; m_layOutFrom < lines && bytes < g_wrappedSliceSize; ++m_layOutFrom) {
        const auto line = static_cast<unsigned long>(m_layOutFrom);
        s.SendScintilla(B::SCI_POINTXFROMPOSITION, 0UL,
                        s.SendScintilla(B::SCI_POSITIONFROMLINE, line));
        bytes += static_cast<size_t>(s.SendScintilla(B::SCI_LINELENGTH, line)) + 1;
    }
    if (m_layOutFrom < lines) m_layOutTimer.start();
}

void CSyntaxEditor::FinishHeldInput() {
    // Input held for the text shown so far was meant for that text: it acts on it, whole and in
    // order, before another text replaces it.
    if (ScintillaCtrl->HasHeldInput()) FinishText();
}

void CSyntaxEditor::AppendPending(std::string_view bytes) {
    CScintillaCtrl& s = *ScintillaCtrl;
    using B = QsciScintillaBase;
    const long end = s.SendScintilla(B::SCI_GETLENGTH);
    const bool styledToEnd = end > 0 && s.SendScintilla(B::SCI_GETENDSTYLED) >= end;
    const long firstLine =
        s.SendScintilla(B::SCI_LINEFROMPOSITION, static_cast<unsigned long>(end));
    AppendToView(bytes);
    // A lexer that got to the end of the text so far took it for the end of the document and
    // closed what was open there (the HTML lexer its script blocks' folds, for one), and the
    // lines after it would go on from that. While slices are pending, only what is shown is
    // coloured, so this happens only when the end was on screen or the slice before was wrapped
    // (below); the colouring starts again.
    if (styledToEnd && HasLexer(m_kind)) s.SendScintilla(B::SCI_STARTSTYLING, 0UL, 0L);
    // Wrapped now, while the slice is small: Scintilla wraps every line before the caret when it
    // moves (a key, a search) and every line it has not wrapped yet when the window is idle, in
    // runs of lines that can hold most of the text, so that either would measure all of what is
    // left in one turn. Asking a shown line to be visible wraps what is pending without moving
    // anything; a line the user folded away meanwhile is left to the idle wrapping rather than
    // unfolded.
    if (s.SendScintilla(B::SCI_GETWRAPMODE) != 0 &&
        s.SendScintilla(B::SCI_GETLINEVISIBLE, static_cast<unsigned long>(firstLine)) != 0)
        s.SendScintilla(B::SCI_ENSUREVISIBLE, static_cast<unsigned long>(firstLine));
}

void CSyntaxEditor::DropPendingText() {
    m_sliceTimer.stop();
    m_layOutTimer.stop();
    m_hurried = false;
    m_linesComing = 0;
    std::string().swap(m_pending);
    m_pendingDone = 0;
    if (ScintillaCtrl)
        ScintillaCtrl->SendScintilla(QsciScintillaBase::SCI_SETIDLESTYLING,
                                     static_cast<unsigned long>(kIdleStyling));
}

void CSyntaxEditor::UpdateLineNumberWidth() {
    CScintillaCtrl& s = *ScintillaCtrl;
    using B = QsciScintillaBase;
    if (s.SendScintilla(B::SCI_GETMARGINWIDTHN, 0UL) <= 0) return;
    const long lines = std::max(s.SendScintilla(B::SCI_GETLINECOUNT), m_linesComing);
    const std::string sample = "_" + std::to_string(lines);
    const long width =
        s.SendScintilla(B::SCI_TEXTWIDTH, static_cast<uintptr_t>(kStyleLineNumber), sample.c_str());
    s.SendScintilla(B::SCI_SETMARGINWIDTHN, 0UL, width);
}

void CSyntaxEditor::SetWrapMode(bool on) {
    CScintillaCtrl& s = *ScintillaCtrl;
    using B = QsciScintillaBase;
    const bool wasOn = s.SendScintilla(B::SCI_GETWRAPMODE) != 0;
    s.SendScintilla(B::SCI_SETWRAPMODE, on ? 2UL : 0UL);
    ApplyLayoutCache(static_cast<size_t>(s.SendScintilla(B::SCI_GETLENGTH)) + m_pending.size() -
                     m_pendingDone);
    // A choice made while wrapping is forced off is also the one the next text returns to;
    // otherwise that text would undo it while the profile keeps it.
    if (ForcedNoWrap) SavedWrapMode = on ? 2 : 0;
    QSettings().setValue(kWrapKey, on ? 1 : 0);
    if (on && !wasOn) WrapShownTextInSlices();
}

void CSyntaxEditor::ApplyLayoutCache(size_t textLength) {
    CScintillaCtrl& s = *ScintillaCtrl;
    using B = QsciScintillaBase;
    // A text shown wrapped keeps the layout of every line: Scintilla measures a line once and
    // wraps it again at another width from what it measured, so that a resize of the view wraps
    // 256 KiB again in a few milliseconds instead of measuring all of it anew (about 100 ms, in
    // one idle turn or in the next jump to its end). About nine bytes of layout a byte of text (2.3
    // MB at the wrap limit), too much for the megabytes of a text shown unwrapped, which keeps the
    // layouts of the lines on screen: a paint lays out every line it has no layout for, and a
    // screen of minified lines takes 100 ms to lay out, for every slice of text put in below it and
    // every repaint.
    const bool everyLine =
        s.SendScintilla(B::SCI_GETWRAPMODE) != 0 && textLength <= CSyntaxEditor::kWrapLimit;
    s.SendScintilla(
        B::SCI_SETLAYOUTCACHE,
        static_cast<unsigned long>(everyLine ? B::SC_CACHE_DOCUMENT : B::SC_CACHE_PAGE));
}

void CSyntaxEditor::WrapShownTextInSlices() {
    CScintillaCtrl& s = *ScintillaCtrl;
    using B = QsciScintillaBase;
    // Wrapping switched on leaves every line to be wrapped, all of it at once for the next key
    // that moves the caret far enough. A text that would have gone in in slices goes in again
    // in wrapped slices, and the selection and the first line shown come back once it is in.
    // Not while part of it is still to come (its slices are wrapped from now on), and not in a
    // view the user edits, whose undo record it would take.
    const auto length = static_cast<size_t>(s.SendScintilla(B::SCI_GETLENGTH));
    if (ForcedNoWrap || HasPendingText() || s.SendScintilla(B::SCI_GETREADONLY) == 0 ||
        length <= g_wrappedSliceSize || length > g_wrapLimit)
        return;
    const auto* buffer = reinterpret_cast<const char*>(s.SendScintilla(B::SCI_GETCHARACTERPOINTER));
    if (!buffer) return;
    const std::string text(buffer, length);
    const long anchor = s.SendScintilla(B::SCI_GETANCHOR);
    const long caret = s.SendScintilla(B::SCI_GETCURRENTPOS);
    const long firstLine =
        s.SendScintilla(B::SCI_DOCLINEFROMVISIBLE,
                        static_cast<unsigned long>(s.SendScintilla(B::SCI_GETFIRSTVISIBLELINE)));
    SetText(text, m_kind, false);
    s.WhenWholeText([&s, anchor, caret, firstLine] {
        s.SendScintilla(B::SCI_SETSEL, static_cast<unsigned long>(anchor), caret);
        s.SendScintilla(B::SCI_SETFIRSTVISIBLELINE,
                        static_cast<unsigned long>(s.SendScintilla(
                            B::SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(firstLine))));
    });
}

void CSyntaxEditor::ForceNoWrap(bool flag) {
    const int wanted = flag ? 1 : 0;
    if (wanted == ForcedNoWrap) return;
    CScintillaCtrl& s = *ScintillaCtrl;
    if (flag) {
        SavedWrapMode = static_cast<int>(s.SendScintilla(QsciScintillaBase::SCI_GETWRAPMODE));
        s.SendScintilla(QsciScintillaBase::SCI_SETWRAPMODE, 0UL);
    } else {
        s.SendScintilla(QsciScintillaBase::SCI_SETWRAPMODE,
                        static_cast<unsigned long>(SavedWrapMode));
    }
    ForcedNoWrap = wanted;
}

void CSyntaxEditor::ShowLineNumbers(bool on) {
    ScintillaCtrl->SendScintilla(QsciScintillaBase::SCI_SETMARGINWIDTHN, 0UL, on ? 1L : 0L);
    QSettings().setValue(kLineNumbersKey, on ? 1 : 0);
    UpdateLineNumberWidth();
}

void CSyntaxEditor::ShowFoldMargin(bool on) {
    ScintillaCtrl->SendScintilla(QsciScintillaBase::SCI_SETMARGINWIDTHN, 1UL, on ? 16L : 0L);
    QSettings().setValue(kFoldMarginKey, on ? 1 : 0);
}

void CSyntaxEditor::OnCommand(int command) {
    if (!ScintillaCtrl) return;
    // Find, copy and select-all act on the whole text: given before it is all in, a command
    // waits for it, as a key does.
    ScintillaCtrl->WhenWholeText([this, command] { RunCommand(command); });
}

void CSyntaxEditor::RunCommand(int command) {
    FinishText();
    CScintillaCtrl& s = *ScintillaCtrl;
    using B = QsciScintillaBase;
    switch (command) {
        case CmdFind:
            OnFind();
            break;
        case CmdFindNext:
            OnFindNext();
            break;
        case CmdCopy:
            s.SendScintilla(B::SCI_COPY);
            break;
        case CmdPaste:
            s.SendScintilla(B::SCI_PASTE);
            break;
        case CmdSelectAll:
            s.SendScintilla(B::SCI_SELECTALL);
            break;
        case CmdWrapText:
            SetWrapMode(s.SendScintilla(B::SCI_GETWRAPMODE) != 2);
            break;
        case CmdLineNumbers:
            ShowLineNumbers(s.SendScintilla(B::SCI_GETMARGINWIDTHN, 0UL) == 0);
            break;
        case CmdCodeFolding:
            ShowFoldMargin(s.SendScintilla(B::SCI_GETMARGINWIDTHN, 1UL) == 0);
            break;
        default:
            break;
    }
}

IFindTextDialog* CSyntaxEditor::FindDialog() {
    if (!m_findWindow && FindFactory()) m_findWindow = FindFactory()(*ScintillaCtrl, this);
    return m_findWindow ? dynamic_cast<IFindTextDialog*>(m_findWindow.data()) : nullptr;
}

void CSyntaxEditor::OnFind() {
    if (IFindTextDialog* dialog = FindDialog()) dialog->Open();
}

void CSyntaxEditor::OnFindNext() {
    IFindTextDialog* dialog = m_findWindow ? FindDialog() : nullptr;
    if (dialog && dialog->HasText())
        dialog->FindAgain();
    else
        OnFind();
}

QMenu* CSyntaxEditor::CreateContextMenu() {
    CScintillaCtrl& s = *ScintillaCtrl;
    using B = QsciScintillaBase;
    auto* menu = new QMenu(this);
    auto add = [this, menu](int command, const QString& text) {
        QAction* action = menu->addAction(text);
        action->setData(command);
        connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
        return action;
    };
    add(CmdFind, tr("Find\tCtrl+F"));
    add(CmdFindNext, tr("Find Next\tF3"));
    menu->addSeparator();
    add(CmdCopy, tr("Copy\tCtrl+C"))->setEnabled(!s.GetSelText().empty());
    add(CmdPaste, tr("Paste\tCtrl+V"))->setEnabled(s.SendScintilla(B::SCI_GETREADONLY) == 0);
    add(CmdSelectAll, tr("Select All\tCtrl+A"));
    menu->addSeparator();
    QAction* wrap = add(CmdWrapText, tr("Wrap Text\tCtrl+W"));
    wrap->setCheckable(true);
    wrap->setChecked(s.SendScintilla(B::SCI_GETWRAPMODE) == 2);
    wrap->setEnabled(ForcedNoWrap == 0);
    QAction* numbers = add(CmdLineNumbers, tr("Line Numbers"));
    numbers->setCheckable(true);
    numbers->setChecked(s.SendScintilla(B::SCI_GETMARGINWIDTHN, 0UL) > 0);
    QAction* folding = add(CmdCodeFolding, tr("Code Folding"));
    folding->setCheckable(true);
    folding->setChecked(s.SendScintilla(B::SCI_GETMARGINWIDTHN, 1UL) > 0);
    return menu;
}

void CSyntaxEditor::OnContextMenu() {
    QMenu* menu = CreateContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(QCursor::pos());
}

void CSyntaxEditor::ShowNote(const QString& text) {
    m_note->setText(text);
    m_note->setVisible(!text.isEmpty());
    LayoutChildren();
}

void CSyntaxEditor::LayoutChildren() {
    if (!ScintillaCtrl) return;
    int top = 0;
    if (m_note->isVisibleTo(this)) {
        top = m_note->sizeHint().height();
        m_note->setGeometry(0, 0, width(), top);
    }
    ScintillaCtrl->setGeometry(0, top, width(), height() - top);
}

void CSyntaxEditor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutChildren();
}
