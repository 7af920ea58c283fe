/*
 * Checks the text helpers at their edges: lengths around the text's size, indexes outside the
 * text, bytes above 127 and separators at either end.
 */
#include "startup/textutil.h"

#include <gtest/gtest.h>

namespace corvell {
namespace {

TEST(TextUtilTest, CopyHelpers) {
  EXPECT_EQ(CopyMaxLen("abc", 4), "abc");
  EXPECT_EQ(CopyMaxLen("abc", 3), "abc");
  EXPECT_EQ(CopyMaxLen("abc", 2), "ab");
  EXPECT_EQ(CopyMaxLen("abc", 0), "");
  EXPECT_EQ(CopyMaxLen("abc", -1), "");

  EXPECT_EQ(CopyText("abcdef", 2, 3), "bcd");
  EXPECT_EQ(CopyText("abcdef", 0, 2), "ab");
  // An index of -5 is raised to 1 before counting, so the full count of 2 is still delivered.
  EXPECT_EQ(CopyText("abcdef", -5, 2), "ab");
  EXPECT_EQ(CopyText("abcdef", 5, 10), "ef");
  EXPECT_EQ(CopyText("abcdef", 7, 1), "");
  EXPECT_EQ(CopyText("abcdef", 2, 0), "");
  EXPECT_EQ(CopyText("", 1, 1), "");

  EXPECT_EQ(TrimControlChars("\t\r\n a b \x01"), "a b");
  EXPECT_EQ(TrimControlChars("\xC4\xE3 "), "\xC4\xE3");  // high bytes are not control codes
  EXPECT_EQ(TrimControlChars("  "), "");
  EXPECT_EQ(MaxOf(-3, 2), 2);
  EXPECT_EQ(MaxOf(5, 5), 5);
}

TEST(TextUtilTest, SplitByCharSet) {
  using V = std::vector<std::string>;
  // The doubled bar and the closing bar each delimit an empty piece, and neither shows up in the
  // result.
  EXPECT_EQ(SplitByCharSet("A|B||C|", "|"), (V{"A", "B", "C"}));
  EXPECT_EQ(SplitByCharSet("|", "|"), V{});
  EXPECT_EQ(SplitByCharSet("", "|"), V{});
  EXPECT_EQ(SplitByCharSet("a,b;c", ",;"), (V{"a", "b", "c"}));
  EXPECT_EQ(SplitByCharSet("Local AppData", "|"), V{"Local AppData"});
}

}  // namespace
}  // namespace corvell
