// The date edit offscreen: normalisation on leaving, dropping down, the clear button, the
// border colours, the watermark, the inner edit and the conversions.
#include "controls/dateedit/DateEdit.h"
#include "controls/dateedit/DateEditRules.h"

#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/dateedit/tests/dateedit_test_util.h"
#include "win/debugout.h"

namespace dunmere {
namespace {

using test::ClickAt;
using test::Px;
using test::Rgb;
using test::WaitFor;

win::TDateTime D(int y, int m, int d) { return win::EncodeDate(y, m, d); }
// The default format is the one of a day-mode edit; every expectation on the shown text of today
// goes through it.
std::string Today(const char* fmt = "yyyy.m.d") { return win::FormatDateTime(fmt, win::Date()); }

// Sends the key straight to the widget, past the window system, so the result does not depend on
// which window has the keyboard.
void Key(QWidget* w, int key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &release);
}

// Puts the date edit above a plain line edit in a real window, so that tests can move the focus in
// and out of the field. The window owns both widgets through its layout; the raw pointers stay
// valid until the fixture is destroyed.
class DateEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    edit_ = new TgsTesselDateEdit;
    edit_->setFixedSize(150, 28);
    other_ = new QLineEdit;
    layout->addWidget(edit_);
    layout->addWidget(other_);
    window_->setGeometry(100, 100, 300, 120);
    window_->show();
    window_->activateWindow();
    // A widget gets the keyboard focus only in an active window, and activation arrives through
    // the event loop. Without this wait the focus helpers could time out.
    ASSERT_TRUE(WaitFor([&] { return window_->isActiveWindow(); }));
    // Each test starts with the focus elsewhere, so the first FocusEdit is a real entry and a
    // click on the button does not count as typing.
    FocusOther();
  }
  void TearDown() override {
    // The pop-up is closed while the edit still exists, and the debug sink is reset so that no
    // later test writes into a function left from this one.
    edit_->CalendarForm()->hide();
    win::SetDebugOutputSink({});
  }

  void FocusOther() {
    other_->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(WaitFor([&] { return other_->hasFocus(); }));
  }
  void FocusEdit() {
    edit_->EditControl()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(WaitFor([&] { return edit_->EditControl()->hasFocus(); }));
  }
  // Types the text into the field as the user would (the edit's modified flag set).
  void Type(const std::string& text) {
    FocusEdit();
    edit_->EditControl()->selectAll();
    edit_->EditControl()->del();
    edit_->EditControl()->insert(QString::fromStdString(text));
  }
  std::string Shown() const { return edit_->EditControl()->Text(); }
  QImage Picture() { return edit_->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  // Samples the top row at the middle of the width, away from the rounded corners that the mask
  // cuts off.
  uint32_t Border() { return Rgb(Picture(), edit_->width() / 2, 0); }
  // What the click does depends on the state of the field: with the focus in a field that has text
  // it clears, otherwise it opens the calendar.
  void ClickButton() {
    Picture();  // painted: the button rectangle is known
    const win::TRect b = edit_->ButtonRect();
    ClickAt(edit_, QPoint(b.Left + 6, b.Top + 6));
  }

  std::unique_ptr<QWidget> window_;
  TgsTesselDateEdit* edit_ = nullptr;
  QLineEdit* other_ = nullptr;
};

TEST_F(DateEditTest, InitialValues) {
  EXPECT_EQ(edit_->DateFmt(), "yyyy.m.d");
  EXPECT_EQ(Shown(), Today());
  EXPECT_EQ(edit_->Date(), win::Date());
  EXPECT_EQ(edit_->CalendarMode(), cmDays);
  EXPECT_EQ(edit_->FocusBorderColor(), 0xFA8542);
  EXPECT_EQ(edit_->UnFocusBorderColor(), 0xE8E5E4);
  EXPECT_EQ(edit_->DisableColor(), 0x333333);
  EXPECT_EQ(edit_->DisplayText(), "请选择日期");
  EXPECT_EQ(edit_->Color(), 0xFFFFFF);
  EXPECT_FALSE(edit_->ReadOnly());
  EXPECT_EQ(edit_->ExtraTag(), "");
  auto* inner = edit_->EditControl();
  EXPECT_EQ(inner->objectName(), QStringLiteral("EditControl"));
  EXPECT_FALSE(inner->hasFrame());
  EXPECT_EQ(inner->Font().Name(), "微软雅黑");
  EXPECT_EQ(inner->Font().Size(), 11);
  EXPECT_EQ(inner->Font().Color(), 0x333333);
  EXPECT_EQ(inner->HintType(), htErr);
  EXPECT_EQ(inner->x(), 4);
  // The inner edit starts at 4 and is 128 wide, which leaves 18 pixels at the right of the 150 for
  // the button.
  EXPECT_EQ(inner->width(), 150 - 22);
  // The inner edit is centred on half of the height 28; the tolerance of 1 allows for the rounding
  // of odd heights.
  EXPECT_NEAR(inner->y() + inner->height() / 2.0, 14, 1);
  EXPECT_EQ(edit_->Calendar().Date(), win::Date());
  // There is a single calendar: the edit hands out the form's object, so a change through either
  // is seen by both.
  EXPECT_EQ(&edit_->Calendar(), &edit_->CalendarForm()->Calendar());
}

TEST_F(DateEditTest, TypedTextIsNormalisedOnLeaving) {
  struct Row {
    TCalendarMode mode;
    const char* typed;
    const char* shown;
  };
  // The first row becomes "2024-5-01" before the conversion and is shown as "2024.5". In the third
  // the blank is one separator too many and drops out, giving "2024-05-06". "abc" has no digit, so
  // nothing can be converted and the field is emptied.
  const Row rows[] = {
      {cmMonths, "2024年5", "2024.5"},
      {cmDays, "2024/5/6", "2024.5.6"},
      {cmDays, "2024-05-06 abc", "2024.5.6"},
      {cmDays, "abc", ""},
      {cmYears, "2024", "2024"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed);
    // Setting the mode also replaces the display format, so the typed text is read and shown by
    // the same mode.
    edit_->SetCalendarMode(r.mode);
    EXPECT_EQ(edit_->DateFmt(), DateFmtOf(r.mode));
    Type(r.typed);
    FocusOther();
    EXPECT_EQ(Shown(), r.shown);
  }
  // what the field shows is the date it answers
  edit_->SetCalendarMode(cmDays);
  Type("2023/7/8");
  FocusOther();
  EXPECT_EQ(edit_->Date(), D(2023, 7, 8));
  // Enter normalises too and moves the focus to the field itself
  Type("2022 1 2");
  Key(edit_->EditControl(), Qt::Key_Return);
  EXPECT_EQ(Shown(), "2022.1.2");
  // The text is right as soon as the key is handled, while the focus is waited for. It ends on the
  // outer field and not on the inner edit, so typing is over.
  EXPECT_TRUE(WaitFor([&] { return edit_->hasFocus(); }));
}

TEST_F(DateEditTest, ReadOnlyFieldsFireNoExit) {
  int exits = 0, enters = 0;
  edit_->OnExit = [&](corvell::TObject*) { ++exits; };
  edit_->OnEnter = [&](corvell::TObject*) { ++enters; };
  FocusEdit();
  FocusOther();
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(exits, 1);
  // Entering and leaving still moves the focus, but the exit count has to stay at the 1 reached
  // while the field was writable.
  edit_->SetReadOnly(true);
  EXPECT_TRUE(edit_->EditControl()->isReadOnly());
  FocusEdit();
  FocusOther();
  EXPECT_EQ(exits, 1);
  ClickButton();  // nothing while read-only
  EXPECT_FALSE(edit_->CalendarForm()->isVisible());
}

TEST_F(DateEditTest, DroppingDownOverEmptyOrBadTextSelectsToday) {
  // The focus stays in the inner edit, yet there is nothing to clear, so the button opens the
  // calendar instead.
  Type("");
  ClickButton();
  ASSERT_TRUE(edit_->CalendarForm()->isVisible());
  EXPECT_EQ(Shown(), Today());
  EXPECT_EQ(edit_->Calendar().Date(), win::Date());
  EXPECT_EQ(edit_->Calendar().ShowMode(), cmDays);
  const QPoint below = edit_->mapToGlobal(QPoint(0, edit_->height() + 1));
  // The position is checked only where the pop-up fits below the field; on a low screen it opens
  // above, which would be no error here.
  if (below.y() + edit_->CalendarForm()->height() <= edit_->ScreenArea().Bottom) {
    EXPECT_EQ(edit_->CalendarForm()->pos(), below);
  }
  // Closing without picking a day keeps the date that dropping down had filled in.
  edit_->CalendarForm()->hide();
  EXPECT_EQ(Shown(), Today());
}

TEST_F(DateEditTest, StrToDateHandlerReplacesTheConversion) {
  std::vector<std::string> asked;
  // With a handler set, the text skips the normalisation: "x" arrives as typed, although without
  // digits it would normalise to an empty text.
  edit_->OnStrToDate = [&](const std::string& text, win::TDateTime& d) {
    asked.push_back(text);
    d = D(2020, 2, 2);
    return true;
  };
  edit_->EditControl()->SetText("x");  // not typing: the button drops down
  ClickButton();
  ASSERT_TRUE(edit_->CalendarForm()->isVisible());
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.front(), "x");  // the raw text
  EXPECT_EQ(edit_->Calendar().Date(), D(2020, 2, 2));
  // The handler's date is written back into the field in the edit's own format.
  EXPECT_EQ(Shown(), "2020.2.2");
}

TEST_F(DateEditTest, ClearButtonWhileTypingEmptiesTheFieldThenTodayOpens) {
  edit_->SetDate(D(2021, 3, 4));
  // The focus in a filled field turns the button into the clear button for the next click.
  FocusEdit();
  ClickButton();
  EXPECT_EQ(Shown(), "");
  EXPECT_FALSE(edit_->CalendarForm()->isVisible());
  // An empty field is stored in the calendar as the smallest date, not as the last one chosen.
  EXPECT_EQ(edit_->Calendar().Date(), MinCalendarDate);
  // The focus leaves the inner edit on clearing, so the second click counts as dropping down and
  // selects today.
  EXPECT_TRUE(WaitFor([&] { return edit_->hasFocus(); }));
  ClickButton();
  ASSERT_TRUE(edit_->CalendarForm()->isVisible());
  EXPECT_EQ(edit_->Calendar().Date(), win::Date());
  EXPECT_EQ(Shown(), Today());
}

TEST_F(DateEditTest, YearsEditClosesOnAYearAndDaysEditZoomsIn) {
  edit_->SetCalendarMode(cmYears);
  edit_->SetDate(D(2024, 5, 6));
  EXPECT_EQ(Shown(), "2024");
  ClickButton();
  TgsXPCalendarForm* form = edit_->CalendarForm();
  ASSERT_TRUE(form->isVisible());
  EXPECT_EQ(form->Calendar().ShowMode(), cmYears);
  EXPECT_EQ(form->height(), 236);
  // In years mode a year is the final choice, so the click closes the pop-up; in days mode further
  // down the same kind of click only zooms in.
  form->CellClick(0, 1);  // 2021
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(Shown(), "2021");
  int y, m, d;
  win::DecodeDate(edit_->Date(), y, m, d);
  // Only the year is compared, as the field shows no month or day to hold the rest of the date to.
  EXPECT_EQ(y, 2021);

  edit_->SetCalendarMode(cmDays);
  edit_->SetDate(D(2024, 5, 6));
  ClickButton();
  ASSERT_TRUE(form->isVisible());
  EXPECT_EQ(form->height(), 271);
  form->Calendar().SetShowMode(cmYears);
  form->CellClick(0, 3);  // 2023: its months
  EXPECT_EQ(form->Calendar().ShowMode(), cmMonths);
  // Row 1, column 2 is index 6, the seventh month. The day 6 comes from the date set above.
  form->CellClick(1, 2);  // July: its days
  EXPECT_EQ(form->Calendar().ShowMode(), cmDays);
  EXPECT_EQ(form->Calendar().Date(), D(2023, 7, 6));
  EXPECT_TRUE(form->isVisible());
  // The page of July 2023 begins on June 25, so this cell is 18 days later, July 13. A day is the
  // final choice here, so the pop-up closes.
  form->CellClick(2, 4);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(edit_->Date(), form->Calendar().Cell(2, 4)->Date);
}

TEST_F(DateEditTest, SelectDateHandlerMayRefuse) {
  edit_->SetDate(D(2024, 5, 6));
  std::vector<win::TDateTime> asked;
  edit_->OnSelectDate = [&](corvell::TObject* sender, win::TDateTime d, bool& can) {
    EXPECT_EQ(sender, edit_);
    // The answer starts as true, so a handler that does not touch it accepts the date.
    EXPECT_TRUE(can);
    asked.push_back(d);
    can = false;
  };
  ClickButton();
  TgsXPCalendarForm* form = edit_->CalendarForm();
  ASSERT_TRUE(form->isVisible());
  // The page of May 2024 begins on April 28, so this is May 22. The refusal leaves both the date
  // and the open pop-up as they were.
  form->CellClick(3, 3);
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(edit_->Date(), D(2024, 5, 6));
  // a day of the next month is asked too
  form->CellClick(5, 6);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_TRUE(form->isVisible());
}

TEST_F(DateEditTest, BorderColoursByState) {
  EXPECT_EQ(Border(), Px(0xE8E5E4));
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(edit_, &enter);
  EXPECT_TRUE(edit_->Hot());
  EXPECT_EQ(Border(), Px(0xFA8542));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(edit_, &leave);
  EXPECT_FALSE(edit_->Hot());
  EXPECT_EQ(Border(), Px(0xE8E5E4));
  ClickButton();
  ASSERT_TRUE(edit_->CalendarForm()->isVisible());
  EXPECT_EQ(Border(), Px(0xFA8542));
  edit_->CalendarForm()->hide();
  EXPECT_EQ(Border(), Px(0xE8E5E4));
  // The inner edit's hint type is htErr from the start, so a non-empty hint text alone is enough
  // for the error border.
  edit_->EditControl()->SetHintText("日期不能为空");
  EXPECT_EQ(Border(), Px(0x4155FC));
  // With htNull the same text no longer counts as an error, and the border goes back to the
  // unfocused colour.
  edit_->EditControl()->SetHintType(htNull);
  EXPECT_EQ(Border(), Px(0xE8E5E4));
  // The error state is put back so that the next check shows the disabled colour winning over it.
  edit_->EditControl()->SetHintType(htErr);
  window_->setEnabled(false);  // a disabled parent counts
  EXPECT_EQ(Border(), Px(0x333333));
  window_->setEnabled(true);
  edit_->SetEnabled(false);
  const QImage image = Picture();
  EXPECT_EQ(Rgb(image, edit_->width() / 2, 0), Px(0x333333));
  // Three pixels down lies inside the border, where the background of a disabled field is seen.
  EXPECT_EQ(Rgb(image, edit_->width() / 2, 3), Px(0xF5F2F0));
  EXPECT_FALSE(edit_->EditControl()->isVisible());
  // the text is drawn in the edit's place
  bool textPixels = false;
  const QRect g = edit_->EditControl()->geometry();
  // The inner edit is hidden now, so any pixel in its place that differs from the background was
  // painted by the outer field itself.
  for (int x = g.left(); x < g.left() + 40; ++x)
    for (int y = g.top(); y <= g.bottom(); ++y)
      if (Rgb(image, x, y) != Px(0xF5F2F0)) textPixels = true;
  EXPECT_TRUE(textPixels);
  edit_->SetEnabled(true);
  EXPECT_TRUE(edit_->EditControl()->isVisible());
  EXPECT_FALSE(edit_->mask().contains(QPoint(0, 0)));
  EXPECT_TRUE(edit_->mask().contains(QPoint(75, 14)));
}

TEST_F(DateEditTest, WatermarkWhileEmpty) {
  auto* inner = edit_->EditControl();
  // Counts the dark pixels from a given column on. Starting at 20 skips a single digit at the left
  // edge, so what remains can only come from the watermark.
  auto darkPixels = [&](int fromX) {
    const QImage image = inner->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int x = fromX; x < image.width(); ++x)
      for (int y = 0; y < image.height(); ++y)
        if (qGray(image.pixel(x, y)) < 160) ++n;
    return n;
  };
  inner->setText(QString());
  EXPECT_GT(darkPixels(20), 10);  // "请选择日期" drawn
  inner->setText(QStringLiteral("1"));
  EXPECT_EQ(darkPixels(20), 0);  // only the digit, at the left
}

TEST_F(DateEditTest, ErrorBalloonWhileFocused) {
  auto* inner = edit_->EditControl();
  inner->SetHintText("请输入日期");
  FocusEdit();
  ASSERT_NE(inner->Balloon(), nullptr);
  EXPECT_TRUE(WaitFor([&] { return inner->Balloon()->isVisible(); }));
  EXPECT_EQ(inner->Balloon()->TargetRect(), ScreenRectOf(inner));
  // the input method placing its window moves the balloon with a moved field
  window_->move(window_->x() + 30, window_->y() + 20);
  // The balloon does not follow the window by itself. Waiting until the two rectangles differ
  // makes sure that the later match comes from the composing event.
  ASSERT_TRUE(WaitFor([&] { return ScreenRectOf(inner) != inner->Balloon()->TargetRect(); }));
  QInputMethodEvent composing(QStringLiteral("ri"), {});
  QApplication::sendEvent(inner, &composing);
  EXPECT_TRUE(WaitFor([&] { return inner->Balloon()->TargetRect() == ScreenRectOf(inner); }));
  FocusOther();
  // Leaving the field removes the balloon object and does not just hide it, so the pointer has to
  // be fetched anew after each entry.
  EXPECT_TRUE(WaitFor([&] { return inner->Balloon() == nullptr; }));
  inner->SetHintText("请输入日期");  // equal: nothing changes
  inner->SetHintText("其他");
  FocusEdit();
  ASSERT_NE(inner->Balloon(), nullptr);
}

TEST_F(DateEditTest, GetDateReadsTypedTextAndSetDateWins) {
  edit_->SetDate(D(2024, 5, 6));
  // The field keeps the focus, so GetDate has to read the text while it is still being typed,
  // before any normalisation on leaving.
  Type("2023-01-02");
  EXPECT_EQ(edit_->GetDate(), D(2023, 1, 2));
  Type("nonsense");
  // A text that cannot be converted leaves the last good date in place; only IsValidDate tells
  // that the text is bad.
  EXPECT_EQ(edit_->GetDate(), D(2023, 1, 2));  // kept
  EXPECT_FALSE(edit_->IsValidDate());
  Type("2022-02-03");
  // A date set by code replaces a text that was typed but not yet taken over.
  edit_->SetDate(D(2021, 4, 5));
  EXPECT_EQ(edit_->GetDate(), D(2021, 4, 5));
  EXPECT_EQ(Shown(), "2021.4.5");
  EXPECT_TRUE(edit_->IsValidDate());
  // A new format rewrites the shown text at once, without a change of the date.
  edit_->SetDateFmt("yyyy-mm-dd");
  EXPECT_EQ(Shown(), "2021-04-05");
}

TEST_F(DateEditTest, CalendarAssignmentAndDrawHandlerReachTheForm) {
  TCalendarInfo other;
  other.SetSelectBackColor(0x00FF00);
  other.SetDate(D(2019, 9, 9));
  // The settings are copied into the form's calendar, so the local object need not outlive the
  // call.
  edit_->SetCalendar(other);
  EXPECT_EQ(edit_->Calendar().SelectBackColor(), 0x00FF00);
  EXPECT_EQ(edit_->Calendar().Date(), D(2019, 9, 9));
  int drawn = 0;
  edit_->OnDrawDateCaption = [&](corvell::TObject* sender, QPainter&, const win::TRect&, TCalendarData& data) {
    EXPECT_EQ(sender, edit_);
    ++drawn;
    data.Handled = true;
  };
  // Grabbing paints the grid although the pop-up was never opened; the handler then sees all 6 * 7
  // cells.
  edit_->CalendarForm()->pnlDateArea()->grab();
  EXPECT_EQ(drawn, 42);
}

TEST(DateEditPicture, AFailedLoadIsWrittenAndLeavesNoPicture) {
  std::vector<std::string> lines;
  win::SetDebugOutputSink([&](std::string_view l) { lines.emplace_back(l); });
  // Starts as a valid picture, so that the null image afterwards shows that the failed load
  // cleared it.
  QImage image(2, 2, QImage::Format_ARGB32);
  EXPECT_FALSE(TgsXPCustomDateEdit::DoLoadButtonImage(QStringLiteral(":/no/such.png"), image));
  // Taken out before the list it writes to goes out of scope.
  win::SetDebugOutputSink({});
  EXPECT_TRUE(image.isNull());
  ASSERT_EQ(lines.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix
  // and leaves the rest of the line open.
  EXPECT_EQ(lines[0].rfind("[TXPCustomDateEdit.DoLoadButtonImage]", 0), 0u);
  EXPECT_TRUE(TgsXPCustomDateEdit::DoLoadButtonImage(QStringLiteral(":/dunmere/dateedit/gsXPDateEdit.png"), image));
  EXPECT_EQ(image.size(), QSize(24, 12));
}

}  // namespace
}  // namespace dunmere
