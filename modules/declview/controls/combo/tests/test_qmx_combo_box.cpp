// The combo box as a widget, offscreen: defaults, frame and chevron pixels, the automatic
// list width, the long-item tooltip, the error balloon, keys and the hot state.
#include "controls/combo/QMXComboBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Graphics.h"
#include "controls/common/ControlMsgHint.h"
#include "win/debugout.h"

namespace dunmere {
namespace {

QRgb Rgb(corvell::TColor c) { return corvell::ColorToQColor(c).rgba(); }
// The alpha byte is forced to opaque, so comparisons depend on the colour alone.
QRgb At(const QImage& img, int x, int y) { return img.pixel(x, y) | 0xFF000000u; }
// The tests index this image with widget coordinates, which match its pixels only at a device
// pixel ratio of 1.
QImage Picture(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

// Runs the event loop until the condition holds. The condition is tested before any event is
// processed, so one that already holds returns at once; after `ms` milliseconds the result is
// false.
bool WaitFor(const std::function<bool()>& condition, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!condition()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// sendEvent delivers straight to the widget and returns when it has been handled, so the events
// can live on the stack. The release goes to `w` even if the press has moved the focus.
void Key(QWidget* w, int key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &release);
}

// Three boxes stand in one column: the tests work on combo_, while first_ takes the initial focus
// and next_ is where the focus goes afterwards.
class ComboTest : public ::testing::Test {
 protected:
  // The window is built but not shown, so a test can set up combo_ before its first show.
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    first_ = new TQMXComboBox;
    combo_ = new TQMXComboBox;
    next_ = new TQMXComboBox;
    layout->addWidget(first_);
    layout->addWidget(combo_);
    layout->addWidget(next_);
    window_->setGeometry(200, 300, 300, 140);
  }
  // Activation is asynchronous, and a widget reports hasFocus() only in the active window, hence
  // the two waits in this order. A failed ASSERT leaves only this helper; the calling test goes
  // on.
  void Show() {
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return window_->isActiveWindow(); }));
    first_->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(WaitFor([&] { return first_->hasFocus(); }));
  }
  void TearDown() override {
    // A sink may capture locals of the test body, which are gone by now, while the window is
    // destroyed only after this. Removing the sink first keeps late debug lines from reaching
    // them.
    win::SetDebugOutputSink({});
    combo_->hidePopup();
  }
  // Returns once the focus has really arrived, so callers can check its effects on the next line.
  void Focus(QWidget* w) {
    w->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(WaitFor([&] { return w->hasFocus(); }));
  }

  // Owns the three boxes: adding them to its layout makes them its children, and the pointers
  // below only refer to them.
  std::unique_ptr<QWidget> window_;
  TQMXComboBox* first_ = nullptr;
  TQMXComboBox* combo_ = nullptr;
  TQMXComboBox* next_ = nullptr;
};

TEST_F(ComboTest, ConstructionDefaults) {
  TQMXComboBox c;
  EXPECT_EQ(c.SelectButtonColor(), 0xC78D8D);
  EXPECT_EQ(c.SelectBorderColor(), 0x800000);
  EXPECT_EQ(c.UnSelectButtonColor(), 0xDEBCBC);
  EXPECT_EQ(c.UnSelectBorderColor(), 0x800000);
  EXPECT_EQ(c.OutBackGroudColor(), corvell::cl3DLight);
  EXPECT_FALSE(c.ActiveHintWhenHidden());
  EXPECT_EQ(c.HintBackGroundColor(), corvell::clInfoBk);
  EXPECT_FALSE(c.AutoCalDropArrayWidth());
  EXPECT_EQ(c.RelateItems().Count(), 0);
  EXPECT_FALSE(c.ShowRelateItems());
  EXPECT_EQ(c.DisableColor(), 0x808080);
  EXPECT_TRUE(c.TabOnEnter());
  EXPECT_EQ(c.CustomedHintType(), htErr);
  EXPECT_EQ(c.CustomedHintText(), "");
  EXPECT_EQ(c.Style(), csDropDown);
  EXPECT_TRUE(c.isEditable());
  EXPECT_TRUE(c.AutoComplete());
  // Goes with AutoComplete being on, since switching that off removes the completer.
  ASSERT_NE(c.completer(), nullptr);
  EXPECT_EQ(c.DropDownCount(), 8);
  EXPECT_EQ(c.Font().Name(), "微软雅黑");
  EXPECT_EQ(c.Font().Size(), 10);
  EXPECT_EQ(c.Color(), corvell::clWindow);
  // -1 stands for no chosen item.
  EXPECT_EQ(c.ItemIndex(), -1);
  EXPECT_FALSE(c.HintWindow()->isVisible());
}

TEST_F(ComboTest, StyleItemsAndText) {
  combo_->AddItem("北京");
  combo_->AddItem("上海");
  combo_->SetStyle(csDropDownList);
  EXPECT_FALSE(combo_->isEditable());
  // In the list style, setting the text chooses the item with that text.
  combo_->SetText("上海");
  EXPECT_EQ(combo_->ItemIndex(), 1);
  combo_->SetText("广州");  // no such item: the choice stays
  EXPECT_EQ(combo_->ItemIndex(), 1);
  combo_->SetStyle(csDropDown);
  // The limit also cuts text set by the program: "abcdef" becomes "abc".
  combo_->SetMaxLength(3);
  combo_->SetText("abcdef");
  EXPECT_EQ(combo_->Text(), "abc");
  combo_->SetAutoComplete(false);
  EXPECT_EQ(combo_->completer(), nullptr);
  combo_->SetAutoComplete(true);
  EXPECT_NE(combo_->completer(), nullptr);

  combo_->ClearItems();
  combo_->SetSorted(true);
  // Added out of order on purpose; each item has to land in its sorted place.
  for (const char* s : {"c", "a", "b"}) combo_->AddItem(s);
  EXPECT_EQ(combo_->ItemList(), (std::vector<std::string>{"a", "b", "c"}));
  win::TStringList list;
  list.Add("z");
  list.Add("y");
  // Replaces the three earlier items, and the new ones are sorted as well although the source list
  // is not.
  combo_->SetItems(list);
  EXPECT_EQ(combo_->ItemList(), (std::vector<std::string>{"y", "z"}));
  combo_->SetDropDownCount(3);
  EXPECT_EQ(combo_->maxVisibleItems(), 3);
}

TEST_F(ComboTest, RelateItemsAreCopiedAndOwned) {
  win::TStringList codes;
  codes.Add("01");
  combo_->SetRelateItems(codes);
  // Changes only the caller's list; the box keeps its count of 1.
  codes.Add("02");
  EXPECT_EQ(combo_->RelateItems().Count(), 1);
  // The accessor gives access to the box's own list, so an entry added through it stays, here at
  // index 1.
  combo_->RelateItems().Add("03");
  EXPECT_EQ(combo_->RelateItems()[1], "03");
}

TEST_F(ComboTest, FrameAndChevronPixels) {
  Show();
  combo_->AddItem("甲");
  combo_->AddItem("乙");
  const int w = combo_->width();
  const int mid = combo_->height() / 2;
  // The same column as in the look rules: the right edge less 8 and less 4.
  const int x = w - 17 / 2 - 4;
  struct Case {
    const char* what;
    std::function<void()> setUp;
    TColor main, light;
    bool up;
    QRgb button;
  };
  // The cases share one box, so each relies on the reset at the end of the loop body.
  const Case cases[] = {
      {"normal", [] {}, clFrameNormal, clFrameNormalLight, false, Rgb(corvell::clWhite)},
      {"list showing", [&] { combo_->showPopup(); }, clFrameHot, clFrameHotLight, true,
       Rgb(corvell::clWhite)},
      {"error hint", [&] { combo_->SetCustomedHintText("请选择"); }, clFrameError, clFrameErrorLight,
       false, Rgb(corvell::clWhite)},
      {"disabled", [&] { combo_->SetEnabled(false); }, clFrameNormal, clFrameNormalLight, false,
       Rgb(clFieldInactive)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.setUp();
    // The picture may be taken only once the list is on screen, otherwise the box could still be
    // drawn as closed.
    if (std::string(c.what) == "list showing") {
      ASSERT_TRUE(WaitFor([&] { return combo_->view()->isVisible(); }));
      EXPECT_TRUE(combo_->DroppedDown());
    }
    const QImage img = Picture(combo_);
    // The frame is two pixels thick at the top: the light colour in row 0, the main colour in row
    // 1.
    EXPECT_EQ(At(img, w / 2, 0), Rgb(c.light));
    EXPECT_EQ(At(img, w / 2, 1), Rgb(c.main));
    // The corner pixel is left out of the frame and stays white, in the disabled case too.
    EXPECT_EQ(At(img, 0, 0), Rgb(corvell::clWhite));
    // the V: apex at mid - 2 (up) or mid + 2 (down), arms 4 pixels out and 4 rows away
    const int apexY = c.up ? mid - 2 : mid + 2;
    const int armY = c.up ? apexY + 4 : apexY - 4;
    EXPECT_EQ(At(img, x, apexY), Rgb(c.main));
    EXPECT_EQ(At(img, x - 4, armY), Rgb(c.main));
    EXPECT_EQ(At(img, x + 4, armY), Rgb(c.main));
    // Midway between the two arm ends the button shows through, so the chevron is open and not a
    // filled triangle.
    EXPECT_EQ(At(img, x, armY), c.button);
    // the button area, away from frame and chevron
    EXPECT_EQ(At(img, w - 5, 4), c.button);
    // The button area starts 19 pixels from the right edge, so this is its second column.
    EXPECT_EQ(At(img, w - 18, 4), c.button);
    // reset
    combo_->hidePopup();
    // Without this wait the next case could be drawn with the chevron still pointing up.
    ASSERT_TRUE(WaitFor([&] { return !combo_->DroppedDown(); }));
    combo_->SetCustomedHintText("");
    combo_->SetEnabled(true);
  }
}

TEST_F(ComboTest, EnabledSetsTheBackgroundFirst) {
  combo_->SetEnabled(false);
  EXPECT_FALSE(combo_->isEnabled());
  EXPECT_EQ(combo_->Color(), clFieldInactive);
  // Qt paints a disabled widget from the palette's Disabled group, so the colour has to be there
  // as well as in Color().
  EXPECT_EQ(combo_->palette().color(QPalette::Disabled, QPalette::Base), corvell::ColorToQColor(clFieldInactive));
  combo_->SetEnabled(true);
  EXPECT_EQ(combo_->Color(), corvell::clWindow);
}

TEST_F(ComboTest, AutomaticListWidth) {
  const QFontMetrics metrics(combo_->font());
  for (const char* s : {"ab", "abcdef", "abc"}) combo_->AddItem(s);
  // Switching the option on measures the items already present.
  combo_->SetAutoCalDropArrayWidth(true);
  EXPECT_EQ(combo_->DroppedWidth(), metrics.horizontalAdvance("abcdef") + 17 + 5);
  // The view's minimum width is what carries the computed width over to the list.
  EXPECT_EQ(combo_->view()->minimumWidth(), combo_->DroppedWidth());

  // the bytes decide, not the characters
  TQMXComboBox gbk;
  gbk.AddItem("abc");
  gbk.AddItem("张三");
  gbk.SetAutoCalDropArrayWidth(true);
  // 4 bytes against 3 choose the second item; counted in characters, "abc" would win by 3 to 2.
  EXPECT_EQ(gbk.DroppedWidth(), QFontMetrics(gbk.font()).horizontalAdvance(QStringLiteral("张三")) + 22);

  // switched off: the width stays as it was
  combo_->AddItem("abcdefghijkl");
  // The item just added has not been measured, and switching off does not measure it either, so
  // the width is still that of "abcdef".
  combo_->SetAutoCalDropArrayWidth(false);
  EXPECT_EQ(combo_->DroppedWidth(), metrics.horizontalAdvance("abcdef") + 22);
  // on again, a text change widens the list to the new longest item
  combo_->SetAutoCalDropArrayWidth(true);
  combo_->AddItem("abcdefghijklmnopq");
  // Adding an item does not measure by itself; the text change does.
  combo_->SetText("x");
  EXPECT_EQ(combo_->DroppedWidth(), metrics.horizontalAdvance("abcdefghijklmnopq") + 22);
}

TEST_F(ComboTest, FirstShowAppliesTheWidthAndTakesTheTextArea) {
  // A width of 0 means that none has been computed.
  combo_->SetAutoCalDropArrayWidth(true);  // no items yet: nothing to measure
  EXPECT_EQ(combo_->DroppedWidth(), 0);
  combo_->AddItem("abcdef");
  Show();
  // The item came after the option was switched on, so it is the first show that measures it.
  EXPECT_EQ(combo_->DroppedWidth(), QFontMetrics(combo_->font()).horizontalAdvance("abcdef") + 22);
  // The text area is the box without its 17-pixel button.
  EXPECT_EQ(combo_->TextAreaWidth(), combo_->width() - 17);
}

TEST_F(ComboTest, ActiveHintWhenHiddenSwitchesTheAutomaticWidthOffForGood) {
  Show();
  combo_->AddItem("abcdef");
  combo_->SetAutoCalDropArrayWidth(true);
  combo_->SetActiveHintWhenHidden(true);
  // The result is checked after combo_ has taken the focus with both options set.
  Focus(combo_);
  EXPECT_FALSE(combo_->AutoCalDropArrayWidth());
  combo_->SetActiveHintWhenHidden(false);
  // The focus has to leave first, or the next call would bring no new focus-in event.
  Focus(next_);
  Focus(combo_);
  EXPECT_FALSE(combo_->AutoCalDropArrayWidth());
}

TEST_F(ComboTest, TooltipTextUsesTheRelatedValueAtTheSameIndex) {
  combo_->AddItem("A");
  combo_->AddItem("B");
  EXPECT_EQ(combo_->TooltipTextFor(0), "A");
  combo_->SetShowRelateItems(true);
  combo_->SetItemsHeaderWord("名称");
  combo_->SetRelateItemsHeaderWord("代码");
  combo_->RelateItems().Add("01");
  EXPECT_EQ(combo_->TooltipTextFor(0), "名称[A]    代码[01]");
  // The related list is shorter than the item list, so index 1 falls back to the plain item text.
  EXPECT_EQ(combo_->TooltipTextFor(1), "B");  // no related entry
}

TEST_F(ComboTest, LongItemTooltipInTheOpenList) {
  // Leaves 80 - 17 = 63 pixels for text, too few for the long item.
  combo_->setFixedWidth(80);
  combo_->SetActiveHintWhenHidden(true);
  combo_->SetHintBackGroundColor(0x00FFFF);
  combo_->AddItem("短");
  combo_->AddItem("一个很长很长很长很长的项目名称");
  Show();
  EXPECT_EQ(combo_->TextAreaWidth(), 80 - 17);
  // The tooltip opens at the cursor, so the cursor is put at a known place before the list opens.
  QCursor::setPos(combo_->mapToGlobal(QPoint(10, 40)));
  combo_->showPopup();
  ASSERT_TRUE(WaitFor([&] { return combo_->view()->isVisible(); }));
  QAbstractItemView* view = combo_->view();
  view->setCurrentIndex(view->model()->index(0, 0));
  // repaint() paints at once instead of queueing the work, so the effect on the tooltip can be
  // checked on the next line.
  view->viewport()->repaint();
  EXPECT_FALSE(combo_->HintWindow()->isVisible());  // the short item fits
  view->setCurrentIndex(view->model()->index(1, 0));
  view->viewport()->repaint();
  ASSERT_TRUE(WaitFor([&] { return combo_->HintWindow()->isVisible(); }));
  QWidget* hint = combo_->HintWindow();
  EXPECT_EQ(hint->pos(), QCursor::pos());
  const QFontMetrics metrics(combo_->font());
  // The same 20 and 2 pixels that ComboTooltipRect adds to the text size.
  EXPECT_EQ(hint->width(), metrics.horizontalAdvance(QStringLiteral("一个很长很长很长很长的项目名称")) + 20);
  EXPECT_EQ(hint->height(), metrics.height() + 2);
  EXPECT_EQ(At(Picture(hint), 1, 1), Rgb(0x00FFFF));
  // back to the short item: hidden; closing the list hides it too
  view->setCurrentIndex(view->model()->index(0, 0));
  view->viewport()->repaint();
  EXPECT_FALSE(hint->isVisible());
  // Shown once more so that closing the list has a visible tooltip to hide.
  view->setCurrentIndex(view->model()->index(1, 0));
  view->viewport()->repaint();
  ASSERT_TRUE(hint->isVisible());
  combo_->hidePopup();
  ASSERT_TRUE(WaitFor([&] { return !combo_->DroppedDown(); }));
  EXPECT_FALSE(hint->isVisible());
}

TEST_F(ComboTest, ListItemTextStandsAtTheItemsTopLeft) {
  combo_->AddItem("北京市税务局");
  const QFontMetrics metrics(combo_->font());
  const QString text = QStringLiteral("北京市税务局");
  const int tw = metrics.horizontalAdvance(text);
  const QSize size(tw + 30, metrics.height() + 4);
  QImage drawn(size, QImage::Format_ARGB32);
  // Black shows up any pixel the delegate fails to paint.
  drawn.fill(Qt::black);
  {
    QPainter p(&drawn);
    QStyleOptionViewItem option;
    option.rect = QRect(QPoint(0, 0), size);
    option.palette = combo_->view()->palette();
    // Fixes the background, so the comparison does not depend on the platform's palette.
    option.palette.setColor(QPalette::Base, Qt::white);
    // Calls the delegate directly, so no list has to be opened.
    combo_->itemDelegate()->paint(&p, option, combo_->model()->index(0, 0));
  }
  // the text once, at the top-left, in the font colour on the list's background
  QImage once(size, QImage::Format_ARGB32);
  once.fill(Qt::white);
  {
    QPainter p(&once);
    p.setFont(combo_->font());
    p.setPen(corvell::ColorToQColor(combo_->Font().Color()));
    p.drawText(QRect(QPoint(0, 0), size), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
  }
  // Comparing every pixel of the text area also catches text drawn twice or slightly shifted.
  for (int y = 0; y < metrics.height(); ++y)
    for (int x = 0; x < tw; ++x) ASSERT_EQ(At(drawn, x, y), At(once, x, y)) << x << "," << y;
  // 20 pixels past the text and still inside the row, which is tw + 30 wide.
  EXPECT_EQ(At(drawn, tw + 20, 1), Rgb(corvell::clWhite));  // the whole row filled
}

TEST_F(ComboTest, DropDownAndCloseUpEvents) {
  Show();
  combo_->AddItem("甲");
  std::vector<std::string> seen;
  combo_->OnDropDown = [&](corvell::TObject* s) {
    EXPECT_EQ(s, combo_);
    seen.push_back("drop");
  };
  combo_->OnCloseUp = [&](corvell::TObject*) { seen.push_back("close"); };
  combo_->showPopup();
  ASSERT_TRUE(WaitFor([&] { return combo_->view()->isVisible(); }));
  combo_->hidePopup();
  ASSERT_TRUE(WaitFor([&] { return !combo_->DroppedDown(); }));
  // Comparing the whole sequence also rules out a repeated event.
  EXPECT_EQ(seen, (std::vector<std::string>{"drop", "close"}));
}

TEST_F(ComboTest, BalloonAboveWhileFocusedFollowingTheDialog) {
  std::vector<std::string> lines;
  win::SetDebugOutputSink([&](std::string_view line) { lines.emplace_back(line); });
  combo_->SetStyle(csDropDownList);
  combo_->AddItem("甲");
  // The hint kind is still htErr, the default; with the list style and a text this meets what the
  // balloon needs once the focus arrives.
  combo_->SetCustomedHintText("请选择税务机关");
  Show();
  Focus(combo_);
  // ASSERT, because the following lines dereference the pointer.
  ASSERT_NE(combo_->Balloon(), nullptr);
  TControlMsgHint* balloon = combo_->Balloon();
  ASSERT_TRUE(WaitFor([&] { return balloon->isVisible(); }));
  EXPECT_EQ(balloon->Layout().Direction, bdAbove);
  // QRect's bottom() is the last row inside the rectangle, so it may at most equal the box's top
  // row.
  EXPECT_LE(balloon->geometry().bottom(), combo_->mapToGlobal(QPoint(0, 0)).y());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "====>TQMXComboBox.WMSETFOCUS"), lines.end());

  const QPoint before = balloon->pos();
  // The move reaches the balloon through events, so its new position is waited for. Both have to
  // shift by the same 50 pixels.
  window_->move(window_->pos() + QPoint(50, 0));
  EXPECT_TRUE(WaitFor([&] { return balloon->pos() == before + QPoint(50, 0); }))
      << balloon->pos().x() << " " << before.x();

  Focus(next_);
  // The balloon goes with the focus, so the local pointer is not used from here on.
  EXPECT_EQ(combo_->Balloon(), nullptr);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "====>TQMXComboBox.WMKILLFOCUS"), lines.end());
}

TEST_F(ComboTest, NoBalloonWhereTheRulesSayNone) {
  Show();
  // editable style; a hint of kind htNull in the list style
  combo_->SetCustomedHintText("错误");
  Focus(combo_);
  EXPECT_EQ(combo_->Balloon(), nullptr);
  Focus(next_);
  combo_->SetStyle(csDropDownList);
  combo_->SetCustomedHintType(htNull);
  Focus(combo_);
  EXPECT_EQ(combo_->Balloon(), nullptr);
}

TEST_F(ComboTest, EnterMovesTheFocusOn) {
  Show();
  // Clearing the items at the end of each pass is what makes the count of 1 hold for the second
  // style too.
  for (TComboBoxStyle style : {csDropDown, csDropDownList}) {
    SCOPED_TRACE(int(style));
    combo_->SetStyle(style);
    combo_->AddItem("甲");
    Focus(combo_);
    Key(combo_, Qt::Key_Return, "\r");
    EXPECT_TRUE(WaitFor([&] { return next_->hasFocus(); }));
    EXPECT_EQ(combo_->ItemCount(), 1);  // the editable style inserted nothing
    combo_->ClearItems();
  }
  combo_->SetTabOnEnter(false);
  Focus(combo_);
  Key(combo_, Qt::Key_Return, "\r");
  // Gives a queued focus change the chance to happen before the focus is checked.
  QApplication::processEvents();
  EXPECT_TRUE(combo_->hasFocus());
}

TEST_F(ComboTest, HotStateAndMouseEvents) {
  Show();
  int in = 0, out = 0;
  combo_->OnMouseMoveIn = [&](corvell::TObject*) { ++in; };
  combo_->OnMouseMoveOut = [&](corvell::TObject*) { ++out; };
  // Sent by hand, so the result does not depend on where the real cursor is.
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), combo_->mapToGlobal(QPointF(2, 2)));
  QApplication::sendEvent(combo_, &enter);
  EXPECT_TRUE(combo_->Hot());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(combo_, &leave);
  EXPECT_FALSE(combo_->Hot());
  Focus(combo_);
  EXPECT_TRUE(combo_->Hot());
  QApplication::sendEvent(combo_, &leave);  // focused: stays hot
  EXPECT_TRUE(combo_->Hot());
  Focus(next_);
  EXPECT_FALSE(combo_->Hot());
  // Only the enter event counts as moving in; gaining the focus makes the box hot without an
  // event.
  EXPECT_EQ(in, 1);
  // Both leave events count, even the one during which the box stayed hot, while losing the focus
  // adds none.
  EXPECT_EQ(out, 2);
}

TEST_F(ComboTest, ChoosingAnItemSelectsOrChanges) {
  combo_->SetStyle(csDropDownList);
  combo_->AddItem("甲");
  combo_->AddItem("乙");
  int changes = 0, selects = 0;
  combo_->OnChange = [&](corvell::TObject*) { ++changes; };
  combo_->SetItemIndex(1);  // set by the program: no event
  EXPECT_EQ(changes, 0);
  // Stands in for a choice made by the user, which Qt reports with this signal.
  emit combo_->activated(0);
  EXPECT_EQ(changes, 1);
  combo_->OnSelect = [&](corvell::TObject*) { ++selects; };
  emit combo_->activated(1);
  EXPECT_EQ(selects, 1);
  // Once OnSelect is set it takes the place of OnChange, so the count stays at 1.
  EXPECT_EQ(changes, 1);
}

// The box has no parent, so reset() is the moment it is destroyed, with its tooltip still visible.
// The test passes if that does not crash.
TEST_F(ComboTest, DestroyingWithTheTooltipShowingIsClean) {
  auto combo = std::make_unique<TQMXComboBox>();
  combo->RelateItems().Add("01");
  combo->HintWindow()->show();
  combo.reset();
  SUCCEED();
}

}  // namespace
}  // namespace dunmere
