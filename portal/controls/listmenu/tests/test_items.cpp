// The list menu's items and collections without widgets: layout, natural size, picture
// lookup, painting on images, the mouse and selection rules, radio groups and group
// indexes, and the collection's flags.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <string>
#include <vector>

#include "common/QtPaint.h"
#include "common/tests/paint_test_util.h"
#include "listmenu/ListMenuItems.h"

namespace corvell {
namespace {

using test::At;
using test::Rgb;
using win::Rect;

// The order left, top, right, bottom is the one Rect uses, so margins and rectangles in the tests
// can be read side by side.
void SetMargins(TMargins& m, int l, int t, int r, int b) {
  m.SetLeft(l);
  m.SetTop(t);
  m.SetRight(r);
  m.SetBottom(b);
}

QImage Solid(int w, int h, QColor c) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(c);
  return img;
}

// ---- Layout ----

struct GlyphCase {
  // One glyph layout with the icon and caption rectangles expected for the item box (0, 0, 100,
  // 32).
  TGlyphLayout layout;
  TRect icon;
  TRect caption;
};

// An item with a border of 1 and a padding of 2, so the content starts 3 inside its box, and a 16
// x 16 icon that takes 20 x 20 with its margins. The icon settings and the border belong to the
// item's own style; the padding comes from the collection and is read at layout time, since it is
// set after the item was added.
class ItemLayout : public ::testing::TestWithParam<GlyphCase> {
 protected:
  ItemLayout() : item(menus.Add()) {
    menus.MenuOptions().Padding().SetLeft(2);
    menus.MenuOptions().Padding().SetTop(2);
    menus.MenuOptions().Padding().SetRight(2);
    menus.MenuOptions().Padding().SetBottom(2);
    TMenuStyle& style = item.Styles().NormalStyle();
    style.BorderOptions().SetWidth(1);
    TIconOptions& icon = style.IconOptions();
    icon.SetWidth(16);
    icon.SetHeight(16);
    SetMargins(icon.Margins(), 2, 2, 2, 2);
    icon.SetHorzAlign(haCenter);
    icon.SetVertAlign(vaCenter);
  }
  // Declared before the reference, because members are initialized in this order and the item
  // comes from menus.Add(). The collection owns the item.
  TTavrinMenus menus;
  TTavrinMenuItem& item;
};

TEST_P(ItemLayout, IconAndCaptionInTheContent) {
  menus.MenuOptions().SetGlyphLayout(GetParam().layout);
  // The glyph layout is an option of the collection; the rectangles follow it when the item is
  // laid out again.
  item.LayoutIn(Rect(0, 0, 100, 32));
  EXPECT_EQ(item.Box(), Rect(0, 0, 100, 32));
  EXPECT_EQ(item.ContentRect(), Rect(3, 3, 97, 29));
  EXPECT_EQ(item.IconRect(), GetParam().icon);
  EXPECT_EQ(item.CaptionRect(), GetParam().caption);
}

// The content is (3, 3, 97, 29). With the glyph on the left the icon starts at 3 + 2 = 5 and ends
// at 21, and the caption follows its margin at 23; vertically it is centred on 16, from 8 to 24.
// On the right the icon ends at 97 - 2 = 95 and the caption at 79 - 2 = 77. On top it is centred
// on 50, and the caption keeps rows 23 to 29.
INSTANTIATE_TEST_SUITE_P(
    GlyphLayouts, ItemLayout,
    ::testing::Values(GlyphCase{glGlyphLeft, Rect(5, 8, 21, 24), Rect(23, 3, 97, 29)},
                      GlyphCase{glGlyphRight, Rect(79, 8, 95, 24), Rect(3, 3, 77, 29)},
                      GlyphCase{glGlyphTop, Rect(42, 5, 58, 21), Rect(3, 23, 97, 29)},
                      GlyphCase{glGlyphBottom, Rect(42, 11, 58, 27), Rect(3, 3, 97, 9)}));

// TEST_F on the parameterized fixture runs once, outside the GlyphLayouts set, so a test like this
// has no parameter and must not call GetParam.
TEST_F(ItemLayout, AnInvisibleIconLeavesTheCaptionTheWholeContent) {
  // A hidden icon gives up its margins as well as its size, in each of the four layouts.
  item.Styles().NormalStyle().IconOptions().SetVisible(false);
  for (TGlyphLayout layout : {glGlyphLeft, glGlyphRight, glGlyphTop, glGlyphBottom}) {
    menus.MenuOptions().SetGlyphLayout(layout);
    item.LayoutIn(Rect(0, 0, 100, 32));
    EXPECT_EQ(item.CaptionRect(), Rect(3, 3, 97, 29)) << layout;
    EXPECT_TRUE(item.IconRect().IsEmpty()) << layout;
  }
}

TEST_F(ItemLayout, TheIconIsLimitedByTheContentAndTakesThePictureSizeWithAutoSize) {
  TIconOptions& icon = item.Styles().NormalStyle().IconOptions();
  // 26 - 4 = 22 rows remain for the icon, from 5 to 27; the width of 16 fits and stays.
  icon.SetHeight(40);  // content 26 high, less 4 of margins
  item.LayoutIn(Rect(0, 0, 100, 32));
  EXPECT_EQ(item.IconRect(), Rect(5, 5, 21, 27));
  icon.Picture().SetImage(Solid(10, 6, Qt::red));
  // The picture's 10 x 6 replaces the width and height of the style: columns 5 to 15, and rows 13
  // to 19 around the middle at 16.
  icon.SetAutoSize(true);
  icon.SetWidth(16);
  icon.SetHeight(16);  // the picture's size counts with AutoSize
  item.LayoutIn(Rect(0, 0, 100, 32));
  EXPECT_EQ(item.IconRect(), Rect(5, 13, 15, 19));
}

TEST_F(ItemLayout, ADividerGetsOnlyItsBoxAndContent) {
  // A divider takes its border from the collection's divider options and not from the item's
  // style, whose border is 1 here: 0 + 3, 10 + 3, 100 - 3 and 20 - 3.
  menus.MenuOptions().DividerOptions().BorderOptions().SetWidth(3);
  item.SetMenuType(mtDivider);
  item.LayoutIn(Rect(0, 10, 100, 20));
  EXPECT_EQ(item.Box(), Rect(0, 10, 100, 20));
  EXPECT_EQ(item.ContentRect(), Rect(3, 13, 97, 17));  // no padding for a divider
  EXPECT_TRUE(item.IconRect().IsEmpty());
  EXPECT_TRUE(item.CaptionRect().IsEmpty());
}

TEST_F(ItemLayout, AnInvisibleItemIsNotLaidOut) {
  item.LayoutIn(Rect(0, 0, 100, 32));
  item.SetVisible(false);
  // The call is ignored for a hidden item, so Box keeps the rectangle of the last layout made
  // while it was visible.
  item.LayoutIn(Rect(0, 40, 100, 72));
  EXPECT_EQ(item.Box(), Rect(0, 0, 100, 32));
}

TEST(ItemNaturalSize, FromTheCollectionsStylesAndTheCaptionFont) {
  TTavrinMenus menus;
  TMenuOptions& o = menus.MenuOptions();
  SetMargins(o.Margins(), 1, 2, 3, 4);
  SetMargins(o.Padding(), 5, 6, 7, 8);
  TMenuStyle& normal = o.Styles().NormalStyle();
  normal.IconOptions().SetWidth(16);
  normal.IconOptions().SetHeight(12);
  SetMargins(normal.IconOptions().Margins(), 1, 1, 1, 1);
  o.Styles().FocusedStyle().BorderOptions().SetWidth(2);  // the largest border counts
  // Width 52 is the icon's 32, margins 1 + 3, padding 5 + 7 and two borders of 2. Height 56 is 32,
  // 2 + 4, 6 + 8 and again 4. The normal icon with its margins is just 18 x 14 and loses to the
  // others.
  TTavrinMenuItem& item = menus.Add();
  // The other three styles still have 32 x 32 icons: the largest wins.
  EXPECT_EQ(item.NaturalSize(), (TSize{32 + 1 + 3 + 5 + 7 + 4, 32 + 2 + 4 + 6 + 8 + 4}));

  // Changing the collection's styles after the item was added still changes its size, so
  // NaturalSize reads them and not the copies in the item. With three icons hidden, the normal one
  // counts: 16 + 2 by 12 + 2.
  for (int s = 0; s < 4; ++s) {
    o.Styles().StyleOf(s).IconOptions().SetVisible(s == 0);
    o.Styles().StyleOf(s).CaptionOptions().Font().SetHeight(-14);
  }
  // The parts that do not depend on icon or caption: margins, padding and the border of 2 on both
  // sides, 20 across and 24 down.
  const int extra = 1 + 3 + 5 + 7 + 4;
  const int extraV = 2 + 4 + 6 + 8 + 4;
  EXPECT_EQ(item.NaturalSize(), (TSize{18 + extra, 14 + extraV}));  // empty caption: 0

  item.SetCaption("Menu");
  // Measured with the same font the options describe, so the expected width follows the fonts of
  // the machine and is not a fixed number.
  const QFontMetrics metrics(o.Styles().NormalStyle().CaptionOptions().Font().ToQFont());
  const int w = metrics.horizontalAdvance(QStringLiteral("Menu"));
  EXPECT_EQ(item.NaturalSize(), (TSize{18 + w + extra, 14 + extraV}));
  // The caption adds to the size in one direction only. Beside the icon it adds its width and
  // leaves the height at 14; below the icon it adds its height and leaves the width at 18.
  o.SetGlyphLayout(glGlyphTop);
  EXPECT_EQ(item.NaturalSize(), (TSize{18 + extra, 14 + metrics.height() + extraV}));
}

// ---- Values after construction ----

TEST(ItemValues, AfterConstruction) {
  TTavrinMenus menus;
  TTavrinMenuItem& item = menus.Add();
  EXPECT_STREQ(item.ClassName(), "TTavrinMenuItem");
  EXPECT_EQ(item.MenuType(), mtMenu);
  EXPECT_FALSE(item.AutoCheck());
  EXPECT_TRUE(item.CanSelected());
  EXPECT_EQ(item.AutoHotkeys(), maParent);
  EXPECT_EQ(item.AutoLineReduction(), maParent);
  EXPECT_EQ(item.MenuBreak(), mbNone);
  EXPECT_EQ(item.Caption(), "");
  EXPECT_FALSE(item.Checked());
  EXPECT_TRUE(item.Enabled());
  EXPECT_EQ(item.GroupIndex(), 0);
  EXPECT_EQ(item.Hint(), "");
  EXPECT_FALSE(item.RadioItem());
  EXPECT_EQ(item.ShortCut(), 0);
  EXPECT_TRUE(item.Visible());
  EXPECT_EQ(item.State(), TTavrinMenuItem::StateNormal);
  EXPECT_FALSE(item.Selected());
  EXPECT_EQ(item.ParentItem(), nullptr);
  EXPECT_EQ(item.Collection(), &menus);
  EXPECT_EQ(item.Data(), nullptr);
  // An item has its sub-menu collection from the start, empty and pointing back to the item, so
  // SubMenus() can be used without a check.
  EXPECT_EQ(item.SubMenus().ParentItem(), &item);
  EXPECT_EQ(item.SubMenus().Count(), 0);
  // The addresses are compared: the sub-menu options are the very object the sub-menu collection
  // uses, not a second copy to keep in step.
  EXPECT_EQ(&item.SubMenuOptions(), &item.SubMenus().MenuOptions());
  EXPECT_FALSE(menus.MayShow());
  EXPECT_FALSE(menus.Shown());
  EXPECT_FALSE(menus.Popped());
  EXPECT_FALSE(menus.Inherited());
  EXPECT_TRUE(item.SubMenus().Inherited());
  EXPECT_EQ(menus.Panel(), nullptr);
}

// ---- Hereditary options and styles ----

TEST(ItemStyles, ANewItemTakesTheStylesOfAHereditaryCollection) {
  TTavrinMenus menus;
  // Set before Add, because the styles are copied into an item when it is added.
  menus.MenuOptions().Styles().SelectedStyle().SetColor(clRed);
  menus.MenuOptions().Styles().NormalStyle().CaptionOptions().Font().SetColor(clBlue);
  TTavrinMenuItem& inherits = menus.Add();
  EXPECT_EQ(inherits.Styles().SelectedStyle().Color(), clRed);
  EXPECT_EQ(inherits.Styles().NormalStyle().CaptionOptions().Font().Color(), clBlue);

  // The collection still has the red and blue values, but without the hereditary flag a new item
  // starts from the constructed style: clWindow and clWindowText.
  menus.MenuOptions().SetHereditary(false);
  TTavrinMenuItem& keeps = menus.Add();
  EXPECT_EQ(keeps.Styles().SelectedStyle().Color(), clWindow);
  EXPECT_EQ(keeps.Styles().NormalStyle().CaptionOptions().Font().Color(), clWindowText);
}

TEST(ItemStyles, SubMenusCopyTheOptionsOfAHereditaryParentCollectionOnce) {
  TTavrinMenus menus;
  menus.MenuOptions().SetShowStyle(ssPopup);
  menus.MenuOptions().SetSize(40);
  TTavrinMenuItem& item = menus.Add();
  EXPECT_EQ(item.SubMenuOptions().ShowStyle(), ssPopup);
  EXPECT_EQ(item.SubMenuOptions().Size(), 40);
  menus.MenuOptions().SetSize(50);  // copied once, not followed
  EXPECT_EQ(item.SubMenuOptions().Size(), 40);

  // The flag is read when an item is added: the new sub-menu collection is not marked as inherited
  // and has the constructed show style, although the parent collection is set to ssPopup.
  menus.MenuOptions().SetHereditary(false);
  TTavrinMenuItem& other = menus.Add();
  EXPECT_FALSE(other.SubMenus().Inherited());
  EXPECT_EQ(other.SubMenuOptions().ShowStyle(), ssPanel);
  TMenuOptions set;
  set.SetPopupWay(pwFocus);
  other.SetSubMenuOptions(set);
  EXPECT_EQ(other.SubMenuOptions().PopupWay(), pwFocus);
}

// ---- Picture lookup ----

TEST(ItemPictures, TheClimbAndThePictureChangedMark) {
  TTavrinMenus menus;
  menus.MenuOptions().Styles().FocusedStyle().BackgroundOptions().Picture().SetImage(
      Solid(4, 4, Qt::red));
  TTavrinMenuItem& never = menus.Add();
  TTavrinMenuItem& cleared = menus.Add();
  const int focused = TTavrinMenuItem::StateFocused;
  const TPicture& collectionPicture =
      menus.MenuOptions().Styles().FocusedStyle().BackgroundOptions().Picture();
  // The lookup returns the collection's own picture object. The styles were copied into the item
  // at Add, yet this picture does not count as one set on the item.
  EXPECT_EQ(never.FindBackgroundPicture(focused), &collectionPicture);

  TPicture& own = cleared.Styles().FocusedStyle().BackgroundOptions().Picture();
  own.SetImage(Solid(2, 2, Qt::blue));
  EXPECT_EQ(cleared.FindBackgroundPicture(focused), &own);
  own.Clear();
  EXPECT_EQ(cleared.FindBackgroundPicture(focused), &own);  // set and cleared: no climb
  EXPECT_TRUE(cleared.FindBackgroundPicture(focused)->Empty());
  // The lookup keeps to the state asked for; a picture on the focused style is no substitute for a
  // missing one on the normal style.
  EXPECT_EQ(never.FindBackgroundPicture(TTavrinMenuItem::StateNormal), nullptr);

  // Through the parent item of a sub-menu, while the options are hereditary.
  TTavrinMenuItem& sub = never.SubMenus().Add();
  EXPECT_EQ(sub.FindIconPicture(focused), nullptr);
  TPicture& parentIcon = never.Styles().FocusedStyle().IconOptions().Picture();
  // The climb goes from the sub-item to its collection, then to the parent item and to that item's
  // collection. The icon is found on the parent item, the background one step further up.
  parentIcon.SetImage(Solid(3, 3, Qt::green));
  EXPECT_EQ(sub.FindIconPicture(focused), &parentIcon);
  EXPECT_EQ(sub.FindBackgroundPicture(focused), &collectionPicture);
  // Cleared on the sub-menu's options, the flag stops the climb at that collection, so the parent
  // item's icon is out of reach again.
  never.SubMenuOptions().SetHereditary(false);
  EXPECT_EQ(sub.FindIconPicture(focused), nullptr);
}

TEST(ItemPictures, DividersLookThroughTheCollectionsDividerOptions) {
  TTavrinMenus menus;
  TTavrinMenuItem& parent = menus.Add();
  TTavrinMenuItem& divider = parent.SubMenus().Add();
  divider.SetMenuType(mtDivider);
  EXPECT_EQ(divider.FindBackgroundPicture(0), nullptr);
  // The picture is set on the outer collection, two levels above the divider. Once the divider's
  // own collection has one as well, the nearer one wins.
  TPicture& top = menus.MenuOptions().DividerOptions().BackgroundOptions().Picture();
  top.SetImage(Solid(2, 2, Qt::red));
  EXPECT_EQ(divider.FindBackgroundPicture(0), &top);
  TPicture& own = parent.SubMenuOptions().DividerOptions().BackgroundOptions().Picture();
  own.SetImage(Solid(2, 2, Qt::blue));
  EXPECT_EQ(divider.FindBackgroundPicture(0), &own);
  EXPECT_EQ(divider.FindIconPicture(0), nullptr);
}

// ---- Painting on an image ----

constexpr TColor kNormal = 0x20A040;
constexpr TColor kBorder = 0x0000C0;
// The colour under the item, different from its fill and border, so that untouched pixels and the
// copy of what lies under the box can be recognized.
const QColor kUnder(200, 10, 200);

// The item is laid out once, in the constructor, with the box (10, 10, 90, 42) and a border of 1.
// A test that changes something the rectangles depend on must call LayoutIn again before painting.
struct PaintFixture : ::testing::Test {
  PaintFixture() : item(menus.Add()) {
    TMenuStyle& s = item.Styles().NormalStyle();
    s.SetColor(kNormal);
    s.BorderOptions().SetWidth(1);
    s.BorderOptions().SetColor(kBorder);
    s.IconOptions().SetWidth(8);
    s.IconOptions().SetHeight(8);
    s.CaptionOptions().Font().SetColor(clBlack);
    s.CaptionOptions().Font().SetHeight(-14);
    item.LayoutIn(Rect(10, 10, 90, 42));
  }
  // Paints the item on a fresh image and returns it.
  QImage Paint() {
    QImage img = Solid(100, 60, kUnder);
    QPainter p(&img);
    item.PaintTo(&p);
    // Ended by hand, since the painter would otherwise still be active on the image while that is
    // being returned.
    p.end();
    return img;
  }
  TTavrinMenus menus;
  TTavrinMenuItem& item;
};

TEST_F(PaintFixture, BackgroundIconCaptionBorderAndOnPaint) {
  item.Styles().NormalStyle().IconOptions().Picture().SetImage(Solid(8, 8, Qt::red));
  item.SetCaption("Item");
  // Collects each call of OnPaint. The comparison below expects exactly one, with the whole box
  // and not the content rectangle.
  std::vector<TRect> painted;
  item.OnPaint = [&](TObject* sender, QPainter* canvas, const TRect& r) {
    EXPECT_EQ(sender, &item);
    EXPECT_NE(canvas, nullptr);
    painted.push_back(r);
  };
  const QImage img = Paint();
  EXPECT_EQ(painted, (std::vector<TRect>{Rect(10, 10, 90, 42)}));
  EXPECT_EQ(At(img, 10, 10), Rgb(kBorder));
  EXPECT_EQ(At(img, 89, 41), Rgb(kBorder));
  EXPECT_EQ(At(img, 12, 38), Rgb(kNormal));  // below the icon
  EXPECT_EQ(At(img, 9, 9), kUnder.rgba());
  const TRect icon = item.IconRect();
  EXPECT_EQ(icon, Rect(11, 11, 19, 19));  // 8 x 8 at the content's top-left (haLeft, vaTop)
  EXPECT_EQ(At(img, icon.Left, icon.Top), qRgb(255, 0, 0));
  // Text pixels inside the caption rectangle only.
  const TRect caption = item.CaptionRect();
  // The loops cover the area inside the border. A pixel that is neither the plain fill nor in the
  // icon is taken for text, which includes the blended edges of the letters.
  int text = 0;
  for (int y = 11; y < 41; ++y)
    for (int x = 11; x < 89; ++x) {
      const QRgb c = At(img, x, y);
      if (c == Rgb(kNormal) || (x >= icon.Left && x < icon.Right && y >= icon.Top &&
                                y < icon.Bottom))
        continue;
      ++text;
      EXPECT_TRUE(x >= caption.Left && x < caption.Right && y >= caption.Top &&
                  y < caption.Bottom)
          << x << "," << y;
    }
  // Without this check the test would pass when no text is drawn at all.
  EXPECT_GT(text, 0);
}

TEST_F(PaintFixture, ABlankCaptionPaintsNoCaptionPixel) {
  item.SetCaption(" \t  ");
  const QImage blank = Paint();
  item.SetCaption("");
  EXPECT_EQ(Paint(), blank);
  item.SetCaption("x");
  // The counterpart of the comparison above: a real caption does change the image, so the two
  // equal images mean that blanks are not drawn.
  EXPECT_NE(Paint(), blank);
}

TEST_F(PaintFixture, CaptionLayoutPlacesTheText) {
  item.Styles().NormalStyle().IconOptions().SetVisible(false);
  item.SetCaption("Iy");
  // Lays out and paints with one caption layout and returns the first and last rows that differ
  // from the fill; both stay -1 when there is no text.
  auto rows = [&](TTextLayout layout) {
    item.Styles().NormalStyle().CaptionOptions().SetLayout(layout);
    item.LayoutIn(Rect(10, 10, 90, 42));
    const QImage img = Paint();
    int first = -1, last = -1;
    for (int y = 11; y < 41; ++y)
      for (int x = 11; x < 89; ++x)
        if (At(img, x, y) != Rgb(kNormal)) {
          if (first < 0) first = y;
          last = y;
        }
    return std::pair{first, last};
  };
  const auto top = rows(tlTop);
  const auto centre = rows(tlCenter);
  const auto bottom = rows(tlBottom);
  // A missing text would give -1, which is below any row and could satisfy the next comparison.
  ASSERT_GE(top.first, 0);
  EXPECT_LT(top.first, centre.first);
  EXPECT_LT(centre.first, bottom.first);
  EXPECT_LE(bottom.second, 40);
}

TEST_F(PaintFixture, TheCopyUnderTheBoxComesFromImagesOnly) {
  item.Styles().NormalStyle().SetTransparent(true);
  item.Styles().NormalStyle().BorderOptions().SetWidth(0);
  (void)Paint();
  ASSERT_NE(item.UnderBox(), nullptr);
  EXPECT_EQ(item.UnderBox()->size(), QSize(80, 32));
  // The alpha byte is forced on both sides of the comparison, so just the colour counts, whatever
  // alpha the copy stores.
  EXPECT_EQ(item.UnderBox()->pixel(0, 0) | 0xFF000000u, kUnder.rgba());

  // On another device the last copy stays and is drawn back under a transparent look.
  QPixmap pixmap(100, 60);
  pixmap.fill(Qt::white);
  {
    QPainter p(&pixmap);
    item.PaintTo(&p);
  }
  // The copy still holds the colour from the image and has not been replaced by the pixmap's
  // white. Drawing it back is why (20, 20), inside the box, is not white, while (5, 5), outside
  // it, is.
  EXPECT_EQ(item.UnderBox()->pixel(0, 0) | 0xFF000000u, kUnder.rgba());
  const QImage shown = pixmap.toImage();
  EXPECT_EQ(At(shown, 20, 20), kUnder.rgba());
  EXPECT_EQ(At(shown, 5, 5), qRgb(255, 255, 255));
}

TEST_F(PaintFixture, AnInvisibleItemPaintsNothing) {
  // The item keeps the box from the constructor, so it is the visible flag alone that holds back
  // the painting.
  item.SetVisible(false);
  EXPECT_EQ(Paint(), Solid(100, 60, kUnder));
}

// ---- Mouse and selection ----

struct Recorder {
  std::vector<std::string> log;
  // The handlers keep the recorder's address, so it must stay in place for as long as the items
  // can raise events. With allow false, OnSelected refuses through its reference parameter.
  void Attach(TTavrinMenuItem& item, const std::string& name, bool allow = true) {
    item.OnClick = [this, name](TObject*) { log.push_back("click " + name); };
    item.OnSelected = [this, name, allow](TObject*, bool& can) {
      log.push_back("selected? " + name);
      can = allow;
    };
  }
};

TEST(ItemMouse, ADividerNeverChangesStateAndRaisesNoClick) {
  TTavrinMenus menus;
  Recorder r;
  TTavrinMenuItem& divider = menus.Add();
  r.Attach(divider, "d");
  divider.SetMenuType(mtDivider);
  divider.MouseEnter();
  EXPECT_EQ(divider.State(), TTavrinMenuItem::StateNormal);
  divider.ItemClick();
  // Even a direct request has no effect on a divider, and OnSelected is not asked, as the empty
  // log shows.
  divider.SetSelected(true);
  divider.MouseLeave();
  EXPECT_EQ(divider.State(), TTavrinMenuItem::StateNormal);
  EXPECT_FALSE(divider.Selected());
  EXPECT_TRUE(r.log.empty());
}

TEST(ItemMouse, ADisabledItemIgnoresTheMouse) {
  TTavrinMenus menus;
  Recorder r;
  TTavrinMenuItem& item = menus.Add();
  r.Attach(item, "a");
  item.SetEnabled(false);
  item.MouseEnter();
  // Neither the click event nor the question whether the item may be selected is raised for a
  // disabled item.
  item.ItemClick();
  EXPECT_EQ(item.State(), TTavrinMenuItem::StateNormal);
  EXPECT_FALSE(item.Selected());
  EXPECT_TRUE(r.log.empty());
}

TEST(ItemMouse, EnterAndLeave) {
  TTavrinMenus menus;
  TTavrinMenuItem& item = menus.Add();
  item.MouseEnter();
  EXPECT_EQ(item.State(), TTavrinMenuItem::StateFocused);
  item.MouseLeave();
  EXPECT_EQ(item.State(), TTavrinMenuItem::StateNormal);
  item.SetSelected(true);
  item.MouseEnter();  // from the normal state only
  EXPECT_EQ(item.State(), TTavrinMenuItem::StateSelected);
  // Leaving undoes the focused state but not the selected one, so a selected item keeps its look
  // while the mouse passes over it.
  item.MouseLeave();
  EXPECT_EQ(item.State(), TTavrinMenuItem::StateSelected);
}

TEST(ItemSelection, AVetoLeavesTheSelectionAsItWas) {
  TTavrinMenus menus;
  Recorder r;
  TTavrinMenuItem& a = menus.Add();
  TTavrinMenuItem& b = menus.Add();
  r.Attach(a, "a");
  r.Attach(b, "b", false);
  a.ItemClick();
  ASSERT_TRUE(a.Selected());
  // OnSelected is asked before the siblings are deselected. If that came later, the refusal by b
  // would leave the list with no selected item.
  b.ItemClick();
  EXPECT_TRUE(a.Selected());
  EXPECT_EQ(a.State(), TTavrinMenuItem::StateSelected);
  EXPECT_FALSE(b.Selected());
  EXPECT_EQ(b.State(), TTavrinMenuItem::StateNormal);
  // The click event comes first and is raised even when the selection is then refused.
  EXPECT_EQ(r.log, (std::vector<std::string>{"click a", "selected? a", "click b", "selected? b"}));
}

TEST(ItemSelection, ClickingALeafDeselectsItsSiblingsAndASelectedItemOnlyClicks) {
  TTavrinMenus menus;
  Recorder r;
  TTavrinMenuItem& a = menus.Add();
  TTavrinMenuItem& b = menus.Add();
  TTavrinMenuItem& c = menus.Add();
  r.Attach(a, "a");
  r.Attach(b, "b");
  c.SetCanSelected(false);
  a.ItemClick();
  b.ItemClick();
  EXPECT_FALSE(a.Selected());
  EXPECT_EQ(a.State(), TTavrinMenuItem::StateNormal);
  EXPECT_TRUE(b.Selected());
  r.log.clear();
  // For an item that is already selected the click does not ask OnSelected again, so the log has
  // one entry.
  b.ItemClick();
  EXPECT_EQ(r.log, (std::vector<std::string>{"click b"}));
  // With CanSelected false the click goes no further than the event, and b keeps its selection.
  c.ItemClick();  // cannot be selected
  EXPECT_TRUE(b.Selected());
  EXPECT_FALSE(c.Selected());
  b.SetSelected(false);
  EXPECT_EQ(b.State(), TTavrinMenuItem::StateNormal);
}

TEST(ItemSubMenus, PopupWayAndShowStyle) {
  // Without a panel nothing pops up, but the sub-menu is asked to: may-show is set.
  TTavrinMenus menus;
  TTavrinMenuItem& item = menus.Add();
  item.SubMenus().Add();
  item.SubMenuOptions().SetShowStyle(ssPopup);
  item.SubMenuOptions().SetPopupWay(pwFocus);
  // With pwFocus the mouse-enter is enough to request the pop-up; the pwClick item below needs
  // ItemClick for the same result.
  item.MouseEnter();
  EXPECT_TRUE(item.SubMenus().MayShow());
  EXPECT_EQ(item.State(), TTavrinMenuItem::StateFocused);

  TTavrinMenuItem& click = menus.Add();
  click.SubMenus().Add();
  click.SubMenuOptions().SetShowStyle(ssPopup);
  click.SubMenuOptions().SetPopupWay(pwClick);
  click.MouseEnter();
  EXPECT_FALSE(click.SubMenus().MayShow());
  click.ItemClick();
  EXPECT_TRUE(click.SubMenus().MayShow());
  EXPECT_FALSE(click.Selected());  // an item with sub-items is not selected

  // A panel sub-menu toggles on click; it shows only with may-show.
  TTavrinMenuItem& panel = menus.Add();
  panel.SubMenus().Add();
  panel.SubMenuOptions().SetShowStyle(ssPanel);
  // Three clicks follow: the first shows nothing because may-show is off, the second shows the
  // sub-menu and turns the item focused, the third hides it and turns the item normal.
  panel.ItemClick();
  EXPECT_FALSE(panel.SubMenus().Shown());
  panel.SubMenus().SetMayShow(true);
  panel.ItemClick();
  EXPECT_TRUE(panel.SubMenus().Shown());
  EXPECT_EQ(panel.State(), TTavrinMenuItem::StateFocused);
  panel.ItemClick();
  EXPECT_FALSE(panel.SubMenus().Shown());
  EXPECT_EQ(panel.State(), TTavrinMenuItem::StateNormal);
}

TEST(ItemSubMenus, ClosingAShownSubMenuTurnsItsParentNormal) {
  TTavrinMenus menus;
  TTavrinMenuItem& a = menus.Add();
  TTavrinMenuItem& b = menus.Add();
  a.SubMenus().Add();
  b.SetSelected(true);
  // Needed before Refresh, which shows nothing without it. Showing the sub-menu also turns its
  // parent item focused, without any mouse event.
  a.SubMenus().SetMayShow(true);
  a.SubMenus().Refresh();
  EXPECT_TRUE(a.SubMenus().Shown());
  EXPECT_EQ(a.State(), TTavrinMenuItem::StateFocused);
  menus.CloseSubMenus();
  EXPECT_FALSE(a.SubMenus().Shown());
  EXPECT_EQ(a.State(), TTavrinMenuItem::StateNormal);
  // A sub-menu that was not shown leaves its parent item's state alone.
  EXPECT_EQ(b.State(), TTavrinMenuItem::StateSelected);
}

// ---- Radio groups and group indexes ----

TEST(ItemRadio, CheckingARadioItemUnchecksItsGroup) {
  TTavrinMenus menus;
  TTavrinMenuItem& parent = menus.Add();
  // The items are put in a sub-menu because a top-level list does not raise the group indexes of
  // later siblings, which the end of this test relies on.
  TTavrinMenus& subs = parent.SubMenus();
  TTavrinMenuItem& a = subs.Add();
  TTavrinMenuItem& b = subs.Add();
  TTavrinMenuItem& c = subs.Add();
  TTavrinMenuItem& plain = subs.Add();
  TTavrinMenuItem& other = subs.Add();
  for (TTavrinMenuItem* i : {&a, &b, &c, &other}) i->SetRadioItem(true);
  // This item is the last one, so raising its index leaves the others in group 0.
  other.SetGroupIndex(3);
  // Checking b already unchecks a, so b, plain and other are checked when c takes its turn.
  for (TTavrinMenuItem* i : {&a, &b, &plain, &other}) i->SetChecked(true);
  c.SetChecked(true);
  EXPECT_FALSE(a.Checked());
  EXPECT_FALSE(b.Checked());
  EXPECT_TRUE(c.Checked());
  EXPECT_TRUE(plain.Checked());  // not a radio item
  EXPECT_TRUE(other.Checked());  // another group

  // RadioItem set on a checked item works the same.
  plain.SetRadioItem(true);
  EXPECT_FALSE(c.Checked());
  EXPECT_TRUE(plain.Checked());
  // And a new group index on a checked radio item.
  c.SetChecked(true);  // unchecks plain
  EXPECT_FALSE(plain.Checked());
  other.SetChecked(true);
  b.SetGroupIndex(3);  // raises the later ones to 3; b joins other's group
  // b is not checked when it joins the group, so nothing is unchecked yet; that happens when b
  // itself is checked.
  EXPECT_TRUE(other.Checked());
  b.SetChecked(true);
  EXPECT_FALSE(other.Checked());
}

TEST(ItemGroupIndex, LowerThanAnEarlierSiblingThrows) {
  TTavrinMenus menus;
  TTavrinMenuItem& parent = menus.Add();
  TTavrinMenuItem& first = parent.SubMenus().Add();
  TTavrinMenuItem& second = parent.SubMenus().Add();
  TTavrinMenuItem& third = parent.SubMenus().Add();
  first.SetGroupIndex(2);
  EXPECT_EQ(second.GroupIndex(), 2);  // later siblings are raised
  EXPECT_EQ(third.GroupIndex(), 2);
  // Caught by hand and not with EXPECT_THROW, so that the text of the message can be checked too.
  try {
    second.SetGroupIndex(1);
    FAIL() << "no ETavrinMenuError";
  } catch (const ETavrinMenuError& e) {
    EXPECT_NE(std::string(e.what()).find("GroupIndex cannot be less than a previous menu item"),
              std::string::npos);
  }
  EXPECT_EQ(second.GroupIndex(), 2);  // nothing stored
  // With third at 5 first, setting second to 4 leaves it alone: later siblings are raised when
  // they are lower and are never brought down.
  third.SetGroupIndex(5);
  second.SetGroupIndex(4);
  EXPECT_EQ(third.GroupIndex(), 5);

  // A top-level list never throws and raises nothing.
  TTavrinMenuItem& a = menus.Add();
  TTavrinMenuItem& b = menus.Add();
  a.SetGroupIndex(2);
  EXPECT_EQ(b.GroupIndex(), 0);
  EXPECT_NO_THROW(b.SetGroupIndex(1));
  EXPECT_EQ(b.GroupIndex(), 1);
}

// ---- The collection ----

TEST(Collection, ItemsAndUpdates) {
  TTavrinMenus menus;
  TTavrinMenuItem& a = menus.Add();
  menus.Add();
  EXPECT_EQ(a.Index(), 0);
  EXPECT_EQ(menus.IndexOf(menus.Items(1)), 1);
  EXPECT_EQ(menus.Items(2), nullptr);
  menus.BeginUpdate();
  menus.Delete(0);
  // An index past the end is ignored, so one of the two items is left; Items(2) above likewise
  // gives null for such an index.
  menus.Delete(7);
  menus.EndUpdate();
  EXPECT_EQ(menus.Count(), 1);
  menus.Clear();
  EXPECT_EQ(menus.Count(), 0);
  // Refresh without may-show does nothing; Popup without items does nothing.
  menus.Refresh();
  EXPECT_FALSE(menus.Shown());
  // With may-show on, the lack of items is the reason that Popup does nothing; it does not create
  // a panel either.
  menus.SetMayShow(true);
  menus.Popup(10, 10);
  EXPECT_FALSE(menus.Shown());
  EXPECT_EQ(menus.Panel(), nullptr);
  int x = 0, y = 0;
  EXPECT_FALSE(menus.SubMenuPopupPoint(x, y));  // no parent item
}

TEST(Collection, AnItemFreedFromItsOwnHandlerIsNotTouchedAgain) {
  TTavrinMenus menus;
  TTavrinMenuItem& item = menus.Add();
  // The handler destroys the item whose ItemClick is still running. The selection step that
  // normally follows the click must therefore be skipped, and the reference is dead afterwards, so
  // just the collection is asked.
  item.OnClick = [&menus](TObject*) { menus.Clear(); };
  item.ItemClick();
  EXPECT_EQ(menus.Count(), 0);
  TTavrinMenuItem& veto = menus.Add();
  // The same from inside the selection question: once the handler returns, SetSelected has no item
  // left whose state it could change.
  veto.OnSelected = [&menus](TObject*, bool&) { menus.Clear(); };
  veto.SetSelected(true);
  EXPECT_EQ(menus.Count(), 0);
}

}  // namespace
}  // namespace corvell
