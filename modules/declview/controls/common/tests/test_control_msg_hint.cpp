// The balloon drawn into its image, and the balloon window offscreen: shown at its place,
// following a moving control.
#include "controls/common/ControlMsgHint.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "common/Graphics.h"
#include "win/widgets.h"

namespace dunmere {
namespace {

// Runs the event loop until the condition holds or a wide margin has passed.
bool WaitFor(const std::function<bool()>& condition, int ms = 10000) {
  // The condition is tested before the clock, so one that already holds succeeds without running
  // any events. The limit matters only on failure.
  QElapsedTimer t;
  t.start();
  while (!condition()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Runs the event loop for a while (for checking that nothing happens).
void Spin(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// QColor::rgb() sets the alpha to 255, which lets the result be compared with a pixel whose alpha
// bits were forced on.
QRgb Opaque(TColor c) { return corvell::ColorToQColor(c).rgb(); }

// Full opacity is required, so a half-covered pixel on an antialiased edge does not pass as
// background.
bool IsBackground(const QImage& img, int x, int y, const TBalloonStyle& s) {
  const QRgb p = img.pixel(x, y);
  return qAlpha(p) == 255 && (p | 0xFF000000u) == Opaque(s.BKColor);
}
bool IsTransparent(const QImage& img, int x, int y) { return qAlpha(img.pixel(x, y)) == 0; }

TBalloonLayout LayoutFor(TBalloonDirection direction, const QFont& font, std::string_view text) {
  TBalloonRequest r;
  r.Text = text;
  r.LineHeight = BalloonLineHeight(font);
  r.Target = win::Bounds(10, 100, 120, 24);
  r.ScreenHeight = 1000;
  // Follow is what forces the balloon above. Without it the target's bottom at 124 leaves room on
  // a screen 1000 high, and the balloon goes below.
  r.Follow = direction == bdAbove;
  return LayoutBalloon(r, TBalloonStyle{}, BalloonMeasure(font));
}

TEST(BalloonImage, ArrowOnTopBelowTheControlAndAtTheBottomAbove) {
  const TBalloonStyle style;
  const QFont font = BalloonFont(style.FoneSize);
  EXPECT_GT(BalloonLineHeight(font), 0);

  const TBalloonLayout below = LayoutFor(bdBelow, font, "金额不能为空");
  const QImage a = RenderBalloonImage(below, style, font);
  ASSERT_EQ(a.format(), QImage::Format_ARGB32);
  ASSERT_EQ(a.width(), 292);
  ASSERT_EQ(a.height(), below.Height);
  // The arrow fills rows 0 to 6 with its tip on top; row 4 is low enough for the arrow to have
  // some width.
  EXPECT_TRUE(IsBackground(a, 21, 4, style));  // inside the arrow
  EXPECT_TRUE(IsTransparent(a, 0, 0));
  // The box starts at row 7, so this is its second row, at the far left, where the corner of
  // radius 6 cuts it away.
  EXPECT_TRUE(IsTransparent(a, 0, 8));         // the box's rounded corner
  EXPECT_TRUE(IsTransparent(a, 8, 3));         // beside the arrow
  // Two rows from the bottom lies within the lower margin of 6, where no text can hide the
  // background.
  EXPECT_TRUE(IsBackground(a, 150, below.Height - 2, style));

  const TBalloonLayout above = LayoutFor(bdAbove, font, "金额不能为空");
  const QImage b = RenderBalloonImage(above, style, font);
  const int H = above.BlockHeight;
  EXPECT_TRUE(IsBackground(b, 21, H + 3, style));  // the arrow under the box
  EXPECT_TRUE(IsTransparent(b, 8, H + 3));
  EXPECT_TRUE(IsTransparent(b, 0, 0));
  EXPECT_TRUE(IsBackground(b, 150, 1, style));
}

TEST(BalloonImage, TextIsDrawnOnlyInsideItsLineRectangles) {
  const TBalloonStyle style;
  const QFont font = BalloonFont(style.FoneSize);
  for (TBalloonDirection direction : {bdBelow, bdAbove}) {
    const TBalloonLayout l =
        LayoutFor(direction, font, "身份证号码格式不正确，请输入十八位身份证号码，末位可以是X或数字");
    // With a single line, an error in the placement of later lines would go unnoticed.
    ASSERT_GE(l.Lines.size(), 2u);
    const QImage img = RenderBalloonImage(l, style, font);
    int textPixels = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QRgb p = img.pixel(x, y);
        // Skips what lies outside the shape or on its soft edge, and plain background. Glyph edges
        // blended over the box are still opaque but of another colour, so they count as text.
        if (qAlpha(p) != 255 || (p | 0xFF000000u) == Opaque(style.BKColor)) continue;
        bool inside = false;
        for (size_t i = 0; i < l.Lines.size(); ++i) {
          const win::TRect r = BalloonLineRect(l, style, i);
          inside = inside || (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom);
        }
        EXPECT_TRUE(inside) << "text pixel at " << x << "," << y;
        // One stray pixel is enough; going on could report thousands of failures.
        if (!inside) return;
        ++textPixels;
      }
    // Keeps the test from passing when no text was drawn at all.
    EXPECT_GT(textPixels, 50);
  }
}

class BalloonWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    owner_ = std::make_unique<QWidget>();
    owner_->setGeometry(100, 100, 200, 30);
    owner_->show();
  }
  std::unique_ptr<QWidget> owner_;
};

TEST_F(BalloonWindow, IsAnUnfocusedToolTipShownAtItsFinalPlace) {
  // Not deleted here: the owner widget is its parent and destroys it.
  auto* hint = new TControlMsgHint(owner_.get());
  EXPECT_EQ(hint->windowTitle(), "ControlMsgHint");
  EXPECT_TRUE(hint->isWindow());
  EXPECT_TRUE(hint->windowFlags().testFlag(Qt::ToolTip));
  EXPECT_TRUE(hint->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_TRUE(hint->testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_EQ(hint->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(win::WidgetOf(hint->Handle()), hint);
  EXPECT_EQ(hint->FoneSize(), 14u);
  EXPECT_EQ(hint->FontColor(), 0x4155FC);
  EXPECT_EQ(hint->BKColor(), 0xEFF0FE);

  // 0x0803 is a gap of 8 and a shift of 3. With left 100 and bottom 130 the final place is (97,
  // 138).
  hint->ShowHint(win::Rect(100, 100, 500, 130), "请输入", false, 0x0803);
  EXPECT_FALSE(hint->isVisible());  // until its show message arrives
  EXPECT_EQ(hint->Style().Width, 400);
  ASSERT_TRUE(WaitFor([&] { return hint->isVisible(); }));
  EXPECT_EQ(hint->pos(), QPoint(97, 138));
  EXPECT_EQ(hint->size(), QSize(400, hint->Layout().Height));

  // The target is now 100 wide, but the width of 400 kept from the first call still applies.
  hint->ShowHint(win::Rect(100, 100, 200, 130), "请输入", false, 0);
  EXPECT_EQ(hint->BalloonImage().width(), 400);  // never narrower
  QPointer<TControlMsgHint> alive(hint);
  owner_.reset();
  EXPECT_TRUE(alive.isNull());  // owned by its control
}

TEST_F(BalloonWindow, FollowsAMovingControlButNotADisabledOne) {
  // Separate from owner_, so that the target can be destroyed later while the balloon lives on.
  auto target = std::make_unique<QWidget>();
  target->setGeometry(300, 300, 120, 24);
  target->show();
  auto* hint = new TControlMsgHint(owner_.get());
  // Gap 0 and shift 2: x is 300 - 2, and following puts the balloon above, at 300 less its height.
  hint->ShowHintFollowing("请选择", win::HandleOf(target.get()), true, 0x0002);
  ASSERT_NE(hint->PositionThread(), nullptr);
  EXPECT_TRUE(hint->PositionThread()->Running());
  ASSERT_TRUE(WaitFor([&] { return hint->isVisible(); }));
  const int height = hint->Layout().Height;
  EXPECT_EQ(hint->Layout().Direction, bdAbove);
  EXPECT_EQ(hint->pos(), QPoint(298, 300 - height));

  target->setGeometry(350, 300, 120, 24);
  // No move event reaches the balloon from the target; the follower's next poll finds the new
  // rectangle.
  EXPECT_TRUE(WaitFor([&] { return hint->pos() == QPoint(348, 300 - height); }));

  target->setEnabled(false);
  target->setGeometry(350, 400, 120, 24);
  Spin(500);  // five polls
  EXPECT_EQ(hint->pos(), QPoint(348, 300 - height));
  target->setEnabled(true);
  // The follower did not record the move made while the target was disabled, so it still sees a
  // difference once the target is enabled.
  EXPECT_TRUE(WaitFor([&] { return hint->pos() == QPoint(348, 400 - height); }));

  // the follower ends when the control's window is gone, and goes with the balloon
  QPointer<TPostionCheckThread> thread(hint->PositionThread());
  target.reset();
  // The pointer is tested too: the follower must have stopped by itself and still exist, as only
  // the balloon's end deletes it.
  EXPECT_TRUE(WaitFor([&] { return thread && !thread->Running(); }));
  // Deleting a child by hand also removes it from its parent, so owner_ will not delete it again.
  delete hint;
  EXPECT_TRUE(thread.isNull());
}

TEST_F(BalloonWindow, ADestroyedBalloonLeavesNoTimer) {
  auto* hint = new TControlMsgHint(owner_.get());
  hint->ShowHintFollowing("请选择", win::HandleOf(owner_.get()), true, 0);
  QPointer<TPostionCheckThread> thread(hint->PositionThread());
  ASSERT_TRUE(thread);
  // Taken beforehand, since the balloon cannot be asked for its handle after the delete.
  const win::HWND handle = hint->Handle();
  delete hint;
  EXPECT_TRUE(thread.isNull());
  EXPECT_FALSE(win::IsWindow(handle));
  Spin(50);  // the show message posted to the gone window is dropped
}

}  // namespace
}  // namespace dunmere
