/*
 * Pins down the named value bag: how names are matched, how a value stored as one type reads as
 * another, and what comes back when it cannot. Entries keep their insertion order and first
 * spelling, and setting a name again replaces the value and its type in place. Reading does not
 * fail: a missing name or an unfit text gives the caller's default. Date-times are day counts from
 * 1899-12-30 and read as text in a form that parses back.
 */
#include "brantle/datavo.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brantle {
namespace {

TEST(TDataVO, NamesIgnoreAsciiCaseAndKeepFirstSpelling) {
  TDataVO vo;
  vo.setStringParameter("DLCS_Token", "a");
  vo.setStringParameter("dlcs_token", "b");
  EXPECT_EQ(vo.count(), 1);
  EXPECT_EQ(vo.nameAt(0), "DLCS_Token");
  EXPECT_EQ(vo.getStringParameter("DLCS_TOKEN"), "b");
  EXPECT_TRUE(vo.exists("dLcS_tOkEn"));
  // Only ASCII letters fold: other bytes must match exactly.
  vo.setStringParameter("名称", "x");
  EXPECT_TRUE(vo.exists("名称"));
  // The bytes of this name are a prefix of the stored one; the whole name has to match.
  EXPECT_FALSE(vo.exists("名"));
}

TEST(TDataVO, MissingNamesReadAsTheDefault) {
  TDataVO vo;
  EXPECT_EQ(vo.getStringParameter("x"), "");
  EXPECT_EQ(vo.getStringParameter("x", "dflt"), "dflt");
  EXPECT_EQ(vo.getIntegerParameter("x", 7), 7);
  EXPECT_TRUE(vo.getBooleanParameter("x", true));
  EXPECT_DOUBLE_EQ(vo.getFloatParameter("x", 1.5), 1.5);
  EXPECT_DOUBLE_EQ(vo.getDateTimeParameter("x", 2.0), 2.0);
  // An index outside the list reads as empty, below zero as well as past the end.
  EXPECT_EQ(vo.nameAt(0), "");
  EXPECT_EQ(vo.valueAt(-1), "");
}

TEST(TDataVO, NonTextValuesReadAsText) {
  TDataVO vo;
  vo.setIntegerParameter("i", -9000000000LL);
  vo.setBooleanParameter("t", true);
  vo.setBooleanParameter("f", false);
  vo.setFloatParameter("d1", 0.1);
  vo.setFloatParameter("d2", 3.0);
  vo.setFloatParameter("d3", 1e21);
  // Day 45000 is 2023-03-15 and .5 is noon.
  vo.setDateTimeParameter("dt", 45000.5);
  vo.setDateTimeParameter("dt0", 0);
  // Below zero the whole part counts days back but the fraction still counts forward: -1.25 is one
  // day before 1899-12-30 at 06:00, not 30 hours before it.
  vo.setDateTimeParameter("dtneg", -1.25);
  // 1234 milliseconds as a part of a day; the text shows milliseconds here but leaves them out for
  // whole seconds.
  vo.setDateTimeParameter("dtms", 45000 + 1234.0 / 86400000.0);
  EXPECT_EQ(vo.getStringParameter("i"), "-9000000000");
  EXPECT_EQ(vo.getStringParameter("t"), "1");
  EXPECT_EQ(vo.getStringParameter("f"), "0");
  EXPECT_EQ(vo.getStringParameter("d1"), "0.1");
  EXPECT_EQ(vo.getStringParameter("d2"), "3");
  EXPECT_EQ(vo.getStringParameter("d3"), "1e+21");
  EXPECT_EQ(vo.getStringParameter("dt"), "2023-03-15 12:00:00");
  EXPECT_EQ(vo.getStringParameter("dt0"), "1899-12-30 00:00:00");
  EXPECT_EQ(vo.getStringParameter("dtneg"), "1899-12-29 06:00:00");
  EXPECT_EQ(vo.getStringParameter("dtms"), "2023-03-15 00:00:01.234");
  EXPECT_EQ(vo.valueAt(1), "1");
}

TEST(TDataVO, TextValuesParseOrGiveTheDefault) {
  struct Case {
    const char* text;
    int64_t asInt;  // default -1
    int asBool;     // default: -1 means "the default (true) was returned"
    double asFloat;  // default -2.5
  };
  // Surrounding blanks and a sign are accepted, trailing letters are not. The 20-digit number
  // exceeds the 64-bit range, so as an integer it gives the default, while as a float it is 1e20.
  // "1.5" is neither an integer nor a boolean.
  const Case cases[] = {
      {"42", 42, 1, 42},
      {" -7 ", -7, 1, -7},
      {"+5", 5, 1, 5},
      {"0", 0, 0, 0},
      {"true", -1, 1, -2.5},
      {"FALSE", -1, 0, -2.5},
      {"1.5", -1, -1, 1.5},
      {"", -1, -1, -2.5},
      {"12abc", -1, -1, -2.5},
      {"99999999999999999999", -1, -1, 1e20},
      {"yes", -1, -1, -2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TDataVO vo;
    vo.setStringParameter("v", c.text);
    EXPECT_EQ(vo.getIntegerParameter("v", -1), c.asInt);
    bool b = vo.getBooleanParameter("v", true);
    if (c.asBool == -1) {
      EXPECT_TRUE(b);
      // Asked again with the other default: true alone could also have been a parsed value.
      EXPECT_FALSE(vo.getBooleanParameter("v", false));
    } else {
      EXPECT_EQ(b, c.asBool == 1);
    }
    EXPECT_DOUBLE_EQ(vo.getFloatParameter("v", -2.5), c.asFloat);
    EXPECT_EQ(vo.getStringParameter("v"), c.text);
  }
}

TEST(TDataVO, NumbersAndBooleansConvertBetweenEachOther) {
  TDataVO vo;
  vo.setFloatParameter("f", -3.9);
  vo.setBooleanParameter("b", true);
  vo.setIntegerParameter("i", 0);
  // Cut towards zero; rounding down would give -4.
  EXPECT_EQ(vo.getIntegerParameter("f"), -3);
  EXPECT_TRUE(vo.getBooleanParameter("f"));
  EXPECT_EQ(vo.getIntegerParameter("b"), 1);
  EXPECT_DOUBLE_EQ(vo.getFloatParameter("b"), 1.0);
  EXPECT_FALSE(vo.getBooleanParameter("i", true));
  vo.setFloatParameter("nan", std::nan(""));
  // NaN has no integer value, so the default is returned.
  EXPECT_EQ(vo.getIntegerParameter("nan", 11), 11);
}

TEST(TDataVO, DateTimeTextReadsBack) {
  TDataVO vo;
  vo.setDateTimeParameter("a", 45000.75);
  vo.setStringParameter("b", vo.getStringParameter("a"));
  // The tolerance of 1e-9 days is about 0.09 ms, finer than the millisecond the text can show.
  EXPECT_NEAR(vo.getDateTimeParameter("b"), 45000.75, 1e-9);
  vo.setStringParameter("c", "2024-02-29");
  // A date without a time is midnight, hence a whole number: 351 days after day 45000.
  EXPECT_DOUBLE_EQ(vo.getDateTimeParameter("c"), 45351);
  vo.setStringParameter("d", "2023-02-29 10:00:00");  // no such day
  EXPECT_DOUBLE_EQ(vo.getDateTimeParameter("d", -1), -1);
  vo.setStringParameter("e", "45000.5");
  // Text that is a plain number is taken as the day count itself.
  EXPECT_DOUBLE_EQ(vo.getDateTimeParameter("e"), 45000.5);
}

TEST(TDataVO, SettingAnotherTypeReplacesInPlace) {
  TDataVO vo;
  vo.setStringParameter("a", "x");
  vo.setIntegerParameter("B", 1);
  vo.setBooleanParameter("A", false);
  EXPECT_EQ(vo.count(), 2);
  EXPECT_EQ(vo.nameAt(0), "a");
  EXPECT_EQ(vo.valueAt(0), "0");
  vo.setDateTimeParameter("b", 1.0);
  vo.setFloatParameter("b", 1.0);  // a plain float again: no date-time text
  EXPECT_EQ(vo.getStringParameter("b"), "1");
}

TEST(TDataVO, DeleteAndClear) {
  TDataVO vo;
  vo.setStringParameter("a", "1");
  vo.setStringParameter("b", "2");
  vo.setStringParameter("c", "3");
  EXPECT_TRUE(vo.deleteParameter("B"));
  EXPECT_FALSE(vo.deleteParameter("b"));
  ASSERT_EQ(vo.count(), 2);
  // Later entries move up, so c goes from index 2 to 1.
  EXPECT_EQ(vo.nameAt(1), "c");
  vo.clear();
  EXPECT_EQ(vo.count(), 0);
}

}  // namespace
}  // namespace brantle
