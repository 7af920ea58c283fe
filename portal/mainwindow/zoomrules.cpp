/*
 * Finds which border zone of a control a point lies in, and turns a drag of that zone into new
 * window bounds by applying one edge rule per axis, without keeping any state.
 */
#include "mainwindow/zoomrules.h"

#include <algorithm>

namespace corvell::zoom {

namespace {

// Right and bottom edges excluded, as the platform's point-in-rectangle test does.
bool In(int x, int y, int l, int t, int r, int b) { return x >= l && x < r && y >= t && y < b; }

void LeadingEdge(int& pos, int& size, int d, int minSize) {
  // The step is cut so that the opposite edge stays put: size 150, d 80 and minimum 100 give d 50,
  // so pos moves by 50 and size ends at 100.
  if (d > 0 && size - d < minSize) d = size - minSize;
  pos += d;
  size -= d;
}

void TrailingEdge(int& size, int d, int minSize) { size = std::max(size + d, minSize); }

}  // namespace

int HitZone(int x, int y, int w, int h, int border) {
  const int e = std::max(border, 8);
  // Points left of or above the control are pulled onto its edge; a point past the right or bottom
  // edge gets no such help.
  x = std::max(x, 1);
  y = std::max(y, 1);
  if (In(x, y, 0, 0, e, e)) return kZoneTopLeft;
  if (In(x, y, w - e, h - e, w, h)) return kZoneBottomRight;
  if (In(x, y, w - e, 0, w, e)) return kZoneTopRight;
  if (In(x, y, 0, h - e, e, h)) return kZoneBottomLeft;
  if (In(x, y, e, 0, w - e, e)) return kZoneTop;
  if (In(x, y, 0, e, e, h - e)) return kZoneLeft;
  if (In(x, y, w - e, e, w, h - e)) return kZoneRight;
  if (In(x, y, e, h - e, w - e, h)) return kZoneBottom;
  return kZoneNone;
}

TBounds Sized(const TBounds& b, int zone, int dx, int dy, int minWidth, int minHeight) {
  TBounds r = b;
  const bool left = zone == kZoneLeft || zone == kZoneTopLeft || zone == kZoneBottomLeft;
  const bool right = zone == kZoneRight || zone == kZoneTopRight || zone == kZoneBottomRight;
  const bool top = zone == kZoneTop || zone == kZoneTopLeft || zone == kZoneTopRight;
  const bool bottom = zone == kZoneBottom || zone == kZoneBottomLeft || zone == kZoneBottomRight;
  // Corners: the top or bottom rule first, then the left or right one.
  if (top) LeadingEdge(r.top, r.height, dy, minHeight);
  if (bottom) TrailingEdge(r.height, dy, minHeight);
  if (left) LeadingEdge(r.left, r.width, dx, minWidth);
  if (right) TrailingEdge(r.width, dx, minWidth);
  return r;
}

}  // namespace corvell::zoom
