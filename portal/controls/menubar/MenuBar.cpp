/*
 * Connects the menu collections to Qt widgets: events are passed to the collection inside
 * Catching, and the collection's change handler comes back as new sizes and repaints. In
 * TMenuControl a change runs MenusChanged, then CanResize, then Repaint, with sizing_ and
 * seenSize_ telling its own resizes from those made by others. Popup binds a panel to one sub-menu
 * collection and borrows its change handler until ReleaseMenus returns it. A modal panel then runs
 * a nested loop, closes, and replays the input that ended the loop. Both widgets turn a left press
 * and release into a click delivered later from the event queue.
 */
#include "menubar/MenuBar.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "common/Catching.h"
#include "common/PopupLoop.h"
#include "common/QtPaint.h"
#include "win/debugout.h"

namespace corvell {
namespace {

constexpr int kMaxWidgetSize = QWIDGETSIZE_MAX;

// Zero means no maximum: Limit(0) gives kMaxWidgetSize, while Limit(300) stays 300.
int Limit(int value) { return value == 0 ? kMaxWidgetSize : std::min(value, kMaxWidgetSize); }

TPoint ToPoint(const QPoint& p) { return {p.x(), p.y()}; }

}  // namespace

// ---- The collection's panel ----

void TTvMenus::CreatePanel() {
  if (popupPanel_) return;
  // The panel is a widget: without a widget application there is nothing to show it on.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  auto* panel = new TPopupPanel(this);
  SetPopupPanel(panel, panel);
}

void TTvMenus::EnsurePanel(bool modal) {
  if (!popupPanel_) CreatePanel();
  if (!popupPanel_) return;
  // A panel already on screen keeps its present mode when modal is asked for; a request for
  // non-modal is applied even while it shows.
  if (modal && popupPanel_->Showing()) return;
  popupPanel_->SetModal(modal);
}

// ---- TMenuControl ----

TMenuControl::TMenuControl(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  resize(200, 100);
  // Recorded here so that TakePendingSize does not mistake the starting size for one given from
  // outside.
  seenSize_ = size();
  menus_.OnMenusChange = [this](TTvMenus* sender, bool structural) {
    MenusChanged(sender, structural);
  };
}

TMenuControl::~TMenuControl() {
  // Set first, so that events, repaints and changes arriving while the items are cleared return at
  // once. The change handler is dropped for the same reason.
  destroying_ = true;
  menus_.OnMenusChange = nullptr;
  // The items go while the control is still whole: their pop-ups close first.
  Catching("TMenuControl.Destroy", [this] { menus_.ClearMenus(); });
}

void TMenuControl::SetAlign(TAlign v) {
  if (v == align_) return;
  align_ = v;
  // No item has changed, but the new direction can alter the size, so the whole sizing pass runs
  // again.
  MenusChanged(&menus_, false);
}

template <typename F>
void TMenuControl::Guarded(const char* where, F&& f) {
  if (destroying_) return;
  if (busy_) {
    win::OutputDebugString("TMenuControl.Can not response ... ");
    return;
  }
  // The handler may delete the control, for example from a click. The flag is a member, so it is
  // cleared only if the control still exists.
  QPointer<TMenuControl> self(this);
  busy_ = true;
  Catching(where, f);
  if (self) busy_ = false;
}

void TMenuControl::TakePendingSize() {
  // A size that differs from seenSize_ was not set by CanResize. While sizing_ is on, the
  // difference is the control's own work in progress.
  if (!sizing_ && size() != seenSize_) CanResize(width(), height());
}

bool TMenuControl::CanResize(int newWidth, int newHeight) {
  // Clears the flag on every way out, exceptions included; left on, it would make the control
  // ignore later outside sizes.
  struct Sizing {
    bool& flag;
    explicit Sizing(bool& f) : flag(f) { flag = true; }
    ~Sizing() { flag = false; }
  } sizing(sizing_);

  const TMenuControlSize r =
      MenuControlCanResize(menus_, align_, {std::max(newWidth, 0), std::max(newHeight, 0)});
  laidOut_ = true;

  const TSizeConstraints& k = menus_.MenuContainer().Constraints();
  // The minimum wins over a smaller maximum, since std::clamp needs ordered bounds. With a minimum
  // of 150 and a maximum of 100 the upper bound becomes 150, so the width is 150.
  int minW = std::min(k.MinWidth(), kMaxWidgetSize), maxW = Limit(k.MaxWidth());
  int minH = std::min(k.MinHeight(), kMaxWidgetSize), maxH = Limit(k.MaxHeight());
  const int w = static_cast<int>(std::clamp<int64_t>(r.Size.cx, minW, std::max(minW, maxW)));
  const int h = static_cast<int>(std::clamp<int64_t>(r.Size.cy, minH, std::max(minH, maxH)));
  // A held direction gets equal limits, so a parent layout cannot stretch it: a held width of 200
  // sets both minimum and maximum to 200.
  if (r.WidthHeld) minW = maxW = w;
  if (r.HeightHeld) minH = maxH = h;

  // Taken before the limits are set, because setting them can already resize the widget. The
  // result compares real sizes, not the proposed one.
  const QSize before = size();
  setMinimumSize(minW, minH);
  setMaximumSize(std::max(minW, maxW), std::max(minH, maxH));
  if (size() != QSize(w, h)) resize(w, h);
  seenSize_ = size();
  return size() != before;
}

void TMenuControl::MenusChanged(TTvMenus*, bool structural) {
  if (destroying_) return;
  Catching("TMenuControl.MenusChanged", [&] {
    // Must come first: the collection has to see a size given from outside before the container's
    // Width and Height are proposed back to the widget.
    TakePendingSize();
    resized_ = false;
    laidOut_ = false;
    const TMenuContainer& c = menus_.MenuContainer();
    resized_ = CanResize(c.Width(), c.Height());
    if (structural && !laidOut_) menus_.Layout(win::Rect(0, 0, width(), height()));
    // Lays the collection out in the size the widget really has.
    Repaint();
  });
}

void TMenuControl::Repaint() {
  if (destroying_) return;
  Catching("TMenuControl.Repaint", [this] {
    // Laying out before update() lets the coming paint event skip its own layout.
    menus_.Layout(win::Rect(0, 0, width(), height()));
    laidOut_ = true;
    update();
  });
}

TPoint TMenuControl::ClientToScreen(const TPoint& p) const {
  return ToPoint(mapToGlobal(QPoint(p.X, p.Y)));
}

TPoint TMenuControl::ScreenToClient(const TPoint& p) const {
  return ToPoint(mapFromGlobal(QPoint(p.X, p.Y)));
}

bool TMenuControl::GetCursorPos(TPoint& p) const {
  p = ToPoint(QCursor::pos());
  return true;
}

TSize TMenuControl::ClientSize() const { return {width(), height()}; }

void TMenuControl::paintEvent(QPaintEvent*) {
  if (destroying_) return;
  Catching("TMenuControl.Paint", [this] {
    if (!laidOut_) {
      menus_.Layout(win::Rect(0, 0, width(), height()));
      laidOut_ = true;
    }
    QPainter p(this);
    menus_.Paint(&p);
  });
}

void TMenuControl::resizeEvent(QResizeEvent*) {
  if (destroying_) return;
  Catching("TMenuControl.Resize", [this] {
    // An outside resize is fitted to the items here. If CanResize then resizes the widget again,
    // the nested event finds sizing_ on and goes straight to Repaint, which stops the recursion.
    if (!sizing_ && size() != seenSize_) CanResize(width(), height());
    resized_ = true;
    Repaint();
  });
}

void TMenuControl::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  const bool left = event->button() == Qt::LeftButton;
  event->accept();
  Guarded("TMenuControl.MouseDown", [&] {
    // Set inside the guard, so a press dropped because the control is busy cannot lead to a click.
    if (left) pressed_ = true;
    menus_.MouseDown(p.x(), p.y());
  });
}

void TMenuControl::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click: a press, but no click follows it.
  const QPoint p = event->position().toPoint();
  event->accept();
  // The first release has already cleared pressed_ and it is not set here, so the second release
  // finds no press to complete.
  Guarded("TMenuControl.MouseDown", [&] { menus_.MouseDown(p.x(), p.y()); });
}

void TMenuControl::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  const bool left = event->button() == Qt::LeftButton;
  event->accept();
  Guarded("TMenuControl.MouseUp", [&] {
    // Worked out before pressed_ is cleared. A left release outside the control gives no click but
    // still ends the press.
    const bool click = left && pressed_ && rect().contains(p);
    if (left) pressed_ = false;
    menus_.MouseUp(p.x(), p.y());
    // The queued call has this control as its context, so Qt drops it if the control is destroyed
    // first. It passes through Guarded again and is also dropped if another handler is running by
    // then.
    if (!click) return;
    // After the release has been handled, so that a modal pop-up the click opens does not
    // run inside the release.
    QMetaObject::invokeMethod(
        this, [this] { Guarded("TMenuControl.Click", [this] { menus_.Click(); }); },
        Qt::QueuedConnection);
  });
}

void TMenuControl::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  event->accept();
  Guarded("TMenuControl.MouseMove", [&] { menus_.MouseMove(p.x(), p.y()); });
}

void TMenuControl::enterEvent(QEnterEvent*) {
  Guarded("TMenuControl.MouseEnter", [this] { menus_.MouseEnter(); });
}

void TMenuControl::leaveEvent(QEvent*) {
  Guarded("TMenuControl.MouseLeave", [this] { menus_.MouseLeave(); });
}

// ---- TMenuBar ----

TMenuBar::TMenuBar(QWidget* parent) : TMenuControl(parent) { SetAlign(alLeft); }

// ---- TPopupPanel ----

TPopupPanel::TPopupPanel(TTvMenus* owner, QWidget* parent) : QWidget(parent), owner_(owner) {
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  // Qt does not erase the background of an opaque widget, so paintEvent has to fill the whole
  // rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without this, mouse events the panel leaves unaccepted would travel on to the form beneath it.
  setAttribute(Qt::WA_NoMousePropagation);
  hide();
}

TPopupPanel::~TPopupPanel() {
  // The bound handler captures this panel, so it must be taken off the collection before the panel
  // is gone.
  Catching("TPopupPanel.Destroy", [this] { ReleaseMenus(); });
}

void TPopupPanel::SetColor(TColor v) {
  if (v == color_) return;
  color_ = v;
  update();
}

template <typename F>
void TPopupPanel::Safely(const char* where, F&& f) {
  // Unlike Guarded this has no busy flag, so one panel handler can run inside another.
  Catching(where, f);
}

void TPopupPanel::BindMenus() {
  if (!menus_) return;
  // Saves the handler only once per binding. Popping up the same collection again would otherwise
  // save the panel's own handler and lose the owner's.
  if (!bound_) {
    savedChange_ = std::move(menus_->OnMenusChange);
    bound_ = true;
  }
  menus_->OnMenusChange = [this](TTvMenus*, bool) {
    Catching("TPopupPanel.Refresh", [this] { Refresh(); });
  };
}

void TPopupPanel::ReleaseMenus() {
  // Restores through menus_, so callers must release before they change or clear that pointer.
  if (bound_ && menus_) menus_->OnMenusChange = std::move(savedChange_);
  savedChange_ = nullptr;
  bound_ = false;
}

void TPopupPanel::Popup(TTvMenuItem* ownerItem) {
  if (!ownerItem || !ownerItem->Collection()) return;
  auto* control = dynamic_cast<QWidget*>(ownerItem->Collection()->ShowingHost());
  if (!control || control->isWindow()) return;
  QWidget* form = control->window();
  if (!form || form == this) return;

  // The old collection gets its handler back while menus_ still points to it. The same collection
  // simply stays bound.
  if (menus_ && menus_ != &ownerItem->SubMenus()) ReleaseMenus();
  ownerItem_ = ownerItem;
  ownerControl_ = control;
  ownerForm_ = form;
  menus_ = &ownerItem->SubMenus();
  UpdateBounds();
  BindMenus();
  // Changing the parent hides a widget, so show() has to come after it.
  if (parentWidget() != form) setParent(form);
  show();
  raise();
  if (modal_) RunModal();
}

void TPopupPanel::RunModal() {
  // The loop handles events that may delete the panel, so the keep test and the closing step check
  // this pointer first.
  QPointer<TPopupPanel> self(this);
  // Moves end it as presses do, and the owner item's body keeps it open.
  TPopupLoopOptions options;
  options.focusDrop = TPopupLoopOptions::TFocusDrop::kLosses;
  options.inputAt = TPopupLoopOptions::TInputAt::kWidgets;
  options.endOnMoveOutside = true;
  options.keep = [self](const QPoint& global) { return self && self->InOwnerBody(global); };
  TPopupLoop loop(this, std::move(options));
  {
    // The panel closes however the loop ends.
    struct CloseAfter {
      QPointer<TPopupPanel> panel;
      ~CloseAfter() {
        // An exception leaving a destructor would end the program, so it is caught here.
        if (panel) Catching("TPopupPanel.ClosePanel", [this] { panel->ClosePanel(); });
      }
    } close{self};
    loop.Run();
  }
  // What ended the loop is handled once the pop-up has closed.
  loop.Replay();
}

bool TPopupPanel::InOwnerBody(const QPoint& global) const {
  if (!ownerItem_ || !ownerControl_) return false;
  const QPoint p = ownerControl_->mapFromGlobal(global);
  const TRect& b = ownerItem_->BodyRect();
  // The edges do not count: with Left 0 and Right 60, x from 1 to 59 is inside, while 0 and 60 are
  // outside.
  return p.x() > b.Left && p.x() < b.Right && p.y() > b.Top && p.y() < b.Bottom;
}

void TPopupPanel::ClosePanel() {
  if (!modal_) return;
  ReleaseMenus();
  menus_ = nullptr;
  hide();
}

void TPopupPanel::UpdateBounds() {
  if (!menus_ || !ownerItem_ || !ownerControl_ || !ownerForm_) return;
  // Measuring needs a painter, and a widget can be painted on only during its paint event, so a
  // one-pixel image stands in for it.
  QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
  QPainter canvas(&probe);
  const TSize size =
      PopupPanelSize(*menus_, [&canvas](TTvMenuItem& item) { return item.MeasureExtent(&canvas); });
  canvas.end();
  // The origin starts in the owner control's coordinates, is mapped to the form's and is then
  // clamped. With the control at (10, 30) on the form, (60, 0) becomes (70, 30).
  const TPoint at = PopupOrigin(menus_->MenuContainer().PopupPosion(), ownerItem_->BodyRect(), size);
  const QPoint onForm = ownerForm_->mapFromGlobal(ownerControl_->mapToGlobal(QPoint(at.X, at.Y)));
  const TPoint origin =
      ClampPopupOrigin(ToPoint(onForm), size, {ownerForm_->width(), ownerForm_->height()});
  setGeometry(origin.X, origin.Y, std::min(size.cx, kMaxWidgetSize),
              std::min(size.cy, kMaxWidgetSize));
}

void TPopupPanel::Refresh() {
  // Changed items can need another size, so the bounds come first. The explicit update() is still
  // needed, since unchanged bounds cause no repaint.
  UpdateBounds();
  update();
}

TPoint TPopupPanel::ClientToScreen(const TPoint& p) const {
  return ToPoint(mapToGlobal(QPoint(p.X, p.Y)));
}

TPoint TPopupPanel::ScreenToClient(const TPoint& p) const {
  return ToPoint(mapFromGlobal(QPoint(p.X, p.Y)));
}

bool TPopupPanel::GetCursorPos(TPoint& p) const {
  p = ToPoint(QCursor::pos());
  return true;
}

TSize TPopupPanel::ClientSize() const { return {width(), height()}; }

void TPopupPanel::paintEvent(QPaintEvent*) {
  Safely("TPopupPanel.Paint", [this] {
    QPainter p(this);
    p.fillRect(rect(), ColorToQColor(color_));
    if (menus_) menus_->Paint(&p);
  });
}

void TPopupPanel::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  const bool left = event->button() == Qt::LeftButton;
  event->accept();
  Safely("TPopupPanel.MouseDown", [&] {
    // A closed modal panel has no collection; the press is then ignored and pressed_ stays as it
    // was.
    if (TTvMenus* m = menus_) {
      if (left) pressed_ = true;
      m->MouseDown(p.x(), p.y());
    }
  });
}

void TPopupPanel::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  event->accept();
  Safely("TPopupPanel.MouseDown", [&] {
    if (TTvMenus* m = menus_) m->MouseDown(p.x(), p.y());
  });
}

void TPopupPanel::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  const bool left = event->button() == Qt::LeftButton;
  event->accept();
  Safely("TPopupPanel.MouseUp", [&] {
    const bool click = left && pressed_ && rect().contains(p);
    // Cleared before the collection is tested, so a release without a collection still ends the
    // press.
    if (left) pressed_ = false;
    TTvMenus* m = menus_;
    if (!m) return;
    m->MouseUp(p.x(), p.y());
    if (!click) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
          Safely("TPopupPanel.Click", [this] {
            // Read again when the queued call runs, because the panel may have closed or taken
            // another collection since the release.
            if (TTvMenus* shown = menus_) shown->Click();
          });
        },
        Qt::QueuedConnection);
  });
}

void TPopupPanel::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  event->accept();
  Safely("TPopupPanel.MouseMove", [&] {
    if (TTvMenus* m = menus_) m->MouseMove(p.x(), p.y());
  });
}

void TPopupPanel::enterEvent(QEnterEvent*) {
  Safely("TPopupPanel.MouseEnter", [this] {
    if (TTvMenus* m = menus_) m->MouseEnter();
  });
}

void TPopupPanel::leaveEvent(QEvent*) {
  Safely("TPopupPanel.MouseLeave", [this] {
    // A leave event that comes after ClosePanel finds no collection and does nothing.
    if (TTvMenus* m = menus_) m->MouseLeave();
  });
}

}  // namespace corvell
