// The program's images: icons of the freedesktop icon theme "Tango" by their standard names, with
// a copy of each icon the program uses bundled as SVG (res/icons), so that the program looks the
// same on a desktop without that theme. Tango is chosen over the desktop's own theme because its
// icons are drawn in full colour with dark outlines, and so read on every one of the program's
// four colour themes, the black one included; monochrome desktop themes do not.
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

inline constexpr const char* kIconThemeName = "Tango";

// The icon of that name, from the icon theme or else the bundled copy; a null icon for a name
// that neither has.
QIcon ThemeIcon(const QString& name);
// The same icon, but drawn unchanged on a selected row: the style would tint it with the
// selection colour, which blurs small icons on a dark selection.
QIcon LegibleIcon(const QString& name);
// The program's own icon: the window's and the tray's.
QIcon ProgramIcon();
// A filled tile for a theme command, in the theme's main colour.
QIcon MakeSwatchIcon(const QColor& fill, const QColor& frame, int size);
