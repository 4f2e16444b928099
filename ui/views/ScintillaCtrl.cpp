#include "ScintillaCtrl.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <vector>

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

}  // namespace

CScintillaCtrl::CScintillaCtrl(QWidget* parent) : QsciScintillaBase(parent) {}

bool CScintillaCtrl::event(QEvent* event) {
    // Claimed here, the key reaches keyPressEvent instead of the main window's shortcut.
    if (event->type() == QEvent::ShortcutOverride &&
        CommandOfKey(static_cast<QKeyEvent*>(event)) != 0) {
        event->accept();
        return true;
    }
    return QsciScintillaBase::event(event);
}

void CScintillaCtrl::keyPressEvent(QKeyEvent* event) {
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
    const long from = SendScintilla(SCI_GETSELECTIONEND);
    return Find(text, flags, from, SendScintilla(SCI_GETLENGTH));
}

bool CScintillaCtrl::FindUp(const std::string& text, int flags) {
    const long from = SendScintilla(SCI_GETSELECTIONSTART);
    return Find(text, flags, from, 0);
}

bool CScintillaCtrl::Find(const std::string& text, int flags, long from, long to) {
    if (text.empty() || from == to) return false;
    // A target range that runs backwards makes Scintilla search backwards.
    SendScintilla(SCI_SETTARGETRANGE, static_cast<unsigned long>(from), to);
    SendScintilla(SCI_SETSEARCHFLAGS,
                  static_cast<unsigned long>(flags & (kMatchCase | kWholeWord)));
    const long hit =
        SendScintilla(SCI_SEARCHINTARGET, static_cast<uintptr_t>(text.size()), text.c_str());
    if (hit < 0) return false;
    const long end = SendScintilla(SCI_GETTARGETEND);
    setFocus();
    SendScintilla(SCI_GOTOPOS, static_cast<unsigned long>(hit));
    SendScintilla(SCI_SETSEL, static_cast<unsigned long>(hit), end);
    return true;
}
