// The drop-down command button's corner pixels, text and chevron places and list geometry.
#include "controls/popmenu/PopMenuLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace dunmere {
namespace {

TEST(PopButtonCorners, FixedBlocks) {
  const auto& b = PopButtonCorners();
  const TColor W = corvell::clWhite;
  // the outermost pixel of each top block and of both bottom ones
  EXPECT_EQ(b[0][0][0], W);
  EXPECT_EQ(b[1][0][3], W);
  EXPECT_EQ(b[2][3][0], W);
  EXPECT_EQ(b[3][3][3], W);
  EXPECT_EQ(b[0][0][1], 16577260);
  EXPECT_EQ(b[0][3][0], 14448956);
  EXPECT_EQ(b[1][2][3], 14781012);
  EXPECT_EQ(b[2][2][1], 14515521);
  EXPECT_EQ(b[2][3][2], 14515264);
  EXPECT_EQ(b[3][1][3], 14581572);
  EXPECT_EQ(b[3][3][1], 14448956);
  EXPECT_EQ(b[3][0][0], clPopButtonFace);
}

TEST(PopButtonPlaces, TextAndChevron) {
  EXPECT_EQ(PopButtonTextAt(120, 32, 40, 18), win::Point(30, 7));
  EXPECT_EQ(PopButtonTextAt(120, 32, 41, 19), win::Point(29, 6));
  EXPECT_EQ(PopButtonChevronApex(120, 32), win::Point(105, 18));
  EXPECT_EQ(PopButtonChevronApex(80, 24), win::Point(65, 14));
}

TEST(PopListGeometry, RowsWidthAndHeight) {
  struct Row {
    int buttonWidth;
    std::vector<int> widths;
    int itemHeight, showMax;
    int rows, width, height;
  };
  const Row rows[] = {
      {120, {50, 100, 200}, 32, 2, 2, 136, 84},    // the third caption is not listed
      {120, {50, 60}, 32, 1000, 2, 120, 84},       // the button is wider
      {120, {90, 84}, 20, 1000, 2, 126, 60},
      {120, {}, 32, 1000, 0, 0, 0},
      {120, {50}, 32, 0, 0, 0, 0},
      {120, {50}, 32, -1, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.widths.size() << " " << r.showMax);
    const TPopListGeometry g = PopListGeometry(r.buttonWidth, r.widths, r.itemHeight, r.showMax);
    EXPECT_EQ(g.Rows, r.rows);
    EXPECT_EQ(g.Width, r.width);
    EXPECT_EQ(g.Height, r.height);
    ASSERT_EQ(g.RowRects.size(), size_t(r.rows));
    for (int i = 0; i < r.rows; ++i)
      EXPECT_EQ(g.RowRects[size_t(i)], win::Bounds(2, i * r.itemHeight + 10, r.width - 4, r.itemHeight));
  }
}

}  // namespace
}  // namespace dunmere
