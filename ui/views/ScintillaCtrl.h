// One Scintilla editing component, driven through its raw messages (SendScintilla), as the text
// views name them. Besides the raw messages it offers the few operations that several callers
// share: the selected text, and the find hook of the text view's Find dialog.
//
// Keys: Ctrl+F, F3 and Ctrl+W belong to the text view while it has the keyboard focus, even
// though the main window binds the same keys to its own commands; the control claims them before
// the window's shortcuts see them and reports them as KeyCommand. Copy, paste and select-all are
// Scintilla's own keys.
//
// Input held for a text not all in yet: while the owner says part of its text is still to come
// (SetTextPending), a key press waits, and so does every key, mouse and context-menu event after
// it, so that select-all, copy and the jumps to the end act on the whole text and the input keeps
// its order; so do searches and the owner's commands (WhenWholeText). WholeTextWanted asks the
// owner to hurry; the owner calls ReplayHeldInput once the whole text is in, and the input after a
// held command that puts a text in again waits for that one. Mouse input before the first held key
// is handled at once: it acts on what is shown.
#pragma once

#include <Qsci/qsciscintillabase.h>

#include <QEvent>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CScintillaCtrl final : public QsciScintillaBase {
    Q_OBJECT
public:
    // Scintilla's find flags, as the Find dialog passes them.
    static constexpr int kMatchCase = 4;  // SCFIND_MATCHCASE
    static constexpr int kWholeWord = 2;  // SCFIND_WHOLEWORD

    explicit CScintillaCtrl(QWidget* parent = nullptr);

    // The selected text, cut at its first NUL byte.
    std::string GetSelText();

    // The find hook. FindDown searches from the end of the selection (the caret when nothing is
    // selected) to the end of the text; FindUp from the start of the selection back to the start
    // of the text, for a hit that ends there at the latest. A hit is selected, the caret put on
    // it and the control focused; no hit changes nothing. text is UTF-8, matched as the other
    // find commands match (TextSearcher); flags are kMatchCase and kWholeWord. While part of the
    // text is still to come, the search waits for it as a key does and runs in its turn; the call
    // then returns false.
    bool FindDown(const std::string& text, int flags);
    bool FindUp(const std::string& text, int flags);

    // Runs before every key press and every search; empty for none.
    void SetBeforeWholeText(std::function<void()> hook) { m_beforeWholeText = std::move(hook); }
    // Whether part of the text is still to come; empty for never.
    void SetTextPending(std::function<bool()> pending) { m_textPending = std::move(pending); }
    bool HasHeldInput() const { return !m_held.empty(); }
    // Hands the held input on, in the order it came.
    void ReplayHeldInput();
    // Runs action now, or, while input is held or part of the text is still to come, in its turn
    // after the held input once the whole text is in.
    void WhenWholeText(std::function<void()> action);

signals:
    // The context menu was asked for (mouse or keyboard); the owner opens it at the cursor.
    void ContextMenuRequested();
    // One of the text view's keys: 57636 Find (Ctrl+F), 32788 Find Next (F3), 32787 Wrap Text
    // (Ctrl+W).
    void KeyCommand(int command);
    // A key waits for the rest of the text (see the top of this file).
    void WholeTextWanted();

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool Find(const std::string& text, int flags, bool down);
    void BeforeWholeText();
    bool TextPending() const { return m_textPending && m_textPending(); }
    // Keeps event for later when input is held or event starts holding it; toViewport: it was
    // sent to the viewport (the mouse) rather than to the control (keys).
    bool HoldInput(QEvent* event, bool toViewport);

    struct HeldEvent {
        std::unique_ptr<QEvent> event;  // or null for an action
        bool toViewport;
        std::function<void()> action;
    };

    std::function<void()> m_beforeWholeText;
    std::function<bool()> m_textPending;
    std::vector<HeldEvent> m_held;
    bool m_replaying = false;
};
