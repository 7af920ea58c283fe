#pragma once
// The step guide's overlay window: a frameless, never activated tool window over the whole
// screen that holds the guide (TGuideCore) and attaches to its target form.
//
// A guide made with an owner is a window of that owner and ends with it; AddRef and Release
// count nothing. A guide made without an owner is freed by its last Release.
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QShortcut>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "brantle/gdipimage.h"

#include "guide/guidecore.h"
#include "guide/guidelayout.h"
#include "guide/triggerswitch.h"
#include "win/window.h"

namespace corvell {

class TGuideProbeWindow;
class TTvMenuItem;

// A layer or button picture, kept as loaded for as long as its path stays: each frame works on
// copies of it.
class TQtGuidePicture : public TGuidePicture {
 public:
  explicit TQtGuidePicture(QImage image) : image_(std::move(image)) { layer_.LoadFromImage(image_); }
  int Width() const override { return image_.width(); }
  int Height() const override { return image_.height(); }
  const QImage& Image() const { return image_; }
  // The picture with its content rectangle.
  const brantle::TGdipImage& Layer() const { return layer_; }

 private:
  QImage image_;
  brantle::TGdipImage layer_;
};

class TFunNavigation : public QWidget, public TGuideCore {
  Q_OBJECT

 public:
  // Posted to the overlay by a press outside all buttons (parameter 1): the application
  // comes to the front and the target gets the focus; without a target the guide stops.
  static constexpr win::UINT kActivateMsg = win::WM_USER + 101;
  // The tracking timer's requests, and its busy flag while a tick runs.
  static constexpr int kReshowRequest = 2;
  static constexpr int kCheckRequest = 4;
  static constexpr int kReattachRequest = 8;
  static constexpr int kTrackingBusy = 256;

  explicit TFunNavigation(QWidget* owner = nullptr);
  ~TFunNavigation() override;

  // ---- IInterface ----
  sorrel::HRESULT QueryInterface(const sorrel::TGUID& iid, void** object) noexcept override;
  int32_t AddRef() noexcept override;
  int32_t Release() noexcept override;

  // ---- the parts of IFunctionNavInterface that need the window ----
  // Remembers the target, takes its frame (in overlay coordinates) as the guide area,
  // follows its destruction (the guide then detaches and stops), its moves, resizes and
  // state changes, and becomes a window of the target's window. nullptr detaches.
  void SetTarget(QWidget* control) override;
  // A left press and release, delivered in-process to the widget under the centre of the
  // highlighted area; pending events then run. The cursor is not moved.
  void ClickTarget() override;
  void StartOn(QWidget* control) override;
  void HighlightControl(QWidget* control) override;
  // Target: the control, else the main window.
  void ShowCustom(QWidget* control) override;
  // The control a path of names points at (form, then controls) is highlighted.
  bool HighlightPath(const std::string& findPath) override;
  // Loads; in debug mode the probe window is then made (or bound to this guide).
  bool LoadGuide(const std::string& folder, const std::string& fileName) override;
  // The names that lead to the widget under the cursor (the overlay left out).
  void ProbeControlAtCursor(std::string& classPath, std::string& findPath, std::string& namePath,
                            std::string& menuPath) override;

  // ---- following the target ----
  // A tick of the tracking timer: pending re-show, check and re-attach.
  void TrackingTick();
  // The interval with which following the target starts the timer (50 ms).
  void SetTrackingInterval(int ms) { trackingInterval_ = ms; }
  int TrackingFlags() const { return trackFlags_; }
  // Re-shows the overlay when it may come to the front: true when nothing was left to do.
  bool ReShow();
  // Whether other windows of the program cover the target at all four corners.
  bool TargetCovered() const;

  // ---- the probe ----
  // Probes the control under the cursor and shows the result in the probe window.
  void ShowProbeResult();
  // Runs a probe window command (1 reload, 2 delete history, 3 clear log, 4 copy).
  void RunProbeCommand(int command);
  // Where the cursor is (the pointer's screen position unless replaced).
  void SetCursorSource(std::function<QPoint()> source) { cursor_ = std::move(source); }
  // The process's probe window; nullptr until a guide needs it.
  static TGuideProbeWindow* ProbeWindow();
  // The hot-key text this guide holds (empty when none) and its id (0 when none).
  std::string HotKeyText() const;
  int HotKeyId() const { return hotKeyIndex_ + 1; }
  QShortcut* HotKey() const { return hotKey_; }
  // The menu item whose pop-up this guide opened.
  TTvMenuItem* OpenedMenuItem() const { return menuItem_; }

  QWidget* Target() const { return target_; }
  QWidget* FoundControl() const { return found_; }
  win::HWND Handle();
  QTimer& TrackingTimer() { return tracking_; }
  QTimer& ScrollTimer() { return scroll_; }
  // The widget under a point of the screen, the overlay left out; nullptr when none.
  QWidget* WidgetUnder(const QPoint& global) const;
  // The last composed frame (the overlay's size).
  const QImage& Frame() const { return frame_; }
  // How often a picture file was loaded (pictures are loaded again only when a path changes).
  int PictureLoads(const std::string& path) const;
  int PictureLoads() const { return loadCount_; }
  // The wrapped title lines of the current layout.
  const std::vector<QString>& TitleLines() const { return titleLines_; }
  // The rectangles of the current layout (guide-area coordinates) and the message box.
  const TMessageLayout& MessageLayout() const { return layout_; }
  const TGuideRect& MessageBoxRect() const { return boxRect_; }
  const TPointerPlacement& PointerPlacement() const { return pointer_; }
  // Composes one frame into Frame() (the layout rebuilt when marked, the buttons placed),
  // without touching the window.
  void ComposeFrame();

 protected:
  // Interfaces answered besides IInterface and IFunctionNavInterface.
  virtual bool AnswersEx() const { return false; }
  bool HasTarget() const override { return target_ != nullptr; }
  void ReattachTarget() override { SetTarget(target_); }
  void DetachTarget() override { SetTarget(nullptr); }
  void ShowOverlay() override;
  void HideOverlay() override { hide(); }
  void FocusTarget() override;
  std::shared_ptr<TGuidePicture> LoadPicture(const std::string& path) override;
  TGuideRect WorkArea() override;
  void StartTracking(int intervalMs) override { tracking_.start(intervalMs); }
  void StopTracking() override { tracking_.stop(); }
  void ForgetFoundControl() override { found_ = nullptr; }
  TGuideRect ResolveMenuPath(TStepsCfg& step) override;
  // Unregisters from the menu item whose pop-up the guide opened and closes that pop-up.
  void CloseMenuPopup() override;

  void StartRepeatTimer(int intervalMs) override { scroll_.start(intervalMs); }
  void StopRepeatTimer() override { scroll_.stop(); }
  bool RepeatTimerRunning() const override { return scroll_.isActive(); }
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // The mouse wheel, taken application-wide while the overlay shows and is under the cursor.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  // While the overlay shows: composes the frame in memory, sets the window's mask to the
  // pixels whose alpha is above 0 (so the mouse passes through the transparent rest, the hole
  // included) and repaints the overlay with it.
  void Paint() override;

 private:
  win::LRESULT HandleMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
  void OnActivateRequest(win::WPARAM how);
  void OnTargetDestroyed();
  // A move, resize or state change of the target.
  void OnTargetChanging(bool stateChange);
  void OnApplicationState();
  void RequestTracking(int flags);
  // The main window (the target's window without one) is minimised.
  bool ApplicationMinimised() const;
  // The overlay becomes a window of the target's window.
  void ApplyOwner();
  // The probe window, made on first need (this guide owns it then and takes a hot key).
  TGuideProbeWindow* EnsureProbeWindow();
  // The probe window's buttons and F5 act on this guide.
  void BindProbeWindow();
  void RegisterHotKey();
  void ReleaseHotKey();
  void ProbeLog(const std::string& text);
  // The target's frame in overlay coordinates.
  TGuideRect TargetArea() const;
  QPoint OverlayOrigin() const;
  // Wraps title and message, lays out the box and places the scroll parts.
  void RebuildLayout(const TGuideRect& content);
  // Moves the layout with its content rectangle.
  void MoveLayout(int dx, int dy);

  QPointer<QWidget> target_;
  QPointer<QWidget> found_;
  QMetaObject::Connection targetDestroyed_;
  QObject* targetHook_ = nullptr;
  int trackFlags_ = 0;
  int trackingInterval_ = 50;
  TTvMenuItem* menuItem_ = nullptr;
  QPointer<QShortcut> hotKey_;
  int hotKeyIndex_ = -1;
  std::function<QPoint()> cursor_;
  bool destroying_ = false;
  QTimer tracking_;
  QTimer scroll_;
  bool owned_;
  int refs_ = 0;
  win::HWND handle_ = 0;
  QImage frame_;
  QRegion maskRegion_;
  bool maskSet_ = false;
  std::map<std::string, int> loads_;
  int loadCount_ = 0;
  // The mask picture at the guide area's size, kept while picture and size stay.
  QImage scaledMask_;
  const TGuidePicture* scaledMaskOf_ = nullptr;
  std::vector<QString> titleLines_;
  TMessageLayout layout_;
  TGuideRect layoutContent_;
  TGuideRect boxRect_;
  TPointerPlacement pointer_;
};

// The assistant's variant: the same overlay, also answering IFunctionNavInterfaceEx. Its
// steps may name the assistant's form ("IsAgent=1;AgentForm=<the form's window handle>" in
// ShowParams), and a control found by path counts only when the agent filter takes the
// step's ShowParams.
class TFunNavigationEx : public TFunNavigation {
  Q_OBJECT

 public:
  using TFunNavigation::TFunNavigation;

 protected:
  bool AnswersEx() const override { return true; }
  bool SearchControl(TStepsCfg& step) override;
};

}  // namespace corvell
