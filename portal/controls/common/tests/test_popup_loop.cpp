// The pop-up loop, offscreen: loops of the two kinds the controls use (presses end it; moves
// end it too and the windows are left alone) nest inside each other, and only the
// innermost acts on input.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

#include "common/PopupLoop.h"

namespace corvell {
namespace {

// Counts the presses, moves and focus gains it gets.
class Recorder : public QWidget {
 public:
  using QWidget::QWidget;
  int presses = 0;
  int moves = 0;
  int focusIns = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++presses; }
  void mouseMoveEvent(QMouseEvent*) override { ++moves; }
  void focusInEvent(QFocusEvent*) override { ++focusIns; }
};

void Send(QWidget* w, QEvent::Type type) {
  const QPoint p(5, 5);
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, button, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

TPopupLoopOptions MoveEndsOptions() {
  TPopupLoopOptions o;
  o.focusDrop = TPopupLoopOptions::TFocusDrop::kLosses;
  o.inputAt = TPopupLoopOptions::TInputAt::kWidgets;
  o.endOnMoveOutside = true;
  return o;
}

struct PopupLoopNesting : ::testing::Test {
  PopupLoopNesting() {
    form.resize(400, 300);
    outerPanel = new QWidget(&form);
    outerPanel->setGeometry(0, 0, 100, 100);
    innerPanel = new QWidget(&form);
    innerPanel->setGeometry(150, 0, 100, 100);
    other = new Recorder(&form);
    other->setGeometry(300, 200, 50, 50);
    other->setMouseTracking(true);  // moves without buttons reach it
    form.show();
    // Keeps a broken test from hanging: hiding the panels ends every loop.
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [this] {
      ADD_FAILURE() << "a loop was still running after 5 s";
      innerPanel->hide();
      outerPanel->hide();
    });
    watchdog.start(5000);
  }
  void Later(std::function<void()> f) { QTimer::singleShot(0, &context, std::move(f)); }

  QWidget form;
  QWidget* outerPanel = nullptr;
  QWidget* innerPanel = nullptr;
  Recorder* other = nullptr;
  QObject context;
  QTimer watchdog;
};

TEST_F(PopupLoopNesting, APressLoopInsideAMoveLoopActsAloneAndHandsThePressOut) {
  TPopupLoop outer(outerPanel, MoveEndsOptions());
  int depth = 0;
  bool innerEndedByMove = true, outerEndedInside = true, innerEnded = false;
  Later([&] {
    TPopupLoop inner(innerPanel);
    Later([&] {
      depth = TPopupLoop::Depth();
      Send(other, QEvent::MouseMove);  // the outer loop would end on it
      innerEndedByMove = inner.EndedByInput();
      Send(other, QEvent::MouseButtonPress);
    });
    inner.Run();
    innerEnded = inner.EndedByInput();
    outerEndedInside = outer.EndedByInput();
    innerPanel->hide();
    inner.Replay();  // the press, judged next by the outer loop
  });
  outer.Run();
  EXPECT_EQ(depth, 2);
  EXPECT_FALSE(innerEndedByMove);
  EXPECT_TRUE(innerEnded);
  EXPECT_FALSE(outerEndedInside);
  EXPECT_TRUE(outer.EndedByInput());
  EXPECT_EQ(TPopupLoop::Depth(), 0);
  EXPECT_EQ(other->moves, 1);  // delivered: the inner loop lets moves pass
  EXPECT_EQ(other->presses, 0);
  outerPanel->hide();
  outer.Replay();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(other->presses, 1);
}

TEST_F(PopupLoopNesting, AMoveLoopInsideAPressLoopEndsOnAMoveTheOuterLetsPass) {
  TPopupLoop outer(outerPanel);
  int depth = 0, focusInsInside = -1, movesAfterReplay = -1;
  bool innerEnded = false, outerEndedAfterReplay = true;
  Later([&] {
    TPopupLoop inner(innerPanel, MoveEndsOptions());
    Later([&] {
      depth = TPopupLoop::Depth();
      QFocusEvent in(QEvent::FocusIn);  // the inner loop drops only losses; the outer all
      QApplication::sendEvent(other, &in);
      focusInsInside = other->focusIns;
      Send(other, QEvent::MouseMove);
    });
    inner.Run();
    innerEnded = inner.EndedByInput();
    innerPanel->hide();
    inner.Replay();
    QCoreApplication::sendPostedEvents();  // the move, through the outer loop
    movesAfterReplay = other->moves;
    outerEndedAfterReplay = outer.EndedByInput();
    outerPanel->hide();
  });
  outer.Run();
  EXPECT_EQ(depth, 2);
  EXPECT_EQ(focusInsInside, 1);
  EXPECT_TRUE(innerEnded);
  EXPECT_EQ(movesAfterReplay, 1);
  EXPECT_FALSE(outerEndedAfterReplay);
  EXPECT_FALSE(outer.EndedByInput());
  EXPECT_EQ(TPopupLoop::Depth(), 0);
}

}  // namespace
}  // namespace corvell
