/*
 * Drives the tab strip through its own methods, an emitted signal and simulated mouse input, and
 * reads the results from local variables that the callbacks write. The records are addresses of
 * locals, which the strip only stores and compares.
 */
#include "tabstrip/TabStrip.h"

#include <QTest>
#include <gtest/gtest.h>

using corvell::TTabStrip;

TEST(TabStrip, SheetsKeepRecordAndHintAndCloseButtonsDoNotRemove) {
  TTabStrip strip;
  int a = 0, b = 0;
  EXPECT_EQ(strip.AddSheet("home", &a, "01"), 0);
  EXPECT_EQ(strip.AddSheet("work", &b, "F1"), 1);
  EXPECT_EQ(strip.Record(1), &b);
  EXPECT_EQ(strip.Record(5), nullptr);
  EXPECT_EQ(strip.IndexOfRecord(&b), 1);
  EXPECT_EQ(strip.IndexOfRecord(nullptr), -1);
  EXPECT_EQ(strip.tabToolTip(1).toStdString(), "F1");
  EXPECT_TRUE(strip.tabsClosable());
  int closed = -1;
  strip.OnCloseButton = [&](int i) { closed = i; };
  // Emitting the signal takes the place of a click on the close button; the count below shows that
  // the sheet stays.
  emit strip.tabCloseRequested(1);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(strip.count(), 2);
}

TEST(TabStrip, ChangeEventDetachesAndMouseCommandsReport) {
  TTabStrip strip;
  strip.AddSheet("home", nullptr, "");
  strip.AddSheet("work", nullptr, "");
  strip.resize(300, 30);
  strip.show();
  int changes = 0, doubles = 0, right = -1;
  // The handlers are set after the sheets are added, so changes made while adding are not counted.
  strip.OnChange = [&] { ++changes; };
  strip.OnDoubleClick = [&] { ++doubles; };
  strip.OnRightPress = [&](int i) { right = i; };
  strip.setCurrentIndex(1);
  EXPECT_EQ(changes, 1);
  strip.SetChangeAttached(false);
  // The current sheet does move to 0 while detached; that makes sheet 1 a non-current one for the
  // right press below.
  strip.setCurrentIndex(0);
  EXPECT_EQ(changes, 1);
  strip.SetChangeAttached(true);
  QTest::mousePress(&strip, Qt::RightButton, {}, strip.tabRect(1).center());
  EXPECT_EQ(right, 1);
  EXPECT_EQ(strip.currentIndex(), 0);  // the handler decides
  QTest::mouseDClick(&strip, Qt::LeftButton, {}, strip.tabRect(0).center());
  EXPECT_EQ(doubles, 1);
  strip.SetSkinColors(0xFFFFFF, 0xDDDDDD, 0x333333);
  EXPECT_FALSE(strip.styleSheet().isEmpty());
}
