// The option tree: initial values, change notification and copying.
#include <gtest/gtest.h>

#include <QImage>
#include <QObject>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "menubar/BarNotificationComponent.h"
#include "menubar/MenuBarGraphics.h"
#include "menubar/MenuBarOptions.h"
#include "win/debugout.h"

namespace corvell {
namespace {

// Counts the change events an option object raises and keeps the last sender.
struct Listener {
  // The handler stored in the option object keeps this Listener's address, so a Listener must not
  // be copied or moved, and must outlive every change it is meant to see. Assigning OnChange also
  // replaces a handler that was set on the object before.
  explicit Listener(TPersistentSet& o) {
    o.OnChange = [this](TObject* s) {
      ++count;
      sender = s;
    };
  }
  int count = 0;
  // Null until the first event. It is compared by address only and owns nothing.
  TObject* sender = nullptr;
};

// ---- Initial values ----

TEST(InitialValues, OfTheGraphicsClasses) {
  TBorder b;
  EXPECT_EQ(b.Style(), psSolid);
  EXPECT_EQ(b.BorderSides(), AllSides);
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Color(), clInactiveBorder);
  TGraphicContainer c;
  EXPECT_EQ(c.Width(), 32);
  EXPECT_EQ(c.Height(), 32);
  EXPECT_EQ(c.Size(), 32);
  EXPECT_EQ(c.Color(), clWindow);
  EXPECT_FALSE(c.Transparent());
  const TBarBackgroundImage& bg = c.BackgroundImage();
  EXPECT_EQ(bg.StretchEffect(), seNone);
  EXPECT_EQ(bg.RepeatEffect(), reNone);
  EXPECT_EQ(bg.HorzAlign(), haLeft);
  EXPECT_EQ(bg.VertAlign(), vaTop);
  EXPECT_TRUE(bg.Transparent());
  EXPECT_TRUE(bg.Picture().Empty());
  // One zero sum covers three sides because a negative margin is stored as 0, as SetRight(-7)
  // shows further down, so values cannot cancel out.
  EXPECT_EQ(c.Margins().Left() + c.Margins().Bottom() + c.Padding().Top(), 0);
}

TEST(InitialValues, OfTheOptionClasses) {
  TMenuTitle title;
  EXPECT_EQ(title.Alignment(), taLeftJustify);
  EXPECT_EQ(title.Layout(), tlCenter);
  EXPECT_FALSE(title.WordWrap());
  EXPECT_TRUE(title.ShowAccelChar());
  EXPECT_TRUE(title.Visible());
  EXPECT_TRUE(title.Transparent());

  TBarMenuStyle style;
  EXPECT_EQ(style.Size(), 48);
  EXPECT_EQ(style.Color(), clMenuBar);
  EXPECT_EQ(style.GlyphLayout(), glGlyphLeft);
  EXPECT_EQ(style.Icon().Size(), 32);
  EXPECT_TRUE(style.Icon().Transparent());
  EXPECT_TRUE(style.Icon().Visible());
  // Compared by address, not by content: the icon has no separate picture but hands out the one in
  // its background image, so a change through either getter is a change to both.
  EXPECT_EQ(&style.Icon().IconImage(), &style.Icon().BackgroundImage().Picture());
  const TSubMenuSign& sign = style.SubMenuSign();
  EXPECT_EQ(sign.Size(), 8);
  EXPECT_EQ(sign.Color(), clBtnFace);
  EXPECT_EQ(sign.Border().Width(), 1);
  EXPECT_EQ(sign.Border().Color(), clInactiveBorder);
  EXPECT_TRUE(sign.Transparent());
  EXPECT_TRUE(sign.Visible());

  TMenuContainer m;
  EXPECT_EQ(m.ItemAlign(), miaTop);
  EXPECT_EQ(m.DisplayStyle(), dsExpand);
  EXPECT_TRUE(m.AutoPopup());
  EXPECT_FALSE(m.AutoHide());
  EXPECT_EQ(m.PopupPosion(), ppRightDown);
  // All of these start false, so a single true one fails the check, though the output will not
  // tell which.
  EXPECT_FALSE(m.MultiSelect() || m.MultiExpand() || m.ClearSelectionOnHide() ||
               m.DeepCollapse());
  EXPECT_TRUE(m.Hereditary());
  EXPECT_EQ(m.OverflowStyle(), osNone);
  EXPECT_TRUE(m.AutoWidth());
  EXPECT_TRUE(m.AutoHeight());
  EXPECT_EQ(m.Constraints().MaxHeight() + m.Constraints().MinWidth(), 0);
  EXPECT_EQ(m.Width(), 200);
  EXPECT_EQ(m.Height(), 100);
  EXPECT_EQ(m.Color(), clWindow);
  EXPECT_FALSE(m.Transparent());
  EXPECT_EQ(m.Divider().Size(), 16);
  EXPECT_EQ(m.Divider().Color(), clBtnFace);
  EXPECT_EQ(m.Divider().Border().Width(), 1);
  EXPECT_EQ(m.Divider().DividerPosion(), dpEnd);

  // Pointers to the shared base class let both bars run the same checks; with four state styles
  // each, the colour checks below run 2 x 4 = 8 times.
  const TScrollBar* bars[] = {&m.HorzScrollBar(), &m.VertScrollBar()};
  for (const TScrollBar* bar : bars) {
    EXPECT_EQ(bar->Increment(), 8);
    EXPECT_FALSE(bar->Visible());
    EXPECT_TRUE(bar->AutoShow());
    EXPECT_FALSE(bar->HideOnLoseFocus());
    EXPECT_FALSE(bar->Float());
    EXPECT_EQ(bar->Size(), 20);
    EXPECT_EQ(bar->State(), TScrollBar::StateDisabled);
    for (const TBarScrollBarStyle* s : {&bar->NormalStyle(), &bar->FocusedStyle(),
                                        &bar->DisableStyle(), &bar->DownStyle()}) {
      EXPECT_EQ(s->Color(), clMenuBar);
      EXPECT_EQ(s->Slider().Color(), clScrollBar);
      EXPECT_EQ(s->FirstArrow().Color(), cl3DDkShadow);
      EXPECT_EQ(s->LastArrow().Color(), cl3DDkShadow);
    }
  }
  // Position and slider minimum exist only in the two derived bar classes, so they cannot be part
  // of the loop above.
  EXPECT_EQ(m.HorzScrollBar().ScrollBarPosition(), hpBottom);
  EXPECT_EQ(m.HorzScrollBar().SliderMinWidth(), 20);
  EXPECT_EQ(m.VertScrollBar().ScrollBarPosition(), vpRight);
  EXPECT_EQ(m.VertScrollBar().SliderMinHeight(), 20);

  TDefaultMenuStyles styles;
  EXPECT_TRUE(styles.Hereditary());
  // The table points into styles rather than holding copies, so it is valid only as long as styles
  // lives.
  const struct {
    const TBarMenuStyle* style;
    TColor color;
  } colors[] = {{&styles.NormalStyle(), clMenu},
                {&styles.DisableStyle(), clBtnFace},
                {&styles.FocusedStyle(), clGradientInactiveCaption},
                {&styles.SelectedStyle(), clGradientActiveCaption},
                {&styles.ExpandedStyle(), clGradientActiveCaption}};
  for (const auto& c : colors) {
    // A lone TBarMenuStyle starts with clMenuBar, as checked above, so these colours are given per
    // state by the set that owns the styles. Selected and expanded start out alike.
    EXPECT_EQ(c.style->Color(), c.color);
    EXPECT_EQ(c.style->Border().Width(), 1);
  }
}

// ---- Change notification ----

TEST(Changes, OnlyRealChangesNotifyWithTheChangedObjectAsSender) {
  TBarMargins m;
  Listener l(m);
  // 0 is already the stored value, so the setter finds no difference and stays silent.
  m.SetLeft(0);
  EXPECT_EQ(l.count, 0);
  m.SetLeft(4);
  m.SetLeft(4);
  // Two calls with 4 give one event: the first moves 0 to 4, the second finds 4 already there.
  EXPECT_EQ(l.count, 1);
  EXPECT_EQ(l.sender, &m);
  m.SetTop(-7);  // stored as 0, which it already is
  EXPECT_EQ(l.count, 1);
  m.SetRight(-7);
  EXPECT_EQ(m.Right(), 0);
}

TEST(Changes, UpdatesFoldIntoOneNotification) {
  TGraphicLayer layer;
  Listener l(layer);
  layer.BeginUpdate();
  layer.SetColor(clRed);
  // The border is an object owned by the layer, yet its change is held back by the layer's bracket
  // too, not just the changes to the layer's own fields.
  layer.Border().SetWidth(3);
  EXPECT_EQ(l.count, 0);
  layer.EndUpdate();
  EXPECT_EQ(l.count, 1);
  // The folded event stands for a colour and a border change together, so it names the layer and
  // not the border.
  EXPECT_EQ(l.sender, &layer);

  // Nested brackets fire once the outer one closes.
  layer.BeginUpdate();
  layer.BeginUpdate();
  layer.SetColor(clBlue);
  // The depth went 0, 1, 2 and is now back at 1, so the blue colour stays pending. The next
  // EndUpdate reaches 0 and raises the count from 1 to 2.
  layer.EndUpdate();
  EXPECT_EQ(l.count, 1);
  layer.EndUpdate();
  EXPECT_EQ(l.count, 2);
}

TEST(Changes, DeepChangesReachTheTopWithTheirSender) {
  TMenuContainer m;
  Listener l(m);
  // The slider lies three levels below the container: bar, style, slider. Outside an update
  // bracket each level passes the event on with the original sender instead of naming itself.
  TSlider& slider = m.VertScrollBar().NormalStyle().Slider();
  slider.SetColor(clRed);
  EXPECT_EQ(l.count, 1);
  EXPECT_EQ(l.sender, &slider);

  // The change is a callable so that the loop can read the count just before running it. The
  // sender is an address taken while the table is built, which relies on the getters returning the
  // same owned object on each call.
  struct Case {
    const char* name;
    std::function<void()> change;
    TObject* sender;
  } cases[] = {
      {"divider border", [&] { m.Divider().Border().SetWidth(4); }, &m.Divider().Border()},
      {"constraints", [&] { m.Constraints().SetMaxWidth(300); }, &m.Constraints()},
      {"horizontal arrow", [&] { m.HorzScrollBar().DownStyle().LastArrow().SetSize(9); },
       &m.HorzScrollBar().DownStyle().LastArrow()},
      {"background picture",
       [&] { m.BackgroundImage().Picture().SetImage(QImage(2, 2, QImage::Format_ARGB32)); },
       &m.BackgroundImage().Picture()},
      {"padding", [&] { m.Padding().SetBottom(1); }, &m.Padding()},
  };
  for (const Case& c : cases) {
    // Counted relative to the current value, since the slider change above and the earlier cases
    // have already raised events. Each case must set something other than the initial value, such
    // as border width 1 to 4, or no event would come.
    const int before = l.count;
    c.change();
    EXPECT_EQ(l.count, before + 1) << c.name;
    EXPECT_EQ(l.sender, c.sender) << c.name;
  }
}

TEST(Changes, TitleFontAndIconReachTheStyleButTheSubMenuSignDoesNot) {
  TBarMenuStyle style;
  Listener l(style);
  style.Title().Font().SetSize(14);
  EXPECT_EQ(l.count, 1);
  // The sender is the font, two levels down, and not the title that owns it.
  EXPECT_EQ(l.sender, &style.Title().Font());
  style.Icon().SetVisible(false);
  EXPECT_EQ(l.count, 2);
  EXPECT_EQ(l.sender, &style.Icon());

  // A second Listener sits on the sign itself. It counts two events, one for the sign's own field
  // and one coming up from its border, while the style's count stays at the 2 left by the font and
  // the icon.
  Listener sign(style.SubMenuSign());
  style.SubMenuSign().SetVisible(false);
  style.SubMenuSign().Border().SetColor(clRed);
  EXPECT_EQ(sign.count, 2);
  EXPECT_EQ(l.count, 2);
}

TEST(Changes, PlainFieldsNeverNotify) {
  TMenuContainer m;
  TDefaultMenuStyles styles;
  Listener lm(m);
  Listener ls(styles);
  // Each setter down to the first count check moves its field away from its initial value, for
  // example AutoPopup from true to false. The silence therefore comes from the setter and not from
  // an unchanged value; keep that in mind when adding a field here.
  m.SetAutoPopup(false);
  m.SetAutoHide(true);
  m.SetPopupPosion(ppUpLeft);
  m.SetClearSelectionOnHide(true);
  m.SetDeepCollapse(true);
  m.SetHereditary(false);
  m.HorzScrollBar().SetIncrement(3);
  m.HorzScrollBar().SetScrollBarPosition(hpTop);
  m.VertScrollBar().SetScrollBarPosition(vpLeft);
  m.VertScrollBar().SetState(TScrollBar::StateFocused);
  styles.SetHereditary(false);
  EXPECT_EQ(lm.count, 0);
  EXPECT_EQ(ls.count, 0);
  // Silent does not mean ignored: the values have been stored.
  EXPECT_EQ(m.VertScrollBar().ScrollBarPosition(), vpLeft);
  EXPECT_FALSE(styles.Hereditary());
  // Their neighbours do notify.
  m.SetMultiSelect(true);
  // The slider minimum goes from 20 to 30 on the bar and reaches the container, so with
  // MultiSelect the count is 2, even though the bar's increment and position above were silent.
  m.VertScrollBar().SetSliderMinHeight(30);
  EXPECT_EQ(lm.count, 2);
}

TEST(Changes, ObjectSettersCopyIntoTheOwnedObject) {
  TGraphicLayer layer;
  Listener l(layer);
  // The address is kept to show that SetBorder fills the existing border instead of swapping in
  // another one, so a reference obtained earlier still points at the layer's border.
  TBorder* owned = &layer.Border();
  TBorder given;
  given.SetWidth(5);
  given.SetColor(clRed);
  layer.SetBorder(given);
  EXPECT_EQ(&layer.Border(), owned);
  EXPECT_EQ(layer.Border().Width(), 5);
  EXPECT_EQ(layer.Border().Color(), clRed);
  // Width and colour both differ from the initial border, yet the copy is folded into one event.
  EXPECT_EQ(l.count, 1);
  given.SetWidth(1);  // the copy is independent
  EXPECT_EQ(layer.Border().Width(), 5);
}

TEST(Changes, AFailingPictureCopyIsWrittenToTheDebugOutput) {
  std::vector<std::string> lines;
  // The sink holds a reference to lines, so it has to be reset before lines goes out of scope.
  win::SetDebugOutputSink([&](std::string_view line) { lines.emplace_back(line); });
  TBarBackgroundImage layer;
  // The throwing change handler stands in for a failure during the copy: it runs inside
  // SetPicture, once the new image raises its change event.
  layer.OnChange = [](TObject*) { throw std::runtime_error("no memory left"); };
  TPicture given;
  given.SetImage(QImage(3, 3, QImage::Format_ARGB32));
  EXPECT_NO_THROW(layer.SetPicture(given));
  win::SetDebugOutputSink({});
  // The text is the method name in brackets followed directly by the exception's message. It names
  // TPictureLayer although the object is a TBarBackgroundImage.
  EXPECT_EQ(lines, std::vector<std::string>{"[TPictureLayer.SetPicture]no memory left"});
  // The image was already stored when the handler threw, and catching the exception does not roll
  // it back.
  EXPECT_EQ(layer.Picture().Width(), 3);
}

// ---- Assign ----

TEST(Assign, MenuContainerCopiesEachAutoSizeToItsNamesake) {
  // Both flags start true in dst and get opposite values in src. A copy that swapped them, or took
  // one for both, would fail: in the first pass width must become false while height stays true,
  // in the second the reverse.
  for (bool autoWidth : {false, true}) {
    TMenuContainer src, dst;
    src.SetAutoWidth(autoWidth);
    src.SetAutoHeight(!autoWidth);
    src.SetAutoHide(true);  // not copied
    src.SetPopupPosion(ppLeftUp);
    src.SetHereditary(false);
    src.VertScrollBar().SetSliderMinHeight(33);
    src.VertScrollBar().SetScrollBarPosition(vpLeft);
    src.HorzScrollBar().SetIncrement(2);
    src.Constraints().SetMinWidth(50);
    src.Divider().SetDividerPosion(dpBegin);
    src.SetWidth(640);
    Listener l(dst);
    dst.Assign(src);
    // Many fields and nested objects change, but Assign folds them into one event with the
    // container itself as sender.
    EXPECT_EQ(l.count, 1);
    EXPECT_EQ(l.sender, &dst);
    EXPECT_EQ(dst.AutoWidth(), autoWidth);
    EXPECT_EQ(dst.AutoHeight(), !autoWidth);
    EXPECT_FALSE(dst.AutoHide());
    EXPECT_EQ(dst.PopupPosion(), ppLeftUp);
    EXPECT_FALSE(dst.Hereditary());
    EXPECT_EQ(dst.VertScrollBar().SliderMinHeight(), 33);
    EXPECT_EQ(dst.VertScrollBar().ScrollBarPosition(), vpLeft);
    EXPECT_EQ(dst.HorzScrollBar().Increment(), 2);
    EXPECT_EQ(dst.Constraints().MinWidth(), 50);
    EXPECT_EQ(dst.Divider().DividerPosion(), dpBegin);
    EXPECT_EQ(dst.Width(), 640);
  }
}

TEST(Assign, SubMenuSignIconAndTitleCopyTheirOwnFields) {
  TSubMenuSign sSrc, sDst;
  sSrc.SetVisible(false);
  sSrc.SetSize(12);
  Listener ls(sDst);
  sDst.Assign(sSrc);
  EXPECT_FALSE(sDst.Visible());
  EXPECT_EQ(sDst.Size(), 12);
  EXPECT_EQ(ls.count, 1);

  TMenuIcon iSrc, iDst;
  iSrc.SetVisible(false);
  // Set through IconImage, which is the background image's picture, so the icon's copy has to
  // carry that picture along. The unequal sides 5 and 6 keep width and height distinguishable.
  iSrc.IconImage().SetImage(QImage(5, 6, QImage::Format_ARGB32));
  iDst.Assign(iSrc);
  EXPECT_FALSE(iDst.Visible());
  EXPECT_EQ(iDst.IconImage().Height(), 6);

  TMenuTitle tSrc, tDst;
  tSrc.SetAlignment(taCenter);
  tSrc.SetLayout(tlBottom);
  tSrc.SetWordWrap(true);
  tSrc.SetShowAccelChar(false);
  tSrc.SetVisible(false);
  tSrc.Font().SetName("微软雅黑");
  tSrc.Font().SetSize(12);
  tSrc.Font().SetColor(clRed);
  tSrc.Font().SetStyle({fsBold});
  tSrc.Font().SetPitch(fpVariable);
  tSrc.Font().SetCharset(GB2312_CHARSET);
  // Set explicitly so that the later check for 0 proves the charset was left alone, whatever a new
  // font starts with. It comes before the Listener is attached so that it cannot add to the count.
  tDst.Font().SetCharset(0);
  Listener lt(tDst);
  tDst.Assign(tSrc);
  EXPECT_EQ(lt.count, 1);
  EXPECT_EQ(tDst.Alignment(), taCenter);
  EXPECT_EQ(tDst.Layout(), tlBottom);
  EXPECT_TRUE(tDst.WordWrap());
  EXPECT_FALSE(tDst.ShowAccelChar());
  EXPECT_FALSE(tDst.Visible());
  EXPECT_EQ(tDst.Font().Name(), "微软雅黑");
  EXPECT_EQ(tDst.Font().Size(), 12);
  EXPECT_EQ(tDst.Font().Color(), clRed);
  EXPECT_EQ(tDst.Font().Style(), TFontStyles{fsBold});
  EXPECT_EQ(tDst.Font().Pitch(), fpVariable);
  // The source had GB2312_CHARSET. Name, size, colour, style and pitch are copied, the charset is
  // not.
  EXPECT_EQ(tDst.Font().Charset(), 0);

  // Setting the font copies the same attributes.
  TFont f;
  f.SetCharset(GB2312_CHARSET);
  f.SetSize(20);
  tDst.SetFont(f);
  EXPECT_EQ(tDst.Font().Size(), 20);
  EXPECT_EQ(tDst.Font().Charset(), 0);
}

TEST(Assign, LevelByLevelBetweenRelatedClassesOnceAndUnrelatedNotAtAll) {
  // A general layer into a style: the layer levels arrive, the style's own stay.
  TGraphicLayer layer;
  layer.SetColor(clRed);
  layer.SetSize(17);
  layer.Margins().SetTop(3);
  layer.Border().SetWidth(4);
  TBarMenuStyle style;
  // Glyph layout and repeat effect are moved away from their initial values first. If Assign reset
  // the style's own fields instead of leaving them, the checks below would see glGlyphLeft and
  // reNone.
  style.SetGlyphLayout(glGlyphTop);
  style.BackgroundImage().SetRepeatEffect(reRepeatX);
  Listener l(style);
  style.Assign(layer);
  EXPECT_EQ(l.count, 1);
  EXPECT_EQ(style.Color(), clRed);
  EXPECT_EQ(style.Size(), 17);
  EXPECT_EQ(style.Margins().Top(), 3);
  EXPECT_EQ(style.Border().Width(), 4);
  EXPECT_EQ(style.GlyphLayout(), glGlyphTop);
  EXPECT_EQ(style.BackgroundImage().RepeatEffect(), reRepeatX);

  // A style into a general layer: the layer takes the levels it has.
  TGraphicLayer back;
  Listener lb(back);
  back.Assign(style);
  EXPECT_EQ(lb.count, 1);
  // The 17 has made the round trip from layer to style and back to a second layer.
  EXPECT_EQ(back.Size(), 17);

  // Unrelated options: nothing copied, raised or notified.
  TBorder border;
  border.SetWidth(9);
  TBarMargins margins;
  margins.SetLeft(2);
  Listener lm(margins);
  // Margins and border have no option level in common to copy, and Assign treats that as nothing
  // to do rather than as an error.
  EXPECT_NO_THROW(margins.Assign(border));
  EXPECT_EQ(margins.Left(), 2);
  EXPECT_EQ(lm.count, 0);
  TMenuStyles styles;
  Listener lss(styles);
  styles.Assign(layer);
  EXPECT_EQ(lss.count, 0);

  // Padding and margins share the margins level.
  TBarPadding padding;
  Listener lp(padding);
  padding.Assign(margins);
  EXPECT_EQ(padding.Left(), 2);
  EXPECT_EQ(lp.count, 1);
}

TEST(Assign, AWholeStyleTreeCopiesWithOneNotification) {
  TDefaultMenuStyles src, dst;
  // The changes sit at different depths, from a flag on the set itself to a font size two objects
  // below a style, so that a level missing from the copy shows up.
  src.SetHereditary(false);
  src.SelectedStyle().Title().Font().SetSize(15);
  src.ExpandedStyle().SubMenuSign().SetVisible(false);
  src.NormalStyle().Icon().IconImage().SetImage(QImage(7, 7, QImage::Format_ARGB32));
  Listener l(dst);
  dst.Assign(src);
  EXPECT_EQ(l.count, 1);
  EXPECT_FALSE(dst.Hereditary());
  EXPECT_EQ(dst.SelectedStyle().Title().Font().Size(), 15);
  EXPECT_FALSE(dst.ExpandedStyle().SubMenuSign().Visible());
  EXPECT_EQ(dst.NormalStyle().Icon().IconImage().Width(), 7);
  // A plain TMenuStyles takes the styles but has no Hereditary to take.
  TMenuStyles plain;
  Listener lp(plain);
  plain.Assign(src);
  EXPECT_EQ(lp.count, 1);
  EXPECT_EQ(plain.SelectedStyle().Title().Font().Size(), 15);
}

TEST(Assign, ScrollBarsCopyTheirMinimumAndPosition) {
  THorzScrollBar src, dst;
  src.SetSliderMinWidth(44);
  src.SetScrollBarPosition(hpTop);
  src.SetVisible(true);
  src.FocusedStyle().Slider().SetColor(clRed);
  src.SetState(TScrollBar::StateDown);
  Listener l(dst);
  dst.Assign(src);
  EXPECT_EQ(l.count, 1);
  EXPECT_EQ(dst.SliderMinWidth(), 44);
  EXPECT_EQ(dst.ScrollBarPosition(), hpTop);
  EXPECT_TRUE(dst.Visible());
  EXPECT_EQ(dst.FocusedStyle().Slider().Color(), clRed);
  EXPECT_EQ(dst.State(), TScrollBar::StateDisabled);  // the state is the control's
  // Horizontal and vertical bars share only the scroll-bar level.
  TVertScrollBar vert;
  // Visible was set to true in src and arrives through the shared level. The minimum of 44 and
  // hpTop belong to the horizontal class, so the vertical bar keeps 20 and vpRight.
  vert.Assign(src);
  EXPECT_TRUE(vert.Visible());
  EXPECT_EQ(vert.SliderMinHeight(), 20);
  EXPECT_EQ(vert.ScrollBarPosition(), vpRight);
}

TEST(Assign, AnExceptionInsideACopyLeavesTheCounterBalanced) {
  TGraphicContainer src, dst;
  src.SetColor(clRed);
  // The width must differ from the initial 0. With equal borders the copy would raise no event and
  // the handler below would not run.
  src.Border().SetWidth(2);
  int calls = 0;
  // The handler sits on the nested border, so it throws in the middle of dst.Assign, while the
  // update bracket is open.
  dst.Border().OnChange = [&](TObject*) {
    ++calls;
    throw std::runtime_error("listener failed");
  };
  EXPECT_THROW(dst.Assign(src), std::runtime_error);
  // A count left above 0 would hold back later notifications of dst, since events wait until the
  // outermost bracket closes. The exception itself does pass through to the caller, unlike in
  // SetPicture.
  EXPECT_EQ(dst.UpdateCount(), 0);
  EXPECT_EQ(calls, 1);
}

// ---- Notification component ----

TEST(NotificationComponent, ReportsDestroyedObjectsItWatches) {
  TBarNotificationComponent watcher;
  std::vector<std::pair<QObject*, TOperation>> seen;
  watcher.OnNotification = [&](QObject* o, TOperation op) { seen.emplace_back(o, op); };
  auto a = std::make_unique<QObject>();
  auto b = std::make_unique<QObject>();
  // Saved now because a.get() is null after the reset. Afterwards it serves only as an address to
  // compare with and must not be dereferenced.
  QObject* aPtr = a.get();
  watcher.FreeNotification(a.get());
  watcher.FreeNotification(a.get());  // once is enough
  watcher.FreeNotification(b.get());
  watcher.RemoveFreeNotification(b.get());
  a.reset();
  b.reset();
  // Two objects died but only one entry is expected: registering a twice counts once, and b was
  // withdrawn before its end. The check has to stop the test on failure because the next lines
  // index seen[0].
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, aPtr);
  EXPECT_EQ(seen[0].second, opRemove);
}

TEST(NotificationComponent, OutlivedWatchersAndFailingHandlersAreHarmless) {
  auto object = std::make_unique<QObject>();
  {
    // The inner scope ends the watcher's life before the object's, the reverse of the order in the
    // previous test.
    TBarNotificationComponent watcher;
    watcher.FreeNotification(object.get());
  }
  object.reset();  // the watcher is gone: nothing is called

  std::vector<std::string> lines;
  win::SetDebugOutputSink([&](std::string_view line) { lines.emplace_back(line); });
  TBarNotificationComponent watcher;
  // The handler runs while the QObject is being destroyed. An exception leaving a destructor would
  // normally end the program, so the component has to catch it and write it to the debug output
  // instead.
  watcher.OnNotification = [](QObject*, TOperation) { throw std::runtime_error("bad"); };
  object = std::make_unique<QObject>();
  watcher.FreeNotification(object.get());
  EXPECT_NO_THROW(object.reset());
  win::SetDebugOutputSink({});
  EXPECT_EQ(lines, std::vector<std::string>{"[TBarNotificationComponent.Notification]bad"});
}

}  // namespace
}  // namespace corvell
