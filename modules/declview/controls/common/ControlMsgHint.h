#pragma once
// The error balloon of the in-house controls: a frameless, translucent tool-tip window that
// is never focused nor activated, with a light box, the message in red wrapped to the box
// width and a small arrow pointing at its control, below the control or above it. It is
// owned by its control and goes with it.
//
// The balloon is drawn into an ARGB32 image (BalloonImage) that the window paints as it is;
// per-pixel transparency on screen needs a compositor. Its window takes two messages through
// its layer handle: CM_SHOWBALLOON shows it at its final place, CM_REPLACEBALLOON (WParam:
// the control's handle) moves it after the control moved.
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <string>
#include <string_view>

#include "controls/common/BalloonLayout.h"
#include "win/window.h"

class QTimer;

namespace dunmere {

inline constexpr win::UINT CM_SHOWBALLOON = 0x8001;
inline constexpr win::UINT CM_REPLACEBALLOON = 0x8002;

// The font of the balloon's text: "微软雅黑", regular, the given size in pixels.
QFont BalloonFont(uint32_t pixelSize);
// h: the rounded-up height of a line of text in the font.
int32_t BalloonLineHeight(const QFont& font);
// The width of a text drawn on one line in the font.
TMeasureText BalloonMeasure(const QFont& font);

// The balloon drawn into a new, fully transparent ARGB32 image of the layout's width and
// height: the rounded box (radius 6) and the arrow in the background colour, each line as a
// text path in its line rectangle in the text colour. Smoothing on; no outline.
QImage RenderBalloonImage(const TBalloonLayout& layout, const TBalloonStyle& style,
                          const QFont& font);

class TPostionCheckThread;

class TControlMsgHint : public QWidget {
  Q_OBJECT

 public:
  // The balloon of `owner` (which deletes it with itself), hidden, with the style defaults.
  explicit TControlMsgHint(QWidget* owner);
  ~TControlMsgHint() override;

  uint32_t FoneSize() const { return style_.FoneSize; }
  void SetFoneSize(uint32_t value) { style_.FoneSize = value; }
  TColor FontColor() const { return style_.FontColor; }
  void SetFontColor(TColor value) { style_.FontColor = value; }
  TColor BKColor() const { return style_.BKColor; }
  void SetBKColor(TColor value) { style_.BKColor = value; }

  // Lays out and draws the balloon for the control's screen rectangle and the message
  // (UTF-8), puts it at its first place and posts CM_SHOWBALLOON to itself. offsets: the
  // high byte is the gap between control and arrow tip, the low byte the shift to the left.
  // The balloon's width never shrinks: it is the larger of the rectangle's and its own.
  void ShowHint(const win::TRect& target, std::string_view text, bool follow, uint16_t offsets);
  // As ShowHint for the control of a window handle (its widget's screen rectangle), with a
  // position follower that moves the balloon when the control moves (started with follow).
  void ShowHintFollowing(std::string_view text, win::HWND target, bool follow, uint16_t offsets);

  // The window's layer handle, with the balloon's messages bound.
  win::HWND Handle();

  const TBalloonStyle& Style() const { return style_; }
  const TBalloonLayout& Layout() const { return layout_; }
  const QImage& BalloonImage() const { return image_; }
  const win::TRect& TargetRect() const { return target_; }
  TPostionCheckThread* PositionThread() const { return thread_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  win::LRESULT Dispatch(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
  void ShowAtFinalPlace();
  void Replace(win::HWND target);
  int32_t ScreenHeight() const;

  std::string text_;
  TBalloonStyle style_;
  TBalloonLayout layout_;
  win::TRect target_;
  bool follow_ = false;
  uint8_t gap_ = 0;
  uint8_t shift_ = 0;
  QImage image_;
  QPointer<TPostionCheckThread> thread_;
  win::HWND boundHandle_ = 0;
};

// The follower of a balloon's control. A widget's geometry can only be read on the GUI
// thread, so this is a 100 ms timer there: while the control is disabled nothing moves;
// while its screen rectangle is the last one seen nothing happens; else CM_REPLACEBALLOON
// (WParam: the control's handle) is sent to the balloon and the rectangle remembered. It
// stops for good when either window is gone; it goes with its balloon.
class TPostionCheckThread : public QObject {
  Q_OBJECT

 public:
  TPostionCheckThread(win::HWND balloon, win::HWND target, QObject* parent);
  ~TPostionCheckThread() override;

  void Start();
  void Terminate();
  bool Running() const;
  bool Terminated() const { return terminated_; }

 private:
  void Check();

  win::HWND balloon_;
  win::HWND target_;
  win::TRect last_;
  QTimer* timer_;
  bool terminated_ = false;
};

// A control's screen rectangle (its frame on screen), or an empty rectangle for nullptr.
win::TRect ScreenRectOf(const QWidget* widget);

}  // namespace dunmere
