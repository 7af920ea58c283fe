/*
 * Qt widgets that translate paint, hover, mouse and enabled-change events into calls on a model,
 * and raise the user's events from inside those calls. For the buttons the model receives the
 * event as a callback, so it decides whether and when to raise it; the state picture raises its
 * mouse events directly and uses its model for painting. User handlers run inside Guarded, whose
 * false result tells the caller to stop, because the control may be gone. Press, double click and
 * release share leftPressed_, which links a release to the press that began it.
 */
#include "imagebutton/PngImageButton.h"

#include <exception>

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "common/Catching.h"
#include "win/debugout.h"

namespace corvell {
namespace {

// For other buttons, such as the side buttons of a mouse, it returns false and leaves result
// unset, so RaiseMouse raises nothing for them.
bool ToMouseButton(Qt::MouseButton button, TMouseButton& result) {
  switch (button) {
    case Qt::LeftButton:
      result = mbLeft;
      return true;
    case Qt::RightButton:
      result = mbRight;
      return true;
    case Qt::MiddleButton:
      result = mbMiddle;
      return true;
    default:
      return false;
  }
}

// Qt's buttons() is the set held after the event: a left press includes ssLeft, while the matching
// left release no longer does.
TShiftState ToShiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, bool dbl) {
  TShiftState shift;
  if (modifiers & Qt::ShiftModifier) shift.Include(ssShift);
  if (modifiers & Qt::AltModifier) shift.Include(ssAlt);
  if (modifiers & Qt::ControlModifier) shift.Include(ssCtrl);
  if (buttons & Qt::LeftButton) shift.Include(ssLeft);
  if (buttons & Qt::RightButton) shift.Include(ssRight);
  if (buttons & Qt::MiddleButton) shift.Include(ssMiddle);
  if (dbl) shift.Include(ssDouble);
  return shift;
}

std::unique_ptr<TPngButtonModel> MakeButtonModel(TPngButtonExHost& host) {
  return std::make_unique<TPngButtonModel>(host);
}

std::unique_ptr<TPngButtonModel> MakeButtonExModel(TPngButtonExHost& host) {
  return std::make_unique<TPngButtonExModel>(host);
}

}  // namespace

// ---- TPngControlBase ----

TPngControlBase::TPngControlBase(QWidget* parent, bool showHint, const char* kind)
    : QWidget(parent), kind_(kind), showHint_(showHint) {
  // No background of its own: the parent shows through transparent pixels.
  setAutoFillBackground(false);
  // Without tracking Qt sends move events only while a button is held, and OnMouseMove would miss
  // plain hovering.
  setMouseTracking(true);
  resize(50, 50);
}

// Qt sets WA_ForceDisabled when setEnabled(false) is called on this widget itself, whereas
// isEnabled() is also false inside a disabled parent.
bool TPngControlBase::Enabled() const { return !testAttribute(Qt::WA_ForceDisabled); }

void TPngControlBase::SetShowHint(bool value) {
  showHint_ = value;
  parentShowHint_ = false;
}

void TPngControlBase::SetPopupMenu(QMenu* menu) {
  popupMenu_ = menu;
  update();  // the pop-up arrow depends on it
}

bool TPngControlBase::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip && !parentShowHint_ && !showHint_) {
    // The ignored event goes on to the parent widget; returning true here keeps QWidget::event
    // from showing this control's own tip.
    e->ignore();
    return true;
  }
  return QWidget::event(e);
}

void TPngControlBase::contextMenuEvent(QContextMenuEvent* e) {
  QMenu* menu = popupMenu_.data();
  if (menu == nullptr) {
    e->ignore();
    return;
  }
  e->accept();
  // popup() returns at once, unlike exec(), so this handler ends while the menu is still open.
  Guarded("PopupMenu", [&] { menu->popup(e->globalPos()); });
}

void TPngControlBase::mouseMoveEvent(QMouseEvent* e) {
  Guarded("MouseMove", [&] {
    if (!OnMouseMove) return;
    const TMouseMoveEvent handler = OnMouseMove;
    const QPoint at = e->position().toPoint();
    handler(this, ToShiftState(e->modifiers(), e->buttons(), false), at.x(), at.y());
  });
}

// The QPointer and the name are prepared before the body runs, because the body may delete this
// control and kind_ with it. After a false result the caller must not touch members.
bool TPngControlBase::Guarded(const char* handler, const std::function<void()>& body) {
  const QPointer<QWidget> self(this);
  const std::string where = std::string(kind_) + "." + handler;
  if (!Catching(where.c_str(), body)) return false;
  return !self.isNull();
}

void TPngControlBase::RaiseNotify(const TNotifyEvent& event) {
  if (!event) return;
  const TNotifyEvent handler = event;  // the handler may replace the event
  handler(this);
}

void TPngControlBase::RaiseMouse(const TMouseEvent& event, QMouseEvent* e, bool dbl) {
  TMouseButton button;
  // The order matters: button holds a value only once ToMouseButton has returned true.
  if (!event || !ToMouseButton(e->button(), button)) return;
  const TMouseEvent handler = event;
  const QPoint at = e->position().toPoint();
  handler(this, button, ToShiftState(e->modifiers(), e->buttons(), dbl), at.x(), at.y());
}

// ---- TPNGImageButton ----

TPNGImageButton::TPNGImageButton(QWidget* parent)
    : TPNGImageButton(parent, "TPNGImageButton", &MakeButtonModel) {}

// The factory decides the model's type. TPNGImageButtonEx must pass MakeButtonExModel, since
// ExModel and HostGroupMembers cast to TPngButtonExModel without a check.
TPNGImageButton::TPNGImageButton(QWidget* parent, const char* kind,
                                 std::unique_ptr<TPngButtonModel> (*makeModel)(
                                     TPngButtonExHost&))
    : TPngControlBase(parent, false, kind), model_(makeModel(*this)), enabled_(Enabled()) {}

TPNGImageButton::~TPNGImageButton() {
  // The pictures go first, while the control is whole.
  model_.reset();
}

// Gathers the captioned buttons that are direct children of the same parent, this one included;
// grouping does not reach into nested containers. A sibling whose destructor has already reached
// TPNGImageButton fails the dynamic_cast, so its emptied model_ is not collected.
std::vector<TPngButtonExModel*> TPNGImageButton::HostGroupMembers() {
  std::vector<TPngButtonExModel*> members;
  QWidget* parent = parentWidget();
  if (parent == nullptr) return members;
  for (QObject* child : parent->children()) {
    auto* button = dynamic_cast<TPNGImageButtonEx*>(child);
    if (button == nullptr) continue;
    TPngButtonModel* model = static_cast<TPNGImageButton*>(button)->model_.get();
    members.push_back(static_cast<TPngButtonExModel*>(model));
  }
  return members;
}

void TPNGImageButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Guarded("Paint",
          [&] { model_->Paint(painter, Enabled(), PopupMenu() != nullptr); });
}

void TPNGImageButton::enterEvent(QEnterEvent*) {
  Guarded("MouseEnter",
          [&] { model_->MouseEnter(Enabled(), [this] { RaiseNotify(OnMouseEnter); }); });
}

void TPNGImageButton::leaveEvent(QEvent*) {
  Guarded("MouseLeave",
          [&] { model_->MouseLeave(Enabled(), [this] { RaiseNotify(OnMouseLeave); }); });
}

void TPNGImageButton::Press(QMouseEvent* e, bool dbl) {
  const bool left = e->button() == Qt::LeftButton;
  // Only a single press arms the click. A double click arrives as press, release (OnClick), double
  // click (OnDblClick), release, and the last release raises no second OnClick.
  if (left) leftPressed_ = !dbl;
  Guarded("MouseDown", [&] {
    model_->MouseDown(left, Enabled(), [&] { RaiseMouse(OnMouseDown, e, dbl); });
  });
}

void TPNGImageButton::mousePressEvent(QMouseEvent* e) { Press(e, false); }

void TPNGImageButton::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    const bool alive = Guarded("DblClick", [&] {
      if (Enabled()) RaiseNotify(OnDblClick);
    });
    // The handler may have deleted the control, for example by closing its form; Press would then
    // use a dead model_.
    if (!alive) return;
  }
  Press(e, true);
}

void TPNGImageButton::mouseReleaseEvent(QMouseEvent* e) {
  const bool left = e->button() == Qt::LeftButton;
  // The position is rounded first: in a 50 wide control x runs from 0 to 49, so a release at 49.6
  // becomes 50 and is no click.
  const bool click = left && leftPressed_ && rect().contains(e->position().toPoint());
  if (left) leftPressed_ = false;
  if (click) {
    const bool alive = Guarded("Click", [&] {
      if (Enabled()) RaiseNotify(OnClick);
    });
    if (!alive) return;
  }
  Guarded("MouseUp", [&] {
    model_->MouseUp(left, Enabled(), [&] { RaiseMouse(OnMouseUp, e); });
  });
}

void TPNGImageButton::changeEvent(QEvent* e) {
  // Qt also sends EnabledChange when a parent is switched. The comparison with the last seen own
  // flag lets only changes of this control through to the model.
  if (e->type() == QEvent::EnabledChange && Enabled() != enabled_) {
    enabled_ = Enabled();
    if (!enabled_) leftPressed_ = false;
    const QPointer<QWidget> self(this);
    Guarded("EnabledChanged", [&] { model_->EnabledChanged(enabled_); });
    // The pointer is tested instead of Guarded's result, so after an exception QWidget still gets
    // the event, and only a deleted control stops here.
    if (self.isNull()) return;
  }
  QWidget::changeEvent(e);
}

// ---- TPNGImageButtonEx ----

TPNGImageButtonEx::TPNGImageButtonEx(QWidget* parent)
    : TPNGImageButton(parent, "TPNGImageButtonEx", &MakeButtonExModel) {}

TPngButtonExModel& TPNGImageButtonEx::ExModel() const {
  return static_cast<TPngButtonExModel&>(const_cast<TPNGImageButtonEx*>(this)->Model());
}

// ---- TPNGImageState ----

TPNGImageState::TPNGImageState(QWidget* parent)
    : TPngControlBase(parent, true, "TPNGImageState"), model_(*this) {}

TPNGImageState::~TPNGImageState() = default;

void TPNGImageState::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Guarded("Paint", [&] { model_.Paint(painter, Enabled()); });
}

// Raised whether the control is enabled or not; the pictures stay.
void TPNGImageState::enterEvent(QEnterEvent*) {
  Guarded("MouseEnter", [&] { RaiseNotify(OnMouseEnter); });
}

void TPNGImageState::leaveEvent(QEvent*) {
  Guarded("MouseLeave", [&] { RaiseNotify(OnMouseLeave); });
}

void TPNGImageState::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) leftPressed_ = true;
  Guarded("MouseDown", [&] { RaiseMouse(OnMouseDown, e); });
}

void TPNGImageState::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    // Cleared before OnDblClick, so the release that ends the double click raises OnMouseUp but
    // not OnClick.
    leftPressed_ = false;
    const bool alive = Guarded("DblClick", [&] {
      if (Enabled()) RaiseNotify(OnDblClick);
    });
    if (!alive) return;
  }
  Guarded("MouseDown", [&] { RaiseMouse(OnMouseDown, e, true); });
}

void TPNGImageState::mouseReleaseEvent(QMouseEvent* e) {
  const bool left = e->button() == Qt::LeftButton;
  // The same click rule as in TPNGImageButton; the flag is cleared next, before OnClick can run
  // any code.
  const bool click = left && leftPressed_ && rect().contains(e->position().toPoint());
  if (left) leftPressed_ = false;
  if (click) {
    const bool alive = Guarded("Click", [&] {
      if (Enabled()) RaiseNotify(OnClick);
    });
    if (!alive) return;
  }
  Guarded("MouseUp", [&] { RaiseMouse(OnMouseUp, e); });
}

}  // namespace corvell
