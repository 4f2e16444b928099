// The row icons of the request grids: 0 bookmark, 1 incoming connection, 2 folder, then one per
// content category (3 Html to 14 Other; the category value is the image index). They are drawn
// unchanged on selected rows.
#pragma once

#include <QIcon>
#include <QList>
#include <vector>

inline constexpr int kIconBookmark = 0;
inline constexpr int kIconIncoming = 1;
inline constexpr int kIconFolder = 2;
inline constexpr int kGridIconCount = 15;

// The icon-theme names of the images, by image index.
const std::vector<const char*>& GridIconNames();
QList<QIcon> MakeGridIcons();
