/*
 * Implements painted Qt widgets that report through assignable callbacks. In the base control,
 * Qt's event handlers record state such as the mouse position, then call virtual methods inside
 * corvell::Catching, and most of those fire the matching event; a derived control overrides the
 * virtual method and calls the base version to keep the event. The grid panel divides its padded
 * area by the shares of its row and column items, and cell rectangles, hit tests and drawing all
 * start from that area and those shares. The image widget stands apart and switches between two
 * pictures.
 */
#include "tessel/tvcontrols.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include "common/Catching.h"
#include "common/QtPaint.h"

namespace tessel {

// ---- TTvCustomControl ----

TTvCustomControl::TTvCustomControl(QWidget* owner) : QWidget(owner) {
  font_.OnChange = [this](corvell::TObject*) {
    setFont(font_.ToQFont());
    FontChanged();
  };
  // The callback above only covers later changes, so the initial font is applied here, without a
  // call to FontChanged.
  setFont(font_.ToQFont());
  setMouseTracking(true);
  // The application-wide signal also reports focus moving between child widgets, which this
  // widget's own focus events would not show.
  focusConnection_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    corvell::Catching("TTvCustomControl.FocusChanged", [&] { FocusChanged(old, now); });
  });
}

TTvCustomControl::~TTvCustomControl() {
  // Qt breaks connections only in the QObject destructor, after the QWidget part is gone. A focus
  // change during that teardown would otherwise reach FocusChanged on a half-destroyed control.
  StopFocusTracking();
  font_.OnChange = nullptr;
}

void TTvCustomControl::StopFocusTracking() { disconnect(focusConnection_); }

void TTvCustomControl::SetColor(corvell::TColor value) {
  if (value == color_) return;
  color_ = value;
  update();
}

void TTvCustomControl::SetEnabled(bool value) { setEnabled(value); }

void TTvCustomControl::SetPadding(const TPadding& value) {
  if (value == padding_) return;
  padding_ = value;
  update();
}

void TTvCustomControl::SetBorderWidth(int value) {
  // Clamping comes before the comparison, so setting -3 on a control with width 0 changes nothing
  // and causes no repaint.
  value = std::max(value, 0);
  if (value == borderWidth_) return;
  borderWidth_ = value;
  update();
}

void TTvCustomControl::SetParent(QWidget* parent) {
  // setParent hides the widget, so its visibility must be read first and restored afterwards.
  // isVisibleTo is also true for a shown child of a parent that is itself still hidden.
  const bool visible = isVisibleTo(parentWidget()) || (!parentWidget() && isVisible());
  setParent(parent);
  if (visible) show();
}

void TTvCustomControl::Fire(const corvell::TNotifyEvent& event) {
  if (!event) return;
  const corvell::TNotifyEvent handler = event;  // the handler may replace the event
  corvell::Catching(ClassName(), [&] { handler(this); });
}

bool TTvCustomControl::Inside(const QWidget* widget) const {
  if (!widget) return false;
  if (widget == this || isAncestorOf(widget)) return true;
  // isAncestorOf is false across window boundaries, so a separate window belonging to this
  // control, such as a popup, counts as inside only if KeepsFocus accepts it.
  return KeepsFocus(widget);
}

// Compares the new focus widget with focused_ rather than with the old widget, so moving between
// two children fires nothing. Because losing the activation leaves focused_ set, coming back to
// the same child does not enter a second time.
void TTvCustomControl::FocusChanged(QWidget* old, QWidget* now) {
  if (!now) return;  // the window lost its activation: nothing is left
  const bool inside = Inside(now);
  if (inside && !focused_) {
    // The flag changes before the handler runs, so a handler that moves the focus meets the new
    // state.
    focused_ = true;
    DoEnter();
  } else if (!inside && focused_) {
    focused_ = false;
    DoExit();
  }
}

void TTvCustomControl::DoEnter() { Fire(OnEnter); }
void TTvCustomControl::DoExit() { Fire(OnExit); }

void TTvCustomControl::MouseDown(Qt::MouseButton button, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, x, y);
}
void TTvCustomControl::MouseMove(int x, int y) {
  if (OnMouseMove) OnMouseMove(this, x, y);
}
void TTvCustomControl::MouseUp(Qt::MouseButton button, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, x, y);
}
void TTvCustomControl::Click() { Fire(OnClick); }
void TTvCustomControl::MouseEnter() { Fire(OnMouseEnter); }
void TTvCustomControl::MouseLeave() { Fire(OnMouseLeave); }

void TTvCustomControl::Paint(QPainter& canvas) {
  canvas.fillRect(rect(), corvell::ColorToQColor(color_));
}

void TTvCustomControl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  corvell::Catching("TTvCustomControl.Paint", [&] { Paint(p); });
}

void TTvCustomControl::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (loaded_) return;
  // Set before the call, so showing the control again from inside Loaded does not run it twice.
  loaded_ = true;
  corvell::Catching("TTvCustomControl.Loaded", [this] { Loaded(); });
}

void TTvCustomControl::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  mousePos_ = {p.x(), p.y()};
  if (event->button() == Qt::LeftButton) pressed_ = true;
  corvell::Catching("TTvCustomControl.MouseDown", [&] { MouseDown(event->button(), p.x(), p.y()); });
}

void TTvCustomControl::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  mousePos_ = {p.x(), p.y()};
  corvell::Catching("TTvCustomControl.MouseMove", [&] { MouseMove(p.x(), p.y()); });
}

void TTvCustomControl::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  mousePos_ = {p.x(), p.y()};
  // A click needs a left press that began here and a release inside the control. Pressing,
  // dragging out and releasing gives MouseUp without Click. This is worked out before pressed_ is
  // cleared.
  const bool click = event->button() == Qt::LeftButton && pressed_ && rect().contains(p);
  if (event->button() == Qt::LeftButton) pressed_ = false;
  corvell::Catching("TTvCustomControl.MouseUp", [&] {
    // Click comes before MouseUp, and handlers may rely on that order.
    if (click) Click();
    MouseUp(event->button(), p.x(), p.y());
  });
}

void TTvCustomControl::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  corvell::Catching("TTvCustomControl.MouseEnter", [this] { MouseEnter(); });
}

void TTvCustomControl::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  corvell::Catching("TTvCustomControl.MouseLeave", [this] { MouseLeave(); });
}

// ---- grid panel ----

void TCellItem::SetValue(double value) {
  if (value == value_) return;
  value_ = value;
  if (OnChange) OnChange();
}

void TCellCollection::Clear() {
  items_.clear();
  if (OnChange) OnChange();
}

TCellItem* TCellCollection::Add() {
  // The item receives the count before it is added, so the third one gets 2. Each item has its own
  // heap allocation, so returned pointers survive growth of the vector and end with Clear.
  items_.push_back(std::make_unique<TCellItem>(Count()));
  TCellItem* item = items_.back().get();
  item->OnChange = [this] {
    // The collection's OnChange is looked up at call time, so an owner may assign it after items
    // were added.
    if (OnChange) OnChange();
  };
  if (OnChange) OnChange();
  return item;
}

TCellItem* TCellCollection::Items(int index) const {
  // An index out of range gives null, which is how the hit tests below answer for a point in no
  // band.
  return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)].get() : nullptr;
}

std::vector<double> TCellCollection::Shares() const {
  std::vector<double> shares;
  shares.reserve(items_.size());
  for (const auto& item : items_) shares.push_back(item->Value());
  return shares;
}

TTesselGridPanel::TTesselGridPanel(QWidget* owner) : TTvCustomControl(owner) {
  columns_.OnChange = [this] { update(); };
  rows_.OnChange = [this] { update(); };
}

win::TRect TTesselGridPanel::Area() const { return PaddedArea(ClientRect(), Padding()); }

win::TRect TTesselGridPanel::CellRect(int row, int column) const {
  if (row < 0 || row >= rows_.Count() || column < 0 || column >= columns_.Count()) return {};
  const win::TRect a = Area();
  const auto xs = BandEdges(a.Left, win::Clamp32(a.Width()), columns_.Shares());
  const auto ys = BandEdges(a.Top, win::Clamp32(a.Height()), rows_.Shares());
  // There is one more edge than there are bands, and neighbours share an edge: xs[1] is both the
  // right of column 0 and the left of column 1.
  return {xs[static_cast<size_t>(column)], ys[static_cast<size_t>(row)],
          xs[static_cast<size_t>(column) + 1], ys[static_cast<size_t>(row) + 1]};
}

TCellItem* TTesselGridPanel::GetPointColumnCell(win::TPoint point) const {
  const win::TRect a = Area();
  // The column lookup only uses X, so Y is checked here. The bottom edge is exclusive, as is the
  // right edge in the row lookup.
  if (point.Y < a.Top || point.Y >= a.Bottom) return nullptr;
  return columns_.Items(BandAt(BandEdges(a.Left, win::Clamp32(a.Width()), columns_.Shares()), point.X));
}

TCellItem* TTesselGridPanel::GetPointRowCell(win::TPoint point) const {
  const win::TRect a = Area();
  if (point.X < a.Left || point.X >= a.Right) return nullptr;
  return rows_.Items(BandAt(BandEdges(a.Top, win::Clamp32(a.Height()), rows_.Shares()), point.Y));
}

void TTesselGridPanel::Paint(QPainter& canvas) {
  canvas.fillRect(rect(), corvell::ColorToQColor(Color()));
  if (!OnBeforeDrawCell) return;
  // Drawing uses a copy, so a handler that replaces the event does not destroy itself while
  // running.
  const TDrawCellEvent handler = OnBeforeDrawCell;
  const auto cells = GridCellRects(Area(), columns_.Shares(), rows_.Shares());
  const int columns = columns_.Count();
  for (size_t i = 0; i < cells.size(); ++i) {
    corvell::PainterState state(canvas);
    // Cells are numbered row by row: with 7 columns, index 9 is row 1, column 2.
    handler(canvas, cells[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
  }
}

// ---- image ----

TTesselImage::TTesselImage(QWidget* owner) : QWidget(owner) {
  normal_.OnChange = [this](corvell::TObject*) { update(); };
  hovered_.OnChange = [this](corvell::TObject*) { update(); };
}

TTesselImage::~TTesselImage() {
  // The pictures are destroyed after this body, and no change notice may reach update() by then.
  normal_.OnChange = nullptr;
  hovered_.OnChange = nullptr;
}

void TTesselImage::SetImageIndex(int index) {
  // Other indexes are ignored, not clamped, and the current picture stays.
  if ((index != 0 && index != 1) || index == index_) return;
  index_ = index;
  update();
}

void TTesselImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const corvell::TPicture& picture = index_ == 1 ? hovered_ : normal_;
  if (!picture.Empty()) p.drawImage(0, 0, picture.DrawImage());
}

void TTesselImage::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  if (!OnClick) return;
  const corvell::TNotifyEvent handler = OnClick;
  corvell::Catching("TTesselImage.Click", [&] { handler(this); });
}

void TTesselImage::enterEvent(QEnterEvent*) {
  if (!OnMouseEnter) return;
  const corvell::TNotifyEvent handler = OnMouseEnter;
  corvell::Catching("TTesselImage.MouseEnter", [&] { handler(this); });
}

void TTesselImage::leaveEvent(QEvent*) {
  if (!OnMouseLeave) return;
  const corvell::TNotifyEvent handler = OnMouseLeave;
  corvell::Catching("TTesselImage.MouseLeave", [&] { handler(this); });
}

}  // namespace tessel
