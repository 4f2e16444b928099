// The read-only text view of the details panes: one Scintilla component with a lexer chosen by
// syntax kind (SyntaxKind.h), a fixed light style table (the view keeps its own white page in
// every theme, so its colours stay readable in the dark ones), code folding, line numbers and
// wrapping whose on/off states the profile keeps ("Settings/WrapMode", "Settings/LineNumbers",
// "Settings/FoldMargin"), and a context menu with find, copy and the view toggles.
//
// Using it: construct, Create(parent, id), make it read-only through Ctrl() if it only shows
// messages (SCI_SETREADONLY 1), then SetText(text, GetSyntaxKind(header), isBinary) per message.
// Texts given as C strings stop at their first NUL byte; string views are shown whole. Texts
// larger than kLexerLimit are shown as plain text and texts larger than kWrapLimit unwrapped,
// with a note above them saying so, so that a huge body never stalls the window while it is
// coloured or wrapped.
//
// A large text goes in over several turns of the event loop: the first kSliceSize bytes (whole
// lines) at once, so that the first screen shows at once, then one slice per turn. A text shown
// wrapped goes in in smaller slices (kWrappedSliceSize), each wrapped in the turn it goes in, so
// that no key, search or idle turn is left to wrap the whole of it at once; so does a text shown
// when wrapping is switched on, and the selection and the first line shown come back once it is
// in again. Colouring runs in slices of its own while the window is idle. A new text or Clear
// drops what is left of the previous one. A key pressed before the whole text is in waits for it,
// with the input after it (CScintillaCtrl), and so does a command or a search, while the rest goes
// in over a few short turns. So selecting all, copying and searching always see the whole text.
//
// The Find dialog is built elsewhere; it registers itself with SetFindTextDialogFactory and
// searches through CScintillaCtrl::FindDown/FindUp.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>

#include "ScintillaCtrl.h"

class QLabel;
class QMenu;

// What the editor needs of its Find dialog.
class IFindTextDialog {
public:
    virtual ~IFindTextDialog() = default;
    // Shows the dialog with the view's selected text and puts the focus into its text field.
    virtual void Open() = 0;
    // Whether its text field holds a text to search for.
    virtual bool HasText() const = 0;
    // Searches again with the current text and options.
    virtual void FindAgain() = 0;
};

// Makes the Find dialog of one editor: a QWidget child of parent implementing IFindTextDialog,
// searching ctrl. Qt's parent owns it.
using FindTextDialogFactory = std::function<QWidget*(CScintillaCtrl& ctrl, QWidget* parent)>;

class CSyntaxEditor final : public QWidget {
    Q_OBJECT
public:
    // Command ids of the context menu and the keys.
    enum Command {
        CmdFind = 57636,
        CmdFindNext = 32788,
        CmdCopy = 57634,
        CmdPaste = 57637,
        CmdSelectAll = 32806,
        CmdWrapText = 32787,
        CmdLineNumbers = 32789,
        CmdCodeFolding = 32790,
    };
    // Larger texts get no lexer: colouring goes on slice by slice in the window's idle time, and
    // for a text of many megabytes that is a long stretch of work for what is rarely read. Texts
    // larger than kWrapLimit are not wrapped while shown (as hex dumps): a wrapped text is
    // measured whole before the view can jump to its end, about 0.3 ms a kilobyte
    // (bench/bench_syntax_editor), which the view spreads over the turns its slices go in, and
    // seconds for 20 MB.
    static constexpr size_t kLexerLimit = 3u * 1024 * 1024;
    static constexpr size_t kWrapLimit = 256u * 1024;
    // The limits in force: the constants unless a benchmark moves them to measure both sides.
    static void SetSizeLimits(size_t lexerLimit, size_t wrapLimit);
    // Bytes put in per turn of the event loop (a slice ends at a line end, so it can be longer).
    // Scintilla takes about 2-5 ms for one of this size.
    static constexpr size_t kSliceSize = 1024u * 1024;
    // The same for a text shown wrapped, whose slices are wrapped as they go in: about 10 ms of
    // measuring each.
    static constexpr size_t kWrappedSliceSize = 32u * 1024;
    // The slice sizes in force: the constants unless a test or benchmark moves them (SIZE_MAX
    // puts every text in at once).
    static void SetSliceSize(size_t bytes, size_t wrappedBytes = kWrappedSliceSize);
    // How long a turn puts slices in while a key waits for the whole text.
    static constexpr int kHurriedTurnMs = 16;

    explicit CSyntaxEditor(QWidget* parent = nullptr);
    CSyntaxEditor(const CSyntaxEditor&) = delete;
    CSyntaxEditor& operator=(const CSyntaxEditor&) = delete;

    // Builds the editing component, the style table and folding, and reads the three view
    // toggles from the profile. False when the component could not be made.
    bool Create(QWidget* parent, int id);
    // Shows text (up to its first NUL) with the lexer of syntaxKind; forceNoWrap switches
    // wrapping off while it is shown (hex dumps) without touching the user's choice.
    void SetText(const char* text, int syntaxKind, bool forceNoWrap);
    // The same for the whole of text, NUL bytes included (shown as NUL marks).
    void SetText(std::string_view text, int syntaxKind, bool forceNoWrap);
    // Empty text, no lexer; the wrap state stays as it is.
    void Clear();
    // A line above the text that says what the text cannot (empty: none); the next text or
    // Clear replaces it.
    void ShowNote(const QString& text);

    void SetWrapMode(bool on);
    void ShowLineNumbers(bool on);
    void ShowFoldMargin(bool on);
    void ForceNoWrap(bool flag);
    // Runs a command of the context menu or the keys.
    void OnCommand(int command);
    // The context menu as it would open now (entries enabled and checked by the current state);
    // the caller owns it.
    QMenu* CreateContextMenu();

    CScintillaCtrl& Ctrl() const { return *ScintillaCtrl; }
    int SyntaxKindShown() const { return m_kind; }
    // Whether the last text was shown without its lexer, or without wrapping, for its size.
    bool LexerSkipped() const { return m_lexerSkipped; }
    bool WrapSkipped() const { return m_wrapSkipped; }
    // Whether part of the last text is still to go in on a later turn of the event loop.
    bool HasPendingText() const { return m_pendingDone < m_pending.size(); }
    // Puts the rest of the text in now, then hands on the input held for it.
    void FinishText();

    static void SetFindTextDialogFactory(FindTextDialogFactory factory);

    int ForcedNoWrap = 0;
    int SavedWrapMode = 0;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ApplyStyleTable();
    void ApplyFoldSettings();
    void SetLexerForType(int kind);
    void UpdateLineNumberWidth();
    void RunCommand(int command);
    void OnFind();
    void OnFindNext();
    void OnContextMenu();
    IFindTextDialog* FindDialog();
    void LayoutChildren();
    void DropPendingText();
    void WrapShownTextInSlices();
    void ApplyLayoutCache(size_t textLength);
    void LayOutAhead();
    void FinishHeldInput();
    void AppendSlice();
    // Appends bytes to the view's text, read-only or not, without an undo record.
    void AppendToView(std::string_view bytes);
    // The same for a slice after the first.
    void AppendPending(std::string_view bytes);

    CScintillaCtrl* ScintillaCtrl = nullptr;
    QLabel* m_note = nullptr;  // says why a large text is not coloured, or a body is missing
    QPointer<QWidget> m_findWindow;
    int m_kind = 0;
    bool m_lexerSkipped = false;
    bool m_wrapSkipped = false;
    std::string m_pending;  // the text after its first slice, while some of it is not in yet
    size_t m_pendingDone = 0;
    size_t m_sliceSize = kSliceSize;  // of the text shown, wrapped or not
    bool m_hurried = false;           // a key waits for the whole text
    long m_linesComing = 0;           // lines of the whole text while part of it is still to come
    QTimer m_sliceTimer;
    long m_layOutFrom = 0;  // the next line LayOutAhead lays out
    QTimer m_layOutTimer;
};
