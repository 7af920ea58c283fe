// The calendar pop-up offscreen: its components, the layout per page, navigation, hover,
// clicks and cell drawing.
#include "controls/dateedit/CalendarForm.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <gtest/gtest.h>

#include "controls/dateedit/tests/dateedit_test_util.h"

namespace dunmere {
namespace {

using test::ClickAt;
using test::MoveTo;
using test::Px;
using test::Rgb;

win::TDateTime D(int y, int m, int d) { return win::EncodeDate(y, m, d); }

// The point is in the grid's own coordinates, which is what ClickAt and MoveTo expect. It holds
// for the current layout only, so it has to be taken again after a page switch changes the rows
// and columns.
QPoint CellCentre(TgsXPCalendarForm& form, int row, int col) {
  const win::TRect r = form.pnlDateArea()->CellRect(row, col);
  return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

TEST(CalendarForm, ComponentsAndWindow) {
  TgsXPCalendarForm form;
  EXPECT_EQ(form.width(), 317);
  EXPECT_EQ(form.height(), 271);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("日历窗口"));
  EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(form.windowType(), Qt::Popup);
  EXPECT_EQ(form.pnlHeaderArea()->geometry(), QRect(33, 12, 245, 28));
  // The week and date panels share the left edge 22 and the width 273, which lets seven labels
  // stand over seven columns.
  EXPECT_EQ(form.pnlWeekArea()->geometry(), QRect(22, 45, 273, 30));
  EXPECT_EQ(form.pnlDateArea()->geometry(), QRect(22, 80, 273, 175));
  EXPECT_EQ(form.imgPrevYear()->geometry(), QRect(0, 0, 20, 28));
  EXPECT_EQ(form.imgNextYear()->geometry(), QRect(225, 0, 20, 28));
  EXPECT_EQ(form.lbl_Year()->objectName(), QStringLiteral("lbl_Year"));
  EXPECT_EQ(form.lbl_Month()->font().pixelSize(), 12);
  EXPECT_EQ(form.Calendar().Date(), win::Date());
  EXPECT_EQ(form.BorderColor(), 0xE8E5E4);
  const char* days[7] = {"日", "一", "二", "三", "四", "五", "六"};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(form.WeekLabel(i)->text(), QString::fromUtf8(days[i]));
    const win::TRect cell = form.pnlDateArea()->CellRect(0, i);
    EXPECT_EQ(form.WeekLabel(i)->x(), cell.Left);  // over its day column
  }
  // pictures from the resources, hovered variants
  for (auto* img : {form.imgPrevYear(), form.imgPrevMonth(), form.imgNextMonth(), form.imgNextYear()}) {
    EXPECT_EQ(img->Picture(0).Width(), 20);
    EXPECT_EQ(img->Picture(1).Height(), 28);
  }
  // the rounded region: corners cut, the middle kept
  const QRegion mask = form.mask();
  EXPECT_FALSE(mask.contains(QPoint(0, 0)));
  // The middle of the 317 by 271 window: 317 / 2 = 158 and 271 / 2 = 135.
  EXPECT_TRUE(mask.contains(QPoint(158, 135)));
  EXPECT_FALSE(mask.contains(QPoint(316, 135)));  // right of width - 2
  EXPECT_TRUE(mask.contains(QPoint(314, 135)));
}

TEST(CalendarForm, MonthAndYearPagesShrinkOnceAndDayPagesGrowBackOnce) {
  TgsXPCalendarForm form;
  form.Calendar().SetDate(D(2024, 5, 6));
  // Shown first because isVisible() of a child is false while its window is hidden, which would
  // make the visibility checks below meaningless.
  form.show();
  form.Calendar().SetShowMode(cmMonths);
  // The week row is 30 high and 5 above the date grid (45 + 30 + 5 = 80). Without it the form
  // loses 35 and the grid moves up to 45, where the week row stood.
  EXPECT_EQ(form.height(), 271 - (30 + 5));
  EXPECT_FALSE(form.imgPrevMonth()->isVisible());
  EXPECT_FALSE(form.imgNextMonth()->isVisible());
  EXPECT_FALSE(form.pnlWeekArea()->isVisible());
  EXPECT_TRUE(form.imgPrevYear()->isVisible());
  EXPECT_EQ(form.pnlDateArea()->y(), 45);
  EXPECT_EQ(form.pnlDateArea()->ColumnCollection().Count(), 4);
  EXPECT_EQ(form.pnlDateArea()->RowCollection().Count(), 3);
  // Going from one shrunken page to another must not subtract again: a second cut of 35 would give
  // 201 instead of 236.
  form.Calendar().SetShowMode(cmYears);  // still shrunk once
  EXPECT_EQ(form.height(), 236);
  // The caption spans the ten years of the page, from 2020 to 2029 for a date in 2024.
  EXPECT_EQ(form.lbl_Year()->text(), QStringLiteral("2020年  －2029年  "));
  form.Calendar().SetShowMode(cmDays);
  EXPECT_EQ(form.height(), 271);
  EXPECT_EQ(form.pnlDateArea()->y(), 80);
  EXPECT_TRUE(form.pnlWeekArea()->isVisible());
  EXPECT_EQ(form.pnlDateArea()->ColumnCollection().Count(), 7);
  // Repeated round trips would show a drift, since a shrink and a growth that did not match would
  // add up to a wrong height.
  for (int i = 0; i < 2; ++i) {
    form.Calendar().SetShowMode(cmMonths);
    form.Calendar().SetShowMode(cmDays);
  }
  EXPECT_EQ(form.height(), 271);
  // The region has to fit the window again after the size changes, with its last column still cut
  // off.
  EXPECT_FALSE(form.mask().contains(QPoint(316, 135)));
  EXPECT_EQ(form.lbl_Year()->text(), QStringLiteral("2024年  "));
  EXPECT_EQ(form.lbl_Month()->text(), QStringLiteral("5月"));
  form.hide();
}

TEST(CalendarForm, ArrowsAndCaptionsNavigate) {
  TgsXPCalendarForm form;
  form.Calendar().SetDate(D(2024, 1, 31));
  // The point (10, 14) is the centre of a 20 by 28 arrow. The events are sent straight to the
  // widget, so the form need not be shown.
  ClickAt(form.imgNextMonth(), QPoint(10, 14));
  EXPECT_EQ(form.Calendar().Date(), D(2024, 2, 29));
  ClickAt(form.imgPrevMonth(), QPoint(10, 14));
  // The day comes from the current date and not from the one before it: January 31 was clamped to
  // February 29, so going back gives January 29.
  EXPECT_EQ(form.Calendar().Date(), D(2024, 1, 29));
  ClickAt(form.imgNextYear(), QPoint(10, 14));
  EXPECT_EQ(form.Calendar().Date(), D(2025, 1, 29));
  ClickAt(form.lbl_Year(), QPoint(5, 5));
  EXPECT_EQ(form.Calendar().ShowMode(), cmYears);
  ClickAt(form.imgPrevYear(), QPoint(10, 14));  // ten years on year pages
  // The step depends on the page shown: the arrows moved one year on the day page and move ten
  // here, from 2025 to 2015.
  EXPECT_EQ(form.Calendar().Date(), D(2015, 1, 29));
  form.Calendar().SetShowMode(cmDays);
  ClickAt(form.lbl_Month(), QPoint(5, 5));
  EXPECT_EQ(form.Calendar().ShowMode(), cmMonths);
  // hover pictures and caption colours
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(form.imgPrevYear(), &enter);
  EXPECT_EQ(form.imgPrevYear()->ImageIndex(), 1);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(form.imgPrevYear(), &leave);
  EXPECT_EQ(form.imgPrevYear()->ImageIndex(), 0);
  QApplication::sendEvent(form.lbl_Year(), &enter);
  // QColor takes red, green, blue, so this is the calendar's 0xFA8542 ($00BBGGRR) with its outer
  // bytes swapped.
  EXPECT_EQ(form.lbl_Year()->palette().color(QPalette::WindowText), QColor(0x42, 0x85, 0xFA));
  QApplication::sendEvent(form.lbl_Year(), &leave);
  EXPECT_EQ(form.lbl_Year()->palette().color(QPalette::WindowText), QColor(0x35, 0x35, 0x35));
}

TEST(CalendarForm, HoverOnlyInThePeriodAndClearedOnLeaving) {
  TgsXPCalendarForm form;
  form.Calendar().SetDate(D(2024, 9, 10));
  auto* grid = form.pnlDateArea();
  // The page of September 2024 begins on August 25, so row 1, column 3 is 10 days later, September
  // 4.
  MoveTo(grid, CellCentre(form, 1, 3));
  EXPECT_TRUE(form.Calendar().Cell(1, 3)->Hover);
  MoveTo(grid, CellCentre(form, 0, 0));  // August 25: no mark, the old one gone
  EXPECT_FALSE(form.Calendar().Cell(0, 0)->Hover);
  EXPECT_FALSE(form.Calendar().Cell(1, 3)->Hover);
  // Row 2, column 2 is September 10, the selected day, which can carry the hover mark as well.
  MoveTo(grid, CellCentre(form, 2, 2));
  EXPECT_TRUE(form.Calendar().Cell(2, 2)->Hover);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(grid, &leave);
  EXPECT_FALSE(form.Calendar().Cell(2, 2)->Hover);
}

TEST(CalendarForm, ClicksZoomInSelectOrAreRefused) {
  TgsXPCalendarForm form;
  form.Calendar().SetDate(D(2024, 5, 6));
  std::vector<win::TDateTime> asked;
  bool allow = true;
  int hidden = 0;
  // The three callbacks are the question before a date is taken, the drawing of a cell (left empty
  // here) and the notice that the pop-up was hidden. The first answers through its reference
  // parameter, so changing allow later changes the answer.
  form.SetOwnerCallbacks([&](win::TDateTime d, bool& can) { asked.push_back(d); can = allow; }, {},
                         [&] { ++hidden; });
  form.show();
  ASSERT_TRUE(form.isVisible());
  // the year page zooms to the months of the clicked year, then to its days
  form.Calendar().SetShowMode(cmYears);
  // Year pages have four columns and start at the decade, so column 2 of row 0 is 2020 + 2. Month
  // and day of the old date are kept.
  form.CellClick(0, 2);  // 2022
  EXPECT_EQ(form.Calendar().ShowMode(), cmMonths);
  EXPECT_EQ(form.Calendar().Date(), D(2022, 5, 6));
  // Row 2, column 0 is cell 2 * 4 + 0 = 8 counted from zero, the ninth month. The centre is
  // computed while the month page is still laid out.
  ClickAt(form.pnlDateArea(), CellCentre(form, 2, 0));  // September, by the mouse
  EXPECT_EQ(form.Calendar().ShowMode(), cmDays);
  EXPECT_EQ(form.Calendar().Date(), D(2022, 9, 6));
  // Zooming from years to months to days asks nobody; the question belongs to the final choice of
  // a day.
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(form.isVisible());
  // refused: open and unchanged
  allow = false;
  // The page of September 2022 begins on August 28, so this cell is 17 days later, September 14.
  form.CellClick(2, 3);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], form.Calendar().Cell(2, 3)->Date);
  EXPECT_EQ(form.Calendar().Date(), D(2022, 9, 6));
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(hidden, 0);
  // accepted: the date set and the pop-up hidden
  allow = true;
  // Copied before the click, so the expected value does not depend on the state of the page
  // afterwards.
  const win::TDateTime picked = form.Calendar().Cell(2, 3)->Date;
  form.CellClick(2, 3);
  EXPECT_EQ(form.Calendar().Date(), picked);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(hidden, 1);
  // the empty cells of a year page do nothing
  form.show();
  form.Calendar().SetShowMode(cmYears);
  // Cell 2 * 4 + 3 = 11 lies past the ten years of the page, which fill cells 0 to 9.
  form.CellClick(2, 3);
  EXPECT_EQ(form.Calendar().ShowMode(), cmYears);
  form.CellClick(7, 0);  // outside the grid
  // The captured locals are declared after the form and so destroyed before it; a callback during
  // the form's destruction would reach dead variables.
  form.hide();
}

TEST(CalendarForm, CellsDrawCirclesAndHandlersMayDrawThemselves) {
  TgsXPCalendarForm form;
  form.Calendar().SetDate(D(2024, 9, 10));
  // September 10 is 16 days after the page's first day, August 25, which is row 2, column 2.
  const win::TRect selected = form.pnlDateArea()->CellRect(2, 2);  // 2024-09-10
  QImage image = form.pnlDateArea()->grab().toImage();
  const int cx = (selected.Left + selected.Right) / 2, cy = (selected.Top + selected.Bottom) / 2;
  // the circle's edge region (left of the caption) is the selection colour
  EXPECT_EQ(Rgb(image, cx - 10, cy), Px(0xFA8542));
  // hovered wins over selected
  form.Calendar().SetHover(2, 2);
  image = form.pnlDateArea()->grab().toImage();
  EXPECT_EQ(Rgb(image, cx - 10, cy), Px(0xFAD4B4));

  int offered = 0;
  form.SetOwnerCallbacks({}, [&](QPainter& p, const win::TRect& r, TCalendarData& data) {
    ++offered;
    // Each cell is offered with the flag cleared; a handler that leaves it so gets the standard
    // drawing.
    EXPECT_FALSE(data.Handled);
    if (data.Date == D(2024, 9, 10)) {
      p.fillRect(QRect(r.Left, r.Top, static_cast<int>(r.Width()), static_cast<int>(r.Height())), Qt::green);
      // Setting the flag suppresses the standard drawing: the cell is still selected and hovered,
      // yet the sampled pixel stays green.
      data.Handled = true;
    }
  }, {});
  image = form.pnlDateArea()->grab().toImage();
  // One paint offers 6 * 7 cells, those of the neighbouring months included.
  EXPECT_EQ(offered, 42);
  EXPECT_EQ(Rgb(image, cx - 10, cy), 0x00FF00u);
}

}  // namespace
}  // namespace dunmere
