#pragma once
// The step guide's overlay window: a frameless, never activated tool window over the whole
// screen that holds the guide (TGuideCore) and attaches to its target form.
//
// A guide made with an owner is a window of that owner and ends with it; AddRef and Release
// count nothing. A guide made without an owner is freed by its last Release.
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

#include "brantle/gdipimage.h"

#include "guide/guidecore.h"
#include "guide/guidelayout.h"
#include "win/window.h"

namespace corvell {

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

  explicit TFunNavigation(QWidget* owner = nullptr);
  ~TFunNavigation() override;

  // ---- IInterface ----
  sorrel::HRESULT QueryInterface(const sorrel::TGUID& iid, void** object) noexcept override;
  int32_t AddRef() noexcept override;
  int32_t Release() noexcept override;

  // ---- the parts of IFunctionNavInterface that need the window ----
  // Remembers the target, takes its frame (in overlay coordinates) as the guide area and
  // follows its destruction (the guide then detaches and stops). nullptr detaches.
  void SetTarget(QWidget* control) override;
  // A left press and release, delivered in-process to the widget under the centre of the
  // highlighted area; pending events then run. The cursor is not moved.
  void ClickTarget() override;
  void StartOn(QWidget* control) override;
  void HighlightControl(QWidget* control) override;
  // Target: the control, else the main window.
  void ShowCustom(QWidget* control) override;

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
  // The tracking timer's tick (following the target comes later): the timer stops.
  virtual void TrackingTick() { tracking_.stop(); }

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

// The assistant's variant: the same overlay, also answering IFunctionNavInterfaceEx.
class TFunNavigationEx : public TFunNavigation {
  Q_OBJECT

 public:
  using TFunNavigation::TFunNavigation;

 protected:
  bool AnswersEx() const override { return true; }
};

}  // namespace corvell
