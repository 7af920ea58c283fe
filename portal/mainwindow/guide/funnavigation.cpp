#include "guide/funnavigation.h"

#include <QPainter>

#include "guide/guideframe.h"
#include "guide/guidelayout.h"

#include <QWheelEvent>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include <exception>
#include <stdexcept>

#include "brantle/frame.h"
#include "brantle/log.h"
#include "win/widgets.h"

namespace corvell {
namespace {

QRect ScreenGeometry() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect();
}

bool FamilyInstalled(const std::string& name) {
  return QFontDatabase::families().contains(QString::fromStdString(name), Qt::CaseInsensitive);
}

}  // namespace

TFunNavigation::TFunNavigation(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), owned_(owner != nullptr) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_NoSystemBackground);
  setAutoFillBackground(false);
  setFocusPolicy(Qt::NoFocus);
  setGeometry(ScreenGeometry());

  tracking_.setInterval(50);
  scroll_.setInterval(1000);
  connect(&tracking_, &QTimer::timeout, this, [this] { TrackingTick(); });
  connect(&scroll_, &QTimer::timeout, this, [this] { RepeatTick(); });
  setMouseTracking(true);
  if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);

  GuideFile().SetFontInstalledTest(FamilyInstalled);
  SetTerminator([] { QCoreApplication::exit(0); });
  CreateGuide();
  win::SetWindowHandler(Handle(), [this](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
    return HandleMessage(h, m, w, l);
  });
}

TFunNavigation::~TFunNavigation() {
  if (handle_ != 0) win::SetWindowHandler(handle_, nullptr);
  tracking_.stop();
  scroll_.stop();
  if (targetDestroyed_) disconnect(targetDestroyed_);
  ClearButtons();
}

win::HWND TFunNavigation::Handle() {
  if (handle_ == 0) handle_ = win::HandleOf(this);
  return handle_;
}

// ---- reference counting ----
sorrel::HRESULT TFunNavigation::QueryInterface(const sorrel::TGUID& iid, void** object) noexcept {
  if (!object) return sorrel::E_POINTER;
  *object = nullptr;
  if (iid == sorrel::IInterface::IID || iid == IFunctionNavInterface::IID) {
    *object = static_cast<IFunctionNavInterface*>(this);
  } else if (AnswersEx() && iid == IFunctionNavInterfaceEx::IID) {
    *object = static_cast<IFunctionNavInterfaceEx*>(this);
  } else {
    return sorrel::E_NOINTERFACE;
  }
  AddRef();
  return sorrel::S_OK;
}

int32_t TFunNavigation::AddRef() noexcept {
  if (owned_) return 1;
  return ++refs_;
}

int32_t TFunNavigation::Release() noexcept {
  if (owned_) return 1;
  if (refs_ <= 0) return 0;
  if (--refs_ > 0) return refs_;
  delete this;
  return 0;
}

// ---- the target ----
QPoint TFunNavigation::OverlayOrigin() const { return geometry().topLeft(); }

TGuideRect TFunNavigation::TargetArea() const {
  if (!target_) return {};
  const QRect screenRect = target_->isWindow() ? target_->frameGeometry()
                                               : QRect(target_->mapToGlobal(QPoint(0, 0)), target_->size());
  const QRect r = screenRect.translated(-OverlayOrigin());
  return TGuideRect{r.x(), r.y(), r.width(), r.height()};
}

void TFunNavigation::SetTarget(QWidget* control) {
  if (targetDestroyed_) disconnect(targetDestroyed_);
  targetDestroyed_ = {};
  target_ = control;
  if (!control) return;
  SetGuideArea(TargetArea());
  targetDestroyed_ = connect(control, &QObject::destroyed, this, [this] { OnTargetDestroyed(); });
}

void TFunNavigation::OnTargetDestroyed() {
  try {
    if (targetDestroyed_) disconnect(targetDestroyed_);
    targetDestroyed_ = {};
    target_ = nullptr;
    Stop();
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("TFunNavigation.OnTargetDestroyed err :") + e.what());
  }
}

void TFunNavigation::StartOn(QWidget* control) {
  SetFirstShow(true);
  SetTarget(control);
  Start();
}

void TFunNavigation::ShowCustom(QWidget* control) {
  QWidget* target = control ? control : win::WidgetOf(brantle::GetMainFrameHandle());
  if (!target) throw std::runtime_error(kNoTarget);
  if (target != target_) SetTarget(target);
  ShowCustomSteps();
}

void TFunNavigation::HighlightControl(QWidget* control) {
  if (!control) return;
  const TGuideRect& area = GuideArea();
  const QPoint p = control->mapToGlobal(QPoint(0, 0)) - OverlayOrigin() - QPoint(area.X, area.Y);
  found_ = control;
  SetHighlightArea(TGuideRect{p.x() + 1, p.y() + 1, control->width(), control->height()});
}

void TFunNavigation::FocusTarget() {
  if (!target_) return;
  if (QWidget* w = target_->window()) w->activateWindow();
  target_->setFocus(Qt::OtherFocusReason);
}

QWidget* TFunNavigation::WidgetUnder(const QPoint& global) const {
  QWidget* w = QApplication::widgetAt(global);
  if (w && (w == this || isAncestorOf(w))) w = nullptr;
  if (w) return w;
  QList<QWidget*> candidates;
  if (target_ && target_->window()) candidates.append(target_->window());
  for (QWidget* top : QApplication::topLevelWidgets())
    if (!candidates.contains(top)) candidates.append(top);
  for (QWidget* top : candidates) {
    if (top == this || !top->isVisible()) continue;
    const QPoint local = top->mapFromGlobal(global);
    if (!top->rect().contains(local)) continue;
    QWidget* child = top->childAt(local);
    return child ? child : top;
  }
  return nullptr;
}

void TFunNavigation::ClickTarget() {
  const TGuideRect& area = GuideArea();
  const TGuideRect& h = HighlightArea();
  const QPoint global =
      OverlayOrigin() + QPoint(area.X + h.X + h.Width / 2, area.Y + h.Y + h.Height / 2);
  QWidget* w = WidgetUnder(global);
  if (!w) return;
  if (QWidget* top = w->window()) top->activateWindow();
  const QPointF local = w->mapFromGlobal(global);
  QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, local, QPointF(global), Qt::LeftButton,
                                                 Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, local, QPointF(global), Qt::LeftButton,
                                                 Qt::NoButton, Qt::NoModifier));
  QCoreApplication::processEvents();
}

// ---- the window ----
void TFunNavigation::ShowOverlay() {
  setGeometry(ScreenGeometry());
  show();
}

TGuideRect TFunNavigation::WorkArea() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  const QRect r = screen->availableGeometry().translated(-OverlayOrigin());
  return TGuideRect{r.x(), r.y(), r.width(), r.height()};
}

std::shared_ptr<TGuidePicture> TFunNavigation::LoadPicture(const std::string& path) {
  QImage image(QString::fromStdString(path));
  if (image.isNull()) return nullptr;
  return std::make_shared<TQtGuidePicture>(std::move(image));
}

void TFunNavigation::closeEvent(QCloseEvent* event) {
  // Only its own destruction ends the overlay (no close request, no Alt+F4).
  event->ignore();
}

void TFunNavigation::Paint() {
  TGuideCore::Paint();
  TGuideFrameLayers layers;
  const TContentCfg& look = Look();
  const TGuideRect& ga = GuideArea();
  layers.guideArea = QRect(ga.X, ga.Y, ga.Width, ga.Height);
  if (const auto* mask = dynamic_cast<const TQtGuidePicture*>(Picture(kMask).get())) layers.mask = mask->Image();
  if (const auto* high = dynamic_cast<const TQtGuidePicture*>(Picture(kHighLight).get())) {
    layers.highLight.LoadFromImage(high->Image());
    // The picture's content rectangle lies over the highlighted area; its border outside.
    const QRect tr = layers.highLight.TextRect();
    const TGuideRect& h = HighlightArea();
    const TGuideEdges border{tr.left(), tr.top(), layers.highLight.Width() - 1 - tr.right(),
                             layers.highLight.Height() - 1 - tr.bottom()};
    TGuideRect r{ga.X + h.X - border.Left, ga.Y + h.Y - border.Top, h.Width + border.Left + border.Right,
                 h.Height + border.Top + border.Bottom};
    r = AddEdges(r, look.HighLightStyle.ExtendRect);
    if (h.Width > 0 && h.Height > 0) layers.highLightRect = QRect(r.X, r.Y, r.Width, r.Height);
  }
  layers.keyColor = static_cast<unsigned>(look.HighLightStyle.KeyColor) & 0x00FFFFFFu;
  layers.holeAlpha = look.HighLightStyle.AlphaBlend;
  layers.maskAlpha = look.MaskStyle.AlphaBlend;
  layers.highLightVisible = look.HighLightStyle.Visible != 0;
  frame_ = ComposeGuideFrame(layers, size());
  update();
}

void TFunNavigation::paintEvent(QPaintEvent*) {
  // The frame was composed by Paint; it replaces what the overlay showed.
  if (frame_.isNull()) return;
  QPainter p(this);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(0, 0, frame_);
}

void TFunNavigation::mousePressEvent(QMouseEvent* event) {
  try {
    const QPoint p = event->position().toPoint();
    if (!MousePressAt(p.x(), p.y())) win::PostMessage(Handle(), kActivateMsg, 1, 0);
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("TFunNavigation.MouseDown err :") + e.what());
  }
  event->accept();
}

void TFunNavigation::mouseMoveEvent(QMouseEvent* event) {
  try {
    const QPoint p = event->position().toPoint();
    MouseMoveAt(p.x(), p.y());
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("TFunNavigation.MouseMove err :") + e.what());
  }
  event->accept();
}

void TFunNavigation::mouseReleaseEvent(QMouseEvent* event) {
  try {
    MouseRelease();
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("TFunNavigation.MouseUp err :") + e.what());
  }
  event->accept();
}

bool TFunNavigation::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel && watched == this && isVisible()) {
    const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
    if (delta != 0) ScrollLines(delta < 0 ? 1 : -1);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

win::LRESULT TFunNavigation::HandleMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  if (msg == kActivateMsg) {
    OnActivateRequest(wParam);
    return 0;
  }
  return win::DefWindowProc(hwnd, msg, wParam, lParam);
}

void TFunNavigation::OnActivateRequest(win::WPARAM how) {
  try {
    QWidget* front = target_ ? target_->window() : win::WidgetOf(brantle::GetMainFrameHandle());
    if (how == 1 && !target_) {
      Stop();
      return;
    }
    if (front) {
      front->raise();
      front->activateWindow();
    }
    if (how == 1) FocusTarget();
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("TFunNavigation.ActivateRequest err :") + e.what());
  }
}

}  // namespace corvell
