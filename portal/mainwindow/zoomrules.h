#pragma once
// The rules of the frameless window's move and resize helper, free of Qt: the zone of a
// point near a control's border and the outline rectangle a drag gives.
#include "win/geometry.h"

namespace corvell::zoom {

// Zones (the platform's hit-test codes).
inline constexpr int kZoneNone = -1;
inline constexpr int kZoneLeft = 10;
inline constexpr int kZoneRight = 11;
inline constexpr int kZoneTop = 12;
inline constexpr int kZoneTopLeft = 13;
inline constexpr int kZoneTopRight = 14;
inline constexpr int kZoneBottom = 15;
inline constexpr int kZoneBottomLeft = 16;
inline constexpr int kZoneBottomRight = 17;

// The zone of (x, y) in a control w wide and h high with a border of at least 8 pixels (x and
// y below 1 count as 1); the first rectangle that holds the point wins: top-left,
// bottom-right, top-right, bottom-left, top, left, right, bottom.
int HitZone(int x, int y, int w, int h, int border = 8);

// A window's bounds as left, top, width and height.
struct TBounds {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const TBounds&) const = default;
};

// The window's bounds shifted by (dx, dy).
inline TBounds Moved(const TBounds& b, int dx, int dy) { return {b.left + dx, b.top + dy, b.width, b.height}; }

// The bounds after dragging the zone's edges by (dx, dy): a left or top edge keeps the
// opposite edge and stops at the minimum size; a right or bottom edge grows or shrinks to
// at least the minimum. Zone none changes nothing.
TBounds Sized(const TBounds& b, int zone, int dx, int dy, int minWidth = 100, int minHeight = 100);

}  // namespace corvell::zoom
