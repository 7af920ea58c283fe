// The registration wizard's rules without widgets: the taxpayer number checks, the
// start-up taxpayer number, the methods and their looks, the road after the check, the
// unit record's round trip, the relation list, the wrapping and the frame's shadow.
#include <gtest/gtest.h>

#include "common/CompanyRules.h"

namespace {

using namespace ashlow;

// The rows follow the order of the checks. The entry of twenty characters plus a blank is 20 long
// once trimmed but 21 as typed, which is why it is too long although both entries match after
// trimming.
TEST(CompanyRules, TaxpayerNumberEntries) {
  const std::string twenty = "91440300MA5ABCDEF012";
  struct {
    std::string first, second;
    TNsrsbhCheck result;
  } cases[] = {
      {"", "", TNsrsbhCheck::Empty},
      {"   ", "x", TNsrsbhCheck::Empty},
      {"9144 0300", "9144 0300", TNsrsbhCheck::Illegal},
      {"9144_0300", "9144_0300", TNsrsbhCheck::Illegal},
      {"9144０300", "9144０300", TNsrsbhCheck::Illegal},  // a full-width digit
      {twenty + " ", twenty, TNsrsbhCheck::TooLong},     // the untrimmed entry counts
      {twenty + "1", twenty + "1", TNsrsbhCheck::TooLong},
      {twenty, twenty, TNsrsbhCheck::Ok},
      {" 91a-b ", "91a-b", TNsrsbhCheck::Ok},  // lower case passes, blanks around are trimmed
      {"91ab", "91AB", TNsrsbhCheck::Differ},
      {"91ab", "", TNsrsbhCheck::Differ},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckNsrsbhEntries(c.first, c.second), c.result) << c.first;
  EXPECT_EQ(NsrsbhCheckText(TNsrsbhCheck::Illegal),
            "您输入的内容包含非法字符，支持数字、字母和特殊字符（仅限英文减号\"-\"）。");
  EXPECT_EQ(NsrsbhCheckText(TNsrsbhCheck::TooLong), "您输入的纳税人识别号长度不能大于20位，请检查有无空格。");
  EXPECT_EQ(NsrsbhCheckText(TNsrsbhCheck::Ok), "");
}

TEST(CompanyRules, StartupTaxpayerNumber) {
  // The head has 11 characters and the tail 9, just what the function cuts off, so the text
  // between them is what gets split into items.
  const std::string head = "01234567890", tail = "123456789";
  struct {
    std::string argument, value;
  } cases[] = {
      {"", ""},
      {head + tail, ""},                         // 20 characters
      {head + "x" + tail, ""},                   // 21, no item
      {head + "nsrsbh=91A" + tail, "91A"},
      {head + "a=1;NsrSbh=91&eq%A&lim%B;nsrsbh=2" + tail, "91=A;B"},
      {head + "nsrsbh=;NSRSBH=91X" + tail, "91X"},  // an empty value is passed over
      {head + "xnsrsbh=1;nsrsbh" + tail, ""},
  };
  // The row with "NsrSbh" covers three rules at once: the key ignores case, the first match wins
  // over the later "nsrsbh=2", and the escaped signs become "=" and ";" only after the splitting.
  for (const auto& c : cases) EXPECT_EQ(StartupNsrsbhOf(c.argument), c.value) << c.argument;

  // The lambda refers to this test's local texts, so it must be replaced before the test ends.
  SetStartupArgsSource([&] { return std::vector<std::string>{"prog", "a", "b", head + "nsrsbh=91Y" + tail}; });
  EXPECT_EQ(GetStartupParam(), "91Y");
  SetStartupArgsSource([] { return std::vector<std::string>{"prog", "a", "b"}; });
  EXPECT_EQ(GetStartupParam(), "");
  // The source is shared by the whole process; restoring the default keeps this test's arguments
  // out of later ones.
  SetStartupArgsSource({});
  EXPECT_EQ(GetStartupParam(), "");  // this test program has no argument 3
}

// Masks are sums of the method bits: 15 = 1 + 2 + 4 + 8 offers all four, 3 = 1 + 2 the CA and the
// declaration password. "x" and the empty text fall back to 1.
TEST(CompanyRules, OfferedMethodsAndTheRememberedOne) {
  struct {
    std::string mask;
    std::vector<std::string> texts;
  } cases[] = {
      {"1", {"申报密码"}},
      {"15", {"CA", "IA", "申报密码", "网厅密码"}},
      {"3", {"CA", "申报密码"}},
      {"x", {"申报密码"}},
      {"", {"申报密码"}},
      {"12", {"IA", "网厅密码"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> texts;
    for (const TYzfsItem& item : OfferedMethods(ParseYzfsMask(c.mask))) texts.push_back(item.text);
    EXPECT_EQ(texts, c.texts) << c.mask;
  }
  // Mask 3 lists the CA at index 0 and the declaration password, code 1, at index 1. That makes
  // the answer for "1" distinct from the fallback 0.
  const std::vector<TYzfsItem> items = OfferedMethods(3);
  EXPECT_EQ(RememberedIndex(items, "4"), 0);  // not offered: the first
  EXPECT_EQ(RememberedIndex(items, "1"), 1);
  EXPECT_EQ(RememberedIndex(items, ""), 0);
  EXPECT_EQ(RememberedIndex(items, "a"), 0);
}

// Hints are long, so they are matched by their beginning or by a piece across the line break;
// rfind with position 0 finds a text only at the start.
TEST(CompanyRules, MethodLooks) {
  TMethodLook look = MethodLook(yzfsSbmm, "M7", "01", false);
  EXPECT_EQ(look.label, "申报密码：");
  EXPECT_EQ(look.hintLeft, 50);
  EXPECT_EQ(look.hintWidth, 468);
  EXPECT_EQ(look.hint.rfind("初始化申报密码为单位编号后6位", 0), 0u);
  // Lower-case "m7" must be taken as M7, and a rule other than "01" must bring the two-part hint.
  look = MethodLook(yzfsSbmm, "m7", "02", false);
  EXPECT_NE(look.hint.find("个税申报密码。\r\n2.仅办理社保的企业"), std::string::npos);
  EXPECT_EQ(MethodLook(yzfsSbmm, "M8", "01", false).hint,
            "初始化申报密码为纳税人识别号后6位，如您已修改申报密码，请输入新申报密码。");
  look = MethodLook(yzfsCA, "M7", "01", false);
  EXPECT_FALSE(look.passwordShown);
  EXPECT_TRUE(MethodLook(yzfsCA, "M7", "01", true).passwordShown);
  // This look is still the CA's, which keeps the default left edge of 160; only the declaration
  // password moves it to 50.
  EXPECT_EQ(look.hintLeft, 160);
  look = MethodLook(yzfsWtmm, "M7", "01", false);
  EXPECT_EQ(look.label, "网厅密码：");
  EXPECT_EQ(look.hint, "请输入网上办税服务厅登录密码。");
  EXPECT_EQ(MethodLook(yzfsIA, "M7", "01", false).hint, "请插入IA USBKey。");
  EXPECT_NE(ModifyPwdHint("02").find("共同。\r\n2."), std::string::npos);
  EXPECT_EQ(ModifyPwdHint("01").rfind("该密码每次登录", 0), 0u);
}

// Covers the four combinations; the first two show that the relations do not matter while the
// password is the initial one.
TEST(CompanyRules, TheRoadAfterTheCheck) {
  EXPECT_EQ(AfterCheck(true, true), TAfterCheck::ModifyPassword);
  EXPECT_EQ(AfterCheck(true, false), TAfterCheck::ModifyPassword);
  EXPECT_EQ(AfterCheck(false, true), TAfterCheck::Finish);
  EXPECT_EQ(AfterCheck(false, false), TAfterCheck::Relations);
}

TEST(CompanyRules, TheUnitRecordRoundTrip) {
  baseservice::TKjywrEntity e;
  e.DJXH = "10014403";
  e.KJYWRBM = "91440300X";
  e.KJYWRMC = "深圳\"一\"厂";
  e.GLQR = "1";
  e.SFSSGS = 3;
  e.KZZTDJLXMC = "单位纳税人";
  baseservice::TKjywrEntity back;
  ASSERT_TRUE(EntityFromJson(EntityToJson(e), back));
  // Comparing the JSON of both records covers each field that is written, also those left empty
  // here.
  EXPECT_EQ(EntityToJson(back), EntityToJson(e));
  // The quotes inside the name are escaped while the Chinese characters stand as they are.
  EXPECT_NE(EntityToJson(e).find(R"("KJYWRMC":"深圳\"一\"厂")"), std::string::npos);
  // "[1]" is valid JSON but no object, and the empty text does not parse; both must be refused.
  EXPECT_FALSE(EntityFromJson("[1]", back));
  EXPECT_FALSE(EntityFromJson("", back));
}

TEST(CompanyRules, RelationsAndWrapping) {
  std::vector<TRelation> relations;
  // The second element has a number where text is expected and the third is no object. Both are
  // kept as entries, hence the size of 3.
  ASSERT_TRUE(ParseRelations(R"([{"sbjbjgMc":"A","dwsbbm":"B","zgswjgMc":"C"},{"dwsbbm":5},7])", relations));
  ASSERT_EQ(relations.size(), 3u);
  EXPECT_EQ(relations[0].zgswjgMc, "C");
  EXPECT_EQ(relations[1].dwsbbm, "");
  // Reusing the filled list shows that the call empties it first.
  EXPECT_TRUE(ParseRelations("[]", relations));
  EXPECT_TRUE(relations.empty());
  EXPECT_FALSE(ParseRelations("{}", relations));

  const std::string thirty(30, 'a');
  EXPECT_EQ(WrapGbkBytes(thirty, 30), thirty);
  EXPECT_EQ(WrapGbkBytes(thirty + "b", 30), thirty + "\r\nb");
  // 15 two-byte characters fit in 30 bytes; one ASCII byte before them pushes the last over.
  const std::string han = "社会保险经办机构社会保险经办机";
  EXPECT_EQ(WrapGbkBytes(han, 30), han);
  // The "a" and 14 characters make 29 bytes; the fifteenth would make 31, so it moves whole to the
  // next line and the first stays one byte short.
  EXPECT_EQ(WrapGbkBytes("a" + han, 30), "a社会保险经办机构社会保险经办\r\n机");
  EXPECT_EQ(WrapGbkBytes("", 15), "");
  EXPECT_EQ(WrapGbkBytes("甲乙", 1), "甲\r\n乙");  // never an endless cut
}

TEST(CompanyRules, ShadowLines) {
  // The panel's edges less 8 give the starting values 292 and 92 used below. Lines come in pairs,
  // so step i has its horizontal line at 2i and its vertical one at 2i + 1.
  const std::vector<TShadowLine> lines = ShadowLines(300, 100);
  ASSERT_EQ(lines.size(), 16u);
  for (int i = 0; i < 8; ++i) {
    const TShadowLine& h = lines[2 * i];
    const TShadowLine& v = lines[2 * i + 1];
    EXPECT_EQ(h.grey, 234 + 2 * i);
    EXPECT_EQ(v.grey, 234 + 2 * i);
    EXPECT_EQ((std::vector<int>{h.x1, h.y1, h.x2, h.y2}), (std::vector<int>{8, 92 + i, 292 + i, 92 + i}));
    // Both lines of a pair end at the same point, (292 + i, 92 + i), so they meet in the corner.
    EXPECT_EQ((std::vector<int>{v.x1, v.y1, v.x2, v.y2}), (std::vector<int>{292 + i, 8, 292 + i, 92 + i}));
  }
}

}  // namespace
