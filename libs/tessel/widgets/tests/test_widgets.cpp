/*
 * Checks the rectangle measures against a table of edge cases, and IsEnabledControl against short
 * parent chains, one of them with a separate window in the middle.
 */
#include "win/qtestenvironment.h"
#include "tessel/rects.h"
#include "tessel/widgets.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace {

const ::testing::Environment* const g_qt = win::testing::AddQtEnvironment("tessel_widgets_tests");

TEST(RectMeasures, WidthAndHeightIncludingInvertedAndFarApartEdges) {
  struct Row {
    win::TRect r;
    int32_t w, h;
  };
  // Inverted edges keep their sign: 4 - 10 gives -6. In the last row the true distance is 2^32 -
  // 1, which does not fit, so the result stops at INT32_MAX.
  const Row rows[] = {
      {{0, 0, 20, 10}, 20, 10},
      {{-5, 3, 5, 4}, 10, 1},
      {{10, 10, 4, 2}, -6, -8},
      {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, INT32_MAX, INT32_MAX},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(tessel::RectWidth(row.r), row.w);
    EXPECT_EQ(tessel::RectHeight(row.r), row.h);
  }
}

TEST(IsEnabledControl, TheControlAndEveryParentMustBeEnabled) {
  EXPECT_FALSE(tessel::IsEnabledControl(nullptr));
  auto top = std::make_unique<QWidget>();
  auto* middle = new QWidget(top.get());
  auto* leaf = new QWidget(middle);
  EXPECT_TRUE(tessel::IsEnabledControl(leaf));
  leaf->setEnabled(false);
  EXPECT_FALSE(tessel::IsEnabledControl(leaf));
  EXPECT_TRUE(tessel::IsEnabledControl(middle));
  leaf->setEnabled(true);
  // The leaf itself is enabled again, so only the disabled grandparent can make the next check
  // fail.
  top->setEnabled(false);
  EXPECT_FALSE(tessel::IsEnabledControl(leaf));
  top->setEnabled(true);
  EXPECT_TRUE(tessel::IsEnabledControl(leaf));
}

TEST(IsEnabledControl, ADisabledOwnerOfAChildWindowCounts) {
  auto top = std::make_unique<QWidget>();
  // Qt::Tool makes this widget a window, yet its parentWidget() is still top, so the walk gets as
  // far as the disabled owner.
  auto* tool = new QWidget(top.get(), Qt::Tool);
  auto* leaf = new QWidget(tool);
  top->setEnabled(false);
  EXPECT_FALSE(tessel::IsEnabledControl(leaf));
}

}  // namespace
