// The module's text-to-date parser.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "baseservice/businessobject.h"
#include "fake_host.h"

namespace {

using baseservice::EConvertError;
using baseservice::TextToDate;
using runtime_test::FakeHost;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Read from the clock, so expectations that depend on the current year stay valid in later years.
int ThisYear() {
  int y = 0, m = 0, d = 0;
  win::DecodeDate(win::Date(), y, m, d);
  return y;
}

TEST(TextToDate, OneDateInManyForms) {
  const win::TDateTime day = win::EncodeDate(2024, 3, 15);
  const char* texts[] = {
      "20240315", "2024.03.15", "2024/03/15", "2024年03月15日", "2024-03-15", "2024-3-15",
      // texts the platform refuses, mended by the cleaning steps
      "2024-03-15日", "2024.03.15.", " 2024年3月15号 ", "2024-03-15-",
      // cleaned to "20240315", which only the platform's format reads
      "2024_03_15",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    // Catching per text reports a refused form and lets the remaining ones still run.
    try {
      EXPECT_DOUBLE_EQ(TextToDate(text), day);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

TEST(TextToDate, TimesAreKept) {
  struct Case {
    const char* text;
    win::TDateTime value;
  } cases[] = {
      {"2024-03-15 10:20:30", win::EncodeDateTime(2024, 3, 15, 10, 20, 30)},
      {"2024年03月15日 10:20:30", win::EncodeDateTime(2024, 3, 15, 10, 20, 30)},
      {"2024.03.15 8:05", win::EncodeDateTime(2024, 3, 15, 8, 5, 0)},
      {"2024-03-15日 10:20:30", win::EncodeDateTime(2024, 3, 15, 10, 20, 30)},
      {"10:20:30", win::EncodeTime(10, 20, 30)},
      // Eight characters without separators of a date: the rewritten form is no date,
      // the platform still reads the time.
      {"23:59:59", win::EncodeTime(23, 59, 59)},
      // Eight characters: "2024年3月5" becomes "2024-年3-月5", then "2024-3-5".
      {"2024年3月5", win::EncodeDate(2024, 3, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      EXPECT_DOUBLE_EQ(TextToDate(c.text), c.value);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

// The message quotes the text after cleaning, not as passed in. "abc" is cleaned to nothing and
// therefore logs the same line as the empty text.
TEST(TextToDate, AFailureIsLoggedAndRaised) {
  FakeHost host;
  struct Case {
    const char* text;
    const char* logged;
  } cases[] = {
      {"2024-13-45", "Error:2024-13-45转为日期失败，当前日期格式：yyyy/m/d"},
      {"abc", "Error:转为日期失败，当前日期格式：yyyy/m/d"},
      {"", "Error:转为日期失败，当前日期格式：yyyy/m/d"},
      {"2024-02-30", "Error:2024-02-30转为日期失败，当前日期格式：yyyy/m/d"},
      // Only the first two "-" stay.
      {"2024--03-15", "Error:2024--0315转为日期失败，当前日期格式：yyyy/m/d"},
      // A "." becomes "-", so a fraction of a second does not survive the cleaning.
      {"2024-03-15日 10:20:30.250", "Error:2024-03-15 10:20:30250转为日期失败，当前日期格式：yyyy/m/d"},
  };
  // The host's call list grows over the whole loop, so each round expects exactly one more entry
  // than before. The count is used again at the end to show that a success logs nothing.
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_THROW(TextToDate(c.text), EConvertError);
    const std::vector<std::string> calls = host.Calls();
    ASSERT_EQ(calls.size(), seen + 1);
    EXPECT_EQ(calls.back(), c.logged);
    seen = calls.size();
  }
  // 29 February exists in the leap year 2024, unlike the 30th refused above.
  EXPECT_NO_THROW(TextToDate("2024-02-29"));
  EXPECT_EQ(host.Calls().size(), seen);
}

// This parser is stricter than TextToDate: it takes only "-" between date parts and needs minutes
// after an hour. "2024/03/15" and "20240315" fail here although TextToDate reads both, so they
// succeed there by another step.
TEST(ModuleDateFormat, ReadsYearMonthDay) {
  const baseservice::TDateFormat& f = baseservice::ModuleDateFormat();
  EXPECT_EQ(f.dateSeparator, '-');
  EXPECT_EQ(f.timeSeparator, ':');
  EXPECT_STREQ(f.shortDateFormat, "yyyy-m-d");
  EXPECT_STREQ(f.longDateFormat, "yyyy-mm-dd");
  EXPECT_STREQ(f.shortTimeFormat, "hh:nn:ss");
  EXPECT_STREQ(f.timeAMString, "");
  EXPECT_STREQ(f.timePMString, "");
  struct Case {
    const char* text;
    bool ok;
    win::TDateTime value;
  } cases[] = {
      {"2024-3-15", true, win::EncodeDate(2024, 3, 15)},
      {" 2024 - 03 - 15 ", true, win::EncodeDate(2024, 3, 15)},
      {"2024-03-15 10:20", true, win::EncodeDateTime(2024, 3, 15, 10, 20, 0)},
      {"3-15", true, win::EncodeDate(ThisYear(), 3, 15)},
      {"0100-01-01", true, baseservice::MinDateTime},
      {"10:20:30", true, win::EncodeTime(10, 20, 30)},
      {"2024-03-15 25:00", false, 0},
      {"2024/03/15", false, 0},
      {"2024-03-", false, 0},
      {"20240315", false, 0},
      {"2024-03-15 10", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    win::TDateTime v = -1;
    EXPECT_EQ(baseservice::TryStrToDateTimeWith(c.text, f, v), c.ok);
    // The output is compared only after a success; what a refused text leaves in v is not fixed by
    // this test.
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value);
    }
  }
  // A year of two digits lies within 50 years of this one.
  win::TDateTime v = 0;
  ASSERT_TRUE(baseservice::TryStrToDateTimeWith("24-3-15", f, v));
  int y = 0, m = 0, d = 0;
  win::DecodeDate(v, y, m, d);
  // The range spans exactly 100 years, so only one year in it ends in 24. If this year were 2030,
  // the range would be 1980 to 2079 and the result 2024.
  EXPECT_GE(y, ThisYear() - 50);
  EXPECT_LT(y, ThisYear() + 50);
  EXPECT_EQ(y % 100, 24);
}

}  // namespace
