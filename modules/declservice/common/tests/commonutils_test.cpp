// Money helpers, comparisons, fingerprints and the runtime's SQL text helpers.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "baseservice/businessobject.h"
#include "declservice/commonutils.h"
#include "sorrel/codec.h"

namespace {

using declservice::TCommonUtils;

// Amounts are rounded to two decimals, halves away from zero, then held in ten-thousandths:
// "-2.346" becomes -2.35, raw -23500, and "0.005" becomes 0.01, raw 100.
TEST(Money, TryStrToMoney) {
  // Text that is no number yields this minimum. "1e15" is a number, but its 1e19 ten-thousandths
  // exceed int64_t, and that failure yields 0 instead.
  const int64_t kMin = std::numeric_limits<int64_t>::min();
  struct Case {
    const char* text;
    bool ok;
    int64_t raw;  // ten-thousandths
  } cases[] = {
      {"1,234.567", true, 12345700},
      {"-2.346", true, -23500},
      {"", false, kMin},
      {"abc", false, kMin},
      {" 12 ", true, 120000},
      {"\t12\r\n", true, 120000},
      {"1e15", false, 0},
      {"1.5e2", true, 1500000},
      {"12abc", false, kMin},
      {"0x10", false, kMin},
      {"inf", false, kMin},
      {"-", false, kMin},
      {"0.005", true, 100},
      {"-0.005", true, -100},
  };
  for (const Case& c : cases) {
    // The odd starting value shows that the output is overwritten on failure too; an untouched one
    // would still read 777.
    win::Currency value = win::Currency::FromRaw(777);
    EXPECT_EQ(TCommonUtils::TryStrToMoney(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value.Raw(), c.raw) << c.text;
  }
}

TEST(Money, RoundToIsComputedInExtendedPrecision) {
  EXPECT_EQ(TCommonUtils::RoundTo(2, 2.675), 2.67L);  // the double lies below 2.675
  // Halves move away from zero in both directions, so 2.5 gives 3 and -2.5 gives -3.
  EXPECT_EQ(TCommonUtils::RoundTo(0, 2.5L), 3.0L);
  EXPECT_EQ(TCommonUtils::RoundTo(0, -2.5L), -3.0L);
  // A negative zero would also pass, since it compares equal to 0.
  EXPECT_EQ(TCommonUtils::RoundTo(0, -0.4L), 0.0L);
  EXPECT_EQ(TCommonUtils::RoundTo(1, 0.05L), 0.1L);
}

// Rounding comes before grouping, so 999999.999 carries into a new group. The minus sign is not
// counted as a digit (-100 has no comma), and -0.001, which rounds to zero, loses its sign.
TEST(Money, FormatMoney) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {123.4, "123.40"},         {1000, "1,000.00"},         {-123456.7, "-123,456.70"},
      {999999.999, "1,000,000.00"}, {1234567.891, "1,234,567.89"}, {-1234.5, "-1,234.50"},
      {0, "0.00"},               {0.005, "0.01"},            {-0.001, "0.00"},
      {-100, "-100.00"},         {-1000, "-1,000.00"},       {999.994, "999.99"},
      {123456789012.345, "123,456,789,012.35"},
  };
  for (const Case& c : cases) EXPECT_EQ(TCommonUtils::FormatMoney(c.value), c.text) << c.value;
}

// These pairs place the tolerance between 5e-8, which is neither greater nor less, and 1e-6, which
// already counts as a difference.
TEST(Money, Comparisons) {
  EXPECT_TRUE(TCommonUtils::FloatEquals(0.1 + 0.2, 0.3));
  EXPECT_FALSE(TCommonUtils::FloatEquals(1.0, 1.000001));
  EXPECT_FALSE(TCommonUtils::FloatGreater(1.00000005, 1));
  EXPECT_TRUE(TCommonUtils::FloatGreater(1.000001, 1));
  EXPECT_FALSE(TCommonUtils::FloatLess(1, 1.00000005));
  EXPECT_TRUE(TCommonUtils::FloatLess(1, 1.000001));
}

// The separator stands before each value, the first included.
TEST(Fingerprint, IsTheMd5OfTheSeparatedValues) {
  EXPECT_EQ(TCommonUtils::MD5Fingerprint({"a", "b"}), sorrel::codec::Md5LowerHex("!@#a!@#b"));
  EXPECT_EQ(TCommonUtils::MD5Fingerprint({}), "d41d8cd98f00b204e9800998ecf8427e");
  // One empty value still contributes its separator, so it differs from an empty list.
  EXPECT_EQ(TCommonUtils::MD5Fingerprint({""}), sorrel::codec::Md5LowerHex("!@#"));
  const std::vector<std::string> row = {"张三", "110101199001011234", "5000.00"};
  EXPECT_EQ(TCommonUtils::MD5Fingerprint(row),
            TCommonUtils::MD5Fingerprint({"张三", "110101199001011234", "5000.00"}));
  // The separator keeps column borders significant: "!@#ab!@#c" is not "!@#a!@#bc", though the
  // joined letters are the same.
  EXPECT_NE(TCommonUtils::MD5Fingerprint({"ab", "c"}), TCommonUtils::MD5Fingerprint({"a", "bc"}));
}

TEST(SqlText, QuotesAndFormats) {
  EXPECT_EQ(baseservice::WideQuotedStr("O'Neil", '\''), "'O''Neil'");
  EXPECT_EQ(baseservice::WideQuotedStr("", '\''), "''");
  EXPECT_EQ(baseservice::WideQuotedStr("%张%", '\''), "'%张%'");
  EXPECT_EQ(baseservice::WideQuotedStr("a\"b", '"'), "\"a\"\"b\"");
  EXPECT_EQ(baseservice::FormatSQL("a=%q and n=%d", {"O'N", 3}), "a='O''N' and n=3");
  // Inserted values are not scanned for placeholders, so the %d inside "x%dy" stays as text and
  // takes no argument.
  EXPECT_EQ(baseservice::FormatSQL("n=%d and a=%Q and b=%s", {7, "x%dy", "z"}), "n=7 and a='x%dy' and b=z");
  EXPECT_EQ(baseservice::FormatSQL("100%% of %q", {"it's"}), "100% of 'it''s'");
  EXPECT_EQ(baseservice::FormatSQL("limit %d, %d", {0, 20}), "limit 0, 20");
  // An integer for %q is refused, not converted.
  EXPECT_THROW(baseservice::FormatSQL("a=%q", {3}), std::invalid_argument);
  // Too few arguments throw as well, so no placeholder is left in the statement.
  EXPECT_THROW(baseservice::FormatSQL("a=%q and b=%q", {"x"}), std::invalid_argument);
}

}  // namespace
