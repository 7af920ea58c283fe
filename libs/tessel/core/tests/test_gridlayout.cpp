/*
 * Checks the layout arithmetic against exact integer edges. One test builds a 7 by 6 grid and
 * compares its cells with their neighbours and the area's border; the other runs a table of band
 * cuts, then probes lookup and padding at their limits.
 */
#include "tessel/gridlayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(GridLayout, SevenBySixCellsTileThePaddedAreaExactly) {
  const win::TRect area = tessel::PaddedArea(win::Rect(0, 0, 273, 175), {5, 0, 5, 0});
  EXPECT_EQ(area, win::Rect(5, 0, 268, 175));
  const std::vector<double> cols(7, 100.0 / 7), rows(6, 100.0 / 6);
  const auto cells = tessel::GridCellRects(area, cols, rows);
  ASSERT_EQ(cells.size(), 42u);
  int64_t total = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    // Cells come row by row: cell 9 is row 1, column 2, and the cell above it is 9 - 7 = 2.
    const size_t r = i / 7, c = i % 7;
    total += cells[i].Width() * cells[i].Height();
    if (c == 0) { EXPECT_EQ(cells[i].Left, area.Left); }
    if (c == 6) { EXPECT_EQ(cells[i].Right, area.Right); }
    if (r == 0) { EXPECT_EQ(cells[i].Top, area.Top); }
    if (r == 5) { EXPECT_EQ(cells[i].Bottom, area.Bottom); }
    if (c > 0) { EXPECT_EQ(cells[i].Left, cells[i - 1].Right); }
    if (r > 0) { EXPECT_EQ(cells[i].Top, cells[i - 7].Bottom); }
    EXPECT_GE(cells[i].Width(), 37);  // 263 / 7 rounds to 37 or 38 each
    EXPECT_LE(cells[i].Width(), 38);
  }
  EXPECT_EQ(total, area.Width() * area.Height());
}

TEST(GridLayout, BandsByShareAndLookup) {
  struct Row {
    int32_t start, length;
    std::vector<double> shares;
    std::vector<int32_t> edges;
  };
  const Row rows[] = {
      {0, 10, {50, 50}, {0, 5, 10}},
      {10, 10, {1, 2, 1}, {10, 13, 18, 20}},  // 2.5 and 7.5 round away from zero
      {0, 9, {0, 0, 0}, {0, 3, 6, 9}},         // all 0: equal
      {0, 10, {-5, 10}, {0, 0, 10}},           // negative counts as 0
      {0, -4, {1, 1}, {0, 0, 0}},              // a negative length is empty
      {3, 7, {}, {3}},
  };
  for (const Row& r : rows) EXPECT_EQ(tessel::BandEdges(r.start, r.length, r.shares), r.edges);
  // Bands are half open, so 42 belongs to the second band and the final edge 80 to none.
  const std::vector<int32_t> edges{5, 42, 80};
  EXPECT_EQ(tessel::BandAt(edges, 4), -1);
  EXPECT_EQ(tessel::BandAt(edges, 5), 0);
  EXPECT_EQ(tessel::BandAt(edges, 41), 0);
  EXPECT_EQ(tessel::BandAt(edges, 42), 1);
  EXPECT_EQ(tessel::BandAt(edges, 80), -1);
  // The right edge would be 6 - 5 = 1, left of the left edge 5, so it is raised to 5 and the width
  // is 0.
  EXPECT_EQ(tessel::PaddedArea(win::Rect(0, 0, 6, 4), {5, 0, 5, 0}), win::Rect(5, 0, 5, 4));
}

}  // namespace
