#include "guide/funnavigation.h"

#include <QPainter>

#include "guide/guideframe.h"
#include "guide/guidelayout.h"
#include "guide/guidetext.h"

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
  ++loads_[path];
  ++loadCount_;
  QImage image(QString::fromStdString(path));
  if (image.isNull()) return nullptr;
  return std::make_shared<TQtGuidePicture>(std::move(image));
}

void TFunNavigation::closeEvent(QCloseEvent* event) {
  // Only its own destruction ends the overlay (no close request, no Alt+F4).
  event->ignore();
}

int TFunNavigation::PictureLoads(const std::string& path) const {
  const auto it = loads_.find(path);
  return it == loads_.end() ? 0 : it->second;
}

namespace {

const TQtGuidePicture* QtPicture(const std::shared_ptr<TGuidePicture>& picture) {
  return dynamic_cast<const TQtGuidePicture*>(picture.get());
}

QRect ToQRect(const TGuideRect& r, const QPoint& origin = {}) { return QRect(r.X + origin.x(), r.Y + origin.y(), r.Width, r.Height); }

TGuideRect ToGuideRect(const QRect& r) { return TGuideRect{r.x(), r.y(), r.width(), r.height()}; }

std::vector<QString> ToQStrings(const std::vector<std::string>& lines) {
  std::vector<QString> out;
  out.reserve(lines.size());
  for (const auto& l : lines) out.push_back(QString::fromStdString(l));
  return out;
}

// Lines of a caption: one per line break, no wrapping.
std::vector<QString> CaptionLines(const std::string& text) {
  return WrapGuideText(QString::fromStdString(text), QFont(), 0);
}

TGuideRect Moved(TGuideRect r, int dx, int dy) {
  r.X += dx;
  r.Y += dy;
  return r;
}

bool IsPart(const TButtonState& b, const char* action) { return b.IsScrollPart && b.Action == action; }

}  // namespace

void TFunNavigation::RebuildLayout(const TGuideRect& content) {
  const TContentCfg& look = Look();
  const TGuideEdges& margins = look.MessageStyle.Margins;
  const QFont titleFont = GuideFont(look.TitleStyle.Font);
  const QFont messageFont = GuideFont(look.MessageStyle.Font);
  titleLines_.clear();
  if (!GetTitle().empty()) {
    const TGuideRect wrapAt = TitleWrapRect(content, margins, look.TitleStyle.ExtendRect);
    titleLines_ = WrapGuideText(QString::fromStdString(GetTitle()), titleFont, wrapAt.Width);
  }
  TPartSize up, down, thumb;
  for (const TButtonState& b : Buttons()) {
    const TPartSize size{b.StateWidth, b.StateHeight};
    if (IsPart(b, "PageUp")) up = size;
    else if (IsPart(b, "PageDown")) down = size;
    else if (IsPart(b, "PagePos")) thumb = size;
  }
  layout_ = LayoutMessage(content, margins, look.TitleStyle.ExtendRect, static_cast<int>(titleLines_.size()),
                          GuideLineHeight(titleFont), look.MessageStyle.ExtendRect, look.ScrollBarStyle.ExtendRect,
                          up, down, thumb);
  std::vector<std::string> lines;
  for (const QString& l : WrapGuideText(QString::fromStdString(GetMessage()), messageFont, layout_.Message.Width))
    lines.push_back(l.toStdString());
  const int total = static_cast<int>(lines.size());
  SetMessageLines(std::move(lines), VisibleLineCount(total, GuideLineHeight(messageFont), layout_.Message.Height));
  for (TButtonState& b : Buttons()) {
    if (IsPart(b, "PageUp")) b.Bounds = layout_.PageUp;
    else if (IsPart(b, "PageDown")) b.Bounds = layout_.PageDown;
    else if (IsPart(b, "PagePos")) b.Bounds = layout_.Thumb;
  }
  SetThumbRange(layout_.ThumbLowest, layout_.ThumbHighest);
  layoutContent_ = content;
}

void TFunNavigation::MoveLayout(int dx, int dy) {
  for (TGuideRect* r : {&layout_.TextArea, &layout_.Title, &layout_.Message, &layout_.ScrollBar, &layout_.PageUp,
                        &layout_.PageDown, &layout_.Thumb})
    *r = Moved(*r, dx, dy);
  layout_.ThumbLowest += dy;
  layout_.ThumbHighest += dy;
  for (TButtonState& b : Buttons())
    if (b.IsScrollPart) b.Bounds = Moved(b.Bounds, dx, dy);
  SetThumbRange(layout_.ThumbLowest, layout_.ThumbHighest);
  layoutContent_ = Moved(layoutContent_, dx, dy);
}

void TFunNavigation::ComposeFrame() {
  LoadChangedPictures();
  const TContentCfg& look = Look();
  const TGuideRect& ga = GuideArea();
  const QPoint origin(ga.X, ga.Y);
  TGuideFrameLayers layers;
  layers.guideArea = ToQRect(ga);

  // The mask, at the guide area's size.
  const TQtGuidePicture* mask = QtPicture(Picture(kMask));
  if (mask && !mask->Image().isNull() && ga.Width > 0 && ga.Height > 0) {
    if (scaledMaskOf_ != mask || scaledMask_.size() != QSize(ga.Width, ga.Height)) {
      scaledMask_ = mask->Image().scaled(ga.Width, ga.Height).convertToFormat(QImage::Format_ARGB32_Premultiplied);
      scaledMaskOf_ = mask;
    }
    layers.mask = scaledMask_;
  }

  // The highlight: its content rectangle over the highlighted area, edges moved by ExtendRect.
  const TGuideRect& h = HighlightArea();
  const bool highlighted = h.Width > 0 && h.Height > 0;
  if (const TQtGuidePicture* high = QtPicture(Picture(kHighLight)); high && highlighted) {
    layers.highLight = high->Layer();
    const QRect tr = layers.highLight.TextRect();
    const TGuideEdges border{tr.left(), tr.top(), layers.highLight.Width() - 1 - tr.right(),
                             layers.highLight.Height() - 1 - tr.bottom()};
    TGuideRect r{ga.X + h.X - border.Left, ga.Y + h.Y - border.Top, h.Width + border.Left + border.Right,
                 h.Height + border.Top + border.Bottom};
    layers.highLightRect = ToQRect(AddEdges(r, look.HighLightStyle.ExtendRect));
  }
  layers.keyColor = static_cast<unsigned>(look.HighLightStyle.KeyColor) & 0x00FFFFFFu;
  layers.holeAlpha = look.HighLightStyle.AlphaBlend;
  layers.maskAlpha = look.MaskStyle.AlphaBlend;
  layers.highLightVisible = look.HighLightStyle.Visible != 0;
  if (const TStepsCfg* step = CurrentStep(); step && highlighted && !step->FunCaption.empty()) {
    layers.funCaption = {ToQRect(h, origin), CaptionLines(step->FunCaption), GuideFont(look.HighLightStyle.Font),
                         GuideColor(look.HighLightStyle.Font), look.HighLightStyle.VerAlign,
                         look.HighLightStyle.HorAlign};
  }

  // The box picture at the message style's size, the pointer, then the box's place.
  brantle::TGdipImage box;
  if (const TQtGuidePicture* b = QtPicture(Picture(kMsgBox))) box = b->Layer();
  if (!box.IsEmpty() && (look.MessageStyle.Width > 0 || look.MessageStyle.Height > 0))
    box.SetSize(look.MessageStyle.Width > 0 ? look.MessageStyle.Width : box.Width(),
                look.MessageStyle.Height > 0 ? look.MessageStyle.Height : box.Height());
  const TGuideRect boxContent = ToGuideRect(box.TextRect());
  const TGuideRect content = AddEdges(boxContent, look.MessageStyle.Margins);
  TGuideRect target = h;
  if (CurrentStep()) target = AddEdges(target, look.PointerStyle.Margins);
  const TQtGuidePicture* pointer = QtPicture(Picture(kPointer));
  const QRect pointerContent = pointer ? pointer->Layer().TextRect() : QRect();
  pointer_ = PlacePointer(target, ga.Width, ga.Height, content.Width, content.Height, pointerContent.width(),
                          pointerContent.height());
  const TMessageBoxPlacement placed = PlaceMessageBox(box.Width(), box.Height(), boxContent, look.MessageStyle.Margins,
                                                      ga.Width, ga.Height, !highlighted, pointer_);
  boxRect_ = placed.Box;
  if (!box.IsEmpty()) {
    layers.messageBox = box.Image();
    layers.messageBoxAt = origin + QPoint(placed.Box.X, placed.Box.Y);
  }
  if (pointer && highlighted) {
    const TPointerFace face = TurnPointer(pointer->Layer(), pointer_, origin);
    layers.pointer = face.image;
    layers.pointerAt = face.at;
  }

  // Title and message: wrapped again only when the layout is marked; moved with the box.
  if (TopLine() < 0 || layoutContent_.Width != placed.Content.Width || layoutContent_.Height != placed.Content.Height)
    RebuildLayout(placed.Content);
  else if (layoutContent_.X != placed.Content.X || layoutContent_.Y != placed.Content.Y)
    MoveLayout(placed.Content.X - layoutContent_.X, placed.Content.Y - layoutContent_.Y);
  if (!titleLines_.empty())
    layers.title = {ToQRect(layout_.Title, origin), titleLines_, GuideFont(look.TitleStyle.Font),
                    GuideColor(look.TitleStyle.Font), look.TitleStyle.VerAlign, look.TitleStyle.HorAlign};
  layers.message = {ToQRect(layout_.Message, origin), ToQStrings(ShownMessageLines()),
                    GuideFont(look.MessageStyle.Font), GuideColor(look.MessageStyle.Font),
                    look.MessageStyle.VerAlign, look.MessageStyle.HorAlign};

  // The buttons: placed in their containers, the shown ones drawn in list order.
  for (TButtonState& b : Buttons()) {
    if (b.IsScrollPart) continue;
    b.Bounds = PlaceButton(b, ButtonContainer(b.Container, ga.Width, ga.Height, boxRect_, layout_.Message));
  }
  for (TButtonState& b : Buttons()) {
    if (!ButtonShown(b)) continue;
    const TQtGuidePicture* picture = QtPicture(b.Picture);
    if (!picture) continue;
    TGuideButtonFace face;
    face.picture = picture->Image();
    face.state = b.State;
    face.rotation = b.Rotation;
    face.rect = b.IsScrollPart ? QRect(ga.X + b.Bounds.X, ga.Y + b.Bounds.Y, b.StateWidth, b.StateHeight)
                               : QRect(ga.X + b.Bounds.X, ga.Y + b.Bounds.Y, b.Style.Width, b.Style.Height);
    const QString caption = QString::fromStdString(b.Caption).trimmed();
    if (!caption.isEmpty())
      face.caption = {ToQRect(CaptionRect(b.Bounds), origin), {caption}, GuideFont(b.Style.Font),
                      GuideColor(b.Style.Font), 1, 1};
    layers.buttons.push_back(std::move(face));
  }
  frame_ = ComposeGuideFrame(layers, size());
}

void TFunNavigation::Paint() {
  TGuideCore::Paint();
  if (!isVisible()) return;
  ComposeFrame();
  // The mouse passes where nothing is drawn; an all-transparent frame keeps one pixel.
  QRegion region = OpaqueRegion(frame_);
  if (region.isEmpty()) region = QRegion(0, 0, 1, 1);
  if (!maskSet_ || region != maskRegion_) {
    maskRegion_ = region;
    maskSet_ = true;
    setMask(maskRegion_);
  }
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
