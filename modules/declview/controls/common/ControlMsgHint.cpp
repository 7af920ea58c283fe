/*
 * Draws an error balloon into an image, shows it beside a control and moves it when that control
 * moves. ShowHint lays out the text, renders the image, puts the window at its first place and
 * posts CM_SHOWBALLOON, whose handling moves it to the final place and shows it. ShowHintFollowing
 * first creates a timer-driven follower, which polls the control's screen rectangle and sends
 * CM_REPLACEBALLOON back to the balloon. Both messages arrive through the handler that Handle()
 * binds. The layout direction, height, gap and shift kept from ShowHint are reused for later
 * moves.
 */
#include "controls/common/ControlMsgHint.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QScreen>
#include <QTimer>

#include <cmath>

#include "common/Catching.h"
#include "common/Graphics.h"
#include "common/QtPaint.h"
#include "win/widgets.h"

namespace dunmere {
namespace {

constexpr int kPollMs = 100;
constexpr qreal kCornerRadius = 6;

QPainterPath RoundedBox(qreal left, qreal top, qreal right, qreal bottom) {
  // Four 90-degree arcs of a 12 x 12 square, joined by the path's straight edges.
  const qreal d = 2 * kCornerRadius;
  QPainterPath path;
  // Starts the path at the left end of the first arc; without this, arcTo would first draw a line
  // from the origin (0, 0).
  path.arcMoveTo(left, top, d, d, 180);
  path.arcTo(left, top, d, d, 180, -90);
  path.arcTo(right - d, top, d, d, 90, -90);
  path.arcTo(right - d, bottom - d, d, d, 0, -90);
  path.arcTo(left, bottom - d, d, d, 270, -90);
  path.closeSubpath();
  return path;
}

}  // namespace

QFont BalloonFont(uint32_t pixelSize) {
  corvell::TFont font;
  font.SetName("微软雅黑");
  font.SetHeight(-static_cast<int>(pixelSize));
  font.SetStyle({});
  return font.ToQFont();
}

int32_t BalloonLineHeight(const QFont& font) {
  return static_cast<int32_t>(std::ceil(QFontMetricsF(font).height()));
}

TMeasureText BalloonMeasure(const QFont& font) {
  // The callback holds its own metrics, so it does not depend on the lifetime of the font passed
  // in.
  return [metrics = QFontMetricsF(font)](std::string_view text) {
    return metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  };
}

QImage RenderBalloonImage(const TBalloonLayout& layout, const TBalloonStyle& style,
                          const QFont& font) {
  // A layout of zero size still gets a 1 x 1 image, since a QImage without pixels is null and
  // cannot be painted on.
  QImage image(std::max(layout.Width, 1), std::max(layout.Height, 1), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.setPen(Qt::NoPen);
  const QBrush background(corvell::ColorToQColor(style.BKColor));
  const QBrush text(corvell::ColorToQColor(style.FontColor));
  const qreal offset = style.ArrowOffset;
  const qreal arrowW = style.ArrowWidth;
  const qreal arrowH = style.ArrowHeight;
  const qreal H = layout.BlockHeight;
  const qreal width = layout.Width;
  // Below the control the arrow takes the top rows: with an arrow of 7 and a block of 32 the box
  // spans y 7 to 39. Above the control it spans 0 to 32 and the arrow hangs beneath.
  const qreal boxTop = layout.Direction == bdBelow ? arrowH : 0;
  QPolygonF arrow;
  if (layout.Direction == bdBelow)
    arrow << QPointF(offset + arrowW / 2, 0) << QPointF(offset, arrowH)
          << QPointF(offset + arrowW, arrowH);
  else
    arrow << QPointF(offset, H) << QPointF(offset + arrowW / 2, H + arrowH)
          << QPointF(offset + arrowW, H);
  p.fillPath(RoundedBox(0, boxTop, width, boxTop + H), background);
  QPainterPath arrowPath;
  arrowPath.addPolygon(arrow);
  arrowPath.closeSubpath();
  p.fillPath(arrowPath, background);

  const QFontMetricsF metrics(font);
  QPainterPath lines;
  for (size_t i = 0; i < layout.Lines.size(); ++i) {
    const win::TRect r = BalloonLineRect(layout, style, i);
    const std::string& line = layout.Lines[i];
    // The string's top at the rectangle's top: its baseline one ascent lower.
    lines.addText(QPointF(r.Left, r.Top + metrics.ascent()), font,
                  QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
  }
  p.fillPath(lines, text);
  // Ends painting before the return value is formed; the painter's destructor would run only
  // afterwards.
  p.end();
  return image;
}

win::TRect ScreenRectOf(const QWidget* widget) {
  if (!widget) return {};
  const QPoint at = widget->mapToGlobal(QPoint(0, 0));
  return win::Bounds(at.x(), at.y(), widget->width(), widget->height());
}

// ---- TControlMsgHint ----

TControlMsgHint::TControlMsgHint(QWidget* owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
  setWindowTitle(QStringLiteral("ControlMsgHint"));
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  Handle();
}

TControlMsgHint::~TControlMsgHint() {
  // The follower is also a child of this widget, but deleting it here stops it while the balloon's
  // members still exist. The QPointer turns null, and the base destructor no longer finds the
  // child.
  if (thread_) {
    thread_->Terminate();
    delete thread_.data();
  }
}

win::HWND TControlMsgHint::Handle() {
  const win::HWND handle = win::HandleOf(this);
  // Binds once per handle: a call with an unchanged handle skips this, while a new handle gets the
  // handler again.
  if (handle != boundHandle_) {
    boundHandle_ = handle;
    win::SetWindowHandler(handle, [this](win::HWND h, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
      return Dispatch(h, msg, wp, lp);
    });
  }
  return handle;
}

win::LRESULT TControlMsgHint::Dispatch(win::HWND hwnd, win::UINT msg, win::WPARAM wParam,
                                       win::LPARAM lParam) {
  switch (msg) {
    case CM_SHOWBALLOON:
      corvell::Catching("TControlMsgHint.ShowBalloon", [this] { ShowAtFinalPlace(); });
      return 0;
    case CM_REPLACEBALLOON:
      corvell::Catching("TControlMsgHint.ReplaceBalloon",
                        [&] { Replace(static_cast<win::HWND>(wParam)); });
      return 0;
    default:
      return win::DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

int32_t TControlMsgHint::ScreenHeight() const {
  QScreen* screen = nullptr;
  if (QWidget* owner = parentWidget()) screen = owner->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().height() : 0;
}

void TControlMsgHint::ShowHint(const win::TRect& target, std::string_view text, bool follow,
                               uint16_t offsets) {
  text_.assign(text);
  target_ = target;
  // 0x0803 gives a gap of 8 and a shift of 3.
  gap_ = static_cast<uint8_t>(offsets >> 8);
  shift_ = static_cast<uint8_t>(offsets & 0xFF);
  follow_ = follow;
  const QFont font = BalloonFont(style_.FoneSize);
  TBalloonRequest request;
  request.Text = text_;
  request.LineHeight = BalloonLineHeight(font);
  request.Target = target_;
  request.ScreenHeight = ScreenHeight();
  request.Follow = follow_;
  request.Gap = gap_;
  request.Shift = shift_;
  layout_ = LayoutBalloon(request, style_, BalloonMeasure(font));
  style_.Width = layout_.Width;  // one balloon never gets narrower
  image_ = RenderBalloonImage(layout_, style_, font);
  setFixedSize(image_.size());
  move(layout_.Place.X, layout_.Place.Y);
  update();
  if (follow_ && thread_) thread_->Start();
  // Posted, not sent: ShowHint returns first, and a hidden balloon appears once the event loop
  // delivers the message.
  win::PostMessage(Handle(), CM_SHOWBALLOON, 0, 0);
}

void TControlMsgHint::ShowHintFollowing(std::string_view text, win::HWND target, bool follow,
                                        uint16_t offsets) {
  const win::TRect rect = ScreenRectOf(win::WidgetOf(target));
  // A follower's target is fixed at construction and its termination is final, so each call makes
  // a new one. It must exist before ShowHint, which starts it if follow is set.
  if (thread_) delete thread_.data();
  thread_ = new TPostionCheckThread(Handle(), target, this);
  ShowHint(rect, text, follow, offsets);
}

void TControlMsgHint::ShowAtFinalPlace() {
  move(layout_.FinalPlace.X, layout_.FinalPlace.Y);
  if (!isVisible()) show();
}

void TControlMsgHint::Replace(win::HWND target) {
  if (!win::IsWindow(target)) return;
  QWidget* widget = win::WidgetOf(target);
  if (!widget) return;
  const win::TRect rect = ScreenRectOf(widget);
  // A follower's first poll differs from its empty last rectangle and so sends a message even if
  // nothing moved; this test ends that case.
  if (rect == target_) return;
  // Only the position is recomputed. The side, text wrapping and image stay as ShowHint left them,
  // even if the control was resized.
  const win::TPoint at = BalloonPlaceFor(rect, layout_.Direction, layout_.Height, gap_, shift_);
  move(at.X, at.Y);
  if (!isVisible()) show();
  target_ = rect;
}

void TControlMsgHint::paintEvent(QPaintEvent*) {
  corvell::Catching("TControlMsgHint.Paint", [this] {
    QPainter p(this);
    // Source mode copies the image's alpha into the window instead of blending, so transparent
    // pixels replace what was there.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, image_);
  });
}

// ---- TPostionCheckThread ----

TPostionCheckThread::TPostionCheckThread(win::HWND balloon, win::HWND target, QObject* parent)
    : QObject(parent), balloon_(balloon), target_(target), timer_(new QTimer(this)) {
  timer_->setInterval(kPollMs);
  QObject::connect(timer_, &QTimer::timeout, this,
                   [this] { corvell::Catching("TPostionCheckThread.Execute", [this] { Check(); }); });
}

TPostionCheckThread::~TPostionCheckThread() { Terminate(); }

void TPostionCheckThread::Start() {
  // Restarting an active timer would begin its interval anew, so a running follower is left alone.
  if (terminated_ || timer_->isActive()) return;
  timer_->start();
}

void TPostionCheckThread::Terminate() {
  terminated_ = true;
  timer_->stop();
}

bool TPostionCheckThread::Running() const { return timer_->isActive(); }

void TPostionCheckThread::Check() {
  if (terminated_ || !win::IsWindow(balloon_) || !win::IsWindow(target_)) {
    Terminate();
    return;
  }
  QWidget* target = win::WidgetOf(target_);
  if (!target) {
    Terminate();
    return;
  }
  // last_ is left unchanged here, so a move made while disabled is noticed at the first poll after
  // the control is enabled again.
  if (!target->isEnabled()) return;  // no move while the control is disabled
  const win::TRect rect = ScreenRectOf(target);
  if (rect == last_) return;
  win::SendMessage(balloon_, CM_REPLACEBALLOON, static_cast<win::WPARAM>(target_), 0);
  last_ = rect;
}

}  // namespace dunmere
