// The speed button offscreen: face pixels by kind and state, glyph cells and places,
// groups, colour styles and skins, the pop-up menu, keys and the accelerator, and a
// screenshot of a small form saved as PNG and read back.
#include "controls/buttons/QMXSpeedButton.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "button_test_util.h"
#include "controls/buttons/QMXCheckBox.h"
#include "controls/buttons/CheckHelpers.h"

namespace dunmere {
namespace {

using test::At;
using test::Grab;
using test::MakeParent;
using test::Rgb;
using test::SendEnter;
using test::SendLeave;

// TColor keeps red in the low byte, so 0x0000FF is red and 0xFF0000 is blue.
constexpr TColor kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kYellow = 0x00FFFF;
constexpr TColor kKey = 0xFF00FF;  // the strips' transparent colour (bottom-left pixel)

// A strip of `cells` 16 x 16 cells on the key colour, cell i with an 8 x 8 block in
// colours[i] at (4, 4).
struct Pic {
  // Wraps an image so that a picture can be built inside a call, as in SetGlyph(Pic(...).p). The
  // temporary lives until that call is over.
  explicit Pic(const QImage& image) { p.SetImage(image); }
  corvell::TPicture p;
};

// The block's colour tells which cell was drawn: red 0 for normal, green 1 for disabled, blue 2
// for down, yellow 3 for hot. RGB32 carries no alpha, so the surroundings can drop out only
// through the key colour.
QImage StripImage(int cells) {
  static constexpr TColor colours[] = {kRed, kGreen, kBlue, kYellow};
  QImage img(16 * cells, 16, QImage::Format_RGB32);
  img.fill(corvell::ColorToQColor(kKey));
  QPainter p(&img);
  for (int i = 0; i < cells; ++i)
    p.fillRect(QRect(16 * i + 4, 4, 8, 8), corvell::ColorToQColor(colours[i % 4]));
  // The painter has to let go of the image before it is returned.
  p.end();
  return img;
}


// Gives each test a shown white parent that owns the buttons. White also serves as the colour
// expected at the rounded corners.
class SpeedButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeParent(parent_, 300, 100, corvell::clWhite);
    // Keeps global positions distinct from local ones, which the menu test compares.
    parent_.move(40, 40);
    parent_.show();
  }
  // Sets no size: the pixel positions in the tests rest on the default 78 x 24, whose middle is
  // (39, 12).
  TQMXSpeedButton* Button(int x = 10, int y = 10) {
    auto* b = new TQMXSpeedButton(&parent_);
    b->move(x, y);
    b->show();
    return b;
  }
  QWidget parent_;
};

TEST_F(SpeedButtonTest, StartsWithThePublishedValues) {
  TQMXSpeedButton* b = Button();
  EXPECT_EQ(b->size(), QSize(78, 24));
  EXPECT_EQ(b->focusPolicy(), Qt::StrongFocus);
  EXPECT_FALSE(b->testAttribute(Qt::WA_OpaquePaintEvent));
  EXPECT_EQ(b->Alignment(), corvell::taCenter);
  EXPECT_FALSE(b->AllowAllUp());
  EXPECT_EQ(b->Caption(), "");
  // Color is not what a normal modern face shows; that one is painted 0xDB7435, as
  // FaceColoursByKindAndState checks.
  EXPECT_EQ(b->Color(), 0xF48545);
  EXPECT_EQ(b->ColorWhenDown(), 0xDB7435);
  EXPECT_EQ(b->DisableFontColor(), 0x878787);
  EXPECT_EQ(b->ColorStyle(), lcsCustom);
  EXPECT_FALSE(b->Down());
  EXPECT_FALSE(b->Flat());
  EXPECT_TRUE(b->Glyph().Empty());
  EXPECT_TRUE(b->GlyphNew().Empty());
  EXPECT_TRUE(b->GlyphArrow().Empty());
  EXPECT_EQ(b->GroupIndex(), 0);
  EXPECT_EQ(b->BorderFocusColor(), 0xEEC477);
  EXPECT_TRUE(b->HasBorder());
  EXPECT_FALSE(b->BoldFocusBorder());
  EXPECT_EQ(b->HotTrackColor(), 0xF48545);
  EXPECT_EQ(b->Layout(), blGlyphLeft);
  EXPECT_EQ(b->LightColor(), corvell::clWhite);
  EXPECT_EQ(b->NumGlyphs(), 0);
  EXPECT_EQ(b->PopupMenu(), nullptr);
  EXPECT_EQ(b->ShadowColor(), 0xBC8263);
  EXPECT_EQ(b->Style(), bsModern);
  EXPECT_FALSE(b->Transparent());
  // -1 stands for no skin.
  EXPECT_EQ(b->SkinIndex(), -1);
  EXPECT_EQ(b->ButtonKind(), mbkNormal);
  EXPECT_EQ(b->ExtraTag(), "");
}

// Three samples in the middle column separate the face from the two outermost rows, where frame
// and pen are drawn.
struct FaceCase {
  const char* name;
  TModalButtonKind kind;
  bool enabled, hot;
  TColor middle, edge, ring;  // (39, 12), (39, 0), (39, 1)
};

TEST_F(SpeedButtonTest, FaceColoursByKindAndState) {
  // An enabled cancel button has the light frame in row 0 and its pen colour in row 1. A disabled
  // one has the pen in row 0 and the face already in row 1. On an enabled normal button the three
  // samples are alike.
  const FaceCase cases[] = {
      {"cancel", mbkCancel, true, false, corvell::clWhite, clFrameNormalLight, 0xF48545},
      {"cancel hot", mbkCancel, true, true, 0xFFF4EA, clFrameHotLight, 0xF48545},
      {"normal", mbkNormal, true, false, 0xDB7435, 0xDB7435, 0xDB7435},
      {"normal hot", mbkNormal, true, true, 0xDB7435, 0xDB7435, 0xDB7435},
      {"disabled cancel", mbkCancel, false, false, 0xF5F2F0, 0xE8E4E3, 0xF5F2F0},
      {"disabled normal", mbkNormal, false, false, 0xF5F2F0, 0xE8E4E3, 0xF5F2F0},
  };
  for (const FaceCase& c : cases) {
    TQMXSpeedButton* b = Button();
    b->SetButtonKind(c.kind);
    if (c.hot) SendEnter(b);
    // Stops if the state was not reached, since the colours below would then be compared with the
    // wrong row.
    ASSERT_EQ(b->Hot(), c.hot) << c.name;
    b->setEnabled(c.enabled);
    const QImage img = Grab(b);
    EXPECT_EQ(At(img, 39, 12), Rgb(c.middle)) << c.name;
    EXPECT_EQ(At(img, 39, 0), Rgb(c.edge)) << c.name;
    EXPECT_EQ(At(img, 39, 1), Rgb(c.ring)) << c.name;
    // The next button takes the same place.
    delete b;
  }
}

// The corner pixels show the white parent, so they lie outside the rounded face.
TEST_F(SpeedButtonTest, NormalFaceHasRoundedCornersAndWhiteText) {
  TQMXSpeedButton* b = Button();
  const QImage plain = Grab(b);
  EXPECT_EQ(At(plain, 0, 0), Rgb(corvell::clWhite));
  EXPECT_EQ(At(plain, 77, 23), Rgb(corvell::clWhite));
  // large bold strokes, so their cores are drawn in the exact text colour
  b->Font().SetHeight(-18);
  b->Font().SetStyle({corvell::fsBold});
  b->SetCaption("确定");
  const QImage text = Grab(b);
  // The area stays clear of the white corners. The face under it is 0xDB7435, so white pixels here
  // can come only from the caption.
  int white = 0;
  for (int y = 4; y < 20; ++y)
    for (int x = 20; x < 58; ++x)
      if (At(text, x, y) == Rgb(corvell::clWhite)) ++white;
  EXPECT_GT(white, 5);
}

TEST_F(SpeedButtonTest, DisabledTextIsGrey) {
  TQMXSpeedButton* b = Button();
  b->Font().SetHeight(-18);
  b->Font().SetStyle({corvell::fsBold});
  b->SetCaption("删除");
  b->setEnabled(false);
  const QImage img = Grab(b);
  int grey = 0;
  // Looks for 0x999999, the font colour of the disabled row in ButtonStateColors, and not for the
  // default DisableFontColor, 0x878787.
  for (int y = 2; y < 22; ++y)
    for (int x = 2; x < 76; ++x)
      if (At(img, x, y) == Rgb(0x999999)) ++grey;
  EXPECT_GT(grey, 3);
}

TEST_F(SpeedButtonTest, MouseAndFocusMakeItHot) {
  TQMXSpeedButton* b = Button();
  int entered = 0, left = 0;
  // Adds 1 only if the sender is this button, so the counts check the argument as well as the
  // call.
  b->OnMouseEnter = [&](corvell::TObject* s) { entered += s == b; };
  b->OnMouseExit = [&](corvell::TObject* s) { left += s == b; };
  SendEnter(b);
  EXPECT_TRUE(b->Hot());
  SendLeave(b);
  EXPECT_FALSE(b->Hot());
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(left, 1);

  // A disabled button must neither turn hot nor report the enter event.
  b->setEnabled(false);
  SendEnter(b);
  EXPECT_FALSE(b->Hot());
  EXPECT_EQ(entered, 1);
  b->setEnabled(true);

  // The focus events are built by hand, so no active window is needed. Gaining and losing focus
  // fire the same two handlers as the mouse, which brings both counts to 2.
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(b, &in);
  EXPECT_TRUE(b->Hot());
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(b, &out);
  EXPECT_FALSE(b->Hot());
  EXPECT_EQ(entered, 2);
  EXPECT_EQ(left, 2);
}

// Without a caption the glyph cell is centred: (78 - 16) / 2 = 31, (24 - 16) / 2 = 4; its
// block's middle lands at (39, 12) (one more when drawn down, still inside the block).
TEST_F(SpeedButtonTest, GlyphCellByState) {
  // at is the block colour expected in the middle of the face, and so names the cell drawn.
  struct Case {
    const char* name;
    int cells;
    bool hot, down, enabled;
    TColor at;
  } cases[] = {
      {"4 cells", 4, false, false, true, kRed},
      {"4 cells hot", 4, true, false, true, kYellow},
      {"4 cells down", 4, false, true, true, kBlue},
      {"4 cells hot and down", 4, true, true, true, kBlue},
      {"4 cells disabled", 4, false, false, false, kGreen},
      {"2 cells hot", 2, true, false, true, kRed},
      {"1 cell disabled", 1, false, false, false, kRed},
  };
  // Each strip is 16 high, and SetGlyph finds the number of cells itself: a 64 x 16 image gives 4.
  // Down wins over hot, and a strip without the wanted cell shows cell 0, as in the GlyphCell
  // table.
  for (const Case& c : cases) {
    TQMXSpeedButton* b = Button();
    b->SetGlyph(Pic(StripImage(c.cells)).p);
    EXPECT_EQ(b->NumGlyphs(), c.cells) << c.name;
    if (c.hot) SendEnter(b);
    b->SetDown(c.down);
    b->setEnabled(c.enabled);
    const QImage img = Grab(b);
    EXPECT_EQ(At(img, 39, 12), Rgb(c.at)) << c.name;
    // the key colour drops out: the face shows around the block
    EXPECT_NE(At(img, 33, 6), Rgb(kKey)) << c.name;
    delete b;
  }
}

// Both pictures are set, and the first cell of GlyphNew, with its block in 0x123456, has to be the
// one shown.
TEST_F(SpeedButtonTest, GlyphNewWinsAndAnEmptyCaptionWritesNoText) {
  TQMXSpeedButton* b = Button();
  b->SetGlyph(Pic(StripImage(4)).p);
  corvell::TPicture other;
  QImage img(64, 16, QImage::Format_RGB32);
  img.fill(corvell::ColorToQColor(kKey));
  // The painter is a temporary that ends with this statement, so the image is free for SetImage.
  QPainter(&img).fillRect(QRect(4, 4, 8, 8), corvell::ColorToQColor(0x123456));
  other.SetImage(img);
  b->SetGlyphNew(other);
  const QImage shot = Grab(b);
  EXPECT_EQ(At(shot, 39, 12), Rgb(0x123456));
  // nothing but face, corners and glyph: no text pixels
  for (int y = 0; y < 24; ++y)
    for (int x = 4; x < 74; ++x) {
      const QRgb c = At(shot, x, y);
      // Skips the glyph cell at (31, 4), 16 pixels each way. The top and bottom rows can stay in
      // the scan because a normal button's pen has the face colour.
      if (x >= 31 && x < 47 && y >= 4 && y < 20) continue;
      ASSERT_EQ(c, Rgb(0xDB7435)) << x << "," << y;
    }
}

// In these two pairings the glyph is the outermost part, so its place follows from the margin of 4
// alone and the test does not depend on font widths. The block's middle is at x 12 or at 58 + 8 =
// 66.
TEST_F(SpeedButtonTest, GlyphPlacesThatDoNotDependOnTheText) {
  struct Case {
    TQMXSpeedButtonLayout layout;
    TAlignment alignment;
    int blockX;  // the block's middle: glyph x + 8
  } cases[] = {
      {blGlyphLeft, corvell::taLeftJustify, 4 + 8},
      {blGlyphRight, corvell::taRightJustify, 78 - 16 - 4 + 8},
  };
  for (const Case& c : cases) {
    TQMXSpeedButton* b = Button();
    // The modern style would set the alignment back to the centre.
    b->SetStyle(bsNormal);
    b->SetCaption("OK");
    b->SetGlyph(Pic(StripImage(4)).p);
    b->SetLayout(c.layout);
    b->SetAlignment(c.alignment);
    const QImage img = Grab(b);
    EXPECT_EQ(At(img, c.blockX, 12), Rgb(kRed)) << int(c.layout);
    delete b;
  }
}

// Choosing bsModern overwrites an alignment set earlier, so code that wants another one must leave
// the modern style first.
TEST_F(SpeedButtonTest, ModernStyleCentres) {
  TQMXSpeedButton* b = Button();
  b->SetStyle(bsNormal);
  b->SetAlignment(corvell::taLeftJustify);
  EXPECT_EQ(b->Alignment(), corvell::taLeftJustify);
  b->SetStyle(bsEncarta);
  EXPECT_EQ(b->Style(), bsEncarta);
  b->SetStyle(bsModern);
  EXPECT_EQ(b->Alignment(), corvell::taCenter);
}

// A group is made of buttons with the same GroupIndex under the same parent. elsewhere shares the
// index but has another parent, so it must stay down throughout.
TEST_F(SpeedButtonTest, GroupedButtonsLatch) {
  std::vector<TQMXSpeedButton*> g;
  for (int i = 0; i < 3; ++i) {
    g.push_back(Button(10 + 80 * i, 10));
    g.back()->SetGroupIndex(1);
  }
  QWidget other(&parent_);
  other.setGeometry(0, 50, 300, 50);
  other.show();
  auto* elsewhere = new TQMXSpeedButton(&other);
  elsewhere->SetGroupIndex(1);
  elsewhere->SetDown(true);

  QTest::mouseClick(g[0], Qt::LeftButton);
  EXPECT_TRUE(g[0]->Down());
  QTest::mouseClick(g[1], Qt::LeftButton);
  EXPECT_FALSE(g[0]->Down());
  EXPECT_TRUE(g[1]->Down());
  EXPECT_FALSE(g[2]->Down());
  // A click on the button that is already down leaves it down until AllowAllUp permits an empty
  // group.
  QTest::mouseClick(g[1], Qt::LeftButton);
  EXPECT_TRUE(g[1]->Down());
  g[1]->SetAllowAllUp(true);
  QTest::mouseClick(g[1], Qt::LeftButton);
  EXPECT_FALSE(g[1]->Down());
  EXPECT_TRUE(elsewhere->Down());

  // Setting Down from code lifts the other members just as a click does.
  g[0]->SetDown(true);
  g[2]->SetDown(true);
  EXPECT_FALSE(g[0]->Down());
  EXPECT_TRUE(g[2]->Down());
  EXPECT_TRUE(elsewhere->Down());
}

TEST_F(SpeedButtonTest, UngroupedButtonGoesUpOnRelease) {
  TQMXSpeedButton* b = Button();
  int clicks = 0;
  // Adds 1 only if the button is still down inside the handler, so the count checks the order of
  // click and rise too.
  b->OnClick = [&](corvell::TObject*) { clicks += b->Down(); };
  QTest::mousePress(b, Qt::LeftButton);
  EXPECT_TRUE(b->Down());
  QTest::mouseRelease(b, Qt::LeftButton);
  EXPECT_FALSE(b->Down());
  EXPECT_EQ(clicks, 1);  // clicked while still down
  // released outside: no click
  QTest::mousePress(b, Qt::LeftButton);
  // x = 200 is beyond the width of 78: the button still comes up but reports no click.
  QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(200, 5));
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(b->Down());
}

// Starts from a skin to show that a colour style ends it. The style is applied once and not
// remembered: ColorStyle reads lcsCustom straight afterwards.
TEST_F(SpeedButtonTest, ColorStylesAndSkins) {
  TQMXSpeedButton* b = Button();
  b->SetSkinIndex(3);
  b->SetColorStyle(lcsGold);
  EXPECT_EQ(b->Color(), 0x00C0C0);
  EXPECT_EQ(b->LightColor(), 0x00FFFF);
  EXPECT_EQ(b->ColorWhenDown(), corvell::clNone);
  EXPECT_EQ(b->Style(), bsModern);
  EXPECT_EQ(b->ColorStyle(), lcsCustom);
  EXPECT_EQ(b->SkinIndex(), -1);
  // A row marked flat selects bsNormal, whereas the modern gold row selected bsModern.
  b->SetColorStyle(lcsUltraFlat1);
  EXPECT_TRUE(b->Flat());
  EXPECT_EQ(b->Style(), bsNormal);

  // A skin fills several properties at once. Shadow, light and font colour of skin 9 are all
  // 0xCB8D41, and the style becomes bsNormal.
  b->SetSkinIndex(9);
  EXPECT_EQ(b->SkinIndex(), 9);
  EXPECT_EQ(b->Color(), corvell::clWhite);
  EXPECT_EQ(b->HotTrackColor(), 0xF9F3EC);
  EXPECT_EQ(b->ShadowColor(), 0xCB8D41);
  EXPECT_EQ(b->LightColor(), 0xCB8D41);
  EXPECT_EQ(b->Font().Color(), 0xCB8D41);
  EXPECT_TRUE(b->HasBorder());
  EXPECT_EQ(b->Style(), bsNormal);

  // An index past the last row, 17, is ignored and the current skin stays.
  b->SetSkinIndex(18);  // no such skin
  EXPECT_EQ(b->SkinIndex(), 9);

  // the kept setters that end a skin
  using Setter = void (*)(TQMXSpeedButton*);
  // Lambdas without captures convert to plain function pointers, so the setters fit in one table.
  const Setter clearing[] = {
      [](TQMXSpeedButton* x) { x->SetColorWhenDown(1); },
      [](TQMXSpeedButton* x) { x->SetFlat(true); },
      [](TQMXSpeedButton* x) { x->SetLightColor(1); },
      [](TQMXSpeedButton* x) { x->SetShadowColor(1); },
      [](TQMXSpeedButton* x) { x->SetHotTrackColor(1); },
      [](TQMXSpeedButton* x) { x->SetTransparent(false); },
      [](TQMXSpeedButton* x) { x->SetHasBorder(true); },
      [](TQMXSpeedButton* x) { x->SetBorderFocusColor(1); },
  };
  for (Setter s : clearing) {
    // Puts the skin back on each round, as the setter before has just cleared it.
    b->SetSkinIndex(4);
    s(b);
    EXPECT_EQ(b->SkinIndex(), -1);
  }
  // SetColor is the exception: it changes the colour but keeps the skin index.
  b->SetSkinIndex(4);
  b->SetColor(1);
  EXPECT_EQ(b->SkinIndex(), 4);
}

// Disabling swaps skin 3 for DisabledSkinFor(3) = 6, and enabling brings back the remembered 3
// with its colour. Qt's setEnabled and the control's own SetEnabled must both do so; the second
// round goes from 12 to 16 and back.
TEST_F(SpeedButtonTest, DisablingASkinnedButtonShowsItsDisabledSkin) {
  TQMXSpeedButton* b = Button();
  b->SetSkinIndex(3);
  b->setEnabled(false);
  EXPECT_EQ(b->SkinIndex(), 6);
  EXPECT_EQ(b->Color(), 0xCCCCCC);
  b->setEnabled(true);
  EXPECT_EQ(b->SkinIndex(), 3);
  EXPECT_EQ(b->Color(), 0x475BD2);

  b->SetSkinIndex(12);
  b->SetEnabled(false);
  EXPECT_EQ(b->SkinIndex(), 16);
  b->SetEnabled(true);
  EXPECT_EQ(b->SkinIndex(), 12);

  // a disabled parent is not the button's own Enabled
  parent_.setEnabled(false);
  EXPECT_EQ(b->SkinIndex(), 12);
  parent_.setEnabled(true);
  EXPECT_EQ(b->SkinIndex(), 12);

  // without a skin nothing is switched
  b->SetSkinIndex(-1);
  b->setEnabled(false);
  EXPECT_EQ(b->SkinIndex(), -1);
  b->setEnabled(true);
  EXPECT_EQ(b->SkinIndex(), -1);
}

// A strip 48 wide and 16 high counts 3 cells, and an empty picture resets the count to 0.
TEST_F(SpeedButtonTest, GlyphSetterCountsCells) {
  TQMXSpeedButton* b = Button();
  b->SetGlyph(Pic(StripImage(3)).p);
  EXPECT_EQ(b->NumGlyphs(), 3);
  b->SetGlyph(corvell::TPicture());
  EXPECT_EQ(b->NumGlyphs(), 0);
}

// The handler records what it sees, which proves that the menu is already open when OnClick runs.
// Opening must not block, or mouseClick would not come back to reach menu.close().
TEST_F(SpeedButtonTest, ClickPopsTheMenuUnderTheButtonBeforeOnClick) {
  TQMXSpeedButton* b = Button(20, 30);
  QMenu menu;
  menu.addAction("一");
  menu.addAction("二");
  b->SetPopupMenu(&menu);
  bool visible = false;
  QPoint at;
  int clicks = 0;
  b->OnClick = [&](corvell::TObject*) {
    ++clicks;
    visible = menu.isVisible();
    at = menu.pos();
  };
  QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(visible);
  // The menu's corner meets the button's bottom left corner.
  EXPECT_EQ(at, b->mapToGlobal(QPoint(0, b->height())));
  menu.close();

  // the arrow picture is drawn at the right while a menu is assigned
  QImage arrow(8, 4, QImage::Format_ARGB32);
  arrow.fill(corvell::ColorToQColor(kGreen));
  corvell::TPicture pic;
  pic.SetImage(arrow);
  b->SetGlyphArrow(pic);
  EXPECT_EQ(At(Grab(b), 78 - 8 - 5 + 1, 10 + 1), Rgb(kGreen));
  b->SetPopupMenu(nullptr);
  EXPECT_NE(At(Grab(b), 78 - 8 - 5 + 1, 10 + 1), Rgb(kGreen));

  // a destroyed menu is forgotten
  auto* gone = new QMenu;
  b->SetPopupMenu(gone);
  delete gone;
  EXPECT_EQ(b->PopupMenu(), nullptr);
  QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_EQ(clicks, 2);
}

// The click comes with the key press and the release only raises the button, so the count stays at
// 1 across the release. Return clicks as Space does, and other keys such as A are ignored.
TEST_F(SpeedButtonTest, KeysPressAndRelease) {
  TQMXSpeedButton* b = Button();
  int clicks = 0;
  b->OnClick = [&](corvell::TObject*) { ++clicks; };
  QTest::keyPress(b, Qt::Key_Space);
  EXPECT_TRUE(b->Down());
  EXPECT_EQ(clicks, 1);
  QTest::keyRelease(b, Qt::Key_Space);
  EXPECT_FALSE(b->Down());
  EXPECT_EQ(clicks, 1);
  QTest::keyClick(b, Qt::Key_Return);
  EXPECT_EQ(clicks, 2);
  QTest::keyClick(b, Qt::Key_A);
  EXPECT_EQ(clicks, 2);
  // a key handler can drop the key
  b->OnKeyDown = [](corvell::TObject*, int& key, TShiftState) { key = 0; };
  QTest::keyClick(b, Qt::Key_Space);
  EXPECT_EQ(clicks, 2);
}

// The key goes to the parent and not to the button, so the click must come from the caption's "&S"
// as a window shortcut. That needs the active window.
TEST_F(SpeedButtonTest, AcceleratorClicksAnEnabledVisibleButton) {
  parent_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&parent_));
  TQMXSpeedButton* b = Button();
  b->SetCaption("保存(&S)");
  int clicks = 0;
  bool drawnDown = false;
  b->OnClick = [&](corvell::TObject*) {
    ++clicks;
    drawnDown = b->Down();
  };
  QTest::keyClick(&parent_, Qt::Key_S, Qt::AltModifier);
  EXPECT_EQ(clicks, 1);
  // The button is down while OnClick runs and up again afterwards, as with the mouse.
  EXPECT_TRUE(drawnDown);
  EXPECT_FALSE(b->Down());
  b->setEnabled(false);
  QTest::keyClick(&parent_, Qt::Key_S, Qt::AltModifier);
  EXPECT_EQ(clicks, 1);
  // Enabled again before hiding, so that being hidden is the one reason left for no click.
  b->setEnabled(true);
  b->hide();
  QTest::keyClick(&parent_, Qt::Key_S, Qt::AltModifier);
  EXPECT_EQ(clicks, 1);
}

TEST(SpeedButtonScreenshot, FormSavedAsPngShowsEachFace) {
  QWidget form;
  MakeParent(form, 300, 100, corvell::clWhite);
  auto* normal = new TQMXSpeedButton(&form);
  normal->move(10, 10);
  auto* cancel = new TQMXSpeedButton(&form);
  cancel->move(100, 10);
  cancel->SetButtonKind(mbkCancel);
  auto* disabled = new TQMXSpeedButton(&form);
  disabled->move(190, 10);
  disabled->setEnabled(false);
  auto* check = new TQMXCheckBox(&form);
  check->setGeometry(10, 50, 120, 24);
  check->SetCaption("记住");
  check->SetChecked(true);
  form.show();
  // The event is sent by hand, so the hot face does not depend on where the real pointer is.
  SendEnter(cancel);
  ASSERT_TRUE(cancel->Hot());

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath("form.png");
  // PNG is lossless, so exact colours can be compared after saving and loading.
  ASSERT_TRUE(form.grab().save(file, "PNG"));
  QImage shot;
  ASSERT_TRUE(shot.load(file));
  shot = shot.convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(shot.size(), QSize(300, 100));
  EXPECT_EQ(At(shot, 10 + 39, 10 + 12), Rgb(0xDB7435));
  EXPECT_EQ(At(shot, 100 + 39, 10 + 12), Rgb(0xFFF4EA));
  EXPECT_EQ(At(shot, 190 + 39, 10 + 12), Rgb(0xF5F2F0));

  corvell::TPicture strip;
  // The box is checked and otherwise idle, so cell 0 of the checked strip is expected. The
  // control's place (10, 50) is added to the cell's own offset.
  ASSERT_TRUE(LoadPictureFromResource(strip, "MulSelect2", "PNG", ".png"));
  // the 18 x 18 cell centred on the 16-pixel box at (0, 4): its top-left at (-1, 3)
  EXPECT_GT(test::ExpectCell(shot, 10 - 1, 50 + 3, strip.Image(), 5, 0), 100);
}

}  // namespace
}  // namespace dunmere
