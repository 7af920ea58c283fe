/*
 * Checks the edge rules of rectangles and the routing of debug output lines. The output tests
 * install a sink that the whole program shares, so the fixture removes it after each test.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "win/debugout.h"
#include "win/geometry.h"

namespace {

using win::TRect;

TEST(Geometry, RightAndBottomAreExclusive) {
  const TRect r = win::Rect(2, 3, 12, 8);
  EXPECT_EQ(r.Width(), 10);
  EXPECT_EQ(r.Height(), 5);
  EXPECT_FALSE(r.IsEmpty());
  EXPECT_EQ(win::Bounds(2, 3, 10, 5), r);
  // Equal edges and crossed edges both count as empty.
  EXPECT_TRUE(win::Rect(5, 0, 5, 10).IsEmpty());
  EXPECT_TRUE(win::Rect(0, 10, 10, 0).IsEmpty());
  // Far-apart edges do not overflow.
  EXPECT_EQ(win::Rect(INT32_MIN, 0, INT32_MAX, 1).Width(), int64_t(UINT32_MAX));
}

class DebugOutput : public ::testing::Test {
 protected:
  // The sink outlives the test body and may hold references to its locals, so it has to go even
  // when a test stops early.
  void TearDown() override { win::SetDebugOutputSink({}); }
};

TEST_F(DebugOutput, GoesToTheInstalledSinkAndNowhereWithout) {
  win::OutputDebugString("before any sink");  // nothing to see, nothing breaks
  std::vector<std::string> lines;
  win::SetDebugOutputSink([&](std::string_view line) { lines.emplace_back(line); });
  win::OutputDebugString("first");
  win::OutputDebugString("二");
  win::SetDebugOutputSink({});
  win::OutputDebugString("after removal");
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "二"}));
}

TEST_F(DebugOutput, ASinkThatThrowsDoesNotReachTheCaller) {
  win::SetDebugOutputSink([](std::string_view) { throw std::runtime_error("sink broken"); });
  EXPECT_NO_THROW(win::OutputDebugString("line"));
}

}  // namespace
