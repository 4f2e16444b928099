// Command and pane images drawn at run time: a rounded tile in a colour of the command's own and
// one or two letters of its caption, plus a few drawn symbols for commands a user looks for by
// shape (start, pause, clear, themes).
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

QIcon MakeCommandIcon(int id, const QString& caption, int size);
// A filled tile for a theme command, in the theme's main colour.
QIcon MakeSwatchIcon(const QColor& fill, const QColor& frame, int size);
