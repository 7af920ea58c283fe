// The check box and the radio button offscreen: defaults, the built-in strips and their
// cells, drawing without pictures, transparency, keys and mouse; the parent-background
// helper.
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

#include "button_test_util.h"
#include "controls/buttons/CheckHelpers.h"
#include "controls/buttons/QMXCheckBox.h"
#include "controls/buttons/QMXRadioButton.h"

namespace dunmere {
namespace {

using test::At;
using test::ExpectCell;
using test::Grab;
using test::MakeParent;
using test::Rgb;
using test::SendEnter;

// Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value. After a
// failed load the caller goes on with whatever image the picture holds, so its own comparison is
// likely to fail too.
QImage Resource(const char* name) {
  corvell::TPicture pic;
  EXPECT_TRUE(LoadPictureFromResource(pic, name, "PNG", ".png")) << name;
  return pic.Image();
}

// A 120 x 24 control: box (0, 4, 16, 20), the strips' cells with their top-left at (-1, 3).
constexpr int kCellX = -1, kCellY = 3;

// Gives each test a fresh, shown white parent. Controls from Make are children of parent_ and are
// destroyed with it, so a test deletes one only to clear its place early.
class CheckControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeParent(parent_, 300, 100, corvell::clWhite);
    parent_.show();
  }
  // The fixed 120 x 24 size is what kCellX, kCellY and the pixel positions in the tests are worked
  // out from. The explicit show() is needed because a child added to a parent that is already
  // visible stays hidden.
  template <typename T>
  T* Make(int x = 10, int y = 10) {
    auto* c = new T(&parent_);
    c->setGeometry(x, y, 120, 24);
    c->show();
    return c;
  }
  QWidget parent_;
};

// 90 x 18 is five cells of 18 x 18, the cell count passed to ExpectCell in this file.
TEST(CheckPictures, BuiltInStripsAre90By18) {
  for (const char* name : {"MulSelect1", "MulSelect2", "SinSelect1", "SinSelect2"}) {
    const QImage pic = Resource(name);
    EXPECT_EQ(pic.width(), 90) << name;
    EXPECT_EQ(pic.height(), 18) << name;
  }
  // A failed load must leave the target as it was, so the 2-pixel picture survives.
  corvell::TPicture kept;
  kept.SetImage(QImage(2, 2, QImage::Format_ARGB32));
  EXPECT_FALSE(LoadPictureFromResource(kept, "NoSuchPicture", "PNG", ".png"));
  EXPECT_EQ(kept.Width(), 2);
}

TEST_F(CheckControlsTest, StartWithThePublishedValues) {
  auto* cb = Make<TQMXCheckBox>();
  auto* rb = Make<TQMXRadioButton>(10, 40);
  // Both controls are read through their common base, so one loop covers the shared defaults. The
  // values where the two kinds differ, or that just one of them has, follow after the loop.
  for (TCheckControlCore* c : {static_cast<TCheckControlCore*>(cb), static_cast<TCheckControlCore*>(rb)}) {
    EXPECT_EQ(c->IconSpace(), 8);
    EXPECT_FALSE(c->DrawFocusRect());
    EXPECT_EQ(c->ThumbWidth(), 16);
    EXPECT_EQ(c->Glyph().Width(), 90);
    EXPECT_TRUE(c->Glyph().Transparent());
    EXPECT_EQ(c->CheckedGlyph().Width(), 90);
    EXPECT_EQ(c->DisabledColor(), corvell::clGray);
    EXPECT_EQ(c->FocusBorderColor(), corvell::clActiveBorder);
    EXPECT_EQ(c->FocusInnerColor(), corvell::clNavy);
    EXPECT_EQ(c->UnFocusInnerColor(), corvell::clActiveBorder);
    EXPECT_EQ(c->MouseInBorderColor(), corvell::clGreen);
    EXPECT_EQ(c->MouseInInnerColor(), corvell::clActiveBorder);
    EXPECT_EQ(c->MouseOutBorderColor(), corvell::clNavy);
    EXPECT_EQ(c->MouseOutInnerColor(), corvell::clWhite);
    EXPECT_EQ(c->CheckedAreaSelectColor(), corvell::clSilver);
    EXPECT_EQ(c->CheckedAreaSelectBorderColor(), corvell::clActiveBorder);
    EXPECT_FALSE(c->Transparent());
    EXPECT_EQ(c->Font().Name(), "微软雅黑");
    EXPECT_EQ(c->Font().Size(), 10);
    EXPECT_EQ(c->ExtraTag(), "");
  }
  EXPECT_EQ(cb->HookColor(), corvell::clNavy);
  EXPECT_EQ(cb->HookStyle(), HS_Hook);
  EXPECT_EQ(cb->UnFocusBorderColor(), corvell::clGreen);
  EXPECT_EQ(cb->Alignment(), corvell::taRightJustify);
  EXPECT_EQ(rb->CheckPointColor(), corvell::clNavy);
  EXPECT_EQ(rb->UnFocusBorderColor(), corvell::clNavy);
  EXPECT_EQ(rb->Alignment(), corvell::taLeftJustify);
  EXPECT_TRUE(rb->TabOnEnter());
  // The colour follows the parent until SetColor gives the control its own, which also turns
  // ParentColor off.
  EXPECT_EQ(cb->Color(), corvell::clWhite);  // the parent's colour
  cb->SetColor(corvell::clRed);
  EXPECT_EQ(cb->Color(), corvell::clRed);
  EXPECT_FALSE(cb->ParentColor());
}

// The check box ignores the setter and stays at 16. The radio button accepts 30, and turns 1 into
// 13 by the rule of RadioThumbWidth.
TEST_F(CheckControlsTest, ThumbWidthRules) {
  auto* cb = Make<TQMXCheckBox>();
  auto* rb = Make<TQMXRadioButton>(10, 40);
  cb->SetThumbWidth(30);
  EXPECT_EQ(cb->ThumbWidth(), 16);
  rb->SetThumbWidth(30);
  EXPECT_EQ(rb->ThumbWidth(), 30);
  rb->SetThumbWidth(1);
  EXPECT_EQ(rb->ThumbWidth(), 13);
}

// The cell of the current strip by state, the check box and the radio button alike.
TEST_F(CheckControlsTest, CellByState) {
  // make brings a fresh control into the state, checked chooses the strip and cell the place
  // within it. Taking a QAbstractButton lets one function serve both kinds of control.
  struct Case {
    const char* name;
    std::function<void(QAbstractButton*)> make;
    bool checked;
    int cell;
  } cases[] = {
      {"normal", [](QAbstractButton*) {}, false, 0},
      {"checked", [](QAbstractButton* b) { b->setChecked(true); }, true, 0},
      {"hovered", [](QAbstractButton* b) { SendEnter(b); }, false, 2},
      {"pressed", [](QAbstractButton* b) { QTest::mousePress(b, Qt::LeftButton); }, false, 3},
      {"disabled", [](QAbstractButton* b) { b->setEnabled(false); }, false, 4},
  };
  // The order matters: the index below is radio * 2 + checked, so a checked radio button reads
  // entry 3, SinSelect2.
  const QImage strips[] = {Resource("MulSelect1"), Resource("MulSelect2"),
                                      Resource("SinSelect1"), Resource("SinSelect2")};
  for (const Case& c : cases)
    for (int radio = 0; radio < 2; ++radio) {
      QAbstractButton* b = radio ? static_cast<QAbstractButton*>(Make<TQMXRadioButton>())
                                 : Make<TQMXCheckBox>();
      c.make(b);
      const QImage& strip = strips[radio * 2 + (c.checked ? 1 : 0)];
      // ExpectCell skips pixels that are not opaque or lie outside the image, so a count above 100
      // shows that a real comparison took place. At most 17 x 18 = 306 pixels can count, since the
      // cell's first column is at x = -1. A mismatch answers -1 and fails here as well.
      EXPECT_GT(ExpectCell(Grab(b), kCellX, kCellY, strip, 5, c.cell), 100)
          << c.name << (radio ? " radio" : " check");
      // The next control is made at the same place, so this one has to go first. Deleting it also
      // ends the pressed case without a release.
      delete b;
    }
}

// The disabled cell must follow the effective state, which includes the ancestors. Qt sets
// WA_ForceDisabled only on a widget that was disabled itself, so its absence proves that the state
// comes from the panel.
TEST_F(CheckControlsTest, ACheckBoxInADisabledPanelShowsTheDisabledCell) {
  QWidget panel(&parent_);
  panel.setGeometry(0, 0, 200, 60);
  auto* cb = new TQMXCheckBox(&panel);
  cb->setGeometry(10, 10, 120, 24);
  // The check box needs no show() of its own: a child added before its parent is shown appears
  // together with it.
  panel.show();
  panel.setEnabled(false);
  EXPECT_FALSE(cb->testAttribute(Qt::WA_ForceDisabled));  // enabled itself
  EXPECT_GT(ExpectCell(Grab(cb), kCellX, kCellY, Resource("MulSelect1"), 5, 4), 100);
}

// The check box toggles on the key press, and the release only clears KeyPressed. Two full strokes
// therefore give two clicks and end unchecked, while a second Space leaves the radio button
// checked.
TEST_F(CheckControlsTest, SpaceTogglesTheCheckBoxAndChecksTheRadioButton) {
  auto* cb = Make<TQMXCheckBox>();
  int clicks = 0;
  cb->OnClick = [&](corvell::TObject*) { ++clicks; };
  QTest::keyPress(cb, Qt::Key_Space);
  EXPECT_TRUE(cb->Checked());
  EXPECT_TRUE(cb->KeyPressed());
  QTest::keyRelease(cb, Qt::Key_Space);
  EXPECT_FALSE(cb->KeyPressed());
  EXPECT_TRUE(cb->Checked());
  QTest::keyClick(cb, Qt::Key_Space);
  EXPECT_FALSE(cb->Checked());
  EXPECT_EQ(clicks, 2);

  auto* rb = Make<TQMXRadioButton>(10, 40);
  QTest::keyClick(rb, Qt::Key_Space);
  EXPECT_TRUE(rb->Checked());
  QTest::keyClick(rb, Qt::Key_Space);
  EXPECT_TRUE(rb->Checked());
}

TEST_F(CheckControlsTest, MouseTogglesAndTheRadioButtonChecksOnRelease) {
  auto* cb = Make<TQMXCheckBox>();
  // x = 60 is well to the right of the box, which ends at 16.
  QTest::mousePress(cb, Qt::LeftButton, {}, QPoint(60, 12));
  EXPECT_TRUE(cb->MousePressed());
  QTest::mouseRelease(cb, Qt::LeftButton, {}, QPoint(60, 12));
  EXPECT_FALSE(cb->MousePressed());
  EXPECT_TRUE(cb->Checked());  // the text counts as part of the control
  auto* rb = Make<TQMXRadioButton>(10, 40);
  QTest::mouseClick(rb, Qt::LeftButton);
  EXPECT_TRUE(rb->Checked());
  // A second click must not uncheck a radio button.
  QTest::mouseClick(rb, Qt::LeftButton);
  EXPECT_TRUE(rb->Checked());
}

// Needs an active window, because hasFocus() is true only inside one. The controls are created in
// the order in which the focus is expected to travel: cb, rb, last.
TEST_F(CheckControlsTest, EnterMovesTheFocusOn) {
  parent_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&parent_));
  auto* cb = Make<TQMXCheckBox>();
  auto* rb = Make<TQMXRadioButton>(10, 40);
  auto* last = Make<TQMXCheckBox>(10, 70);
  cb->setFocus();
  ASSERT_TRUE(cb->hasFocus());
  EXPECT_TRUE(cb->Hovered());  // focus counts as hover
  QTest::keyClick(cb, Qt::Key_Return);
  // Polls for up to ten seconds, so the test holds whether the focus moves at once or through a
  // queued event.
  QTRY_VERIFY_WITH_TIMEOUT(rb->hasFocus(), 10000);
  EXPECT_FALSE(cb->Hovered());
  EXPECT_FALSE(cb->Checked());
  // Key_Return is the main key and Key_Enter the one on the keypad; both must move the focus on.
  QTest::keyClick(rb, Qt::Key_Enter);
  QTRY_VERIFY_WITH_TIMEOUT(last->hasFocus(), 10000);

  // without TabOnEnter the radio button keeps the focus
  rb->SetTabOnEnter(false);
  rb->setFocus();
  QTest::keyClick(rb, Qt::Key_Return);
  // Lets a queued focus change run first, otherwise the check below could pass too early.
  QCoreApplication::processEvents();
  EXPECT_TRUE(rb->hasFocus());
}

// Empty pictures make the control paint its own box. Navy border and white fill equal the defaults
// of MouseOutBorderColor and MouseOutInnerColor, as the control is neither hovered nor focused.
TEST_F(CheckControlsTest, WithoutPicturesTheCheckBoxDrawsABox) {
  auto* cb = Make<TQMXCheckBox>();
  cb->SetGlyph(corvell::TPicture());
  cb->SetCheckedGlyph(corvell::TPicture());
  cb->SetHookColor(corvell::clRed);
  cb->SetChecked(true);
  // the box (0, 4, 16, 20): border, fill, mark 2 pixels inside
  cb->SetHookStyle(HS_Rectangle);
  QImage img = Grab(cb);
  EXPECT_EQ(At(img, 0, 4), Rgb(corvell::clNavy));
  EXPECT_EQ(At(img, 15, 19), Rgb(corvell::clNavy));
  EXPECT_EQ(At(img, 1, 5), Rgb(corvell::clWhite));
  // Two pixels inside the box (0, 4, 16, 20) leaves x 2 to 13 and y 6 to 17, a solid 12 x 12
  // block.
  for (int y = 6; y < 18; ++y)
    for (int x = 2; x < 14; ++x) ASSERT_EQ(At(img, x, y), Rgb(corvell::clRed)) << x << "," << y;

  cb->SetHookStyle(HS_Hook);
  img = Grab(cb);
  // Counts the tick's pixels instead of fixing its shape: more than a few, but fewer than the 144
  // of the filled rectangle.
  int hook = 0;
  for (int y = 4; y < 20; ++y)
    for (int x = 0; x < 16; ++x) hook += At(img, x, y) == Rgb(corvell::clRed);
  EXPECT_GT(hook, 10);
  EXPECT_LT(hook, 12 * 12);
  EXPECT_EQ(At(img, 3, 17), Rgb(corvell::clWhite));  // below the tick's left arm

  // The partly checked state has its own colours, clBtnShadow for the border and clSilver for the
  // fill.
  cb->SetAllowGrayed(true);
  cb->SetState(Qt::PartiallyChecked);
  img = Grab(cb);
  EXPECT_EQ(At(img, 0, 4), corvell::ColorToQColor(corvell::clBtnShadow).rgba());
  EXPECT_EQ(At(img, 1, 5), Rgb(corvell::clSilver));

  // Back to unchecked before disabling, so the grey border is judged without the partial state's
  // colours. It equals the default DisabledColor.
  cb->SetState(Qt::Unchecked);
  cb->setEnabled(false);
  img = Grab(cb);
  EXPECT_EQ(At(img, 0, 4), Rgb(corvell::clGray));
}

// (8, 12) is the centre of the box (0, 4, 16, 20): white while unchecked, the point colour once
// checked.
TEST_F(CheckControlsTest, WithoutPicturesTheRadioButtonDrawsARingWithADot) {
  auto* rb = Make<TQMXRadioButton>();
  rb->SetGlyph(corvell::TPicture());
  rb->SetCheckedGlyph(corvell::TPicture());
  rb->SetCheckPointColor(corvell::clRed);
  QImage img = Grab(rb);
  EXPECT_EQ(At(img, 8, 12), Rgb(corvell::clWhite));
  rb->SetChecked(true);
  img = Grab(rb);
  EXPECT_EQ(At(img, 8, 12), Rgb(corvell::clRed));
  EXPECT_EQ(At(img, 0, 0), Rgb(corvell::clWhite));  // outside the ring
}

// Whatever the control does not draw on must keep the panel's green. The panel is a local, so it
// is destroyed before the fixture's parent_ and takes itself off that parent's child list.
TEST_F(CheckControlsTest, ATransparentCheckBoxLetsItsParentShowThrough) {
  QWidget panel(&parent_);
  MakeParent(panel, 200, 60, corvell::clGreen);
  auto* cb = new TQMXCheckBox(&panel);
  cb->setGeometry(10, 10, 150, 30);
  cb->SetCaption("选择");
  cb->SetAlignment(corvell::taLeftJustify);
  cb->SetTransparent(true);
  cb->SetColor(corvell::clRed);  // not used while transparent
  panel.show();
  const QImage img = Grab(&panel);
  // The text height depends on the font in use, so the band is computed and not written as a
  // number.
  const int th = QFontMetrics(cb->Font().ToQFont()).height();
  // the cell (-1, 6, 17, 24) and the text band from x 24, th high, centred
  const QRect cell(10 - 1, 10 + 6, 18, 18);
  // The band runs from the box's right 16 plus icon space 8 to the control's width less 2, so it
  // is 150 - 2 - 24 = 124 wide. The added 10 turns control into panel coordinates.
  const QRect text(10 + 24, 10 + (30 - th) / 2, 150 - 2 - 24, th);
  int green = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      if (cell.contains(x, y) || text.contains(x, y)) continue;
      ASSERT_EQ(At(img, x, y), Rgb(corvell::clGreen)) << x << "," << y;
      ++green;
    }
  // Guards against an excluded area so large that hardly a pixel was checked.
  EXPECT_GT(green, 1000);
  // opaque again: the control's colour
  cb->SetTransparent(false);
  // The control's top right pixel lies beyond the text limit of 148, so it shows plain background.
  EXPECT_EQ(At(Grab(&panel), 10 + 149, 10), Rgb(corvell::clRed));
}

TEST_F(CheckControlsTest, RightAlignmentEndsTheTextAtTheRight) {
  auto* cb = Make<TQMXCheckBox>();
  cb->SetGlyph(corvell::TPicture());
  cb->SetCaption("选");
  cb->Font().SetColor(corvell::clBlack);
  // Walks column by column from x 17, just past the box, and answers the first column holding a
  // dark pixel. Without one it answers -1, which fails the lower bounds below.
  auto leftmostDark = [](const QImage& img) {
    for (int x = 17; x < img.width(); ++x)
      for (int y = 0; y < img.height(); ++y)
        if (qGray(At(img, x, y)) < 128) return x;
    return -1;
  };
  // Right alignment is the check box's default, so the first picture is taken before any setter
  // call.
  const int right = leftmostDark(Grab(cb));
  cb->SetAlignment(corvell::taLeftJustify);
  const int left = leftmostDark(Grab(cb));
  EXPECT_GE(left, 24);
  EXPECT_GT(right, 60);
  EXPECT_LT(left, 40);
}

TEST_F(CheckControlsTest, FocusRectangleOnlyWithDrawFocusRect) {
  parent_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&parent_));
  auto* cb = Make<TQMXCheckBox>();
  cb->SetCaption("选择");
  cb->SetAlignment(corvell::taLeftJustify);
  cb->setFocus();
  ASSERT_TRUE(cb->hasFocus());
  // Counts pure black pixels in the six rows above the caption, grabbing anew on each call so that
  // the second call sees the changed property.
  auto blackAbove = [&] {
    const QImage img = Grab(cb);
    int n = 0;
    for (int x = 23; x < 60; ++x)
      for (int y = 0; y < 6; ++y) n += At(img, x, y) == Rgb(corvell::clBlack);
    return n;
  };
  EXPECT_EQ(blackAbove(), 0);
  cb->SetDrawFocusRect(true);
  // The low threshold accepts a broken line as well as a solid one.
  EXPECT_GT(blackAbove(), 3);
}

// The parent is red up to x 50 and blue after it. The control starts at x 40, so the colour must
// change at its own x 10.
TEST(DrawParentImage, PaintsTheParentsOwnPictureUnderTheControl) {
  class Halves : public QWidget {
   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      p.fillRect(0, 0, 50, height(), Qt::red);
      p.fillRect(50, 0, width() - 50, height(), Qt::blue);
    }
  };
  Halves parent;
  parent.resize(100, 50);
  QWidget control(&parent);
  control.setGeometry(40, 10, 20, 20);
  // Covers control pixels 5 to 9 both ways, so the red expected at (7, 7) proves that the yellow
  // sibling was left out.
  QWidget sibling(&parent);  // a child over the control's place: not painted
  sibling.setGeometry(45, 15, 5, 5);
  sibling.setAutoFillBackground(true);
  QPalette pal = sibling.palette();
  pal.setColor(QPalette::Window, Qt::yellow);
  sibling.setPalette(pal);
  parent.show();

  QImage img(20, 20, QImage::Format_ARGB32);
  // Black marks the pixels that the helper does not touch.
  img.fill(Qt::black);
  {
    // The inner scope ends the painter before the image is read and refilled; a paint device takes
    // one active painter at a time.
    QPainter p(&img);
    DrawParentImage(&control, p, true);
  }
  EXPECT_EQ(At(img, 0, 0), QColor(Qt::red).rgba());
  EXPECT_EQ(At(img, 9, 19), QColor(Qt::red).rgba());
  EXPECT_EQ(At(img, 10, 0), QColor(Qt::blue).rgba());
  EXPECT_EQ(At(img, 7, 7), QColor(Qt::red).rgba());

  // clipped to the parent's client area
  control.setGeometry(90, 40, 20, 20);
  img.fill(Qt::black);
  {
    QPainter p(&img);
    DrawParentImage(&control, p, false);
  }
  EXPECT_EQ(At(img, 0, 0), QColor(Qt::blue).rgba());
  EXPECT_EQ(At(img, 9, 9), QColor(Qt::blue).rgba());
  EXPECT_EQ(At(img, 10, 10), QColor(Qt::black).rgba());

  // no parent, no control: nothing
  QWidget alone;
  QPainter p(&img);
  DrawParentImage(&alone, p, true);
  DrawParentImage(nullptr, p, true);
}

}  // namespace
}  // namespace dunmere
