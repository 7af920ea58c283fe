#pragma once
// The window of the progress ring and the drawing of one frame. The window has no
// border, stays on top, is a tool window with a translucent background and never takes
// the focus; it shows the last frame its painter handed it, pixel alpha included.
#include <QImage>
#include <QWidget>

#include "forms/progresscake.h"

namespace corvell::cloud {

class TfrmProgressCake : public QWidget {
 public:
  static constexpr int kWidth = 500;
  static constexpr int kHeight = 300;

  // Hidden, kWidth x kHeight, centred on the available screen area; painter may be null.
  explicit TfrmProgressCake(TProgressCake* painter);
  ~TfrmProgressCake() override;

  // The frame shown from now on.
  void SetFrame(QImage frame);
  const QImage& Frame() const { return frame_; }
  // Places the window in the middle of its screen's available area.
  void CentreOnScreen();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  friend class TProgressCake;
  TProgressCake* painter_;
  QImage frame_;
};

// One frame of the ring for a window of width x height: a premultiplied ARGB image,
// transparent outside the ring, its knobs, the percent text and the caption.
QImage RenderProgressCake(const TProgressCake& cake, int width, int height);

}  // namespace corvell::cloud
