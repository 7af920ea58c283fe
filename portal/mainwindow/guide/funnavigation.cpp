/*
 * Puts the guide on screen as one frameless, translucent window over the primary screen, while
 * TGuideCore keeps the steps and their state. Paint has ComposeFrame draw mask, highlight,
 * pointer, message box and buttons into a single image, which paintEvent merely copies. Changes of
 * the target widget arrive through an event filter, are collected as flags and are handled later
 * by TrackingTick, which shows the overlay again or measures the target anew. Positions go from
 * global to overlay to guide-area coordinates, and highlight and buttons are kept relative to the
 * guide area. The probe window is shared by the guides of the process and belongs to the one that
 * created it.
 */
#include "guide/funnavigation.h"

#include <QPainter>

#include "guide/guideframe.h"
#include "guide/guidelayout.h"
#include "guide/guideprobe.h"
#include "guide/guidesearch.h"
#include "guide/guidetext.h"

#include <QWheelEvent>

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QLineEdit>
#include <QWindow>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include <charconv>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/paramstr.h"
#include "menubar/TvMenus.h"
#include "win/paths.h"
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

// Lets every event of the target through and tells the guide of its moves, resizes and state
// changes.
class TTargetHook : public QObject {
 public:
  TTargetHook(QObject* parent, std::function<void(bool stateChange)> onChange)
      : QObject(parent), onChange_(std::move(onChange)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    (void)watched;
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
        onChange_(false);
        break;
      case QEvent::WindowStateChange:
        onChange_(true);
        break;
      default:
        break;
    }
    return false;
  }

 private:
  std::function<void(bool)> onChange_;
};

// The probe window of the process and the guide that owns it.
struct TProbeShared {
  // A QPointer turns null by itself when the window is deleted elsewhere, so ProbeWindow cannot
  // hand out a dangling pointer. The owner below is only compared with this, never followed.
  QPointer<TGuideProbeWindow> window;
  const TFunNavigation* owner = nullptr;
};

TProbeShared& ProbeShared() {
  static TProbeShared shared;
  return shared;
}

}  // namespace

// A guide created with a parent widget is destroyed by that parent, so owned_ switches reference
// counting off; without a parent the last Release deletes it. The window flags and attributes keep
// the overlay from taking the focus, which has to stay with the target.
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
  // Installed on the application, so eventFilter is offered the events of the program's other
  // objects too and must pick out its own.
  if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);

  targetHook_ = new TTargetHook(this, [this](bool stateChange) { OnTargetChanging(stateChange); });
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(app, &QGuiApplication::applicationStateChanged, this, [this] { OnApplicationState(); });

  GuideFile().SetFontInstalledTest(FamilyInstalled);
  GuideFile().SetLogSink([this](const std::string& text) { ProbeLog(text); });
  SetTerminator([] { QCoreApplication::exit(0); });
  CreateGuide();
  win::SetWindowHandler(Handle(), [this](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
    return HandleMessage(h, m, w, l);
  });
}

// destroying_ comes first because later steps may log, and logging would otherwise create a new
// probe window for a dying guide. The message handler and the destroyed connection hold this, so
// they are removed here and not left to the base destructors, which run when the members are
// already gone.
TFunNavigation::~TFunNavigation() {
  destroying_ = true;
  CloseMenuPopup();
  if (handle_ != 0) win::SetWindowHandler(handle_, nullptr);
  tracking_.stop();
  scroll_.stop();
  if (targetDestroyed_) disconnect(targetDestroyed_);
  if (target_) target_->removeEventFilter(targetHook_);
  ReleaseHotKey();
  TProbeShared& probe = ProbeShared();
  // A guide that merely bound itself to the probe window leaves it alone; only the creator deletes
  // it.
  if (probe.owner == this) {
    probe.owner = nullptr;
    delete probe.window.data();
  }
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
  // The base interface is answered through IFunctionNavInterface, so repeated queries for it give
  // the same pointer. The casts are needed because the interface bases may lie at different
  // offsets within the object.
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

// The constant 1 for an owned guide is not a count; callers cannot keep such a guide alive beyond
// its parent widget.
int32_t TFunNavigation::AddRef() noexcept {
  if (owned_) return 1;
  return ++refs_;
}

// After two AddRef calls the first Release answers 1 and the second deletes the object and answers
// 0, so no member may be touched after the delete. A Release at count 0 changes nothing, which
// means a guide that was never referenced is not deleted by it.
int32_t TFunNavigation::Release() noexcept {
  if (owned_) return 1;
  if (refs_ <= 0) return 0;
  if (--refs_ > 0) return refs_;
  delete this;
  return 0;
}

// ---- the target ----
QPoint TFunNavigation::OverlayOrigin() const { return geometry().topLeft(); }

// A top-level target is measured with its title bar and borders, a child widget only by its own
// rectangle. With the overlay at (100, 0), a child at global (300, 200) gives X = 200 and Y = 200.
// No target gives an empty rectangle.
TGuideRect TFunNavigation::TargetArea() const {
  if (!target_) return {};
  const QRect screenRect = target_->isWindow() ? target_->frameGeometry()
                                               : QRect(target_->mapToGlobal(QPoint(0, 0)), target_->size());
  const QRect r = screenRect.translated(-OverlayOrigin());
  return TGuideRect{r.x(), r.y(), r.width(), r.height()};
}

// The old target loses its connection and filter before target_ changes, so it can no longer
// report to this guide. Passing the current target again is allowed and serves as a refresh:
// TrackingTick does so to measure the guide area anew. A null control only detaches.
void TFunNavigation::SetTarget(QWidget* control) {
  if (targetDestroyed_) disconnect(targetDestroyed_);
  targetDestroyed_ = {};
  if (target_) target_->removeEventFilter(targetHook_);
  target_ = control;
  if (!control) return;
  SetGuideArea(TargetArea());
  targetDestroyed_ = connect(control, &QObject::destroyed, this, [this] { OnTargetDestroyed(); });
  control->installEventFilter(targetHook_);
  ApplyOwner();
}

// The transient parent keeps the overlay above the target's window in the stacking order. It needs
// native windows on both sides: the overlay's is created here if necessary, while a target without
// one is skipped and gets another chance at the next ShowOverlay.
void TFunNavigation::ApplyOwner() {
  QWidget* owner = target_ ? target_->window() : nullptr;
  if (!owner || owner == this || !owner->windowHandle()) return;
  if (!windowHandle()) create();
  if (QWindow* w = windowHandle(); w && w->transientParent() != owner->windowHandle())
    w->setTransientParent(owner->windowHandle());
}

void TFunNavigation::OnTargetDestroyed() {
  try {
    if (targetDestroyed_) disconnect(targetDestroyed_);
    targetDestroyed_ = {};
    // Forgotten before Stop, so that nothing reached from there works on the widget being
    // destroyed.
    target_ = nullptr;
    Stop();
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("TFunNavigation.OnTargetDestroyed err :") + e.what());
  }
}

void TFunNavigation::StartOn(QWidget* control) {
  // Marked first, because a first show passes ReShow without asking the trigger switch.
  SetFirstShow(true);
  SetTarget(control);
  Start();
}

// Without a control the main frame becomes the target, and if that has no widget either the call
// throws. An unchanged target is not attached again.
void TFunNavigation::ShowCustom(QWidget* control) {
  QWidget* target = control ? control : win::WidgetOf(brantle::GetMainFrameHandle());
  if (!target) throw std::runtime_error(kNoTarget);
  if (target != target_) SetTarget(target);
  ShowCustomSteps();
}

// Stores the control's rectangle relative to the guide area, shifted one pixel right and down.
// With the overlay at (0, 0) and the guide area at (100, 50), a control at global (500, 300)
// starts at (401, 251). The control is remembered in found_, where ResolveMenuPath looks for its
// menu.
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

// The overlay covers the screen, so widgetAt may answer the overlay itself; that answer is dropped
// and the windows are searched by geometry. The list of top-level widgets does not tell which one
// lies in front, so the target's window is tried first. The deepest child at the point wins, else
// the window itself, and nullptr means no visible window contains the point.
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

// Clicks the centre of the highlight by adding overlay origin, guide area and highlight offset.
// With the origin at 0, area.X = 100, h.X = 401 and a width of 80, the global x is 100 + 401 + 40
// = 541.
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
  // A release carries the buttons still held after it, hence NoButton here and LeftButton in the
  // press. The event queue owns both posted events and deletes them.
  QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, local, QPointF(global), Qt::LeftButton,
                                                 Qt::NoButton, Qt::NoModifier));
  // Delivers the two posted events before returning, so the click's own handlers may already have
  // run, and may have changed or closed the target, when the caller continues.
  QCoreApplication::processEvents();
}

// ---- the window ----
void TFunNavigation::ShowOverlay() {
  // Read again at each show, since the primary screen can have changed size since the constructor
  // ran. ApplyOwner follows show because the overlay has its native window by then.
  setGeometry(ScreenGeometry());
  show();
  ApplyOwner();
}

TGuideRect TFunNavigation::WorkArea() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  const QRect r = screen->availableGeometry().translated(-OverlayOrigin());
  return TGuideRect{r.x(), r.y(), r.width(), r.height()};
}

std::shared_ptr<TGuidePicture> TFunNavigation::LoadPicture(const std::string& path) {
  // Counted before the file is read, so a failed load counts as well.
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

// Gives nullptr both for a missing picture and for one of another TGuidePicture class, so callers
// need a single test.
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

// The order matters: the title is wrapped first, because its line count enters the layout, and
// only the layout gives the width at which the message is wrapped. The message line count and
// height then decide how many lines are visible. Scroll parts that are not in the button list
// leave their sizes at the default.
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
  // Taken before the call below, which hands the lines over by move.
  const int total = static_cast<int>(lines.size());
  SetMessageLines(std::move(lines), VisibleLineCount(total, GuideLineHeight(messageFont), layout_.Message.Height));
  for (TButtonState& b : Buttons()) {
    if (IsPart(b, "PageUp")) b.Bounds = layout_.PageUp;
    else if (IsPart(b, "PageDown")) b.Bounds = layout_.PageDown;
    else if (IsPart(b, "PagePos")) b.Bounds = layout_.Thumb;
  }
  SetThumbRange(layout_.ThumbLowest, layout_.ThumbHighest);
  // Remembered as the rectangle the layout is valid for; ComposeFrame compares it with the next
  // one to choose between wrapping, moving and doing nothing.
  layoutContent_ = content;
}

// Shifts the finished layout when the box changed its place but not its size, which saves wrapping
// the texts. A content corner going from (100, 100) to (130, 90) arrives as dx = 30, dy = -10. The
// thumb limits are vertical positions and take only dy. layoutContent_ moves along, otherwise the
// same shift would be applied again at the next frame.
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

// Each stage feeds the next: the highlight gives the pointer its aim, the pointer places the box,
// the box places the texts, and box and texts hold the buttons. pointer_, boxRect_, layout_ and
// frame_ keep the results after the call. Texts that change without changing the box size are
// wrapped again only if TopLine is negative.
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
    // Scaling a picture to the guide area is costly, so the result is kept until the picture
    // object or the area's size changes.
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
    // QRect's right() is the last column inside, hence the extra -1. In a picture 100 wide whose
    // content starts at 10 and is 80 wide, right() is 89 and the right border is 100 - 1 - 89 =
    // 10. A highlight 200 wide then needs a picture of 220 that starts 10 further left.
    const TGuideEdges border{tr.left(), tr.top(), layers.highLight.Width() - 1 - tr.right(),
                             layers.highLight.Height() - 1 - tr.bottom()};
    TGuideRect r{ga.X + h.X - border.Left, ga.Y + h.Y - border.Top, h.Width + border.Left + border.Right,
                 h.Height + border.Top + border.Bottom};
    layers.highLightRect = ToQRect(AddEdges(r, look.HighLightStyle.ExtendRect));
  }
  // Keeps the lower 24 bits, so whatever the configured value holds in its top byte takes no part
  // in the key colour.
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
  // A style size of 0 keeps the picture's own extent in that direction, so a style may fix the
  // width alone. The content rectangle below is read after the resize and so describes the box as
  // it will be drawn.
  if (!box.IsEmpty() && (look.MessageStyle.Width > 0 || look.MessageStyle.Height > 0))
    box.SetSize(look.MessageStyle.Width > 0 ? look.MessageStyle.Width : box.Width(),
                look.MessageStyle.Height > 0 ? look.MessageStyle.Height : box.Height());
  const TGuideRect boxContent = ToGuideRect(box.TextRect());
  const TGuideRect content = AddEdges(boxContent, look.MessageStyle.Margins);
  TGuideRect target = h;
  // The pointer margins widen the aim only while a step is current; otherwise the bare highlight
  // is used.
  if (CurrentStep()) target = AddEdges(target, look.PointerStyle.Margins);
  const TQtGuidePicture* pointer = QtPicture(Picture(kPointer));
  const QRect pointerContent = pointer ? pointer->Layer().TextRect() : QRect();
  // The pointer is placed knowing only the size of the box content, because the position of the
  // box is in turn derived from the pointer.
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
    // Scroll parts already received their bounds from the layout, so placing them in a container
    // would undo that.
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
    // Scroll parts are drawn at the size of one state of their picture, the other buttons at the
    // size their style asks for. Bounds are relative to the guide area, so its corner is added.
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

// The base class paints first even while the overlay is hidden; the image is composed only for a
// visible window. The actual drawing happens later in paintEvent, which update requests.
void TFunNavigation::Paint() {
  TGuideCore::Paint();
  if (!isVisible()) return;
  ComposeFrame();
  // The mouse passes where nothing is drawn; an all-transparent frame keeps one pixel.
  QRegion region = OpaqueRegion(frame_);
  if (region.isEmpty()) region = QRegion(0, 0, 1, 1);
  // Compared first, so the window shape is set only when it differs from the last one.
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
    // A press that hits nothing of the guide is turned into an activation of the target. It is
    // posted, not called, so windows are raised and focused only after this event has been
    // finished. Exceptions are caught here because they must not travel through Qt's event
    // dispatch.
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

// Turns the wheel over the overlay into single message lines: a delta of -120 scrolls one line
// forward, +120 one line back, and a larger delta still moves one line. A purely horizontal turn
// scrolls nothing but is consumed too. Other events pass on untouched.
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
  if (msg == WM_MENUITEM_DESTROYING) {
    // The item is going: it leaves its notification list and closes its pop-up itself, so
    // it is only forgotten here (unregistering now would change the list it is walking).
    if (auto* item = reinterpret_cast<TTvMenuItem*>(wParam)) {
      // Reads the item's title, so this message has to be handled while the item still exists.
      Log("菜单" + item->Title() + "被释放!");
      // Only the item currently held is forgotten; a late notice from an earlier one must not drop
      // its successor.
      if (item == menuItem_) menuItem_ = nullptr;
    }
    return 0;
  }
  return win::DefWindowProc(hwnd, msg, wParam, lParam);
}

// The value 1 comes from a press beside the guide's parts: it also gives the target the keyboard
// focus, or stops the guide when there is no target. Other values only bring a window to the
// front, the main frame's if no target is set.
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

// ---- finding the target ----
bool TFunNavigation::HighlightPath(const std::string& findPath) {
  QWidget* control = FindControlByPath(findPath);
  if (!control) return false;
  HighlightControl(control);
  return true;
}

// Works on the control of the last HighlightControl, so the control must be found before its menu
// path; without one the rectangle is empty. A pop-up left from an earlier call is closed first. An
// error is recorded but does not by itself end the call: only a result without width gives the
// empty rectangle.
TGuideRect TFunNavigation::ResolveMenuPath(TStepsCfg& step) {
  CloseMenuPopup();
  QWidget* control = found_;
  if (!control) return {};
  const TMenuPathResult r = ResolveMenuPathIn(control, step.MenuPath);
  if (!r.Error.empty()) Record(r.Error);
  if (r.Popped) {
    menuItem_ = r.Popped;
    // Asks the item to report its destruction to this window, which lets HandleMessage clear
    // menuItem_ before the pointer goes stale.
    menuItem_->AddNotifyHandle(Handle());
  }
  if (r.Rect.width() <= 0) return {};
  const TGuideRect& area = GuideArea();
  const QPoint p = control->mapToGlobal(r.Rect.topLeft()) - OverlayOrigin() - QPoint(area.X, area.Y);
  return TGuideRect{p.x() + 1, p.y() + 1, r.Rect.width(), r.Rect.height()};
}

void TFunNavigation::CloseMenuPopup() {
  TTvMenuItem* item = menuItem_;
  if (!item) return;
  // The member is cleared and the notification withdrawn before the pop-up closes, so anything
  // that closing it sets off finds no item here and cannot close it twice.
  menuItem_ = nullptr;
  item->RemoveNotifyHandle(Handle());
  item->ClosePopupPanel();
}

// A step has two ways to name its target: with "IsAgent" equal to "1" the form's window handle
// counts and the path is ignored, otherwise the path is searched under the agent filter. Both end
// in HighlightControl, and false means nothing was highlighted by this call.
bool TFunNavigationEx::SearchControl(TStepsCfg& step) {
  if (brantle::ReadParamValue(step.ShowParams, "IsAgent") == "1") {
    // The assistant names its form by the form's window handle; a handle of no live form
    // finds nothing. "AgentHandle" is not used.
    const std::string id = brantle::ReadParamValue(step.ShowParams, "AgentForm");
    win::HWND handle = 0;
    const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), handle);
    // The whole text must be a number: an empty text, "12a", an overflowing value and 0 are all
    // refused.
    if (ec != std::errc() || end != id.data() + id.size() || handle == 0) return false;
    QWidget* form = win::WidgetOf(handle);
    if (!form) return false;
    HighlightControl(form);
    return true;
  }
  const TNavAgentFilter filter = GetAgentFilter();
  const std::string params = step.ShowParams;
  // Without a filter the condition always holds. A filter that is set receives the step's
  // parameters but not the control, so its answer cannot single out one of several matches.
  QWidget* control = FindControlByPath(step.FindPath, [&](QWidget*) { return !filter || filter(params); });
  if (!control) return false;
  HighlightControl(control);
  return true;
}

// ---- following the target ----
void TFunNavigation::RequestTracking(int flags) {
  // Requests add up, and each start sets the timer back to its full interval. With 50 ms, moves at
  // 0, 20 and 40 ms lead to one tick at about 90 ms that handles them together, so dragging the
  // target does not recompose the frame at each step.
  trackFlags_ |= flags;
  tracking_.start(trackingInterval_);
}

void TFunNavigation::OnTargetChanging(bool stateChange) {
  try {
    if (!IsActive() || !target_) return;
    int flags = 0;
    // Compares the place measured now with the one the guide was laid out for; only a difference
    // calls for attaching again.
    if (TargetArea() != GuideArea()) flags |= kReattachRequest;
    if (!TargetCovered()) {
      // The target lies directly below the overlay.
      if (isVisible()) raise();
    } else if (trackFlags_ != kTrackingBusy) {
      flags |= kReshowRequest;
    }
    flags |= kCheckRequest;
    // A minimise or restore places the target anew.
    if (stateChange) flags |= kReattachRequest;
    RequestTracking(flags);
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("TFunNavigation.TargetChanging err :") + e.what());
  }
}

// The program came to the front or left it; the check in TrackingTick then decides whether the
// overlay is shown or hidden.
void TFunNavigation::OnApplicationState() {
  if (target_) RequestTracking(kCheckRequest);
}

bool TFunNavigation::ApplicationMinimised() const {
  QWidget* main = win::WidgetOf(brantle::GetMainFrameHandle());
  // Without a main frame widget the target's own window stands for the program.
  if (!main && target_) main = target_->window();
  return main && main->isMinimized();
}

bool TFunNavigation::TargetCovered() const {
  // Only the program's own windows can be seen; a corner that shows none of them, or one of
  // them, leaves the target uncovered. So the target is never covered here.
  const TGuideRect& a = GuideArea();
  const QPoint origin = OverlayOrigin();
  // The test points lie 2 pixels inside the corners. An area of 400 by 300 at (0, 0) is tested at
  // (2, 2), (398, 2), (2, 298) and (398, 298).
  const QPoint corners[4] = {{a.X + 2, a.Y + 2},
                             {a.X + a.Width - 2, a.Y + 2},
                             {a.X + 2, a.Y + a.Height - 2},
                             {a.X + a.Width - 2, a.Y + a.Height - 2}};
  for (const QPoint& c : corners) {
    QWidget* w = QApplication::topLevelAt(origin + c);
    if (!w || w == this || (target_ && w == target_->window()) || w->isWindow()) return false;
  }
  return true;
}

// The answer tells TrackingTick whether the request is settled: an inactive guide counts as
// settled, while a minimised program or a trigger switch that does not fire answers false, and the
// tick tries again later. A lost target stops the guide.
bool TFunNavigation::ReShow() {
  if (!target_) {
    Stop();
    return false;
  }
  if (!IsActive()) return true;
  if (ApplicationMinimised() || (!FirstShow() && !TriggerSwitch().Fire())) return false;
  // The switch is marked busy while the guide itself shows, raises and activates windows, and is
  // released after painting.
  TriggerSwitch().SetBusy(true);
  ShowOverlay();
  raise();
  FocusTarget();
  Paint();
  TriggerSwitch().SetBusy(false);
  // The first-show state ends only once the target's window really is active; until then further
  // calls still pass without the trigger switch. target_ is tested again because activating
  // windows can run other code.
  if (target_ && QApplication::activeWindow() == target_->window()) SetFirstShow(false);
  return true;
}

// Works as a one-shot: the timer stops first and runs again only if something asks for it.
// Requests are served in a fixed order, reshow, check, reattach, so that the final Paint uses the
// area measured last.
void TFunNavigation::TrackingTick() {
  tracking_.stop();
  // Without a target there is nothing to follow (the desktop has no icon view to watch).
  if (!target_) return;
  try {
    trackFlags_ |= kTrackingBusy;
    if (trackFlags_ & kReshowRequest) {
      // On failure the request flag stays set and the timer is started again, which repeats the
      // attempt one interval later.
      if (ReShow())
        trackFlags_ &= ~kReshowRequest;
      else
        tracking_.start(trackingInterval_);
    }
    if (trackFlags_ & kCheckRequest) {
      trackFlags_ &= ~kCheckRequest;
      if (IsActive()) {
        QWidget* active = QApplication::activeWindow();
        const bool formActive = active && active != this && active->isVisible();
        if (formActive && TargetCovered())
          ReShow();
        else if (ApplicationMinimised())
          HideOverlay();
        else if (!isVisible() && formActive)
          ReShow();
      }
    }
    // The target is tested again, since the steps above may have lost it. Setting the same target
    // measures its area and renews the filter and the connection.
    if ((trackFlags_ & kReattachRequest) && target_) {
      trackFlags_ &= ~kReattachRequest;
      SetTarget(target_);
      Paint();
    }
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("TFunNavigation.TrackingTick err :") + e.what());
  }
  // Stands after the catch, so an exception cannot leave the tick marked as running.
  trackFlags_ &= ~kTrackingBusy;
}

// ---- the probe ----
TGuideProbeWindow* TFunNavigation::ProbeWindow() { return ProbeShared().window.data(); }

std::string TFunNavigation::HotKeyText() const {
  return hotKeyIndex_ >= 0 ? kProbeHotKeys[hotKeyIndex_] : std::string();
}

// The first text logged creates the probe window, unless the guide is being destroyed.
void TFunNavigation::ProbeLog(const std::string& text) {
  if (destroying_) return;
  if (TGuideProbeWindow* w = EnsureProbeWindow()) w->AppendLog(text);
}

// The first guide that needs the window creates it and becomes its owner; later guides receive the
// same one. The window is stored before the hot key is registered, because that registration logs,
// and a log text coming back here must find the window and not create a second.
TGuideProbeWindow* TFunNavigation::EnsureProbeWindow() {
  TProbeShared& probe = ProbeShared();
  if (probe.window) return probe.window;
  if (destroying_) return nullptr;
  probe.window = new TGuideProbeWindow;
  probe.owner = this;
  BindProbeWindow();
  RegisterHotKey();
  return probe.window;
}

void TFunNavigation::BindProbeWindow() {
  TGuideProbeWindow* w = ProbeWindow();
  if (!w) return;
  // The window can outlive a guide that does not own it, so its callbacks hold a guarded pointer
  // and do nothing once the guide is gone. The guide that bound last receives the commands.
  QPointer<TFunNavigation> self(this);
  w->OnCommand = [self](int command) {
    if (self) self->RunProbeCommand(command);
  };
  w->OnProbeKey = [self] {
    if (self) self->ShowProbeResult();
  };
}

// Deletes the shortcut, gives back the keys taken in this guide's name and sets the index to -1,
// which means no hot key. Calling it without a key is harmless, as the destructor may do.
void TFunNavigation::ReleaseHotKey() {
  delete hotKey_.data();
  hotKey_ = nullptr;
  ReleaseProbeHotKeys(this);
  hotKeyIndex_ = -1;
}

// Gives up its own key, then tries the list from the start and keeps the first one it can take. If
// entries 0 and 1 are refused, hotKeyIndex_ becomes 2; if all five are, it stays -1.
void TFunNavigation::RegisterHotKey() {
  ReleaseHotKey();
  for (int i = 0; i < 5; ++i) {
    if (!TakeProbeHotKey(i, this)) continue;
    hotKeyIndex_ = i;
    // The application-wide context is required: the overlay never takes the focus, so a shortcut
    // bound to its own window would not fire.
    hotKey_ = new QShortcut(QKeySequence(QString::fromLatin1(kProbeHotKeys[i])), this, this,
                            [this] { ShowProbeResult(); }, Qt::ApplicationShortcut);
    Log(std::string("注册热键") + kProbeHotKeys[i] + "成功！");
    return;
  }
}

bool TFunNavigation::LoadGuide(const std::string& folder, const std::string& fileName) {
  const bool ok = TGuideCore::LoadGuide(folder, fileName);
  if (brantle::IsDebug()) {
    // A window created by the call below is already bound and has its key. One that existed before
    // may be bound to another guide, so this guide binds itself to it and registers a key if it
    // has none.
    const bool made = ProbeWindow() == nullptr;
    if (EnsureProbeWindow() && !made) {
      BindProbeWindow();
      if (hotKeyIndex_ < 0) RegisterHotKey();
    }
  }
  return ok;
}

void TFunNavigation::ProbeControlAtCursor(std::string& classPath, std::string& findPath, std::string& namePath,
                                          std::string& menuPath) {
  // Cleared at the start, so that a cursor over none of the program's windows leaves four empty
  // strings and no old values.
  classPath.clear();
  findPath.clear();
  namePath.clear();
  menuPath.clear();
  // A cursor function, when set, replaces the real mouse position.
  const QPoint at = cursor_ ? cursor_() : QCursor::pos();
  QWidget* w = WidgetUnder(at);
  if (!w) return;
  const TProbeResult r = ProbeWidget(w, at);
  classPath = r.ClassPath;
  findPath = r.FindPath;
  namePath = r.NamePath;
  menuPath = r.MenuPath;
}

void TFunNavigation::ShowProbeResult() {
  try {
    std::string classPath, findPath, namePath, menuPath;
    // Probed before the window is shown, since the probe window could otherwise appear under the
    // cursor and be probed itself.
    ProbeControlAtCursor(classPath, findPath, namePath, menuPath);
    TGuideProbeWindow* w = ProbeWindow();
    if (!w) {
      w = EnsureProbeWindow();
    } else {
      RegisterHotKey();
      BindProbeWindow();
    }
    if (!w) return;
    // Builds the text in the form of attributes, FindPath="..." followed by MenuPath="..." only
    // when a menu entry was hit.
    std::string text = "FindPath=\"" + findPath + "\" ";
    if (!menuPath.empty()) text += "MenuPath=\"" + menuPath + "\" ";
    w->SetResult(namePath, classPath, text);
    w->show();
    w->raise();
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("TFunNavigation.ShowProbeResult err :") + e.what());
  }
}

void TFunNavigation::RunProbeCommand(int command) {
  try {
    switch (command) {
      case TGuideProbeWindow::kReload: {
        const std::string file = GuideFile().FilePath();
        if (file.empty()) {
          Log("当前没有可加载的向导文件");
          return;
        }
        // File and folder are copied into locals before loading, so the load cannot change its own
        // arguments.
        const std::string folder = GuideFile().Folder();
        LoadGuide(folder, file);
        Log("引导配置文件：" + file + "已重新加载");
        Start();
        return;
      }
      case TGuideProbeWindow::kDeleteHistory: {
        const std::string path = GuideFile().HistoryPath();
        std::error_code ec;
        // The overload with an error code reports failure without throwing. A history file that
        // does not exist takes the failure branch as well.
        if (win::FileExists(path) && std::filesystem::remove(path, ec) && !ec)
          Log("已清除历史文件:" + path);
        else
          Log("当前历史文件为:[" + path + "] 清除失败！");
        return;
      }
      case TGuideProbeWindow::kClearLog:
        if (TGuideProbeWindow* w = ProbeWindow()) w->ClearLog();
        return;
      case TGuideProbeWindow::kCopyFindPath:
        if (TGuideProbeWindow* w = ProbeWindow()) w->CopyFindPath();
        return;
      default:
        return;
    }
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("TFunNavigation.ProbeCommand err :") + e.what());
  }
}

}  // namespace corvell
