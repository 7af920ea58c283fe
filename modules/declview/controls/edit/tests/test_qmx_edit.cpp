// The edit as a widget, offscreen: values and styles, keys, focus, frame, balloon, the
// wide-text edit and the placeholder helper.
#include "controls/edit/PlaceholderUtil.h"
#include "controls/edit/QMXEdit.h"
#include "controls/edit/QMXUnicodeEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/tests/paint_test_util.h"
#include "controls/common/ControlMsgHint.h"
#include "win/debugout.h"

namespace dunmere {
namespace {

using corvell::test::At;
using corvell::test::Rgb;

// Checks the condition before the clock, so one that already holds returns true without handling
// any event. Otherwise it runs pending events in slices of up to 20 ms until the condition holds
// or more than ms have passed.
bool WaitFor(const std::function<bool()>& condition, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!condition()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// sendEvent() delivers at once and straight to w, whether or not w has the focus, so the edit has
// handled both events when this returns. What a text key inserts comes from text, not from key.
void Key(QWidget* w, int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(w, &release);
}

// Qt's letter key codes are those of the capitals, so 'b' becomes Key_A + 1, which is Key_B.
// Digits, the point and the space have key codes equal to their characters.
void Type(QWidget* w, const QString& chars) {
  for (QChar c : chars) Key(w, c.unicode() >= 'a' && c.unicode() <= 'z' ? Qt::Key_A + (c.unicode() - 'a') : c.unicode(), QString(c));
}

// Two edits one below the other, edit_ under test and next_ as the place the focus comes from and
// goes to. The window owns both once the layout has taken them, so the raw pointers are valid as
// long as window_.
class EditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    edit_ = new TQMXEdit;
    next_ = new TQMXEdit;
    layout->addWidget(edit_);
    layout->addWidget(next_);
    window_->setGeometry(100, 100, 300, 120);
    window_->show();
    window_->activateWindow();
    // An edit has the focus only in an active window, so the activation has to be complete before
    // next_ asks for it.
    ASSERT_TRUE(WaitFor([&] { return window_->isActiveWindow(); }));
    next_->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(WaitFor([&] { return next_->hasFocus(); }));
  }
  // A test may install a sink that writes to its own local variables; it has to be gone before the
  // widgets are destroyed with the fixture.
  void TearDown() override { win::SetDebugOutputSink({}); }

  // The window's activation gives the first edit the focus; tests start from the second.
  void Focus(QWidget* w) {
    w->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(WaitFor([&] { return w->hasFocus(); }));
  }

  QImage Picture(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

  std::unique_ptr<QWidget> window_;
  TQMXEdit* edit_ = nullptr;
  TQMXEdit* next_ = nullptr;
};

TEST_F(EditTest, ConstructionDefaults) {
  TQMXEdit e;
  EXPECT_EQ(e.width(), 120);
  EXPECT_EQ(e.Font().Name(), "微软雅黑");
  EXPECT_EQ(e.Font().Size(), 10);
  EXPECT_FALSE(e.hasFrame());
  EXPECT_EQ(e.textMargins().left(), 2);
  EXPECT_EQ(e.InputStyle(), ISText);
  EXPECT_EQ(e.DecimalLength(), 0);
  EXPECT_EQ(e.Value(), 0);
  EXPECT_EQ(e.SideLines(), AllSideLines);
  EXPECT_TRUE(e.TabOnEnter());
  EXPECT_EQ(e.CustomedHintType(), htErr);
  EXPECT_EQ(e.BorderColor(), 0xD8D3D1);
  EXPECT_EQ(e.DisableColor(), 0xE8E4E3);
  EXPECT_EQ(e.UnfocusedColor(), 0xD8D3D1);
  EXPECT_EQ(e.Color(), corvell::clWindow);
}

TEST_F(EditTest, ValueTextPerStyle) {
  edit_->SetInputStyle(ISNumber);
  edit_->SetDecimalLength(2);
  edit_->SetValue(12.346L);
  EXPECT_EQ(edit_->Text(), "12.35");
  EXPECT_EQ(edit_->Value(), 12.35L);
  edit_->SetInputStyle(ISPercent);
  EXPECT_EQ(edit_->Text(), "12.35%");
  edit_->SetInputStyle(IsCurrency);
  EXPECT_EQ(edit_->Text(), "￥12.35");
  EXPECT_EQ(edit_->Value(), 12.35L);
  // Rounding starts from the 12.35 already held: 12.346 rounded straight to one decimal would give
  // 12.3, not 12.4.
  edit_->SetDecimalLength(1);
  EXPECT_EQ(edit_->Text(), "￥12.4");
  EXPECT_EQ(edit_->Value(), 12.4L);

  // ISText empties the field but keeps the value. A SetValue() in this style changes neither the
  // text nor the value, so 12.4 is still there at the end.
  edit_->SetInputStyle(ISText);
  EXPECT_EQ(edit_->Text(), "");
  edit_->SetText("abc");
  edit_->SetValue(99);
  EXPECT_EQ(edit_->Text(), "abc");
  EXPECT_EQ(edit_->Value(), 12.4L);
}

TEST_F(EditTest, NumericTypingTakesDigitsOnePointAndBackspace) {
  edit_->SetInputStyle(ISNumber);
  Focus(edit_);
  edit_->selectAll();
  Key(edit_, Qt::Key_Backspace);
  EXPECT_EQ(edit_->Text(), "");
  Type(edit_, "1.5.");
  EXPECT_EQ(edit_->Text(), "1.5");
  EXPECT_EQ(edit_->Value(), 1.5L);
  Key(edit_, Qt::Key_Minus, "-");
  Key(edit_, Qt::Key_Comma, ",");
  Type(edit_, "a ");
  EXPECT_EQ(edit_->Text(), "1.5");
  Key(edit_, Qt::Key_Backspace);
  EXPECT_EQ(edit_->Text(), "1.");
  // a selected "." still counts as there
  edit_->selectAll();
  // Were the key accepted, it would replace the selection and leave a lone point.
  Key(edit_, Qt::Key_Period, ".");
  EXPECT_EQ(edit_->Text(), "1.");
}

TEST_F(EditTest, ClipboardShortcutsDoNothingInNumericStyles) {
  QApplication::clipboard()->setText("99x");
  // Some platforms do not keep what is set on the clipboard, and then the test could prove
  // nothing.
  if (QApplication::clipboard()->text() != "99x") GTEST_SKIP() << "no clipboard on this platform";
  edit_->SetInputStyle(ISNumber);
  edit_->SetValue(5);
  Focus(edit_);
  // With no selection and the caret last, a paste that got through would show as text after the 5.
  edit_->end(false);
  Key(edit_, Qt::Key_V, "\x16", Qt::ControlModifier);
  Key(edit_, Qt::Key_Insert, {}, Qt::ShiftModifier);
  EXPECT_EQ(edit_->Text(), "5");
  // The counter-check: the same key does paste into an edit left in its default ISText, so the
  // clipboard and the key event work.
  Focus(next_);
  Key(next_, Qt::Key_V, "\x16", Qt::ControlModifier);
  EXPECT_EQ(next_->Text(), "99x");
}

TEST_F(EditTest, KeyPressHandlerRunsFirstAndCanDropOrReplace) {
  std::vector<char16_t> seen;
  // The key arrives by reference: 0 drops it and another character takes its place, so "axy" gives
  // a, nothing, z. The push comes before the changes, hence seen holds the typed keys.
  edit_->OnKeyPress = [&](corvell::TObject* sender, char16_t& key) {
    EXPECT_EQ(sender, edit_);
    seen.push_back(key);
    if (key == u'x') key = 0;
    if (key == u'y') key = u'z';
  };
  Focus(edit_);
  Type(edit_, "axy");
  EXPECT_EQ(edit_->Text(), "az");
  EXPECT_EQ(seen, (std::vector<char16_t>{u'a', u'x', u'y'}));
}

// Gaining the focus strips the sign from 12.35%, and losing it writes the value back in full form.
// The empty text has been read as 0 by then, which two decimals turn into 0.00%.
TEST_F(EditTest, PercentFieldEditsTheBareNumberAndEmptiedLeavesZero) {
  edit_->SetInputStyle(ISPercent);
  edit_->SetDecimalLength(2);
  edit_->SetValue(12.35L);
  Focus(edit_);
  EXPECT_EQ(edit_->Text(), "12.35");
  EXPECT_TRUE(edit_->Hot());
  edit_->SetText("");
  Focus(next_);
  EXPECT_EQ(edit_->Text(), "0.00%");
  EXPECT_EQ(edit_->Value(), 0);
  EXPECT_FALSE(edit_->Hot());
}

TEST_F(EditTest, EnterMovesTheFocusOnAndInsertsNothing) {
  for (TInputStyle style : {ISText, ISNumber}) {
    SCOPED_TRACE(int(style));
    edit_->SetInputStyle(style);
    edit_->SetText(style == ISText ? "ab" : "1");
    Focus(edit_);
    // Taken after the focus has come, since entering a field can change its text.
    const std::string before = edit_->Text();
    Key(edit_, Qt::Key_Return, "\r");
    EXPECT_TRUE(WaitFor([&] { return next_->hasFocus(); }));
    EXPECT_EQ(edit_->Text(), before);
  }
  // without TabOnEnter the focus stays
  edit_->SetInputStyle(ISText);
  edit_->SetTabOnEnter(false);
  Focus(edit_);
  Key(edit_, Qt::Key_Return, "\r");
  // Runs any queued focus change first, so the check cannot pass merely because the move is still
  // waiting.
  QApplication::processEvents();
  EXPECT_TRUE(edit_->hasFocus());
}

TEST_F(EditTest, AnUnreadableTextKeepsTheValueAndWritesOneLine) {
  std::vector<std::string> lines;
  win::SetDebugOutputSink([&](std::string_view line) { lines.emplace_back(line); });
  edit_->SetInputStyle(ISNumber);
  edit_->SetDecimalLength(2);
  edit_->SetValue(7);
  Focus(edit_);
  // Drops what the preparing calls may have written, so the count covers SetText() alone.
  lines.clear();
  EXPECT_NO_THROW(edit_->SetText("."));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("'.'"), std::string::npos);
  EXPECT_EQ(edit_->Value(), 7);
  // Leaving formats the kept value, so the 7 overwrites the unreadable point as 7.00.
  Focus(next_);
  EXPECT_EQ(edit_->Text(), "7.00");
  EXPECT_EQ(edit_->Value(), 7);
}

TEST_F(EditTest, ChangeEventForTypingAndProgrammaticChanges) {
  int changes = 0;
  edit_->OnChange = [&](corvell::TObject*) { ++changes; };
  // One change from here and one from the typed letter; gaining the focus in ISText adds none.
  edit_->SetText("a");
  Focus(edit_);
  Type(edit_, "b");
  EXPECT_EQ(changes, 2);
}

TEST_F(EditTest, FirstReleaseAfterEnteringSelectsAll) {
  edit_->SetText("hello");
  Focus(edit_);
  // Qt selects the whole text on a focus by Tab, so that selection is removed first; what is
  // selected later must come from the release.
  edit_->deselect();
  const QPointF at(10, 5);
  QMouseEvent press(QEvent::MouseButtonPress, at, edit_->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(edit_, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, edit_->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(edit_, &release);
  EXPECT_EQ(edit_->selectedText(), "hello");
  QMouseEvent press2(QEvent::MouseButtonPress, at, edit_->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(edit_, &press2);
  QApplication::sendEvent(edit_, &release);
  EXPECT_EQ(edit_->selectedText(), "");  // later clicks behave normally
}

TEST_F(EditTest, MouseEnterAndLeave) {
  int in = 0, out = 0;
  edit_->OnMouseMoveIn = [&](corvell::TObject*) { ++in; };
  edit_->OnMouseMoveOut = [&](corvell::TObject*) { ++out; };
  Focus(next_);
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(edit_, &enter);
  EXPECT_TRUE(edit_->Hot());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(edit_, &leave);
  EXPECT_FALSE(edit_->Hot());
  Focus(edit_);
  // A second leave without an enter: the event still fires, hence 2, though the focus keeps the
  // edit hot.
  QApplication::sendEvent(edit_, &leave);
  EXPECT_TRUE(edit_->Hot());  // focused: stays hot
  EXPECT_EQ(in, 1);
  EXPECT_EQ(out, 2);
}

TEST_F(EditTest, EnabledAndReadOnlyColours) {
  edit_->SetEnabled(false);
  EXPECT_EQ(edit_->Color(), clFieldInactive);
  EXPECT_FALSE(edit_->isEnabled());
  edit_->SetEnabled(true);
  EXPECT_EQ(edit_->Color(), corvell::clWindow);
  edit_->SetReadOnly(true);
  EXPECT_EQ(edit_->Color(), clFieldInactive);
  edit_->SetColor(corvell::clWindow);
  edit_->SetReadOnly(false);
  EXPECT_EQ(edit_->Color(), clFieldInactive);  // either way
}

TEST_F(EditTest, ErrorHintFrameAndBalloon) {
  const int w = edit_->width();
  QImage img = Picture(edit_);
  // Column w / 2 is clear of the rounded corners; row 0 is the outer line and row 1 the inner one.
  EXPECT_EQ(At(img, w / 2, 0), Rgb(clFrameNormalLight));
  EXPECT_EQ(At(img, w / 2, 1), Rgb(clFrameNormal));
  edit_->SetCustomedHintText("金额不能为空");
  img = Picture(edit_);  // red at once, without focus
  EXPECT_EQ(At(img, w / 2, 0), Rgb(clFrameErrorLight));
  EXPECT_EQ(At(img, w / 2, 1), Rgb(clFrameError));
  EXPECT_EQ(At(img, 0, 0), Rgb(corvell::clWhite));
  EXPECT_EQ(edit_->Balloon(), nullptr);

  Focus(edit_);
  ASSERT_NE(edit_->Balloon(), nullptr);
  TControlMsgHint* balloon = edit_->Balloon();
  ASSERT_TRUE(WaitFor([&] { return balloon->isVisible(); }));
  EXPECT_EQ(balloon->Layout().Direction, bdBelow);
  const QPoint below = edit_->mapToGlobal(QPoint(0, edit_->height()));
  EXPECT_EQ(balloon->pos(), below);
  EXPECT_EQ(balloon->Layout().Lines, std::vector<std::string>{"金额不能为空"});

  edit_->SetCustomedHintText("");  // the frame turns back, the balloon stays
  img = Picture(edit_);
  EXPECT_EQ(At(img, w / 2, 1), Rgb(clFrameHot));
  EXPECT_EQ(edit_->Balloon(), balloon);
  Focus(next_);
  EXPECT_EQ(edit_->Balloon(), nullptr);

  // a hint of kind htNull shows no balloon and no red
  edit_->SetCustomedHintType(htNull);
  edit_->SetCustomedHintText("提示");
  img = Picture(edit_);
  EXPECT_EQ(At(img, w / 2, 1), Rgb(clFrameNormal));
  Focus(edit_);
  EXPECT_EQ(edit_->Balloon(), nullptr);
}

TEST_F(EditTest, AnInactiveWindowIsNoLeavingOfTheEdit) {
  int exits = 0;
  edit_->OnExit = [&](corvell::TObject*) { ++exits; };
  edit_->SetCustomedHintText("错误");
  Focus(edit_);
  TControlMsgHint* balloon = edit_->Balloon();
  ASSERT_NE(balloon, nullptr);
  // Sent by hand with the reason Qt gives when the whole window loses or regains activity. Such a
  // pair keeps the same balloon and fires no OnExit, while the real move to next_ counts as the
  // one exit.
  QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(edit_, &out);
  QFocusEvent in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(edit_, &in);
  EXPECT_EQ(edit_->Balloon(), balloon);
  EXPECT_TRUE(edit_->Hot());
  EXPECT_EQ(exits, 0);
  Focus(next_);
  EXPECT_EQ(exits, 1);
}

TEST_F(EditTest, SameHintIgnoringCaseChangesNothing) {
  edit_->SetCustomedHintText("Error");
  edit_->SetCustomedHintText("ERROR");
  EXPECT_EQ(edit_->CustomedHintText(), "Error");
}

TEST_F(EditTest, OnlyTheBottomLineRemains) {
  edit_->SetSideLines({SL_BUTTOM});
  const QImage img = Picture(edit_);
  const int w = img.width(), h = img.height();
  const QRgb white = Rgb(corvell::clWhite);
  for (int x = 0; x < w; ++x) {
    EXPECT_EQ(At(img, x, 0), white) << x;
    EXPECT_EQ(At(img, x, h - 1), Rgb(clFrameNormal)) << x;
  }
  // Stops before the last row, whose corners belong to the bottom line.
  for (int y = 0; y < h - 1; ++y) {
    EXPECT_EQ(At(img, 0, y), white) << y;
    EXPECT_EQ(At(img, w - 1, y), white) << y;
  }
}

TEST_F(EditTest, InputMethodCommitsAreFilteredInNumericStyles) {
  edit_->SetInputStyle(ISNumber);
  Focus(edit_);
  edit_->SetText("");
  // Input method text arrives without key presses, so key handling alone would miss it. One bad
  // character refuses the whole commit: from "1a" not even the 1 is kept.
  QInputMethodEvent bad;
  bad.setCommitString("1a");
  QApplication::sendEvent(edit_, &bad);
  EXPECT_EQ(edit_->Text(), "");
  QInputMethodEvent good;
  good.setCommitString("12");
  QApplication::sendEvent(edit_, &good);
  EXPECT_EQ(edit_->Text(), "12");
  EXPECT_EQ(edit_->Value(), 12);
}

TEST_F(EditTest, TogglePlaceholderOnAPasswordEdit) {
  int changes = 0;
  edit_->SetName("edtPassword");
  edit_->OnChange = [&](corvell::TObject*) { ++changes; };
  const std::string placeholder = "请输入密码";
  edit_->SetText(placeholder);
  // SetText() above counted as a change; from here on the helper's own text changes must stay
  // silent.
  changes = 0;

  TogglePlaceholder(edit_, placeholder);  // entering
  EXPECT_EQ(edit_->Text(), "");
  EXPECT_EQ(edit_->Font().Color(), 0x333333);
  EXPECT_EQ(edit_->Font().Name(), "Wingdings");
  EXPECT_EQ(edit_->Font().Charset(), 2);
  EXPECT_EQ(edit_->PasswordChar(), u'l');
  EXPECT_EQ(edit_->echoMode(), QLineEdit::Password);

  // The text is empty again, so this call puts the placeholder back and shows it in clear, which
  // is why the echo mode turns normal.
  TogglePlaceholder(edit_, placeholder);  // leaving it empty
  EXPECT_EQ(edit_->Text(), placeholder);
  EXPECT_EQ(edit_->Font().Color(), 0x999999);
  EXPECT_EQ(edit_->Font().Name(), "微软雅黑");
  EXPECT_EQ(edit_->Font().Charset(), 134);
  EXPECT_EQ(edit_->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(changes, 0);
  ASSERT_TRUE(edit_->OnChange);  // restored

  edit_->SetText("secret");
  TogglePlaceholder(edit_, placeholder);  // any other text is left alone
  EXPECT_EQ(edit_->Text(), "secret");
  // Neither call has a check after it: a null edit and an empty placeholder only have to be
  // survived.
  TogglePlaceholder(nullptr, placeholder);
  TogglePlaceholder(edit_, "");
}

TEST_F(EditTest, PlaceholderOnAPlainEditMatchesTrimmedIgnoringCase) {
  next_->SetText("  Search  ");
  TogglePlaceholder(next_, "search");
  EXPECT_EQ(next_->Text(), "");
  EXPECT_EQ(next_->Font().Name(), "微软雅黑");  // no password look
  EXPECT_EQ(next_->echoMode(), QLineEdit::Normal);
}

TEST_F(EditTest, UnicodeEditSelectionInUtf16Units) {
  TQMXUnicodeEdit e;
  e.SetTextW(u"张三abc");
  EXPECT_EQ(e.GetTextW(), u"张三abc");
  e.SetSelStart(1);
  EXPECT_EQ(e.GetSelStart(), 1);
  EXPECT_EQ(e.GetSelLength(), 0);
  e.SetSelLength(2);
  EXPECT_EQ(e.GetSelText(), u"三a");
  EXPECT_EQ(e.GetSelStart(), 1);
  EXPECT_EQ(e.GetSelLength(), 2);
  e.SetSelLength(99);
  EXPECT_EQ(e.GetSelText(), u"三abc");
  e.SetTextW(u"😀x");  // a surrogate pair is two units
  e.SetSelStart(2);
  e.SetSelLength(1);
  EXPECT_EQ(e.GetSelText(), u"x");

  e.SetHint(u"姓名");
  EXPECT_EQ(e.Hint(), u"姓名");
  EXPECT_EQ(e.toolTip(), "姓名");
  e.SetExtraTag("wide");
  EXPECT_EQ(e.ExtraTag(), "wide");
  // ExtraTag() is not virtual, so the cast reaches the base's own tag, which the call above left
  // empty.
  EXPECT_EQ(static_cast<TQMXEdit&>(e).ExtraTag(), "");  // its own tag

  e.SetTextW(u"abc");
  // U+25CF is above 255 and so shown as *, while # is kept. The 0 further down leaves the mask
  // style in place, and the text turns readable because the base class has been given the 0.
  e.SetPasswordChar(u'\u25CF');
  EXPECT_EQ(e.displayText(), "***");
  e.SetPasswordChar(u'#');
  EXPECT_EQ(e.displayText(), "###");
  e.SetPasswordChar(0);
  EXPECT_EQ(e.displayText(), "abc");
}

}  // namespace
}  // namespace dunmere
