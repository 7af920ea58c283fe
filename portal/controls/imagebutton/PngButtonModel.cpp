/*
 * Decides which PNG picture a button or state picture shows, and paints it. Mouse, enabled and
 * index changes move current_, a pointer to one of the pictures the model owns, and ask the host
 * to repaint; the later Paint call fills a job from the model's properties and hands it to
 * PaintPngControl. Changes inside an owned picture come back through its OnChange hook to
 * PictureChanged, which can resize the control and raises its change event. Since current_ owns
 * nothing, it has to be cleared or moved before its picture is freed.
 */
#include "imagebutton/PngButtonModel.h"

#include <algorithm>
#include <exception>

#include <QBrush>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include "common/QtPaint.h"
#include "win/debugout.h"

namespace corvell {

using tessel::COLOR_PALETTE;
using tessel::COLOR_RGBALPHA;

// ---- Pictures and geometry ----

void MakeDisabledPng(const TPNGObject& source, TPNGObject& dest) {
  dest.Assign(source);
  dest.CreateAlpha();
  if (dest.ColorType() == COLOR_PALETTE) return;
  for (int y = 0; y < source.Height(); ++y) {
    tessel::TAlphaScanline alpha = dest.AlphaScanline(y);
    if (!alpha) continue;
    const int count = std::min(source.Width(), alpha.Size());
    // The division truncates: 255 becomes 85, 128 becomes 42, and an alpha of 1 or 2 becomes fully
    // clear.
    for (int x = 0; x < count; ++x) alpha[x] = static_cast<uint8_t>(alpha[x] / 3);
  }
}

QRect PngPictureRect(QSize client, QSize picture, bool stretch) {
  if (stretch) return QRect(0, 0, client.width(), client.height());
  // The + 1 puts the spare pixel of an odd gap on the left or top: a width of 5 in 10 gives (10 -
  // 5 + 1) / 2 = 3 and the range 3 to 8. A picture wider than the client gives a negative gap,
  // which max turns into 0, and the right edge is then cut to the client width.
  const int left = std::max(client.width() - picture.width() + 1, 0) / 2;
  const int top = std::max(client.height() - picture.height() + 1, 0) / 2;
  const int right = std::min(left + picture.width(), client.width());
  const int bottom = std::min(top + picture.height(), client.height());
  return QRect(left, top, right - left, bottom - top);
}

TPNGObject StretchWithFixedBorders(const TPNGObject& picture, QSize target, int fixedHeight,
                                   int fixedWidth) {
  TPNGObject result(picture);
  // With f = 10, a picture 30 high and a target of 100, the rows 10 to 20 are scaled into 10 to
  // 90, and the edge rows are copied unscaled. Twice f must stay below the target, or no rows are
  // left for the middle.
  if (fixedHeight > 0 && 2 * fixedHeight < target.height()) {
    const int w = result.Width(), h = result.Height(), th = target.height();
    const int f = fixedHeight;
    TPNGObject rows = TPNGObject::CreateBlank(COLOR_RGBALPHA, 8, w, th);
    tessel::DrawToPng(result, rows, QRect(0, 0, w, f), QRect(0, 0, w, f));
    tessel::DrawToPng(result, rows, QRect(0, th - f, w, f), QRect(0, h - f, w, f));
    tessel::DrawToPng(result, rows, QRect(0, f, w, th - 2 * f), QRect(0, f, w, h - 2 * f));
    result.SetImage(rows.Image());
  }
  // Starts from the result of the row pass, so the corners keep their size in both directions; w
  // and h are read again because the height may have changed.
  if (fixedWidth > 0 && 2 * fixedWidth < target.width()) {
    const int w = result.Width(), h = result.Height(), tw = target.width();
    const int f = fixedWidth;
    TPNGObject cols = TPNGObject::CreateBlank(COLOR_RGBALPHA, 8, tw, h);
    tessel::DrawToPng(result, cols, QRect(0, 0, f, h), QRect(0, 0, f, h));
    tessel::DrawToPng(result, cols, QRect(tw - f, 0, f, h), QRect(w - f, 0, f, h));
    tessel::DrawToPng(result, cols, QRect(f, 0, tw - 2 * f, h), QRect(f, 0, w - 2 * f, h));
    result.SetImage(cols.Image());
  }
  return result;
}

QPoint PopupArrowPosition(QSize bitmap, QSize arrow, int offsetX, int offsetY) {
  // A client 100 wide and an arrow 9 wide give x = 86 without an offset, so the arrow covers 86 to
  // 94 and 5 pixels stay free.
  return QPoint(bitmap.width() + offsetX - arrow.width() - 5,
                (bitmap.height() - arrow.height()) / 2 + offsetY);
}

QPoint IconPosition(QSize bitmap, QSize icon, int offsetX, int offsetY) {
  // An icon larger than the bitmap gets a negative position and sticks out on both sides: 16 and
  // 19 give -3 / 2 = -1.
  return QPoint((bitmap.width() - icon.width()) / 2 + offsetX,
                (bitmap.height() - icon.height()) / 2 + offsetY);
}

QPoint CaptionPosition(TAlignment alignment, QSize client, QSize text, int offsetX,
                       int offsetY) {
  int x;
  switch (alignment) {
    case taLeftJustify:
      x = 2;
      break;
    case taRightJustify:
      x = client.width() - text.width() - 2;
      break;
    default:
      x = (client.width() - text.width()) / 2;
      break;
  }
  const int y = (client.height() - text.height()) / 2;
  return QPoint(x + offsetX, y + offsetY);
}

QSize CaptionExtent(const TFont& font, std::string_view caption) {
  const QFontMetrics metrics(font.ToQFont());
  // The length is passed because a string_view need not end in a zero byte.
  return QSize(metrics.horizontalAdvance(QString::fromUtf8(caption.data(),
                                                           static_cast<int>(caption.size()))),
               metrics.height());
}

void PaintPngControl(QPainter& painter, QSize client, const TPngPaintJob& job) {
  painter.save();
  const QRect clientRect(0, 0, client.width(), client.height());
  const TPNGObject* g = job.picture;
  if (g == nullptr || g->Empty()) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(ToQPen(psDash, clBlack));
    painter.setBrush(Qt::NoBrush);
    // The outline runs along the outermost pixels of the client area.
    painter.drawRect(0, 0, client.width() - 1, client.height() - 1);
    painter.restore();
    return;
  }

  const QRect p = PngPictureRect(client, QSize(g->Width(), g->Height()), job.stretch);
  if (job.tile) {
    // Tiling wins over stretching. A texture brush starts at the brush origin, so setting it to 0,
    // 0 lines the first tile up with the client's corner.
    painter.setBrushOrigin(0, 0);
    painter.fillRect(clientRect, QBrush(g->Image()));
  } else if (job.stretch && !p.isEmpty()) {
    const TPNGObject sliced =
        StretchWithFixedBorders(*g, p.size(), job.fixedHeight, job.fixedWidth);
    sliced.Draw(painter, p);
  } else {
    g->Draw(painter, p);
  }

  if (job.popupArrow != nullptr && !job.popupArrow->Empty()) {
    const TPicture& arrow = *job.popupArrow;
    painter.drawImage(PopupArrowPosition(client, QSize(arrow.Width(), arrow.Height()),
                                         job.popupArrowOffsetX, job.popupArrowOffsetY),
                      arrow.DrawImage());
  }
  if (job.icon != nullptr && !job.icon->Empty()) {
    const TPicture& icon = *job.icon;
    painter.drawImage(IconPosition(client, QSize(icon.Width(), icon.Height()),
                                   job.iconOffsetX, job.iconOffsetY),
                      icon.DrawImage());
  }
  painter.restore();
}

// ---- TPngControlModel ----

TPngControlModel::TPngControlModel(TPngControlHost& host)
    : icon_(std::make_unique<TPicture>()), host_(host) {
  icon_->OnChange = [this](TObject*) { Repaint(); };
}

TPngControlModel::~TPngControlModel() = default;

void TPngControlModel::SetAndRepaint(int& field, int value) {
  if (field == value) return;
  field = value;
  Repaint();
}

void TPngControlModel::SetAndRepaint(bool& field, bool value) {
  if (field == value) return;
  field = value;
  Repaint();
}

void TPngControlModel::SetStretch(bool value) { SetAndRepaint(stretch_, value); }
void TPngControlModel::SetTile(bool value) { SetAndRepaint(tile_, value); }
void TPngControlModel::SetFixedHeight(int value) {
  SetAndRepaint(fixedHeight_, std::max(value, 0));
}
void TPngControlModel::SetFixedWidth(int value) { SetAndRepaint(fixedWidth_, std::max(value, 0)); }
void TPngControlModel::SetIconOffsetX(int value) { SetAndRepaint(iconOffsetX_, value); }
void TPngControlModel::SetIconOffsetY(int value) { SetAndRepaint(iconOffsetY_, value); }

bool TPngControlModel::ShowIfUsable(TPNGObject& p) {
  if (!Usable(p) || current_ == &p) return false;
  current_ = &p;
  Repaint();
  return true;
}

void TPngControlModel::AssignSizing(TPNGObject& target, const TPNGObject& value) {
  const int width = value.Width(), height = value.Height();
  target.Assign(value);
  // Runs after Assign, whose change event may already have resized the control by the rule of
  // PictureChanged. For a state picture that rule can only grow it: 30 x 20 in a 50 x 50 control
  // leaves 50 x 50, and this call then makes it 30 x 20.
  if (autoSize_) host_.HostResize(width, height);
  Repaint();
}

std::unique_ptr<TPNGObject> TPngControlModel::NewPicture() {
  auto p = std::make_unique<TPNGObject>();
  // PictureChanged is virtual, so the button and the state picture each apply their own rule to
  // the same hook.
  p->OnChange = [this](TPNGObject& sender) { PictureChanged(sender); };
  return p;
}

void TPngControlModel::FreePictures(std::vector<std::unique_ptr<TPNGObject>*> pictures,
                                    std::vector<std::unique_ptr<TPicture>*> graphics,
                                    std::string_view tag) {
  // Cleared first so that it does not point at a freed picture.
  current_ = nullptr;
  try {
    for (auto* p : pictures) p->reset();
    for (auto* g : graphics) g->reset();
  } catch (const std::exception& e) {
    win::OutputDebugString(std::string(tag) + e.what());
  }
}

TPngPaintJob TPngControlModel::BaseJob(const TPNGObject* shown) const {
  TPngPaintJob job;
  job.picture = shown;
  job.stretch = stretch_;
  job.tile = tile_;
  job.fixedHeight = fixedHeight_;
  job.fixedWidth = fixedWidth_;
  job.icon = icon_.get();
  job.iconOffsetX = iconOffsetX_;
  job.iconOffsetY = iconOffsetY_;
  return job;
}

// ---- TPngButtonModel ----

TPngButtonModel::TPngButtonModel(TPngControlHost& host)
    : TPngControlModel(host),
      pngImg_(NewPicture()),
      pngOver_(NewPicture()),
      pngDown_(NewPicture()),
      pngUp_(NewPicture()),
      pngDisabled_(NewPicture()),
      popupArrow_(std::make_unique<TPicture>()) {
  popupArrow_->OnChange = [this](TObject*) { Repaint(); };
}

TPngButtonModel::~TPngButtonModel() {
  FreePictures({&pngImg_, &pngOver_, &pngDown_, &pngUp_, &pngDisabled_},
               {&icon_, &popupArrow_}, "[TPNGImageButton.Destroy]");
}

void TPngButtonModel::AssignPlain(TPNGObject& target, const TPNGObject& value) {
  target.Assign(value);
  Repaint();
}

void TPngButtonModel::PictureChanged(TPNGObject& p) {
  if (!Usable(p) && current_ == &p) {
    current_ = nullptr;
  } else if (AutoSize()) {
    const QSize size = Host().HostSize();
    int width = size.width(), height = size.height();
    // The normal picture sets the size, the others can only enlarge it: in a 40 x 40 control a 50
    // x 30 hover picture gives 50 x 40, while a 50 x 30 normal picture gives 50 x 30.
    if (width < p.Width() || &p == pngImg_.get()) width = p.Width();
    if (height < p.Height() || &p == pngImg_.get()) height = p.Height();
    if (width != size.width() || height != size.height()) Host().HostResize(width, height);
  }
  Repaint();
  Host().HostPictureChanged();
}

void TPngButtonModel::MouseEnter(bool enabled, const TRaiseEvent& raise) {
  if (!enabled) return;
  ShowOver();
  if (raise) raise();
}

void TPngButtonModel::MouseLeave(bool enabled, const TRaiseEvent& raise) {
  if (!enabled) return;
  ShowNormal();
  if (raise) raise();
}

void TPngButtonModel::MouseDown(bool left, bool enabled, const TRaiseEvent& raise) {
  if (!left || !enabled) return;
  ShowIfUsable(*pngDown_);
  // Raised last: the handler may free the control, so nothing here may touch the model afterwards.
  if (raise) raise();
}

void TPngButtonModel::MouseUp(bool left, bool enabled, const TRaiseEvent& raise) {
  if (!left || !enabled) return;
  try {
    for (TPNGObject* p : {pngUp_.get(), pngOver_.get(), pngImg_.get()})
      if (ShowIfUsable(*p)) break;
  } catch (...) {
    // The event is raised even when showing a picture fails. The normal call stands outside the
    // try, so a handler that throws there is not called twice.
    if (raise) raise();
    throw;
  }
  if (raise) raise();
}

void TPngButtonModel::EnabledChanged(bool enabled) {
  if (enabled) {
    if (Usable(*pngImg_) && current_ != pngImg_.get()) current_ = pngImg_.get();
  } else {
    // Filling the disabled picture fires its own change event, so PictureChanged runs in the
    // middle of this call. The made picture is kept and serves later disabling too.
    if (!Usable(*pngDisabled_)) MakeDisabledPng(*pngImg_, *pngDisabled_);
    current_ = pngDisabled_.get();
  }
  Repaint();
}

void TPngButtonModel::Paint(QPainter& painter, bool enabled, bool hasPopupMenu) {
  if (painting_) return;
  painting_ = true;
  // Clears the flag on every way out, exceptions included; a flag left set would block all later
  // paints.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{painting_};

  // This also catches a disabled picture that stayed empty because pngImg_ is empty; the job then
  // draws the dashed outline.
  if (current_ == nullptr || current_->Width() < 1) current_ = pngImg_.get();
  const TPNGObject* shown =
      enabled ? current_ : (pngDisabled_->Width() != 0 ? pngDisabled_.get() : current_);
  TPngPaintJob job = BaseJob(shown);
  if (enabled && hasPopupMenu) {
    job.popupArrow = popupArrow_.get();
    job.popupArrowOffsetX = popupArrowOffsetX_;
    job.popupArrowOffsetY = popupArrowOffsetY_;
  }
  PaintPngControl(painter, Host().HostSize(), job);
}

// ---- TPngButtonExModel ----

TPngButtonExModel::TPngButtonExModel(TPngButtonExHost& host)
    : TPngButtonModel(host), exHost_(host), font_(std::make_unique<TFont>()) {
  font_->OnChange = [this](TObject*) { Repaint(); };
}

void TPngButtonExModel::SetAlignment(TAlignment value) {
  if (alignment_ == value) return;
  alignment_ = value;
  Repaint();
}

void TPngButtonExModel::SetCaption(std::string_view value) {
  if (caption_ == value) return;
  caption_ = std::string(value);
  Repaint();
}

void TPngButtonExModel::SetDown(bool value) {
  if (down_ != value) {
    down_ = value;
    Repaint();
  }
  // Stands outside the check above, so setting True on a button that is down already still
  // releases the others. Those get SetDown(false), which does not release a group in turn, so the
  // calls end.
  if (groupIndex_ != 0 && value) ReleaseGroup();
}

void TPngButtonExModel::ReleaseGroup() {
  // Callers check for a group index of 0 first; without that, all ungrouped buttons would match
  // each other.
  for (TPngButtonExModel* other : exHost_.HostGroupMembers())
    if (other != nullptr && other != this && other->groupIndex_ == groupIndex_)
      other->ReleasedByGroup();
}

void TPngButtonExModel::ReleasedByGroup() {
  SetDown(false);
  if (pngImg_->Width() > 0 && current_ != pngImg_.get()) {
    current_ = pngImg_.get();
    Repaint();
  }
}

void TPngButtonExModel::MouseEnter(bool enabled, const TRaiseEvent& raise) {
  if (!enabled) return;
  try {
    if (!LatchedInGroup()) ShowOver();
  } catch (...) {
    if (raise) raise();
    throw;
  }
  if (raise) raise();
}

void TPngButtonExModel::MouseLeave(bool enabled, const TRaiseEvent& raise) {
  if (!enabled) return;
  try {
    if (!LatchedInGroup()) ShowNormal();
  } catch (...) {
    if (raise) raise();
    throw;
  }
  if (raise) raise();
}

void TPngButtonExModel::MouseDown(bool left, bool enabled, const TRaiseEvent& raise) {
  // Taken before the event, because afterwards even reading a member may be too late; the token is
  // a local and stays readable.
  const std::weak_ptr<int> alive = Life();
  TPngButtonModel::MouseDown(left, enabled, raise);
  // The event handler may have freed the control.
  if (alive.expired()) return;
  // Without a usable pressed picture the button does not latch. A press on a button that is down
  // already changes nothing here, so it comes up through another member of its group or through
  // SetDown.
  if (left && enabled && Usable(*pngDown_) && groupIndex_ != 0 && !down_) {
    down_ = true;
    Repaint();
    ReleaseGroup();
  }
}

void TPngButtonExModel::MouseUp(bool left, bool enabled, const TRaiseEvent& raise) {
  // The release after a latching press ends here: the pressed picture stays and raise is not
  // called.
  if (!down_) TPngButtonModel::MouseUp(left, enabled, raise);
}

QRect TPngButtonExModel::CaptionRect() const {
  if (caption_.empty()) return QRect();
  const QSize text = CaptionExtent(*font_, caption_);
  const QPoint at =
      CaptionPosition(alignment_, Host().HostSize(), text, captionOffsetX_, captionOffsetY_);
  return QRect(at, text);
}

void TPngButtonExModel::Paint(QPainter& painter, bool enabled, bool hasPopupMenu) {
  TPngButtonModel::Paint(painter, enabled, hasPopupMenu);
  if (caption_.empty()) return;
  const QFont font = font_->ToQFont();
  const QFontMetrics metrics(font);
  const QRect rect = CaptionRect();
  const QSize client = Host().HostSize();
  painter.save();
  painter.setClipRect(QRect(0, 0, client.width(), client.height()));
  painter.setFont(font);
  painter.setPen(ColorToQColor(enabled ? font_->Color() : clGrayText));
  painter.setBrush(Qt::NoBrush);
  // drawText takes the baseline, not the top, so the ascent is added: a top of 10 and an ascent of
  // 12 give 22.
  painter.drawText(QPoint(rect.x(), rect.y() + metrics.ascent()),
                   QString::fromStdString(caption_));
  painter.restore();
}

// ---- TPngStateModel ----

TPngStateModel::TPngStateModel(TPngControlHost& host)
    : TPngControlModel(host),
      state1_(NewPicture()),
      state2_(NewPicture()),
      state3_(NewPicture()),
      stateDisabled_(NewPicture()) {}

// The state pictures are freed before the base class, which holds current_.
TPngStateModel::~TPngStateModel() { current_ = nullptr; }

void TPngStateModel::SetStateDisabled(const TPNGObject& value) {
  stateDisabled_->Assign(value);
  Repaint();
}

void TPngStateModel::SetStateIndex(int value) {
  TPNGObject* selected = value == 2 ? state2_.get() : value == 3 ? state3_.get() : state1_.get();
  if (!Usable(*selected)) return;
  stateIndex_ = (value == 2 || value == 3) ? value : 1;
  if (current_ != selected) {
    current_ = selected;
    Repaint();
  }
}

void TPngStateModel::PictureChanged(TPNGObject& p) {
  if (!Usable(p)) {
    current_ = nullptr;
  } else if (AutoSize()) {
    const QSize size = Host().HostSize();
    const int width = std::max(size.width(), p.Width());
    const int height = std::max(size.height(), p.Height());
    if (width != size.width() || height != size.height()) Host().HostResize(width, height);
  }
  Repaint();
  Host().HostPictureChanged();
}

void TPngStateModel::Paint(QPainter& painter, bool enabled) {
  if (painting_) return;
  painting_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{painting_};

  if ((current_ == nullptr || current_->Width() < 1) && state1_->Width() > 0)
    current_ = state1_.get();
  // The disabled picture is chosen for this paint alone and current_ stays, so the selected state
  // shows again at the first paint after enabling.
  const TPNGObject* shown =
      enabled ? current_ : (stateDisabled_->Width() != 0 ? stateDisabled_.get() : current_);
  PaintPngControl(painter, Host().HostSize(), BaseJob(shown));
}

}  // namespace corvell
