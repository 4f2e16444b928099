// What assistive technology sees of a CScintillaCtrl: its text, caret and selection, with
// offsets in characters.
//
// It stands in for the interface QScintilla registers for its widgets, which turns the caret's
// byte position into a character offset on every update of the view by counting characters from
// the start of the text, whether or not anything listens: with the caret at the end of a 20 MB
// body that is about 100 ms on every caret move and scroll step. This one counts only when asked,
// and only from the start of the caret's line, through Scintilla's per-line character index
// (made on first use, so a desktop without assistive technology never pays for it).
//
// Not supported: text attributes (the styles' colours and fonts) and editing through the
// interface; the views are read-only.
#pragma once

class CScintillaCtrl;

// Makes this interface the one Qt uses for every CScintillaCtrl. Once per process is enough;
// later calls do nothing.
void InstallScintillaAccessible();

// Tells assistive technology where the caret of ctrl is now; nothing when none listens.
void NotifyScintillaCaretMoved(CScintillaCtrl& ctrl);
