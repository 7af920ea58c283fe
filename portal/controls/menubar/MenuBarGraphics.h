#pragma once
// The menu bar's painting model: margins, padding, borders, coloured layers and picture
// layers with stretch, repeat and alignment effects, and the change notification every
// option object of the menu bar shares.
//
// Option objects hold values, draw themselves into a rectangle they are given and report
// each change upwards: an owned option object's OnChange is bound to its owner's Changed,
// so a change anywhere in a tree reaches the top object, with the object that changed as
// the sender. Setters store and notify only on a real change. Object-valued setters copy
// into the owned object, which is never replaced.
//
// Margins and padding are never applied by the objects that own them: the layout of the
// menu bar subtracts them before it asks a layer to draw.
//
// Rectangles are (Left, Top, Right, Bottom) with Right and Bottom exclusive. A canvas is a
// QPainter on an image or a widget; a null canvas draws nothing. Drawing leaves the
// painter's state (pen, brush, clip, transformation) as it found it.
#include <cstdint>

#include "common/Graphics.h"
#include "common/ChangeNotifier.h"
#include "common/UITypes.h"
#include "win/geometry.h"

class QPainter;

namespace corvell {

using win::TPoint;
using win::TRect;

// ---- Change notification ----
class TPersistentSet : public TChangeNotifier {
 public:
  TPersistentSet() = default;

  // Raises OnChange with the sender when the update counter is not positive.
  virtual void Changed(TObject* sender) { Notify(sender); }
  // Lowers the counter and calls Changed(this), which fires once the counter is back at 0.
  void EndUpdate() override;

  // Copies source level by level: every class of this object's chain of which source is
  // an instance too copies its own values, inside BeginUpdate/EndUpdate, so one Assign
  // between related objects ends in exactly one notification. An object with no common
  // level below TPersistentSet copies nothing and notifies nothing.
  virtual void Assign(const TPersistentSet& source) {}

 protected:
  // Stores value when it differs, then Changed(this).
  template <typename T>
  void SetValue(T& field, const T& value) {
    if (field == value) return;
    field = value;
    Changed(this);
  }
  void SetSizeValue(TUISize& field, int64_t value) { SetValue(field, UISize(value)); }
  // Binds an owned object's change event to this object's Changed.
  void Bind(TPersistentSet& child);
};

// ---- Margins and padding ----
class TBarMargins : public TPersistentSet {
 public:
  TUISize Left() const { return left_; }
  TUISize Top() const { return top_; }
  TUISize Right() const { return right_; }
  TUISize Bottom() const { return bottom_; }
  void SetLeft(int64_t v) { SetSizeValue(left_, v); }
  void SetTop(int64_t v) { SetSizeValue(top_, v); }
  void SetRight(int64_t v) { SetSizeValue(right_, v); }
  void SetBottom(int64_t v) { SetSizeValue(bottom_, v); }
  void Assign(const TPersistentSet& source) override;

 private:
  TUISize left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
};

class TBarPadding : public TBarMargins {};

// ---- Border ----
// Style psSolid, all four sides, Width 0, Color clInactiveBorder.
class TBorder : public TPersistentSet {
 public:
  TPenStyle Style() const { return style_; }
  void SetStyle(TPenStyle v) { SetValue(style_, v); }
  TSides BorderSides() const { return sides_; }
  void SetBorderSides(TSides v) { SetValue(sides_, v); }
  int Width() const { return width_; }
  void SetWidth(int64_t v) { SetSizeValue(width_, v); }  // negative stored as 0
  TColor Color() const { return color_; }
  void SetColor(TColor v) { SetValue(color_, v); }
  void Assign(const TPersistentSet& source) override;

  // The rectangle inside the border (see BorderContentRect); draws nothing.
  virtual TRect ContentRect(const TRect& r) const;
  // Draws the border (see DrawBorder) and returns the rectangle inside it.
  virtual TRect Draw(QPainter* canvas, const TRect& r) const;

 private:
  TPenStyle style_ = psSolid;
  TSides sides_ = AllSides;
  int width_ = 0;
  TColor color_ = clInactiveBorder;
};

// ---- Layers ----
// Width, Height and Size 32; owned Margins and Padding.
class TLayer : public TPersistentSet {
 public:
  TLayer();
  TUISize Width() const { return width_; }
  TUISize Height() const { return height_; }
  TUISize Size() const { return size_; }
  void SetWidth(int64_t v) { SetSizeValue(width_, v); }
  void SetHeight(int64_t v) { SetSizeValue(height_, v); }
  void SetSize(int64_t v) { SetSizeValue(size_, v); }
  TBarMargins& Margins() { return margins_; }
  const TBarMargins& Margins() const { return margins_; }
  void SetMargins(const TBarMargins& v) { margins_.Assign(v); }
  TBarPadding& Padding() { return padding_; }
  const TBarPadding& Padding() const { return padding_; }
  void SetPadding(const TBarPadding& v) { padding_.Assign(v); }
  void Assign(const TPersistentSet& source) override;

 private:
  TUISize width_ = 32, height_ = 32, size_ = 32;
  TBarMargins margins_;
  TBarPadding padding_;
};

// A border and, unless Transparent, a fill in Color (clWindow) inside it.
class TGraphicLayer : public TLayer {
 public:
  TGraphicLayer();
  TColor Color() const { return color_; }
  void SetColor(TColor v) { SetValue(color_, v); }
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v) { SetValue(transparent_, v); }
  TBorder& Border() { return border_; }
  const TBorder& Border() const { return border_; }
  void SetBorder(const TBorder& v) { border_.Assign(v); }
  void Assign(const TPersistentSet& source) override;

  // The border, then (unless Transparent) Color over the rectangle inside it.
  virtual void Draw(QPainter* canvas, const TRect& r);

 private:
  TColor color_ = clWindow;
  bool transparent_ = false;
  TBorder border_;
};

// A picture with stretch, repeat and alignment effects. Transparent (True) decides whether
// a picture without alpha treats its bottom-left colour as transparent.
class TPictureLayer : public TLayer {
 public:
  TPictureLayer();
  TStretchEffect StretchEffect() const { return stretch_; }
  void SetStretchEffect(TStretchEffect v) { SetValue(stretch_, v); }
  TRepeatEffect RepeatEffect() const { return repeat_; }
  void SetRepeatEffect(TRepeatEffect v) { SetValue(repeat_, v); }
  THorzAlign HorzAlign() const { return horzAlign_; }
  void SetHorzAlign(THorzAlign v) { SetValue(horzAlign_, v); }
  TVertAlign VertAlign() const { return vertAlign_; }
  void SetVertAlign(TVertAlign v) { SetValue(vertAlign_, v); }
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v) { SetValue(transparent_, v); }
  // The owned picture; its changes reach Changed with the picture as the sender.
  TPicture& Picture() { return picture_; }
  const TPicture& Picture() const { return picture_; }
  // Copies the picture. An exception while copying is written to the debug output as
  // "[TPictureLayer.SetPicture]" and its message; the setter then returns normally.
  void SetPicture(const TPicture& v);
  void Assign(const TPersistentSet& source) override;

  // The picture with the layer's effects (see DrawPicture), when it is not empty.
  virtual void Draw(QPainter* canvas, const TRect& r);

 private:
  void BindPicture();
  TStretchEffect stretch_ = seNone;
  TRepeatEffect repeat_ = reNone;
  THorzAlign horzAlign_ = haLeft;
  TVertAlign vertAlign_ = vaTop;
  bool transparent_ = true;
  TPicture picture_;
};

class TBarBackgroundImage : public TPictureLayer {};

// A graphic layer with a background picture drawn inside its border.
class TGraphicContainer : public TGraphicLayer {
 public:
  TGraphicContainer();
  TBarBackgroundImage& BackgroundImage() { return background_; }
  const TBarBackgroundImage& BackgroundImage() const { return background_; }
  void SetBackgroundImage(const TBarBackgroundImage& v) { background_.Assign(v); }
  void Assign(const TPersistentSet& source) override;

  // The layer drawing, then the background picture in the border's content rectangle.
  void Draw(QPainter* canvas, const TRect& r) override;

 private:
  TBarBackgroundImage background_;
};

// ---- Rectangle helpers ----
// A null margins or border object leaves the rectangle unchanged. Results are kept within
// 32 bits.
TRect ShrinkRectByMargins(const TRect& r, const TBarMargins* m);
TRect GrowRectByMargins(const TRect& r, const TBarMargins* m);
// Only the sides in BorderSides, each by Width.
TRect ShrinkRectByBorder(const TRect& r, const TBorder* b);
TRect GrowRectByBorder(const TRect& r, const TBorder* b);
int64_t HorzMarginsSum(const TBarMargins* m);  // Left + Right; 0 for none
int64_t VertMarginsSum(const TBarMargins* m);  // Top + Bottom
int64_t HorzBorderWidth(const TBorder* b);     // Width for each of sdLeft, sdRight set
int64_t VertBorderWidth(const TBorder* b);     // Width for each of sdTop, sdBottom set
// R moved to Bounds' left edge, centre ((width difference) / 2, truncated) or right edge,
// keeping its width; AlignRectVert the same vertically.
TRect AlignRectHorz(const TRect& bounds, const TRect& r, THorzAlign align);
TRect AlignRectVert(const TRect& bounds, const TRect& r, TVertAlign align);
// Inclusive on all four edges: (10, 10) lies in (0, 0, 10, 10).
bool PointInRect(const TPoint& p, const TRect& r);

// ---- Drawing ----
// The rectangle inside a border of the given width on the selected sides: top edge
// min(Top + width, Bottom), bottom edge max(Bottom - width, Top), left edge
// min(Left + width, Right), right edge max(Right - width, Left). An empty R is returned
// unchanged.
TRect BorderContentRect(const TRect& r, int width, TSides sides);

// Draws a border and returns the rectangle inside it. Nothing is drawn (and R returned)
// without a canvas, for width 0, psClear, no side or an empty R. psSolid and psInsideFrame
// fill the bands of the selected sides; other styles draw one-pixel lines in Qt's dash
// style of the pen style, one per pixel of the band: top (rows from the top, left to
// right), bottom (rows from the bottom), left and right (columns from the top down to the
// bottom, ending a pixel higher when the bottom side is drawn too). The sides are drawn
// in that order across the whole rectangle; lines end one pixel before their end point.
// Nothing is drawn outside R.
TRect DrawBorder(QPainter* canvas, const TRect& r, int width, TColor color, TPenStyle style,
                 TSides sides);

// Draws a picture into R. seStretchAll stretches it over R. The other effects size the
// picture rectangle P (seNone: the picture's size; seStretchX: R's width; seStretchY: R's
// height; seStretchProportional: R's width and the proportional height, or, when that is
// higher than R, R's height and the proportional width, both truncated), place it by the
// alignments and repeat effect relative to R's top-left corner and draw clipped to R: what
// lies below transparent pixels stays and nothing outside R changes. Stretching picks the
// nearest pixels. Nothing is drawn without a canvas or picture, for an empty picture, an
// empty R, or a picture rectangle that ends up with no width or height.
void DrawPicture(QPainter* canvas, const TPicture* picture, const TRect& r,
                 TStretchEffect stretch, TRepeatEffect repeat, THorzAlign horzAlign,
                 TVertAlign vertAlign);

}  // namespace corvell
