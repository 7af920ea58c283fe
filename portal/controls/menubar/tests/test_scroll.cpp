// The scroll bar of a collection: metrics, arrows, track clicks, slider dragging, the bar
// states under the mouse and when the bar is drawn at all.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "common/tests/paint_test_util.h"
#include "menubar/tests/menus_test_util.h"
#include "menubar/TvMenus.h"

namespace corvell {
namespace {

using test::At;
using test::ChangeLog;
using test::FakeHost;
using test::MakePlain;
using test::Rgb;
using win::Rect;

constexpr TColor kContainer = 0x404040;
constexpr TColor kBar = 0x00C000;
constexpr TColor kSlider = 0xC00000;
constexpr TColor kArrow = 0x0000C0;

// Every state's item style of the collection's defaults the given size.
void SizeItems(TTvMenus& menus, int size) {
  TDefaultMenuStyles& d = menus.DefaultStyles();
  for (TBarMenuStyle* s : {&d.NormalStyle(), &d.DisableStyle(), &d.FocusedStyle(),
                           &d.SelectedStyle(), &d.ExpandedStyle()})
    s->SetSize(size);
}

// Items of 50 pixels in a 200 x 100 control; a vertical bar of 20 with 20-pixel arrows
// (track 60) in every state.
struct Scrolling : ::testing::Test {
  FakeHost host;
  TTvMenus menus{&host};
  TVertScrollBar& bar = menus.MenuContainer().VertScrollBar();

  explicit Scrolling(int items = 6) {
    MakePlain(menus);
    SizeItems(menus, 50);
    menus.MenuContainer().SetColor(kContainer);
    bar.SetVisible(true);
    for (TBarScrollBarStyle* s :
         {&bar.NormalStyle(), &bar.FocusedStyle(), &bar.DisableStyle(), &bar.DownStyle()}) {
      s->SetColor(kBar);
      s->Slider().SetColor(kSlider);
      s->FirstArrow().SetColor(kArrow);
      s->LastArrow().SetColor(kArrow);
      s->FirstArrow().SetSize(20);
      s->LastArrow().SetSize(20);
    }
    for (int i = 0; i < items; ++i) menus.Add();
    Relayout();
  }
  // What the control does on a change: lay out, then paint (which computes the metrics).
  QImage Relayout() {
    menus.Layout(Rect(0, 0, 200, 100));
    QImage img = test::Canvas(200, 100, Qt::white);
    QPainter p(&img);
    menus.Paint(&p);
    return img;
  }
  const TMenuScrollState& S() const { return menus.Scroll(); }
};

TEST_F(Scrolling, MetricsOfAThreeTimesTallContent) {
  ASSERT_TRUE(S().VertBarShown);
  EXPECT_EQ(S().BarRect, Rect(180, 0, 200, 100));
  EXPECT_EQ(S().FirstArrowRect, Rect(180, 0, 200, 20));
  EXPECT_EQ(S().LastArrowRect, Rect(180, 80, 200, 100));
  EXPECT_EQ(S().SliderRect, Rect(180, 20, 200, 40));  // max(60 * 100 div 300, 20)
  EXPECT_EQ(S().MaxScrollPos, 40);
  EXPECT_DOUBLE_EQ(S().ScrollScale, 5.0);

  const QImage img = Relayout();
  EXPECT_EQ(At(img, 190, 10), Rgb(kArrow));
  EXPECT_EQ(At(img, 190, 30), Rgb(kSlider));
  EXPECT_EQ(At(img, 190, 60), Rgb(kBar));
  EXPECT_EQ(At(img, 190, 90), Rgb(kArrow));
}

TEST_F(Scrolling, ArrowsStepByIncrementAndMoveTheItems) {
  ChangeLog log;
  log.Watch(menus);
  menus.MouseUp(190, 90);  // last arrow
  EXPECT_EQ(S().ScrollPos, 8);
  EXPECT_EQ(log.calls, std::vector<bool>{false});
  Relayout();
  EXPECT_EQ(menus[0]->BodyRect().Top, -40);
  EXPECT_EQ(menus[5]->BodyRect().Top, 210);
  EXPECT_EQ(S().SliderRect, Rect(180, 28, 200, 48));

  menus.MouseUp(190, 5);  // first arrow
  menus.MouseUp(190, 5);
  EXPECT_EQ(S().ScrollPos, 0);
  bar.SetIncrement(100);
  menus.MouseUp(190, 95);
  EXPECT_EQ(S().ScrollPos, 40);
}

TEST_F(Scrolling, TrackClicksBringTheSlidersNearEdgeToThePointer) {
  menus.MouseUp(190, 70);  // below the slider (20 .. 40)
  EXPECT_EQ(S().ScrollPos, 30);
  Relayout();
  EXPECT_EQ(S().SliderRect.Bottom, 70);
  menus.MouseUp(190, 30);  // above the slider (50 .. 70)
  EXPECT_EQ(S().ScrollPos, 10);
  Relayout();
  EXPECT_EQ(S().SliderRect.Top, 30);
  menus.MouseUp(190, 35);  // on the slider: nothing
  EXPECT_EQ(S().ScrollPos, 10);
  // Outside the bar, without a drag: nothing at all.
  ChangeLog log;
  log.Watch(menus);
  menus.MouseUp(50, 70);
  EXPECT_EQ(S().ScrollPos, 10);
  EXPECT_TRUE(log.calls.empty());
}

TEST_F(Scrolling, TheLastPositionShowsTheLastItemFlushWithTheViewsEnd) {
  menus.Scroll().ScrollScale = 1.5;  // whatever the scale says
  menus.SetVerScrollPostion(40);
  menus.Layout(Rect(0, 0, 200, 100));
  EXPECT_EQ(menus[5]->BodyRect().Bottom, 100);
  EXPECT_EQ(menus[0]->BodyRect().Top, -200);
}

TEST_F(Scrolling, DraggingTheSliderMovesByThePointersDelta) {
  menus.MouseMove(190, 30);
  EXPECT_EQ(bar.State(), TScrollBar::StateFocused);
  menus.MouseDown(190, 30);
  EXPECT_TRUE(S().Dragging);
  EXPECT_EQ(bar.State(), TScrollBar::StateDown);
  menus.MouseMove(190, 40);
  EXPECT_EQ(S().ScrollPos, 10);
  // Outside the bar the drag goes on, kept within 0 .. MaxScrollPos.
  menus.MouseMove(120, 400);
  EXPECT_EQ(S().ScrollPos, 40);
  menus.MouseMove(120, 390);
  EXPECT_EQ(S().ScrollPos, 30);
  menus.MouseUp(120, 390);
  EXPECT_FALSE(S().Dragging);
  EXPECT_EQ(bar.State(), TScrollBar::StateNormal);
  menus.MouseMove(120, 60);
  EXPECT_EQ(S().ScrollPos, 30);
}

TEST_F(Scrolling, ThePositionIsKeptWithinRange) {
  menus.SetVerScrollPostion(-5);
  EXPECT_EQ(menus.VerScrollPostion(), 0);
  menus.SetVerScrollPostion(99);
  EXPECT_EQ(menus.VerScrollPostion(), 40);
}

TEST_F(Scrolling, BarStatesFollowTheMouse) {
  menus.MouseEnter();
  menus.MouseMove(50, 50);
  EXPECT_EQ(bar.State(), TScrollBar::StateNormal);
  menus.MouseMove(190, 60);
  EXPECT_EQ(bar.State(), TScrollBar::StateFocused);
  menus.MouseDown(190, 60);  // on the track: down, no drag
  EXPECT_EQ(bar.State(), TScrollBar::StateDown);
  EXPECT_FALSE(S().Dragging);
  menus.MouseUp(190, 60);
  EXPECT_EQ(bar.State(), TScrollBar::StateFocused);
  menus.MouseMove(50, 50);
  EXPECT_EQ(bar.State(), TScrollBar::StateNormal);
  menus.MouseMove(190, 60);
  menus.MouseLeave();
  EXPECT_EQ(bar.State(), TScrollBar::StateNormal);
  EXPECT_FALSE(S().Hover);
}

TEST_F(Scrolling, HoverTrackingStopsOverTheBarUnlessItFloats) {
  menus.MouseMove(50, 20);
  EXPECT_EQ(menus.HoverItem(), menus[0]);
  EXPECT_EQ(menus[0]->State(), msFocused);
  menus.MouseMove(190, 20);
  EXPECT_EQ(menus.HoverItem(), nullptr);
  EXPECT_EQ(menus[0]->State(), msNormal);

  bar.SetFloat(true);
  Relayout();
  menus.MouseMove(190, 20);  // the floating bar lies over the first item
  EXPECT_EQ(menus.HoverItem(), menus[0]);
  // A click on the bar does not reach the item.
  int clicks = 0;
  menus[0]->OnClick = [&](TObject*) { ++clicks; };
  menus.Click();
  EXPECT_EQ(clicks, 0);
  menus.MouseMove(50, 20);
  menus.Click();
  EXPECT_EQ(clicks, 1);
}

TEST_F(Scrolling, AHideOnLoseFocusBarIsDrawnOnlyWhileThePointerIsOverTheControl) {
  bar.SetHideOnLoseFocus(true);
  ChangeLog log;
  log.Watch(menus);
  EXPECT_EQ(At(Relayout(), 190, 60), Rgb(kContainer));
  menus.MouseEnter();
  EXPECT_EQ(log.calls, std::vector<bool>{false});
  EXPECT_EQ(At(Relayout(), 190, 60), Rgb(kBar));
  menus.MouseLeave();
  EXPECT_EQ(At(Relayout(), 190, 60), Rgb(kContainer));
  // The metrics are kept up all the same.
  EXPECT_EQ(S().MaxScrollPos, 40);
}

struct ShortContent : Scrolling {
  ShortContent() : Scrolling(2) {}
};

TEST_F(ShortContent, ASliderFillingOrOverfillingTheTrackDrawsNothing) {
  bar.SetAutoShow(false);  // shown although 100 pixels of content fit
  menus.Scroll().ScrollScale = 2.5;
  menus.Scroll().ScrollPos = 7;
  const QImage img = Relayout();
  ASSERT_TRUE(S().VertBarShown);
  EXPECT_EQ(S().MaxScrollPos, 0);
  EXPECT_EQ(S().ScrollPos, 0);
  EXPECT_DOUBLE_EQ(S().ScrollScale, 2.5);
  EXPECT_TRUE(S().SliderRect.IsEmpty());
  EXPECT_EQ(At(img, 190, 10), Rgb(kContainer));
  EXPECT_EQ(At(img, 190, 60), Rgb(kContainer));

  // 50 pixels in a view of 100: the slider would be longer than the track.
  menus.Delete(1);
  const QImage shorter = Relayout();
  EXPECT_EQ(S().MaxScrollPos, 0);
  EXPECT_EQ(At(shorter, 190, 60), Rgb(kContainer));
  menus.MouseUp(190, 95);
  EXPECT_EQ(S().ScrollPos, 0);
}

TEST_F(ShortContent, AShownBarOverNoVisibleItemDrawsNothing) {
  bar.SetAutoShow(false);
  menus[0]->SetVisible(false);
  menus[1]->SetVisible(false);
  const QImage img = Relayout();
  ASSERT_TRUE(S().VertBarShown);
  EXPECT_EQ(S().MaxScrollPos, 0);
  EXPECT_EQ(At(img, 190, 60), Rgb(kContainer));
  menus.MouseDown(190, 60);
  menus.MouseMove(190, 70);
  menus.MouseUp(190, 90);
  EXPECT_EQ(S().ScrollPos, 0);
}

TEST(HorizontalScrolling, TheHorizontalBarScrollsAlongX) {
  FakeHost host;
  TTvMenus menus{&host};
  MakePlain(menus);
  SizeItems(menus, 50);
  menus.MenuContainer().SetItemAlign(miaLeft);
  THorzScrollBar& bar = menus.MenuContainer().HorzScrollBar();
  bar.SetVisible(true);
  for (TBarScrollBarStyle* s :
       {&bar.NormalStyle(), &bar.FocusedStyle(), &bar.DisableStyle(), &bar.DownStyle()}) {
    s->FirstArrow().SetSize(20);
    s->LastArrow().SetSize(20);
  }
  for (int i = 0; i < 6; ++i) menus.Add();
  auto relayout = [&] {
    menus.Layout(Rect(0, 0, 100, 200));
    QImage img = test::Canvas(100, 200, Qt::white);
    QPainter p(&img);
    menus.Paint(&p);
  };
  relayout();
  ASSERT_TRUE(menus.Scroll().HorzBarShown);
  EXPECT_EQ(menus.Scroll().BarRect, Rect(0, 180, 100, 200));
  EXPECT_EQ(menus.Scroll().SliderRect, Rect(20, 180, 40, 200));
  EXPECT_EQ(menus.Scroll().MaxScrollPos, 40);
  menus.MouseUp(90, 190);
  EXPECT_EQ(menus.Scroll().ScrollPos, 8);
  relayout();
  EXPECT_EQ(menus[0]->BodyRect().Left, -40);
  menus.MouseUp(70, 190);  // right of the slider (28 .. 48)
  EXPECT_EQ(menus.Scroll().ScrollPos, 30);
}

}  // namespace
}  // namespace corvell
