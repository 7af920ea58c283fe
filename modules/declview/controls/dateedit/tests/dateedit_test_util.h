#pragma once
// Helpers of the date edit's widget tests.
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWidget>

#include <functional>

namespace dunmere::test {

inline bool WaitFor(const std::function<bool()>& condition, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!condition()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// A left click (press and release) at a point of the widget.
inline void ClickAt(QWidget* w, QPoint p) {
  const QPointF local(p), global(w->mapToGlobal(p));
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

inline void MoveTo(QWidget* w, QPoint p) {
  const QPointF local(p), global(w->mapToGlobal(p));
  QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &move);
}

inline uint32_t Rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; }

// A colour value $00BBGGRR as the 0xRRGGBB a QImage pixel gives.
constexpr uint32_t Px(uint32_t bgr) {
  return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}

}  // namespace dunmere::test
