/*
 * Copies the options, passes their changes upwards and paints borders, container backgrounds,
 * gradients and placed pictures. A setter in a child object ends in the child's Changed, which the
 * handler set by Bind turns into the owner's Changed, and so on to the top of the tree. Assign
 * works the other way: it copies this level's fields and child objects, then hands the same source
 * to the base class, all inside an update scope that holds the events back. Painting starts at
 * TGraphicContainerOptions::PaintTo, which finds the rectangle inside the border and lets
 * PaintGradient and PlacePicture fill it. With round corners and a gradient or picture, the border
 * must come last, after the clip is restored.
 */
#include "listmenu/ListMenuOptions.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <exception>

#include "common/QtPaint.h"
#include "listmenu/ImageList.h"
#include "listmenu/NotificationComponent.h"
#include "menubar/MenuBarGraphics.h"

namespace corvell {
namespace {

// Width and Height of the round options are the full axes of the corner ellipse, while Qt takes
// radii, hence the halves: a Width of 10 gives a horizontal radius of 5.
QPainterPath RoundRectPath(const TRect& r, const TRoundOptions& round) {
  QPainterPath path;
  path.addRoundedRect(QRectF(ToQRect(r)), round.Width() / 2.0, round.Height() / 2.0);
  return path;
}

// Clips the canvas to the round rectangle of R, intersected with the clip it had.
void ClipToRoundRect(QPainter& canvas, const TRect& r, const TRoundOptions& round) {
  // The clip stays set on return, so each caller saves the painter first and restores it
  // afterwards.
  canvas.setClipPath(RoundRectPath(r, round),
                     canvas.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

}  // namespace

// ---- TOptions ----

void TOptions::EndUpdate() {
  // The counter goes down before Changed looks at it: from 2 to 1 the event is still held back,
  // from 1 to 0 it is raised. Changed runs even when no setter altered a value in between, so a
  // finished update is reported in any case.
  --updateCount_;
  Changed();
}

// The end of the Assign chain. A source that matched no class on the way up lands here without an
// update scope having been opened, which is why it causes no event.
void TOptions::Assign(const TOptions&) {}

// The handler captures this object, so the child must not raise events after its owner is gone;
// the children bound here are members of their owner. Setting a bound child's OnChange again would
// cut it off from the tree. The child's sender is dropped, so a listener at the top sees the owner
// and not which child changed.
void TOptions::Bind(TOptions& child) {
  child.OnChange = [this](TObject*) { Changed(); };
}

// ---- Margins, containers, round options ----

void TMargins::Assign(const TOptions& source) {
  // The pattern of the Assign methods below: when the source is not of this class, the base class
  // tries its own, so two different classes still share the fields of their common base. A
  // divider's options assigned to a menu style, for example, copy the graphic container fields and
  // leave caption and icon alone.
  const auto* s = dynamic_cast<const TMargins*>(&source);
  if (!s) return TOptions::Assign(source);
  // Leaves before the scope opens, since the end of the scope would report a change.
  if (s == this) return;
  UpdateScope scope(*this);
  SetLeft(s->left_);
  SetTop(s->top_);
  SetRight(s->right_);
  SetBottom(s->bottom_);
}

TContainerOptions::TContainerOptions() { Bind(margins_); }

void TContainerOptions::Assign(const TOptions& source) {
  const auto* s = dynamic_cast<const TContainerOptions*>(&source);
  if (!s) return TOptions::Assign(source);
  if (s == this) return;
  UpdateScope scope(*this);
  SetWidth(s->width_);
  SetHeight(s->height_);
  SetSize(s->size_);
  // The margins open a scope of their own and raise their event at its end. It arrives at this
  // object's Changed while the scope above still holds the counter up, so it adds no second event.
  margins_.Assign(s->margins_);
}

void TRoundOptions::Assign(const TOptions& source) {
  const auto* s = dynamic_cast<const TRoundOptions*>(&source);
  if (!s) return TOptions::Assign(source);
  if (s == this) return;
  UpdateScope scope(*this);
  SetWidth(s->width_);
  SetHeight(s->height_);
  SetRounds(s->rounds_);
}

// ---- Caption, picture and icon options ----

TCaptionOptions::TCaptionOptions() {
  font_.OnChange = [this](TObject*) { Changed(); };
}

void TCaptionOptions::Assign(const TOptions& source) {
  const auto* s = dynamic_cast<const TCaptionOptions*>(&source);
  if (!s) return TContainerOptions::Assign(source);
  if (s == this) return;
  UpdateScope scope(*this);
  SetAlignment(s->alignment_);
  font_.Assign(s->font_, false);
  SetLayout(s->layout_);
  // The base's cast succeeds because the source is derived from it too. Its nested scope ends with
  // the counter still above 0, so the event waits for the outer scope.
  TContainerOptions::Assign(source);
}

TPictureOptions::TPictureOptions() {
  picture_.OnChange = [this](TObject*) { PictureChanged(); };
}

// Both setters can raise an event, so the callers raise the update counter first. An empty picture
// changes nothing: after the picture is cleared, Width and Height keep the last size.
void TPictureOptions::ApplyAutoSize() {
  if (!autoSize_ || picture_.Empty()) return;
  SetWidth(picture_.Width());
  SetHeight(picture_.Height());
}

// Does not use SetValue, because the flag and the size that follows from it must arrive in one
// event; otherwise a listener could see AutoSize on with the old size. Switching it off leaves the
// size as it is.
void TPictureOptions::SetAutoSize(bool v) {
  if (v == autoSize_) return;
  BeginUpdate();
  autoSize_ = v;
  ApplyAutoSize();
  EndUpdate();
}

// There is no comparison with an earlier picture: each change event of the picture sets the mark
// and is reported.
void TPictureOptions::PictureChanged() {
  BeginUpdate();
  pictureChanged_ = true;
  ApplyAutoSize();
  EndUpdate();
}

void TPictureOptions::Assign(const TOptions& source) {
  const auto* s = dynamic_cast<const TPictureOptions*>(&source);
  if (!s) return TContainerOptions::Assign(source);
  if (s == this) return;
  UpdateScope scope(*this);
  // This can set Width and Height from this object's own picture. The container copy at the end
  // runs later and replaces them with the source's values, so the order decides which size
  // remains.
  SetAutoSize(s->autoSize_);
  SetStretchEffect(s->stretch_);
  SetRepeatEffect(s->repeat_);
  SetHorzAlign(s->horzAlign_);
  SetVertAlign(s->vertAlign_);
  SetTransparent(s->transparent_);
  TContainerOptions::Assign(source);
}

void TIconOptions::Assign(const TOptions& source) {
  const auto* s = dynamic_cast<const TIconOptions*>(&source);
  if (!s) return TPictureOptions::Assign(source);
  if (s == this) return;
  UpdateScope scope(*this);
  SetImageIndex(s->imageIndex_);
  SetVisible(s->visible_);
  TPictureOptions::Assign(source);
}

// ---- Border ----

void TBorderOptions::Assign(const TOptions& source) {
  const auto* s = dynamic_cast<const TBorderOptions*>(&source);
  if (!s) return TOptions::Assign(source);
  if (s == this) return;
  UpdateScope scope(*this);
  SetBorderSides(s->sides_);
  SetWidth(s->width_);
  SetColor(s->color_);
}

TRect TBorderOptions::InnerRect(const TRect& r) const {
  return BorderContentRect(r, width_, sides_);
}

TRect TBorderOptions::PaintTo(QPainter* canvas, const TRect& r, const TRoundOptions* round) const {
  // With nothing to draw, the whole of R is left for the content.
  if (width_ == 0 || sides_.Empty() || r.IsEmpty()) return r;
  const TRect inner = InnerRect(r);
  // A caller without a canvas can still learn the inner rectangle, after the same checks as when
  // painting.
  if (!canvas) return inner;
  if (!round || !round->IsRound()) {
    DrawBorder(canvas, r, width_, color_, psSolid, sides_);
    return inner;
  }

  PainterState state(*canvas);  // the clip comes back also when drawing fails
  canvas->setRenderHint(QPainter::Antialiasing, false);
  ClipToRoundRect(*canvas, r, *round);
  DrawBorder(canvas, r, width_, color_, psSolid, sides_);

  QPen pen(ColorToQColor(color_));
  pen.setStyle(Qt::SolidLine);
  // The pen is centred on the ellipse, so half of its width falls outside the round rectangle and
  // is cut off by the clip. A Width of 3 gives a pen of 6, of which 3 remain visible, matching the
  // straight strips.
  pen.setWidthF(2.0 * width_);
  // Flat ends stop the stroke where the quarter ellipse ends, so it does not run on along the
  // sides.
  pen.setCapStyle(Qt::FlatCap);
  canvas->setPen(pen);
  canvas->setBrush(Qt::NoBrush);
  const double w = round->Width();
  const double h = round->Height();
  // Each arc belongs to a full corner ellipse set into its corner: with R from 0 to 100 across and
  // w of 20, the right-hand ellipses start at 80. A corner with one side missing gets no arc, but
  // the clip still rounds the strip that is there.
  const double left = r.Left, top = r.Top, right = r.Right, bottom = r.Bottom;
  // Angles in 1/16 degree, counter-clockwise from three o'clock.
  if (sides_.Contains(sdLeft) && sides_.Contains(sdTop))
    canvas->drawArc(QRectF(left, top, w, h), 90 * 16, 90 * 16);
  if (sides_.Contains(sdTop) && sides_.Contains(sdRight))
    canvas->drawArc(QRectF(right - w, top, w, h), 0, 90 * 16);
  if (sides_.Contains(sdLeft) && sides_.Contains(sdBottom))
    canvas->drawArc(QRectF(left, bottom - h, w, h), 180 * 16, 90 * 16);
  if (sides_.Contains(sdRight) && sides_.Contains(sdBottom))
    canvas->drawArc(QRectF(right - w, bottom - h, w, h), 270 * 16, 90 * 16);
  return inner;
}

// ---- Graphic containers ----

TGraphicContainerOptions::TGraphicContainerOptions() {
  Bind(round_);
  Bind(border_);
  Bind(background_);
}

void TGraphicContainerOptions::Assign(const TOptions& source) {
  const auto* s = dynamic_cast<const TGraphicContainerOptions*>(&source);
  if (!s) return TContainerOptions::Assign(source);
  if (s == this) return;
  UpdateScope scope(*this);
  SetColor(s->color_);
  SetGradientColorStart(s->gradientStart_);
  SetGradientColorStop(s->gradientStop_);
  SetGradientDirection(s->direction_);
  SetUseGradients(s->useGradients_);
  SetTransparent(s->transparent_);
  round_.Assign(s->round_);
  border_.Assign(s->border_);
  // Copies how the background is placed, not its picture, so this object goes on showing the
  // picture it had.
  background_.Assign(s->background_);
  TContainerOptions::Assign(source);
}

void TGraphicContainerOptions::PaintTo(QPainter* canvas, const TRect& r, const TPicture* picture,
                                       bool paintBorder) const {
  if (!canvas) return;
  const bool round = round_.IsRound();
  // Falls back to the owned picture, so p always points at an object, though possibly an empty
  // one.
  const TPicture* p = picture && !picture->Empty() ? picture : &background_.Picture();
  const bool hasPicture = !p->Empty();

  if (!useGradients_ && !hasPicture) {
    const TRect inner = paintBorder ? border_.PaintTo(canvas, r, nullptr) : border_.InnerRect(r);
    // The border is already painted here, so a transparent container skips only its fill.
    if (transparent_ || inner.IsEmpty()) return;
    PainterState state(*canvas);
    canvas->setRenderHint(QPainter::Antialiasing, false);
    if (round) canvas->fillPath(RoundRectPath(inner, round_), ColorToQColor(color_));
    else canvas->fillRect(ToQRect(inner), ColorToQColor(color_));
    return;
  }

  TRect inner;
  if (round) {
    // A plain save instead of a PainterState, because the restore has to come in the middle of the
    // work: finish undoes the clip and then paints the border.
    canvas->save();
    ClipToRoundRect(*canvas, r, round_);
    // Only measures the border. Fill and picture go in first, and finish draws the border over
    // them.
    inner = border_.InnerRect(r);
  } else {
    inner = paintBorder ? border_.PaintTo(canvas, r, nullptr) : border_.InnerRect(r);
  }
  // With round corners: the clip back, then the round border; also after a failure.
  auto finish = [&] {
    if (!round) return;
    canvas->restore();
    if (paintBorder) border_.PaintTo(canvas, r, &round_);
  };
  try {
    // Transparent leaves out the colour or gradient; a picture is still placed below.
    if (!transparent_ && !inner.IsEmpty()) {
      if (useGradients_) {
        PaintGradient(canvas, inner, direction_, gradientStart_, gradientStop_);
      } else {
        PainterState state(*canvas);
        canvas->fillRect(ToQRect(inner), ColorToQColor(color_));
      }
    }
    if (hasPicture)
      PlacePicture(canvas, p, inner, background_.VertAlign(), background_.HorzAlign(),
                   background_.RepeatEffect(), background_.StretchEffect());
  } catch (...) {
    // Needed before the exception leaves, or the save above would stay open and the caller would
    // keep the round clip.
    finish();
    throw;
  }
  finish();
}

TMenuContainerOptions::TMenuContainerOptions() { Bind(padding_); }

void TMenuContainerOptions::Assign(const TOptions& source) {
  const auto* s = dynamic_cast<const TMenuContainerOptions*>(&source);
  if (!s) return TGraphicContainerOptions::Assign(source);
  if (s == this) return;
  UpdateScope scope(*this);
  SetMinWidth(s->minWidth_);
  SetMinHeight(s->minHeight_);
  SetAutoWidth(s->autoWidth_);
  SetAutoHeight(s->autoHeight_);
  padding_.Assign(s->padding_);
  TGraphicContainerOptions::Assign(source);
}

// ---- Styles ----

TMenuStyle::TMenuStyle() {
  Bind(caption_);
  Bind(icon_);
}

void TMenuStyle::Assign(const TOptions& source) {
  const auto* s = dynamic_cast<const TMenuStyle*>(&source);
  if (!s) return TGraphicContainerOptions::Assign(source);
  if (s == this) return;
  UpdateScope scope(*this);
  caption_.Assign(s->caption_);
  icon_.Assign(s->icon_);
  TGraphicContainerOptions::Assign(source);
}

TStyles::TStyles() {
  Bind(normal_);
  Bind(disabled_);
  Bind(focused_);
  Bind(selected_);
}

// Uses the const overload so that the mapping from state to style exists once. Casting const away
// is valid because this object is not const here.
TMenuStyle& TStyles::StyleOf(int state) {
  return const_cast<TMenuStyle&>(static_cast<const TStyles&>(*this).StyleOf(state));
}

const TMenuStyle& TStyles::StyleOf(int state) const {
  switch (state) {
    case 1: return disabled_;
    case 2: return focused_;
    case 3: return selected_;
    default: return normal_;
  }
}

void TStyles::Assign(const TOptions& source) {
  const auto* s = dynamic_cast<const TStyles*>(&source);
  if (!s) return TOptions::Assign(source);
  if (s == this) return;
  UpdateScope scope(*this);
  normal_.Assign(s->normal_);
  disabled_.Assign(s->disabled_);
  focused_.Assign(s->focused_);
  selected_.Assign(s->selected_);
}

// ---- Menu options ----

TMenuOptions::TMenuOptions() : notifier_(std::make_unique<TNotificationComponent>()) {
  Bind(padding_);
  Bind(container_);
  Bind(styles_);
  Bind(divider_);
  notifier_->OnNotification = [this](QObject* object, TOperation operation) {
    if (operation == opRemove) ImageListDestroyed(object);
  };
}

// The callback captures this object, so it is dropped before the members go. The image list is not
// owned and may live on, so its link back to these options must be removed as well.
TMenuOptions::~TMenuOptions() {
  notifier_->OnNotification = nullptr;
  if (images_) images_->UnRegisterChanges(imagesLink_);
}

void TMenuOptions::SetImages(TImageList* list) {
  if (list == images_) return;
  // The old list is released with its own link and object before the fields are overwritten.
  // Setting the same list again returns earlier, so it is not registered twice.
  if (images_) {
    images_->UnRegisterChanges(imagesLink_);
    notifier_->RemoveFreeNotification(imagesObject_);
  }
  images_ = list;
  imagesObject_ = list;
  imagesLink_ = 0;
  if (list) {
    imagesLink_ = list->RegisterChanges([this] { Changed(); });
    notifier_->FreeNotification(list);
  }
  Changed();
}

void TMenuOptions::ImageListDestroyed(QObject* object) {
  // Notifications about other objects, or about a list that has since been replaced, are ignored.
  // SetImages(nullptr) would not do here, as it calls into the old list.
  if (!object || object != imagesObject_) return;
  // The list is past its own destructor: forget it without touching it.
  images_ = nullptr;
  imagesObject_ = nullptr;
  imagesLink_ = 0;
  Changed();
}

void TMenuOptions::Assign(const TOptions& source) {
  const auto* s = dynamic_cast<const TMenuOptions*>(&source);
  if (!s) return TContainerOptions::Assign(source);
  if (s == this) return;
  UpdateScope scope(*this);
  SetPopupWay(s->popupWay_);
  SetShowStyle(s->showStyle_);
  SetAlign(s->align_);
  padding_.Assign(s->padding_);
  // Both option objects then share the same list, each with its own registration.
  SetImages(s->images_);
  SetGlyphLayout(s->glyphLayout_);
  container_.Assign(s->container_);
  divider_.Assign(s->divider_);
  styles_.Assign(s->styles_);
  SetHereditary(s->hereditary_);
  SetWrapable(s->wrapable_);
  TContainerOptions::Assign(source);
}

// ---- Scroll bar ----

TScrollBarStyle::TScrollBarStyle() {
  Bind(slider_);
  Bind(first_);
  Bind(last_);
}

void TScrollBarStyle::Assign(const TOptions& source) {
  const auto* s = dynamic_cast<const TScrollBarStyle*>(&source);
  if (!s) return TGraphicContainerOptions::Assign(source);
  if (s == this) return;
  UpdateScope scope(*this);
  slider_.Assign(s->slider_);
  first_.Assign(s->first_);
  last_.Assign(s->last_);
  TGraphicContainerOptions::Assign(source);
}

TScrollBarOptions::TScrollBarOptions() {
  // Replaces the container's default of 32 before anything can listen.
  SetSize(20);
  Bind(sliderMargins_);
  Bind(arrowMargins_);
  // The four styles are owned but not bound: their changes stay with them.
}

TScrollBarStyle& TScrollBarOptions::CurrentStyle() {
  return const_cast<TScrollBarStyle&>(static_cast<const TScrollBarOptions&>(*this).CurrentStyle());
}

const TScrollBarStyle& TScrollBarOptions::CurrentStyle() const {
  switch (state_) {
    case StateFocused: return focused_;
    case StateDisabled: return disabled_;
    case StateDown: return down_;
    default: return normal_;
  }
}

void TScrollBarOptions::Assign(const TOptions& source) {
  const auto* s = dynamic_cast<const TScrollBarOptions*>(&source);
  if (!s) return TContainerOptions::Assign(source);
  if (s == this) return;
  UpdateScope scope(*this);
  SetScrollBarType(s->type_);
  SetSliderPosition(s->sliderPosition_);
  SetSpinButtonPosition(s->spinPosition_);
  SetIncrement(s->increment_);
  SetTracking(s->tracking_);
  SetVisible(s->visible_);
  // The styles are not bound, so their own events do not arrive here; the end of the scope reports
  // the copy as a whole.
  normal_.Assign(s->normal_);
  focused_.Assign(s->focused_);
  disabled_.Assign(s->disabled_);
  down_.Assign(s->down_);
  sliderMargins_.Assign(s->sliderMargins_);
  SetSliderMinSize(s->sliderMinSize_);
  arrowMargins_.Assign(s->arrowMargins_);
  SetArrowSize(s->arrowSize_);
  TContainerOptions::Assign(source);
}

// ---- Gradient ----

namespace {

struct Rgb3 {
  double r, g, b;
};

// Red sits in the lowest byte: a value of 0x00FF8000 gives red 0, green 128 and blue 255.
Rgb3 Channels(TColor c) {
  const uint32_t v = ColorToRGB(c);
  return {double(v & 0xFF), double((v >> 8) & 0xFF), double((v >> 16) & 0xFF)};
}

// Clamping t keeps each channel between its two end values. From 0 to 255 at t = 0.5 the result
// 127.5 is rounded to 128.
QRgb Mix(const Rgb3& a, const Rgb3& b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  auto ch = [t](double x, double y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
  return qRgb(ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b));
}

// 0 at the first pixel of a length n, 1 at its last; 0 for a length of one pixel.
double EndT(int64_t i, int64_t n) { return n > 1 ? double(i) / double(n - 1) : 0.0; }
// 0 at both ends, 1 in the middle.
double CenterT(int64_t i, int64_t n) { return n > 1 ? 1.0 - std::fabs(2.0 * EndT(i, n) - 1.0) : 0.0; }

}  // namespace

void PaintGradient(QPainter* canvas, const TRect& r, TGradientDirection direction, TColor start,
                   TColor stop) {
  if (!canvas || r.IsEmpty()) return;
  const Rgb3 a = Channels(start);
  const Rgb3 b = Channels(stop);
  const int64_t w = r.Width();
  const int64_t h = r.Height();
  PainterState state(*canvas);
  canvas->setRenderHint(QPainter::Antialiasing, false);

  // Directions along one axis: a line per column or row.
  switch (direction) {
    case gdHorizontalEnd:
    case gdHorizontalCenter:
      for (int64_t x = 0; x < w; ++x) {
        // Five columns give a centred t of 0, 0.5, 1, 0.5, 0. Four give 0, 2/3, 2/3, 0, so with an
        // even count the two middle columns share a value short of the full stop colour.
        const double t = direction == gdHorizontalEnd ? EndT(x, w) : CenterT(x, w);
        canvas->fillRect(QRect(win::Clamp32(r.Left + x), r.Top, 1, win::Clamp32(h)), QColor(Mix(a, b, t)));
      }
      return;
    case gdVerticalEnd:
    case gdVerticalCenter:
      for (int64_t y = 0; y < h; ++y) {
        const double t = direction == gdVerticalEnd ? EndT(y, h) : CenterT(y, h);
        canvas->fillRect(QRect(r.Left, win::Clamp32(r.Top + y), win::Clamp32(w), 1), QColor(Mix(a, b, t)));
      }
      return;
    default: break;
  }

  // The others pixel by pixel, on the part of R the device can show.
  QRect area = ToQRect(r);
  // The device's rectangle is mapped back into the painter's coordinates to compare it with R. The
  // image below then covers just the overlap, which keeps its size bounded by the device for a
  // very large R.
  if (QPaintDevice* device = canvas->device()) {
    const QRect deviceRect = canvas->transform().inverted().mapRect(
        QRect(0, 0, device->width(), device->height()));
    area = area.intersected(deviceRect);
  }
  if (area.isEmpty()) return;
  QImage image(area.size(), QImage::Format_RGB32);
  const double cx = (w - 1) / 2.0;
  const double cy = (h - 1) / 2.0;
  const double bigHalf = std::max(cx, cy);
  for (int row = 0; row < area.height(); ++row) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
    // Positions count from R's edge, not from the cropped area, so cropping does not shift the
    // pattern. With R starting at -10 and the area at 0, the first row is y = 10.
    const int64_t y = int64_t(area.top()) + row - r.Top;
    for (int col = 0; col < area.width(); ++col) {
      const int64_t x = int64_t(area.left()) + col - r.Left;
      double t = 0.0;
      switch (direction) {
        case gdDiagonalDown: t = (EndT(x, w) + EndT(y, h)) / 2.0; break;
        case gdDiagonalUp: t = (EndT(x, w) + EndT(h - 1 - y, h)) / 2.0; break;
        case gdSquareBox: t = std::min(CenterT(x, w), CenterT(y, h)); break;
        // In a 5 x 3 rectangle the centre is (2, 1) and bigHalf is 2. The corner (0, 0) has m = 2
        // and t = 0, while (2, 0) has m = 1 and t = 0.5, so the long edges do not show the pure
        // start colour. A single pixel has bigHalf 0 and takes t = 0 instead of dividing by it.
        case gdBigSquareBox: {
          const double m = std::max(std::fabs(x - cx), std::fabs(y - cy));
          t = bigHalf > 0 ? 1.0 - m / bigHalf : 0.0;
          break;
        }
        case gdHorizontalBox:
        case gdVerticalBox: {
          // In a 9 x 5 rectangle the horizontal box has half = 2, so in the middle row t is 0,
          // 0.5, then 1 from column 2 to column 6. The vertical box has half = 4 there, and with d
          // at most 2 its t stops at 0.5.
          const double d = double(std::min({x, w - 1 - x, y, h - 1 - y}));
          const double half = direction == gdHorizontalBox ? cy : cx;
          t = half > 0 ? std::min(1.0, d / half) : 0.0;
          break;
        }
        default: break;
      }
      line[col] = Mix(a, b, t);
    }
  }
  canvas->drawImage(area.topLeft(), image);
}

// ---- Picture placement ----

void PlacePicture(QPainter* canvas, const TPicture* picture, const TRect& r, TVertAlign vertAlign,
                  THorzAlign horzAlign, TRepeatEffect repeat, TStretchEffect stretch) {
  if (!canvas || !picture || picture->Empty() || r.IsEmpty()) return;
  const QImage& image = picture->DrawImage();
  PainterState state(*canvas);
  canvas->setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (stretch == seStretchAll) {
    canvas->drawImage(ToQRect(r), image);
    return;
  }

  const int64_t W = r.Width();
  const int64_t H = r.Height();
  const int64_t gw = picture->Width();
  const int64_t gh = picture->Height();
  int64_t bw = gw;
  int64_t bh = gh;
  switch (stretch) {
    case seStretchX: bw = W; break;
    case seStretchY: bh = H; break;
    case seStretchProportional:
      bw = W;
      // A 100 x 80 picture in a 200 x 100 rectangle first gets the height 160, which is too high,
      // so it becomes 125 x 100. Truncation can bring a side down to 0: a 1000 x 1 picture at
      // width 100 has height 0 and is dropped below.
      bh = W * gh / gw;
      if (bh > H) {
        bh = H;
        bw = H * gw / gh;
      }
      break;
    default: break;
  }
  if (bw <= 0 || bh <= 0) return;  // nothing to show, and tiles would never advance

  auto draw = [&](int64_t left, int64_t top) {
    canvas->drawImage(ToQRect(win::ClampedRect(left, top, left + bw, top + bh)), image);
  };
  auto drawClipped = [&](int64_t left, int64_t top, const TRect& clip) {
    // The state is kept per tile, so the clip does not carry over to the next one.
    PainterState tile(*canvas);
    canvas->setClipRect(ToQRect(clip), canvas->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    draw(left, top);
  };
  // Whole tiles while a tile ends before the edge; the last one clipped.
  auto row = [&](int64_t top) {
    // With R from 0 to 100 and tiles 30 wide, whole tiles start at 0, 30 and 60, and the one at 90
    // is clipped. A tile ending exactly on the edge also takes the clipped path and loses nothing.
    int64_t x = r.Left;
    for (; x + bw < r.Right; x += bw) draw(x, top);
    if (x < r.Right) drawClipped(x, top, r);
  };
  // The clip is a parameter because reRepeatAll passes a rectangle for each column instead of R.
  auto column = [&](int64_t left, const TRect& clip) {
    int64_t y = r.Top;
    for (; y + bh < r.Bottom; y += bh) draw(left, y);
    if (y < r.Bottom) drawClipped(left, y, clip);
  };
  // Carries the box's size into the alignment; of each result just the one coordinate is used. A
  // box 30 wide centred in a width of 100 starts 35 from the left.
  const TRect box = win::ClampedRect(r.Left, r.Top, r.Left + bw, r.Top + bh);
  const int64_t alignedLeft = AlignRectHorz(r, box, horzAlign).Left;
  const int64_t alignedTop = AlignRectVert(r, box, vertAlign).Top;

  // Repeating along the stretched axis has nothing to add, since the box already fills it, so that
  // case is drawn once. reRepeatAll then tiles along the other axis only.
  switch (stretch) {
    case seStretchX:
      if (repeat == reNone || repeat == reRepeatX) draw(r.Left, alignedTop);
      else column(r.Left, r);
      return;
    case seStretchY:
      if (repeat == reNone || repeat == reRepeatY) draw(alignedLeft, r.Top);
      else row(r.Top);
      return;
    default:  // seNone, seStretchProportional
      switch (repeat) {
        case reNone: draw(alignedLeft, alignedTop); return;
        case reRepeatX: row(alignedTop); return;
        case reRepeatY: column(alignedLeft, r); return;
        case reRepeatAll:
          for (int64_t x = r.Left; x < r.Right; x += bw)
            // Each column clipped at the bottom edge only.
            column(x, win::ClampedRect(x, r.Top, x + bw, r.Bottom));
          return;
      }
  }
}

}  // namespace corvell
