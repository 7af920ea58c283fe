// The list menu's option tree: values after construction, change notification, copying,
// auto size and the image list link.
#include <gtest/gtest.h>

#include <QImage>

#include <memory>

#include "listmenu/ImageList.h"
#include "listmenu/ListMenuOptions.h"

namespace corvell {
namespace {

// Counts the change events an option object raises.
struct Listener {
  // The handler captures this, so a listener must not be copied or moved once attached. Attaching
  // it replaces the handler that OnChange held before.
  explicit Listener(TOptions& o) {
    o.OnChange = [this](TObject* s) {
      ++count;
      sender = s;
    };
  }
  int count = 0;
  TObject* sender = nullptr;
};

QImage Solid(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32);
  // Qt leaves the pixels of a new QImage of this kind uninitialised, so they are filled. The tests
  // themselves depend only on the image's size.
  img.fill(Qt::red);
  return img;
}

// ---- Values after construction ----

TEST(ListMenuInitialValues, ContainersBordersAndRounds) {
  TMargins m;
  // One sum can stand for four checks as long as no side is negative; OnlyRealChangesNotify shows
  // a negative top being stored as 0.
  EXPECT_EQ(m.Left() + m.Top() + m.Right() + m.Bottom(), 0);
  TRoundOptions r;
  EXPECT_EQ(r.Width(), 0);
  EXPECT_EQ(r.Height(), 0);
  EXPECT_EQ(r.Rounds(), AllRounds);
  EXPECT_FALSE(r.IsRound());
  TBorderOptions b;
  EXPECT_EQ(b.BorderSides(), AllSides);
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Color(), clInactiveBorder);

  TGraphicContainerOptions g;
  EXPECT_EQ(g.Width(), 32);
  EXPECT_EQ(g.Height(), 32);
  EXPECT_EQ(g.Size(), 32);
  EXPECT_EQ(g.Color(), clWindow);
  EXPECT_EQ(g.GradientColorStart(), clWhite);
  EXPECT_EQ(g.GradientColorStop(), clBtnFace);
  EXPECT_EQ(g.GradientDirection(), gdHorizontalEnd);
  EXPECT_FALSE(g.UseGradients());
  EXPECT_FALSE(g.Transparent());

  TMenuContainerOptions c;
  EXPECT_EQ(c.MinWidth(), 0);
  EXPECT_EQ(c.MinHeight(), 0);
  EXPECT_TRUE(c.AutoWidth());
  EXPECT_TRUE(c.AutoHeight());
}

TEST(ListMenuInitialValues, CaptionPictureAndIcon) {
  TCaptionOptions cap;
  EXPECT_EQ(cap.Alignment(), taLeftJustify);
  EXPECT_EQ(cap.Layout(), tlCenter);
  EXPECT_FALSE(cap.WordWrap());
  EXPECT_TRUE(cap.ShowAccelChar());

  TIconOptions icon;
  EXPECT_FALSE(icon.AutoSize());
  EXPECT_EQ(icon.Width(), 32);
  EXPECT_EQ(icon.Height(), 32);
  EXPECT_EQ(icon.StretchEffect(), seNone);
  EXPECT_EQ(icon.RepeatEffect(), reNone);
  EXPECT_EQ(icon.HorzAlign(), haLeft);
  EXPECT_EQ(icon.VertAlign(), vaTop);
  EXPECT_TRUE(icon.Transparent());
  EXPECT_TRUE(icon.Picture().Empty());
  EXPECT_FALSE(icon.IsPictureChanged());
  EXPECT_EQ(icon.ImageIndex(), -1);
  EXPECT_TRUE(icon.Visible());
}

TEST(ListMenuInitialValues, MenuAndScrollBarOptions) {
  TMenuOptions o;
  EXPECT_EQ(o.ShowStyle(), ssPanel);
  EXPECT_EQ(o.PopupWay(), pwClick);
  EXPECT_EQ(o.Align(), miaTop);
  EXPECT_EQ(o.GlyphLayout(), glGlyphLeft);
  EXPECT_TRUE(o.Hereditary());
  EXPECT_FALSE(o.Wrapable());
  EXPECT_EQ(o.Images(), nullptr);
  EXPECT_EQ(o.Size(), 32);
  EXPECT_EQ(o.Height(), 32);
  // Dividers start at the full item size, so a thin divider has to be asked for explicitly.
  EXPECT_EQ(o.DividerOptions().Size(), 32);

  TScrollBarOptions s;
  EXPECT_EQ(s.ScrollBarType(), stSpinButton);
  EXPECT_EQ(s.SliderPosition(), spRight);
  EXPECT_EQ(s.SpinButtonPosition(), spLast);
  EXPECT_EQ(s.Increment(), 8);
  EXPECT_TRUE(s.Tracking());
  EXPECT_FALSE(s.Visible());
  EXPECT_FALSE(s.AutoShow());
  EXPECT_FALSE(s.HiddenOnLosefocus());
  EXPECT_EQ(s.Size(), 20);
  EXPECT_EQ(s.SliderMinSize(), 20);
  EXPECT_EQ(s.ArrowSize(), 20);
  EXPECT_EQ(s.State(), TScrollBarOptions::StateNormal);
  // Addresses are compared because CurrentStyle must hand out the owned object itself; an equal
  // copy would lose changes made through it.
  EXPECT_EQ(&s.CurrentStyle(), &s.NormalStyle());
}

TEST(ListMenuInitialValues, StateSelectsTheStyle) {
  TScrollBarOptions s;
  // The index is the state number: 0 normal, 1 focused, 2 disabled, 3 down. State 4 is past the
  // last style and falls back to normal.
  const TScrollBarStyle* expected[] = {&s.NormalStyle(), &s.FocusedStyle(), &s.DisableStyle(),
                                       &s.DownStyle(), &s.NormalStyle()};
  for (int state = 0; state < 5; ++state) {
    s.SetState(state);
    EXPECT_EQ(&s.CurrentStyle(), expected[state]) << state;
  }
  TStyles styles;
  // Menu items number their states differently from the scroll bar: here 1 is disabled and 2 is
  // focused, so state values cannot be passed from one to the other. An unknown state again gives
  // the normal style.
  const TMenuStyle* items[] = {&styles.NormalStyle(), &styles.DisableStyle(),
                               &styles.FocusedStyle(), &styles.SelectedStyle(),
                               &styles.NormalStyle()};
  for (int state = 0; state < 5; ++state) EXPECT_EQ(&styles.StyleOf(state), items[state]) << state;
}

// ---- Change notification ----

TEST(ListMenuChanges, OnlyRealChangesNotify) {
  TMargins m;
  Listener l(m);
  // Writing the value already held must stay silent, even the first time a setter is called.
  m.SetLeft(0);
  EXPECT_EQ(l.count, 0);
  m.SetLeft(3);
  EXPECT_EQ(l.count, 1);
  EXPECT_EQ(l.sender, &m);
  m.SetLeft(3);
  EXPECT_EQ(l.count, 1);
  // The value is limited to 0 before it is compared with the stored one. Comparing -5 first would
  // raise an event for a side that ends up unchanged.
  m.SetTop(-5);  // stored as 0: no change
  EXPECT_EQ(l.count, 1);
  EXPECT_EQ(m.Top(), 0);
}

TEST(ListMenuChanges, TwoChangesInsideAnUpdateRaiseOneEvent) {
  TBorderOptions b;
  Listener l(b);
  // Changes inside the bracket are remembered and reported once when the last EndUpdate brings the
  // nesting count back to zero.
  b.BeginUpdate();
  b.SetWidth(2);
  b.SetColor(clRed);
  EXPECT_EQ(l.count, 0);
  b.EndUpdate();
  EXPECT_EQ(l.count, 1);

  b.BeginUpdate();
  b.BeginUpdate();
  b.SetWidth(3);
  b.EndUpdate();
  EXPECT_EQ(l.count, 1);  // still inside the outer bracket
  b.EndUpdate();
  EXPECT_EQ(l.count, 2);
}

// An event climbs from owner to owner, and the listener at the top sees the top object as sender,
// not the part that changed. One setter deep in the tree must give exactly one event there, so no
// level may report twice.
TEST(ListMenuChanges, NestedChangesReachTheTop) {
  TMenuOptions o;
  Listener l(o);
  o.Styles().FocusedStyle().CaptionOptions().Font().SetColor(clRed);
  EXPECT_EQ(l.count, 1);
  EXPECT_EQ(l.sender, &o);
  o.Styles().NormalStyle().IconOptions().Margins().SetLeft(2);
  o.ContainerOptions().RoundOptions().SetWidth(4);
  o.ContainerOptions().Padding().SetTop(1);
  o.DividerOptions().BackgroundOptions().SetHorzAlign(haRight);
  o.Padding().SetBottom(2);
  o.Margins().SetRight(1);
  // The font colour gave one event, and the six setters since then, each on a different branch of
  // the tree, give one each.
  EXPECT_EQ(l.count, 7);
  // Replacing a picture travels the same way and also counts once.
  o.Styles().SelectedStyle().BackgroundOptions().Picture().SetImage(Solid(2, 2));
  EXPECT_EQ(l.count, 8);
}

// Code that edits a scroll bar style cannot rely on the options' OnChange to trigger a repaint.
// Only the two margin objects pass their changes up; the styles keep theirs to themselves.
TEST(ListMenuChanges, ScrollBarStylesAreOwnedButNotWired) {
  TScrollBarOptions s;
  Listener l(s);
  s.NormalStyle().SetColor(clRed);
  s.FocusedStyle().FirstScrollButton().BorderOptions().SetWidth(2);
  s.DownStyle().SliderOptions().SetColor(clBlue);
  EXPECT_EQ(l.count, 0);
  s.SliderMargins().SetLeft(1);
  s.ArrowMargins().SetTop(1);
  EXPECT_EQ(l.count, 2);

  // Inside a style the parts are wired to the style.
  Listener style(s.DisableStyle());
  s.DisableStyle().LastScrollButton().SetColor(clRed);
  EXPECT_EQ(style.count, 1);
}

TEST(ListMenuChanges, HereditaryIsStoredWithoutAnEvent) {
  TMenuOptions o;
  Listener l(o);
  o.SetHereditary(false);
  EXPECT_FALSE(o.Hereditary());
  EXPECT_EQ(l.count, 0);
  // An ordinary property still notifies, which proves the listener was attached and the silence
  // above was real.
  o.SetWrapable(true);
  EXPECT_EQ(l.count, 1);
}

TEST(ListMenuChanges, ObjectSettersCopyIntoTheOwnedObject) {
  TGraphicContainerOptions g;
  TBorderOptions border;
  border.SetWidth(3);
  // The address is kept to show that the setter copies values into the existing object. References
  // that callers took earlier therefore stay valid, and the source remains the caller's own.
  const TBorderOptions* owned = &g.BorderOptions();
  g.SetBorderOptions(border);
  EXPECT_EQ(&g.BorderOptions(), owned);
  EXPECT_EQ(g.BorderOptions().Width(), 3);
  border.SetWidth(5);  // the source stays separate
  EXPECT_EQ(g.BorderOptions().Width(), 3);
}

// ---- Assign ----

TEST(ListMenuAssign, OneEventAtTheEnd) {
  TMenuOptions a;
  TMenuOptions b;
  b.SetAlign(miaLeft);
  b.SetWrapable(true);
  b.Styles().NormalStyle().SetColor(clRed);
  b.ContainerOptions().BorderOptions().SetWidth(4);
  b.Margins().SetLeft(2);
  // The listener goes on the target after the source is prepared, so the count covers the Assign
  // alone.
  Listener l(a);
  a.Assign(b);
  // Five values differ, three of them in nested objects, yet the copy is bracketed as one update.
  // The count of 0 below shows the bracket was closed again; left open, it would hold back later
  // events.
  EXPECT_EQ(l.count, 1);
  EXPECT_EQ(a.Align(), miaLeft);
  EXPECT_TRUE(a.Wrapable());
  EXPECT_EQ(a.Styles().NormalStyle().Color(), clRed);
  EXPECT_EQ(a.ContainerOptions().BorderOptions().Width(), 4);
  EXPECT_EQ(a.Margins().Left(), 2);
  EXPECT_EQ(a.UpdateCount(), 0);
}

TEST(ListMenuAssign, UnrelatedClassesCopyNothing) {
  TMargins m;
  m.SetLeft(5);
  TRoundOptions r;
  Listener l(r);
  // Margins and round options share no class that has fields to copy, so the call leaves the
  // target as it was and raises nothing.
  r.Assign(m);
  EXPECT_EQ(l.count, 0);
  EXPECT_EQ(r.Width(), 0);

  // Padding and margins share their class: the sides are copied both ways.
  TPadding p;
  p.Assign(m);
  EXPECT_EQ(p.Left(), 5);
  p.SetTop(7);
  m.Assign(p);
  EXPECT_EQ(m.Top(), 7);
}

TEST(ListMenuAssign, SiblingClassesCopyTheirCommonFields) {
  TIconOptions icon;
  icon.SetWidth(10);
  icon.SetSize(12);
  icon.SetImageIndex(3);
  TCaptionOptions caption;
  // Only fields of the class both derive from are copied, here Width and Size. The image index has
  // no counterpart in a caption and is dropped.
  caption.Assign(icon);
  EXPECT_EQ(caption.Width(), 10);
  EXPECT_EQ(caption.Size(), 12);
}

TEST(ListMenuAssign, MenuContainerCopiesAutoWidthAndAutoHeightEachToItself) {
  struct Case {
    bool autoWidth, autoHeight;
  };
  // The two mixed pairs would expose a copy that swaps the flags or uses one for both. The pair
  // true and true is left out because it equals the initial values and would pass without any
  // copying.
  for (const Case c : {Case{false, true}, Case{true, false}, Case{false, false}}) {
    TMenuContainerOptions source;
    source.SetAutoWidth(c.autoWidth);
    source.SetAutoHeight(c.autoHeight);
    source.SetMinWidth(7);
    source.Padding().SetRight(3);
    TMenuContainerOptions target;
    target.Assign(source);
    EXPECT_EQ(target.AutoWidth(), c.autoWidth);
    EXPECT_EQ(target.AutoHeight(), c.autoHeight);
    // MinWidth and the padding show that the rest of the container travels along with the two
    // flags.
    EXPECT_EQ(target.MinWidth(), 7);
    EXPECT_EQ(target.Padding().Right(), 3);
  }
}

TEST(ListMenuAssign, ScrollBarStylesCopyContentsAndKeepTheirObjects) {
  TScrollBarStyle a;
  TScrollBarStyle b;
  b.FirstScrollButton().SetColor(clRed);
  b.LastScrollButton().BorderOptions().SetWidth(2);
  b.SliderOptions().SetUseGradients(true);
  // The addresses are taken before the copy, so the checks below can tell copied contents from
  // replaced objects. Sharing or swapping the parts would tie one style to the lifetime of
  // another.
  const TScrollButtonOptions* first = &a.FirstScrollButton();
  const TScrollButtonOptions* last = &a.LastScrollButton();
  const TScrollBarSliderOptions* slider = &a.SliderOptions();
  a.Assign(b);
  EXPECT_EQ(&a.FirstScrollButton(), first);
  EXPECT_EQ(&a.LastScrollButton(), last);
  EXPECT_EQ(&a.SliderOptions(), slider);
  EXPECT_NE(&a.FirstScrollButton(), &b.FirstScrollButton());
  EXPECT_EQ(a.FirstScrollButton().Color(), clRed);
  EXPECT_EQ(a.LastScrollButton().BorderOptions().Width(), 2);
  EXPECT_TRUE(a.SliderOptions().UseGradients());
}

TEST(ListMenuAssign, ScrollBarOptionsLeaveAutoShowAndHiding) {
  TScrollBarOptions a;
  TScrollBarOptions b;
  b.SetAutoShow(true);
  b.SetHiddenOnLosefocus(true);
  b.SetIncrement(3);
  b.SetScrollBarType(stSlider);
  b.DownStyle().SetColor(clRed);
  b.SetArrowSize(9);
  b.SliderMargins().SetBottom(4);
  a.Assign(b);
  // These two flags keep the target's own values, so a caller who wants them copied has to set
  // them separately.
  EXPECT_FALSE(a.AutoShow());
  EXPECT_FALSE(a.HiddenOnLosefocus());
  EXPECT_EQ(a.Increment(), 3);
  EXPECT_EQ(a.ScrollBarType(), stSlider);
  // The styles are copied with the rest, even though a change inside one raises no event on the
  // options.
  EXPECT_EQ(a.DownStyle().Color(), clRed);
  EXPECT_EQ(a.ArrowSize(), 9);
  EXPECT_EQ(a.SliderMargins().Bottom(), 4);
}

// Every property set on the source differs from its initial value, so each check shows whether
// that property was copied or left alone.
TEST(ListMenuAssign, CaptionLeavesWordWrapAndAccelerators) {
  TCaptionOptions source;
  source.SetWordWrap(true);
  source.SetShowAccelChar(false);
  source.SetAlignment(taCenter);
  source.SetLayout(tlBottom);
  source.Font().SetName("Sans");
  source.Font().SetSize(14);
  source.Font().SetColor(clRed);
  source.Font().SetStyle({fsBold});
  source.Font().SetPitch(fpFixed);
  source.Font().SetCharset(GB2312_CHARSET);
  TCaptionOptions target;
  target.Assign(source);
  EXPECT_FALSE(target.WordWrap());
  EXPECT_TRUE(target.ShowAccelChar());
  EXPECT_EQ(target.Alignment(), taCenter);
  EXPECT_EQ(target.Layout(), tlBottom);
  EXPECT_EQ(target.Font().Name(), "Sans");
  EXPECT_EQ(target.Font().Size(), 14);
  EXPECT_EQ(target.Font().Color(), clRed);
  EXPECT_EQ(target.Font().Style(), TFontStyles{fsBold});
  EXPECT_EQ(target.Font().Pitch(), fpFixed);
  // The charset is the one font property here that is not copied: the source has GB2312_CHARSET
  // and the target keeps its default.
  EXPECT_EQ(target.Font().Charset(), DEFAULT_CHARSET);
}

TEST(ListMenuAssign, PictureOptionsLeaveThePicture) {
  TIconOptions source;
  source.Picture().SetImage(Solid(8, 8));
  source.SetStretchEffect(seStretchAll);
  source.SetRepeatEffect(reRepeatY);
  source.SetHorzAlign(haRight);
  source.SetVertAlign(vaBottom);
  source.SetTransparent(false);
  source.SetImageIndex(4);
  source.SetVisible(false);
  TIconOptions target;
  target.Assign(source);
  // Assign carries the way a picture is drawn, not the picture. As the target's picture is
  // untouched, its changed mark stays off too.
  EXPECT_TRUE(target.Picture().Empty());
  EXPECT_FALSE(target.IsPictureChanged());
  EXPECT_EQ(target.StretchEffect(), seStretchAll);
  EXPECT_EQ(target.RepeatEffect(), reRepeatY);
  EXPECT_EQ(target.HorzAlign(), haRight);
  EXPECT_EQ(target.VertAlign(), vaBottom);
  EXPECT_FALSE(target.Transparent());
  EXPECT_EQ(target.ImageIndex(), 4);
  EXPECT_FALSE(target.Visible());
}

// ---- Picture options ----

TEST(ListMenuPictureOptions, AutoSizeTakesThePictureSize) {
  TIconOptions icon;
  icon.Picture().SetImage(Solid(24, 16));
  // With auto size off, setting a picture does not touch the size.
  EXPECT_EQ(icon.Width(), 32);
  Listener l(icon);
  // Switching auto size on applies the picture already present. The flag, the width and the height
  // all change, yet only one event is raised.
  icon.SetAutoSize(true);
  EXPECT_EQ(icon.Width(), 24);
  EXPECT_EQ(icon.Height(), 16);
  EXPECT_EQ(l.count, 1);
}

TEST(ListMenuPictureOptions, APictureChangeMarksAndSizesOnce) {
  TIconOptions icon;
  icon.SetAutoSize(true);  // no picture yet: the size stays
  EXPECT_EQ(icon.Width(), 32);
  Listener l(icon);
  icon.Picture().SetImage(Solid(10, 6));
  EXPECT_TRUE(icon.IsPictureChanged());
  EXPECT_EQ(icon.Width(), 10);
  EXPECT_EQ(icon.Height(), 6);
  // The mark, the new width and the new height are reported together with the picture change as a
  // single event.
  EXPECT_EQ(l.count, 1);
  // Clearing keeps the mark and the size.
  icon.Picture().Clear();
  EXPECT_TRUE(icon.IsPictureChanged());
  EXPECT_EQ(icon.Width(), 10);
  // Clearing still counts as a change, but an empty picture has no size to take over, so auto size
  // leaves 10 by 6 in place.
  EXPECT_EQ(l.count, 2);
}

// ---- Images ----

TEST(ListMenuImages, TheListIsLinkedAndForgottenWhenFreed) {
  TMenuOptions o;
  Listener l(o);
  auto list = std::make_unique<TImageList>();
  o.SetImages(list.get());
  EXPECT_EQ(o.Images(), list.get());
  EXPECT_EQ(l.count, 1);
  // The options pass on changes made inside the linked list, not just the act of linking it.
  list->Add(Solid(16, 16));
  EXPECT_EQ(l.count, 2);

  // A copy of the options links the same list.
  TMenuOptions copy;
  copy.Assign(o);
  EXPECT_EQ(copy.Images(), list.get());
  // Attached after the Assign, so its count starts with the Clear below, which reaches both sets
  // of options.
  Listener lc(copy);
  list->Clear();
  EXPECT_EQ(l.count, 3);
  EXPECT_EQ(lc.count, 1);

  // The options do not own the list. Its destruction has to reset the pointer in both of them, or
  // Images() would return a freed object; losing the list also counts as a change, the fourth on
  // o.
  list.reset();
  EXPECT_EQ(o.Images(), nullptr);
  EXPECT_EQ(copy.Images(), nullptr);
  EXPECT_EQ(l.count, 4);
}

TEST(ListMenuImages, OptionsFreedBeforeTheListLeaveNoLink) {
  TImageList list;
  {
    // The inner scope destroys the options while the list lives on, so their destructor must
    // remove them from the list.
    TMenuOptions o;
    o.SetImages(&list);
  }
  list.Add(Solid(4, 4));  // no link left to call
  TMenuOptions o;
  o.SetImages(&list);
  TImageList other;
  // Linking another list must also drop the link to the first one. The listener is attached
  // afterwards, so neither SetImages call is counted.
  o.SetImages(&other);
  Listener l(o);
  list.Add(Solid(4, 4));
  // A change in the old list no longer arrives, while the one in the new list below does.
  EXPECT_EQ(l.count, 0);
  other.Add(Solid(4, 4));
  EXPECT_EQ(l.count, 1);
}

}  // namespace
}  // namespace corvell
