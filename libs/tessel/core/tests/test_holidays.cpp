#include "tessel/holidays.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Row {
  int y, m, d;
  const char* holiday;
  const char* lunar;
};

TEST(Holidays, PublicHolidaysAndLunarFestivalsByDate) {
  const Row rows[] = {
      {2024, 2, 10, "", "春节"},
      {2024, 2, 9, "", "除夕"},
      {2024, 2, 24, "", "元宵节"},
      {2024, 6, 10, "", "端午节"},
      {2024, 9, 17, "", "中秋节"},
      {2025, 1, 28, "", "除夕"},   // the twelfth month of that year has 29 days
      {2025, 1, 29, "", "春节"},
      {2024, 10, 1, "国庆节", ""},
      {2024, 1, 1, "元旦", ""},
      {2023, 9, 10, "教师节", ""},
      {2024, 3, 5, "", ""},
      {2024, 2, 29, "", ""},
  };
  for (const Row& r : rows) {
    const win::TDateTime date = win::EncodeDate(r.y, r.m, r.d);
    SCOPED_TRACE(std::to_string(r.y) + "-" + std::to_string(r.m) + "-" + std::to_string(r.d));
    EXPECT_EQ(tessel::Holiday(date), r.holiday);
    EXPECT_EQ(tessel::GetLunarHolDay(date), r.lunar);
    // the time of day does not matter
    EXPECT_EQ(tessel::GetLunarHolDay(date + 0.99), r.lunar);
  }
}

TEST(Holidays, LeapMonthHasNoFestivalAndOutOfRangeDatesHaveNone) {
  // 2023 had a leap second month starting on 2023-03-22.
  tessel::TLunarDate lunar;
  ASSERT_TRUE(tessel::LunarDateOf(win::EncodeDate(2023, 3, 22), lunar));
  EXPECT_EQ(lunar.Month, 2);
  EXPECT_EQ(lunar.Day, 1);
  EXPECT_TRUE(lunar.LeapMonth);
  // 2014 had a leap ninth month: its 9th day (2014-11-01) is no 重阳节, the 9-9 of the
  // ordinary ninth month (2014-10-02) is.
  ASSERT_TRUE(tessel::LunarDateOf(win::EncodeDate(2014, 11, 1), lunar));
  EXPECT_EQ(lunar.Month, 9);
  EXPECT_EQ(lunar.Day, 9);
  EXPECT_TRUE(lunar.LeapMonth);
  EXPECT_EQ(tessel::GetLunarHolDay(win::EncodeDate(2014, 11, 1)), "");
  EXPECT_EQ(tessel::GetLunarHolDay(win::EncodeDate(2014, 10, 2)), "重阳节");
  EXPECT_EQ(tessel::Holiday(1e12), "");
  EXPECT_EQ(tessel::GetLunarHolDay(-1e12), "");
}

}  // namespace
