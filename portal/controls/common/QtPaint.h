#pragma once
// The meeting point of the controls' drawing values and Qt's painting: rectangles, colours
// and pens. Only painting code includes this header.
#include <QColor>
#include <QPainter>
#include <QPen>
#include <QRect>

#include "common/Graphics.h"
#include "win/geometry.h"

namespace corvell {

// (Left, Top, Right, Bottom) with exclusive Right and Bottom as a QRect of the same pixels.
// Compute with TRect; QRect::right() and bottom() are inclusive and never used in arithmetic.
inline QRect ToQRect(const win::TRect& r) {
  return QRect(r.Left, r.Top, static_cast<int>(r.Width()), static_cast<int>(r.Height()));
}
inline win::TRect FromQRect(const QRect& r) {
  return win::Bounds(r.x(), r.y(), r.width(), r.height());
}

// Qt's line style for a pen style: solid for psSolid, psInsideFrame and psUserStyle (no
// user pattern is kept), Qt's dash, dot, dash-dot and dash-dot-dot lines, one-on-one-off
// for psAlternate and no pen for psClear.
QPen ToQPen(TPenStyle style, TColor color);

// Restores the painter's state when drawing ends, also after a failure.
class PainterState {
 public:
  explicit PainterState(QPainter& p) : p_(p) { p_.save(); }
  ~PainterState() { p_.restore(); }
  PainterState(const PainterState&) = delete;
  PainterState& operator=(const PainterState&) = delete;

 private:
  QPainter& p_;
};

}  // namespace corvell
