// The edit's value texts, readings, key rules and frame looks, without widgets.
#include "controls/edit/EditRules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace dunmere {
namespace {

// The style decides what goes round the number, and ISText gives an empty text. 2.5 and -2.5 are
// exact in binary, so those rows test the rounding rule and not a representation error.
TEST(EditRules, DisplayTextPerStyle) {
  struct Row {
    TInputStyle style;
    long double v;
    int decimals;
    std::string text;
  };
  const Row rows[] = {
      {ISNumber, 12.346L, 2, "12.35"},
      {ISPercent, 12.346L, 2, "12.35%"},
      {IsCurrency, 12.346L, 2, "￥12.35"},
      {ISText, 12.346L, 2, ""},
      {ISNumber, 2.5L, 0, "3"},     // halves away from zero
      {ISNumber, -2.5L, 0, "-3"},
      {ISNumber, -0.001L, 2, "0.00"},  // no negative zero
      {ISNumber, 0, 4, "0.0000"},
      {ISNumber, 7, -3, "7"},        // a negative count is 0 decimals
      {ISPercent, 1234567.891L, 3, "1234567.891%"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(DisplayText(row.style, row.v, row.decimals), row.text) << row.text;
}

// An empty text reads as 0 and is not a failure, while a lone point gives nullopt. The sign is
// optional in its own style, but a ￥ in ISNumber makes the text unreadable.
TEST(EditRules, ParsingAStylesText) {
  struct Row {
    TInputStyle style;
    const char* text;
    std::optional<long double> value;
  };
  const Row rows[] = {
      {ISNumber, "12.35", 12.35L},
      {ISNumber, "", 0.0L},
      {ISPercent, "12.35%", 12.35L},
      {ISPercent, "12.35", 12.35L},
      {ISPercent, "1%%", std::nullopt},   // only one "%" is dropped
      {IsCurrency, "￥12.35", 12.35L},
      {IsCurrency, "12.35", 12.35L},
      {ISNumber, "￥12.35", std::nullopt},
      {ISNumber, ".", std::nullopt},
      {ISNumber, "abc", std::nullopt},
      {ISNumber, "1,000", std::nullopt},
      {ISNumber, "5.", 5.0L},
  };
  for (const Row& row : rows) EXPECT_EQ(ParseValueText(row.style, row.text), row.value) << row.text;
}

// The second argument is the text already in the field, and it decides the case of the point:
// allowed after 15, refused after 1.5. Enter and the control characters are refused like letters.
TEST(EditRules, NumericKeys) {
  for (char16_t c = u'0'; c <= u'9'; ++c) EXPECT_TRUE(NumericCharAllowed(c, u"12"));
  EXPECT_TRUE(NumericCharAllowed(kBackspace, u"1.5"));
  EXPECT_TRUE(NumericCharAllowed(u'.', u"15"));
  EXPECT_FALSE(NumericCharAllowed(u'.', u"1.5"));
  for (char16_t c : {u'-', u'+', u',', u'e', u'a', u' ', u'%', u'\x03', u'\x16', u'\x18', u'\x1A', kEnter})
    EXPECT_FALSE(NumericCharAllowed(c, u"")) << int(c);
}

TEST(EditRules, RoundedFrameColoursByState) {
  struct Row {
    const char* name;
    TEditFrameState state;
    TColor outer, inner;
  };
  // The state's braces hold enabled, read-only, error and hot in that order. The last two rows set
  // error and hot as well, to show that disabled and read-only come before both.
  const Row rows[] = {
      {"normal", {}, clFrameNormalLight, clFrameNormal},
      {"hot", {true, false, false, true}, clFrameHotLight, clFrameHot},
      {"error wins over hot", {true, false, true, true}, clFrameErrorLight, clFrameError},
      {"disabled", {false, false, true, true}, clFrameNormalLight, clFrameNormal},
      {"read-only", {true, true, true, true}, clFrameNormalLight, clFrameNormal},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const TEditFrameLook look = EditFrameLook(row.state, win::Rect(0, 0, 120, 24));
    EXPECT_TRUE(look.Rounded);
    EXPECT_EQ(look.Outer, row.outer);
    EXPECT_EQ(look.Inner, row.inner);
  }
}

TEST(EditRules, SideLinesPaintTheMissingSidesWhite) {
  const win::TRect r = win::Rect(0, 0, 120, 24);
  TEditFrameState s;
  s.Sides = {SL_BUTTOM};
  TEditFrameLook look = EditFrameLook(s, r);
  EXPECT_FALSE(look.Rounded);
  EXPECT_EQ(look.Pen, clFrameNormal);
  // Right and bottom are exclusive: the right side of a 120 wide frame is column 119 alone. The
  // side rectangles run from 1 to 23, leaving the corners to the top and bottom rows.
  EXPECT_EQ(look.White, (std::vector<win::TRect>{win::Rect(0, 1, 1, 23), win::Rect(119, 1, 120, 23),
                                                  win::Rect(0, 0, 120, 1)}));
  s.Sides = {SL_LEFT, SL_TOP, SL_RIGHT};
  EXPECT_EQ(EditFrameLook(s, r).White, (std::vector<win::TRect>{win::Rect(0, 23, 120, 24)}));

  struct Row {
    bool readOnly, error, hot;
    TColor pen;
  };
  // Read-only has its own pen here, unlike the rounded frame, where it looks normal. The first two
  // rows leave the weaker states on, to prove the order.
  for (const Row& row : {Row{true, true, true, clFrameReadOnly}, Row{false, true, true, clFrameError},
                         Row{false, false, true, clFrameHot}, Row{false, false, false, clFrameNormal}}) {
    s = {true, row.readOnly, row.error, row.hot, {SL_BUTTOM}};
    EXPECT_EQ(EditFrameLook(s, r).Pen, row.pen);
  }
  s = {false, false, true, true, {SL_BUTTOM}};
  look = EditFrameLook(s, r);
  EXPECT_EQ(look.Pen, corvell::clWhite);  // disabled: all white
  EXPECT_TRUE(look.White.empty());
}

}  // namespace
}  // namespace dunmere
