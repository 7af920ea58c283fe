/*
 * Keeps a translucent shadow window lined up with a form. Events of the form arrive through an
 * event filter and lead to placement, which moves the existing image or builds a new one when the
 * size changed. A single timer serves three jobs, with job_ naming the pending one, so starting a
 * job replaces the one before it. After activation the usual chain is a placement, a delayed
 * picture of the form and then a slow check that ends once the form is no longer showing.
 */
#include "baseforms/formshadow.h"

#include <QEvent>
#include <QPainter>
#include <exception>
#include <string>

#include "baseforms/shadowbitmaps.h"
#include "win/debugout.h"

namespace corvell {

namespace {
constexpr int kActivateMs = 20;
constexpr int kRepaintMs = 200;
constexpr int kWatchdogMs = 5000;

void DebugFailure(const char* where, const char* what) {
  win::OutputDebugString(std::string("[TFormShadow.") + where + "]" + what);
}
}  // namespace

// The window has no parent, so the form does not free it and its creator must. Attaching the form
// here shows nothing yet, because active_ is still false.
TFormShadow::TFormShadow(QWidget* form)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                           Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint) {
  setObjectName(QStringLiteral("FormShadow"));
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  timer_.setSingleShot(false);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
  SetForm(form);
}

TFormShadow::~TFormShadow() {
  timer_.stop();
  SetForm(nullptr);
}

void TFormShadow::SetForm(QWidget* form) {
  if (form_) {
    form_->removeEventFilter(this);
    // Without this, the end of a former form would detach and hide the shadow of the present one.
    QObject::disconnect(form_, &QObject::destroyed, this, nullptr);
    timer_.stop();
  }
  form_ = form;
  if (!form_) {
    hide();
    return;
  }
  form_->installEventFilter(this);
  // The form's end: hide and forget it.
  QObject::connect(form_, &QObject::destroyed, this, [this] {
    timer_.stop();
    form_ = nullptr;
    hide();
  });
  dirty_ = true;
  RefreshFormFrame();
}

// Switching on only records the wish and starts the timer; active_ follows in ActivateTimer.
// Switching off acts at once and also cancels an activation still waiting.
void TFormShadow::SetActive(bool on) {
  wantActive_ = on;
  if (on) {
    job_ = Job::Activate;
    timer_.start(kActivateMs);
  } else {
    active_ = false;
    timer_.stop();
    job_ = Job::None;
    hide();
  }
}

void TFormShadow::SetOffset(int offset) {
  offset_ = offset;
  RefreshFormFrame();
}

void TFormShadow::SetShadowColor(std::uint32_t colour) {
  shadowColor_ = colour;
  update();  // the current image again
}

void TFormShadow::SetBlurPasses(int passes) { blurPasses_ = passes; }

bool TFormShadow::FormShowing() const { return form_ && form_->isVisible(); }

bool TFormShadow::FormNormal() const {
  return form_ && !(form_->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

// Shows the window only for an active shadow, a visible form in its normal state and an image of
// at least 6 by 6 pixels; otherwise it hides. It does not move the window, so placement has to
// come first.
void TFormShadow::ShowShadow() {
  if (!active_ || !FormShowing() || !FormNormal() || shadowImage_.width() < 6 || shadowImage_.height() < 6) {
    HideShadow();
    return;
  }
  if (!isVisible()) {
    show();
    form_->raise();  // the form stays over its shadow
  }
}

void TFormShadow::HideShadow() {
  if (isVisible()) hide();
}

void TFormShadow::PlaceAt(const QRect& g) {
  // A form at (100, 50) with offset 0 puts the shadow at (84, 34); a form of 300 by 200 has an
  // image of 332 by 232.
  setGeometry(g.x() + offset_ - kWidth, g.y() + offset_ - kWidth, shadowImage_.width(), shadowImage_.height());
}

void TFormShadow::RefreshFormFrame() {
  if (!active_ || !form_) return;
  if (FormShowing()) Placement();
  else HideShadow();
}

void TFormShadow::Placement() {
  const QRect g = form_->frameGeometry();
  const QSize full(g.width() + 2 * kWidth, g.height() + 2 * kWidth);
  if (!shadowImage_.isNull() && shadowImage_.size() == full) {
    // Same size: only the place changes.
    PlaceAt(g);
  } else {
    if (g.width() == lastWidth_ && g.height() == lastHeight_) return;
    // No image is built for a minimised, maximised or full-screen form.
    if (!FormNormal()) {
      HideShadow();
      return;
    }
    BuildRectShadow(g.width(), g.height());
    PlaceAt(g);
    StartRepaint();
  }
  posFlags_ = FormShowing() ? kPosShow : kPosHide;
  if (posFlags_ == kPosShow) ShowShadow();
  else HideShadow();
  // The flag holds for this one placement only.
  posFlags_ = 0;
}

// Needs an active shadow and a top-level form. The template is built once and reused for later
// sizes, so a resize costs only the slicing.
void TFormShadow::BuildRectShadow(int width, int height) {
  if (!active_ || !form_ || !form_->isWindow()) return;
  const QSize full(width + 2 * kWidth, height + 2 * kWidth);
  if (shadowImage_.size() != full) dirty_ = true;
  if (!dirty_) return;
  lastWidth_ = width;
  lastHeight_ = height;
  if (template_.isNull()) template_ = shadow::BuildTemplate(shadowColor_, blurPasses_);
  shadowImage_ = shadow::BuildRectShadow(template_, width, height);
  // Puts the last picture in for now; the repaint job takes a new one if the form's size changed.
  if (!formImage_.isNull()) shadow::ComposeFormImage(formImage_, shadowImage_);
  dirty_ = false;
  ++buildCount_;
  ApplyConstantAlpha();
  update();
}

void TFormShadow::ApplyConstantAlpha() {
  const qreal opacity = form_ ? form_->windowOpacity() : 1.0;
  setWindowOpacity(opacity < 1.0 ? opacity : 1.0);
}

// Starting a running timer begins its wait again, so during a continuous resize the picture is
// taken 200 ms after the last rebuild and not at each step.
void TFormShadow::StartRepaint() {
  job_ = Job::Repaint;
  timer_.start(kRepaintMs);
}

void TFormShadow::ComposeFormImage() {
  if (!form_ || shadowImage_.isNull()) return;
  // Rendering the form is the costly part, so the picture is taken again only when its size
  // differs from the form's.
  if (formImage_.size() != form_->size()) formImage_ = form_->grab().toImage().convertToFormat(QImage::Format_RGB32);
  shadow::ComposeFormImage(formImage_, shadowImage_);
  ApplyConstantAlpha();
  update();
}

void TFormShadow::OnTimer() {
  switch (job_) {
    case Job::Activate: ActivateTimer(); break;
    case Job::Repaint: RepaintTimer(); break;
    case Job::Watchdog: Watchdog(); break;
    case Job::None: timer_.stop(); break;
  }
}

// The timer repeats by nature, so it is stopped first to make this job run once. The repaint is
// scheduled even for a form not yet visible.
void TFormShadow::ActivateTimer() {
  timer_.stop();
  job_ = Job::None;
  try {
    active_ = wantActive_;
    if (FormShowing()) {
      if (active_) Placement();
      else HideShadow();
    }
    StartRepaint();
  } catch (const std::exception& e) {
    DebugFailure("ActivateTimer", e.what());
  } catch (...) {
    DebugFailure("ActivateTimer", "unknown failure");
  }
}

void TFormShadow::RepaintTimer() {
  timer_.stop();
  try {
    ComposeFormImage();
  } catch (const std::exception& e) {
    DebugFailure("RepaintTimer", e.what());
  } catch (...) {
    DebugFailure("RepaintTimer", "unknown failure");
  }
  // Set up after a failed repaint too, so the check still runs.
  job_ = Job::Watchdog;
  timer_.start(kWatchdogMs);
}

// While the form shows, the timer keeps repeating every 5 seconds; the first check that finds it
// hidden or gone hides the shadow and stops the timer.
void TFormShadow::Watchdog() {
  try {
    if (!FormShowing()) {
      HideShadow();
      timer_.stop();
      job_ = Job::None;
    }
  } catch (...) {
    timer_.stop();
    job_ = Job::None;
  }
}

// Exceptions are caught here because they must not pass through Qt's event dispatch. The answer is
// false, so the form still handles its own event.
bool TFormShadow::eventFilter(QObject* watched, QEvent* e) {
  if (watched == form_ && active_) {
    try {
      FormEvent(e);
    } catch (const std::exception& ex) {
      DebugFailure("FormWndProc", ex.what());
    } catch (...) {
      DebugFailure("FormWndProc", "unknown failure");
    }
  }
  return false;
}

void TFormShadow::FormEvent(QEvent* e) {
  switch (e->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
      if (FormShowing()) Placement();
      else HideShadow();
      break;
    case QEvent::WindowStateChange:
      if (FormShowing() && FormNormal()) Placement();
      else HideShadow();
      break;
    case QEvent::WindowActivate:
    case QEvent::ActivationChange:
      // Activation changes neither place nor size, so showing is enough.
      if (FormShowing()) ShowShadow();
      else HideShadow();
      break;
    case QEvent::Hide:
      HideShadow();
      break;
    default:
      break;
  }
}

void TFormShadow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Source mode replaces the pixels together with their alpha; blending would add to what the
  // window already holds.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(0, 0, shadowImage_);
}

}  // namespace corvell
