/*
 * Checks the conversion between UTF-8 and GBK and the helpers that work on ASCII letters and
 * blanks only. A conversion returns an optional string; on failure it is empty, and the error
 * object, if one is passed, gets a byte offset and a message. The two constants hold the same text
 * in both encodings and serve as the fixed expectation for most conversions here.
 */
#include "win/text.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// "澜启门户 社保费" in UTF-8 and in GBK.
const std::string kUtf8 = "\xE6\xBE\x9C\xE5\x90\xAF\xE9\x97\xA8\xE6\x88\xB7 \xE7\xA4\xBE\xE4\xBF\x9D\xE8\xB4\xB9";
const std::string kGbk = "\xC0\xBD\xC6\xF4\xC3\xC5\xBB\xA7 \xC9\xE7\xB1\xA3\xB7\xD1";

TEST(Text, GbkRoundTripOfChineseText) {
  ASSERT_EQ(kUtf8, "澜启门户 社保费");
  win::ConvError err;
  auto gbk = win::Utf8ToGbk(kUtf8, &err);
  ASSERT_TRUE(gbk) << err.message;
  EXPECT_EQ(*gbk, kGbk);
  auto back = win::GbkToUtf8(*gbk, &err);
  ASSERT_TRUE(back) << err.message;
  EXPECT_EQ(*back, kUtf8);
  // A failed conversion would give "x" here, so the test tells an empty result from no result.
  EXPECT_EQ(win::GbkToUtf8("").value_or("x"), "");
  EXPECT_EQ(win::Utf8ToGbk("plain ASCII").value_or(""), "plain ASCII");
}

TEST(Text, InvalidGbkIsReportedWithItsOffset) {
  // The offset points at the first byte of the bad sequence: in ab\x81\x20 the lead byte \x81 at 2
  // is reported, not the unfit byte after it.
  struct Case {
    std::string in;
    size_t offset;
  } cases[] = {
      {"\x81\x20", 0},
      {"ab\x81\x20", 2},
      {kGbk + "\xFF", kGbk.size()},
      {"ok\xC0", 2},  // a lead byte at the end
  };
  for (const auto& c : cases) {
    win::ConvError err;
    EXPECT_FALSE(win::GbkToUtf8(c.in, &err)) << c.in;
    EXPECT_EQ(err.offset, c.offset) << c.in;
    EXPECT_FALSE(err.message.empty());
  }
  EXPECT_FALSE(win::GbkToUtf8("\x81\x20"));  // no error object needed
}

TEST(Text, Utf8WithoutGbkFormOrInvalidIsReported) {
  win::ConvError err;
  // U+1F600 (an emoji) has no GBK form.
  EXPECT_FALSE(win::Utf8ToGbk("ab\xF0\x9F\x98\x80", &err));
  EXPECT_EQ(err.offset, 2u);
  EXPECT_NE(err.message.find("U+1F600"), std::string::npos) << err.message;
  // Broken UTF-8.
  EXPECT_FALSE(win::Utf8ToGbk("abc\xE6\xBE", &err));
  EXPECT_EQ(err.offset, 3u);
  EXPECT_FALSE(win::Utf8ToGbk("\xC0\xAF", &err));  // overlong "/"
  EXPECT_EQ(err.offset, 0u);
}

TEST(Text, ConversionFromSeveralThreads) {
  std::vector<std::thread> threads;
  // Counted by all threads at once, hence atomic. It is compared after the joins, when no thread
  // can add to it.
  std::atomic<int> bad{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i)
        if (win::Utf8ToGbk(kUtf8).value_or("") != kGbk || win::GbkToUtf8(kGbk).value_or("") != kUtf8) ++bad;
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST(Text, AsciiCaseAndTrim) {
  // Bytes above 0x7F pass through unchanged, so the same function serves GBK and UTF-8 text.
  EXPECT_EQ(win::AsciiUpper("abc" + kGbk + "xyz"), "ABC" + kGbk + "XYZ");
  EXPECT_EQ(win::AsciiLower("ABC\xC9\xE7Z"), "abc\xC9\xE7z");
  EXPECT_EQ(win::AsciiUpper("\xE6\xBE\x9C-a"), "\xE6\xBE\x9C-A");
  EXPECT_TRUE(win::SameTextAscii("FrameCode", "FRAMECODE"));
  EXPECT_FALSE(win::SameTextAscii("FrameCode", "FrameCod"));
  EXPECT_LT(win::CompareTextAscii("abc", "ABD"), 0);
  EXPECT_GT(win::CompareTextAscii("b", "A"), 0);
  EXPECT_EQ(win::CompareTextAscii("aBc", "AbC"), 0);
  EXPECT_LT(win::CompareTextAscii("ab", "abc"), 0);
  // Control characters such as \x01 are trimmed like blanks, while the blank inside the text
  // stays.
  EXPECT_EQ(win::Trim(" \t\r\n x y \x01\n"), "x y");
  EXPECT_EQ(win::Trim("   "), "");
  EXPECT_EQ(win::Trim(kGbk), kGbk);
  EXPECT_TRUE(win::IsValidUtf8(kUtf8));
  EXPECT_FALSE(win::IsValidUtf8(kGbk));
  EXPECT_FALSE(win::IsValidUtf8("\xED\xA0\x80"));  // a surrogate
}

}  // namespace
