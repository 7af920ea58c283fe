// Painting of a menu collection and its items: style, icon, title, sub-menu sign, divider,
// inline sub-menus and the count badge, in the rectangles of the last layout.
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <string>

#include "common/QtPaint.h"
#include "menubar/TvMenus.h"

namespace corvell {
namespace {

// The picture badge: its box without a picture, and the area its digits are centred in.
constexpr int kBadgeW = 23;
constexpr int kBadgeH = 15;
// The digits of the picture badge: white "微软雅黑" at 9 points (12 pixels at 96 per inch).
constexpr int kBadgeFontPixels = 12;
// Larger badges than this are not rendered (a margin gone wrong, not a count).
constexpr int kMaxBadgeExtent = 4096;

// The cast to unsigned keeps the bytes of UTF-8 characters, 0x80 and up, from comparing as
// negative and so passing for blanks. An empty string counts as blank too.
bool BlankText(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

}  // namespace

void TTvMenus::Paint(QPainter* canvas) {
  if (!canvas) return;
  container_.Draw(canvas, viewRect_);
  // The loop runs over a copy of the list, so an OnPaint handler that adds or removes items does
  // not invalidate the iterators. The copy holds bare pointers and does not extend an item's life.
  for (TTvMenuItem* item : std::vector<TTvMenuItem*>(items_)) item->Paint(canvas);
  // The bars come last so that they lie over the items. This call also recomputes the slider and
  // arrow rectangles that the mouse methods test against.
  PaintScrollBars(canvas);
}

// Parts are painted back to front, so each may cover the one before, and OnPaint can draw over all
// of them. An invisible item returns at once, which leaves out its inline sub-menus as well.
void TTvMenuItem::Paint(QPainter* canvas) {
  if (!canvas || !visible_) return;
  TBarMenuStyle& s = CurrentStyle();
  s.Draw(canvas, bodyRect_);
  if (s.Icon().Visible()) s.Icon().Draw(canvas, iconRect_);
  if (s.Title().Visible()) {
    s.Title().Draw(canvas, titleRect_);
    DrawTitle(canvas);
  }
  if (s.SubMenuSign().Visible() && subMenus_->HasVisibleContent())
    s.SubMenuSign().Draw(canvas, signRect_);
  if (showDivider_) collection_->MenuContainer().Divider().Draw(canvas, dividerRect_);
  // Recursion point: the sub-collection paints its own items, so expanded levels are drawn depth
  // first and before this item's badge.
  if (subMenus_->MenuContainer().DisplayStyle() == dsExpand && expanded_) subMenus_->Paint(canvas);
  if (flashNum_ > 0 || flashNumAlwaysDisplay_) DrawFlash(canvas, bodyRect_);
  if (OnPaint) OnPaint(this, canvas, bodyRect_);
}

void TTvMenuItem::DrawTitle(QPainter* canvas) {
  if (!canvas || BlankText(title_)) return;
  const TMenuTitle& t = CurrentStyle().Title();
  PainterState state(*canvas);
  canvas->setFont(t.Font().ToQFont());
  canvas->setPen(ColorToQColor(t.Font().Color()));
  canvas->setBrush(Qt::NoBrush);
  canvas->setBackgroundMode(Qt::TransparentMode);

  int flags = Qt::TextExpandTabs;
  switch (t.Alignment()) {
    case taLeftJustify: flags |= Qt::AlignLeft; break;
    case taRightJustify: flags |= Qt::AlignRight; break;
    case taCenter: flags |= Qt::AlignHCenter; break;
  }
  if (t.WordWrap()) flags |= Qt::TextWordWrap;
  if (t.ShowAccelChar()) flags |= Qt::TextShowMnemonic;

  QString text = QString::fromStdString(title_);
  TRect r = titleRect_;
  // Vertical placement is done by hand: the text is measured, the rectangle moved, and the text
  // drawn top-aligned. In a title rectangle from 0 to 30 with text 16 high, bottom layout starts
  // at 14 and centre layout runs from 7 to 23.
  if (t.Layout() != tlTop) {
    // A lone ampersand would be a mnemonic prefix with nothing after it; the space gives it a
    // character to mark.
    if (title_ == "&" && t.ShowAccelChar()) text = QStringLiteral("& ");
    const int h = canvas->boundingRect(ToQRect(r), flags | Qt::AlignTop, text).height();
    if (t.Layout() == tlBottom) {
      r.Top = win::Clamp32(int64_t(r.Bottom) - h);
    } else {
      r.Top = win::Clamp32(r.Top + (titleRect_.Height() - h) / 2);
      r.Bottom = win::Clamp32(int64_t(r.Top) + h);
    }
    // Text taller than the title rectangle gives a start above it: height 40 in 0 to 30, centred,
    // yields -5 to 35, which is cut back to 0 to 30 here.
    r.Top = std::max(r.Top, titleRect_.Top);
    r.Bottom = std::min(r.Bottom, titleRect_.Bottom);
  }
  if (r.Bottom <= r.Top || r.Right <= r.Left) return;
  canvas->drawText(ToQRect(r), flags | Qt::AlignTop, text);
}

void TTvMenuItem::DrawFlash(QPainter* canvas, const TRect& r) {
  if (!canvas || r.IsEmpty()) return;
  const std::string text = flashNum_ < 100 ? std::to_string(flashNum_) : std::string("99+");
  // FlashPictureBadge is a marker value in the colour field: it selects the picture or ellipse
  // below, while another value is used as the fill colour of a rendered badge.
  if (flashBackColor_ != FlashPictureBadge) {
    BuildFlashBitmap(text);
    // The image is null when BuildFlashBitmap refused the size.
    if (flashBitmap_->isNull()) return;
    canvas->drawImage(QPoint(win::Clamp32(int64_t(r.Right) - flashBitmap_->width() - flashNumRightMargin_),
                             win::Clamp32(int64_t(r.Top) + flashNumTopMargin_)),
                      *flashBitmap_);
    return;
  }

  PainterState state(*canvas);
  const bool picture = !flashPicture_->Empty();
  const int w = picture ? flashPicture_->Width() : kBadgeW;
  // The badge hangs from the top right corner: right edge 200, width 23 and margin 5 put its left
  // edge at 172.
  const int left = win::Clamp32(int64_t(r.Right) - w - flashNumRightMargin_);
  const int top = win::Clamp32(int64_t(r.Top) + flashNumTopMargin_);
  if (picture) {
    canvas->drawImage(QPoint(left, top), flashPicture_->DrawImage());
  } else {
    canvas->setRenderHint(QPainter::Antialiasing, false);
    canvas->setPen(Qt::NoPen);
    canvas->setBrush(ColorToQColor(clRed));
    canvas->drawEllipse(QRect(left, top, kBadgeW, kBadgeH));
  }
  InstallFontSubstitutions();
  QFont f = canvas->font();
  f.setFamily(QString::fromUtf8("微软雅黑"));
  f.setPixelSize(kBadgeFontPixels);
  canvas->setFont(f);
  canvas->setPen(ColorToQColor(clWhite));
  canvas->setBrush(Qt::NoBrush);
  canvas->setBackgroundMode(Qt::TransparentMode);
  const QString digits = QString::fromStdString(text);
  const QFontMetrics fm = canvas->fontMetrics();
  const int tw = fm.horizontalAdvance(digits);
  const int th = fm.height();
  // Text wider than the box gets a negative offset and overhangs on both sides, which TextDontClip
  // permits: width 27 in 23 starts 2 pixels to the left.
  canvas->drawText(QRect(left + (kBadgeW - tw) / 2, top + (kBadgeH - th) / 2, tw, th),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, digits);
}

// Renders the badge afresh on each call and replaces the image that FlashBitmap() hands out by
// reference.
void TTvMenuItem::BuildFlashBitmap(const std::string& text) {
  const QFont font = flashNumFont_->ToQFont();
  const QFontMetrics fm(font);
  const QString s = QString::fromStdString(text);
  const int tw = fm.horizontalAdvance(s);
  const int th = fm.height();
  // The width is based on the number of characters and the advance of an "8", not on the measured
  // text, so 11 and 88 pass the same arguments.
  const TSize size = FlashBadgeSize(s.size(), fm.horizontalAdvance(QLatin1Char('8')), th,
                                    flashNumInnerMargin_);
  if (size.cx <= 0 || size.cy <= 0 || size.cx > kMaxBadgeExtent || size.cy > kMaxBadgeExtent) {
    *flashBitmap_ = QImage();
    return;
  }
  QImage image(size.cx, size.cy, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels; without the fill the corners outside the rounded shape
  // would show garbage.
  image.fill(Qt::transparent);
  {
    // The painter lives in its own block so that it has finished with the image before that is
    // moved into the member.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(ColorToQColor(flashBackColor_));
    const double radius = size.cy / 2.0;
    p.drawRoundedRect(QRectF(0, 0, size.cx, size.cy), radius, radius);
    p.setFont(font);
    p.setPen(ColorToQColor(flashNumFont_->Color()));
    p.setBrush(Qt::NoBrush);
    p.drawText(QRect((size.cx - tw) / 2, (size.cy - th) / 2 - 1, tw, th),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, s);
  }
  *flashBitmap_ = std::move(image);
}

const QImage& TTvMenuItem::FlashBitmap() const { return *flashBitmap_; }

}  // namespace corvell
