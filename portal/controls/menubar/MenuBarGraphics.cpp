/*
 * Implements the change reporting, copying and painting that the menu bar's option objects are
 * built on. A change in a nested object climbs through the bound handlers to the top object, and
 * the update counter holds it back while a copy is running. Painting runs the other way: a
 * container paints border and fill, takes the rectangle inside the border and hands it to its
 * background picture, whose size, tiles and clip are worked out in DrawPicture. The edge
 * arithmetic is done in 64 bits and clamped to 32, so extreme coordinates saturate instead of
 * wrapping.
 */
#include "menubar/MenuBarGraphics.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <exception>
#include <string>

#include "common/QtPaint.h"
#include "win/debugout.h"

namespace corvell {
namespace {

}  // namespace

// ---- TPersistentSet ----

void TPersistentSet::EndUpdate() {
  // The counter has to drop before Changed runs, because Notify stays silent while it is positive.
  // With two nested updates it goes 2, 1, 0, and the listener hears the last step alone, even if
  // no value differed.
  --updateCount_;
  Changed(this);
}

// Replaces whatever handler the child had, so a child reports to one owner at a time. The lambda
// holds a raw pointer to this object, which must stay alive as long as the child can change; the
// children bound in this file are members of their owner. The sender is passed on unchanged.
void TPersistentSet::Bind(TPersistentSet& child) {
  child.OnChange = [this](TObject* sender) { Changed(sender); };
}

// ---- Margins, border, layers ----

void TBarMargins::Assign(const TPersistentSet& source) {
  // The cast decides whether this level can copy. Any other source goes to the empty base Assign
  // before the scope opens, so no notification follows.
  const auto* s = dynamic_cast<const TBarMargins*>(&source);
  if (!s) return TPersistentSet::Assign(source);
  UpdateScope scope(*this);
  SetLeft(s->left_);
  SetTop(s->top_);
  SetRight(s->right_);
  SetBottom(s->bottom_);
  TPersistentSet::Assign(source);
}

void TBorder::Assign(const TPersistentSet& source) {
  const auto* s = dynamic_cast<const TBorder*>(&source);
  if (!s) return TPersistentSet::Assign(source);
  UpdateScope scope(*this);
  SetStyle(s->style_);
  SetBorderSides(s->sides_);
  SetWidth(s->width_);
  SetColor(s->color_);
  TPersistentSet::Assign(source);
}

TRect TBorder::ContentRect(const TRect& r) const { return BorderContentRect(r, width_, sides_); }

TRect TBorder::Draw(QPainter* canvas, const TRect& r) const {
  return DrawBorder(canvas, r, width_, color_, style_, sides_);
}

TLayer::TLayer() {
  Bind(margins_);
  Bind(padding_);
}

void TLayer::Assign(const TPersistentSet& source) {
  const auto* s = dynamic_cast<const TLayer*>(&source);
  if (!s) return TPersistentSet::Assign(source);
  UpdateScope scope(*this);
  SetWidth(s->width_);
  SetHeight(s->height_);
  SetSize(s->size_);
  // The owned object ends its own update here and calls this layer's Changed, but the layer's
  // counter is still positive and swallows the call.
  margins_.Assign(s->margins_);
  padding_.Assign(s->padding_);
  TPersistentSet::Assign(source);
}

TGraphicLayer::TGraphicLayer() { Bind(border_); }

void TGraphicLayer::Assign(const TPersistentSet& source) {
  // A source that is a TLayer but no TGraphicLayer, such as a picture layer, skips this level:
  // sizes, margins and padding are copied while colour, transparency and border stay as they are.
  const auto* s = dynamic_cast<const TGraphicLayer*>(&source);
  if (!s) return TLayer::Assign(source);
  UpdateScope scope(*this);
  SetColor(s->color_);
  SetTransparent(s->transparent_);
  border_.Assign(s->border_);
  // Runs inside the open scope, so the base level's own EndUpdate takes the counter from 2 to 1
  // and stays quiet.
  TLayer::Assign(source);
}

void TGraphicLayer::Draw(QPainter* canvas, const TRect& r) {
  if (!canvas) return;
  const TRect inner = border_.Draw(canvas, r);
  // Transparent suppresses the fill but not the border, which is already drawn. A border thick
  // enough to cover the rectangle leaves nothing to fill.
  if (transparent_ || inner.IsEmpty()) return;
  canvas->fillRect(ToQRect(inner), ColorToQColor(color_));
}

TPictureLayer::TPictureLayer() { BindPicture(); }

// Separate from the constructor because Draw takes the handler off and has to put the same one
// back.
void TPictureLayer::BindPicture() {
  picture_.OnChange = [this](TObject* sender) { Changed(sender); };
}

void TPictureLayer::SetPicture(const TPicture& v) {
  // Exceptions not derived from std::exception still reach the caller. Assign copies the picture
  // directly, so a failure there is passed on rather than logged.
  try {
    picture_.Assign(v);
  } catch (const std::exception& e) {
    win::OutputDebugString(std::string("[TPictureLayer.SetPicture]") + e.what());
  }
}

void TPictureLayer::Assign(const TPersistentSet& source) {
  const auto* s = dynamic_cast<const TPictureLayer*>(&source);
  if (!s) return TLayer::Assign(source);
  UpdateScope scope(*this);
  SetStretchEffect(s->stretch_);
  SetRepeatEffect(s->repeat_);
  SetHorzAlign(s->horzAlign_);
  SetVertAlign(s->vertAlign_);
  SetTransparent(s->transparent_);
  picture_.Assign(s->picture_);
  TLayer::Assign(source);
}

void TPictureLayer::Draw(QPainter* canvas, const TRect& r) {
  if (picture_.Empty()) return;
  // Setting the picture's transparency for drawing is no change of the layer.
  struct Rebind {
    // Restores the handler on every way out, also when drawing throws. Without it the layer would
    // stop reporting changes of its picture after the first paint.
    TPictureLayer& layer;
    ~Rebind() { layer.BindPicture(); }
  } rebind{*this};
  picture_.OnChange = nullptr;
  picture_.SetTransparent(transparent_);
  DrawPicture(canvas, &picture_, r, stretch_, repeat_, horzAlign_, vertAlign_);
}

TGraphicContainer::TGraphicContainer() { Bind(background_); }

void TGraphicContainer::Assign(const TPersistentSet& source) {
  const auto* s = dynamic_cast<const TGraphicContainer*>(&source);
  if (!s) return TGraphicLayer::Assign(source);
  UpdateScope scope(*this);
  background_.Assign(s->background_);
  TGraphicLayer::Assign(source);
}

void TGraphicContainer::Draw(QPainter* canvas, const TRect& r) {
  if (!canvas) return;
  TGraphicLayer::Draw(canvas, r);
  // Painted after the fill, so the colour shows through transparent pixels of the picture.
  // ContentRect looks at width and sides but not at the pen style: with psClear and width 2 on all
  // sides the fill covers the whole of r while the picture is still inset by 2.
  background_.Draw(canvas, Border().ContentRect(r));
}

// ---- Rectangle helpers ----

TRect ShrinkRectByMargins(const TRect& r, const TBarMargins* m) {
  if (!m) return r;
  // Widening comes before the sum, since adding two 32-bit values could overflow. The edges are
  // not checked against one another: a width of 10 with margins of 6 on both sides gives Left 6
  // and Right 4.
  return win::ClampedRect(int64_t(r.Left) + m->Left(), int64_t(r.Top) + m->Top(),
                  int64_t(r.Right) - m->Right(), int64_t(r.Bottom) - m->Bottom());
}

TRect GrowRectByMargins(const TRect& r, const TBarMargins* m) {
  if (!m) return r;
  return win::ClampedRect(int64_t(r.Left) - m->Left(), int64_t(r.Top) - m->Top(),
                  int64_t(r.Right) + m->Right(), int64_t(r.Bottom) + m->Bottom());
}

namespace {

// A direction of 1 moves the selected edges inwards, -1 outwards. With width 2 on left and top,
// (10, 10, 50, 50) shrinks to (12, 12, 50, 50) and grows to (8, 8, 50, 50). Unlike in
// BorderContentRect, an edge is not stopped at the opposite one.
TRect MoveBorderEdges(const TRect& r, const TBorder* b, int64_t direction) {
  if (!b) return r;
  const int64_t w = b->Width() * direction;
  const TSides s = b->BorderSides();
  return win::ClampedRect(int64_t(r.Left) + (s.Contains(sdLeft) ? w : 0),
                  int64_t(r.Top) + (s.Contains(sdTop) ? w : 0),
                  int64_t(r.Right) - (s.Contains(sdRight) ? w : 0),
                  int64_t(r.Bottom) - (s.Contains(sdBottom) ? w : 0));
}

}  // namespace

TRect ShrinkRectByBorder(const TRect& r, const TBorder* b) { return MoveBorderEdges(r, b, 1); }
TRect GrowRectByBorder(const TRect& r, const TBorder* b) { return MoveBorderEdges(r, b, -1); }

int64_t HorzMarginsSum(const TBarMargins* m) {
  return m ? int64_t(m->Left()) + m->Right() : 0;
}

int64_t VertMarginsSum(const TBarMargins* m) {
  return m ? int64_t(m->Top()) + m->Bottom() : 0;
}

int64_t HorzBorderWidth(const TBorder* b) {
  if (!b) return 0;
  return (b->BorderSides().Contains(sdLeft) ? int64_t(b->Width()) : 0) +
         (b->BorderSides().Contains(sdRight) ? int64_t(b->Width()) : 0);
}

int64_t VertBorderWidth(const TBorder* b) {
  if (!b) return 0;
  return (b->BorderSides().Contains(sdTop) ? int64_t(b->Width()) : 0) +
         (b->BorderSides().Contains(sdBottom) ? int64_t(b->Width()) : 0);
}

TRect AlignRectHorz(const TRect& bounds, const TRect& r, THorzAlign align) {
  const int64_t w = r.Width();
  int64_t left = bounds.Left;
  // Width 31 in bounds from 0 to 100 starts at 69 / 2 = 34 and ends at 65. A rectangle wider than
  // the bounds gets a negative offset and overhangs; DrawPicture relies on its clip for that.
  if (align == haCenter) left = bounds.Left + (bounds.Width() - w) / 2;
  else if (align == haRight) left = bounds.Right - w;
  return win::ClampedRect(left, r.Top, left + w, r.Bottom);
}

TRect AlignRectVert(const TRect& bounds, const TRect& r, TVertAlign align) {
  const int64_t h = r.Height();
  int64_t top = bounds.Top;
  if (align == vaCenter) top = bounds.Top + (bounds.Height() - h) / 2;
  else if (align == vaBottom) top = bounds.Bottom - h;
  return win::ClampedRect(r.Left, top, r.Right, top + h);
}

// Right and Bottom count as inside here, unlike in the drawing code, so a point on the shared edge
// of two adjacent rectangles hits both.
bool PointInRect(const TPoint& p, const TRect& r) {
  return p.X >= r.Left && p.X <= r.Right && p.Y >= r.Top && p.Y <= r.Bottom;
}

// ---- Drawing ----

TRect BorderContentRect(const TRect& r, int width, TSides sides) {
  if (r.IsEmpty() || width <= 0) return r;
  TRect inner = r;
  // Each edge is limited by r, not by the other moved edge. Height 10 with width 8 on top and
  // bottom gives Top 8 and Bottom 2, so callers have to expect an inverted rectangle.
  if (sides.Contains(sdTop)) inner.Top = win::Clamp32(std::min<int64_t>(int64_t(r.Top) + width, r.Bottom));
  if (sides.Contains(sdBottom))
    inner.Bottom = win::Clamp32(std::max<int64_t>(int64_t(r.Bottom) - width, r.Top));
  if (sides.Contains(sdLeft))
    inner.Left = win::Clamp32(std::min<int64_t>(int64_t(r.Left) + width, r.Right));
  if (sides.Contains(sdRight))
    inner.Right = win::Clamp32(std::max<int64_t>(int64_t(r.Right) - width, r.Left));
  return inner;
}

TRect DrawBorder(QPainter* canvas, const TRect& r, int width, TColor color, TPenStyle style,
                 TSides sides) {
  if (!canvas || width <= 0 || style == psClear || sides.Empty() || r.IsEmpty()) return r;
  const TRect inner = BorderContentRect(r, width, sides);
  PainterState state(*canvas);
  canvas->setRenderHint(QPainter::Antialiasing, false);

  if (style == psSolid || style == psInsideFrame) {
    const QColor c = ColorToQColor(color);
    auto fill = [&](int32_t l, int32_t t, int32_t rt, int32_t b) {
      const TRect band{l, t, rt, b};
      if (!band.IsEmpty()) canvas->fillRect(ToQRect(band), c);
    };
    // Left and right bands run over the full height and share the corners with top and bottom. For
    // (0, 0, 10, 10), width 2 and all sides, they cover rows 0-1 and 8-9 and columns 0-1 and 8-9,
    // leaving (2, 2, 8, 8).
    if (sides.Contains(sdTop)) fill(r.Left, r.Top, r.Right, inner.Top);
    if (sides.Contains(sdBottom)) fill(r.Left, inner.Bottom, r.Right, r.Bottom);
    if (sides.Contains(sdLeft)) fill(r.Left, r.Top, inner.Left, r.Bottom);
    if (sides.Contains(sdRight)) fill(inner.Right, r.Top, r.Right, r.Bottom);
    return inner;
  }

  // Line mode: one line per pixel of each band, so the lines stay inside R.
  canvas->setPen(ToQPen(style, color));
  canvas->setBrush(Qt::NoBrush);
  if (sides.Contains(sdTop))
    for (int32_t y = r.Top; y < inner.Top; ++y) canvas->drawLine(r.Left, y, r.Right, y);
  if (sides.Contains(sdBottom))
    for (int32_t y = r.Bottom - 1; y >= inner.Bottom; --y) canvas->drawLine(r.Left, y, r.Right, y);
  const int32_t yEnd = sides.Contains(sdBottom) ? r.Bottom - 1 : r.Bottom;
  // In a rectangle one pixel high with a bottom side, yEnd equals r.Top and no column is left to
  // draw.
  if (yEnd > r.Top) {
    if (sides.Contains(sdLeft))
      for (int32_t x = r.Left; x < inner.Left; ++x) canvas->drawLine(x, r.Top, x, yEnd);
    if (sides.Contains(sdRight))
      for (int32_t x = r.Right - 1; x >= inner.Right; --x) canvas->drawLine(x, r.Top, x, yEnd);
  }
  return inner;
}

void DrawPicture(QPainter* canvas, const TPicture* picture, const TRect& r,
                 TStretchEffect stretch, TRepeatEffect repeat, THorzAlign horzAlign,
                 TVertAlign vertAlign) {
  if (!canvas || !picture || picture->Empty() || r.Width() <= 0 || r.Height() <= 0) return;
  const QImage& image = picture->DrawImage();
  PainterState state(*canvas);
  canvas->setRenderHint(QPainter::SmoothPixmapTransform, false);
  // The target is r itself, so no clip is needed, and repeat and alignments have no effect.
  if (stretch == seStretchAll) {
    canvas->drawImage(ToQRect(r), image);
    return;
  }

  const int64_t W = r.Width();
  const int64_t H = r.Height();
  const int64_t gw = picture->Width();
  const int64_t gh = picture->Height();
  int64_t pw = gw;
  int64_t ph = gh;
  switch (stretch) {
    case seStretchX: pw = W; break;
    case seStretchY: ph = H; break;
    // Tries the full width first and falls back to the full height. A 200 by 100 picture in 100 by
    // 30 has q = 2: height 50 is too much, so it becomes 60 by 30. A 1000 by 1 picture in width
    // 100 gets height 0 and is dropped by the check below.
    case seStretchProportional: {
      const double q = double(gw) / double(gh);
      pw = W;
      ph = static_cast<int64_t>(double(W) / q);
      if (ph > H) {
        pw = static_cast<int64_t>(double(H) * q);
        ph = H;
      }
      break;
    }
    default: break;
  }
  // A picture squeezed to no width or height has nothing to show (and would tile forever).
  if (pw <= 0 || ph <= 0) return;

  // Draw relative to R's top-left corner, clipped to R.
  canvas->setClipRect(ToQRect(r), canvas->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  canvas->translate(r.Left, r.Top);
  const TRect bounds = win::ClampedRect(0, 0, W, H);
  const TRect p0 = win::ClampedRect(0, 0, pw, ph);
  auto draw = [&](int64_t left, int64_t top) {
    canvas->drawImage(ToQRect(win::ClampedRect(left, top, left + pw, top + ph)), image);
  };
  auto tileRight = [&](int64_t top) {
    // Tiles start at the left edge whatever the alignment. Width 100 with pw 30 draws at 0, 30, 60
    // and 90, and the clip cuts the last one.
    for (int64_t x = 0; x < W; x += pw) draw(x, top);
  };
  auto tileDown = [&](int64_t left) {
    for (int64_t y = 0; y < H; y += ph) draw(left, y);
  };
  const TRect ph0 = AlignRectHorz(bounds, p0, horzAlign);
  const TRect pv0 = AlignRectVert(bounds, p0, vertAlign);

  // An axis the picture is stretched along is already filled, so repeating along it equals a
  // single copy, and reRepeatAll comes down to tiling the other axis. Alignment matters just on an
  // axis that is neither stretched nor tiled.
  switch (stretch) {
    case seStretchX:
      if (repeat == reNone || repeat == reRepeatX) draw(0, pv0.Top);
      else tileDown(0);
      return;
    case seStretchY:
      if (repeat == reNone || repeat == reRepeatY) draw(ph0.Left, 0);
      else tileRight(0);
      return;
    default:  // seNone, seStretchProportional
      switch (repeat) {
        case reNone: draw(ph0.Left, pv0.Top); return;
        case reRepeatX: tileRight(pv0.Top); return;
        case reRepeatY: tileDown(ph0.Left); return;
        case reRepeatAll:
          for (int64_t x = 0; x < W; x += pw) tileDown(x);
          return;
      }
  }
}

}  // namespace corvell
