#pragma once
// The step guide's overlay window: a frameless, never activated tool window over the whole
// screen that holds the guide (TGuideCore) and attaches to its target form.
//
// A guide made with an owner is a window of that owner and ends with it; AddRef and Release
// count nothing. A guide made without an owner is freed by its last Release.
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "guide/guidecore.h"
#include "win/window.h"

namespace corvell {

// A layer or button picture.
class TQtGuidePicture : public TGuidePicture {
 public:
  explicit TQtGuidePicture(QImage image) : image_(std::move(image)) {}
  int Width() const override { return image_.width(); }
  int Height() const override { return image_.height(); }
  const QImage& Image() const { return image_; }

 private:
  QImage image_;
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
  // Composes the frame in memory (the mask with its hole and the highlight frame) and
  // repaints the overlay with it.
  void Paint() override;

 private:
  win::LRESULT HandleMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
  void OnActivateRequest(win::WPARAM how);
  void OnTargetDestroyed();
  // The target's frame in overlay coordinates.
  TGuideRect TargetArea() const;
  QPoint OverlayOrigin() const;

  QPointer<QWidget> target_;
  QPointer<QWidget> found_;
  QMetaObject::Connection targetDestroyed_;
  QTimer tracking_;
  QTimer scroll_;
  bool owned_;
  int refs_ = 0;
  win::HWND handle_ = 0;
  QImage frame_;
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
