/*
 * Checks three things about the toolbar configuration: the values a new entry starts with, what
 * Assign carries from one entry to another, and that a group frees what it holds. The lifetime
 * test reads InstanceCount before building a group and compares later readings with it, so objects
 * alive elsewhere do not disturb the result. Entries that write their id to a list when destroyed
 * show the order of freeing as well as the number.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "toolbar/ToolbarConfig.h"

namespace corvell {
namespace {

TEST(ToolbarConfig, InitialValues) {
  TCustomButtonInfo b;
  EXPECT_EQ(b.Value1, 0);
  EXPECT_EQ(b.Value2, 0);
  EXPECT_TRUE(b.Switch1);
  EXPECT_TRUE(b.Switch2);
  EXPECT_EQ(b.Font().Name(), "宋体");
  EXPECT_EQ(b.Font().Size(), 10);
  EXPECT_EQ(b.Font().Color(), clBlack);
  EXPECT_EQ(b.Font().Style(), (TFontStyles{fsBold, fsItalic, fsUnderline}));
  EXPECT_EQ(b.Image1, (TImageInfo{"", "", "", "", 16, 16}));
  EXPECT_EQ(b.Image2, (TImageInfo{"", "", "", "", 48, 64}));
  EXPECT_EQ(b.Color1, 0xFF0000);
  EXPECT_EQ(b.Color2, 0xFF0000);
  EXPECT_EQ(b.Color3, 0xFF0000);
  EXPECT_EQ(b.Color4, clBtnFace);
  TMoreButtonInfo m;
  EXPECT_EQ(m.MoreValue, 0);
  EXPECT_TRUE(m.MoreText1.empty() && m.MoreText2.empty() && m.MoreText3.empty());
}

TEST(ToolbarConfig, AssignCopiesTheBaseFieldsOnly) {
  TMoreButtonInfo src, dst;
  src.Value1 = 7;
  src.Value2 = -3;
  src.Switch1 = false;
  src.Image1 = {"a", "b", "c", "d", 1, 2};
  src.Image2.Text3 = "x";
  src.Font().SetName("微软雅黑");
  src.Font().SetCharset(GB2312_CHARSET);
  src.Color2 = clRed;
  src.Color4 = clWhite;
  src.MoreValue = 5;
  src.MoreText1 = "one";
  dst.MoreText1 = "keep 1";
  dst.MoreText2 = "keep 2";
  dst.MoreText3 = "keep 3";
  // The target gets its own texts before the call, so a copy of the derived fields would show:
  // MoreValue would become 5 and MoreText1 "one".
  dst.Assign(src);
  EXPECT_EQ(dst.Value1, 7);
  EXPECT_EQ(dst.Value2, -3);
  EXPECT_FALSE(dst.Switch1);
  EXPECT_EQ(dst.Image1, src.Image1);
  EXPECT_EQ(dst.Image2, src.Image2);
  EXPECT_TRUE(dst.Font().SameAs(src.Font()));
  EXPECT_EQ(dst.Color2, clRed);
  EXPECT_EQ(dst.Color4, clWhite);
  EXPECT_EQ(dst.MoreValue, 0);
  EXPECT_EQ(dst.MoreText1, "keep 1");
  EXPECT_EQ(dst.MoreText2, "keep 2");
  EXPECT_EQ(dst.MoreText3, "keep 3");
}

// An entry that records when it is freed.
struct TrackedButton : TCustomButtonInfo {
  TrackedButton(int id, std::vector<int>& freed) : id(id), freed(freed) {}
  ~TrackedButton() override { freed.push_back(id); }
  int id;
  // Written by the destructor, so the vector has to outlive every entry that refers to it.
  std::vector<int>& freed;
};

TEST(ToolbarConfig, AGroupFreesEveryEntryAndTheDefaultsExactlyOnce) {
  const int buttons = TCustomButtonInfo::InstanceCount();
  const int defaults = TDefaultInfo::InstanceCount();
  std::vector<int> freed;
  {
    TButtonGroupInfo group;
    EXPECT_EQ(TDefaultInfo::InstanceCount(), defaults + 1);
    EXPECT_EQ(TCustomButtonInfo::InstanceCount(), buttons + 3);  // button and two More
    for (int id : {1, 2, 3}) group.Buttons().push_back(std::make_unique<TrackedButton>(id, freed));
    EXPECT_EQ(TCustomButtonInfo::InstanceCount(), buttons + 6);
  }
  // Last added goes first. The order is checked on purpose, since std::vector itself does not
  // promise one for destroying its elements.
  EXPECT_EQ(freed, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(TCustomButtonInfo::InstanceCount(), buttons);
  EXPECT_EQ(TDefaultInfo::InstanceCount(), defaults);

  TButtonGroupInfo group;
  group.Buttons().push_back(std::make_unique<TrackedButton>(9, freed));
  group.Clear();
  EXPECT_TRUE(group.Buttons().empty());
  EXPECT_EQ(freed.back(), 9);
  group.Clear();  // an empty list clears again without harm
}

}  // namespace
}  // namespace corvell
