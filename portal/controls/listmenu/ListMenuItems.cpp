/*
 * Implements menu items and their collections: layout, inherited pictures, painting, mouse
 * handling and popping up. An item sits in a collection and owns a collection of sub-items, so a
 * menu is a tree, and a collection shows its items on a panel. A change to an item's look goes
 * through Redraw, which paints that item in its stored box; a change to a collection goes through
 * Refresh, which redraws the panel. Event handlers may destroy the object that called them, so
 * methods hold a weak pointer to alive_ and test it before they touch members again.
 */
#include "listmenu/ListMenuItems.h"

#include <QFontMetrics>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <string>

#include "common/PopupLoop.h"
#include "common/QtPaint.h"
#include "listmenu/ListMenuLayout.h"
#include "listmenu/ListMenuPanel.h"
#include "menubar/MenuBarGraphics.h"
#include "win/debugout.h"

namespace corvell {
namespace {

constexpr const char kGroupIndexTooLow[] =
    "GroupIndex cannot be less than a previous menu item's GroupIndex";

// An empty rectangle at a point.
TRect At(int64_t x, int64_t y) { return win::ClampedRect(x, y, x, y); }

// A picture counts as found when it holds an image or has ever been set.
const TPicture* Found(const TPictureOptions& options) {
  // A picture that was set to an empty one also ends the search, so an item can show none although
  // its parents have one.
  if (!options.Picture().Empty() || options.IsPictureChanged()) return &options.Picture();
  return nullptr;
}

// The caption with blanks (control characters and spaces) trimmed is empty.
bool IsBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

void Log(const char* where, const std::exception* e) {
  win::OutputDebugString(std::string("[") + where + "]" + (e ? e->what() : "unknown exception"));
}

// Holds no vertical alignment: PaintCaption moves the rectangle itself and draws with AlignTop.
int TextFlags(const TCaptionOptions& caption) {
  int flags = Qt::TextExpandTabs;
  switch (caption.Alignment()) {
    case taLeftJustify: flags |= Qt::AlignLeft; break;
    case taRightJustify: flags |= Qt::AlignRight; break;
    case taCenter: flags |= Qt::AlignHCenter; break;
  }
  if (caption.WordWrap()) flags |= Qt::TextWordWrap;
  if (caption.ShowAccelChar()) flags |= Qt::TextShowMnemonic;
  return flags;
}

}  // namespace

// ---- Item layout ----

TMenuItemRects LayoutMenuItemGlyph(const TRect& content, TGlyphLayout layout,
                                   const TIconOptions& icon, const TCaptionOptions& caption) {
  const TMargins& im = icon.Margins();
  const TMargins& cm = caption.Margins();
  const bool visible = icon.Visible();
  // The edges are widened to 64 bits so that adding margins cannot overflow; ClampedRect brings
  // the results back into range.
  const int64_t cl = content.Left, ct = content.Top, cr = content.Right, cb = content.Bottom;

  int64_t w = 0, h = 0;
  if (visible) {
    const TPicture& picture = icon.Picture();
    const bool pictureSize = icon.AutoSize() && !picture.Empty();
    const int64_t iw = pictureSize ? picture.Width() : icon.Width();
    const int64_t ih = pictureSize ? picture.Height() : icon.Height();
    // The icon shrinks to what its margins leave of the content and never goes below 0. With a
    // content 20 wide and margins of 4 and 4, a 16 wide icon becomes 12.
    w = std::max<int64_t>(0, std::min(iw, content.Width() - im.Left() - im.Right()));
    h = std::max<int64_t>(0, std::min(ih, content.Height() - im.Top() - im.Bottom()));
  }
  auto vertical = [&]() -> int64_t {
    switch (icon.VertAlign()) {
      case vaTop: return ct + im.Top();
      // Centring uses the whole content height and leaves the margins out: in a content of 20, an
      // icon 16 high starts 2 below the top.
      case vaCenter: return ct + (content.Height() - h) / 2;
      case vaBottom: return cb - im.Bottom() - h;
    }
    return ct;
  };
  auto horizontal = [&]() -> int64_t {
    switch (icon.HorzAlign()) {
      case haLeft: return cl + im.Left();
      case haCenter: return cl + (content.Width() - w) / 2;
      case haRight: return cr - im.Right() - w;
    }
    return cl;
  };

  TMenuItemRects r;
  // A hidden icon keeps this empty rectangle and gives no margins away, so the caption gets the
  // whole content less its own margins.
  r.Icon = At(cl, ct);
  switch (layout) {
    // The caption takes what the icon leaves. With a content from 0 to 100, a 16 wide icon, icon
    // margins of 2 and caption margins of 4, the icon spans 2 to 18, the caption's side starts at
    // 18 + 2 = 20 and the caption spans 24 to 96. The other layouts do the same from their own
    // edge.
    case glGlyphLeft: {
      int64_t from = cl;
      if (visible) {
        const int64_t top = vertical(), left = cl + im.Left();
        r.Icon = win::ClampedRect(left, top, left + w, top + h);
        from = int64_t(r.Icon.Right) + im.Right();
      }
      r.Caption = win::ClampedRect(from + cm.Left(), ct + cm.Top(), cr - cm.Right(), cb - cm.Bottom());
      break;
    }
    case glGlyphRight: {
      int64_t to = cr;
      if (visible) {
        const int64_t top = vertical(), right = cr - im.Right();
        r.Icon = win::ClampedRect(right - w, top, right, top + h);
        to = int64_t(r.Icon.Left) - im.Left();
      }
      r.Caption = win::ClampedRect(cl + cm.Left(), ct + cm.Top(), to - cm.Right(), cb - cm.Bottom());
      break;
    }
    case glGlyphTop: {
      int64_t from = ct;
      if (visible) {
        const int64_t top = ct + im.Top(), left = horizontal();
        r.Icon = win::ClampedRect(left, top, left + w, top + h);
        from = int64_t(r.Icon.Bottom) + im.Bottom();
      }
      r.Caption = win::ClampedRect(cl + cm.Left(), from + cm.Top(), cr - cm.Right(), cb - cm.Bottom());
      break;
    }
    case glGlyphBottom: {
      int64_t to = cb;
      if (visible) {
        const int64_t bottom = cb - im.Bottom(), left = horizontal();
        r.Icon = win::ClampedRect(left, bottom - h, left + w, bottom);
        to = int64_t(r.Icon.Top) - im.Top();
      }
      r.Caption = win::ClampedRect(cl + cm.Left(), ct + cm.Top(), cr - cm.Right(), to - cm.Bottom());
      break;
    }
  }
  return r;
}

// ---- TTavrinMenuItem ----

// Where the copy under the box came from: the panel and the box it was taken at.
struct TTavrinMenuItem::UnderBoxSource {
  // Becomes null by itself when the panel is destroyed, so a new panel at the same address is not
  // taken for the old one.
  QPointer<QObject> panel;
  TRect box;
};

TTavrinMenuItem::TTavrinMenuItem(TTavrinMenus* collection)
    : collection_(collection),
      alive_(std::make_shared<char>(0)),
      underBoxSource_(std::make_unique<UnderBoxSource>()) {
  // The collection's styles are copied once, before OnChange is set, so the copying does not run
  // StyleChanged on a half-built item.
  if (collection_ && collection_->MenuOptions().Hereditary())
    styles_.Assign(collection_->MenuOptions().Styles());
  styles_.OnChange = [this](TObject*) { StyleChanged(); };
  // Made last: the constructor of the sub-collection reads this item's collection to inherit its
  // options.
  subMenus_ = std::make_unique<TTavrinMenus>(nullptr, this);
}

TTavrinMenuItem::~TTavrinMenuItem() {
  // Reset first, so that methods of this item still on the stack find their weak pointers expired
  // when a handler returns.
  alive_.reset();
  styles_.OnChange = nullptr;
  try {
    subMenus_.reset();
  } catch (const std::exception& e) {
    Log("TTavrinMenuItem.Destroy", &e);
  } catch (...) {
    Log("TTavrinMenuItem.Destroy", nullptr);
  }
}

TTavrinMenuItem* TTavrinMenuItem::ParentItem() const {
  return collection_ ? collection_->ParentItem() : nullptr;
}

int TTavrinMenuItem::Index() const { return collection_ ? collection_->IndexOf(this) : -1; }

bool TTavrinMenuItem::HasSubItems() const { return subMenus_ && subMenus_->Count() > 0; }

TMenuOptions& TTavrinMenuItem::SubMenuOptions() { return subMenus_->MenuOptions(); }
const TMenuOptions& TTavrinMenuItem::SubMenuOptions() const { return subMenus_->MenuOptions(); }
void TTavrinMenuItem::SetSubMenuOptions(const TMenuOptions& v) { subMenus_->SetMenuOptions(v); }

void TTavrinMenuItem::StyleChanged() { Redraw(); }

void TTavrinMenuItem::SetMenuType(TMenuType v) {
  if (menuType_ == v) return;
  menuType_ = v;
  Redraw();
}

void TTavrinMenuItem::SetAutoHotkeys(TMenuItemAutoFlag v) {
  if (autoHotkeys_ == v) return;
  autoHotkeys_ = v;
  Redraw();
}

void TTavrinMenuItem::SetAutoLineReduction(TMenuItemAutoFlag v) {
  if (autoLineReduction_ == v) return;
  autoLineReduction_ = v;
  Redraw();
}

void TTavrinMenuItem::SetMenuBreak(TMenuBreak v) {
  if (menuBreak_ == v) return;
  menuBreak_ = v;
  Redraw();
}

void TTavrinMenuItem::SetCaption(std::string v) {
  if (caption_ == v) return;
  caption_ = std::move(v);
  // The whole item, so that the old caption does not stay under the new one.
  Redraw();
}

void TTavrinMenuItem::SetChecked(bool v) {
  if (checked_ == v) return;
  checked_ = v;
  if (checked_ && radioItem_) TurnSiblingsOff();
}

void TTavrinMenuItem::SetEnabled(bool v) {
  if (enabled_ == v) return;
  enabled_ = v;
  Redraw();
}

// Keeps group numbers from falling along a sub-menu. With groups 0, 1, 2, 5, setting the second
// item to 3 passes the check against 0, raises the 2 to 3 and leaves the 5. A value below an
// earlier item's throws before anything has changed. Items without a parent item are not checked.
void TTavrinMenuItem::SetGroupIndex(uint8_t v) {
  if (groupIndex_ == v) return;
  if (ParentItem() && collection_) {
    const int me = collection_->IndexOf(this);
    for (int i = 0; i < me; ++i)
      if (v < collection_->Items(i)->groupIndex_) throw ETavrinMenuError(kGroupIndexTooLow);
    for (int i = me + 1; i < collection_->Count(); ++i) {
      TTavrinMenuItem* later = collection_->Items(i);
      if (later->groupIndex_ < v) later->groupIndex_ = v;
    }
  }
  groupIndex_ = v;
  // The new group may already hold a checked radio item, which has to give way to this one.
  if (checked_ && radioItem_) TurnSiblingsOff();
}

void TTavrinMenuItem::SetRadioItem(bool v) {
  if (radioItem_ == v) return;
  radioItem_ = v;
  if (radioItem_ && checked_) TurnSiblingsOff();
  Redraw();
}

void TTavrinMenuItem::SetShortCut(TShortCut v) {
  if (shortCut_ == v) return;
  shortCut_ = v;
  Redraw();
}

void TTavrinMenuItem::SetVisible(bool v) {
  if (visible_ == v) return;
  visible_ = v;
  Redraw();
}

// Keeps one checked radio item per group among the items below the same parent item; items at the
// top level have no parent and are left as they are.
void TTavrinMenuItem::TurnSiblingsOff() {
  TTavrinMenuItem* parent = ParentItem();
  if (!parent) return;
  TTavrinMenus& siblings = parent->SubMenus();
  for (int i = 0; i < siblings.Count(); ++i) {
    TTavrinMenuItem* item = siblings.Items(i);
    if (item != this && item->radioItem_ && item->groupIndex_ == groupIndex_)
      item->checked_ = false;
  }
}

void TTavrinMenuItem::SetState(int state) {
  if (state_ == state) return;
  state_ = state;
  Redraw();
}

// Redraws even when the item is focused already, unlike SetState, which returns when the state
// stays the same.
void TTavrinMenuItem::FocusAndRedraw() {
  state_ = StateFocused;
  Redraw();
}

// Selecting can be refused: dividers, disabled items and items that may not be selected are turned
// away first, then OnSelected has its say. Deselecting asks nobody.
void TTavrinMenuItem::SetSelected(bool v) {
  if (selected_ == v) return;
  if (v) {
    if (!canSelected_ || IsDivider() || !enabled_) return;
    bool can = true;
    if (OnSelected) {
      std::weak_ptr<char> alive = alive_;
      OnSelected(this, can);
      if (alive.expired()) return;
    }
    // selected_ is tested again because the handler may itself have selected this item.
    if (!can || selected_) return;
    if (collection_) {
      for (int i = 0; i < collection_->Count(); ++i) {
        TTavrinMenuItem* other = collection_->Items(i);
        // At most one item of a collection stays selected. The nested call takes the deselecting
        // branch, which calls no OnSelected and does not come back here.
        if (other != this && other->selected_) other->SetSelected(false);
      }
    }
    selected_ = true;
    state_ = StateSelected;
  } else {
    selected_ = false;
    // A state set since then, such as focused, is kept.
    if (state_ == StateSelected) state_ = StateNormal;
  }
  Redraw();
}

// ---- Layout ----

void TTavrinMenuItem::LayoutIn(const TRect& box) {
  // A hidden item keeps its last box, which is why ItemAt tests visibility as well as the box.
  if (!visible_ || !collection_) return;
  box_ = box;
  const TMenuOptions& options = collection_->MenuOptions();
  if (IsDivider()) {
    contentRect_ = options.DividerOptions().BorderOptions().InnerRect(box);
    // A divider has neither icon nor caption, so both get an empty rectangle instead of one left
    // from an earlier layout.
    iconRect_ = captionRect_ = At(contentRect_.Left, contentRect_.Top);
    return;
  }
  const TMenuStyle& style = CurrentStyle();
  const TRect inner = style.BorderOptions().InnerRect(box);
  const TPadding& p = options.Padding();
  // Padding is taken off inside the border, so the border keeps its full width next to the icon
  // and caption.
  contentRect_ = win::ClampedRect(int64_t(inner.Left) + p.Left(), int64_t(inner.Top) + p.Top(),
                          int64_t(inner.Right) - p.Right(), int64_t(inner.Bottom) - p.Bottom());
  const TMenuItemRects r = LayoutMenuItemGlyph(contentRect_, options.GlyphLayout(),
                                               style.IconOptions(), style.CaptionOptions());
  iconRect_ = r.Icon;
  captionRect_ = r.Caption;
}

// Each part is measured in every state and the largest value counts, so a change of state does not
// ask for another size. In a glyphLeft layout, an icon of 16 with margins 2 and 2, a caption of 60
// with margins 4 and 4, padding 3 and 3 and a border of 1 on both sides give a width of 20 + 68 +
// 6 + 2 = 96, plus the collection's margins.
TSize TTavrinMenuItem::NaturalSize() const {
  if (!collection_) return {};
  const TMenuOptions& options = collection_->MenuOptions();
  int64_t iconW = 0, iconH = 0, captionW = 0, captionH = 0, borderW = 0, borderH = 0;
  const QString text = QString::fromStdString(caption_);
  for (int s = StateNormal; s <= StateSelected; ++s) {
    const TMenuStyle& style = options.Styles().StyleOf(s);
    const TIconOptions& icon = style.IconOptions();
    if (icon.Visible()) {
      const bool pictureSize = icon.AutoSize() && !icon.Picture().Empty();
      const int64_t w = (pictureSize ? icon.Picture().Width() : icon.Width()) +
                        int64_t(icon.Margins().Left()) + icon.Margins().Right();
      const int64_t h = (pictureSize ? icon.Picture().Height() : icon.Height()) +
                        int64_t(icon.Margins().Top()) + icon.Margins().Bottom();
      iconW = std::max(iconW, w);
      iconH = std::max(iconH, h);
    }
    // An empty caption takes no room at all, not even its margins.
    if (!text.isEmpty()) {
      const TCaptionOptions& caption = style.CaptionOptions();
      const QFontMetrics metrics(caption.Font().ToQFont());
      const TMargins& m = caption.Margins();
      captionW = std::max<int64_t>(captionW, metrics.horizontalAdvance(text) +
                                                 int64_t(m.Left()) + m.Right());
      captionH = std::max<int64_t>(captionH, metrics.height() + int64_t(m.Top()) + m.Bottom());
    }
    const TBorderOptions& border = style.BorderOptions();
    const TSides sides = border.BorderSides();
    const int64_t bw = border.Width();
    // Only the sides that are switched on count: a width of 2 with just the left side adds 2, with
    // left and right 4.
    borderW = std::max<int64_t>(
        borderW, (sides.Contains(sdLeft) ? bw : 0) + (sides.Contains(sdRight) ? bw : 0));
    borderH = std::max<int64_t>(
        borderH, (sides.Contains(sdTop) ? bw : 0) + (sides.Contains(sdBottom) ? bw : 0));
  }
  int64_t width = iconW, height = iconH;
  switch (options.GlyphLayout()) {
    case glGlyphLeft:
    case glGlyphRight: width += captionW; break;
    case glGlyphTop:
    case glGlyphBottom: height += captionH; break;
  }
  const TMargins& m = options.Margins();
  const TPadding& p = options.Padding();
  width += int64_t(m.Left()) + m.Right() + p.Left() + p.Right() + borderW;
  height += int64_t(m.Top()) + m.Bottom() + p.Top() + p.Bottom() + borderH;
  return {win::Clamp32(width), win::Clamp32(height)};
}

// ---- Pictures ----

const TPicture* TTavrinMenuItem::FindPicture(int state, bool icon) const {
  auto of = [icon](const TMenuStyle& style) -> const TPictureOptions& {
    if (icon) return style.IconOptions();
    return style.BackgroundOptions();
  };
  // Walks up the tree until a picture is found: the item's own style, its collection's style, then
  // the parent item's, and so on, each time for the same state. A collection that is not
  // hereditary ends the walk before its own pictures are looked at.
  for (const TTavrinMenuItem* item = this; item;) {
    if (const TPicture* p = Found(of(item->styles_.StyleOf(state)))) return p;
    const TTavrinMenus* c = item->collection_;
    if (!c || !c->MenuOptions().Hereditary()) return nullptr;
    if (const TPicture* p = Found(of(c->MenuOptions().Styles().StyleOf(state)))) return p;
    item = c->ParentItem();
  }
  return nullptr;
}

// A divider has no picture of its own: the search starts at its collection's divider options and
// takes no notice of the state. The collection's own picture counts even when it is not
// hereditary; that setting only stops the climb to the parent's collection.
const TPicture* TTavrinMenuItem::FindBackgroundPicture(int state) const {
  if (!IsDivider()) return FindPicture(state, false);
  for (const TTavrinMenus* c = collection_; c;) {
    if (const TPicture* p = Found(c->MenuOptions().DividerOptions().BackgroundOptions())) return p;
    if (!c->MenuOptions().Hereditary() || !c->ParentItem()) return nullptr;
    c = c->ParentItem()->Collection();
  }
  return nullptr;
}

const TPicture* TTavrinMenuItem::FindIconPicture(int state) const {
  if (IsDivider()) return nullptr;
  return FindPicture(state, true);
}

// ---- Painting ----

void TTavrinMenuItem::PaintTo(QPainter* canvas) {
  if (!canvas) return;
  QPaintDevice* device = canvas->device();
  // Copies what lies in the box before anything is painted, also for a hidden item, so Redraw can
  // put it back later. The device type is tested first because the cast below holds only for a
  // QImage.
  if (device && device->devType() == QInternal::Image && !box_.IsEmpty()) {
    const QImage* image = static_cast<const QImage*>(device);
    // The box is in painter coordinates and the copy needs pixels of the image, so the painter's
    // transform is applied.
    const QRect r = canvas->transform().mapRect(ToQRect(box_));
    if (!underBox_) underBox_ = std::make_unique<QImage>();
    *underBox_ = image->copy(r);
    TTavrinMenuPanel* panel = collection_ ? collection_->Panel() : nullptr;
    // Only a copy taken from the panel's own buffer names the panel. For another image the source
    // stays null, and Redraw then does not put the copy back.
    underBoxSource_->panel = panel && &panel->Buffer() == image ? panel : nullptr;
    underBoxSource_->box = box_;
  }
  if (!visible_) return;
  PaintBackground(canvas);
  if (!IsDivider()) {
    PaintIcon(canvas);
    PaintCaption(canvas);
  }
  PaintBorder(canvas);
  if (OnPaint) {
    std::weak_ptr<char> alive = alive_;
    OnPaint(this, canvas, box_);
    if (alive.expired()) return;
  }
  if (collection_)
    if (TTavrinMenuPanel* panel = collection_->Panel()) panel->PaintFrame();
}

void TTavrinMenuItem::PaintBackground(QPainter* canvas) {
  if (!canvas || !collection_) return;
  if (underBox_ && !underBox_->isNull()) {
    PainterState state(*canvas);
    // Source mode replaces the pixels, transparent ones included; the usual blending would leave
    // the earlier look visible through them.
    canvas->setCompositionMode(QPainter::CompositionMode_Source);
    canvas->drawImage(QPoint(box_.Left, box_.Top), *underBox_);
  }
  // Dividers and styles are different classes, so one side is cast to the common base to give the
  // conditional a single type.
  const TGraphicContainerOptions& look =
      IsDivider() ? static_cast<const TGraphicContainerOptions&>(
                        collection_->MenuOptions().DividerOptions())
                  : CurrentStyle();
  look.PaintTo(canvas, box_, FindBackgroundPicture(state_), true);
}

void TTavrinMenuItem::PaintIcon(QPainter* canvas) {
  if (!canvas || IsDivider()) return;
  const TIconOptions& icon = CurrentStyle().IconOptions();
  if (!icon.Visible()) return;
  // The picture may come from further up the tree, but it is placed with the alignment and effects
  // of this item's current style.
  const TPicture* picture = FindIconPicture(state_);
  if (!picture || picture->Empty()) return;
  PlacePicture(canvas, picture, iconRect_, icon.VertAlign(), icon.HorzAlign(),
               icon.RepeatEffect(), icon.StretchEffect());
}

void TTavrinMenuItem::PaintCaption(QPainter* canvas) {
  if (!canvas || IsDivider() || IsBlank(caption_)) return;
  const TCaptionOptions& caption = CurrentStyle().CaptionOptions();
  PainterState state(*canvas);
  const QFont font = caption.Font().ToQFont();
  canvas->setFont(font);
  canvas->setPen(ColorToQColor(caption.Font().Color()));
  canvas->setBrush(Qt::NoBrush);
  const int flags = TextFlags(caption);
  const QString text = QString::fromStdString(caption_);
  QRect r = ToQRect(captionRect_);
  // Middle and bottom layouts measure the text and move the rectangle. With a caption area from 10
  // to 40 and text 14 high, the top becomes 10 + (30 - 14) / 2 = 18 for the middle and 40 - 14 =
  // 26 for the bottom.
  if (caption.Layout() != tlTop && !r.isEmpty()) {
    QString measured = text;
    // A lone & is only a mnemonic mark with no letter to show; the added blank gives the
    // measurement a line to work with.
    if (measured.isEmpty() || (caption.ShowAccelChar() && measured == QStringLiteral("&")))
      measured += QLatin1Char(' ');
    const QRect extent =
        QFontMetrics(font).boundingRect(r, flags | Qt::AlignTop, measured);
    const int h = extent.height();
    const int top = caption.Layout() == tlBottom ? captionRect_.Bottom - h
                                                 : captionRect_.Top + (r.height() - h) / 2;
    // Text taller than its area is cut to it: 40 high in an area from 10 to 40 would start at 5,
    // and the intersection brings it back to 10.
    r = QRect(r.x(), top, r.width(), h).intersected(ToQRect(captionRect_));
  }
  if (r.isEmpty()) return;
  canvas->drawText(r, flags | Qt::AlignTop, text);
}

void TTavrinMenuItem::PaintBorder(QPainter* canvas) {
  if (!canvas || !collection_) return;
  if (IsDivider()) {
    const TDividerOptions& divider = collection_->MenuOptions().DividerOptions();
    divider.BorderOptions().PaintTo(canvas, box_, &divider.RoundOptions());
    return;
  }
  const TMenuStyle& style = CurrentStyle();
  style.BorderOptions().PaintTo(canvas, box_, &style.RoundOptions());
}

void TTavrinMenuItem::Redraw() {
  // Nothing to paint before the panel has shown the collection and given this item a box; the
  // properties are stored all the same and show at the next paint.
  if (!collection_ || !collection_->Shown() || box_.IsEmpty()) return;
  TTavrinMenuPanel* panel = collection_->Panel();
  if (!panel) return;
  // Like the panel's own paint: nothing for an item that starts beyond the visible list.
  const TRect items = panel->GetItemsRect();
  if (box_.Left >= items.Right || box_.Top >= items.Bottom) return;
  // The box stays, but a new state or style can have other margins, borders or icon sizes, so the
  // rectangles inside it are worked out again.
  LayoutIn(box_);
  QPainter* canvas = panel->Canvas();
  if (!canvas) return;
  // Put back what lay under the item in this panel, so that a transparent look does not
  // show the item's previous state.
  if (underBox_ && !underBox_->isNull() && underBoxSource_->panel.data() == panel &&
      underBoxSource_->box == box_) {
    PainterState state(*canvas);
    canvas->setCompositionMode(QPainter::CompositionMode_Source);
    canvas->drawImage(QPoint(box_.Left, box_.Top), *underBox_);
  }
  // Read before painting, because OnPaint may destroy the item and its members could not be read
  // afterwards.
  const bool visible = visible_;
  std::weak_ptr<char> alive = alive_;
  QPointer<TTavrinMenuPanel> live = panel;
  PaintTo(canvas);
  // A visible item ends with the panel's frame; for a hidden one only what lay under it
  // was put back, which reaches the screen the same way.
  if (!visible && !alive.expired() && live) live->PaintFrame();
}

// ---- Mouse ----

void TTavrinMenuItem::MouseEnter() {
  if (IsDivider() || !enabled_) return;
  // An item with an open sub-menu keeps its state, and a selected one is not turned into a focused
  // one.
  if (subMenus_->Shown() || state_ != StateNormal) return;
  state_ = StateFocused;
  const TMenuOptions& sub = SubMenuOptions();
  if (sub.ShowStyle() == ssPopup && sub.PopupWay() == pwFocus && collection_) {
    std::weak_ptr<char> alive = alive_;
    // Closes what the sibling items have open, so that moving along the list leaves one branch
    // open.
    collection_->CloseSubMenus();
    if (alive.expired()) return;
    if (HasSubItems()) {
      subMenus_->SetMayShow(true);
      // Returns only after the pop-up has closed, and the item may be gone by then, so nothing of
      // it is used after this call. The focused look is painted from within Popup.
      subMenus_->PopupSubMenu();
      return;
    }
  }
  Redraw();
}

void TTavrinMenuItem::MouseLeave() {
  if (IsDivider() || !enabled_) return;
  // While its sub-menu is shown the item stays focused although the mouse has left it; CloseMenu
  // sets it back to normal.
  if (subMenus_->Shown()) return;
  if (state_ != StateFocused) return;
  state_ = StateNormal;
  Redraw();
}

// OnClick comes first and runs even for a selected item. After that, an item with sub-items opens
// or closes them and is not selected, while one without is selected and may close the pop-ups it
// sits in.
void TTavrinMenuItem::ItemClick() {
  if (IsDivider() || !enabled_) return;
  std::weak_ptr<char> alive = alive_;
  if (OnClick) {
    OnClick(this);
    if (alive.expired()) return;
  }
  if (selected_) return;
  if (HasSubItems()) {
    SetState(StateFocused);
    const TMenuOptions& sub = SubMenuOptions();
    if (sub.ShowStyle() == ssPanel) {
      // In panel style the click is a switch: one click shows the sub-items, the next closes them.
      if (subMenus_->Shown()) subMenus_->CloseMenu();
      else subMenus_->Refresh();
    } else if (sub.PopupWay() == pwClick) {
      if (collection_) collection_->CloseSubMenus();
      if (alive.expired()) return;
      subMenus_->SetMayShow(true);
      subMenus_->PopupSubMenu();
    }
    return;
  }
  if (!canSelected_) return;
  SetSelected(true);
  if (alive.expired()) return;
  if (SubMenuOptions().ShowStyle() != ssPopup) return;
  TTavrinMenuItem* top = ParentItem();
  if (!top) return;  // a top-level item closes nothing
  while (top->ParentItem()) top = top->ParentItem();
  // Closing at the top takes every level along. For a click on C in A > B > C, the climb goes from
  // B to A, and closing A's sub-menu closes B's first.
  top->SubMenus().CloseMenu();
}

// ---- TTavrinMenus ----

struct TTavrinMenus::PanelLink {
  QPointer<TTavrinMenuPanel> panel;
  // True only for a panel that Popup made itself; one given through SetPanel belongs to the
  // caller.
  bool owned = false;
};

TTavrinMenus::TTavrinMenus(QObject* owner, TTavrinMenuItem* parentItem)
    : owner_(owner),
      parentItem_(parentItem),
      alive_(std::make_shared<char>(0)),
      panel_(std::make_unique<PanelLink>()) {
  // The parent's options are copied once, and OnChange is set after that so the copying causes no
  // Refresh.
  if (parentItem_ && parentItem_->Collection() &&
      parentItem_->Collection()->MenuOptions().Hereditary()) {
    options_.Assign(parentItem_->Collection()->MenuOptions());
    inherited_ = true;
  }
  options_.OnChange = [this](TObject*) { Refresh(); };
}

TTavrinMenus::~TTavrinMenus() {
  alive_.reset();
  options_.OnChange = nullptr;
  try {
    // The panel goes before the items, so it no longer refers to this collection when they are
    // destroyed. Each step has its own try, so a failure with the panel does not keep the items
    // from being released.
    DestroyPanel();
  } catch (const std::exception& e) {
    Log("TTavrinMenus.Destroy", &e);
  } catch (...) {
    Log("TTavrinMenus.Destroy", nullptr);
  }
  try {
    items_.clear();
  } catch (const std::exception& e) {
    Log("TTavrinMenus.Destroy", &e);
  } catch (...) {
    Log("TTavrinMenus.Destroy", nullptr);
  }
}

// Detaches the panel; an owned one is freed (later, when a pop-up loop of this collection
// is still running on it, since its event handlers may be on the stack).
void TTavrinMenus::DestroyPanel() {
  TTavrinMenuPanel* panel = panel_->panel.data();
  const bool owned = panel_->owned;
  // The link is cleared before the panel is called, so a call that comes back here finds no panel
  // to destroy a second time.
  panel_->panel = nullptr;
  panel_->owned = false;
  if (!panel) return;
  // The panel may have been given to another collection since, and that link must stay.
  if (panel->Menus() == this) panel->SetMenus(nullptr);
  if (!owned) return;
  panel->hide();
  if (popupDepth_ > 0) panel->deleteLater();
  else delete panel;
}

TTavrinMenuItem* TTavrinMenus::Items(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<size_t>(index)].get();
}

int TTavrinMenus::IndexOf(const TTavrinMenuItem* item) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<size_t>(i)].get() == item) return i;
  return -1;
}

TTavrinMenuItem& TTavrinMenus::Add() { return AddItem<TTavrinMenuItem>(); }

void TTavrinMenus::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  // Out of the list first, so that nothing reaches the item while it is destroyed.
  std::unique_ptr<TTavrinMenuItem> item = std::move(items_[static_cast<size_t>(index)]);
  items_.erase(items_.begin() + index);
  item.reset();
  Update();
}

void TTavrinMenus::Clear() {
  std::vector<std::unique_ptr<TTavrinMenuItem>> items = std::move(items_);
  items_.clear();
  items.clear();
  Update();
}

void TTavrinMenus::EndUpdate() {
  // An EndUpdate without a matching begin leaves the count at 0, and in nested updates only the
  // outermost one refreshes.
  if (updateCount_ > 0) --updateCount_;
  Update();
}

void TTavrinMenus::Update() {
  if (updateCount_ > 0) return;
  TTavrinMenuPanel* panel = Panel();
  // A hidden panel is left alone; adding items to a closed menu must not mark it as shown.
  if (panel && panel->isVisible()) Refresh();
}

TTavrinMenuItem* TTavrinMenus::ItemAt(int x, int y) const {
  for (const auto& item : items_)
    if (item->Visible() && PointInRect(win::Point(x, y), item->Box())) return item.get();
  return nullptr;
}

TTavrinMenuPanel* TTavrinMenus::Panel() const { return panel_->panel.data(); }

bool TTavrinMenus::OwnsPanel() const { return panel_->owned && panel_->panel; }

// Links one way only: the panel has to be told about this collection with its own SetMenus. A
// panel that the collection made earlier is destroyed here.
void TTavrinMenus::SetPanel(TTavrinMenuPanel* panel) {
  if (panel == Panel()) return;
  DestroyPanel();
  panel_->panel = panel;
  panel_->owned = false;
}

void TTavrinMenus::Refresh() {
  if (!mayShow_) return;
  TTavrinMenuPanel* panel = Panel();
  if (Count() == 0) {
    // An empty collection is not marked as shown; the panel just repaints, which clears away items
    // deleted before.
    if (panel) panel->update();
    return;
  }
  // Shown first: the panel paints the items of a shown collection only.
  shown_ = true;
  if (panel) panel->Redraw();
  // The parent item looks focused while its sub-items are shown; the test saves a repaint when it
  // already does.
  if (parentItem_ && parentItem_->state_ != TTavrinMenuItem::StateFocused)
    parentItem_->FocusAndRedraw();
}

void TTavrinMenus::CloseSubMenus() {
  std::weak_ptr<char> alive = alive_;
  for (int i = 0; i < Count() && !alive.expired(); ++i) Items(i)->SubMenus().CloseMenu();
}

// Closes from the deepest level up. Only a popped-up collection hides its panel and loses
// may-show; one shown in a fixed panel keeps both and can be shown again by Refresh.
void TTavrinMenus::CloseMenu() {
  std::weak_ptr<char> alive = alive_;
  CloseSubMenus();
  if (alive.expired()) return;
  const bool wasShown = shown_;
  shown_ = false;
  if (popped_) {
    popped_ = false;
    mayShow_ = false;
    if (TTavrinMenuPanel* panel = Panel()) panel->hide();
  }
  // CloseSubMenus calls this for every item, so a collection that was not shown must leave its
  // parent's state alone; otherwise a selected sibling would turn normal.
  if (wasShown && parentItem_ &&
      (parentItem_->state_ == TTavrinMenuItem::StateFocused ||
       parentItem_->state_ == TTavrinMenuItem::StateSelected)) {
    parentItem_->state_ = TTavrinMenuItem::StateNormal;
    parentItem_->Redraw();
  }
}

// Finds the screen point for the sub-menu from the parent item's box, and returns false for a
// top-level collection or when the parent collection has no panel.
bool TTavrinMenus::SubMenuPopupPoint(int& screenX, int& screenY) const {
  if (!parentItem_) return false;
  const TTavrinMenus* parentMenus = parentItem_->Collection();
  if (!parentMenus) return false;
  TTavrinMenuPanel* panel = parentMenus->Panel();
  if (!panel) return false;
  const TRect client = panel->ClientRect();
  const TRect& box = parentItem_->Box();
  int64_t x = 0, y = 0;
  if (IsVerticalList(parentMenus->MenuOptions().Align())) {
    x = client.Width();
    y = box.Top;
    if (parentMenus->MenuOptions().Size() == options_.Size()) {
      const TMenuContainerOptions& c = options_.ContainerOptions();
      // Moves the pop-up higher by its own top margin, padding and border, so that its first item
      // lines up with the parent item: a box top of 48 with 2, 3 and 1 gives 42.
      y -= int64_t(options_.Margins().Top()) + c.Padding().Top() + c.BorderOptions().Width();
    }
  } else {
    // In a horizontal list the sub-menu opens below the panel, moved left by its own margin to
    // line up with the parent item.
    x = int64_t(box.Left) - options_.Margins().Left();
    y = client.Height();
  }
  const QPoint global = panel->mapToGlobal(QPoint(win::Clamp32(x), win::Clamp32(y)));
  screenX = global.x();
  screenY = global.y();
  return true;
}

void TTavrinMenus::PopupSubMenu() {
  int x = 0, y = 0;
  if (SubMenuPopupPoint(x, y)) Popup(x, y);
}

void TTavrinMenus::Popup(int screenX, int screenY) {
  if (!mayShow_ || Count() == 0) return;
  TTavrinMenuPanel* current = Panel();
  auto* panel = dynamic_cast<TTavrinPopupPanel*>(current);
  // A collection shown on a panel of another kind cannot pop up, and that panel is left untouched.
  if (current && !panel) return;
  shown_ = true;
  popped_ = true;
  if (!panel) {
    // Made at the first pop-up and used again for later ones, so the minimum sizes are copied from
    // the options just this once.
    panel = new TTavrinPopupPanel(this);
    const TMenuContainerOptions& c = options_.ContainerOptions();
    panel->SetMinWidth(c.MinWidth());
    panel->SetMinHeight(c.MinHeight());
    panel_->panel = panel;
    panel_->owned = true;
  } else if (panel->Menus() != this) {
    panel->SetMenus(this);
  }

  std::weak_ptr<char> alive = alive_;
  TPopupLoop loop(panel);
  // While this is above 0, DestroyPanel frees an owned panel later instead of at once.
  ++popupDepth_;
  try {
    panel->PopupAt(screenX, screenY);
    if (parentItem_ && !alive.expired()) parentItem_->FocusAndRedraw();
    if (!alive.expired()) loop.Run();
  } catch (const std::exception& e) {
    Log("TTavrinMenus.Popup", &e);
  } catch (...) {
    Log("TTavrinMenus.Popup", nullptr);
  }
  if (alive.expired()) return;  // freed meanwhile: the loop still delivers what it held
  --popupDepth_;
  try {
    // Needed when the loop ended without a CloseMenu, such as by an error; after an earlier one it
    // finds nothing shown or popped up and leaves the panel alone.
    CloseMenu();
  } catch (const std::exception& e) {
    Log("TTavrinMenus.CloseMenu", &e);
  } catch (...) {
    Log("TTavrinMenus.CloseMenu", nullptr);
  }
  // Comes last, with the panel already hidden, so that a press held by the loop can reach the
  // window that was under it. Only the local loop is used, since closing may have freed this
  // collection.
  loop.Replay();
}

}  // namespace corvell
