/*
 * Makes a CScintillaCtrl visible to Qt's accessibility as multi-line editable text with a text
 * interface. Assistive tools ask for ranges, the selection, the caret and character rectangles in
 * character offsets, and the class answers from Scintilla messages, converting between those
 * offsets and Scintilla's byte positions through Offset and Position. InstallScintillaAccessible
 * registers the factory once, and NotifyScintillaCaretMoved then tells listeners where the caret
 * went.
 */
#include "ScintillaAccessible.h"

#include <QAccessibleWidget>
#include <QByteArray>
#include <QFontMetrics>
#include <QRect>
#include <algorithm>

#include "ScintillaCtrl.h"

namespace {

using B = QsciScintillaBase;

class ScintillaAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ScintillaAccessible(CScintillaCtrl* ctrl)
        : QAccessibleWidget(ctrl, QAccessible::EditableText) {}
    // The widget's texts (name, description) stay reachable beside the text interface's ranges.
    using QAccessibleWidget::text;

    void* interface_cast(QAccessible::InterfaceType type) override {
        // Only the text interface is added here; every other interface kind goes to the widget
        // base.
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State st = QAccessibleWidget::state();
        st.selectableText = true;
        st.multiLine = true;
        // The read-only flag is asked for on each call, so a control switched to read-only later
        // reports it at once.
        if (Send(B::SCI_GETREADONLY) != 0)
            st.readOnly = true;
        else
            st.editable = true;
        return st;
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        // Scintilla's main selection is the only one offered: index 0, and only when it is not
        // empty; otherwise both offsets stay 0.
        if (selectionIndex != 0 || selectionCount() == 0) return;
        *startOffset = Offset(Send(B::SCI_GETSELECTIONSTART));
        *endOffset = Offset(Send(B::SCI_GETSELECTIONEND));
    }
    int selectionCount() const override {
        return Send(B::SCI_GETSELECTIONEND) > Send(B::SCI_GETSELECTIONSTART) ? 1 : 0;
    }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override {
        // Removing the selection collapses it at the caret and leaves the caret where it is.
        if (selectionIndex == 0) Send(B::SCI_SETEMPTYSELECTION, Send(B::SCI_GETCURRENTPOS));
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex != 0) return;
        Send(B::SCI_SETSEL, Position(startOffset), Position(endOffset));
    }

    int cursorPosition() const override { return Offset(Send(B::SCI_GETCURRENTPOS)); }
    void setCursorPosition(int position) override { Send(B::SCI_GOTOPOS, Position(position)); }

    QString text(int startOffset, int endOffset) const override {
        const long start = Position(startOffset);
        const long end = Position(endOffset);
        if (end <= start) return {};
        // The buffer is one byte longer than the range, for the terminating NUL the message
        // writes; the string is built from the range's length alone.
        QByteArray bytes(end - start + 1, '\0');
        Ctrl()->SendScintilla(B::SCI_GETTEXTRANGE, start, end, bytes.data());
        return QString::fromUtf8(bytes.constData(), end - start);
    }
    int characterCount() const override { return Offset(Send(B::SCI_GETLENGTH)); }

    QRect characterRect(int offset) const override {
        const long position = Position(offset);
        const int x = static_cast<int>(Send(B::SCI_POINTXFROMPOSITION, 0, position));
        const int y = static_cast<int>(Send(B::SCI_POINTYFROMPOSITION, 0, position));
        const QFontMetrics metrics(Ctrl()->font());
        // The width is the font's advance for that one character, and the height is one line of
        // text.
        QRect rect(x, y, metrics.horizontalAdvance(text(offset, offset + 1)),
                   static_cast<int>(Send(B::SCI_TEXTHEIGHT, 0)));
        // Scintilla answers in viewport coordinates, and the rectangle is moved to screen
        // coordinates.
        rect.moveTo(Ctrl()->viewport()->mapToGlobal(rect.topLeft()));
        return rect;
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint p = Ctrl()->viewport()->mapFromGlobal(point);
        // A negative x is clamped to 0, and a point with no close character gives -1.
        const long position = Send(B::SCI_POSITIONFROMPOINTCLOSE, std::max(0, p.x()), p.y());
        return position >= 0 ? Offset(position) : -1;
    }
    void scrollToSubstring(int startIndex, int endIndex) override {
        Send(B::SCI_SCROLLRANGE, Position(endIndex), Position(startIndex));
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    CScintillaCtrl* Ctrl() const { return static_cast<CScintillaCtrl*>(widget()); }
    long Send(unsigned int message, long wParam = 0, long lParam = 0) const {
        // Every message passes through here, with wParam cast to the unsigned type SendScintilla
        // takes.
        return Ctrl()->SendScintilla(message, static_cast<unsigned long>(wParam), lParam);
    }
    void EnsureIndex() const {
        // The UTF-32 line index is allocated on first use and then kept; m_indexed is mutable
        // because the const queries need it.
        if (m_indexed) return;
        Send(B::SCI_ALLOCATELINECHARACTERINDEX, B::SC_LINECHARACTERINDEX_UTF32);
        m_indexed = true;
    }
    // Character offset of a byte position: the line's first character from the index, then the
    // characters of that line before the position.
    int Offset(long position) const {
        EnsureIndex();
        // For example, a position 3 characters into a line whose first character is character 10
        // gives 10 + 3 = 13.
        const long line = Send(B::SCI_LINEFROMPOSITION, position);
        const long lineStart = Send(B::SCI_POSITIONFROMLINE, line);
        return static_cast<int>(
            Send(B::SCI_INDEXPOSITIONFROMLINE, line, B::SC_LINECHARACTERINDEX_UTF32) +
            Send(B::SCI_COUNTCHARACTERS, lineStart, position));
    }
    // Byte position of a character offset; the end of the text for one past it.
    long Position(int offset) const {
        // Offsets of 0 and below map to the start of the text.
        if (offset <= 0) return 0;
        EnsureIndex();
        const long line =
            Send(B::SCI_LINEFROMINDEXPOSITION, offset, B::SC_LINECHARACTERINDEX_UTF32);
        const long lineStart = Send(B::SCI_POSITIONFROMLINE, line);
        // For example, offset 13 on a line that starts at character 10 leaves 3 characters before
        // it, which SCI_POSITIONRELATIVE turns into a byte position from the line start.
        const long before =
            offset - Send(B::SCI_INDEXPOSITIONFROMLINE, line, B::SC_LINECHARACTERINDEX_UTF32);
        if (before <= 0) return lineStart;
        const long position = Send(B::SCI_POSITIONRELATIVE, lineStart, before);
        // Scintilla answers 0 for a place past the end.
        return position > 0 ? position : Send(B::SCI_GETLENGTH);
    }

    mutable bool m_indexed = false;
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
    // The factory matches by class name and returns nullptr for every other object, leaving those
    // to Qt's own interfaces.
    if (className == QLatin1String("CScintillaCtrl") && object && object->isWidgetType())
        return new ScintillaAccessible(static_cast<CScintillaCtrl*>(object));
    return nullptr;
}

}  // namespace

void InstallScintillaAccessible() {
    // The static's initializer runs once, so calling this again registers no second factory.
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

void NotifyScintillaCaretMoved(CScintillaCtrl& ctrl) {
    // With no accessibility client active, nothing is built or sent.
    if (!QAccessible::isActive()) return;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&ctrl);
    QAccessibleTextInterface* text = iface ? iface->textInterface() : nullptr;
    if (!text) return;
    // The event carries the caret as a character offset, from the same conversion the interface
    // uses.
    QAccessibleTextCursorEvent event(&ctrl, text->cursorPosition());
    QAccessible::updateAccessibility(&event);
}
