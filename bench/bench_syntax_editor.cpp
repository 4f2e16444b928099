// The text view with a 20 MB body, on the offscreen platform: a text body built from the real
// HTML and JavaScript bodies of the shared captures (their own line lengths, minified lines
// included), and a binary body shown as a hex dump. Each is timed from SetText through the first
// paint, the turns of the event loop that put the rest of the text in (fill_ms until the whole
// text is in, slice_ms the longest turn), and a jump to the end of the text, and compared with
// copying the same bytes into a bare Scintilla component without a lexer, margins or folding,
// measured in the same run (for the binary body, the same dump of its first bytes that the view
// shows, shown_bytes long). BM_TextBodyEndAtOnce presses Ctrl+End right after the first paint, as
// a user at once would: the key waits while the rest of the text goes in over short turns.
// BM_NavigateWrappedAtLimit takes the ways to the end of a text shown wrapped at the wrap limit
// (Ctrl+End, Page Down, the scroll bar, a search, and Ctrl+W then Ctrl+End on a text shown
// unwrapped) right after the first paint, with the longest stall of the event loop from SetText
// on (event_loop_stall.h). The CSS bodies hold a minified line of 187 KB, which Scintilla
// lays out whole in one turn, wrapped or not: their stall is that line's.
//
// Read show_ratio (show / bare copy), stall_ms, the longest single stretch the GUI thread was
// busy (SetText, one paint, one turn of the event loop, the jump to the end), and stall_ratio
// (stall / bare copy). stall_ms must stay below 100. Scintilla lays out every line it shows
// whole: the first screen of the CSS bodies holds minified lines of 187 and 57 KB, which the
// view styles in runs so that their repeating pieces are measured once (about 30 ms instead of
// 90); a long line of bytes that never repeat still costs about 0.35 us a byte.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "HttpHelpers.h"
#include "event_loop_stall.h"
#include "offscreen_main.h"
#include "test_item_har_source.h"
#include "views/SyntaxEditor.h"
#include "views/SyntaxKind.h"

namespace {

using B = QsciScintillaBase;
constexpr size_t kBodySize = 20u * 1024 * 1024;

// Real response bodies of one syntax kind, repeated up to 20 MB.
const std::string& RealText(int kind) {
    static std::string texts[6];
    std::string& text = texts[kind];
    if (!text.empty()) return text;
    std::string seed;
    for (const auto& item : LoadHarItems(std::string(TW_SHARED_DATA_DIR) + "/har")) {
        if (GetSyntaxKind(item->ResponseHeader) != kind) continue;
        if (!IsTextContent(item->ResponseContent)) continue;
        seed += ContentToText(item->ResponseContent);
        seed += "\n";
    }
    seed.erase(std::remove(seed.begin(), seed.end(), '\0'), seed.end());
    if (seed.empty()) seed = "<p>no body of this kind in the captures</p>\n";
    text.reserve(kBodySize + seed.size());
    while (text.size() < kBodySize) text += seed;
    text.resize(kBodySize);
    return text;
}

// A binary body of 20 MB in channel-sized packets.
const ContentPacketList& BinaryBody() {
    static ContentPacketList list = [] {
        ContentPacketList packets;
        uint32_t x = 12345;
        for (size_t done = 0; done < kBodySize; done += 32768) {
            ContentPacket& packet = packets.emplace_back(32768);
            for (int i = 0; i < 32768; ++i) {
                x = x * 1103515245 + 12345;
                packet.Data()[i] = static_cast<uint8_t>(x >> 16);
            }
        }
        return packets;
    }();
    return list;
}

struct Stall {
    double worstMs = 0;
    template <class F>
    double Time(F&& step) {
        QElapsedTimer t;
        t.start();
        step();
        const double ms = t.nsecsElapsed() / 1e6;
        worstMs = std::max(worstMs, ms);
        return ms;
    }
    // Turns of the event loop for a while, each timed on its own; the longest one.
    double Settle(int ms) {
        QElapsedTimer total;
        total.start();
        double worst = 0;
        while (total.elapsed() < ms)
            worst = std::max(worst, Time([] { QCoreApplication::processEvents(); }));
        return worst;
    }
};

// Copying the bytes into a bare component: the reference.
double BareCopy(const char* bytes, size_t length) {
    QsciScintillaBase bare;
    bare.resize(1000, 700);
    bare.show();
    QCoreApplication::processEvents();
    QElapsedTimer t;
    t.start();
    // A text without NUL goes in as the view puts it in; binary bytes need their length.
    if (std::memchr(bytes, 0, length))
        bare.SendScintilla(B::SCI_ADDTEXT, static_cast<uintptr_t>(length), bytes);
    else
        bare.SendScintilla(B::SCI_SETTEXT, bytes);
    bare.repaint();
    return t.nsecsElapsed() / 1e9;
}

void Report(benchmark::State& state, double show, double bare, const Stall& stall) {
    state.counters["show_s"] = show;
    state.counters["bare_copy_s"] = bare;
    state.counters["show_ratio"] = show / bare;
    state.counters["stall_ms"] = stall.worstMs;
    state.counters["stall_ratio"] = stall.worstMs / (bare * 1000);
}

// Ctrl+End as a user presses it: the key, the turns of the event loop until it has acted on the
// whole text, and the paint of the end, each timed as a stall of its own. end_ms is the longest
// of them, end_wait_ms the time from the key to the end shown.
void PressCtrlEnd(benchmark::State& state, CSyntaxEditor& editor, Stall& stall) {
    QElapsedTimer wait;
    wait.start();
    double worst = stall.Time([&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::sendEvent(&editor.Ctrl(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::sendEvent(&editor.Ctrl(), &release);
    });
    while (editor.HasPendingText() || editor.Ctrl().HasHeldInput())
        worst = std::max(worst, stall.Time([] { QCoreApplication::processEvents(); }));
    worst = std::max(worst, stall.Time([&] { editor.repaint(); }));
    state.counters["end_ms"] = worst;
    state.counters["end_wait_ms"] = wait.nsecsElapsed() / 1e6;
    if (editor.Ctrl().SendScintilla(B::SCI_GETCURRENTPOS) !=
        editor.Ctrl().SendScintilla(B::SCI_GETLENGTH))
        state.SkipWithError("Ctrl+End did not reach the end of the text");
}

// Turns of the event loop until the whole text is in the editor.
void Fill(benchmark::State& state, CSyntaxEditor& editor, Stall& stall) {
    QElapsedTimer fill;
    fill.start();
    double worst = 0;
    while (editor.HasPendingText())
        worst = std::max(worst, stall.Time([] { QCoreApplication::processEvents(); }));
    state.counters["fill_ms"] = fill.nsecsElapsed() / 1e6;
    state.counters["slice_ms"] = worst;
}

// range(0): syntax kind; range(1): 1 to colour and wrap even a 20 MB text (the size limits
// lifted), which shows why they are there. endAtOnce: jump to the end before the rest of the text
// is in.
void ShowText(benchmark::State& state, bool wrap, bool liftLimits, size_t size = kBodySize,
              bool endAtOnce = false) {
    const int kind = static_cast<int>(state.range(0));
    const std::string text = RealText(kind).substr(0, size);
    // Lifted, the limits leave 20 MB wrapped in slices of the size the view gives texts under the
    // wrap limit, each coloured again from the start: in the slices of an unwrapped text instead,
    // the run ends in minutes rather than hours, and the jump to the end still shows what wrapping
    // the whole text costs.
    if (liftLimits) {
        CSyntaxEditor::SetSizeLimits(SIZE_MAX, SIZE_MAX);
        CSyntaxEditor::SetSliceSize(CSyntaxEditor::kSliceSize, CSyntaxEditor::kSliceSize);
    }
    for (auto _ : state) {
        const double bare = BareCopy(text.data(), text.size());
        CSyntaxEditor editor;
        editor.Create(nullptr, 1002);
        editor.Ctrl().SendScintilla(B::SCI_SETREADONLY, 1UL);
        editor.SetWrapMode(wrap);
        editor.resize(1000, 700);
        editor.show();
        QCoreApplication::processEvents();
        Stall stall;
        QElapsedTimer t;
        t.start();
        state.counters["set_ms"] = stall.Time([&] { editor.SetText(text.c_str(), kind, false); });
        state.counters["paint_ms"] = stall.Time([&] { editor.repaint(); });
        const double show = t.nsecsElapsed() / 1e9;
        if (!endAtOnce) Fill(state, editor, stall);
        PressCtrlEnd(state, editor, stall);
        state.counters["loop_ms"] = stall.Settle(500);
        Report(state, show, bare, stall);
        state.counters["lexer_skipped"] = editor.LexerSkipped() ? 1 : 0;
        state.counters["wrap_skipped"] = editor.WrapSkipped() ? 1 : 0;
    }
    CSyntaxEditor::SetSizeLimits(CSyntaxEditor::kLexerLimit, CSyntaxEditor::kWrapLimit);
    CSyntaxEditor::SetSliceSize(CSyntaxEditor::kSliceSize, CSyntaxEditor::kWrappedSliceSize);
}

void BM_TextBody(benchmark::State& state) { ShowText(state, false, state.range(1) != 0); }
void BM_TextBodyWrapped(benchmark::State& state) { ShowText(state, true, state.range(1) != 0); }
void BM_TextBodyEndAtOnce(benchmark::State& state) {
    ShowText(state, false, false, kBodySize, true);
}
// Texts exactly at the limits, coloured (range(1) 0) or wrapped (range(1) 1): the worst that is
// still coloured or wrapped.
void BM_TextAtLimit(benchmark::State& state) {
    const bool wrap = state.range(1) != 0;
    ShowText(state, wrap, false, wrap ? CSyntaxEditor::kWrapLimit : CSyntaxEditor::kLexerLimit);
}

// The view shows a binary body's first bytes as a dump and says the rest is left out: the bare
// copy takes the same dump, so that both put the same text on the screen.
void BM_BinaryBodyAsHex(benchmark::State& state) {
    const ContentPacketList& body = BinaryBody();
    const std::string shown = ContentToHex(body);
    state.counters["shown_bytes"] = static_cast<double>(shown.size());
    for (auto _ : state) {
        const double bare = BareCopy(shown.data(), shown.size());
        CSyntaxEditor editor;
        editor.Create(nullptr, 1003);
        editor.Ctrl().SendScintilla(B::SCI_SETREADONLY, 1UL);
        editor.resize(1000, 700);
        editor.show();
        QCoreApplication::processEvents();
        Stall stall;
        QElapsedTimer t;
        t.start();
        stall.Time([&] {
            const std::string hex = ContentToHex(body);
            editor.SetText(hex.c_str(), SyntaxPlain, true);
        });
        stall.Time([&] { editor.repaint(); });
        const double show = t.nsecsElapsed() / 1e9;
        Fill(state, editor, stall);
        stall.Time([&] {
            editor.Ctrl().SendScintilla(B::SCI_DOCUMENTEND);
            editor.repaint();
        });
        stall.Settle(500);
        Report(state, show, bare, stall);
    }
}

BENCHMARK(BM_TextBody)
    ->ArgsProduct({{SyntaxHtml, SyntaxCss, SyntaxJavaScript, SyntaxXml, SyntaxJson}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_TextBodyWrapped)
    ->ArgsProduct({{SyntaxHtml, SyntaxJavaScript}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_TextBodyEndAtOnce)
    ->DenseRange(SyntaxHtml, SyntaxJson)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_TextAtLimit)
    ->ArgsProduct({{SyntaxHtml, SyntaxCss, SyntaxJavaScript, SyntaxXml, SyntaxJson}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// The ways to the end of a text shown wrapped at the wrap limit, each taken right after the first
// paint, while the rest of the text is still to go in, as a user at once would; the last shows
// the text unwrapped, switches wrapping on (Ctrl+W) and presses Ctrl+End right after.
enum Navigation { kCtrlEnd, kPageDown, kScrollBarToEnd, kFindAtEnd, kWrapOnThenCtrlEnd };

// Scintilla wrapping the same text whole in one go, as a jump to the end of it needs: the setting
// of the text, the jump and the paint of the end in a bare component with wrapping on. What the
// view would stall for if it did not spread the wrapping over turns of the event loop.
double BareWrapAndJump(const std::string& text) {
    QsciScintillaBase bare;
    bare.resize(1000, 700);
    bare.SendScintilla(B::SCI_SETWRAPMODE, 2UL);
    bare.show();
    QCoreApplication::processEvents();
    QElapsedTimer t;
    t.start();
    bare.SendScintilla(B::SCI_SETTEXT, text.c_str());
    bare.SendScintilla(B::SCI_DOCUMENTEND);
    bare.repaint();
    return t.nsecsElapsed() / 1e6;
}

// range(0): syntax kind; range(1): Navigation. Read stall_ms (wall) and stall_cpu_ms (the GUI
// thread's own time, which a busy machine does not stretch): the longest the event loop was
// busy, from SetText through the navigation to 300 ms after the view is done, which must stay
// below 100; stall_ratio is stall_cpu_ms against bare_wrap_ms, the jump taken at once. done_ms
// is the time from SetText until the view shows the end.
void BM_NavigateWrappedAtLimit(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const auto navigation = static_cast<Navigation>(state.range(1));
    const std::string text = RealText(kind).substr(0, CSyntaxEditor::kWrapLimit);
    // The last few words of the text, found nowhere before.
    std::string needle;
    for (size_t n = 12; n < text.size(); n += 4) {
        needle = text.substr(text.size() - n);
        if (text.find(needle) == text.size() - n) break;
    }
    for (auto _ : state) {
        const double bare = BareWrapAndJump(text);
        CSyntaxEditor editor;
        editor.Create(nullptr, 1004);
        CScintillaCtrl& ctrl = editor.Ctrl();
        ctrl.SendScintilla(B::SCI_SETREADONLY, 1UL);
        editor.SetWrapMode(navigation != kWrapOnThenCtrlEnd);
        editor.resize(1000, 700);
        editor.show();
        QCoreApplication::processEvents();
        QScrollBar* bar = ctrl.verticalScrollBar();
        const auto atEnd = [&] {
            if (editor.HasPendingText() || ctrl.HasHeldInput()) return false;
            const long length = ctrl.SendScintilla(B::SCI_GETLENGTH);
            switch (navigation) {
                case kCtrlEnd:
                    return ctrl.SendScintilla(B::SCI_GETCURRENTPOS) == length;
                case kWrapOnThenCtrlEnd:
                    return ctrl.SendScintilla(B::SCI_GETWRAPMODE) != 0 &&
                           ctrl.SendScintilla(B::SCI_GETCURRENTPOS) == length;
                case kPageDown:
                    return ctrl.SendScintilla(B::SCI_GETCURRENTPOS) > 0;
                case kScrollBarToEnd:
                    return bar->value() == bar->maximum() &&
                           ctrl.SendScintilla(B::SCI_GETFIRSTVISIBLELINE) > 0;
                case kFindAtEnd:
                    return ctrl.SendScintilla(B::SCI_GETSELECTIONEND) == length;
            }
            return false;
        };
        QElapsedTimer sinceSet;
        QElapsedTimer sinceDone;
        bool started = false;
        QTimer::singleShot(0, &editor, [&] {
            sinceSet.start();
            editor.SetText(text, kind, false);
            editor.repaint();
            const auto press = [&ctrl](Qt::Key key, Qt::KeyboardModifiers mods) {
                QKeyEvent down(QEvent::KeyPress, key, mods);
                QCoreApplication::sendEvent(&ctrl, &down);
                QKeyEvent up(QEvent::KeyRelease, key, mods);
                QCoreApplication::sendEvent(&ctrl, &up);
            };
            switch (navigation) {
                case kCtrlEnd:
                    press(Qt::Key_End, Qt::ControlModifier);
                    break;
                case kPageDown:
                    press(Qt::Key_PageDown, Qt::NoModifier);
                    break;
                case kWrapOnThenCtrlEnd:
                    press(Qt::Key_W, Qt::ControlModifier);
                    press(Qt::Key_End, Qt::ControlModifier);
                    break;
                case kScrollBarToEnd:
                    bar->triggerAction(QAbstractSlider::SliderToMaximum);
                    break;
                case kFindAtEnd:
                    ctrl.FindDown(needle, 0);
                    break;
            }
            started = true;
        });
        double doneMs = 0;
        const EventLoopStall stall = PumpMeasuringStalls([&] {
            if (!started) return false;
            // The scroll bar's end moves as lines come in and are wrapped: the user drags the
            // thumb to the end again once they stop coming.
            if (navigation == kScrollBarToEnd && !editor.HasPendingText() &&
                bar->value() != bar->maximum())
                bar->triggerAction(QAbstractSlider::SliderToMaximum);
            if (!sinceDone.isValid()) {
                if (!atEnd()) return false;
                doneMs = sinceSet.nsecsElapsed() / 1e6;
                sinceDone.start();
            }
            return sinceDone.elapsed() >= 300;
        });
        if (!atEnd()) state.SkipWithError("the view did not reach the end of the text");
        state.counters["done_ms"] = doneMs;
        state.counters["stall_ms"] = stall.wallMs;
        state.counters["stall_cpu_ms"] = stall.cpuMs;
        state.counters["bare_wrap_ms"] = bare;
        state.counters["stall_ratio"] = stall.cpuMs / bare;
    }
}

// A text at the wrap limit shown wrapped and whole, then the view made narrower (a pane's
// splitter dragged) and Ctrl+End pressed right after: every line is to be wrapped again at the new
// width. range(0): syntax kind. stall_ms and stall_cpu_ms as above, from the resize on; then
// again_stall_cpu_ms for a second resize and Ctrl+Home, when the view has every line's layout
// from the first. bare_rewrap_ms is a bare component wrapping the same text again at the new
// width and jumping to its end in one go, and stall_ratio stall_cpu_ms against it.
void BM_ResizeWrappedAtLimit(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const std::string text = RealText(kind).substr(0, CSyntaxEditor::kWrapLimit);
    for (auto _ : state) {
        double bare = 0;
        {
            QsciScintillaBase component;
            component.resize(1000, 700);
            component.SendScintilla(B::SCI_SETWRAPMODE, 2UL);
            component.show();
            component.SendScintilla(B::SCI_SETTEXT, text.c_str());
            component.SendScintilla(B::SCI_DOCUMENTEND);
            component.SendScintilla(B::SCI_DOCUMENTSTART);
            QCoreApplication::processEvents();
            QElapsedTimer t;
            t.start();
            component.resize(900, 700);
            component.SendScintilla(B::SCI_DOCUMENTEND);
            component.repaint();
            bare = t.nsecsElapsed() / 1e6;
        }
        CSyntaxEditor editor;
        editor.Create(nullptr, 1005);
        CScintillaCtrl& ctrl = editor.Ctrl();
        ctrl.SendScintilla(B::SCI_SETREADONLY, 1UL);
        editor.SetWrapMode(true);
        editor.resize(1000, 700);
        editor.show();
        editor.SetText(text, kind, false);
        while (editor.HasPendingText()) QCoreApplication::processEvents();
        // The user reads the first lines for a moment before the view is made narrower.
        QElapsedTimer reading;
        reading.start();
        while (reading.elapsed() < 300) QCoreApplication::processEvents();
        // Resizes the view to width and jumps to position with key right after.
        const auto resizeAndJump = [&](int width, Qt::Key key, long position) {
            bool started = false;
            QElapsedTimer sinceDone;
            QTimer::singleShot(0, &editor, [&] {
                editor.resize(width, 700);
                QCoreApplication::processEvents();
                QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
                QCoreApplication::sendEvent(&ctrl, &press);
                QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier);
                QCoreApplication::sendEvent(&ctrl, &release);
                editor.repaint();
                started = true;
            });
            return PumpMeasuringStalls([&] {
                if (!started) return false;
                if (!sinceDone.isValid()) {
                    if (ctrl.SendScintilla(B::SCI_GETCURRENTPOS) != position) return false;
                    sinceDone.start();
                }
                return sinceDone.elapsed() >= 300;
            });
        };
        const EventLoopStall stall =
            resizeAndJump(900, Qt::Key_End, ctrl.SendScintilla(B::SCI_GETLENGTH));
        const EventLoopStall again = resizeAndJump(800, Qt::Key_Home, 0);
        state.counters["stall_ms"] = stall.wallMs;
        state.counters["stall_cpu_ms"] = stall.cpuMs;
        state.counters["again_stall_cpu_ms"] = again.cpuMs;
        state.counters["bare_rewrap_ms"] = bare;
        state.counters["stall_ratio"] = stall.cpuMs / bare;
    }
}

BENCHMARK(BM_ResizeWrappedAtLimit)
    ->DenseRange(SyntaxHtml, SyntaxJson)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_NavigateWrappedAtLimit)
    ->ArgsProduct({{SyntaxHtml, SyntaxCss, SyntaxJavaScript, SyntaxXml, SyntaxJson},
                   {kCtrlEnd, kPageDown, kScrollBarToEnd, kFindAtEnd, kWrapOnThenCtrlEnd}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_BinaryBodyAsHex)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    return RunOffscreenBenchmarks(argc, argv, "bench_syntax_editor");
}
