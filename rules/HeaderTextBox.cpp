/*
 * Converts header text between CR LF and the line feeds the boxes show.
 */
#include "HeaderTextBox.h"

#include <QPlainTextEdit>

#include "HttpHelpersText.h"

std::string ToCrLf(const std::string& text) {
    // Folding to LF first stops an existing CR LF from turning into CR CR LF.
    return ReplaceAll(ReplaceAll(text, "\r\n", "\n"), "\n", "\r\n");
}

QString ToBox(const std::string& text) { return QString::fromUtf8(ReplaceAll(text, "\r\n", "\n")); }

std::string BoxText(const QPlainTextEdit* box) { return box->toPlainText().toUtf8().toStdString(); }
