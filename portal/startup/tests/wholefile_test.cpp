/*
 * Checks that reading returns exact bytes or an empty text, and that writing creates folders,
 * replaces old content and raises when the file cannot be created.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "startup/wholefile.h"
#include "test_support.h"

namespace {

using startup_test::FreshDir;
using startup_test::ReadFile;
using startup_test::WriteFile;

TEST(WholeFile, ReadGivesTheBytesOrNothing) {
  const auto dir = FreshDir("wholefile_read");
  // The explicit length keeps the zero byte inside the string: 6 bytes of UTF-8, 2 for the line
  // end, the zero, then "ta" make 11.
  const std::string bytes = std::string("中文\r\n\0tail", 11);
  WriteFile(dir / "a.txt", bytes);
  std::string text = "old";
  corvell::ReadWholeFile((dir / "a.txt").string(), text);
  EXPECT_EQ(text, bytes);
  corvell::ReadWholeFile((dir / "missing.txt").string(), text);
  EXPECT_EQ(text, "");
  text = "old";
  corvell::ReadWholeFile(dir.string(), text);  // a folder is no file
  EXPECT_EQ(text, "");
  WriteFile(dir / "empty.txt", "");
  corvell::ReadWholeFile((dir / "empty.txt").string(), text);
  EXPECT_EQ(text, "");
}

TEST(WholeFile, WriteCreatesFoldersAndReplacesTheContent) {
  const auto dir = FreshDir("wholefile_write");
  const auto file = dir / "x" / "y" / "b.txt";
  corvell::WriteWholeFile(file.string(), "a much longer first content");
  EXPECT_EQ(ReadFile(file), "a much longer first content");
  // The second text is shorter, so leftover bytes of the first would show if the file were not
  // truncated.
  corvell::WriteWholeFile(file.string(), "short");
  EXPECT_EQ(ReadFile(file), "short");
  corvell::WriteWholeFile(file.string(), "");
  EXPECT_EQ(ReadFile(file), "");
}

TEST(WholeFile, AFileThatCannotBeCreatedRaises) {
  const auto dir = FreshDir("wholefile_fail");
  WriteFile(dir / "plain", "x");
  // "plain" is a regular file, so nothing can be created below it.
  EXPECT_THROW(corvell::WriteWholeFile((dir / "plain" / "inner.txt").string(), "t"), std::runtime_error);
  EXPECT_THROW(corvell::WriteWholeFile("", "t"), std::runtime_error);
}

}  // namespace
