// The multi-line boxes of the editors show line feeds, while the header blocks behind them are
// CR LF: these convert at the box's edge, so a header taken from a box is always CR LF.
#pragma once

#include <QString>
#include <string>

class QPlainTextEdit;

// Every line end (CR LF or a lone LF) as CR LF.
std::string ToCrLf(const std::string& text);
// CR LF as line feeds, for a box.
QString ToBox(const std::string& text);
// The box's text as UTF-8, line feeds as the box has them.
std::string BoxText(const QPlainTextEdit* box);
