// The move and resize helper of the frameless window: zones and outline rules, and the
// helper on a real top-level window offscreen (clock and cursor pinned).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QWidget>

#include "mainwindow/chrome.h"
#include "mainwindow/zoomform.h"
#include "mainwindow/zoomrules.h"
#include "qtapp.h"

namespace corvell {
namespace {

using namespace zoom;

// Every point is tested in a 400 by 300 area. A point in two border strips at once must give the
// corner: (395, 2) lies in both the right and the top strip. The strip is 8 wide, so x = 2 counts
// as left while x = 8 is already inside.
TEST(ZoomRules, Zones) {
  struct Row {
    int x, y, zone;
  };
  const Row rows[] = {
      {0, 0, kZoneTopLeft},      {-5, 3, kZoneTopLeft},  // below 1 counts as 1
      {395, 295, kZoneBottomRight}, {395, 2, kZoneTopRight}, {2, 295, kZoneBottomLeft},
      {200, 2, kZoneTop},        {2, 150, kZoneLeft},    {397, 150, kZoneRight},
      {200, 297, kZoneBottom},   {200, 150, kZoneNone},  {8, 150, kZoneNone},
  };
  for (const Row& r : rows) EXPECT_EQ(HitZone(r.x, r.y, 400, 300), r.zone) << r.x << "," << r.y;
  // x = 6 lies outside a border of 3 but within one of 8, so the result shows which width was
  // used.
  EXPECT_EQ(HitZone(6, 150, 400, 300, 3), kZoneLeft);  // a smaller border is raised to 8
}

TEST(ZoomRules, OutlineOfADrag) {
  // The fields are left, top, width and height, so the right edge is at 450 and the bottom at 350.
  // A left drag by 300 would leave a width of 50; held at 100, the left side stops at 450 - 100 =
  // 350. A top drag by 250 stops at 350 - 100 = 250 in the same way.
  const TBounds w{100, 50, 350, 300};
  struct Row {
    int zone, dx, dy;
    TBounds expected;
  };
  const Row rows[] = {
      {kZoneLeft, 300, 0, {350, 50, 100, 300}},      // stops at 100, right edge kept
      {kZoneLeft, -20, 0, {80, 50, 370, 300}},
      {kZoneRight, -1000, 0, {100, 50, 100, 300}},   // at least 100 wide
      {kZoneRight, 30, 0, {100, 50, 380, 300}},
      {kZoneTop, 0, 250, {100, 250, 350, 100}},
      {kZoneBottom, 0, 40, {100, 50, 350, 340}},
      {kZoneTopLeft, 10, 20, {110, 70, 340, 280}},
      {kZoneBottomRight, 5, 6, {100, 50, 355, 306}},
      {kZoneNone, 50, 50, w},
  };
  for (const Row& r : rows) EXPECT_EQ(Sized(w, r.zone, r.dx, r.dy), r.expected) << r.zone;
  EXPECT_EQ(Moved(w, 5, -7), (TBounds{105, 43, 350, 300}));
}

class ZoomTest : public ::testing::Test {
 protected:
  // The application object must exist before the first widget. The control covers the whole
  // window, so its edges are the window's edges; no layout ties the two, so a test that resizes
  // one must resize the other.
  void SetUp() override {
    testing::EnsureQApplication();
    window = std::make_unique<QWidget>();
    window->setGeometry(100, 100, 400, 300);
    control = new QWidget(window.get());
    control->setGeometry(0, 0, 400, 300);
    window->show();
    zoom = std::make_unique<TZoomForm>();
    zoom->Clock = [this] { return now; };
    zoom->CursorPos = [this] { return cursor; };
    zoom->Attach(control);
  }
  // The helper goes first, while the control it is attached to still exists; the window then
  // deletes the control as its child.
  void TearDown() override {
    zoom.reset();
    window.reset();
  }
  // Takes the point in control coordinates and derives the global one from where the window stands
  // now. As in Qt's own events, a move names no button of its own, and a release passes the
  // buttons still held afterwards, hence NoButton. Delivery is synchronous, so callers can check
  // the effect at once.
  void Send(QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(p), QPointF(control->mapToGlobal(p)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(control, &e);
  }

  std::uint32_t now = 100000;
  // Send does not touch this point, so a test can move the cursor without the control getting a
  // mouse event.
  QPoint cursor{0, 0};
  std::unique_ptr<QWidget> window;
  QWidget* control = nullptr;
  std::unique_ptr<TZoomForm> zoom;
};

TEST_F(ZoomTest, MoveShowsTheOutlineAndMovesTheWindowOnceOnRelease) {
  const QRect start = window->geometry();
  zoom->StartMove(control, 10, 10);
  ASSERT_TRUE(zoom->Dragging());
  Send(QEvent::MouseMove, QPoint(60, 30), Qt::LeftButton);
  EXPECT_TRUE(zoom->GhostShowing());
  // The offset runs from the grab point: (60, 30) - (10, 10) = (50, 20). The later point (70, 35)
  // gives (60, 25) in total, not a step added to the first one.
  EXPECT_EQ(zoom->GhostBounds(), start.translated(50, 20));
  EXPECT_EQ(window->geometry(), start);  // nothing moves before the release
  Send(QEvent::MouseMove, QPoint(70, 35), Qt::LeftButton);
  EXPECT_EQ(window->geometry(), start);
  Send(QEvent::MouseButtonRelease, QPoint(70, 35), Qt::NoButton);
  EXPECT_EQ(window->geometry(), start.translated(60, 25));
  EXPECT_FALSE(zoom->GhostShowing());
  EXPECT_FALSE(zoom->Busy());
  EXPECT_FALSE(zoom->Dragging());
}

TEST_F(ZoomTest, PressAndReleaseWithoutMovingLeaveTheWindow) {
  const QRect start = window->geometry();
  zoom->StartMove(control, 10, 10);
  // A move event with zero offset must not bring up the outline.
  Send(QEvent::MouseMove, QPoint(10, 10), Qt::LeftButton);
  EXPECT_FALSE(zoom->GhostShowing());
  Send(QEvent::MouseButtonRelease, QPoint(10, 10), Qt::NoButton);
  EXPECT_EQ(window->geometry(), start);
}

// Both switches happen at clock value 100000. A move at 100599 is refused and one at 100600
// starts, so the pause is 600 with its end included.
TEST_F(ZoomTest, NoMoveRightAfterASwitchOff) {
  zoom->SetActive(false);
  zoom->SetActive(true);
  now += 599;
  zoom->StartMove(control, 10, 10);
  EXPECT_FALSE(zoom->Dragging());
  now += 1;
  zoom->StartMove(control, 10, 10);
  EXPECT_TRUE(zoom->Dragging());
  zoom->MouseUp();
}

TEST_F(ZoomTest, EdgesSizeTheOutline) {
  window->setGeometry(100, 100, 350, 300);
  control->setGeometry(0, 0, 350, 300);
  Send(QEvent::MouseButtonPress, QPoint(2, 150), Qt::LeftButton);
  EXPECT_EQ(zoom->HitZone(), kZoneLeft);
  Send(QEvent::MouseMove, QPoint(302, 150), Qt::LeftButton);
  EXPECT_EQ(zoom->GhostBounds(), QRect(350, 100, 100, 300));
  // QRect::right() is left + width - 1, which is 449 for both rectangles: the edge opposite the
  // dragged one stays put.
  EXPECT_EQ(zoom->GhostBounds().right(), window->geometry().right());
  EXPECT_EQ(control->cursor().shape(), Qt::ArrowCursor);  // (302, 150) lies inside
  Send(QEvent::MouseButtonRelease, QPoint(302, 150), Qt::NoButton);
  EXPECT_EQ(window->geometry(), QRect(350, 100, 100, 300));

  // The first drag left the window 100 wide, so both sizes are set again. The pull from 347 to
  // -900 is far more than the width and must still stop at 100.
  window->setGeometry(100, 100, 350, 300);
  control->setGeometry(0, 0, 350, 300);
  Send(QEvent::MouseButtonPress, QPoint(347, 150), Qt::LeftButton);
  EXPECT_EQ(zoom->HitZone(), kZoneRight);
  Send(QEvent::MouseMove, QPoint(-900, 150), Qt::LeftButton);
  EXPECT_EQ(zoom->GhostBounds().width(), 100);
  Send(QEvent::MouseButtonRelease, QPoint(-900, 150), Qt::NoButton);
}

TEST_F(ZoomTest, CursorFollowsTheZoneOnlyWhileOn) {
  Send(QEvent::MouseMove, QPoint(2, 150), Qt::NoButton);
  EXPECT_EQ(control->cursor().shape(), Qt::SizeHorCursor);
  Send(QEvent::MouseMove, QPoint(200, 150), Qt::NoButton);
  EXPECT_EQ(control->cursor().shape(), Qt::ArrowCursor);
  // While off, a press on the same point that gave the sizing cursor above, followed by a drag of
  // 98 to the right, must change neither cursor nor window.
  zoom->SetActive(false);
  const QRect start = window->geometry();
  Send(QEvent::MouseButtonPress, QPoint(2, 150), Qt::LeftButton);
  Send(QEvent::MouseMove, QPoint(2, 150), Qt::LeftButton);
  Send(QEvent::MouseMove, QPoint(100, 150), Qt::LeftButton);
  EXPECT_EQ(control->cursor().shape(), Qt::ArrowCursor);
  EXPECT_FALSE(zoom->GhostShowing());
  Send(QEvent::MouseButtonRelease, QPoint(100, 150), Qt::NoButton);
  EXPECT_EQ(window->geometry(), start);
}

TEST_F(ZoomTest, WatchStepHidesTheOutlineWhenTheCursorLeftUnreported) {
  zoom->StartMove(control, 10, 10);
  Send(QEvent::MouseMove, QPoint(40, 40), Qt::LeftButton);
  ASSERT_TRUE(zoom->GhostShowing());
  zoom->WatchStep();  // the cursor stands still: nothing changes
  EXPECT_TRUE(zoom->GhostShowing());
  cursor = QPoint(900, 900);
  zoom->WatchStep();  // it moved, and the control reported the move already seen
  // The first step after a reported move takes the new point as seen.
  cursor = QPoint(901, 900);
  // One pixel further with no mouse event in between: by this step the outline must be gone.
  zoom->WatchStep();
  EXPECT_FALSE(zoom->GhostShowing());
  // No release event is sent here, so the drag is ended by hand.
  zoom->MouseUp();
}

}  // namespace
}  // namespace corvell

namespace corvell {
namespace {

// The dialogs are opened with show() rather than exec(), so no nested event loop holds up the test
// and several can be open together.
TEST(ModalForms, EveryOpenModalDialogIsCancelled) {
  testing::EnsureQApplication();
  QDialog first, second, modeless;
  first.setModal(true);
  second.setModal(true);
  first.show();
  second.show();
  modeless.show();
  CloseAllModalForms();
  EXPECT_FALSE(first.isVisible());
  EXPECT_FALSE(second.isVisible());
  EXPECT_EQ(first.result(), QDialog::Rejected);
  EXPECT_EQ(second.result(), QDialog::Rejected);
  EXPECT_TRUE(modeless.isVisible());  // not shown modally: left alone
}

}  // namespace
}  // namespace corvell
