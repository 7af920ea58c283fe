// The bridge pages' rules without widgets: the owner-drawn menu item's layout per state, the
// rule-file page's cells and the answers to an update.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "pages/PageRules.h"

namespace {

using namespace bridge::pages;

TEST(MenuItemLayoutRules, BackgroundStripeAndTextFollowTheState) {
  // The item is 200 by 24 with its corner at 10,20 instead of 0,0, so a layout that forgets to add
  // the left or top edge gives wrong numbers.
  const win::TRect r{10, 20, 210, 44};
  struct Case {
    const char* name;
    TMenuItemState state;
    TColor background;
    bool stripe;
    bool text;
    TColor textColor;
    win::TPoint image;
  };
  // Selection alone moves the image one pixel up and left, from 13,23 to 12,22, and drops the
  // stripe. Greyed outranks it: a selected greyed item keeps the white background, the stripe and
  // the grey text. A selected separator does take the selection colour.
  const Case cases[] = {
      {"plain", {}, kMenuWhite, true, true, kMenuBlack, {13, 23}},
      {"selected", {.selected = true}, kMenuSelection, false, true, kMenuBlack, {12, 22}},
      {"greyed", {.greyed = true}, kMenuWhite, true, true, kMenuGreyText, {13, 23}},
      {"selected greyed", {.selected = true, .greyed = true}, kMenuWhite, true, true, kMenuGreyText, {13, 23}},
      {"separator", {.separator = true}, kMenuWhite, true, false, kMenuBlack, {0, 0}},
      {"selected separator", {.selected = true, .separator = true}, kMenuSelection, false, false, kMenuBlack, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TMenuItemLayout l = MenuItemLayout(r, c.state);
    EXPECT_EQ(l.background, c.background);
    ASSERT_EQ(l.stripe.has_value(), c.stripe);
    if (c.stripe) EXPECT_EQ(*l.stripe, (win::TRect{10, 20, 40, 44}));
    EXPECT_EQ(l.drawText, c.text);
    EXPECT_EQ(l.separatorLine.has_value(), c.state.separator);
    if (c.state.separator) {
      // The line is one pixel high at half the height, 20 + 24 / 2 = 32, and runs from 10 + 33 =
      // 43 up to 210 - 2 = 208.
      EXPECT_EQ(*l.separatorLine, (win::TRect{43, 32, 208, 33}));
      // A separator has neither caption nor image, so the black and the 0,0 in its rows are
      // fillers that are not compared.
      continue;
    }
    EXPECT_EQ(l.textColor, c.textColor);
    EXPECT_EQ(l.captionOrigin, (win::TPoint{44, 23}));
    EXPECT_EQ(l.shortcutRight, 200);
    EXPECT_EQ(l.imageOrigin, c.image);
    EXPECT_EQ(l.checkMark, TMenuCheckMark::None);
  }
}

TEST(MenuItemLayoutRules, CheckMarks) {
  const win::TRect r{0, 0, 100, 24};
  // Checked decides whether there is a mark, radio just its shape: a radio item that is not
  // checked has none.
  EXPECT_EQ(MenuItemLayout(r, {.checked = true, .radio = true}).checkMark, TMenuCheckMark::Dot);
  EXPECT_EQ(MenuItemLayout(r, {.checked = true, .radio = true}).checkOrigin.X, 4);
  EXPECT_EQ(MenuItemLayout(r, {.checked = true}).checkMark, TMenuCheckMark::Tick);
  EXPECT_EQ(MenuItemLayout(r, {.checked = true}).checkOrigin.X, 2);
  EXPECT_EQ(MenuItemLayout(r, {.radio = true}).checkMark, TMenuCheckMark::None);
  // A separator never carries a mark or text.
  EXPECT_EQ(MenuItemLayout(r, {.separator = true, .checked = true}).checkMark, TMenuCheckMark::None);
}

TEST(RuleFilePageRules, CellsAndUpdateAnswers) {
  const TRuleStamps stamps{"2026-01-01 10:00:00", "2026-02-01 11:00:00"};
  EXPECT_EQ(RuleCellText(0, 0, stamps), "标准证照类型关系规则");
  EXPECT_EQ(RuleCellText(10, 0, stamps), "险种关系规则");
  for (int row = 0; row < kRuleCount; ++row) {
    EXPECT_EQ(RuleCellText(row, 1, stamps), stamps.lastUpdate);
    EXPECT_EQ(RuleCellText(row, 2, stamps), stamps.latestUpdate);
  }
  // One row past the last, a negative row and a fourth column give empty text instead of a
  // failure.
  EXPECT_EQ(RuleCellText(11, 0, stamps), "");
  EXPECT_EQ(RuleCellText(-1, 1, stamps), "");
  EXPECT_EQ(RuleCellText(0, 3, stamps), "");

  struct Case {
    int result;
    std::optional<std::string> message;
    bool reread;
  };
  // 2 stands for a result outside -1 to 1: no message and no reread. 0 rereads the stamps although
  // nothing was updated.
  const Case cases[] = {{-1, "更新失败！", false}, {0, "无需更新！", true}, {1, "更新成功！", true}, {2, std::nullopt, false}};
  for (const Case& c : cases) {
    const TRuleUpdateAnswer a = RuleUpdateAnswer(c.result);
    EXPECT_EQ(a.message, c.message) << c.result;
    EXPECT_EQ(a.reread, c.reread) << c.result;
  }
}

}  // namespace
