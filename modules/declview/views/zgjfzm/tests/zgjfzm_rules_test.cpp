// The certificate's rules without widgets or services: running numbers padded to the
// digits of the line count, amounts of numbers and texts, the service's list text and the
// name a saved certificate gets.
#include <gtest/gtest.h>

#include "views/zgjfzm/ZgjfzmPresenter.h"

namespace {

using dunmere::zgjfzm::LineAmount;
using dunmere::zgjfzm::ParseCertificateLines;
using dunmere::zgjfzm::RowNumber;
using dunmere::zgjfzm::WithPdfExtension;
using nlohmann::json;

// The width comes from the count, not from the index: 12 lines need two digits, so index 0 is
// "01", while with 9 lines index 8 stays "9".
TEST(ZgjfzmRules, RowNumbersTakeTheDigitsOfTheLineCount) {
  struct Case {
    size_t index, count;
    const char* number;
  };
  const Case cases[] = {{0, 3, "1"},      {2, 3, "3"},       {0, 9, "1"},        {8, 9, "9"},
                        {0, 12, "01"},    {11, 12, "12"},    {0, 100, "001"},    {99, 100, "100"},
                        {0, 1000, "0001"}, {999, 1000, "1000"}, {0, 1, "1"}};
  for (const Case& c : cases) EXPECT_EQ(RowNumber(c.index, c.count), c.number) << c.index << "/" << c.count;
}

TEST(ZgjfzmRules, AmountsOfNumbersAndTexts) {
  // One key for each way through LineAmount: a plain number, a text with a thousands separator, an
  // unreadable text, a null and a fraction that is added up below.
  const json line = {{"a", 1234.5}, {"b", "1,234.50"}, {"c", "x"}, {"d", nullptr}, {"e", 0.1}};
  EXPECT_EQ(LineAmount(line, "a").ToString(2), "1234.50");
  EXPECT_EQ(LineAmount(line, "b").ToString(2), "1234.50");
  EXPECT_EQ(LineAmount(line, "c").ToString(2), "0.00");
  EXPECT_EQ(LineAmount(line, "d").ToString(2), "0.00");
  EXPECT_EQ(LineAmount(line, "missing").ToString(2), "0.00");
  win::Currency sum;
  for (int i = 0; i < 3; ++i) sum += LineAmount(line, "e");
  EXPECT_EQ(sum.ToString(2), "0.30");
}

TEST(ZgjfzmRules, TheListTextGivesItsObjects) {
  // Four elements, of which the number and the string are dropped.
  EXPECT_EQ(ParseCertificateLines(R"([{"a":1},2,"x",{"b":2}])").size(), 2u);
  EXPECT_TRUE(ParseCertificateLines("[]").empty());
  // Broken syntax such as "[" and valid JSON that is no array, such as {} or a quoted "[]", must
  // fail alike.
  for (const char* bad : {"", "{}", "[", "null", "\"[]\""})
    EXPECT_THROW(ParseCertificateLines(bad), std::runtime_error) << bad;
}

TEST(ZgjfzmRules, ASavedCertificateEndsInPdf) {
  // Covers a dot in a folder name, which is no extension, an upper-case ".PDF", which stays, and
  // "x.tar.gz", which loses just its last part.
  const std::pair<const char*, const char*> cases[] = {
      {"/tmp/x", "/tmp/x.pdf"},         {"/tmp/x.txt", "/tmp/x.pdf"}, {"/tmp/x.pdf", "/tmp/x.pdf"},
      {"/tmp/x.PDF", "/tmp/x.PDF"},     {"/tmp/a.b/x", "/tmp/a.b/x.pdf"}, {"x.tar.gz", "x.tar.pdf"},
      {"/tmp/张三缴费证明", "/tmp/张三缴费证明.pdf"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(WithPdfExtension(in), out) << in;
}

}  // namespace
