// The row icons of the request grids, 12 x 12: 0 bookmark, 1 incoming connection, 2 folder, then
// one per content category (3 Html to 14 Other; the category value is the image index).
#pragma once

#include <QIcon>
#include <QList>

inline constexpr int kIconBookmark = 0;
inline constexpr int kIconIncoming = 1;
inline constexpr int kIconFolder = 2;
inline constexpr int kGridIconCount = 15;

QList<QIcon> MakeGridIcons();
