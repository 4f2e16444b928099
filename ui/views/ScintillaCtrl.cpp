#include "ScintillaCtrl.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <iterator>
#include <optional>
#include <vector>

#include "ScintillaAccessible.h"
#include "app/SearchText.h"

namespace {

// The text view's own keys, by the command they run.
int CommandOfKey(const QKeyEvent* key) {
    const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier |
                                                           Qt::ShiftModifier | Qt::MetaModifier);
    if (mods == Qt::ControlModifier && key->key() == Qt::Key_F) return 57636;
    if (mods == Qt::NoModifier && key->key() == Qt::Key_F3) return 32788;
    if (mods == Qt::ControlModifier && key->key() == Qt::Key_W) return 32787;
    return 0;
}

bool IsInput(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
    }
}

}  // namespace

CScintillaCtrl::CScintillaCtrl(QWidget* parent) : QsciScintillaBase(parent) {
    InstallScintillaAccessible();
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
        if (updated & SC_UPDATE_SELECTION) NotifyScintillaCaretMoved(*this);
    });
}

void CScintillaCtrl::BeforeWholeText() {
    if (m_beforeWholeText) m_beforeWholeText();
}

bool CScintillaCtrl::HoldInput(QEvent* event, bool toViewport) {
    if (m_replaying || !IsInput(event->type())) return false;
    const bool starts = m_held.empty();
    if (starts && (event->type() != QEvent::KeyPress || !TextPending())) return false;
    m_held.push_back({std::unique_ptr<QEvent>(event->clone()), toViewport, {}});
    event->accept();
    if (starts) emit WholeTextWanted();
    return true;
}

void CScintillaCtrl::ReplayHeldInput() {
    if (m_held.empty() || m_replaying) return;
    std::vector<HeldEvent> held;
    held.swap(m_held);
    const QPointer<CScintillaCtrl> self(this);
    m_replaying = true;
    for (auto h = held.begin(); h != held.end(); ++h) {
        if (h->event)
            QCoreApplication::sendEvent(h->toViewport ? viewport() : this, h->event.get());
        else
            h->action();
        // A held key may have closed the window the control was in.
        if (!self) return;
        // One that put the text in again (wrapping switched on) leaves the input after it
        // waiting for that text, behind what it queued itself.
        if (TextPending() && h + 1 != held.end()) {
            const bool starts = m_held.empty();
            m_held.insert(m_held.end(), std::make_move_iterator(h + 1),
                          std::make_move_iterator(held.end()));
            m_replaying = false;
            if (starts) emit WholeTextWanted();
            return;
        }
    }
    m_replaying = false;
}

void CScintillaCtrl::WhenWholeText(std::function<void()> action) {
    const bool starts = m_held.empty();
    if (!TextPending() && (m_replaying || starts)) {
        action();
        return;
    }
    m_held.push_back({nullptr, false, std::move(action)});
    if (starts) emit WholeTextWanted();
}

bool CScintillaCtrl::viewportEvent(QEvent* event) {
    if (HoldInput(event, true)) return true;
    return QsciScintillaBase::viewportEvent(event);
}

bool CScintillaCtrl::event(QEvent* event) {
    if (HoldInput(event, false)) return true;
    // Claimed here, the key reaches keyPressEvent instead of the main window's shortcut.
    if (event->type() == QEvent::ShortcutOverride &&
        CommandOfKey(static_cast<QKeyEvent*>(event)) != 0) {
        event->accept();
        return true;
    }
    return QsciScintillaBase::event(event);
}

void CScintillaCtrl::keyPressEvent(QKeyEvent* event) {
    // Select-all, copy and the jumps to the end act on the whole text.
    BeforeWholeText();
    if (const int command = CommandOfKey(event)) {
        event->accept();
        emit KeyCommand(command);
        return;
    }
    QsciScintillaBase::keyPressEvent(event);
}

void CScintillaCtrl::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    emit ContextMenuRequested();
}

std::string CScintillaCtrl::GetSelText() {
    const long start = SendScintilla(SCI_GETSELECTIONSTART);
    const long end = SendScintilla(SCI_GETSELECTIONEND);
    if (end <= start) return {};
    // A multiple or rectangular selection is joined by Scintilla; ask it for the length first.
    const long length = SendScintilla(SCI_GETSELTEXT, 0UL, static_cast<void*>(nullptr));
    if (length <= 0) return {};
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    SendScintilla(SCI_GETSELTEXT, 0UL, buffer.data());
    return std::string(buffer.data());  // up to the first NUL
}

bool CScintillaCtrl::FindDown(const std::string& text, int flags) {
    return Find(text, flags, true);
}

bool CScintillaCtrl::FindUp(const std::string& text, int flags) { return Find(text, flags, false); }

bool CScintillaCtrl::Find(const std::string& text, int flags, bool down) {
    if (text.empty()) return false;
    // Waits for the rest of the text as a key does: put in at once, a text shown wrapped would be
    // wrapped whole in this turn for the caret to move to a hit near its end.
    if (TextPending() || (!m_replaying && !m_held.empty())) {
        WhenWholeText([this, text, flags, down] { Find(text, flags, down); });
        return false;
    }
    BeforeWholeText();
    // The program's own search rather than Scintilla's: the same matching as every other find
    // command, UTF-8 letters folded by Unicode. The document is one contiguous buffer.
    const auto length = static_cast<size_t>(SendScintilla(SCI_GETLENGTH));
    const char* buffer = reinterpret_cast<const char*>(SendScintilla(SCI_GETCHARACTERPOINTER));
    if (buffer == nullptr || length == 0) return false;
    const TextSearcher searcher(text, (flags & kMatchCase) != 0, (flags & kWholeWord) != 0);
    std::optional<TextSearcher::Hit> hit;
    if (down) {
        // From the caret when nothing is selected, so that a hit right at the caret counts.
        const auto from = static_cast<size_t>(SendScintilla(SCI_GETSELECTIONEND));
        hit = searcher.Find(buffer, length, from, length);
    } else {
        // The last hit that ends at the start of the selection at the latest.
        const auto before = static_cast<size_t>(SendScintilla(SCI_GETSELECTIONSTART));
        for (size_t from = 0;;) {
            const auto next = searcher.Find(buffer, length, from, before);
            if (!next || next->Offset + next->Length > before) break;
            hit = next;
            from = next->Offset + 1;
        }
    }
    if (!hit) return false;
    setFocus();
    SendScintilla(SCI_GOTOPOS, static_cast<unsigned long>(hit->Offset));
    SendScintilla(SCI_SETSEL, static_cast<unsigned long>(hit->Offset),
                  static_cast<long>(hit->Offset + hit->Length));
    return true;
}
