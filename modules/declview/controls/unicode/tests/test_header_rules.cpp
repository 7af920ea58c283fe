#include <gtest/gtest.h>

#include "controls/unicode/TreeHeaderRules.h"
#include "win/text.h"

namespace dunmere {
namespace {

std::string Gbk(const char* utf8) { return win::Utf8ToGbk(utf8).value(); }

TEST(CopyMbcsPrefix, EndsOnWholeCharacters) {
  struct Case {
    std::string text;
    size_t n;
    std::string expected;
  } cases[] = {
      {Gbk("张三李四"), 5, Gbk("张三")}, {Gbk("张三李四"), 4, Gbk("张三")}, {Gbk("张三李四"), 20, Gbk("张三李四")},
      {Gbk("a张b"), 2, "a"},            {Gbk("a张b"), 3, Gbk("a张")},   {"abc", 0, ""},
      {"ab\xB0", 3, "ab\xB0"},  // a lone lead byte at the end is one character
  };
  for (const Case& c : cases) EXPECT_EQ(CopyMbcsPrefix(c.text, c.n), c.expected) << c.n;
}

TEST(FitHeaderCaption, ShortensByGbkBytes) {
  // One pixel per GBK byte.
  const TMeasureWidth measure = [](std::string_view utf8) {
    return static_cast<int>(win::Utf8ToGbk(utf8).value().size());
  };
  EXPECT_EQ(FitHeaderCaption("张三", 10, measure), "张三");
  // 8 bytes, 7 pixels: prefix of 4 bytes + "..." = 7.
  EXPECT_EQ(FitHeaderCaption("张三李四", 7, measure), "张三...");
  // 6 bytes: "a张b李" -> prefix of 2 bytes is "a" (张 would be split).
  EXPECT_EQ(FitHeaderCaption("a张b李", 4, measure), "a...");
  // Too short to shorten: dropped.
  EXPECT_EQ(FitHeaderCaption("张三", 3, measure), std::nullopt);
  EXPECT_EQ(FitHeaderCaption("张三李四", 2, measure), std::nullopt);
}

}  // namespace
}  // namespace dunmere
