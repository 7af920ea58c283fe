/*
 * Draws a list of menu items on a Qt widget, and adds a popup variant that sizes and places itself
 * inside a host window. Painting goes through an off-screen image: layout computes the rectangles
 * and sizes the image, the paint methods fill it through one long-lived painter, and paintEvent
 * copies it to the screen. A stale flag makes paintEvent repaint the image first, while a flush
 * flag holds back screen updates during a repaint. Mouse events are turned into enter, leave and
 * click calls on the item under the pointer. Most handlers run inside a wrapper that catches
 * exceptions.
 */
#include "listmenu/ListMenuPanel.h"

#include <QMouseEvent>
#include <QPainterPath>
#include <QPolygon>
#include <QRegion>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "common/Catching.h"
#include "common/QtPaint.h"
#include "win/debugout.h"

namespace corvell {
namespace {

std::mutex gLookupMutex;
TMainFormLookup gMainFormLookup;

QWidget* MainForm() {
  TMainFormLookup lookup;
  {
    std::lock_guard<std::mutex> lock(gLookupMutex);
    // Copied under the lock but called after it is released, so a lookup that itself calls
    // SetPopupMainFormLookup does not deadlock on this non-recursive mutex.
    lookup = gMainFormLookup;
  }
  return lookup ? lookup() : nullptr;
}

// The form reached through an owner: the first widget up its QObject parent chain, and
// that widget's window.
QWidget* FormOf(QObject* owner) {
  for (QObject* o = owner; o; o = o->parent())
    if (o->isWidgetType()) return static_cast<QWidget*>(o)->window();
  return nullptr;
}

// Runs an event handler's body; an exception goes to the debug output.
template <typename F>
void Guarded(const char* where, F&& body) {
  Catching(where, std::forward<F>(body));
}

}  // namespace

void SetPopupMainFormLookup(TMainFormLookup lookup) {
  std::lock_guard<std::mutex> lock(gLookupMutex);
  gMainFormLookup = std::move(lookup);
}

// ---- TTavrinMenuPanel ----

TTavrinMenuPanel::TTavrinMenuPanel(QWidget* parent) : TTavrinMenuPanel(nullptr, parent) {}

TTavrinMenuPanel::TTavrinMenuPanel(TTavrinMenus* menus, QWidget* parent)
    : QWidget(parent), menus_(menus) {
  // Without tracking, Qt sends move events only while a button is held, and hover would not work.
  setMouseTracking(true);
}

// The painter must be closed before the image it draws on is destroyed.
TTavrinMenuPanel::~TTavrinMenuPanel() { EndCanvas(); }

void TTavrinMenuPanel::SetMenus(TTavrinMenus* menus) {
  if (menus == menus_) return;
  menus_ = menus;
  // The old hover item belongs to the previous collection, so it is dropped without a MouseLeave
  // call.
  hover_ = nullptr;
  laidOut_ = false;
  stale_ = true;
  update();
}

TRect TTavrinMenuPanel::ClientRect() const {
  // Qt gives every widget its client area, shown or not.
  return win::Bounds(0, 0, width(), height());
}

// Before the first layout the rectangle is computed on the fly from the current size, without
// caching it or placing items.
TRect TTavrinMenuPanel::GetBorderRect() const {
  if (laidOut_) return layout_.BorderRect;
  return ComputeListLayout(menus_, ClientRect(), ScrollBarVisible()).BorderRect;
}

TRect TTavrinMenuPanel::GetItemsRect() const {
  if (laidOut_) return layout_.ItemsRect;
  return ComputeListLayout(menus_, ClientRect(), ScrollBarVisible()).ItemsRect;
}

void TTavrinMenuPanel::EndCanvas() {
  if (canvas_.isActive()) canvas_.end();
}

// Opens the painter on first use and leaves it open for later calls. Returns null when there is no
// buffer, so callers must check.
QPainter* TTavrinMenuPanel::Canvas() {
  if (buffer_.isNull()) return nullptr;
  if (!canvas_.isActive() && !canvas_.begin(&buffer_)) return nullptr;
  return &canvas_;
}

void TTavrinMenuPanel::ResizeBuffer() {
  const QSize size(width(), height());
  if (buffer_.size() == size) return;
  // QPainter must not be active on an image that is about to be replaced.
  EndCanvas();
  if (size.isEmpty()) {
    buffer_ = QImage();
  } else {
    buffer_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels.
    buffer_.fill(Qt::transparent);
  }
  stale_ = true;
}

void TTavrinMenuPanel::Relayout() {
  layout_ = ComputeListLayout(menus_, ClientRect(), ScrollBarVisible());
  laidOut_ = true;
  ResizeBuffer();
  if (menus_) PlaceItems(*menus_, layout_);
}

void TTavrinMenuPanel::Redraw() {
  flush_ = false;
  try {
    if (menus_ && menus_->Count() > 0) Relayout();
  } catch (...) {
    // Restored before rethrowing; otherwise FlushBuffer would stay silent after a failed layout.
    flush_ = true;
    throw;
  }
  flush_ = true;
  // A successful PaintControl has already requested the update through PaintFrame and FlushBuffer.
  // The explicit call covers the cases where it returned early.
  if (!PaintControl()) update();
}

bool TTavrinMenuPanel::PaintControl() {
  if (!parentWidget() || !menus_) return false;
  if (!laidOut_) Relayout();
  QPainter* canvas = Canvas();
  if (!canvas) return false;
  flush_ = false;
  // A failure while painting the container or items is held back so that the flags are reset and
  // the frame is still drawn, then rethrown. Because stale_ is cleared too, the next paintEvent
  // copies the buffer instead of repeating the failed work.
  std::exception_ptr failure;
  try {
    menus_->MenuOptions().ContainerOptions().PaintTo(canvas, ClientRect(), nullptr, true);
    if (menus_->Shown()) PaintItems();
  } catch (...) {
    failure = std::current_exception();
  }
  flush_ = true;
  stale_ = false;
  PaintFrame();
  if (failure) std::rethrow_exception(failure);
  return true;
}

void TTavrinMenuPanel::PaintItems() {
  if (!menus_) return;
  const TRect items = GetItemsRect();
  for (int i = 0; i < menus_->Count(); ++i) {
    TTavrinMenuItem* item = menus_->Items(i);
    if (!item || !item->Visible()) continue;
    // Skips items starting at or beyond the right or bottom edge: with Bottom at 100, an item with
    // Top 99 is painted and one with Top 100 is not.
    if (item->Box().Left < items.Right && item->Box().Top < items.Bottom) {
      // Fetched again for each item, so a painter closed in the meantime is reopened on the
      // current buffer.
      QPainter* canvas = Canvas();
      if (!canvas) return;
      item->PaintTo(canvas);
    }
  }
}

void TTavrinMenuPanel::PaintPadding() {
  if (!menus_) return;
  QPainter* canvas = Canvas();
  if (!canvas) return;
  const TMenuContainerOptions& container = menus_->MenuOptions().ContainerOptions();
  const TPadding& p = container.Padding();
  const TRect b = GetBorderRect();
  const QColor color = ColorToQColor(container.Color());
  auto band = [&](int64_t l, int64_t t, int64_t r, int64_t bottom) {
    const TRect rect{static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r),
                     static_cast<int32_t>(bottom)};
    if (!rect.IsEmpty()) canvas->fillRect(ToQRect(rect), color);
  };
  // The sums are 64-bit to avoid overflow, and each band is clamped to the border rectangle: with
  // Top 0, Bottom 10 and a padding of 20, the band ends at 10.
  if (p.Top() > 0) band(b.Left, b.Top, b.Right, std::min<int64_t>(int64_t(b.Top) + p.Top(), b.Bottom));
  if (p.Bottom() > 0)
    band(b.Left, std::max<int64_t>(int64_t(b.Bottom) - p.Bottom(), b.Top), b.Right, b.Bottom);
  if (p.Left() > 0)
    band(b.Left, b.Top, std::min<int64_t>(int64_t(b.Left) + p.Left(), b.Right), b.Bottom);
  if (p.Right() > 0)
    band(std::max<int64_t>(int64_t(b.Right) - p.Right(), b.Left), b.Top, b.Right, b.Bottom);
}

void TTavrinMenuPanel::PaintScrollBar() {}

void TTavrinMenuPanel::PaintFrame() {
  if (menus_ && menus_->Shown()) {
    if (QPainter* canvas = Canvas()) {
      PaintPadding();
      PaintScrollBar();
      menus_->MenuOptions().ContainerOptions().BorderOptions().PaintTo(canvas, ClientRect(),
                                                                       nullptr);
    }
  }
  FlushBuffer();
}

void TTavrinMenuPanel::FlushBuffer() {
  if (!flush_) return;
  // Inside paintEvent the copy follows right away; elsewhere it is scheduled.
  if (!inPaintEvent_) update();
}

// Membership is checked before hover_ is dereferenced, so an item that has left the collection is
// not called.
bool TTavrinMenuPanel::HoverIsItem() const {
  return hover_ && menus_ && menus_->IndexOf(hover_) >= 0;
}

void TTavrinMenuPanel::MouseMoveAt(int x, int y) {
  if (!isEnabled() || !menus_) return;
  TTavrinMenuItem* item = menus_->ItemAt(x, y);
  if (item != hover_ && HoverIsItem()) hover_->MouseLeave();
  if (item) {
    hover_ = item;
    item->MouseEnter();
  }
}

void TTavrinMenuPanel::ClickAt(int x, int y) {
  if (!isEnabled() || !menus_) return;
  if (TTavrinMenuItem* item = menus_->ItemAt(x, y)) item->ItemClick();
}

void TTavrinMenuPanel::DoMouseEnter() {}

void TTavrinMenuPanel::DoMouseLeave() {
  TTavrinMenuItem* item = HoverIsItem() ? hover_ : nullptr;
  // Cleared first, so code run by MouseLeave already sees no hovered item.
  hover_ = nullptr;
  if (item) item->MouseLeave();
}

void TTavrinMenuPanel::paintEvent(QPaintEvent* event) {
  Guarded("TTavrinMenuPanel.Paint", [&] {
    if (!menus_) {
      QWidget::paintEvent(event);
      return;
    }
    if (stale_) {
      // Resets the flag even when PaintControl throws.
      struct InPaint {
        bool& flag;
        explicit InPaint(bool& f) : flag(f) { flag = true; }
        ~InPaint() { flag = false; }
      } inPaint(inPaintEvent_);
      PaintControl();
    }
    // Closes the painter on the buffer before the buffer is drawn to the widget.
    EndCanvas();
    if (buffer_.isNull()) return;
    QPainter painter(this);
    painter.drawImage(0, 0, buffer_);
  });
}

void TTavrinMenuPanel::resizeEvent(QResizeEvent* event) {
  Guarded("TTavrinMenuPanel.Resize", [&] {
    QWidget::resizeEvent(event);
    if (width() > 0 && height() > 0) Relayout();
  });
}

void TTavrinMenuPanel::mouseMoveEvent(QMouseEvent* event) {
  Guarded("TTavrinMenuPanel.MouseMove", [&] {
    const QPoint p = event->position().toPoint();
    MouseMoveAt(p.x(), p.y());
  });
}

void TTavrinMenuPanel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed_ = true;
  event->accept();
}

void TTavrinMenuPanel::mouseReleaseEvent(QMouseEvent* event) {
  Guarded("TTavrinMenuPanel.Click", [&] {
    const bool click = event->button() == Qt::LeftButton && pressed_;
    if (event->button() == Qt::LeftButton) pressed_ = false;
    const QPoint p = event->position().toPoint();
    // Qt keeps sending events to the pressed widget when the pointer leaves it, so a release
    // outside the panel must be filtered out.
    if (click && rect().contains(p)) ClickAt(p.x(), p.y());
  });
}

// Accepted without scrolling, which keeps the wheel from reaching the parent widget.
void TTavrinMenuPanel::wheelEvent(QWheelEvent* event) { event->accept(); }

void TTavrinMenuPanel::enterEvent(QEnterEvent* event) {
  Guarded("TTavrinMenuPanel.MouseEnter", [&] {
    QWidget::enterEvent(event);
    DoMouseEnter();
  });
}

void TTavrinMenuPanel::leaveEvent(QEvent* event) {
  Guarded("TTavrinMenuPanel.MouseLeave", [&] {
    QWidget::leaveEvent(event);
    DoMouseLeave();
  });
}

// ---- TTavrinPopupPanel ----

TTavrinPopupPanel::TTavrinPopupPanel(QWidget* parent) : TTavrinPopupPanel(nullptr, parent) {}

TTavrinPopupPanel::TTavrinPopupPanel(TTavrinMenus* menus, QWidget* parent)
    : TTavrinMenuPanel(menus, parent) {
  resize(200, 200);
}

void TTavrinPopupPanel::AutoSizePopup() {
  TTavrinMenus* menus = Menus();
  if (!menus || (!autoWidth_ && !autoHeight_)) return;
  // When just one dimension is automatic, the layout is refreshed at the current size before it is
  // used for sizing.
  if (autoWidth_ != autoHeight_) Relayout();
  TPopupSizing sizing;
  sizing.AutoWidth = autoWidth_;
  sizing.AutoHeight = autoHeight_;
  sizing.MinWidth = minWidth_;
  sizing.MinHeight = minHeight_;
  sizing.Width = width();
  sizing.Height = height();
  const TSize size = AutoSizePopupExtent(*menus, sizing, Layout(), ScrollBarVisible());
  resize(size.cx, size.cy);
}

// For a submenu, tries the window of the parent menu's panel, then the form of that menu's owner;
// a top-level menu uses its own owner. The main form is the last resort. Returns null rather than
// the popup itself, since a widget cannot be its own parent.
QWidget* TTavrinPopupPanel::HostForm() const {
  TTavrinMenus* menus = Menus();
  if (!menus) return nullptr;
  QWidget* form = nullptr;
  if (TTavrinMenuItem* parentItem = menus->ParentItem()) {
    if (TTavrinMenus* parentMenus = parentItem->Collection()) {
      if (TTavrinMenuPanel* panel = parentMenus->Panel(); panel && panel != this)
        form = panel->window();
      if (!form) form = FormOf(parentMenus->Owner());
    }
  } else {
    form = FormOf(menus->Owner());
  }
  if (!form) form = MainForm();
  return form == this ? nullptr : form;
}

void TTavrinPopupPanel::PopupAt(int screenX, int screenY) {
  TTavrinMenus* menus = Menus();
  if (!menus || menus->Count() == 0) return;
  QWidget* host = HostForm();
  if (!host) return;
  // Must precede the placement below, which uses the final height.
  AutoSizePopup();

  const QPoint at = host->mapFromGlobal(QPoint(screenX, screenY));
  const int top = PopupTop(at.y(), height(), host->height());
  // setParent hides the widget, so the popup is shown only afterwards.
  if (parentWidget() != host) setParent(host);
  move(at.x(), top);
  setVisible(true);
  const TRoundOptions& round = menus->MenuOptions().ContainerOptions().RoundOptions();
  if (round.IsRound()) {
    QPainterPath path;
    // The options hold full corner extents and Qt takes radii, so a Width of 10 gives a radius of
    // 5.
    path.addRoundedRect(QRectF(0, 0, width(), height()), round.Width() / 2.0,
                        round.Height() / 2.0);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
  } else {
    // Removes a mask left from an earlier showing with round corners.
    clearMask();
  }
  raise();
  Relayout();
  Redraw();
}

}  // namespace corvell
